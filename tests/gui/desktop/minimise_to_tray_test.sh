#!/usr/bin/env bash
# Minimising with a tray, as a user does it on a Linux desktop: the real program
# under Xvfb with openbox and trayer, driven by xdotool. The minimised window is
# gone from the screen (not a frame with nothing painted in it), a click on the
# tray icon brings it back whole, and a minimised modal dialog never strands the
# program: the tray brings the window back with the dialog on top.
#   minimise_to_tray_test.sh PROGRAM      (exits 77 when a desktop tool is missing)
set -uo pipefail
program=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/desktop_session.sh"
desktop_tools_present || exit 77
command -v xvfb-run >/dev/null || exit 77

sandbox=$(mktemp -d)
trap 'rm -rf "$sandbox"' EXIT
cat >"$sandbox/session.sh" <<SESSION
#!/usr/bin/env bash
set -uo pipefail
source "$here/desktop_session.sh"
start_desktop "$sandbox"
failures=0
# check NAME CONDITION: the condition holds within 10 seconds (a loaded machine is slow).
check() {
  local i
  for i in \$(seq 40); do
    if eval "\$2"; then echo "ok: \$1"; return; fi
    sleep 0.25
  done
  echo "FAILED: \$1"
  failures=\$((failures + 1))
}
"$program" >"$sandbox/program.log" 2>&1 &
pid=\$!
main=\$(wait_for_window "蓝莓枝网页下载器3.4")
[ -n "\$main" ] || { echo "FAILED: the main window never showed"; cat "$sandbox/program.log"; exit 1; }
sleep 1
check "the main window shows" '[ "\$(map_state \$main)" = IsViewable ]'

# 1. Minimise: the window leaves the screen for the tray.
xdotool windowminimize "\$main"
sleep 1.5
check "minimised into the tray, nothing left on the screen" '[ "\$(map_state \$main)" = IsUnMapped ]'
check "the program still runs" 'kill -0 \$pid'
click_tray_icon
sleep 1.5
check "a tray click brings the window back" '[ "\$(map_state \$main)" = IsViewable ]'
brightness=\$(window_brightness \$main)
check "the restored window is painted (brightness \$brightness)" 'awk "BEGIN{exit !(\$brightness > 0.3)}"'
[ -n "\${PAGEHAUL_SHOT_DIR:-}" ] && import -window root "\$PAGEHAUL_SHOT_DIR/restored_after_minimise.png"

# 2. A modal dialog ("关于蓝莓枝软件") is open: it blocks the tray icon, so
# neither it nor the window it blocks may stay minimised.
read -r left top < <(xwininfo -id "\$main" | awk '/Absolute upper-left X:/{x=\$4} /Absolute upper-left Y:/{y=\$4} END{print x, y}')
xdotool windowactivate --sync \$main 2>/dev/null
xdotool key alt+h                                            # menu "蓝莓枝系列软件(H)"
sleep 1.5
xdotool key Up Return                                        # its last item, "关于蓝莓枝软件"
about=""
for i in \$(seq 40); do
  about=\$(xdotool getactivewindow 2>/dev/null)
  [ -n "\$about" ] && [ "\$about" != "\$main" ] && break
  sleep 0.25
done
check "the about box opened" '[ -n "\$about" ] && [ "\$about" != "\$main" ] && [ "\$(map_state \$about)" = IsViewable ]'
xdotool windowminimize "\$about"
sleep 1.5
check "a minimised modal dialog comes back" '[ "\$(map_state \$about)" = IsViewable ]'
check "with the window it blocks" '[ "\$(map_state \$main)" = IsViewable ]'
xdotool windowminimize "\$main"
sleep 1.5
check "the window minimised under a modal dialog comes back" '[ "\$(map_state \$main)" = IsViewable ]'
check "with the dialog" '[ "\$(map_state \$about)" = IsViewable ]'
xdotool key Escape
sleep 0.7
check "the dialog closes" '[ "\$(map_state \$about)" != IsViewable ]'
check "the program runs on" 'kill -0 \$pid'
xdotool windowminimize "\$main"
sleep 1.5
check "and its window goes into the tray again" '[ "\$(map_state \$main)" = IsUnMapped ]'

kill \$pid 2>/dev/null
wait \$pid 2>/dev/null
exit \$((failures > 0))
SESSION
chmod +x "$sandbox/session.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$sandbox/session.sh"
