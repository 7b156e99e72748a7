#!/usr/bin/env bash
# Runs the real desktop program under Xvfb and saves screenshots of its windows.
# Usage: scripts/screenshot.sh [output folder] (default: build/screenshots)
# Needs a built program (scripts/build.sh default), xvfb-run and imagemagick.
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
trap 'rm -rf "$sandbox"' EXIT
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

cat >"$sandbox/session.sh" <<SESSION
#!/usr/bin/env bash
set -u
export HOME="$sandbox" XDG_DATA_HOME="$sandbox/data" XDG_RUNTIME_DIR="$sandbox/run" TMPDIR="$sandbox"
mkdir -p "\$XDG_RUNTIME_DIR" && chmod 700 "\$XDG_RUNTIME_DIR"
"$program" &
pid=\$!
sleep 3
import -window root "$out/main_idle.png"
# A second start must hand over to the running copy and end at once.
if timeout 10 "$program"; then echo "second start ended: yes"; else echo "second start ended: NO"; fi
kill -0 \$pid && echo "first copy still runs: yes"
sleep 1
import -window root "$out/main_after_second_start.png"
kill \$pid
wait \$pid 2>/dev/null || true
SESSION
chmod +x "$sandbox/session.sh"
xvfb-run -a -s "-screen 0 1280x800x24" "$sandbox/session.sh"
echo "screenshots in $out:"
ls -1 "$out"
