#!/usr/bin/env python3
"""Compares orsel-decode with a plain Python reading of the same rules on random inputs.

Usage: compare_decode.py ORSEL_DECODE [--rounds N] [--seed S]

Each round writes a few random KISS logs and SatNOGS exports into a temporary folder,
runs orsel-decode on them and compares its output byte for byte with the output that the
rules below give. The rules are written out here on their own, straight from the
description of the file formats, without looking at how the program does it.
"""
import argparse
import datetime
import os
import random
import re
import subprocess
import sys
import tempfile

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD

CAPTIONS = [
    "Temperature", "Current EPS -> OBC", "OBC Bus Voltage", "EPS Current", "EPS Bus Voltage",
    "Solar Curr Base", "Solar Volt Base", "Solar Curr Top", "Solar Volt Top",
    "Solar Curr behind Ant", "Solar Volt behind Ant", "Solar Curr Right Side",
    "Solar Volt Right Side", "Solar Curr Left Side", "Solar Volt Left Side", "Magn X Axis",
    "Magn Y Axis", "Magn Z Axis", "Acc X Axis", "Acc Y Axis", "Acc Z Axis", "Gyro X Axis",
    "Gyro Y Axis", "Gyro Z Axis",
]

# ---------------------------------------------------------------- the rules


def unescape(data):
    """FESC TFEND becomes FEND, FESC TFESC becomes FESC; any other FESC (one at the end of the
    piece included) breaks the piece: None, no frame and no time."""
    out, i = bytearray(), 0
    while i < len(data):
        if data[i] != FESC:
            out.append(data[i])
            i += 1
        elif i + 1 < len(data) and data[i + 1] in (TFEND, TFESC):
            out.append(FEND if data[i + 1] == TFEND else FESC)
            i += 2
        else:
            return None
    return bytes(out)


def source_time(text):
    """A time text of a source: "yyyy-MM-dd HH:nn:ss" or with "T" for the space, naming a real
    date and time, the rest kept; the "T" becomes a space. b"" (no time) for any other text."""
    m = re.match(rb"(\d{4})-(\d\d)-(\d\d)[ T](\d\d):(\d\d):(\d\d)", text)
    if not m:
        return b""
    year, month, day, hour, minute, second = (int(g) for g in m.groups())
    leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
    days = [31, 29 if leap else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
    if not (1 <= month <= 12 and 1 <= day <= days[month - 1] and hour < 24 and minute < 60
            and second < 60):
        return b""
    return text[:10] + b" " + text[11:]


def epoch_text(ms):
    t = datetime.datetime(1970, 1, 1) + datetime.timedelta(milliseconds=ms)
    return ("%04d-%02d-%02d %02d:%02d:%02d.%03d UTC" % (
        t.year, t.month, t.day, t.hour, t.minute, t.second, ms % 1000)).encode()


def stamp_time(record):
    """A timestamp record's time: a text naming UTC that is a source time, or a count of
    milliseconds since 1970 in exactly 8 bytes up to the end of 9999; b"" for any other."""
    if b"UTC" in record and source_time(record):
        return source_time(record)
    if len(record) == 8 and int.from_bytes(record, "big") <= 253402300799999:
        return epoch_text(int.from_bytes(record, "big"))
    return b""


def read_kiss(content, rx, frames):
    pieces = content.split(bytes([FEND]))
    for piece in pieces[1:-1]:  # before the first FEND and after the last: never examined
        if not piece:
            continue
        f = unescape(piece)
        if piece[0] == 0x09:
            rx = stamp_time(f[1:]) if f is not None else b""  # unreadable: no time after it
        elif f is not None and len(f) == 62:
            frames.append((f[1:], rx))
    return rx


def read_satnogs(content, rx, frames):
    """The export's frames; its times are its own, so no time goes on to the next file."""
    if content.startswith(b"\xef\xbb\xbf"):
        content = content[3:]  # a byte order mark
    if not content:
        return b""
    lines = re.split(rb"\r\n|\r|\n", content)  # each line ends at CR LF, CR or LF
    kept = [lines[0]]
    for line in lines[1:]:
        if line != kept[-1]:
            kept.append(line)
    if kept[-1] == b"":
        kept.pop()  # an empty last line is not examined
    for line in reversed(kept):
        if line.startswith(b"\xef\xbb\xbf"):
            line = line[3:]  # the mark of an export joined with cat
        rx = source_time(line[:19])
        h = line[20:].split(b"|")[0]
        if re.fullmatch(rb"[0-9A-Fa-f]{122}", h):  # exactly 122 hex digits, or no frame
            frames.append((bytes.fromhex(h.decode()), rx))
    return b""


def decode(frame):
    obc = "%d/%02d/%02d %02d:%02d:%02d" % ((2000 + frame[7],) + tuple(frame[8:13]))
    temp = frame[13] - 256 if frame[13] >= 128 else frame[13]
    values = [temp / 10]
    for j in range(1, 24):
        values.append(int.from_bytes(frame[2 * j + 13:2 * j + 15], "little", signed=True))
    return obc.encode(), values


def rx_field(rx):
    """The rx_time field: valid UTF-8 without control characters. C0 and C1 controls, DEL,
    U+2028, U+2029 and ";" as spaces, each byte that is not part of a valid UTF-8 sequence as
    U+FFFD, at most 64 characters."""
    out, at, characters = [], 0, 0
    while at < len(rx) and characters < 64:
        character = None
        for n in (1, 2, 3, 4):
            try:
                text = rx[at:at + n].decode("utf-8", "strict")
            except UnicodeDecodeError:
                continue
            if len(text) == 1:
                character = (text, n)
            break
        if character is None:
            out.append("\ufffd")
            at += 1
        else:
            text, n = character
            cp = ord(text)
            breaks = cp < 0x20 or 0x7F <= cp <= 0x9F or cp in (0x2028, 0x2029) or text == ";"
            out.append(" " if breaks else text)
            at += n
        characters += 1
    return "".join(out).encode("utf-8")


def csv(frames, rx_time):
    out = b"obc_time;" + b"".join(c.encode() + b";" for c in CAPTIONS)
    out += (b"rx_time;" if rx_time else b"") + b"\r\n"
    for frame, rx in frames:
        obc, values = decode(frame)
        out += obc + b";" + b"".join(("%.2f;" % v).encode() for v in values)
        out += (rx_field(rx) + b";" if rx_time else b"") + b"\r\n"
    return out


def expected_output(folder, names, reader, rx_time):
    def satnogs(name):
        return reader == "--satnogs" or (reader is None and name.lower().endswith(".csv"))

    # As the window loads a selection: the KISS logs, then the exports, each in name order.
    order = sorted(names, key=lambda n: (satnogs(n), os.path.join(folder, n).encode().lower(),
                                         os.path.join(folder, n).encode()))
    frames, rx = [], b""
    for name in order:
        with open(os.path.join(folder, name), "rb") as f:
            content = f.read()
        rx = (read_satnogs if satnogs(name) else read_kiss)(content, rx, frames)
    return csv(frames, rx_time)

# ---------------------------------------------------------------- random inputs


def random_frame(rng):
    f = bytearray(rng.randrange(256) for _ in range(61))
    if rng.random() < 0.5:
        f[7:13] = bytes([rng.randrange(30), rng.randrange(1, 13), rng.randrange(1, 29),
                         rng.randrange(24), rng.randrange(60), rng.randrange(60)])
    if rng.random() < 0.3:
        for i in rng.sample(range(61), 4):
            f[i] = rng.choice([FEND, FESC, TFEND, TFESC])
    return bytes(f)


def escape(data):
    out = bytearray()
    for b in data:
        out += {FEND: bytes([FESC, TFEND]), FESC: bytes([FESC, TFESC])}.get(b, bytes([b]))
    return bytes(out)


def random_kiss(rng):
    out = bytearray()
    if rng.random() < 0.2:
        out += b"junk"
    for _ in range(rng.randrange(12)):
        kind = rng.random()
        if kind < 0.2:
            text = "%04d-%02d-%02d%s%02d:%02d:%02d.%03d UTC" % (
                2022, rng.randrange(1, 13), rng.choice([rng.randrange(1, 29), 30, 31]),
                rng.choice("  T"), rng.randrange(24), rng.randrange(60), rng.randrange(60),
                rng.randrange(1000))
            out += bytes([FEND, 0x09]) + text.encode() + bytes([FEND])
        elif kind < 0.25:
            noise = bytes(rng.randrange(256) for _ in range(rng.randrange(8)))
            out += bytes([FEND, 0x09]) + escape(noise + rng.choice([b"UTC", b"utc", b"UT"]) + noise) + bytes([FEND])
        elif kind < 0.35:
            width = rng.choice([0, 1, 6, 8, 8, 8, 9, 12])
            value = rng.randrange(256 ** width) if width else 0
            if width == 8 and rng.random() < 0.7:
                value = rng.randrange(1500000000000, 1800000000000)
            out += bytes([FEND, 0x09]) + escape(value.to_bytes(width, "big")) + bytes([FEND])
        elif kind < 0.75:
            out += bytes([FEND, rng.choice([0x00, 0x10, 0x01])]) + escape(random_frame(rng)) + bytes([FEND])
        elif kind < 0.8:  # a broken escape: before the closing FEND, or before another byte
            body = escape(random_frame(rng))[:-1]
            at = rng.randrange(len(body) + 1)
            out += bytes([FEND, 0x00]) + body[:at] + bytes([FESC]) + body[at:] + bytes([FEND])
        elif kind < 0.9:
            out += bytes([FEND, 0x00]) + escape(bytes(rng.randrange(256) for _ in range(rng.choice([0, 1, 60, 62]))))
            out += bytes([FEND])
        else:
            out += bytes(rng.choice([FEND, FESC, TFEND, TFESC, 0x09, 0x55]) for _ in range(rng.randrange(6)))
    if rng.random() < 0.2:
        out += bytes([FEND, 0x00]) + random_frame(rng)  # cut off
    return bytes(out)


def random_satnogs(rng):
    lines = []
    if rng.random() < 0.3:
        lines.append(b"timestamp|frame|observer")
    for _ in range(rng.randrange(10)):
        t = "2024-%02d-%02d%s%02d:%02d:%02d" % (
            rng.randrange(1, 13), rng.choice([rng.randrange(1, 29), 30, 31]),
            rng.choice("    T_"), rng.choice([rng.randrange(24), 24]), rng.randrange(60),
            rng.randrange(60))
        hexes = random_frame(rng).hex()
        hexes = hexes.upper() if rng.random() < 0.7 else hexes
        r = rng.random()
        if r < 0.1:
            hexes = hexes[:rng.choice([120, 121])]
        elif r < 0.15:
            hexes += "AB"
        elif r < 0.2:
            hexes = hexes[:40] + rng.choice(["0x", "&H", "zz", "G1"]) + hexes[44:]
        tail = rng.choice(["", "", "|", "||station-7", "|a|b"])
        line = (t + rng.choice("|,; ") + hexes + tail).encode()
        if rng.random() < 0.1:
            line = line[:rng.randrange(len(line))]
        if rng.random() < 0.1:
            line = b"\xef\xbb\xbf" + line  # exports joined with cat
        lines.append(line)
        if rng.random() < 0.25:
            lines.append(line)  # a repeated line
    seps = [b"\r\n", b"\n", b"\r"]
    sep = rng.choice(seps)
    out = bytearray(b"\xef\xbb\xbf" if rng.random() < 0.1 else b"")
    for i, line in enumerate(lines):
        out += line
        if i + 1 < len(lines) or rng.random() < 0.7:
            out += sep if rng.random() < 0.9 else rng.choice(seps)
    return bytes(out)

# ---------------------------------------------------------------- the comparison


def run_round(program, rng, folder):
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    names = []
    for i in range(rng.randrange(1, 5)):
        satnogs = rng.random() < 0.5
        stem = rng.choice(["pass", "Pass", "PASS", "a", "B", "2024-03-10_orsel"]) + str(i)
        name = stem + (rng.choice([".csv", ".CSV", ".Csv"]) if satnogs else rng.choice([".kss", ".KSS", ""]))
        with open(os.path.join(folder, name), "wb") as f:
            f.write(random_satnogs(rng) if satnogs else random_kiss(rng))
        names.append(name)
    reader = rng.choice([None, None, None, "--kiss", "--satnogs"])
    rx_time = rng.random() < 0.6
    args = [program] + ([reader] if reader else []) + (["--rx-time"] if rx_time else []) + names
    env = dict(os.environ, LC_ALL="C")
    got = subprocess.run(args, cwd=folder, capture_output=True, env=env)
    want = expected_output(folder, names, reader, rx_time)
    if got.returncode != 0 or got.stdout != want:
        keep = tempfile.mkdtemp(prefix="orsel-compare-")
        for name in names:
            with open(os.path.join(folder, name), "rb") as f, open(os.path.join(keep, name), "wb") as g:
                g.write(f.read())
        with open(os.path.join(keep, "expected.csv"), "wb") as g:
            g.write(want)
        print("difference; command: %s; inputs kept in %s; exit %d; stderr %r"
              % (" ".join(args[1:]), keep, got.returncode, got.stderr), file=sys.stderr)
        return False
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--rounds", type=int, default=300)
    parser.add_argument("--seed", type=int, default=20220204)
    options = parser.parse_args()
    rng = random.Random(options.seed)
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(options.rounds):
            if not run_round(os.path.abspath(options.program), rng, folder):
                return 1
    print("%d rounds: identical" % options.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
