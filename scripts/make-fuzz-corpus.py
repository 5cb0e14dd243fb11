#!/usr/bin/env python3
"""Makes the fuzz targets' seed corpora in OUT/TARGET from the example
documents and ../shared/samples. Seeds are small: large files are cut down to
a few records with their structure kept, so the fuzzer mutates what matters.

    python3 scripts/make-fuzz-corpus.py OUT
"""

import copy
import hashlib
import pathlib
import plistlib
import sys
import xml.etree.ElementTree as ElementTree

ROOT = pathlib.Path(__file__).resolve().parent.parent
EXAMPLES = ROOT / "resources" / "Example Files"
SAMPLES = ROOT.parent / "shared" / "samples" / "xmeml"
MAX_RECORDS = 4


def write(folder, data):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def small_document(path):
    """The document with its first few notes or scenes only."""
    with open(path, "rb") as f:
        value = plistlib.load(f)
    for key in ("EditorNotes", "SceneTimings"):
        if key in value:
            value[key] = value[key][:MAX_RECORDS]
    return value


def small_sequence(path):
    """The xmeml file with its first few items per track."""
    tree = ElementTree.parse(path)
    for track in tree.getroot().iter("track"):
        items = [child for child in track if child.tag in ("generatoritem", "clipitem")]
        for extra in items[MAX_RECORDS:]:
            track.remove(extra)
    for markers in tree.getroot().iter("sequence"):
        found = [child for child in markers if child.tag == "marker"]
        for extra in found[MAX_RECORDS:]:
            markers.remove(extra)
    return ElementTree.tostring(tree.getroot(), encoding="utf-8", xml_declaration=True)


def main():
    out = pathlib.Path(sys.argv[1])
    documents = sorted(EXAMPLES.glob("*.kl*"))
    for path in documents:
        value = small_document(path)
        xml = plistlib.dumps(value, fmt=plistlib.FMT_XML, sort_keys=False)
        binary = plistlib.dumps(value, fmt=plistlib.FMT_BINARY, sort_keys=False)
        write(out / "propertylist", b"\x00" + xml)
        write(out / "propertylist", b"\x01" + binary)
        kind = b"\x01" if path.suffix == ".klscenes" else b"\x00"
        write(out / "documents", kind + xml)
        write(out / "documents", kind + binary)
    sequences = sorted(SAMPLES.glob("*.xml")) if SAMPLES.is_dir() else []
    if not sequences:
        print("make-fuzz-corpus: no samples in %s; the import seeds are made up" % SAMPLES, file=sys.stderr)
        write(out / "import", b"<xmeml><sequence><name>Reel</name><timecode><rate><ntsc>TRUE</ntsc><timebase>30</timebase>"
              b"</rate><frame>107892</frame><displayformat>DF</displayformat></timecode><media><video><track>"
              b"<generatoritem><name>Text</name><start>0</start><end>30</end><effect><parameter>"
              b"<parameterid>str</parameterid><value>Hello</value></parameter></effect></generatoritem>"
              b"</track></video></media></sequence></xmeml>")
    for path in sequences:
        write(out / "import", small_sequence(path))
    texts = ["01:00:00:00", "01:00:00;00", "23:59:59:23", "1:2", "00:00:00:00", "12345", "86400", "-1",
             "01:01:00;00", "1:", "123:", "", "02:05", "-1:30", "130", "100:00", "\u2212 01:30", "+ 00:05",
             "1 5/8", "5", "-1 -5/8", "1 0/8", "7/8", "0/8"]
    for text in texts:
        for selector in range(0, 48, 7):
            write(out / "formatters", bytes([selector]) + text.encode("utf-8"))
    # Subtitles: the first byte chooses SubRip (0) or WebVTT (1).
    subrip = ("\ufeff1\r\n00:00:01,000 --> 00:00:02,500\r\n<i>Music</i> starts\r\n{\\an8}second\r\n\r\n"
              "2\r\n00:00:03,040 --> 00:00:04,000\r\n1\u200d2\r\n<\u200db> --\u200d> caf\u00e9\r\n\r\n")
    webvtt = ("WEBVTT - notes\n\nSTYLE\n::cue { color: red }\n\nNOTE a remark\n\nintro\n"
              "00:01.000 --> 00:02.000 line:0\n<v Editor>Too long</v> &amp; &lt;loud&gt; &#233;\n\n"
              "01:00:00.000 --> 01:00:01.000\n<c.red>later</c>\n")
    write(out / "subtitles", b"\x00" + subrip.encode("utf-8"))
    write(out / "subtitles", b"\x01" + webvtt.encode("utf-8"))
    # Other tools' notes: the first byte chooses EDL (0), marker list (1),
    # marker table (2), this system's text (3), OpenTimelineIO (4), Final Cut
    # Pro X XML (5); 8 added makes 29.97 drop-frame.
    edl = ("TITLE: CUT\r\nFCM: DROP FRAME\r\n\r\n"
           "001  A001C003 V     C        14:02:03;00 14:02:05;00 01:00:00;00 01:00:02;00\r\n"
           "* FROM CLIP NAME: A001C003\r\n* LOC: 01:00:00:00 RED     sky\r\n"
           "002  AX       V     C        01:00:05;00 01:00:05;01 01:00:05;00 01:00:05;01\r\n"
           "fix |C:ResolveColorBlue |M:VFX 2 |D:24\r\n")
    markers = "editor\t01:00:03:00\tV1\tred\tTighten\t1\nassistant\t01:00:04:12\tA2\tgreen\tMusic\t48\n"
    table = ("Marker Name,Description,In,Out,Duration,Marker Type\r\n"
             "Fix,\"Logo, \"\"big\"\"\",01:00:10:00,01:00:11:00,00:00:01:00,Comment\r\n")
    text = ('"#"\t"Pgm TC In"\t"Pgm TC Out"\t"Duration"\t"Kind"\t"Name"\t"Description"\t"Source Name"\t'
            '"Src TC In"\t"Src TC Out"\n"1"\t"01:00:00;00"\t"01:00:01;18"\t"48"\t"VFX"\t"Shot"\t"sky\nwarm"\t'
            '"A001"\t"12:00:00;00"\t"12:00:01;18"\n')
    otio = ('{"OTIO_SCHEMA": "Timeline.1", "name": "Cut", "global_start_time": {"OTIO_SCHEMA": "RationalTime.1", '
            '"rate": 29.97002997002997, "value": 107892}, "tracks": {"OTIO_SCHEMA": "Stack.1", "markers": [{'
            '"OTIO_SCHEMA": "Marker.2", "name": "Dip", "color": "RED", "marked_range": {"start_time": {"rate": '
            '29.97002997002997, "value": 50}, "duration": {"rate": 29.97002997002997, "value": 25}}}], "children": ['
            '{"OTIO_SCHEMA": "Track.1", "children": [{"OTIO_SCHEMA": "Clip.2", "source_range": {"start_time": '
            '{"rate": 30, "value": 100}, "duration": {"rate": 30, "value": 60}}, "markers": [{"OTIO_SCHEMA": '
            '"Marker.2", "name": "clip", "marked_range": {"start_time": {"rate": 30, "value": 110}, "duration": '
            '{"rate": 30, "value": 0}}}]}]}]}}')
    fcpxml = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE fcpxml>\n<fcpxml version="1.8"><resources>'
              '<format id="r1" frameDuration="1001/30000s"/></resources><library><event><project name="P">'
              '<sequence format="r1" tcStart="107999892/30000s" tcFormat="DF"><spine><asset-clip offset='
              '"107999892/30000s" start="3600s" duration="60060/30000s"><marker start="3601s" duration='
              '"1001/30000s" value="Name" note="text &amp; more"/><chapter-marker start="3602s" value="Ch"/>'
              '</asset-clip></spine></sequence></project></event></library></fcpxml>')
    for selector, seed in enumerate([edl, markers, table, text, otio, fcpxml]):
        write(out / "notesformats", bytes([selector]) + seed.encode("utf-8"))
        write(out / "notesformats", bytes([selector + 8]) + seed.encode("utf-8"))
        # Blank lines and empty cells by the thousand, which a reader must
        # not keep.
        blank = seed.replace("\n", "\n" + "\r\n\t,,\n" * 2000, 1)
        write(out / "notesformats", bytes([selector]) + blank.encode("utf-8"))
    # An internal subset whose attribute default every marker would copy.
    bomb = fcpxml.replace("<!DOCTYPE fcpxml>", '<!DOCTYPE fcpxml [<!ATTLIST marker note CDATA "' + "n" * 4000 + '">]>')
    write(out / "notesformats", bytes([5]) + bomb.encode("utf-8"))


if __name__ == "__main__":
    main()
