#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60).
#
#   ./scripts/fuzz.sh [SECONDS]
#
# KINOLOOM_FUZZ_RUNS=10000000 runs each target for that many executions
# instead (SECONDS then bounds each target's time). KINOLOOM_FUZZ_RSS_MB sets
# the memory budget of a run (default 640).
#
# Each target starts from a seed corpus made here from the example documents
# and ../shared/samples (nothing of it is committed), first replays the inputs
# that once found faults (fuzz/regressions/TARGET), then fuzzes. Prints the
# executions and findings per target; exits non-zero on any finding (a crash,
# a hang, a leak, a sanitizer report or a broken promise), which is kept in
# build/fuzz/findings/TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
./scripts/install-deps.sh fuzz

build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKINOLOOM_FUZZ=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_LOGGING_RULES="*.debug=false;*.warning=false"
python3 scripts/make-fuzz-corpus.py "$build/seeds"

# The memory budget of one run, sanitizers included: low enough that an
# input which multiplies into hundreds of megabytes is a finding.
rss_limit_mb=${KINOLOOM_FUZZ_RSS_MB:-640}

status=0
summary=()
for target in propertylist documents import formatters subtitles notesformats; do
  binary="$build/fuzz/kl_fuzz_$target"
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$target.log"
  regressions=(fuzz/regressions/$target/*)
  if [ -e "${regressions[0]}" ]; then
    if ! "$binary" "${regressions[@]}" >"$log.regressions" 2>&1; then
      echo "== $target: a regression input fails again (see $log.regressions)"
      status=1
    fi
  fi
  set +e
  # Property lists get inputs up to a megabyte, where a reader that lets
  # shared or repeated containers multiply would pass the memory budget.
  max_len=65536
  [ "$target" = propertylist ] && max_len=1048576
  runs=()
  [ -n "${KINOLOOM_FUZZ_RUNS:-}" ] && runs=(-runs="$KINOLOOM_FUZZ_RUNS")
  # A target's dictionary of the words its formats are made of, when it has one.
  [ -f "fuzz/$target.dict" ] && runs+=(-dict="fuzz/$target.dict")
  "$binary" "$corpus" "$build/seeds/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss_limit_mb" \
    -max_len="$max_len" "${runs[@]}" -print_final_stats=1 -artifact_prefix="$findings/" >"$log" 2>&1
  result=$?
  set -e
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
  found=$(find "$findings" -type f | wc -l)
  summary+=("$(printf '%-14s %12s executions  %s findings' "$target" "$runs" "$found")")
  if [ "$result" -ne 0 ] || [ "$found" -ne 0 ]; then
    echo "== $target: finding (exit $result); the report is in $log:"
    grep -E 'ERROR|broken promise|SUMMARY|Test unit written' "$log" | head -20 || true
    status=1
  fi
done

echo "== fuzzing, $seconds s per target"
printf '%s\n' "${summary[@]}"
exit $status
