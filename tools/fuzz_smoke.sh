#!/usr/bin/env bash
# A short run of every libFuzzer target (fuzz/*_fuzz.cpp) under AddressSanitizer
# and UndefinedBehaviorSanitizer: builds them with clang in build-fuzz/ (GUI
# off) and runs each for FUZZ_SECONDS (default 20) seconds. Any finding fails
# the script; the crashing input is left in build-fuzz/findings/.
#   tools/fuzz_smoke.sh                  every target
#   tools/fuzz_smoke.sh gif_fuzz         only the named ones
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${FUZZ_BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-20}

# Seed inputs per target: patterns under tests/data, one line per target in
# fuzz/seeds.txt (the test build replays the same seeds). A target without
# seeds is an error: a new target gets its line there.
seeds_for() {
  awk -v t="$1" '$1 == t { $1 = ""; print }' "$root/fuzz/seeds.txt"
}

# Copies the seeds of target $1 into folder $2; answers how many.
copy_seeds() {
  local n=0 pattern f
  for pattern in $(seeds_for "$1"); do
    for f in "$root"/tests/data/$pattern; do
      [ -f "$f" ] || continue
      local rel=${f#"$root"/tests/data/}
      cp "$f" "$2/${rel//\//_}"
      n=$((n + 1))
    done
  done
  echo "$n"
}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DORVINE_FUZZ=ON -DORVINE_GUI=OFF \
  -DORVINE_TESTS=OFF -DORVINE_BENCH=OFF >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in fuzz/*_fuzz.cpp; do
    [ -e "$src" ] || continue
    targets+=("$(basename "$src" .cpp)")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "fuzz_smoke: no fuzz targets" >&2
  exit 0
fi
cmake --build "$build" -j "${ORVINE_JOBS:-$(nproc)}" --target "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$build/findings"
status=0
for t in "${targets[@]}"; do
  corpus=$(mktemp -d)
  seeded=$(copy_seeds "$t" "$corpus")
  if ((seeded == 0)); then
    echo "fuzz_smoke: $t has no seeds (give it some in seeds_for)" >&2
    status=1
    rm -rf "$corpus"
    continue
  fi
  echo "fuzz_smoke: $t for ${seconds}s from $seeded seeds" >&2
  if ! "$build/bin/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$build/findings/$t-" -print_final_stats=1 "$corpus" \
      >"$build/findings/$t.log" 2>&1; then
    echo "fuzz_smoke: $t found a problem (see $build/findings/$t.log)" >&2
    tail -n 40 "$build/findings/$t.log" >&2
    status=1
  fi
  rm -rf "$corpus"
done
exit $status
