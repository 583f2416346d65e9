#!/usr/bin/env bash
# The main job: installs what is missing, builds, makes a sample AVI and
# converts it to a VideoCD MPEG file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"
bin=$root/build/bin
out=$root/build/demo
mkdir -p "$out"
"$bin/make-sample" "$out/sample.avi"
"$bin/kavelo-convert" --preset vcd --tv pal -y "$out/sample.avi" "$out/sample.mpg"
echo "VideoCD file written: $out/sample.mpg"
