#!/usr/bin/env python3
"""Memory of the application with a large notes document open.

For each size (25,000, 50,000 and 100,000 notes by default) this writes a
notes document, starts `kinoloom` on it on Qt's offscreen platform with a
settings and data folder of its own, waits until the window is open and the
application idle, and reads the process's resident size (VmRSS) and peak
resident size (VmHWM) from /proc. It prints both against the file's size,
and the application with no document as the floor.

    bench/peak_memory.py [--app build/release/src/app/kinoloom] [SIZES...]

Not a test: nothing here passes or fails; CI does not run it.
"""

import argparse
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time

KINDS = ["Text", "VFX", "Music", "Sound", "Picture", "Color"]


def timecode(frames, rate=24):
    seconds, frame = divmod(frames, rate)
    minutes, second = divmod(seconds, 60)
    hours, minute = divmod(minutes, 60)
    return f"{hours:02d}:{minute:02d}:{second:02d}:{frame:02d}"


def write_document(path, notes):
    start = 60 * 60 * 24
    records = []
    for i in range(notes):
        pgm_in = start + i * 48
        records.append({
            "tcIn": timecode(pgm_in),
            "tcOut": timecode(pgm_in + 24),
            "elementName": f"Title {i}",
            "elementType": KINDS[i % len(KINDS)],
            "description": f"Note number {i} with a description of some length",
            "sourceName": f"A{i % 1000:03d}_C{i % 97:03d}",
            "sourceTcIn": timecode(pgm_in),
            "sourceTcOut": timecode(pgm_in + 24),
        })
    document = {
        "KinoloomAppVersion": "11",
        "ProgramName": "Memory",
        "ProgramDescription": "",
        "TimecodeRate": 24,
        "TimecodeNTSC": 1,
        "TimecodeDF": 0,
        "ProgramStartTimecode": timecode(start),
        "EditorNotes": records,
    }
    with open(path, "wb") as out:
        plistlib.dump(document, out, fmt=plistlib.FMT_XML, sort_keys=False)


def status(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) * 1024
    return values


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def measure(app, document, home):
    env = dict(os.environ)
    env.update({
        "QT_QPA_PLATFORM": "offscreen",
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"),
        "XDG_RUNTIME_DIR": home,
    })
    # A settings file as after an earlier launch: no first-launch questions.
    config = os.path.join(home, "config", "Kinoloom")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "Kinoloom.conf"), "w") as f:
        f.write("[General]\nKLLastAppBundleVersion=11\n")
    arguments = [app] + ([document] if document else [])
    process = subprocess.Popen(arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # Open and idle: no CPU time used for a second and a half.
        began = time.monotonic()
        last, idle_since = -1, None
        while time.monotonic() - began < 300:
            if process.poll() is not None:
                raise RuntimeError(f"{app} ended with status {process.returncode}")
            ticks = cpu_ticks(process.pid)
            now = time.monotonic()
            if ticks != last:
                last, idle_since = ticks, now
            elif now - idle_since > 1.5 and now - began > 2:
                break
            time.sleep(0.1)
        return status(process.pid)
    finally:
        process.kill()
        process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--app", default=os.path.join(root, "build", "release", "src", "app", "kinoloom"))
    parser.add_argument("sizes", nargs="*", type=int, default=[25000, 50000, 100000])
    options = parser.parse_args()
    if not os.access(options.app, os.X_OK):
        sys.exit(f"peak_memory: no application at {options.app}; build it first or give --app")

    work = tempfile.mkdtemp(prefix="kinoloom-memory-")
    try:
        floor = measure(options.app, None, os.path.join(work, "home-empty"))
        print(f"{'notes':>8} {'file MB':>8} {'resident MB':>12} {'x file':>7} {'peak MB':>8} {'x file':>7}"
              f" {'peak - empty app, per note':>27}")
        print(f"{'none':>8} {'-':>8} {floor['VmRSS'] / 1e6:12.1f} {'-':>7} {floor['VmHWM'] / 1e6:8.1f} {'-':>7}")
        for notes in options.sizes:
            document = os.path.join(work, f"notes-{notes}.klnotes")
            write_document(document, notes)
            size = os.path.getsize(document)
            got = measure(options.app, document, os.path.join(work, f"home-{notes}"))
            per_note = (got["VmHWM"] - floor["VmHWM"]) / notes
            print(f"{notes:8d} {size / 1e6:8.1f} {got['VmRSS'] / 1e6:12.1f} {got['VmRSS'] / size:7.2f}"
                  f" {got['VmHWM'] / 1e6:8.1f} {got['VmHWM'] / size:7.2f} {per_note:24.0f} B")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
