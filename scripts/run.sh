#!/usr/bin/env bash
# Builds the program, prepares a demonstration database when the data folder has none,
# and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
db="$(build/tools/corvane-initdb --print-database-path)"
if [ ! -f "$db" ]; then
  build/tools/corvane-initdb --demo "$db"
fi
exec build/src/corvane "$@"
