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
  lilv-utils jalv jackd2 liblilv-dev lv2-dev ardour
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

# DM Sans typefaces (OFL) from npm, kept out of git, at one exact version: the build embeds the
# files whose SHA-256 cmake/dm-sans.sha256 lists, and refuses others. Files that are missing or
# differ are installed again.
fonts_version="0.4.2"
fonts_pkg="$here/third_party/npm/node_modules/@expo-google-fonts/dm-sans"
fonts_sums="$here/cmake/dm-sans.sha256"
fonts_ok() {
  [ -d "$fonts_pkg" ] && (cd "$fonts_pkg" && sha256sum --status --strict -c "$fonts_sums" 2>/dev/null)
}
if ! fonts_ok; then
  echo "setup: fetching @expo-google-fonts/dm-sans@$fonts_version"
  rm -rf "$fonts_pkg"
  mkdir -p "$here/third_party/npm"
  (cd "$here/third_party/npm" && npm install --silent --no-audit --no-fund --no-save --prefix . "@expo-google-fonts/dm-sans@$fonts_version" >/dev/null)
  if ! fonts_ok; then
    echo "setup: the files of @expo-google-fonts/dm-sans@$fonts_version do not have the SHA-256 sums in cmake/dm-sans.sha256:" >&2
    (cd "$fonts_pkg" && sha256sum -c "$fonts_sums" >&2) || true
    exit 1
  fi
fi
echo "setup: ready"
