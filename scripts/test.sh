#!/usr/bin/env bash
# Runs every test: installs what is missing and builds; runs the unit tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, the video encoder's
# threaded tests under ThreadSanitizer and each fuzz target for a bounded
# time; then the whole suite.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fuzz_seconds=${FUZZ_SECONDS:-40}
# Each phase's heading carries the minutes spent so far, so a slow phase shows in the log.
phase() { echo "== $1 (at $((SECONDS / 60)) min $((SECONDS % 60)) s)"; }

bash "$root/scripts/install-deps.sh"

phase "build"
bash "$root/scripts/build.sh"

phase "sanitizer build"
BUILD_DIR=$root/build-asan BUILD_TARGETS=unit_tests \
  bash "$root/scripts/build.sh" -DKAVELO_SANITIZE=ON -DKAVELO_BENCH=OFF

status=0
phase "sanitizer run (unit tests)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
  ctest --test-dir "$root/build-asan" -L unit -LE slow --output-on-failure -j "$(nproc)" || status=1

phase "thread sanitizer (video encoder threads)"
BUILD_DIR=$root/build-tsan BUILD_TARGETS="video_stream_test video_kernels_tests" \
  bash "$root/scripts/build.sh" -DKAVELO_TSAN=ON -DKAVELO_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 "$root/build-tsan/tests/bin/video_kernels_tests" \
  --gtest_filter='FrameInput*' || status=1
# The stage's threaded paths; the long rate-control and GOP-search checks add no threading.
TSAN_OPTIONS=halt_on_error=1 "$root/build-tsan/tests/bin/video_stream_test" \
  --gtest_filter='VideoStage.*:-VideoStage.GopCodedAgainIsSearchedAsTheFirstTime:VideoStage.VideoCdHoldsTheBitRateWithoutVbvErrors' \
  || status=1

if [ -x "$root/fuzz/run.sh" ] && command -v clang++ >/dev/null; then
  phase "fuzzing, ${fuzz_seconds} s per target"
  bash "$root/fuzz/run.sh" "$fuzz_seconds" || status=1
fi

phase "full suite"
ctest --test-dir "$root/build" --output-on-failure -j "$(nproc)" || status=1
phase "done"
exit $status
