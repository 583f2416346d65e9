#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/); BUILD_TARGETS limits
# the build to those targets. Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# ccache lets the sanitizer builds and other work trees share compiled objects.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
# Line tables only by default: backtraces keep their lines and the tests compile a
# third faster. DEBUG_INFO=-g gives full debugging information.
flags="-O2 ${DEBUG_INFO:--g1} -DNDEBUG"
# KAVELO_CHECKS=OFF leaves the tests and benchmarks out (the demo needs neither).
checks=${KAVELO_CHECKS:-ON}
cmake -S "$root" -B "$build" "${generator[@]}" "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVELO_TESTS="$checks" -DKAVELO_BENCH="$checks" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$flags" -DCMAKE_C_FLAGS_RELWITHDEBINFO="$flags" "$@" >/dev/null
targets=()
[ -n "${BUILD_TARGETS:-}" ] && targets=(--target $BUILD_TARGETS)
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
