#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest.
#   ./test.sh              normal build in build/
#   ./test.sh --sanitize   AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
#   ./test.sh --no-gui     everything but the Qt application (build-nogui/)
# ORVINE_JOBS=N limits the build and ctest to N jobs (default: every core).
# Extra arguments after -- go to ctest (for example: ./test.sh -- -R base.).
set -euo pipefail
cd "$(dirname "$0")"
build=build
cmake_args=()
ctest_args=()
while (($#)); do
  case "$1" in
    --sanitize) build=build-asan; cmake_args+=(-DORVINE_SANITIZE=ON -DORVINE_BENCH=OFF) ;;
    --no-gui) build=build-nogui; cmake_args+=(-DORVINE_GUI=OFF) ;;
    --) shift; ctest_args+=("$@"); break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
bash tools/setup.sh
cmake -S . -B "$build" -G Ninja "${cmake_args[@]}" >/dev/null
cmake --build "$build" -j "${ORVINE_JOBS:-$(nproc)}"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure -j "${ORVINE_JOBS:-$(nproc)}" "${ctest_args[@]}"
