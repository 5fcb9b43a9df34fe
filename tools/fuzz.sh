#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer + UBSan) in build-fuzz and runs
# each for FUZZ_SECONDS (20 by default) from its checked-in seed corpus, fuzz/corpus/<name>. The
# seeds, and the inputs of every crash ever found (kept there as regression inputs), run first. New
# inputs go to a scratch folder, so the checked-in corpus stays as it is; a crash's input is left in
# build-fuzz/crashes/<name>. Ends with "fuzz targets: N passed, N failed" and fails when one failed.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-20}
dir=build-fuzz
start=$SECONDS

CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_SANITIZE=fuzzer -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_APP=OFF \
  $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null || {
  echo "configuring $dir failed"
  echo "fuzz targets: 0 passed, 1 failed"
  exit 1
}
mapfile -t names < <(ls fuzz/*_fuzz.cpp | sed 's|fuzz/\(.*\)_fuzz.cpp|\1|')
if ! cmake --build "$dir" -j"$(nproc)" --target "${names[@]/#/fuzz_}"; then
  echo "building the fuzz targets failed"
  echo "fuzz targets: 0 passed, ${#names[@]} failed"
  exit 1
fi
echo "=== built $dir: $((SECONDS - start)) s"

passed=0
failed=0
for name in "${names[@]}"; do
  scratch=$dir/scratch/$name
  crashes=$dir/crashes/$name
  rm -rf "$scratch"
  mkdir -p "$scratch" "$crashes"
  log=$dir/$name.log
  if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=0 -artifact_prefix="$crashes/" "$scratch" "fuzz/corpus/$name" >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "PASS fuzz_$name ($(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -1)s)"
  else
    failed=$((failed + 1))
    echo "FAIL fuzz_$name: input kept in $crashes; the end of its log:"
    tail -40 "$log"
  fi
done
echo "=== fuzzing: $((SECONDS - start)) s"
echo "fuzz targets: $passed passed, $failed failed"
((failed == 0))
