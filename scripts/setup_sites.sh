#!/usr/bin/env bash
# Installs what the offline checks need, only when one is missing. Idempotent.
#   - Debian documentation packages, served on 127.0.0.1 as real sites:
#       python3-doc        /usr/share/doc/python3/html (Sphinx, jQuery, ~500 pages)
#       apache2-doc        /usr/share/doc/apache2-doc/manual (multi-language pages)
#       debian-handbook    /usr/share/doc/debian-handbook/html/zh-CN (@import style)
#       qtbase5-doc-html   /usr/share/qt5/doc/qtcore (stylesheets set by script);
#                          Debian 12 has no Qt 6 HTML documentation package.
#       cargo-doc          /usr/share/doc/cargo/doc (rustdoc: each module folder has
#                          its own sidebar-items.js and index.html, of other bytes)
#   - nginx-light: the server (gzip on, as real sites); run by the scripts as a
#     child on 127.0.0.1 with a configuration of their own, never as a service.
#   - chromium: renders saved pages headless; wget: the peer the numbers are set beside.
# Usage: scripts/setup_sites.sh [PACKAGE ...]   (default: all of the above; the quick
#        check, tests/e2e/offline_site_check.sh, needs only python3-doc nginx-light)
set -euo pipefail
packages=(python3-doc apache2-doc debian-handbook qtbase5-doc-html cargo-doc nginx-light chromium wget)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

echo "setup_sites: installing ${missing[*]}"
sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
# The nginx package starts a system service on port 80 when it is installed; the
# checks need none. Where no policy says otherwise, one that refuses service
# starts is put in place for the install and taken away after it.
policy=/usr/sbin/policy-rc.d
placed_policy=0
if [ ! -e "$policy" ]; then
  $sudo_cmd sh -c "printf '#!/bin/sh\nexit 101\n' > $policy && chmod 755 $policy"
  placed_policy=1
fi
cleanup() { if [ "$placed_policy" = 1 ]; then $sudo_cmd rm -f "$policy"; fi; }
trap cleanup EXIT
$sudo_cmd apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
