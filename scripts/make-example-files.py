#!/usr/bin/env python3
"""Writes the example documents shipped in resources/Example Files.

Run it after changing the examples; the files it writes are committed.
Timecodes are computed from frame counts so every note is frame exact.
"""
import os
import plistlib
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "Example Files")


def tc(frames, rate, df=False):
    """Frame count since zero to timecode text (drop-frame for 30/60 NTSC)."""
    if df:
        drop = 2 * rate // 30
        per10 = rate * 600 - drop * 9
        per1 = rate * 60 - drop
        tens, rem = divmod(frames, per10)
        if rem < drop:
            rem = drop  # first minute of a ten-minute block keeps all labels
        frames += drop * 9 * tens + drop * ((rem - drop) // per1)
    f = frames % rate
    s = frames // rate
    sep = ";" if df else ":"
    return "%02d:%02d:%02d%s%02d" % (s // 3600, s // 60 % 60, s % 60, sep, f)


def frames_of(h, m, s, f, rate, df=False):
    total = ((h * 60 + m) * 60 + s) * rate + f
    if df:
        drop = 2 * rate // 30
        minutes = h * 60 + m
        total -= drop * (minutes - minutes // 10)
    return total


def write(name, program, description, rate, ntsc, df, start, notes):
    start_frames = frames_of(*start, rate, df)
    entries = []
    for offset, length, kind, element, text, source, src_in in notes:
        if isinstance(src_in, tuple):
            src_in = frames_of(*src_in, rate, df)
        note = {
            "tcIn": tc(start_frames + offset, rate, df),
            "tcOut": tc(start_frames + offset + length, rate, df),
            "elementType": kind,
            "elementName": element,
            "description": text,
            "sourceName": source,
            "sourceTcIn": tc(src_in, rate, df) if source else "",
            "sourceTcOut": tc(src_in + length, rate, df) if source else "",
        }
        entries.append(note)
    root = {
        "KinoloomAppVersion": "11",
        "ProgramName": program,
        "ProgramDescription": description,
        "TimecodeRate": rate,
        "TimecodeNTSC": 1 if ntsc else 0,
        "TimecodeDF": 1 if df else 0,
        "ProgramStartTimecode": tc(start_frames, rate, df),
        "EditorNotes": entries,
    }
    with open(os.path.join(OUT, name), "wb") as f:
        plistlib.dump(root, f, fmt=plistlib.FMT_XML, sort_keys=False)


def write_scenes(name, program, description, scenes):
    """Scenes as (name, day, eighths, estimated, actual, assembled, notes);
    None leaves a value out (a scene not yet shot or assembled)."""
    rows = []
    for scene, day, eighths, estimated, actual, assembled, notes in scenes:
        row = {"SceneName": scene, "ShootingDay": day, "PagesInEighths": eighths, "TimeEstimatedSecs": estimated}
        if actual is not None:
            row["TimeActualSecs"] = actual
        if assembled is not None:
            row["TimeAssembledSecs"] = assembled
        if notes:
            row["Notes"] = notes
        rows.append(row)
    root = {
        "KinoloomAppVersion": "11",
        "ProgramName": program,
        "ProgramDescription": description,
        "SceneTimings": rows,
    }
    with open(os.path.join(OUT, name), "wb") as f:
        plistlib.dump(root, f, fmt=plistlib.FMT_XML, sort_keys=False)


def main():
    os.makedirs(OUT, exist_ok=True)
    s = 24  # frames per second at 23.98
    write(
        "Feature Reel 1.klnotes",
        "The Long Field - Reel 1",
        "Director's cut notes for reel 1. Shot at 23.976 fps: choose 29.97 DF (pulldown) "
        "in the Display popup to read the timecodes as the broadcast deliverable will.",
        24, True, False, (1, 0, 0, 0),
        [
            (0, 8 * s, "Text", "Main title", "Main title over black, fade in 1 second", "", 0),
            (8 * s, 35 * s + 12, "Picture", "Sc 1 wide", "Opening wide: trim the head by 12 frames", "A001C003", 3 * 3600 * s),
            (43 * s + 12, 22 * s, "VFX", "VFX_010", "Remove boom shadow top left", "A001C007", 3 * 3600 * s + 900),
            (65 * s + 12, 14 * s + 6, "Sound", "Door slam", "Door slam is late by 2 frames; re-sync", "", 0),
            (79 * s + 18, 51 * s, "Music", "Cue 1M1", "Temp score: 'Field' theme, fade out under dialogue", "", 0),
            (130 * s + 18, 17 * s, "Color", "Sc 2 exterior", "Match sky to the wide; clouds clip", "A002C011", 4 * 3600 * s),
            (147 * s + 18, 9 * s + 12, "VFX", "VFX_020", "Sign replacement: café name", "A002C014", 4 * 3600 * s + 2400),
            (157 * s + 6, 26 * s, "Text", "Subtitle", "Subtitle: \"Nous partons demain.\"", "", 0),
            (183 * s + 6, 40 * s, "Picture", "Sc 3 two-shot", "Alternate take 4 for her reaction", "A003C002", 5 * 3600 * s),
            (223 * s + 6, 12 * s, "Sound", "Room tone", "Fill the gap with room tone from take 2", "", 0),
            (235 * s + 6, 30 * s, "Music", "Cue 1M2", "Source music from the radio, keep it low", "", 0),
            (265 * s + 6, 6 * s, "VFX", "VFX_030", "Stabilise the push-in", "A003C009", 5 * 3600 * s + 7200),
        ],
    )
    d = 30
    write(
        "Documentary Lower Thirds.klnotes",
        "Harbour Lights - Episode 2",
        "Lower thirds and credits to build for the online. 29.97 drop-frame; "
        "search for a name or filter by Kind.",
        30, True, True, (0, 59, 30, 0),
        [
            (0, 10 * d, "Slate", "Slate", "Slate and countdown", "", 0),
            (30 * d, 6 * d, "Text", "Lower third", "Mara Jensen / Harbour master", "INT_MARA_01", (10, 0, 12, 0)),
            (95 * d + 15, 5 * d, "Text", "Lower third", "Tomás Álvarez / Fisherman", "INT_TOMAS_02", (11, 2, 40, 10)),
            (180 * d, 7 * d + 10, "Text", "Locator", "Port of Ness, 5:40 a.m.", "", 0),
            (241 * d, 4 * d, "Text", "Lower third", "Mara Jensen (archive 1988)", "ARCH_014", (1, 14, 3, 22)),
            (302 * d + 2, 12 * d, "Graphics", "Map", "Animated map: route of the ferry", "", 0),
            (420 * d, 6 * d, "Text", "Lower third", "Dr. Ines Kohl / Marine biologist", "INT_KOHL_01", (13, 20, 0, 0)),
            (598 * d, 30 * d, "Text", "Credits", "End credits roll, 30 seconds", "", 0),
        ],
    )
    p = 25
    write(
        "PAL Episode Conform.klnotes",
        "Night Shift - Episode 5",
        "Conform notes for the 25 fps version. Turn on Ripple before moving the act break: "
        "everything after it follows.",
        25, False, False, (10, 0, 0, 0),
        [
            (0, 20 * p, "Picture", "Cold open", "Replace shot 3 with the clean plate", "B012C004", 14 * 3600 * p),
            (20 * p, 5 * p, "Text", "Episode title", "Episode title card", "", 0),
            (25 * p, 95 * p, "Picture", "Act 1", "Conform from the locked cut, v12", "", 0),
            (120 * p, 3 * p, "Black", "Act break", "Three seconds of black for the break", "", 0),
            (123 * p, 140 * p, "Picture", "Act 2", "Check the flash frame at the scene change", "", 0),
            (263 * p, 15 * p, "Sound", "Siren", "Siren effect from the library, pan left", "", 0),
            (278 * p, 22 * p, "Text", "Credits", "Closing credits over the last shot", "", 0),
        ],
    )

    write_scenes(
        "Short Film Schedule.klscenes",
        "The Lighthouse Keeper",
        "Shooting schedule of a twelve-minute short over four days. Day 4 is not assembled yet; "
        "pick a day in the Day popup to see its totals.",
        [
            ("1", "1", 6, 45, 50, 48, "EXT. CLIFF PATH - DAWN"),
            ("2", "1", 11, 80, 95, 90, "INT. LIGHTHOUSE - STAIRS; Steadicam"),
            ("3", "2", 9, 70, 66, 70, "INT. LAMP ROOM - NIGHT"),
            ("4/5", "2", 14, 100, 110, 104, "Two scenes in one set-up, intercut"),
            ("10", "3", 8, 60, 58, 61, "EXT. HARBOUR - DAY"),
            ("10A", "3", 3, 20, 22, 20, "Insert: the logbook"),
            ("11", "3", 17, 120, 131, 126, "INT. KEEPER'S COTTAGE - NIGHT"),
            ("12", "4", 10, 75, 80, None, "EXT. LIGHTHOUSE - STORM; rain towers"),
            ("13", "4", 5, 35, None, None, "EXT. CLIFF PATH - DAY; pick-up"),
            ("14/15/16", "4", 20, 150, None, None, "Montage: the season turns"),
        ],
    )


if __name__ == "__main__":
    sys.exit(main())
