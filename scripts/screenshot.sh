#!/usr/bin/env bash
# Runs the real desktop program under Xvfb, with a window manager (openbox) and a
# tray (trayer), and saves screenshots of its windows: the main window idle, with
# the pointer on the start button and on a toolbar button, during and after a
# download, the "设置" menu, the contact box, after a second start, the built-in
# browser with two tabs opened by typing addresses and Enter and its 下载此页
# starting the main window's download, the tutorial, quitting during a download
# (the question, 否, 是) and the unfinished crawl offered at the next start, and
# the window restored from the tray after a minimise, and the desktop
# notification of a download that ended while the window was minimised (a
# session bus of its own, dunst drawing the notification). The GUI suite adds the
# dialogs, the settings' size message and the status bar's progress.
# Usage: scripts/screenshot.sh [output folder] (default: build/screenshots)
# Needs a built program (scripts/build.sh default), xvfb-run, imagemagick,
# x11-utils, openbox, trayer, xdotool, dbus and dunst; pointer and keys are sent through the
# XTEST extension of Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/screenshots}
program=${PAGEHAUL_PROGRAM:-build/default/src/gui/pagehaul}
[ -x "$program" ] || { echo "no program at $program: build it first (scripts/build.sh default)" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")

# A private home, so that the program's data folder and its single-instance
# socket never meet a copy the user runs.
sandbox=$(mktemp -d)
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

# Pointer moves, clicks and keys through XTEST: input.py move X Y | click X Y | key NAME
cat >"$sandbox/input.py" <<'PY'
import ctypes, sys, time
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
xtst = ctypes.cdll.LoadLibrary("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
display = x11.XOpenDisplay(None)
what = sys.argv[1]
if what in ("move", "click"):
    xtst.XTestFakeMotionEvent(display, -1, int(sys.argv[2]), int(sys.argv[3]), 0)
    x11.XFlush(display)
    if what == "click":
        time.sleep(0.2)
        xtst.XTestFakeButtonEvent(display, 1, 1, 0)
        xtst.XTestFakeButtonEvent(display, 1, 0, 0)
elif what == "key":
    code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(sys.argv[2].encode()))
    xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, code, 0, 0)
x11.XFlush(display)
PY

# A demo site served slowly (0.4 s a request), so that a download can be seen running.
python3 scripts/demo_site.py "$sandbox/site"
cat >"$sandbox/serve.py" <<'PY'
import functools, http.server, os, sys, time
class Slow(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        # With the flag file beside the site, all but the start page take 8 s:
        # a download that is surely still running when the program is quit.
        slower = os.path.exists(os.path.join(sys.argv[1], "..", "slower")) and not self.path.endswith("index.html")
        time.sleep(8 if slower else 0.4)
        super().do_GET()
    def log_message(self, *args):
        pass
handler = functools.partial(Slow, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$sandbox/serve.py" "$sandbox/site" >"$sandbox/port" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null; rm -rf "$sandbox"' EXIT
for _ in $(seq 50); do [ -s "$sandbox/port" ] && break; sleep 0.1; done
demo="http://127.0.0.1:$(cat "$sandbox/port")/index.html"
# The window state a user would leave behind: every kind, depth 2, the demo
# address in the address box; and a save root inside the sandbox.
mkdir -p "$sandbox/data/pagehaul" "$sandbox/saved"
python3 - "$sandbox/data/pagehaul/config.ini" "$demo" <<'PY'
import struct, sys
record = bytearray(2076)
record[0] = 1                                  # floating window shown
struct.pack_into("<6i", record, 32, *[1] * 6)  # the six kind boxes
struct.pack_into("<i", record, 60, 2)          # depth 2
record[64] = 9                                 # skin "简单"
struct.pack_into("<ii", record, 68, -2, 60)    # no list run, 60 s
address = sys.argv[2].encode()
record[76:76 + len(address)] = address
open(sys.argv[1], "wb").write(record)
PY
"$(dirname "$program")/../cli/pagehaul-cli" --data-dir "$sandbox/data/pagehaul" --set save-root="$sandbox/saved" >/dev/null

desktop=$PWD/tests/gui/desktop
cat >"$sandbox/session.sh" <<SESSION
#!/usr/bin/env bash
set -u
source "$desktop/desktop_session.sh"
start_desktop "$sandbox"
input() { python3 "$sandbox/input.py" "\$@"; sleep 0.7; }
shot() { import -window root "$out/\$1.png"; }
"$program" &
pid=\$!
main=\$(wait_for_window "蓝莓枝网页下载器3.4")
sleep 2
# Where the main window's inside lies on the screen.
read -r width height left top < <(xwininfo -id "\$main" | awk '/Width:/{w=\$2} /Height:/{h=\$2}
  /Absolute upper-left X:/{x=\$4} /Absolute upper-left Y:/{y=\$4} END{print w, h, x, y}')
echo "main window: \${width}x\${height}+\${left}+\${top}"
shot main_idle
input move \$((left + width - 42)) \$((top + 130))   # the start button
shot main_hover_start
input move \$((left + 47)) \$((top + 60))             # toolbar "开始"
shot main_hover_toolbar
input click \$((left + width - 42)) \$((top + 130))   # "开始" on the demo site
sleep 1.5
shot main_downloading
sleep 20
shot main_download_done
xdotool windowactivate --sync "\$main" 2>/dev/null
xdotool key alt+t; sleep 1                              # menu "设置(T)", by its Alt key
shot menu_settings
input key Return; sleep 1.5                             # its first item: the settings dialog
shot settings_dialog
# The third save choice, 保持网站结构, by a mouse click on its radio button, then 保存.
settings=\$(wait_for_window "设置")
read -r sleft stop < <(xwininfo -id "\$settings" | awk '/Absolute upper-left X:/{x=\$4} /Absolute upper-left Y:/{y=\$4}
  END{print x, y}')
input click \$((sleft + 17)) \$((stop + 103))
shot settings_keep_site_layout
input key Return; sleep 0.5
echo "layout.ini after 保存: \$(cat "$sandbox/data/pagehaul/layout.ini" 2>/dev/null || echo missing)"
xdotool key alt+h; sleep 1                              # menu "蓝莓枝系列软件(H)"
shot menu_series
input key Down; input key Down; input key Return        # "联系方式" (opened by its key, the menu starts on 检查更新)
sleep 1
shot contact_box
input key Escape
# A second start must hand over to the running copy and end at once.
if timeout 10 "$program"; then echo "second start ended: yes"; else echo "second start ended: NO"; fi
kill -0 \$pid && echo "first copy still runs: yes"
sleep 1
shot main_after_second_start

# The built-in browser: "在线浏览" opens it; two addresses typed into its
# address box, each with Enter, open two tabs.
input click \$((left + 327)) \$((top + 60))            # toolbar "在线浏览"
sleep 3
browser=\$(wait_for_window "蓝莓枝网页下载器3.4")
read -r bleft btop < <(xwininfo -id "\$browser" | awk '/Absolute upper-left X:/{x=\$4} /Absolute upper-left Y:/{y=\$4} END{print x, y}')
for page in index.html news.html; do
  input click \$((bleft + 300)) \$((btop + 75))         # its address box
  xdotool key ctrl+a
  xdotool type --delay 20 "${demo%/index.html}/\$page"
  xdotool key Return
  sleep 3
done
shot browser_two_tabs_typed
# "下载此页", the sixth toolbar button: the main window downloads the page shown.
input click \$((bleft + 5 * 53 + 27)) \$((btop + 30))
sleep 2
shot browser_download_page
xdotool windowactivate --sync "\$browser" 2>/dev/null
xdotool key Escape                                      # hides the browser
sleep 1
xdotool windowactivate --sync "\$main" 2>/dev/null
# The toolbar's "停止": it stops the page's download if it still runs and does
# nothing once it has ended (the big button would start it again then).
input click \$((left + 117)) \$((top + 60))
sleep 4

# "教程": the tutorial in the built-in browser.
xdotool windowactivate --sync "\$main" 2>/dev/null
xdotool key alt+h; sleep 1                              # menu "蓝莓枝系列软件(H)"
input key Down; input key Return                        # "教程"
sleep 3
shot tutorial
xdotool key Escape
sleep 1

# Quitting during a download: the close box asks; 否 keeps the download, 是
# stops it softly and ends the program, and the next start offers what waited.
xdotool windowactivate --sync "\$main" 2>/dev/null
input click \$((left + 300)) \$((top + 126))          # the address box: the whole demo site again
xdotool key ctrl+a
xdotool type --delay 20 "$demo"
touch "$sandbox/slower"
input click \$((left + width - 42)) \$((top + 130))   # "开始"
xdotool key alt+y                                       # 是: download it again (it is in the history)
sleep 2
shot quit_before_downloading
xdotool windowactivate --sync "\$main" 2>/dev/null
xdotool key Escape                                      # never ends a download
sleep 1
[ "\$(map_state "\$main")" = IsViewable ] && echo "Escape during a download: window stays"
xdotool key alt+F4                                      # the close box
sleep 1
shot quit_question
xdotool key alt+n
sleep 1
shot quit_no_keeps_downloading
kill -0 \$pid && echo "quit answered 否: program runs on"
xdotool windowactivate --sync "\$main" 2>/dev/null
xdotool key alt+F4
sleep 1
xdotool key alt+y
sleep 0.3
shot quit_yes_stopping
for _ in \$(seq 60); do kill -0 \$pid 2>/dev/null || break; sleep 0.5; done
if kill -0 \$pid 2>/dev/null; then echo "quit answered 是: program still runs"; kill \$pid; else echo "quit answered 是: program ended after the stop"; fi
wait \$pid 2>/dev/null || true
"$program" &
pid=\$!
sleep 4
shot pending_crawl_offer
xdotool key Escape                                      # 放弃
sleep 1
kill \$pid
wait \$pid 2>/dev/null || true

# A download that ends while the window is minimised says so in a desktop
# notification.
rm -f "$sandbox/slower"
"$program" &
pid=\$!
main=\$(wait_for_window "蓝莓枝网页下载器3.4")
sleep 2
xdotool windowactivate --sync "\$main" 2>/dev/null
input click \$((left + width - 42)) \$((top + 130))   # "开始": the demo site again
xdotool key alt+y                                       # 是: update the copy
sleep 1
xdotool windowminimize "\$main"
for _ in \$(seq 60); do
  [ "\$(dunstctl count displayed 2>/dev/null || echo 0)" -gt 0 ] && break
  sleep 0.5
done
sleep 0.5
shot notification_session_ended
if [ "\$(dunstctl count displayed 2>/dev/null || echo 0)" -gt 0 ]; then echo "notification at the end: shown"
else echo "notification at the end: NOT shown"; fi
kill \$pid
wait \$pid 2>/dev/null || true
SESSION
chmod +x "$sandbox/session.sh"
if command -v dunst >/dev/null && command -v dbus-run-session >/dev/null; then
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x800x24" "$sandbox/session.sh"
else
  echo "no dunst or dbus-run-session: no notification picture"
  xvfb-run -a -s "-screen 0 1280x800x24" "$sandbox/session.sh"
fi
# Minimising into the tray and back, with its own checks.
PAGEHAUL_SHOT_DIR="$out" tests/gui/desktop/minimise_to_tray_test.sh "$program"
# Dialogs drawn by the GUI suite under Xvfb: among them a Chinese file dialog,
# the timed-run status and the list's row 1000.
scripts/dialog_screenshots.sh "$out" >/dev/null
echo "screenshots in $out:"
ls -1 "$out"
