#!/usr/bin/env python3
"""Pushing records to a local influxd and mosquitto (started here on free loopback ports,
as the tests start them): 100,000 records of a KISS log delivered to each, the queue's disk
use per waiting record, and how soon a live frame reaches an MQTT subscriber and influxd.

Usage: push_bench.py ORSEL_DECODE MQTT_SUBSCRIBER
"""
import calendar
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "push"))
import push_test as t  # noqa: E402

RECORDS = 100_000


def timed(args, env=None):
    start = time.monotonic()
    run = t.decode(*args, env=env)
    return time.monotonic() - start, run


def main():
    decoder, subscriber = sys.argv[1:3]
    with tempfile.TemporaryDirectory(prefix="push-bench-") as tmp:
        log = os.path.join(tmp, "records.kss")
        subprocess.run([sys.executable, os.path.join(HERE, "make_kiss_log.py"), log,
                        str(RECORDS)], check=True)
        server = t.Influxd(tmp)
        try:
            seconds, run = timed([decoder, "--influx-url", server.url, "--influx-queue",
                                  os.path.join(tmp, "iq"), "-o", os.devnull, log], t.ADMIN)
            points = server.query("SELECT count(obc_time) FROM orsel", db="orsel")
            count = points["results"][0]["series"][0]["values"][0][1]
            print(f"InfluxDB: {RECORDS:,} records in {seconds:.2f} s = "
                  f"{RECORDS / seconds:,.0f} records/s; {count:,} points; exit {run.returncode}")
        finally:
            server.stop()
        # The queue's disk use: nothing listens, every record waits.
        _, run = timed([decoder, "--influx-url", "http://127.0.0.1:9/write?db=x",
                        "--influx-queue", os.path.join(tmp, "wq"), "--influx-wait", "0",
                        "-o", os.devnull, log])
        used = sum(os.path.getsize(os.path.join(tmp, "wq", f))
                   for f in os.listdir(os.path.join(tmp, "wq")))
        print(f"queue: {used:,} bytes for {RECORDS:,} waiting records = "
              f"{used / RECORDS:.0f} bytes per record")

        broker = t.Mosquitto(tmp)
        sub = t.Subscriber(subscriber, broker, "orsel/telemetry/bench", "bench-sub")
        try:
            seconds, run = timed([decoder, "--mqtt", f"mqtt://127.0.0.1:{broker.port}",
                                  "--station", "bench", "--mqtt-queue",
                                  os.path.join(tmp, "mq"), "-o", os.devnull, log])
            time.sleep(1)
            got = len(sub.messages())
            print(f"MQTT: {RECORDS:,} records in {seconds:.2f} s = {RECORDS / seconds:,.0f} "
                  f"records/s; the subscriber got {got:,}; exit {run.returncode}")
        finally:
            sub.stop()
        try:
            live(decoder, subscriber, tmp, broker)
        finally:
            broker.stop()


def rx_seconds(rx):
    """Unix seconds of a reception time text "YYYY-MM-DDTHH:MM:SS.mmmZ"."""
    return calendar.timegm(time.strptime(rx[:19], "%Y-%m-%dT%H:%M:%S")) + int(rx[20:23]) / 1000


def live(decoder, subscriber, tmp, broker):
    """One frame each 200 ms through --connect to both at once: the time from its reception
    to the MQTT subscriber and to a query of influxd that finds it."""
    folder = os.path.join(tmp, "live-influx")
    os.mkdir(folder)
    server = t.Influxd(folder)
    frames = 100
    kiss, port = t.start_kiss(tmp, t.kiss_script(tmp, frames, 200), 120)
    sub = t.Subscriber(subscriber, broker, "orsel/telemetry/live", "live-sub")
    mqtt_seen, influx_seen = {}, {}
    run = subprocess.Popen([decoder, "--connect", f"127.0.0.1:{port}", "--log-dir",
                            os.path.join(tmp, "log"), "--mqtt",
                            f"mqtt://127.0.0.1:{broker.port}", "--station", "live",
                            "--mqtt-queue", os.path.join(tmp, "lq"), "--influx-url", server.url,
                            "--influx-queue", os.path.join(tmp, "liq"), "-o", os.devnull],
                           stderr=subprocess.DEVNULL, env=dict(os.environ, **t.ADMIN))
    try:
        lines = 0
        while run.poll() is None:
            now = time.time()
            text = sub.text().splitlines()
            for line in text[lines:]:
                if not line.startswith("#"):
                    mqtt_seen.setdefault(rx_seconds(json.loads(line)["rx_time"]), now)
            lines = len(text)
            for ms in server.times():
                influx_seen.setdefault(ms / 1000, now)
            time.sleep(0.01)
    finally:
        t.stop(kiss)
        sub.stop()
        server.stop()
    for name, seen in (("MQTT subscriber", mqtt_seen), ("InfluxDB query", influx_seen)):
        delays = [at - rx for rx, at in seen.items()]
        print(f"live to the {name}: {len(delays)} frames, median "
              f"{statistics.median(delays) * 1000:.0f} ms from reception (max "
              f"{max(delays) * 1000:.0f} ms)")


if __name__ == "__main__":
    main()
