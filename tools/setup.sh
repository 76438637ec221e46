#!/usr/bin/env bash
# Installs what the build, the tests and the tools need. Safe to run again: it only
# installs what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debian_packages=(
  build-essential cmake pkg-config git ccache
  juce-modules-source
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev libcurl4-openssl-dev libgl-dev
  libwebkit2gtk-4.0-dev libgtk-3-dev
  libjpeg-dev libpng-dev zlib1g-dev
  libsodium-dev libfftw3-dev libexpat1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-gfs-didot
  openssl python3 iproute2 util-linux binutils dpkg
  lilv-utils jalv jackd2 liblilv-dev lv2-dev
  clang libclang-rt-14-dev
)
# npm: the machine's own Node.js when there is one, else Debian's.
command -v npm >/dev/null 2>&1 || debian_packages+=(nodejs npm)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# DM Sans typefaces (OFL) from npm, kept out of git.
fonts_pkg="$here/third_party/npm/node_modules/@expo-google-fonts/dm-sans"
if [ ! -f "$fonts_pkg/400Regular/DMSans_400Regular.ttf" ] || [ ! -f "$fonts_pkg/700Bold/DMSans_700Bold.ttf" ]; then
  echo "setup: fetching @expo-google-fonts/dm-sans"
  mkdir -p "$here/third_party/npm"
  (cd "$here/third_party/npm" && npm install --silent --no-audit --no-fund --no-save --prefix . @expo-google-fonts/dm-sans@0 >/dev/null)
fi
echo "setup: ready"
