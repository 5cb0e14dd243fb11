#!/usr/bin/env bash
# Builds everything and runs every test, installing what is missing first.
#
# Two builds: an optimised one (build/release), which is also the build the
# benchmarks run from, and one with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/asan). The tests run in both. Then every
# fuzz target runs for a short while (KINOLOOM_FUZZ_SECONDS each, default 20)
# after replaying the inputs that once found faults. Last, the Debian package
# is built and checked (scripts/package.sh); under CI=true it is also
# installed, run and removed.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_build() {
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure
}

run_build build/release -DCMAKE_BUILD_TYPE=Release -DKINOLOOM_BUILD_TESTS=ON -DKINOLOOM_BUILD_BENCH=ON
run_build build/asan -DCMAKE_BUILD_TYPE=Debug -DKINOLOOM_SANITIZE=ON -DKINOLOOM_BUILD_TESTS=ON -DKINOLOOM_BUILD_BENCH=OFF
./scripts/fuzz.sh "${KINOLOOM_FUZZ_SECONDS:-20}"
if [ "${CI:-}" = true ]; then
  ./scripts/package.sh --install
else
  ./scripts/package.sh
fi
