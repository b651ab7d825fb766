#!/usr/bin/env bash
# Builds everything and runs every test. Needs no display: widget tests run offscreen.
#   --sanitize  builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
  bash scripts/install-deps.sh
  if [ ! -f build-asan/build.ninja ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON
  fi
  cmake --build build-asan --parallel "$(nproc 2>/dev/null || echo 2)"
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  dir=build-asan
else
  bash scripts/build.sh
  dir=build
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$dir" --output-on-failure --timeout 900 -j "$(nproc 2>/dev/null || echo 2)"
