#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Idempotent, and quick
# when everything is present (it asks dpkg first and calls apt-get only for what is missing).
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  googletest libgtest-dev libgmock-dev
  libsqlite3-dev sqlite3 libssl-dev zlib1g-dev libpng-dev libjpeg-dev
  libwxgtk3.2-dev
  libcurl4-openssl-dev curl
  libzip-dev libdeflate-dev zip unzip libarchive-tools
  nlohmann-json3-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libmsi-dev msitools libgcab-dev gcab wixl
  nginx-light
  xvfb xauth xdotool x11-utils imagemagick optipng fonts-wqy-microhei
  desktop-file-utils
  python3 locales-all
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}" >&2
  SUDO=""
  [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
