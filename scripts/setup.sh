#!/usr/bin/env bash
# Installs the Debian packages the project needs, only when one is missing. Idempotent.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config ccache git clang-format-14
          qt6-base-dev qt6-webengine-dev libqt6opengl6-dev
          libcurl4-openssl-dev libidn2-dev libsqlite3-dev libdeflate-dev zlib1g-dev libcpp-httplib-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
          openssl xvfb xauth x11-utils fonts-wqy-microhei imagemagick dbus dunst
          qt6-translations-l10n openbox trayer xdotool dpkg-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
