#!/usr/bin/env python3
"""A real Prometheus scraping tarvelctl exporter over three simulated repeaters.

Debian's prometheus runs on 127.0.0.1 (a free port, storage in a scratch folder) with a 1 s scrape
and evaluation interval and the alerting rules the package ships, on the scrape configuration of
docs/exporter.md as a plant engineer would copy it (only the addresses, the targets and the
interval changed); the exporter serves two repeaters on /metrics (-p) and one through /probe
(--allow), and the probe job also lists a path the exporter may not open. Each simulator's buses run a
scenario; what the simulators report through their control channels is the reference:

- r1: CAN0 traffic at 800 frames/s (forwarded onto CAN1), every moving counter 20 s below 2^32,
  so that it wraps while Prometheus watches;
- r2: CAN0 noise, CAN1 alone on its bus (errors, TX warnings, bus-off events);
- r3: both buses quiet, its counters set through the control channel (one 6 below 2^32, then
  past it), probed.

Checked through Prometheus's HTTP API: r3's counters equal the simulator's, and past the wrap the
running total; rate() of every counter that moves matches the simulator's own rate within 5 %;
increase() over a window that holds the wrap matches too, with no counter reset; r3 stopped
(SIGSTOP, a repeater that hangs) reads tarvel_repeater_up 0, and 1 again once it goes on, and so
does r3 when it hangs up its line (a new pseudo-terminal behind its link); the
bus-off alert fires for r2's CAN1 and for nothing else; each probe target is an instance of its
own, the forbidden one down. Every wait polls for its condition with a
deadline: nothing depends on how fast this machine is.

    prometheus_stage.py BUILD_DIR [WORK_DIR]

WORK_DIR (emptied first; a temporary folder without it) keeps Prometheus's configuration, its
storage and log, and the exporter's log.
"""
import json
import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

import yaml

ROOT = pathlib.Path(__file__).resolve().parents[2]
WRAP = 1 << 32
NAMES = [
    ("tarvel_can_frames_total", "can0", "tx"), ("tarvel_can_frames_total", "can0", "rx"),
    ("tarvel_can_errors_total", "can0", None), ("tarvel_can_bus_off_total", "can0", None),
    ("tarvel_can_warnings_total", "can0", "tx"), ("tarvel_can_warnings_total", "can0", "rx"),
    ("tarvel_can_frames_total", "can1", "tx"), ("tarvel_can_frames_total", "can1", "rx"),
    ("tarvel_can_errors_total", "can1", None), ("tarvel_can_bus_off_total", "can1", None),
    ("tarvel_can_warnings_total", "can1", "tx"), ("tarvel_can_warnings_total", "can1", "rx"),
]
failures = []


def step(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", flush=True)


def check(condition, text):
    if condition:
        print(f"  ok   {text}", flush=True)
    else:
        print(f"  FAIL {text}", flush=True)
        failures.append(text)
    return condition


def wait_until(what, condition, timeout=30.0, pause=0.25):
    """condition() until it gives something true, or None after the timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            print(f"  (gave up waiting for {what} after {timeout:.0f} s)", flush=True)
            return None
        time.sleep(pause)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Simulator:
    def __init__(self, sim, link, args):
        self.link = str(link)
        self.process = subprocess.Popen([sim, "--link", self.link, "--control", "0", *args],
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.process.stdout.readline()
        port = int(self.process.stdout.readline())
        self.control = socket.create_connection(("127.0.0.1", port))
        self.reader = self.control.makefile("r")

    def command(self, line):
        self.control.sendall((line + "\n").encode())
        return self.reader.readline().strip()

    def counters(self):
        """The twelve counters as the repeater counts them (unsigned), and when they were read."""
        answer = self.command("counters")
        at = time.time()
        fields = answer.split()
        assert fields[0] == "ok" and len(fields) == 13, answer
        return [int(v) % WRAP for v in fields[1:]], at

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGCONT)
            self.process.terminate()
            self.process.wait(timeout=10)


class Prometheus:
    def __init__(self, url):
        self.url = url

    def get(self, path, **params):
        query = urllib.parse.urlencode(params)
        with urllib.request.urlopen(f"{self.url}{path}?{query}", timeout=10) as response:
            document = json.load(response)
        assert document["status"] == "success", document
        return document["data"]

    def query(self, expression, at=None):
        """{labels as a sorted tuple: value} of an instant query."""
        params = {"query": expression}
        if at is not None:
            params["time"] = f"{at:.3f}"
        data = self.get("/api/v1/query", **params)
        return {tuple(sorted(r["metric"].items())): float(r["value"][1]) for r in data["result"]}

    def one(self, expression, at=None):
        """The value of a query that gives one series, or None."""
        result = self.query(expression, at)
        return next(iter(result.values())) if len(result) == 1 else None


def guide_scrape_config(exporter, probe_targets, rules):
    """The guide's scrape configuration, with this stage's exporter, probe targets and rules."""
    guide = (ROOT / "docs/exporter.md").read_text()
    match = re.search(r"Into `prometheus.yml`.*?```yaml\n(.*?)```", guide, re.S)
    assert match, "docs/exporter.md has no prometheus.yml block"
    config = yaml.safe_load(match.group(1))
    config["global"] = {"scrape_interval": "1s", "scrape_timeout": "1s", "evaluation_interval": "1s"}
    config["rule_files"] = [str(rules)]
    jobs = {job["job_name"]: job for job in config["scrape_configs"]}
    assert set(jobs) == {"tarvel", "tarvel-probe"}, sorted(jobs)
    for job in jobs.values():
        job.pop("scrape_interval", None)  # the global 1 s instead of 15 s
    jobs["tarvel"]["static_configs"] = [{"targets": [exporter]}]
    jobs["tarvel-probe"]["static_configs"] = [{"targets": probe_targets}]
    to_exporter = [r for r in jobs["tarvel-probe"]["relabel_configs"] if r.get("target_label") == "__address__"]
    assert len(to_exporter) == 1, jobs["tarvel-probe"]["relabel_configs"]
    to_exporter[0]["replacement"] = exporter
    return yaml.safe_dump(config, sort_keys=False)


def selector(repeater, name, channel, direction):
    labels = f'repeater="{repeater}",channel="{channel}"'
    if direction:
        labels += f',direction="{direction}"'
    return f"{name}{{{labels}}}"


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    rules = ROOT / "packaging/prometheus/tarvel-rules.yml"
    sim_path = str(build / "sim/tarvel-sim")
    tarvelctl = str(build / "cli/tarvelctl")
    prometheus_path = "/usr/bin/prometheus"
    for program in (sim_path, tarvelctl, prometheus_path):
        if not os.access(program, os.X_OK):
            print(f"{program} is missing", file=sys.stderr)
            return 1

    if len(sys.argv) > 2:
        work = pathlib.Path(sys.argv[2]).resolve()
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
    else:
        work = pathlib.Path(tempfile.mkdtemp(prefix="tarvel-prometheus-"))
    step(f"work folder {work}")
    started = []
    try:
        sims = {
            "r1": Simulator(sim_path, work / "r1", ["--bus", "can0 traffic 800", "--bus", "near-wrap 20"]),
            "r2": Simulator(sim_path, work / "r2", ["--bus", "can0 noise 500", "--bus", "can1 alone"]),
            "r3": Simulator(sim_path, work / "r3", [
                "--bus", "quiet", "--counters", "11 22 4294967290 33 44 55 66 77 88 99 111 122"]),
        }
        started.extend(sims.values())
        wrap_at = time.time() + 20  # r1's moving counters pass 2^32 then
        r1, r2, r3 = (sims[k].link for k in ("r1", "r2", "r3"))

        exporter_log = open(work / "exporter.log", "w")
        exporter = subprocess.Popen(
            [tarvelctl, "-p", r1, "-p", r2, "exporter", "--listen", "127.0.0.1:0", "--allow", r3],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        started.append(exporter)
        listening = None
        for line in exporter.stderr:
            exporter_log.write(line)
            exporter_log.flush()
            match = re.search(r"listening on http://127\.0\.0\.1:(\d+)/", line)
            if match:
                listening = int(match.group(1))
                break
        if not check(listening is not None, "the exporter listens"):
            return 1
        exporter_lines = []

        def drain():
            for line in exporter.stderr:
                exporter_lines.append(line)
                exporter_log.write(line)
                exporter_log.flush()
        threading.Thread(target=drain, daemon=True).start()
        exporter_url = f"http://127.0.0.1:{listening}"

        with urllib.request.urlopen(exporter_url + "/metrics", timeout=10) as response:
            metrics = response.read()
        # promtool's linter would have bit rates in bytes; the metric keeps the bits a CAN bus is
        # measured in, and that is the one remark it may make.
        lint = subprocess.run(["promtool", "check", "metrics"], input=metrics, capture_output=True)
        remarks = [line for line in (lint.stdout + lint.stderr).decode().splitlines()
                   if line.strip() and 'bit_rate_bits_per_second use base unit "bytes"' not in line]
        check(not remarks, "promtool check metrics takes /metrics" + "".join("\n    " + r for r in remarks))

        config = work / "prometheus.yml"
        forbidden = str(work / "not-allowed")
        config.write_text(guide_scrape_config(f"127.0.0.1:{listening}", [r3, forbidden], rules))
        prometheus = None
        for attempt in range(3):
            port = free_port()
            prometheus_log = open(work / f"prometheus-{attempt}.log", "w")
            prometheus = subprocess.Popen(
                [prometheus_path, f"--config.file={config}", f"--storage.tsdb.path={work}/tsdb-{attempt}",
                 f"--web.listen-address=127.0.0.1:{port}", "--log.level=warn"],
                stdout=prometheus_log, stderr=subprocess.STDOUT)
            started.append(prometheus)
            url = f"http://127.0.0.1:{port}"

            def ready():
                if prometheus.poll() is not None:
                    return "ended"
                try:
                    with urllib.request.urlopen(url + "/-/ready", timeout=2) as response:
                        return "ready" if response.status == 200 else None
                except OSError:
                    return None
            if wait_until("Prometheus to be ready", ready, timeout=60) == "ready":
                break
            prometheus.terminate()  # the port was taken meanwhile: another one
        if not check(prometheus.poll() is None, f"Prometheus runs on {url}"):
            return 1
        api = Prometheus(url)

        step("every repeater up")
        for repeater in (r1, r2, r3):
            check(wait_until(f"{repeater} up", lambda r=repeater: api.one(f'tarvel_repeater_up{{repeater="{r}"}}') == 1),
                  f"tarvel_repeater_up{{repeater={repeater}}} is 1")

        step("each probe target an instance of its own")

        def probe_ups():
            found = {dict(labels)["instance"]: value
                     for labels, value in api.query('up{job="tarvel-probe"}').items()}
            return found if len(found) == 2 else None
        probes = wait_until("both probe targets scraped", probe_ups) or {}
        check(probes == {r3: 1, forbidden: 0},
              f"up of the probe job: {probes} ({r3} up, {forbidden} refused)")

        step("r3's counters as its simulator counts them, and past the wrap the running total")
        values, _ = sims["r3"].counters()
        for k, (name, channel, direction) in enumerate(NAMES):
            got = wait_until(f"{name} of r3", lambda: api.one(selector(r3, name, channel, direction)) is not None and
                             api.one(selector(r3, name, channel, direction)))
            check(got == values[k], f"{selector('r3', name, channel, direction)} = {got} (simulator {values[k]})")
        wrapped = [11, 22, 5, 33, 44, 55, 66, 77, 88, 99, 111, 122]  # CAN0 errors 11 on, past 2^32
        sims["r3"].command("counters " + " ".join(map(str, wrapped)))
        errors = selector(r3, "tarvel_can_errors_total", "can0", None)
        total = wait_until("r3's wrap", lambda: (api.one(errors) or 0) > WRAP - 6 and api.one(errors))
        check(total == WRAP + 5, f"r3 CAN0 errors after the wrap: {total} (running total {WRAP + 5})")
        check(api.one(f"resets({errors}[1m])") == 0, "no counter reset at the wrap")
        others = api.query(f'{{repeater="{r3}",__name__=~"tarvel_can_.*",channel="can1"}}')
        check(sorted(others.values()) == sorted(float(v) for v in wrapped[6:]),
              f"r3's CAN1 counters stay {wrapped[6:]}")

        step("rate() against each simulator's own rate, over 15 s")
        window = 15
        before = {k: sims[k].counters() for k in ("r1", "r2")}
        time.sleep(window)
        after = {k: sims[k].counters() for k in ("r1", "r2")}
        for key, repeater in (("r1", r1), ("r2", r2)):
            (v0, t0), (v1, t1) = before[key], after[key]
            for k, (name, channel, direction) in enumerate(NAMES):
                sim_rate = ((v1[k] - v0[k]) % WRAP) / (t1 - t0)
                if sim_rate < 1:
                    continue  # still: nothing to compare a rate with
                # The sample Prometheus has for t1 may be up to a scrape older: ask a second later,
                # once that second has passed.
                at = t1 + 1.0
                wait_until("the window's end", lambda: time.time() > at + 1.5, timeout=10)
                got = api.one(f"rate({selector(repeater, name, channel, direction)}[{window}s])", at)
                check(got is not None and abs(got - sim_rate) <= 0.05 * sim_rate,
                      f"{key} {name} {channel} {direction or ''}: rate {got and round(got, 1)}/s, "
                      f"simulator {sim_rate:.1f}/s")

        step("increase() over r1's wrap")
        rx = selector(r1, "tarvel_can_frames_total", "can0", "rx")
        wait_until("r1's wrap", lambda: (api.one(rx) or 0) > WRAP, timeout=40)
        at = max(wrap_at + 7, time.time())
        wait_until("Prometheus to have samples past the window", lambda: time.time() > at + 2, timeout=20)
        increase = api.one(f"increase({rx}[{window}s])", at)
        check(increase is not None and abs(increase - 800 * window) <= 0.05 * 800 * window,
              f"increase over the wrap: {increase and round(increase)} (800/s for {window} s: {800 * window})")
        check(api.one(f"resets({rx}[{window}s])", at) == 0, "no counter reset at r1's wrap")
        check((api.one(rx, at) or 0) > WRAP, "r1's CAN0 RX total goes on past 2^32")

        step("the bus-off alert for r2's CAN1, alone on its bus")

        def firing():
            alerts = api.get("/api/v1/alerts")["alerts"]
            return [a["labels"] for a in alerts if a["state"] == "firing" and a["labels"]["alertname"] == "TarvelBusOffRising"]
        fired = wait_until("TarvelBusOffRising", firing, timeout=30)
        check(fired is not None and any(a.get("repeater") == r2 and a.get("channel") == "can1" for a in fired),
              f"TarvelBusOffRising fires for r2 can1: {fired}")
        check(fired is not None and all(a.get("repeater") == r2 and a.get("channel") == "can1" for a in fired),
              "and for nothing else")

        step("r3 hangs (SIGSTOP), and goes on (SIGCONT)")
        up = f'tarvel_repeater_up{{repeater="{r3}"}}'
        os.kill(sims["r3"].process.pid, signal.SIGSTOP)
        check(wait_until("r3 down", lambda: api.one(up) == 0) is not None, "tarvel_repeater_up of r3 is 0")
        check(any(r3 in line and "down" in line for line in exporter_lines), "the exporter's log says why")
        os.kill(sims["r3"].process.pid, signal.SIGCONT)
        check(wait_until("r3 up again", lambda: api.one(up) == 1) is not None, "and 1 again once it goes on")
        check(api.one(errors) == WRAP + 5, "its totals go on where they were")

        step("r3 hangs up its line instead of answering, and is read again on the new one")
        check(wait_until("r3 up for 10 s", lambda: api.one(f"min_over_time({up}[10s])") == 1) is not None,
              "r3 up for 10 s before")
        old_line = os.readlink(r3)
        answer = sims["r3"].command("fault set hangup-after 0 code=03")
        check(answer.startswith("ok"), f"the simulator takes the fault: {answer}")
        check(wait_until("r3 down after its hang-up", lambda: api.one(f"min_over_time({up}[10s])") == 0) is not None,
              "tarvel_repeater_up of r3 is 0 for the scrape whose line went")
        check(any(r3 in line and "has gone" in line for line in exporter_lines),
              "the exporter's log says the line went")
        check(wait_until("r3 up on its new line", lambda: api.one(up) == 1 and os.readlink(r3) != old_line) is not None,
              f"and 1 again on its new line ({old_line} -> {os.readlink(r3)})")
        check(api.one(errors) == WRAP + 5, "its totals go on where they were")
    finally:
        for process in reversed(started):
            if isinstance(process, Simulator):
                process.stop()
            elif process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
    if failures:
        for log in sorted(work.glob("*.log")):
            print(f"---- {log.name} (its end)", file=sys.stderr)
            print("".join(log.read_text(errors="replace").splitlines(True)[-20:]), file=sys.stderr)
        print(f"{len(failures)} checks failed; logs in {work}", file=sys.stderr)
        return 1
    print(f"all checks passed; logs in {work}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
