#!/usr/bin/env python3
"""Writes the small hand-made input files of the tests (run from this folder)."""

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def frame(seq, year=22, month=2, day=4, hour=13, minute=5, second=9, temp=23, ch1=120, ch2=3300):
    """A 61-byte telemetry frame; channels 3 and up carry seq-dependent values."""
    f = bytearray(61)
    f[1:7] = b"ORSEL" + bytes([0x30 + seq % 10])
    f[7:13] = bytes([year, month, day, hour, minute, second])
    f[13] = temp & 0xFF
    f[14] = 0xC0  # byte 15 belongs to no channel; a FEND here needs escaping
    values = [ch1, ch2] + [(seq * 1000 + j * 7 - 16000) for j in range(3, 24)]
    for j, v in enumerate(values, start=1):
        f[2 * j + 13:2 * j + 15] = (v & 0xFFFF).to_bytes(2, "little")
    return bytes(f)


def escape(data):
    out = bytearray()
    for b in data:
        if b == FEND:
            out += bytes([FESC, TFEND])
        elif b == FESC:
            out += bytes([FESC, TFESC])
        else:
            out.append(b)
    return bytes(out)


def kiss(cmd, payload):
    return bytes([FEND, cmd]) + escape(payload) + bytes([FEND])


def text_stamp(text):
    return bytes([FEND, 0x09]) + text.encode() + bytes([FEND])


def numeric_stamp(ms, width=8):
    return kiss(0x09, ms.to_bytes(width, "big"))


# A daily log as the live client writes it: timestamp record, then the frame as received.
with open("daily_text.kss", "wb") as out:
    out.write(text_stamp("2022-02-04 13:45:12.345 UTC") + kiss(0x00, frame(1)))
    out.write(text_stamp("2022-02-04 13:46:12.000 UTC") + kiss(0x00, frame(2, temp=-25)))
    out.write(text_stamp("2022-02-04 13:47:12.999 UTC") + kiss(0x00, frame(3, ch1=-32768)))

# Another program's log: numeric timestamps, a 0x10 data frame, a short frame, empty frames,
# a timestamp whose count holds 0xC0, and a frame cut off by the end of the file.
with open("numeric.kss", "wb") as out:
    out.write(b"junk before the first FEND")
    out.write(numeric_stamp(1643982312345) + kiss(0x00, frame(4)))
    out.write(bytes([FEND, FEND]))
    out.write(numeric_stamp(0x17EC4FBC0C7) + kiss(0x10, frame(5)))
    out.write(kiss(0x00, b"\x01\x02\x03"))
    out.write(numeric_stamp(1643982312000) + kiss(0x00, frame(6)))
    out.write(bytes([FEND, 0x00]) + escape(frame(7)))

# SatNOGS exports: time, "|", hex, more "|" fields; newest first; CR LF; a repeated line.
def satnogs_line(time, data, tail="||station-42"):
    return time + "|" + data.hex().upper() + tail


lines = [
    satnogs_line("2024-03-10 09:53:03", frame(3)),
    satnogs_line("2024-03-10 09:52:03", frame(2)),
    satnogs_line("2024-03-10 09:52:03", frame(2)),
    satnogs_line("2024-03-10 09:51:03", b"\x01\x02\x03"),
    satnogs_line("2024-03-10 09:50:03", frame(1)),
]
with open("satnogs_newest_first.csv", "wb") as out:
    out.write(("\r\n".join(lines) + "\r\n").encode())
with open("satnogs_lf.csv", "wb") as out:
    out.write(("\n".join(lines)).encode())  # LF only, no line end after the last line
with open("satnogs_header_only.csv", "wb") as out:
    out.write(b"timestamp|frame|observer\r\n")
