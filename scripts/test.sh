#!/usr/bin/env bash
# Set-up, build and every test: the command CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

./scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
