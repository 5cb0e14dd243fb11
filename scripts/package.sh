#!/usr/bin/env bash
# Builds the Debian package kinoloom_<version>_<arch>.deb with CPack and
# checks it as Debian's tools do, then runs it from a clean root.
#
#   ./scripts/package.sh [--install]
#
# - The build: build/package, Release, installed under /usr; the package in
#   build/package/package/.
# - The build: Debian's hardening flags (dpkg-buildflags, hardening=+all).
# - The checks: lintian (no errors, no warnings; its informational tags are
#   shown), appstreamcli validate of the metainfo, desktop-file-validate of
#   the desktop entry, and the manual pages through man's own checks.
# - A clean root: the package unpacked with dpkg -x into an empty folder,
#   whose kinoloom-cli runs --version and tc print.
# - --install (as root): also installs the package with apt, runs the
#   installed kinoloom-cli and removes the package again, checking that its
#   files are gone.
set -euo pipefail
cd "$(dirname "$0")/.."

install_check=false
for argument in "$@"; do
  case "$argument" in
    --install) install_check=true ;;
    *)
      echo "usage: $0 [--install]" >&2
      exit 2
      ;;
  esac
done

./scripts/install-deps.sh package

build=build/package
# Built with Debian's hardening flags, as the archive builds its packages:
# stack protector, fortified functions, read-only relocations bound at once.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DKINOLOOM_PACKAGE=ON \
  -DKINOLOOM_BUILD_TESTS=OFF -DKINOLOOM_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$build" -j "$(nproc)"
rm -rf "$build/package"
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/package/kinoloom_*.deb)
echo "== $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

# lintian: errors and warnings fail; its informational tags are shown.
echo "== lintian"
lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" 2>&1 | grep -v "root privileges" || true
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >/dev/null 2>&1 || {
  echo "package: lintian reports errors or warnings (above)" >&2
  exit 1
}

echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic packaging/org.kinoloom.Kinoloom.metainfo.xml
echo "== desktop-file-validate"
desktop-file-validate resources/desktop/kinoloom.desktop
echo "== manual pages"
for page in kinoloom kinoloom-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$build/packaging/$page.1" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page.1: $warnings" >&2
    exit 1
  fi
done

echo "== a clean root"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
version=$("$root/usr/bin/kinoloom-cli" --version)
echo "$version"
expected="kinoloom-cli $(dpkg-deb -f "$deb" Version)"
if [ "$version" != "$expected" ]; then
  echo "package: the unpacked kinoloom-cli says \"$version\", not \"$expected\"" >&2
  exit 1
fi
printed=$("$root/usr/bin/kinoloom-cli" tc print --format "29.97 DF" 107892)
if [ "$printed" != "01:00:00;00" ]; then
  echo "package: the unpacked kinoloom-cli printed \"$printed\" for frame 107892 at 29.97 DF" >&2
  exit 1
fi
echo "tc print: $printed"
"$root/usr/bin/kinoloom" --version

if $install_check; then
  echo "== install and remove"
  apt-get install -y "./$deb" >/dev/null
  test "$(/usr/bin/kinoloom-cli --version)" = "$expected"
  /usr/bin/kinoloom-cli tc print --format "25.00" 90000
  apt-get remove -y --purge kinoloom >/dev/null
  if dpkg-query -W kinoloom >/dev/null 2>&1 && dpkg-query -W -f='${Status}' kinoloom | grep -q installed; then
    echo "package: kinoloom is still installed after removal" >&2
    exit 1
  fi
  for file in /usr/bin/kinoloom /usr/bin/kinoloom-cli /usr/share/kinoloom /usr/share/applications/kinoloom.desktop; do
    if [ -e "$file" ]; then
      echo "package: $file is left after removal" >&2
      exit 1
    fi
  done
  echo "installed, ran and removed cleanly"
fi
