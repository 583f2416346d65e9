#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default build/); BUILD_TARGETS limits
# the build to those targets. Extra arguments go to CMake.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
[ -n "${BUILD_TARGETS:-}" ] && targets=(--target $BUILD_TARGETS)
cmake --build "$build" --parallel "$(nproc)" "${targets[@]}"
