#!/usr/bin/env python3
"""A small scripted HTTP server standing in for a telemetry database, for the forwarding
tests and benchmark.

Listens on 127.0.0.1 only (port 0: the system picks one), prints its port on the first line
of standard output, and answers POSTs with the replies given, one after another; the last
reply repeats. A reply is

    CODE[/retry-after=SECONDS][/delay=MS][/body=BYTES][/location=PATH]  (location last)
                                            e.g. 200, 503/retry-after=1, 307/location=/a/
    hold                                    read the post, never answer

Every post is appended to --log before it is answered, one line each:
    <seconds since the epoch>\t<path>\t<content type>\t<reply>\t<body>
Runs at most --timeout seconds.
"""
import argparse
import http.server
import sys
import threading
import time


def parse_reply(text):
    if text == "hold":
        return {"hold": True}
    text, _, location = text.partition("/location=")
    parts = text.split("/")
    reply = {"code": int(parts[0]), "retry_after": None, "delay": 0, "body": 2,
             "location": location or None}
    for part in parts[1:]:
        key, _, value = part.partition("=")
        if key == "retry-after":
            reply["retry_after"] = value
        elif key == "delay":
            reply["delay"] = int(value) / 1000.0
        elif key == "body":
            reply["body"] = int(value)
        else:
            raise SystemExit(f"sids_server: unknown reply part: {part}")
    return reply


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--timeout", type=float, default=30)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--reply", action="append", default=[])
    args = parser.parse_args()
    replies = [parse_reply(r) for r in (args.reply or ["200"])]
    lock = threading.Lock()
    state = {"count": 0}
    log = open(args.log, "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True  # the reply's head and body go out without waiting

        def log_message(self, *unused):
            pass

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
            with lock:
                reply = replies[min(state["count"], len(replies) - 1)]
                state["count"] += 1
                name = "hold" if reply.get("hold") else str(reply["code"])
                log.write(f"{time.time():.3f}\t{self.path}\t"
                          f"{self.headers.get('Content-Type', '')}\t{name}\t"
                          f"{body.decode('ascii', 'replace')}\n")
            if reply.get("hold"):
                time.sleep(args.timeout)
                return
            time.sleep(reply["delay"])
            self.send_response(reply["code"])
            if reply["location"] is not None:
                self.send_header("Location", reply["location"])
            if reply["retry_after"] is not None:
                self.send_header("Retry-After", reply["retry_after"])
            self.send_header("Content-Length", str(reply["body"]))
            self.end_headers()
            try:
                left = reply["body"]
                while left > 0:  # a long body in pieces, until the client stops reading
                    piece = min(left, 65536)
                    self.wfile.write(b"k" * piece)
                    left -= piece
            except OSError:
                pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Timer(args.timeout, server.shutdown).start()
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
