#!/usr/bin/env bash
# Builds everything and runs every test. Needs no display: widget tests run offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --timeout 900 -j "$(nproc 2>/dev/null || echo 2)"
