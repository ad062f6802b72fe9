#!/usr/bin/env python3
"""Writes `orsel-decode --format influx` of a multi-file KISS log into a real InfluxDB and
reads the points back through its query API: their count and their values must be those of
`orsel-decode --format jsonl`.

Usage: influx_roundtrip.py ORSEL_DECODE
The server (influxd of Debian's influxdb) runs on free loopback ports with a data folder of
its own, reports nothing and is stopped at the end. Exits 77 (skipped, with a line
"SKIPPED: reason") when influxd is absent.
"""
import calendar
import json
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
from compare_decode import FEND, escape, random_frame  # noqa: E402

PORTS = range(21000, 22000)


def free_ports(count):
    """Loopback ports of the range that nothing listens on, in random order."""
    found = []
    for port in random.sample(PORTS, len(PORTS)):
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        found.append(port)
        if len(found) == count:
            return found
    raise RuntimeError("no free loopback port in 21000-21999")


def config(folder, rpc_port, http_port):
    return f"""reporting-disabled = true
bind-address = "127.0.0.1:{rpc_port}"
[meta]
  dir = "{folder}/meta"
[data]
  dir = "{folder}/data"
  wal-dir = "{folder}/wal"
  query-log-enabled = false
[http]
  bind-address = "127.0.0.1:{http_port}"
  log-enabled = false
[monitor]
  store-enabled = false
[continuous_queries]
  enabled = false
[subscriber]
  enabled = false
"""


def request(base, path, params, body=None):
    url = base + path + "?" + urllib.parse.urlencode(params)
    with urllib.request.urlopen(urllib.request.Request(url, data=body), timeout=30) as r:
        data = r.read()
        return r.status, json.loads(data) if data else None


def wait_for(base, server, deadline_s=30):
    for _ in range(deadline_s * 10):
        if server.poll() is not None:
            raise RuntimeError(f"influxd ended with status {server.returncode}")
        try:
            if request(base, "/ping", {})[0] == 204:
                return
        except OSError:
            pass
        time.sleep(0.1)
    raise RuntimeError("influxd did not answer within 30 s")


def make_logs(folder, rng):
    """Three KISS logs: each frame after a timestamp record of its own (10 s apart), and in
    the first file two frames before any timestamp record (no reception time). Three more,
    named with a trailing backslash, a space and a tab, hold three frames after each
    timestamp record: frames of one millisecond, as a live capture gets them from one TCP
    read (in a folder that loads after the others). One more there has a clock stepping back."""
    ms = 1643982312345
    names = ["a pass, 1.kss", "b=pass2.kss", "c_pass3.kss"]
    os.mkdir(os.path.join(folder, "z"))
    bursts = [os.path.join("z", n) for n in ("x\\", "a b", "a\tb")]
    for n, name in enumerate(names + bursts):
        out = bytearray()
        if n == 0:
            out += b"".join(bytes([FEND, 0]) + escape(random_frame(rng)) + bytes([FEND])
                            for _ in range(2))
        for _ in range(40 if name in names else 5):
            t = time.gmtime(ms // 1000)
            text = time.strftime("%Y-%m-%d %H:%M:%S", t) + ".%03d UTC" % (ms % 1000)
            out += bytes([FEND, 0x09]) + text.encode() + bytes([FEND])
            for _ in range(1 if name in names else 3):
                out += bytes([FEND, 0x00]) + escape(random_frame(rng)) + bytes([FEND])
            ms += 10000 + rng.randrange(1000)
        with open(os.path.join(folder, name), "wb") as f:
            f.write(out)
    # A clock stepping back: 20 frames at two milliseconds taken in turn (T1, T2, T1, ...),
    # never two of one millisecond next to each other; then the first frame again at T1, the
    # same point written again.
    out = bytearray()
    frames = [random_frame(rng) for _ in range(20)]
    for i, frame in enumerate(frames + frames[:1]):
        t = 1643990000123 + (i % 2) * 5000
        text = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t // 1000)) + ".%03d UTC" % (t % 1000)
        out += bytes([FEND, 0x09]) + text.encode() + bytes([FEND])
        out += bytes([FEND, 0x00]) + escape(frame) + bytes([FEND])
    clock_back = os.path.join("z", "clock back.kss")
    with open(os.path.join(folder, clock_back), "wb") as f:
        f.write(out)
    return names + bursts + [clock_back]


def main():
    decoder = sys.argv[1]
    influxd = shutil.which("influxd")
    if not influxd:
        print("SKIPPED: influxd is not installed (scripts/install-deps.sh installs influxdb)")
        return 77
    rng = random.Random(21)
    with tempfile.TemporaryDirectory(prefix="influx-roundtrip-") as tmp:
        logs = os.path.join(tmp, "logs")
        os.mkdir(logs)
        names = [os.path.join(logs, n) for n in make_logs(logs, rng)]
        influx = subprocess.run([decoder, "--format", "influx"] + names, capture_output=True)
        jsonl = subprocess.run([decoder, "--format", "jsonl"] + names, capture_output=True,
                               check=True)
        assert influx.returncode == 0, influx.stderr
        assert b"2 records without a readable reception time left out" in influx.stderr, \
            influx.stderr
        records = [json.loads(line) for line in jsonl.stdout.decode().splitlines()]
        timed = [r for r in records if r["rx_time"]]
        assert len(timed) == 186 and len(records) == 188, (len(timed), len(records))

        rpc_port, http_port = free_ports(2)
        db = os.path.join(tmp, "influxdb")
        with open(os.path.join(tmp, "influxdb.conf"), "w") as f:
            f.write(config(db, rpc_port, http_port))
        base = f"http://127.0.0.1:{http_port}"
        with open(os.path.join(tmp, "influxd.log"), "wb") as log:
            server = subprocess.Popen([influxd, "-config", os.path.join(tmp, "influxdb.conf")],
                                      stdout=log, stderr=log, env=dict(os.environ, HOME=tmp))
        try:
            wait_for(base, server)
            request(base, "/query", {"q": "CREATE DATABASE orsel"}, b"")
            status, _ = request(base, "/write", {"db": "orsel", "precision": "ns"}, influx.stdout)
            assert status == 204, status
            _, answer = request(base, "/query", {"db": "orsel", "epoch": "ns",
                                                 "q": "SELECT * FROM orsel GROUP BY source"})
            _, keys = request(base, "/query", {"db": "orsel", "q": "SHOW FIELD KEYS FROM orsel"})
        finally:
            server.terminate()
            try:
                server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()

    points = {}
    for series in answer["results"][0]["series"]:
        for row in series["values"]:
            point = dict(zip(series["columns"], row))
            point["source"] = series["tags"]["source"]
            points[(point["source"], point["time"])] = point
    failures = []
    types = dict(keys["results"][0]["series"][0]["values"])
    expected_types = {k: "integer" for k in list(timed[0].keys())[5:]}
    expected_types.update(temperature="float", obc_time="string")
    if types != expected_types:
        failures.append(f"field types {types}, not {expected_types}")
    # The different points of one source at one millisecond lie 1 ns apart, in the order
    # they first come; a record equal to one before it there is that point again.
    seen = {}
    for r in timed:
        ms = calendar.timegm(time.strptime(r["rx_time"][:19], "%Y-%m-%dT%H:%M:%S")) * 1000 + \
            int(r["rx_time"][20:23])
        fields = tuple((k, v) for k, v in r.items() if k not in ("record", "rx_time"))
        points_there = seen.setdefault((r["source"], ms), [])
        if fields not in points_there:
            points_there.append(fields)
        k = points_there.index(fields)
        p = points.get((r["source"], ms * 1000000 + k))
        if p is None:
            failures.append(f"record {r['record']} ({r['rx_time']}) not in InfluxDB")
            continue
        for key, value in r.items():
            if key not in ("record", "rx_time") and p.get(key) != value:
                failures.append(f"record {r['record']}: {key} is {p.get(key)!r} in InfluxDB, "
                                f"{value!r} in the JSON lines")
    distinct = sum(len(v) for v in seen.values())
    if len(points) != distinct or distinct != len(timed) - 1:
        failures.append(f"{len(points)} points read back, {distinct} different records with a "
                        f"time of {len(timed)}")
    for line in failures[:20]:
        print(line)
    if failures:
        return 1
    print(f"{len(points)} points in InfluxDB, each with the values of its JSON line")
    return 0


if __name__ == "__main__":
    sys.exit(main())
