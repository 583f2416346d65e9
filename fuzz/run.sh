#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz and runs each for SECONDS
# (default 60) on the committed corpus plus seeds written by the project's AVI writer.
set -euo pipefail
seconds="${1:-60}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKAVELO_FUZZ=ON -DKAVELO_TESTS=OFF \
  -DKAVELO_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 ${DEBUG_INFO:--g1} -DNDEBUG" >/dev/null
cmake --build "$build" --target fuzz_avi_reader fuzz_input_analysis fuzz_open_info make-fuzz-seeds

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/seeds"
"$build/bin/make-fuzz-seeds" "$work/seeds"
cp "$root"/fuzz/corpus/* "$work/seeds/"

status=0
for target in fuzz_avi_reader fuzz_input_analysis fuzz_open_info; do
  mkdir -p "$work/$target"
  echo "fuzz: $target for ${seconds}s"
  # Decoder threads of libavcodec are left running by design; leaks are not what this hunts.
  ASAN_OPTIONS=detect_leaks=0 "$build/bin/$target" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$work/$target/" \
    "$work/$target" "$work/seeds" 2>&1 | tail -n 12 || status=1
  # Any one kind of finding counts (ls fails when one of several patterns matches nothing).
  findings=$(find "$work/$target" -maxdepth 1 \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' \))
  if [ -n "$findings" ]; then
    mkdir -p "$root/build-fuzz/findings"
    cp $findings "$root/build-fuzz/findings/"
    echo "fuzz: $target found a failing input (copied to build-fuzz/findings)"
    status=1
  fi
done
exit $status
