#!/usr/bin/env bash
# Installs what is missing, builds, and starts Orvine.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build -G Ninja -DORVINE_BENCH=OFF >/dev/null
cmake --build build -j "${ORVINE_JOBS:-$(nproc)}"
exec build/bin/orvine "$@"
