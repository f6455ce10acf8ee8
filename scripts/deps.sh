#!/usr/bin/env bash
# Installs the Debian packages the build, the game and the tests need, only those missing.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config python3
  libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libsdl2-gfx-dev
  libbox2d-dev nlohmann-json3-dev libzip-dev zip unzip libpugixml-dev libcurl4-openssl-dev
  libcpp-httplib-dev libsqlite3-dev uuid-dev libfribidi-dev libharfbuzz-dev libcairo2-dev
  libpq-dev postgresql libssl-dev
  librsvg2-bin sox libsox-fmt-mp3 lame
  libgtest-dev libgmock-dev libbenchmark-dev xvfb libgl1-mesa-dri libglx-mesa0
  fonts-dejavu-core fonts-droid-fallback fonts-nanum fonts-comic-neue
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
