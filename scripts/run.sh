#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
#
#   ./scripts/run.sh [FILE...]
#
# Files named are opened (.klnotes) or imported (.xml). The build is the
# optimised one in build/release, shared with ./scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh run
# Only what running needs: the tests and benchmarks are test.sh's, in the
# same build folder.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKINOLOOM_BUILD_TESTS=OFF -DKINOLOOM_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target kinoloom kinoloom-cli

# Paths given relative to where the command was typed.
files=()
for file in "$@"; do
  case "$file" in
    /*) files+=("$file") ;;
    *) files+=("$OLDPWD/$file") ;;
  esac
done
exec ./build/release/src/app/kinoloom "${files[@]}"
