# Shared by the desktop tests and the screenshot script: a desktop under Xvfb
# with a window manager (openbox) and a notification area (trayer), the real
# program in a private home, and the pointer and keys of a user (xdotool).
# Source it inside an X session (xvfb-run); it needs openbox, trayer, xdotool,
# xwininfo (x11-utils) and import/convert (imagemagick).

desktop_tools_present() {
  local tool
  for tool in openbox trayer xdotool xwininfo import convert; do
    command -v "$tool" >/dev/null || { echo "missing: $tool"; return 1; }
  done
}

# start_desktop SANDBOX: the window manager and the tray, with a home of their own.
start_desktop() {
  export QT_QPA_PLATFORM=xcb HOME="$1" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config" XDG_RUNTIME_DIR="$1/run" TMPDIR="$1"
  mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" && chmod 700 "$XDG_RUNTIME_DIR"
  [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
  openbox >/dev/null 2>&1 &
  sleep 1
  trayer --edge bottom --align right --widthtype request --height 28 --SetDockType true --transparent false \
    >/dev/null 2>&1 &
  sleep 1
  # The desktop's notifications, drawn on the screen, where a session bus runs.
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dunst >/dev/null; then
    dunst >/dev/null 2>&1 &
    sleep 0.5
  fi
}

# The program's visible top-level window with this exact title, the largest one.
window_by_title() {
  local id best="" best_area=0 w h
  for id in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
    read -r w h < <(xwininfo -id "$id" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
    if [ $((w * h)) -gt "$best_area" ]; then best=$id; best_area=$((w * h)); fi
  done
  echo "$best"
}

wait_for_window() {  # wait_for_window TITLE -> id
  local id="" i
  for i in $(seq 60); do
    id=$(window_by_title "$1")
    [ -n "$id" ] && break
    sleep 0.25
  done
  echo "$id"
}

map_state() { xwininfo -id "$1" 2>/dev/null | awk '/Map State:/{print $3}'; }

# Mean brightness (0..1) of what a window shows on the screen.
window_brightness() { import -window "$1" png:- 2>/dev/null | convert - -colorspace Gray -format '%[fx:mean]' info:; }

# Clicks the program's icon in the tray: the first icon trayer holds.
click_tray_icon() {
  local tray="" id x y w h
  for id in $(xdotool search --class trayer 2>/dev/null); do
    [ "$(map_state "$id")" = IsViewable ] && { tray=$id; break; }
  done
  [ -n "$tray" ] || { echo "no tray on the screen" >&2; return 1; }
  read -r x y w h < <(xwininfo -id "$tray" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4}
    /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}')
  xdotool mousemove $((x + 12)) $((y + h / 2)) click 1
}
