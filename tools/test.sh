#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the whole suite, the core tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, and the thread tests under ThreadSanitizer.
set -uo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh || exit 1

jobs=$(nproc)
passed=0
failed=0
status=0

# run_suite NAME BUILD_DIR CTEST_ARGS... : runs ctest and adds its counts to the totals.
run_suite() {
  local name=$1 dir=$2
  shift 2
  echo "=== $name"
  local log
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
}

# build DIR CMAKE_ARGS... : configures and builds; a failure fails the whole run.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null && cmake --build "$dir" -j"$jobs" || {
    echo "build in $dir failed"
    exit 1
  }
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_suite "all tests" build

build build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_APP=OFF -DQV_SANITIZE=address
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "core tests under AddressSanitizer + UBSan" build-asan -L core

build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_APP=OFF -DQV_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  run_suite "thread tests under ThreadSanitizer" build-tsan -L thread

echo
echo "tests: $passed passed, $failed failed"
exit $status
