#!/usr/bin/env bash
# Renders saved documentation pages offline in headless Chromium beside the live
# pages, as PNGs: for each site, the start page is saved at depth 0 (or $DEPTH) by pagehaul-cli
# and by wget -p -k (scripts/offline_check.py --keep, which also checks their
# references); the server is stopped and each saved copy is rendered from file://
# with nothing serving it; then the site is served again on 127.0.0.1 and the live
# page rendered. Writes SITE-live.png, SITE-pagehaul-offline.png (kind folders),
# SITE-pagehaul-site-offline.png (the site's own folders), SITE-wget-offline.png
# and SITE-side-by-side.png (live | pagehaul | pagehaul site | wget), and
# prints how many pixels of each offline rendering differ from the live one.
# Usage: scripts/offline_screenshots.sh [output folder] [SITE[:/page.html] ...]
#   (default: build/offline-shots; python qt handbook apache)
# Needs scripts/setup_sites.sh (documentation packages, nginx, chromium, wget) and
# a built pagehaul-cli (scripts/build.sh default); imagemagick for the side-by-side.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/offline-shots}
shift || true
sites=("$@")
[ ${#sites[@]} -gt 0 ] || sites=(python qt handbook apache)
cli=${PAGEHAUL_CLI:-build/default/src/cli/pagehaul-cli}
[ -x "$cli" ] || { echo "no pagehaul-cli at $cli: build it first (scripts/build.sh default)" >&2; exit 1; }
command -v chromium >/dev/null || { echo "chromium is missing: scripts/setup_sites.sh" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

sandbox=$(mktemp -d)
server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  server_pid=""
}
trap 'stop_server; rm -rf "$sandbox"' EXIT

# Chromium in a home of its own, with every background service off and every
# host name unresolvable: the only address it can reach is 127.0.0.1.
shot() {  # shot URL PNG
  HOME="$sandbox/chrome-home" timeout 60 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars \
    --user-data-dir="$sandbox/chrome-profile" --no-first-run --no-default-browser-check \
    --disable-background-networking --disable-component-update --disable-sync --disable-default-apps \
    --disable-extensions --disable-breakpad --disable-crash-reporter --metrics-recording-only \
    --host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1" \
    --virtual-time-budget=5000 --window-size=1280,900 --screenshot="$2" "$1" >"$sandbox/chrome.log" 2>&1 || true
  if [ -s "$2" ]; then echo "  $(basename "$2")"; else echo "  $(basename "$2"): chromium wrote nothing" >&2; tail -5 "$sandbox/chrome.log" >&2; fi
}

# Pixels that differ from the live rendering (beyond 10% colour distance).
differ() {  # differ LIVE OFFLINE
  if command -v compare >/dev/null && [ -s "$1" ] && [ -s "$2" ]; then
    local n
    n=$(compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 >/dev/null || true)
    n=${n%% *}
    awk -v n="$n" 'BEGIN { if (n ~ /^[0-9.e+]+$/) printf "%.1f%% of the pixels differ from the live page", 100 * n / (1280 * 900); else printf "not compared" }'
  else
    printf "not compared"
  fi
}

for site in "${sites[@]}"; do
  name=${site%%:*}
  echo "$name:"
  keep="$sandbox/keep-$name"
  # Saving (and the reference check); its own server is gone when it returns.
  python3 scripts/offline_check.py --cli "$cli" --sites "$site" --depth "${DEPTH:-0}" --tools pagehaul,wget --layouts kinds,site \
    --keep "$keep" --list 3 | sed 's/^/  /' || true
  for tool in pagehaul pagehaul-site wget; do
    page=$(python3 -c 'import json,sys
rows = json.load(open(sys.argv[1]))
tool, _, layout = sys.argv[2].partition("-")
print(next(((r["start_file"] or "") for r in rows
           if r["tool"] == tool and (r.get("layout") or "kinds") in ((layout or "kinds"), "-")), ""))' "$keep/summary.json" "$tool")
    if [ -n "$page" ]; then
      shot "file://$page" "$out/$name-$tool-offline.png"
    else
      echo "  $tool: saved start page not found" >&2
    fi
  done
  # The live page, from the server.
  python3 scripts/offline_check.py --serve "$site" >"$sandbox/serve.json" &
  server_pid=$!
  for _ in $(seq 100); do [ -s "$sandbox/serve.json" ] && break; sleep 0.1; done
  url=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["url"])' "$sandbox/serve.json")
  shot "$url" "$out/$name-live.png"
  stop_server
  for tool in pagehaul pagehaul-site wget; do
    echo "  $tool offline: $(differ "$out/$name-live.png" "$out/$name-$tool-offline.png")"
  done
  if command -v montage >/dev/null; then
    files=() labels=()
    for f in live pagehaul-offline pagehaul-site-offline wget-offline; do
      if [ -s "$out/$name-$f.png" ]; then files+=("$out/$name-$f.png"); labels+=(-label "$name $f" "$out/$name-$f.png"); fi
    done
    montage "${labels[@]}" -tile "${#files[@]}x1" -geometry 640x450+6+6 -pointsize 18 "$out/$name-side-by-side.png"
  fi
done
echo "screenshots in $out:"
ls -1 "$out"
