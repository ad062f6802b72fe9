#!/usr/bin/env python3
"""Writes a KISS log of N frames in the daily-log form for the end-to-end benchmark of
orsel-decode: a text timestamp record before every EVERY frames (1: before each frame, as the
live client logs them).

The frames' values jump about (256 frames reused in turn), or with "smooth" they move as a
real pass's do: each channel a slow wave over 65,536 frames, its own phase, a little noise
(limits_bench.cpp's SmoothFrame gives the frames the same values).

Usage: make_kiss_log.py OUT [FRAMES [EVERY [smooth]]]   (1,000,000 frames, EVERY 1)
"""
import math
import sys

SMOOTH_PERIOD = 65536


def smooth_frame(i):
    """Frame i of the smooth kind: channel c at amplitude * sin(2 pi (i + 2731 c) / 65536)
    plus noise in -3..3 (the others, amplitude 20000); the temperature in tenths, amplitude
    100, without noise (a tenth is coarse: noise would cross a limit thousands of times)."""
    f = bytearray((i * 7 + p * 13) & 0xFF for p in range(61))
    for c in range(24):
        phase = 2 * math.pi * ((i + 2731 * c) % SMOOTH_PERIOD) / SMOOTH_PERIOD
        noise = ((i * 2654435761 + c * 40503) & 0xFFFFFFFF) >> 13
        noise = noise % 7 - 3
        if c == 0:
            f[13] = math.floor(100 * math.sin(phase) + 0.5) & 0xFF
        else:
            v = (math.floor(20000 * math.sin(phase) + 0.5) + noise) & 0xFFFF
            f[2 * c + 13] = v & 0xFF
            f[2 * c + 14] = v >> 8
    return f


def escape(data):
    return data.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")


def main():
    out_path = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    every = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    smooth = len(sys.argv) > 4 and sys.argv[4] == "smooth"
    # Distinct frames, reused in turn; each a different stamp and values.
    bodies = []
    for k in range(SMOOTH_PERIOD if smooth else 256):
        f = smooth_frame(k) if smooth else bytearray((k * 7 + p * 13) & 0xFF for p in range(61))
        f[7:13] = bytes([22, 2, 4, 13, k % 60, (k * 7) % 60])
        bodies.append(b"\xc0\x00" + escape(bytes(f)) + b"\xc0")
    with open(out_path, "wb") as out:
        chunk = []
        for i in range(frames):
            second, millis = divmod(i, 1000)
            stamp = "2022-02-04 %02d:%02d:%02d.%03d UTC" % (
                second // 3600 % 24, second // 60 % 60, second % 60, millis)
            if i % every == 0:
                chunk.append(b"\xc0\x09" + stamp.encode() + b"\xc0")
            chunk.append(bodies[i % len(bodies)])
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
