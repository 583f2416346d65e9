#!/usr/bin/env bash
# The main job: installs what the product needs, builds only the command line,
# the engine and the sample maker, makes two sample AVIs and turns them into a
# two-title DVD image.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh" --product
KAVELO_CHECKS=OFF BUILD_TARGETS="kavelo-convert make-sample" bash "$root/scripts/build.sh"
bin=$root/build/bin
out=$root/build/demo
mkdir -p "$out"
"$bin/make-sample" "$out/holiday_beach.avi" --frames 250
"$bin/make-sample" "$out/holiday_city.avi" --frames 300 --width 480 --height 360 --fps 30000/1001
"$bin/kavelo-convert" --disc dvd --tv pal -y -o "$out/holiday.iso" \
  "$out/holiday_beach.avi" "$out/holiday_city.avi"
echo "DVD image written: $out/holiday.iso (play it: mpv --dvd-device=$out/holiday.iso dvd://)"
