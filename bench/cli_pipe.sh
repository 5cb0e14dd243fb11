#!/usr/bin/env bash
# Pipes 10 million values through "kinoloom-cli tc print" and "tc read" and
# reports the throughput of each, next to the time "cat" takes to move the same
# bytes (the floor of any pipe).
#
# usage: bench/cli_pipe.sh [BUILD_DIR] [COUNT]
set -euo pipefail
build=${1:-build/release}
count=${2:-10000000}
cli="$build/src/cli/kinoloom-cli"
[ -x "$cli" ] || { echo "cli_pipe: $cli not found; build first (./scripts/test.sh)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT


measure() {
  local label=$1 input=$2
  shift 2
  local start end
  start=$(date +%s.%N)
  "$@" <"$input" >"$work/out"
  end=$(date +%s.%N)
  awk -v l="$label" -v s="$start" -v e="$end" -v n="$count" \
    'BEGIN { t = e - s; printf "%-36s %7.3f s  %6.2f M values/s\n", l, t, n / t / 1e6 }'
}

# Frame counts within one day, so that every printed text also reads back.
for format in "29.97 DF" "23.98 NDF"; do
  case "$format" in
    "29.97 DF") day=2589408 ;;
    *) day=2073600 ;;
  esac
  awk -v n="$count" -v d="$day" 'BEGIN { for (i = 0; i < n; i++) print (i * 7919) % d }' >"$work/frames"
  "$cli" tc print --format "$format" <"$work/frames" >"$work/texts"
  measure "cat frames (floor)" "$work/frames" cat
  measure "tc print --format \"$format\"" "$work/frames" "$cli" tc print --format "$format"
  measure "cat texts (floor)" "$work/texts" cat
  measure "tc read --format \"$format\"" "$work/texts" "$cli" tc read --format "$format"
done
