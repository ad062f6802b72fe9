#!/usr/bin/env python3
"""orsel-decode pushing records to a real influxd and a real mosquitto broker, each started
here on free loopback ports with a folder of its own.

Usage: push_test.py CASE ORSEL_DECODE MQTT_SUBSCRIBER
CASE is one of the functions named in CASES. Exits 77 (skipped, "SKIPPED: reason") when
the server the case needs is not installed.
"""
import json
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "influx"))
sys.path.insert(0, os.path.dirname(HERE))
import influx_roundtrip as influx  # noqa: E402

KISS_SERVER = os.path.join(os.path.dirname(HERE), "live", "kiss_server.py")
SOURCE = os.path.dirname(os.path.dirname(HERE))
ADMIN = {"INFLUX_USERNAME": "station", "INFLUX_PASSWORD": "s3cret word"}


class Skip(Exception):
    pass


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Influxd:
    """influxd with authentication on (a user "station" with every privilege)."""

    def __init__(self, tmp):
        if not shutil.which("influxd"):
            raise Skip("influxd is not installed (scripts/install-deps.sh installs influxdb)")
        self.tmp = tmp
        rpc, self.port = influx.free_ports(2)
        self.conf = os.path.join(tmp, "influxdb.conf")
        with open(self.conf, "w") as f:
            f.write(influx.config(os.path.join(tmp, "influxdb"), rpc, self.port).replace(
                "[http]\n", "[http]\n  auth-enabled = true\n"))
        self.base = f"http://127.0.0.1:{self.port}"
        self.url = f"{self.base}/write?db=orsel"
        self.process = None
        self.start()
        self.query("CREATE USER station WITH PASSWORD 's3cret word' WITH ALL PRIVILEGES")
        self.query("CREATE DATABASE orsel")

    def start(self):
        log = open(os.path.join(self.tmp, "influxd.log"), "ab")
        self.process = subprocess.Popen(["influxd", "-config", self.conf], stdout=log,
                                        stderr=log, env=dict(os.environ, HOME=self.tmp))
        influx.wait_for(self.base, self.process)

    def stop(self):
        stop(self.process)

    def query(self, q, **params):
        url = self.base + "/query?" + urllib.parse.urlencode(dict(params, q=q))
        req = urllib.request.Request(url, data=b"")
        req.add_header("Authorization", "Basic c3RhdGlvbjpzM2NyZXQgd29yZA==")
        try:
            with urllib.request.urlopen(req, timeout=30) as r:
                return json.loads(r.read() or b"null")
        except urllib.error.HTTPError:
            # The first user is made without credentials.
            with urllib.request.urlopen(urllib.request.Request(url, data=b""), timeout=30) as r:
                return json.loads(r.read() or b"null")

    def write(self, lines):
        req = urllib.request.Request(self.url, data=lines.encode())
        req.add_header("Authorization", "Basic c3RhdGlvbjpzM2NyZXQgd29yZA==")
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.status

    def times(self):
        """The time of every point, with how often it was written (always once here)."""
        answer = self.query("SELECT obc_bus_voltage FROM orsel", db="orsel", epoch="ms")
        series = answer["results"][0].get("series", [])
        return [row[0] for s in series for row in s["values"]]


class Mosquitto:
    def __init__(self, tmp):
        if not os.path.exists("/usr/sbin/mosquitto") and not shutil.which("mosquitto"):
            raise Skip("mosquitto is not installed (scripts/install-deps.sh installs it)")
        self.tmp = tmp
        self.port = influx.free_ports(1)[0]
        self.conf = os.path.join(tmp, "mosquitto.conf")
        store = os.path.join(tmp, "mosquitto")
        os.mkdir(store)
        with open(self.conf, "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                    f"persistence true\npersistence_location {store}/\n"
                    f"log_dest file {tmp}/mosquitto.log\n"
                    + ("user root\n" if os.geteuid() == 0 else ""))
        self.process = None
        self.start()

    def start(self):
        binary = shutil.which("mosquitto") or "/usr/sbin/mosquitto"
        self.process = subprocess.Popen([binary, "-c", self.conf], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        import socket
        for _ in range(100):
            with socket.socket() as s:
                if s.connect_ex(("127.0.0.1", self.port)) == 0:
                    return
            time.sleep(0.05)
        raise RuntimeError("mosquitto did not listen within 5 s")

    def stop(self):
        stop(self.process)


class Subscriber:
    def __init__(self, program, broker, topic, name):
        self.out = open(os.path.join(broker.tmp, name + ".out"), "w+")
        self.process = subprocess.Popen([program, "127.0.0.1", str(broker.port), topic, name],
                                        stdout=self.out)
        for _ in range(100):
            if "# subscribed" in self.text():
                return
            time.sleep(0.05)
        raise RuntimeError("the subscriber did not subscribe within 5 s")

    def text(self):
        self.out.seek(0)
        return self.out.read()

    def messages(self):
        return [json.loads(line) for line in self.text().splitlines() if not line.startswith("#")]

    def stop(self):
        stop(self.process)


def decode(decoder, *args, env=None):
    return subprocess.run([decoder, *args], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ, **(env or {})))


def logs(tmp):
    import random
    folder = os.path.join(tmp, "logs")
    os.mkdir(folder)
    names = influx.make_logs(folder, random.Random(30))
    # The three logs of one frame per timestamp record (120 timed records, 2 without a time);
    # the logs of frames at one millisecond are the InfluxDB round trip's own subject.
    return [os.path.join(folder, n) for n in names if os.path.dirname(n) == ""]


def logs_two_weeks(tmp):
    """Two KISS logs of 30 timed frames each, two weeks apart (two shards of influxd)."""
    import random
    from compare_decode import FEND, escape, random_frame
    rng = random.Random(31)
    names = []
    for n, ms in enumerate((1643982312345, 1643982312345 + 14 * 86400000)):
        out = bytearray()
        for i in range(30):
            t = ms + i * 1000
            text = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(t // 1000)) + ".%03d UTC" % (t % 1000)
            out += bytes([FEND, 0x09]) + text.encode() + bytes([FEND])
            out += bytes([FEND, 0x00]) + escape(random_frame(rng)) + bytes([FEND])
        names.append(os.path.join(tmp, f"week{n}.kss"))
        with open(names[-1], "wb") as f:
            f.write(out)
    return names


def kiss_script(tmp, frames, pause_ms):
    path = os.path.join(tmp, "script")
    with open(path, "w") as f:
        for _ in range(frames):
            f.write(f"frames 1\npause {pause_ms}\n")
        f.write("close\n")
    return path


def start_kiss(tmp, script, timeout):
    server = subprocess.Popen([sys.executable, KISS_SERVER, "--script", script, "--timeout",
                               str(timeout)], stdout=subprocess.PIPE, text=True)
    return server, int(server.stdout.readline())


def check(condition, what):
    if not condition:
        raise AssertionError(what)


# --- the cases -------------------------------------------------------------------------

def influx_files(tmp, decoder, _):
    """Every record arrives once; a 401 keeps every line for the next run; the credentials
    never show."""
    server = Influxd(tmp)
    try:
        names = logs(tmp)
        queue = os.path.join(tmp, "queue")
        refused = decode(decoder, "--influx-url", server.url, "--influx-queue", queue,
                         "-o", os.devnull, *names)
        check(refused.returncode == 1, refused.stderr)
        check("401" in refused.stderr and "120 records are kept in" in refused.stderr,
              refused.stderr)
        check(server.times() == [], "points written without credentials")
        run = decode(decoder, "--influx-url", server.url, "--influx-queue", queue,
                     "-o", os.devnull, *names, env=ADMIN)
        check(run.returncode == 0, run.stderr)
        check("240 records delivered" in run.stderr, run.stderr)  # 120 kept + 120 new
        check("s3cret" not in refused.stderr + run.stderr, "a password in a message")
        times = server.times()
        check(len(times) == 120 and len(set(times)) == 120, f"{len(times)} points, not 120")
        print(f"{len(times)} points, each once; the 120 refused with 401 were kept and sent")
    finally:
        server.stop()


def influx_partial(tmp, decoder, _):
    """A partial write: influxd's reason is said, the refused lines counted, the others
    delivered, exit 1."""
    server = Influxd(tmp)
    try:
        names = logs_two_weeks(tmp)
        # temperature as a string in the shard of the first week: those records conflict.
        check(server.write('orsel,source=x temperature="hot" 1643982300000000000') == 204, "")
        run = decode(decoder, "--influx-url", server.url, "--influx-queue",
                     os.path.join(tmp, "q"), "-o", os.devnull, *names, env=ADMIN)
        check(run.returncode == 1, run.stderr)
        check("field type conflict" in run.stderr, run.stderr)
        # influxd may answer a query before the last batch it took is readable.
        deadline = time.time() + 10
        times = server.times()
        while len(times) < 30 and time.time() < deadline:
            time.sleep(0.2)
            times = server.times()
        refused = 60 - len(times)
        check(f"{refused} records refused" in run.stderr, run.stderr)
        check(refused == 30, f"{refused} refused, not the 30 of the first week\n{run.stderr}")
        print(f"partial write: {refused} refused and said, {len(times)} delivered")
    finally:
        server.stop()


def influx_outage(tmp, decoder, _):
    """influxd stopped for 20 s during a live capture and started again: every point
    arrives."""
    server = Influxd(tmp)
    frames = 250
    kiss, port = start_kiss(tmp, kiss_script(tmp, frames, 120), 120)
    try:
        # Standard error is the journal's stream here, so each message carries its weight.
        err_path = os.path.join(tmp, "stderr.txt")
        with open(err_path, "w") as err_file:
            stream = os.fstat(err_file.fileno())
            run = subprocess.Popen([decoder, "--connect", f"127.0.0.1:{port}", "--log-dir",
                                    os.path.join(tmp, "log"), "--influx-url", server.url,
                                    "--influx-queue", os.path.join(tmp, "q"), "--influx-wait",
                                    "90", "-o", os.devnull], stderr=err_file,
                                   env=dict(os.environ, **ADMIN,
                                            JOURNAL_STREAM=f"{stream.st_dev}:{stream.st_ino}"))
            time.sleep(5)
            server.stop()
            time.sleep(20)
            server.start()
            run.wait(timeout=150)
        with open(err_path) as f:
            err = f.read()
        check(run.returncode == 0, err)
        times = server.times()
        check(len(times) == frames and len(set(times)) == frames,
              f"{len(times)} points for {frames} frames\n{err}")
        lines = err.splitlines()
        check(any(l.startswith("<4>") and "trying again" in l for l in lines), err)
        check(any(l.startswith("<6>") and "works again" in l for l in lines), err)
        print(f"{frames} frames, {len(times)} points after a 20 s outage")
    finally:
        stop(kiss)
        server.stop()


def queue_full_disk(tmp, decoder, _):
    """The queue on a full disk (a small tmpfs of the test's own): said, exit 1."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        raise Skip("needs root and unshare for a tmpfs of its own")
    names = logs(tmp)
    queue = os.path.join(tmp, "small")
    os.mkdir(queue)
    script = (f'mount -t tmpfs -o size=8k tmpfs "{queue}" && exec "{decoder}" --influx-url '
              f'"http://127.0.0.1:9/write?db=x" --influx-queue "{queue}/q" -o /dev/null '
              + " ".join(shlex.quote(n) for n in names))
    run = subprocess.run(["unshare", "-m", "sh", "-c", script], capture_output=True, text=True,
                         timeout=60)
    check(run.returncode == 1, run.stderr)
    check("could not be queued" in run.stderr and "No space left on device" in run.stderr,
          run.stderr)
    print(run.stderr.strip().splitlines()[-1])


def mqtt_files(tmp, decoder, subscriber):
    """Every record arrives once as its JSON line; the station's health is retained."""
    broker = Mosquitto(tmp)
    sub = Subscriber(subscriber, broker, "orsel/telemetry/#", "sub-files")
    try:
        names = logs(tmp)
        jsonl = decode(decoder, "--format", "jsonl", *names)
        run = decode(decoder, "--mqtt", f"mqtt://127.0.0.1:{broker.port}", "--station",
                     "testing", "--mqtt-queue", os.path.join(tmp, "q"), "-o", os.devnull, *names)
        check(run.returncode == 0, run.stderr)
        time.sleep(0.5)
        got = sub.messages()
        expected = [json.loads(line) for line in jsonl.stdout.splitlines()]
        check(got == expected, f"{len(got)} messages, {len(expected)} records")
        status = Subscriber(subscriber, broker, "orsel/status/testing", "sub-status")
        time.sleep(0.3)
        health = status.messages()
        status.stop()
        check(len(health) == 1 and health[0]["frames_heard"] == 122, health)
        # Made when the broker had just accepted the connection: no sink is said to be down.
        check(all(q["connected"] is not False for q in health[0]["queues"].values()), health)
        print(f"{len(got)} messages, each a JSON line; health {health[0]}")
    finally:
        sub.stop()
        broker.stop()


def mqtt_restart(tmp, decoder, subscriber):
    """mosquitto restarted during a live capture: the QoS 1 subscriber gets every record
    (duplicates counted)."""
    broker = Mosquitto(tmp)
    sub = Subscriber(subscriber, broker, "orsel/telemetry/testing", "sub-restart")
    frames = 150
    kiss, port = start_kiss(tmp, kiss_script(tmp, frames, 100), 120)
    try:
        run = subprocess.Popen([decoder, "--connect", f"127.0.0.1:{port}", "--log-dir",
                                os.path.join(tmp, "log"), "--mqtt",
                                f"mqtt://127.0.0.1:{broker.port}", "--station", "testing",
                                "--mqtt-queue", os.path.join(tmp, "q"), "--mqtt-wait", "60",
                                "-o", os.devnull], stderr=subprocess.PIPE, text=True)
        time.sleep(4)
        broker.stop()
        time.sleep(5)
        broker.start()
        _, err = run.communicate(timeout=150)
        check(run.returncode == 0, err)
        time.sleep(1)
        numbers = [m["record"] for m in sub.messages()]
        missing = set(range(1, frames + 1)) - set(numbers)
        duplicates = len(numbers) - len(set(numbers))
        check(not missing, f"records {sorted(missing)[:10]} missing\n{err}")
        check(len(set(numbers)) == frames, f"{len(set(numbers))} records, {frames} frames")
        print(f"{frames} frames, every record received; {duplicates} duplicates after the "
              "restart (QoS 1)")
    finally:
        stop(kiss)
        sub.stop()
        broker.stop()


def service_unit(tmp, decoder, _):
    """systemd-analyze verify passes on the unit (run with the orsel-decode built here)."""
    analyze = shutil.which("systemd-analyze")
    if not analyze:
        raise Skip("systemd-analyze is not installed")
    with open(os.path.join(SOURCE, "data", "service", "orsel-station.service")) as f:
        unit = f.read().replace("/usr/bin/orsel-decode", decoder)
    path = os.path.join(tmp, "orsel-station.service")
    with open(path, "w") as f:
        f.write(unit)
    run = subprocess.run([analyze, "verify", "--man=no", path], capture_output=True, text=True)
    check(run.returncode == 0 and "orsel-station" not in run.stderr, run.stderr)
    print("systemd-analyze verify: no complaint")


def service_notify(tmp, decoder, _):
    """READY after the first connection attempt, WATCHDOG from the receiving loop and the
    STATUS line, told to a datagram socket of the test's own."""
    import socket
    path = os.path.join(tmp, "notify")
    sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    sock.bind(path)
    sock.settimeout(1)
    script = os.path.join(tmp, "script")
    with open(script, "w") as f:
        f.write("frames 3 1\npause 1500\nclose\n")
    kiss, port = start_kiss(tmp, script, 30)
    try:
        run = subprocess.Popen([decoder, "--connect", f"127.0.0.1:{port}", "--log-dir",
                                os.path.join(tmp, "log"), "-o", os.devnull],
                               stderr=subprocess.PIPE, text=True,
                               env=dict(os.environ, NOTIFY_SOCKET=path, WATCHDOG_USEC="400000"))
        messages = []
        while True:
            try:
                messages.append(sock.recv(4096).decode())
            except socket.timeout:
                if run.poll() is not None:
                    break
        run.wait(timeout=30)
        check(run.returncode == 0, run.stderr.read())
        check(messages[0] == "READY=1", messages)
        watchdogs = sum(m.startswith("WATCHDOG=1") for m in messages)
        check(watchdogs >= 2, f"{watchdogs} WATCHDOG=1 in {messages}")
        statuses = [line for m in messages for line in m.split("\n") if line.startswith("STATUS=")]
        check("STATUS=connected, 3 frames today, 0 waiting" in statuses, statuses)
        print(f"READY=1 first, {watchdogs} WATCHDOG=1, statuses {statuses}")
    finally:
        stop(kiss)
        sock.close()


def live_stop_restart(tmp, decoder, subscriber):
    """A station with every sink on (the archive, SiDS, InfluxDB, MQTT) ended by SIGTERM, then
    SIGINT after a restart: each sink says its end line, the archive holds every frame of the
    daily log, and the retained health counts the day's frames and shows the SiDS queue."""
    influxd = Influxd(tmp)
    broker = Mosquitto(tmp)
    sids_log = os.path.join(tmp, "sids.log")
    sids = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(HERE), "forwarding",
                                                          "sids_server.py"),
                             "--log", sids_log, "--timeout", "120", "--reply", "200"],
                            stdout=subprocess.PIPE, text=True)
    sids_port = int(sids.stdout.readline())
    script = os.path.join(tmp, "script")
    with open(script, "w") as f:
        for _ in range(2):
            f.write("frames 1\npause 40\n" * 300 + "await-close\nclose\n")
    kiss, port = start_kiss(tmp, script, 120)
    log = os.path.join(tmp, "log")
    archive = os.path.join(tmp, "a.sqlite")
    args = [decoder, "--connect", f"127.0.0.1:{port}", "--log-dir", log, "--archive", archive,
            "--sids", f"http://127.0.0.1:{sids_port}/", "--norad-id", "51074", "--source",
            "DL1abc", "--latitude", "48.2", "--longitude", "16.4", "--sids-queue",
            os.path.join(tmp, "sq"), "--influx-url", influxd.url, "--influx-queue",
            os.path.join(tmp, "iq"), "--mqtt", f"mqtt://127.0.0.1:{broker.port}", "--station",
            "testing", "--mqtt-queue", os.path.join(tmp, "mq"), "-o", os.devnull]

    def logged():
        return sum(open(os.path.join(log, n), "rb").read().count(b" UTC\xc0")
                   for n in os.listdir(log))

    try:
        for sig in (signal.SIGTERM, signal.SIGINT):
            before = logged() if os.path.isdir(log) else 0
            run = subprocess.Popen(args, stderr=subprocess.PIPE, text=True,
                                   env=dict(os.environ, **ADMIN))
            while not os.path.isdir(log) or logged() < before + 20:
                time.sleep(0.05)
            run.send_signal(sig)
            _, err = run.communicate(timeout=30)
            check(run.returncode == 0, f"status {run.returncode}: {err}")
            heard = logged() - before
            for line in (f"archive: 1 new frames, {heard} new receptions" if before == 0 else
                         f"archive: 0 new frames, {heard} new receptions, 0 already archived",
                         f"{heard} frames forwarded to 127.0.0.1, 0 waiting",
                         f"{heard} records delivered to InfluxDB at 127.0.0.1, 0 waiting",
                         f"{heard} records delivered to the MQTT broker 127.0.0.1, 0 waiting"):
                check(line in err, f"{signal.Signals(sig).name}: no \"{line}\" in\n{err}")
        import sqlite3
        with sqlite3.connect(archive) as db:
            archived = db.execute("SELECT count(*) FROM receptions").fetchone()[0]
        check(archived == logged(), f"{archived} receptions archived, {logged()} logged")
        status = Subscriber(subscriber, broker, "orsel/status/testing", "sub-status")
        time.sleep(0.3)
        health = status.messages()
        status.stop()
        # Published at the second run's connection: the first run's frames are the day's.
        check(len(health) == 1 and health[0]["frames_heard"] >= logged() - heard, health)
        # The SiDS queue is listed; what waits in it depends on when the message was published
        # (a frame may still be on its way then).
        check(isinstance(health[0]["queues"].get("SiDS at 127.0.0.1", {}).get("waiting"), int),
              health)
        print(f"{logged()} frames logged and archived; health {health[0]}")
    finally:
        stop(kiss)
        stop(sids)
        broker.stop()
        influxd.stop()


CASES = {f.__name__: f for f in (influx_files, influx_partial, influx_outage, queue_full_disk,
                                 mqtt_files, mqtt_restart, service_unit, service_notify,
                                 live_stop_restart)}


def main():
    case, decoder, subscriber = sys.argv[1:4]
    with tempfile.TemporaryDirectory(prefix="push-") as tmp:
        try:
            CASES[case](tmp, decoder, subscriber)
        except Skip as why:
            print(f"SKIPPED: {why}")
            return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
