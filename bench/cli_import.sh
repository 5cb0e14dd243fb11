#!/usr/bin/env bash
# "kinoloom-cli import" of an xmeml sequence of 100,000 text generators (the
# generators among clip items with nested effects, about 114 MB) to a saved
# notes document, end to end (process start and the write included), against
# "xmllint --stream --noout" reading the same file, run after each other
# REPEAT times. Prints each run and, for each side, the least and the
# greatest time, the ratio of the medians and that of the least times.
#
# usage: bench/cli_import.sh [BUILD_DIR] [GENERATORS] [REPEAT]
# Needs xmllint (libxml2-utils, which "install-deps.sh bench" installs) and python3.
set -euo pipefail
build=${1:-build/release}
generators=${2:-100000}
repeat=${3:-5}
cli="$build/src/cli/kinoloom-cli"
[ -x "$cli" ] || { echo "cli_import: $cli not found; build first (./scripts/test.sh)" >&2; exit 1; }
command -v xmllint >/dev/null || { echo "cli_import: xmllint not found (libxml2-utils)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work/sequence.xml" "$generators" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "w", encoding="utf-8") as out:
    out.write('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE xmeml>\n<xmeml version="4">\n<sequence id="s">\n'
              '\t<name>Benchmark</name>\n\t<timecode>\n\t\t<rate><ntsc>TRUE</ntsc><timebase>24</timebase></rate>\n'
              '\t\t<frame>86400</frame>\n\t\t<displayformat>NDF</displayformat>\n\t</timecode>\n\t<media><video><track>\n')
    for i in range(count):
        out.write(f'\t\t<clipitem id="clip{i}">\n\t\t\t<name>A001C{i}</name>\n\t\t\t<start>{i * 48}</start>\n'
                  f'\t\t\t<end>{i * 48 + 24}</end>\n\t\t\t<file id="f"><pathurl>file://localhost/media/A001C{i}.mov</pathurl>'
                  '<rate><timebase>24</timebase><ntsc>TRUE</ntsc></rate></file>\n'
                  '\t\t\t<filter><effect><name>Color Correction</name><parameter><parameterid>gain</parameterid>'
                  '<value>1.0</value></parameter><parameter><parameterid>gamma</parameterid><value>0.9</value></parameter>'
                  '</effect></filter>\n\t\t</clipitem>\n')
        out.write(f'\t\t<generatoritem id="gen{i}">\n\t\t\t<name>Outline Text</name>\n\t\t\t<start>{i * 48}</start>\n'
                  f'\t\t\t<end>{i * 48 + 40}</end>\n\t\t\t<effect>\n\t\t\t\t<name>Outline Text</name>\n'
                  '\t\t\t\t<effectid>Outline Text</effectid>\n'
                  f'\t\t\t\t<parameter><parameterid>str</parameterid><name>Text</name><value>Subtitle {i}: '
                  'the quick brown fox&#13;jumps over the lazy dog</value></parameter>\n'
                  '\t\t\t\t<parameter><parameterid>font</parameterid><value>Helvetica</value></parameter>\n'
                  '\t\t\t\t<parameter><parameterid>fontsize</parameterid><value>36</value></parameter>\n'
                  '\t\t\t\t<parameter><parameterid>fontcolor</parameterid><value><alpha>255</alpha><red>255</red>'
                  '<green>255</green><blue>255</blue></value></parameter>\n'
                  '\t\t\t</effect>\n\t\t</generatoritem>\n')
    out.write('\t</track></video></media>\n</sequence>\n</xmeml>\n')
PY
echo "file: $(du -m "$work/sequence.xml" | cut -f1) MB, $generators generators"

seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f\n", e - s }'
}

: >"$work/import.times"
: >"$work/xmllint.times"
for ((run = 1; run <= repeat; run++)); do
  rm -f "$work/out.klnotes"
  i=$(seconds "$cli" import "$work/sequence.xml" -o "$work/out.klnotes")
  x=$(seconds xmllint --stream --noout "$work/sequence.xml")
  [ -s "$work/out.klnotes" ] || { echo "cli_import: the import wrote no document" >&2; exit 1; }
  echo "run $run: kinoloom-cli import ${i} s   xmllint --stream --noout ${x} s"
  echo "$i" >>"$work/import.times"
  echo "$x" >>"$work/xmllint.times"
done

python3 - "$work/import.times" "$work/xmllint.times" <<'PY'
import statistics, sys
imp = [float(l) for l in open(sys.argv[1])]
xml = [float(l) for l in open(sys.argv[2])]
print(f"kinoloom-cli import     {min(imp):.3f}-{max(imp):.3f} s, median {statistics.median(imp):.3f} s")
print(f"xmllint --stream        {min(xml):.3f}-{max(xml):.3f} s, median {statistics.median(xml):.3f} s")
print(f"ratio of the medians    {statistics.median(imp) / statistics.median(xml):.2f}x,"
      f" of the least times {min(imp) / min(xml):.2f}x")
PY
