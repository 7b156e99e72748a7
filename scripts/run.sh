#!/usr/bin/env bash
# Sets everything up, builds and starts pagehaul.
#   scripts/run.sh              the desktop program (needs a display)
#   scripts/run.sh cli [ARGS]   the command-line program; without ARGS it
#                               downloads a small demo site it serves itself
#                               on 127.0.0.1, two levels deep
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh default
bin=build/default

if [ "${1:-}" = "cli" ]; then
  shift
  if [ $# -gt 0 ]; then
    exec "$bin/src/cli/pagehaul-cli" "$@"
  fi
  demo=$(mktemp -d)
  trap 'kill "$server" 2>/dev/null || true; rm -rf "$demo"' EXIT
  python3 scripts/demo_site.py "$demo/site"
  python3 -m http.server --bind 127.0.0.1 --directory "$demo/site" 0 >"$demo/server.log" 2>&1 &
  server=$!
  port=""
  for _ in $(seq 50); do
    port=$(sed -n 's/.*port \([0-9]*\).*/\1/p' "$demo/server.log" | head -n1)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the demo server did not start" >&2; exit 1; }
  mkdir -p "$demo/saved"
  "$bin/src/cli/pagehaul-cli" --data-dir "$demo/data" --set save-root="$demo/saved" >/dev/null
  "$bin/src/cli/pagehaul-cli" --data-dir "$demo/data" --depth 2 "http://127.0.0.1:$port/index.html"
  echo
  echo "Saved files:"
  (cd "$demo/saved" && find . -type f | sort)
  exit 0
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: start the desktop program from a desktop session, or try 'scripts/run.sh cli'." >&2
  exit 1
fi
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
if [ ! -x "$bin/src/gui/pagehaul" ]; then
  echo "The desktop program is not built yet; 'scripts/run.sh cli' runs the command-line program." >&2
  exit 1
fi
exec "$bin/src/gui/pagehaul" "$@"
