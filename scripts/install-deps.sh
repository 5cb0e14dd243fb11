#!/usr/bin/env bash
# Installs everything Kinoloom needs to build, test and run, from Debian's
# packages. Quiet and quick when everything is already there. Needs root (or
# sudo) only when something is missing.
set -euo pipefail

packages=(
  # Build tools
  cmake ninja-build g++ pkg-config
  # Qt 6: Core for the model layer, Widgets for the windows, Test for window
  # tests; the platform plugins (X11/Wayland, and offscreen for the window
  # tests) and a font for the windows to draw with
  qt6-base-dev qt6-qpa-plugins fonts-dejavu-core
  # Opens the user guide in the desktop's browser
  xdg-utils
  # XML property lists and Final Cut Pro XML: libxml2
  libxml2-dev
  # Tests and benchmarks (python3's plistlib checks the files we write)
  libgtest-dev libgmock-dev libbenchmark-dev python3
  # The benchmarks' peer for timecode arithmetic
  libavutil-dev
  # Readers that check what the exports write: ffprobe reads the subtitle
  # files, pdftotext the printed reports
  ffmpeg poppler-utils
  # Fuzzing: clang with libFuzzer's runtime (scripts/fuzz.sh); llvm gives the
  # symbolizer for readable sanitizer reports
  clang libclang-rt-14-dev llvm
)

missing=()
for package in "${packages[@]}"; do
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
