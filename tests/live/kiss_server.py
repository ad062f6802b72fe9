#!/usr/bin/env python3
"""A small scripted KISS-over-TCP server for the live client's tests and benchmark.

Listens on 127.0.0.1 only, prints its port on the first line of standard output, then
plays a script to each client it accepts, one connection after another. Script lines:

    send HEX          one send() of these bytes (spaces inside HEX are ignored)
    pause MS          sleep MS milliseconds
    frames N [PER]    N generated KISS telemetry frames, PER frames per send (default 256)
    await-close       wait until the client closes its end (or the time limit ends)
    close             close this connection; the following lines go to the next client
    # ...             a comment

Every run is bounded by --timeout seconds (accepting and sending alike).
"""
import argparse
import socket
import sys
import time

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def escape(payload: bytes) -> bytes:
    out = bytearray()
    for b in payload:
        if b == FEND:
            out += bytes((FESC, TFEND))
        elif b == FESC:
            out += bytes((FESC, TFESC))
        else:
            out.append(b)
    return bytes(out)


def telemetry_frame(i: int) -> bytes:
    """A 61-byte telemetry frame whose values change with i; some bytes need escaping."""
    body = bytearray((i * 7 + k * 13) & 0xFF for k in range(61))
    body[12] = (i % 200) & 0xFF  # temperature byte (position 14 counting the command byte)
    return bytes(body)


def kiss(payload: bytes, command: int = 0) -> bytes:
    return bytes((FEND, command)) + escape(payload) + bytes((FEND,))


def parse_script(text: str):
    connections, current = [], []
    for raw in text.splitlines():
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        word, _, rest = line.partition(" ")
        if word == "close":
            connections.append(current)
            current = []
        elif word == "send":
            current.append(("send", bytes.fromhex(rest.replace(" ", ""))))
        elif word == "pause":
            current.append(("pause", int(rest)))
        elif word == "frames":
            parts = rest.split()
            count, per = int(parts[0]), int(parts[1]) if len(parts) > 1 else 256
            # Built before listening, so a benchmark times the client, not this script.
            current.append(("blobs", [b"".join(kiss(telemetry_frame(i))
                                               for i in range(start, min(count, start + per)))
                                      for start in range(0, count, per)]))
        elif word == "await-close":
            current.append(("await-close", None))
        else:
            raise SystemExit(f"kiss_server: unknown script line: {raw}")
    if current:
        connections.append(current)
    return connections


def play(conn: socket.socket, steps, deadline: float) -> None:
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    conn.settimeout(max(0.1, deadline - time.monotonic()))
    for kind, arg in steps:
        if time.monotonic() > deadline:
            return
        if kind == "send":
            conn.sendall(arg)
        elif kind == "pause":
            time.sleep(arg / 1000.0)
        elif kind == "blobs":
            for blob in arg:
                conn.sendall(blob)
        elif kind == "await-close":
            try:
                while conn.recv(4096):
                    pass
            except OSError:
                pass


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--script", required=True, help="script file, or - for standard input")
    parser.add_argument("--timeout", type=float, default=30.0, help="time limit in seconds")
    args = parser.parse_args()

    text = sys.stdin.read() if args.script == "-" else open(args.script, encoding="ascii").read()
    connections = parse_script(text)
    deadline = time.monotonic() + args.timeout

    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    print(server.getsockname()[1], flush=True)

    for steps in connections:
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            return 1
        server.settimeout(remaining)
        try:
            conn, _ = server.accept()
        except (socket.timeout, OSError):
            return 1
        try:
            play(conn, steps, deadline)
        except OSError:
            pass  # the client went away; go on with the next connection
        finally:
            conn.close()
    server.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
