#!/usr/bin/env bash
# The site's own layout (--layout site) keeps a site's folders and names, so a
# saved copy works offline in a browser even where a script builds a file's
# address from another's name. A two-folder site (each folder with its own
# logo.png of a different size, and a theme script that turns the address of
# css/main.css into css/light.css) is served on 127.0.0.1, saved one level deep
# in both layouts, and each saved folder page is opened in headless Chromium from
# disk: the page writes what it found into its DOM.
#   site layout:  both pages see their own logo and the theme's colour;
#   kinds layout: each page still sees its own logo (numbers never collide), and
#                 the derived stylesheet address names nothing (a known limit of
#                 numbered names, the reason the site layout exists).
# Usage: tests/e2e/site_layout_offline.sh [pagehaul-cli]
# Exit status: 0 passed, 1 failed, 77 skipped (chromium not installed:
# scripts/setup_sites.sh installs it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cli=${1:-$repo/build/default/src/cli/pagehaul-cli}
command -v chromium >/dev/null || { echo "chromium is missing: scripts/setup_sites.sh installs it" >&2; exit 77; }

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

site=$work/site
mkdir -p "$site/a/css" "$site/b/css"
cat >"$site/index.html" <<'EOF'
<!DOCTYPE html><html><head><title>start</title></head>
<body><a href="a/">a</a> <a href="b/index.html">b</a></body></html>
EOF
for folder in a b; do
  cat >"$site/$folder/index.html" <<'EOF'
<!DOCTYPE html><html><head><title>folder</title>
<link rel="stylesheet" href="css/main.css" id="main">
<link rel="alternate stylesheet" href="css/light.css" title="light">
<script src="theme.js"></script></head>
<body><img id="logo" src="logo.png"><p id="found">nothing yet</p></body></html>
EOF
  cat >"$site/$folder/theme.js" <<'EOF'
// The theme stylesheet lives beside the main one: its address is derived.
var main = document.getElementById("main");
var light = document.createElement("link");
light.rel = "stylesheet";
light.href = main.href.replace("main.css", "light.css");
document.head.appendChild(light);
window.addEventListener("load", function () {
  var logo = document.getElementById("logo");
  var colour = getComputedStyle(document.body).color;
  document.getElementById("found").textContent =
      "logo " + logo.naturalWidth + "x" + logo.naturalHeight + " colour " + colour;
});
EOF
  echo 'body { margin: 3px }' >"$site/$folder/css/main.css"
  echo 'body { color: rgb(1, 2, 3) }' >"$site/$folder/css/light.css"
done
base64 -d >"$site/a/logo.png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'
base64 -d >"$site/b/logo.png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAIAAAADCAIAAAA2iEnWAAAAEElEQVR4nGP4z8AARAwoFABE0AX7pM/egAAAAABJRU5ErkJggg=='

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  curl -sf "http://127.0.0.1:$port/index.html" >/dev/null 2>&1 && break
  sleep 0.1
done

found_in() {  # the text the page wrote, opened from disk
  HOME="$work/chrome-home" timeout 60 chromium --headless --no-sandbox --disable-gpu --virtual-time-budget=5000 \
    --dump-dom "file://$1" 2>>"$work/chrome.log" | sed -n 's:.*<p id="found">\([^<]*\)</p>.*:\1:p'
}

failed=0
expect() {  # what, got, wanted
  if [ "$2" = "$3" ]; then
    echo "ok    $1: $2"
  else
    echo "FAIL  $1: got '$2', wanted '$3'" >&2
    failed=1
  fi
}

for layout in site kinds; do
  out=$work/save-$layout
  HOME="$work/home-$layout" "$cli" -q --data-dir "$work/data-$layout" -P "$out" --layout "$layout" --depth 1 \
    --kinds pages,pictures "http://127.0.0.1:$port/index.html" || { echo "FAIL  $layout: pagehaul-cli exit $?" >&2; exit 1; }
  saved=$out/穗禾网站保存/127.0.0.1:$port
  if [ "$layout" = site ]; then
    for f in index.html a/index.html a/theme.js a/css/main.css a/css/light.css a/logo.png b/index.html b/logo.png; do
      [ -f "$saved/$f" ] || { echo "FAIL  site: $f was not saved in its folder" >&2; failed=1; }
    done
    expect "site a/" "$(found_in "$saved/a/index.html")" "logo 1x1 colour rgb(1, 2, 3)"
    expect "site b/" "$(found_in "$saved/b/index.html")" "logo 2x3 colour rgb(1, 2, 3)"
  else
    # Pages lie flat in the site folder: a/ is the default page name, b/index.html the second index.
    expect "kinds a/" "$(found_in "$saved/网页.htm")" "logo 1x1 colour rgb(0, 0, 0)"
    expect "kinds b/" "$(found_in "$saved/index_1.html")" "logo 2x3 colour rgb(0, 0, 0)"
  fi
done
exit $failed
