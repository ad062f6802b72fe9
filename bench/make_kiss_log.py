#!/usr/bin/env python3
"""Writes a KISS log of N frames in the daily-log form for the end-to-end benchmark of
orsel-decode: a text timestamp record before every EVERY frames (1: before each frame, as the
live client logs them).

Usage: make_kiss_log.py OUT [FRAMES [EVERY]]   (FRAMES defaults to 1,000,000, EVERY to 1)
"""
import sys


def escape(data):
    return data.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")


def main():
    out_path = sys.argv[1]
    frames = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    every = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    # 256 distinct frames, reused in turn; each a different stamp and values.
    bodies = []
    for k in range(256):
        f = bytearray((k * 7 + p * 13) & 0xFF for p in range(61))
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
            chunk.append(bodies[i % 256])
            if len(chunk) == 10000:
                out.write(b"".join(chunk))
                chunk = []
        out.write(b"".join(chunk))


if __name__ == "__main__":
    main()
