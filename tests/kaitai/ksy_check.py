#!/usr/bin/env python3
"""Checks data/orsel.ksy against orsel-decode: the .ksy is compiled with the Kaitai Struct
compiler under node, the frames of the test logs and random frames are decoded both ways,
and every ":field" of the .ksy must equal what `orsel-decode --format jsonl` writes.

Usage: ksy_check.py ORSEL_DECODE KSY NODE_MODULES [--random N] [--seed S]
Exits 77 (skipped, with a line "SKIPPED: reason") when node or the npm modules are absent.
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from compare_decode import FEND, escape, random_frame, read_kiss  # noqa: E402

DATA = os.path.join(os.path.dirname(HERE), "data")
OBC = re.compile(r"^(\d+)-(\d+)-(\d+)T(\d+):(\d+):(\d+)Z$")
OBC_FIELDS = ["obc_year", "obc_month", "obc_day", "obc_hour", "obc_minute", "obc_second"]


def skip(reason):
    print("SKIPPED: " + reason)
    sys.exit(77)


def kiss_log(frames):
    return b"".join(bytes([FEND, 0x00]) + escape(f) + bytes([FEND]) for f in frames)


def program_values(decoder, log_path):
    out = subprocess.run([decoder, "--kiss", "--format", "jsonl", log_path], check=True,
                         capture_output=True).stdout
    values = []
    for line in out.decode().splitlines():
        record = json.loads(line)
        if record["obc_time"] is not None:  # null: bytes that are no date
            m = OBC.match(record["obc_time"])
            record.update(zip(OBC_FIELDS, (int(g) for g in m.groups())))
        values.append(record)
    return values


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("decoder")
    ap.add_argument("ksy")
    ap.add_argument("node_modules")
    ap.add_argument("--random", type=int, default=10000)
    ap.add_argument("--seed", type=int, default=21)
    args = ap.parse_args()
    node = shutil.which("node") or shutil.which("nodejs")
    if not node:
        skip("node is not installed (scripts/install-deps.sh installs nodejs)")
    for module in ("kaitai-struct-compiler", "kaitai-struct", "js-yaml"):
        if not os.path.isdir(os.path.join(args.node_modules, module)):
            skip(f"the npm module {module} is not in {args.node_modules} (scripts/install-deps.sh "
                 "BUILD installs it there; the npm registry may not have been reachable)")

    frames = []
    for name in sorted(os.listdir(DATA)):
        if name.endswith(".kss"):
            with open(os.path.join(DATA, name), "rb") as f:
                read_kiss(f.read(), b"", found := [])
            frames += [frame for frame, _ in found]
    with open(os.path.join(HERE, "sample_frame.hex")) as f:
        sample = bytes.fromhex(f.read().strip())
    frames.append(sample)
    rng = random.Random(args.seed)
    frames += [random_frame(rng) for _ in range(args.random)]
    # Frames of 62 and 60 bytes: no telemetry frame, refused by the definition.
    refused = [sample + b"\x00", sample[:-1]]

    with tempfile.TemporaryDirectory(prefix="ksy-check-") as tmp:
        log = os.path.join(tmp, "frames.kss")
        with open(log, "wb") as f:
            f.write(kiss_log(frames))
        hex_path, ksy_out = os.path.join(tmp, "frames.hex"), os.path.join(tmp, "ksy.jsonl")
        with open(hex_path, "w") as f:
            f.write("".join(frame.hex() + "\n" for frame in frames + refused))
        env = dict(os.environ, NODE_PATH=args.node_modules)
        subprocess.run([node, os.path.join(HERE, "ksy_decode.js"), args.ksy, hex_path, ksy_out],
                       check=True, env=env)
        with open(ksy_out) as f:
            lines = f.read().splitlines()
        expected = program_values(args.decoder, log)

    fields = json.loads(lines[0])
    decoded = [json.loads(line) for line in lines[1:]]
    failures = []
    for frame, result in zip(refused, decoded[len(frames):]):
        if "refused" not in result:
            failures.append(f"a frame of {len(frame)} bytes was parsed: {result}")
    decoded = decoded[:len(frames)]
    if sample not in frames or decoded[frames.index(sample)].get("obc_year") != 2022:
        failures.append("the sample frame did not parse to its on-board year 2022")
    keys = list(expected[0].keys())[4:4 + 24]
    if sorted(fields) != sorted(OBC_FIELDS + keys):
        failures.append(f"the :field lines name {fields}, not the on-board time and {keys}")
    if len(decoded) != len(frames) or len(expected) != len(frames):
        failures.append(f"{len(frames)} frames: the .ksy gave {len(decoded)}, "
                        f"orsel-decode {len(expected)}")
    for i, (ours, theirs) in enumerate(zip(expected, decoded)):
        for name in fields:
            if name in OBC_FIELDS and ours["obc_time"] is None:
                continue  # orsel-decode gives no on-board time for bytes that are no date
            if theirs.get(name) != ours.get(name):
                failures.append(f"frame {i} ({frames[i].hex()}): {name} is {theirs.get(name)!r} "
                                f"by the .ksy, {ours.get(name)!r} by orsel-decode")
    for line in failures[:20]:
        print(line)
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print(f"{len(frames)} frames, {len(fields)} fields each: the .ksy and orsel-decode agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
