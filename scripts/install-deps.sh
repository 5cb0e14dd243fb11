#!/usr/bin/env bash
# Installs from Debian's packages what Kinoloom needs for a job, and nothing
# more. Quiet and quick when everything is already there. Needs root (or
# sudo) only when something is missing.
#
#   ./scripts/install-deps.sh JOB...
#
# JOB is one or more of:
#   run    build and start the application and the command-line tool
#   test   build and run every test (scripts/test.sh: benchmarks built,
#          fuzz targets run too, so this includes bench and fuzz)
#   bench  build the benchmarks, with their peers
#   fuzz   build and run the fuzz targets (scripts/fuzz.sh)
#   package  build and check the Debian package (scripts/package.sh)
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 run|test|bench|fuzz|package..." >&2
  exit 2
fi

# Building the model and the application: Qt 6 Core for the model layer,
# Widgets and PrintSupport for the windows, OpenGL for the review movie's
# picture; XML property lists and Final Cut Pro XML on libxml2; the review
# player on libmpv, with libavformat for what a movie says about itself (its
# rate and start timecode).
build=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6opengl6-dev libxml2-dev libmpv-dev libavformat-dev)
# Running the windows: the platform plugins (X11/Wayland, and offscreen for
# the window tests), Qt's SVG image and icon plugins, which draw the
# application's icon, a font to draw with, and xdg-utils, which opens the
# user guide in the desktop's browser when asked to.
run=("${build[@]}" qt6-qpa-plugins libqt6svg6 fonts-dejavu-core xdg-utils)
# Benchmarks, and their peers: libavutil for timecode arithmetic, xmllint
# for the import, ffmpeg to make the player benchmark's movie.
bench=("${build[@]}" libbenchmark-dev libavutil-dev libxml2-utils ffmpeg)
# Fuzzing: clang with libFuzzer's runtime; llvm gives the symbolizer for
# readable sanitizer reports; python3 makes the seed corpus.
fuzz=("${build[@]}" clang libclang-rt-14-dev llvm python3)
# Tests: GoogleTest, python3 (plistlib checks the files we write), and the
# readers that check what the exports write: ffprobe reads the subtitle
# files, pdftotext the printed reports; ffmpeg also makes the movies the
# player's tests play.
# The Debian package: CPack's dependencies found by dpkg-shlibdeps
# (dpkg-dev), the icons drawn by rsvg-convert, the checks (lintian,
# appstreamcli, desktop-file-validate, man; file for lintian) and
# bash-completion, under which the tests try the completion.
package=("${build[@]}" dpkg-dev librsvg2-bin lintian appstream desktop-file-utils man-db file bash-completion)
test=("${run[@]}" "${bench[@]}" "${fuzz[@]}" "${package[@]}" libgtest-dev libgmock-dev python3 ffmpeg poppler-utils)

packages=()
for job in "$@"; do
  case "$job" in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") ;;
    bench) packages+=("${bench[@]}") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    package) packages+=("${package[@]}") ;;
    *)
      echo "install-deps: unknown job \"$job\"; give run, test, bench, fuzz or package" >&2
      exit 2
      ;;
  esac
done

missing=()
declare -A seen=()
for package in "${packages[@]}"; do
  [ -n "${seen[$package]:-}" ] && continue
  seen[$package]=1
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "install-deps: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
