#!/usr/bin/env python3
"""Writes a generated season for the archive benchmark: FRAMES telemetry frames, one every
5 s during a 10-minute pass every 30 minutes, ending now (ten million frames take five
years), each heard by one of three stations in turn and 30 % of them by a second station
too (350 ms later). One KISS log per
station (OUT-A.kss, OUT-B.kss, OUT-C.kss), a numeric timestamp record before every frame,
as the live client logs them. The on-board time in each frame makes every frame's bytes its
own; the channels move as slow waves.

Usage: archive_season.py OUT FRAMES
"""
import math
import random
import struct
import sys
import time


def kiss(command, payload):
    body = payload.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")
    return b"\xc0" + bytes((command,)) + body + b"\xc0"


WAVE = [int(1000 * math.sin(2 * math.pi * k / 256)) for k in range(256)]


def frame(t_ms, i):
    tm = time.gmtime(t_ms // 1000)
    head = b"\x00ORSEL\x00" + bytes((tm.tm_year - 2000, tm.tm_mon, tm.tm_mday, tm.tm_hour,
                                      tm.tm_min, tm.tm_sec))
    temperature = bytes(((WAVE[(i >> 4) & 255] // 10) & 0xFF, 0))
    values = [3300 + WAVE[((i >> 6) + 11 * c) & 255] // 4 for c in range(1, 24)]
    return head + temperature + struct.pack("<23h", *values)


def main():
    out, frames = sys.argv[1], int(sys.argv[2])
    per_pass = 120
    passes = (frames + per_pass - 1) // per_pass
    end = int(time.time()) * 1000
    start = end - passes * 1_800_000
    rnd = random.Random(29)
    logs = [open(f"{out}-{s}.kss", "wb") for s in "ABC"]
    for i in range(frames):
        t = start + (i // per_pass) * 1_800_000 + (i % per_pass) * 5_000
        f = kiss(0, frame(t, i))
        first = i % 3
        logs[first].write(kiss(9, struct.pack(">Q", t)) + f)
        if rnd.random() < 0.3:
            logs[(first + 1 + rnd.randrange(2)) % 3].write(kiss(9, struct.pack(">Q", t + 350)) + f)
    for log in logs:
        log.close()


main()
