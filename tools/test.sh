#!/usr/bin/env bash
# Installs what is missing, checks the habits kept by hand (the formatting, tools/format.sh; the
# layers' includes, tools/check_layers.sh), builds everything with warnings as errors and runs
# every test: the whole suite, then the core, the program and its window tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the thread tests with the program and its
# window tests under ThreadSanitizer, then the fuzz targets for a short fixed time each
# (tools/fuzz.sh). The window tests run on the offscreen platform (set per test in
# tests/app/CMakeLists.txt). Each check counts as one test in the closing line.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
status=0
sanitizers=$PWD/tools/sanitizers

# finish: the hints of the checks that failed, the closing line, and the run's status.
check_hints=()
finish() {
  echo
  for hint in "${check_hints[@]}"; do echo "$hint"; done
  echo "tests: $passed passed, $failed failed"
  exit $status
}

# run_suite NAME BUILD_DIR CTEST_ARGS... : runs ctest and adds its counts to the totals.
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "=== $name"
  local start=$SECONDS log
  log=$(mktemp)
  ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  rm -f "$log"
  if [ "$rc" -ne 0 ]; then status=1; fi
  echo "=== $name: $((SECONDS - start)) s"
}

# build DIR [-L LABELS] CMAKE_ARGS... : configures and builds; with -L only the test executables
# carrying one of LABELS (a ctest regex) and what they depend on. A failure counts as a failed test
# and ends the run.
build() {
  local dir=$1 labels=""
  shift
  if [ "${1-}" = "-L" ]; then
    labels=$2
    shift 2
  fi
  local start=$SECONDS targets=()
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null || {
    echo "configuring $dir failed"
    failed=$((failed + 1))
    status=1
    finish
  }
  if [ -n "$labels" ]; then
    # Every test is named after its executable's target; a test run again at another scale factor
    # carries a suffix "_xN" after that name.
    mapfile -t targets < <(ctest --test-dir "$dir" -N -L "$labels" | sed -n 's/^ *Test *#[0-9]*: //p' |
      sed 's/_x[0-9]*$//' | sort -u)
    if ((${#targets[@]} == 0)); then
      echo "no test in $dir carries $labels"
      failed=$((failed + 1))
      status=1
      finish
    fi
    targets=(--target "${targets[@]}")
  fi
  cmake --build "$dir" -j"$jobs" "${targets[@]}" || {
    echo "build in $dir failed"
    failed=$((failed + 1))
    status=1
    check_hints+=("build in $dir failed: see the first error above (build/ takes warnings for errors)")
    finish
  }
  echo "=== built $dir: $((SECONDS - start)) s"
}

# run_check NAME HINT COMMAND... : runs a check of the tree as one test; HINT is repeated at the end
# when it fails, as its own output will have scrolled far away by then.
run_check() {
  local name=$1 hint=$2
  shift 2
  echo "=== $name"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    status=1
    check_hints+=("$name failed: $hint")
  fi
}

# First, as they take seconds.
run_check "formatting" "bash tools/format.sh formats the tree" bash tools/format.sh --check
run_check "layer includes" "see the includes it named (bash tools/check_layers.sh)" bash tools/check_layers.sh

# Warnings fail the normal build only: the sanitizer builds at -O0 warn differently. A build without
# a warning counts as a passed check.
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
passed=$((passed + 1))
run_suite "all tests" build

build build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_APP=ON -DQV_SANITIZE=address -DQV_WERROR=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "core and app tests under AddressSanitizer + UBSan" build-asan

# Stop and the worker's hand-over to the window are what can race; the rest runs single-threaded.
build build-tsan -L "thread|app" -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_APP=ON -DQV_SANITIZE=thread \
  -DQV_WERROR=OFF
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$sanitizers/tsan.supp" \
  run_suite "thread and app tests under ThreadSanitizer" build-tsan -L "thread|app"

# Each fuzz target runs for a fixed short time from its checked-in corpus; each counts as one test.
echo "=== fuzz targets"
fuzz_start=$SECONDS
fuzz_log=$(mktemp)
bash tools/fuzz.sh 2>&1 | tee "$fuzz_log"
if [ "${PIPESTATUS[0]}" -ne 0 ]; then status=1; fi
fuzz_line=$(grep -E '^fuzz targets: [0-9]+ passed, [0-9]+ failed' "$fuzz_log" | tail -1)
if [[ $fuzz_line =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
  passed=$((passed + BASH_REMATCH[1]))
  failed=$((failed + BASH_REMATCH[2]))
else
  failed=$((failed + 1))
  status=1
fi
rm -f "$fuzz_log"
echo "=== fuzz targets: $((SECONDS - fuzz_start)) s"

finish
