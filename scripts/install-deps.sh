#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need
# (--product: only what building the product needs).
# Idempotent: packages already present are left alone.
set -euo pipefail

# What the product builds with: enough for the demo.
product=(
  build-essential cmake pkg-config ninja-build ccache
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev libmpg123-dev
  libx11-dev libxext-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x
  qt6-base-dev qt6-qpa-plugins libpango1.0-dev libcairo2-dev fonts-dejavu-core
)
# What the tests, the fuzzers, the benchmarks and the package need besides.
checks=(
  clang dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool x11-utils imagemagick
  ffmpeg mpg123 vcdimager dvdauthor
  lsdvd mpv genisoimage udftools libcdio-utils bchunk mplayer libdvdnav-dev handbrake-cli tesseract-ocr
)
packages=("${product[@]}")
[ "${1:-}" = "--product" ] || packages+=("${checks[@]}")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages (run as root): ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
