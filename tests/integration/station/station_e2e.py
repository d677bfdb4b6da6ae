#!/usr/bin/python3
"""tarvelctl station on fixtures played by tarvel-sim: units one after another and side by side,
a unit done again when it comes back, one whose line is lost mid-update, one already on the
version, and Ctrl-C once (the running unit finishes) and twice (it is interrupted and recorded
with what the repeater then holds); a trusted key in the profile: a good signature by Debian's
minisign passes, another key's or a changed image keeps the station from starting. Every record
is compared with what its simulator holds.

    station_e2e.py TARVELCTL TARVEL_SIM IMAGE CONFIG
"""

import hashlib
import json
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import station_sims  # noqa: E402

failures = []


def check(name, condition, detail=""):
    print(f"{'PASS' if condition else 'FAIL'} {name}{': ' + detail if detail and not condition else ''}",
          flush=True)
    if not condition:
        failures.append(name)


def agrees(record, sim):
    """The record says what the simulator holds."""
    held = sim.holds()
    problems = []
    if record["firmware_after"] is not None and record["firmware_after"] != held["version"]:
        problems.append(f"firmware {record['firmware_after']} vs {held['version']}")
    after = station_sims.config_hex(record["config_after"])
    if after is not None and after != held["config"]:
        problems.append(f"config {after} vs {held['config']}")
    return problems, held


def minisign(work, *args):
    subprocess.run(["minisign", *args], cwd=work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def signatures(tarvelctl, work, sim, config):
    """A profile with a trusted key: a unit passes with a good signature made by Debian's
    minisign; a signature by another key, or an image with a bit flipped after its manifest was
    made, keeps the station from starting, and nothing reaches the fixture."""
    minisign(work, "-G", "-W", "-p", "key.pub", "-s", "key.sec")
    minisign(work, "-G", "-W", "-p", "other.pub", "-s", "other.sec")
    image = work / "image.bin"
    signature = work / "image.bin.minisig"
    minisign(work, "-S", "-s", "key.sec", "-m", "image.bin", "-t", "version 1.3")
    good = signature.read_text()
    (work / "records.jsonl").unlink(missing_ok=True)
    profile = station_sims.write_profile(work, [sim.link], "1.3", "update", config=config,
                                         trusted_key=work / "key.pub")
    station = station_sims.Station(tarvelctl, profile, ["--units", "1"])
    sim.place()
    station.answer_prompt(sim.link, "S")
    record = station.wait_record(lambda r: r["unit"]["id"] == "S")
    status = station.end()
    check("signed image: PASS with the trusted key, its SHA-256 in the record",
          record is not None and record["outcome"]["code"] == "PASS" and status == 0 and
          record["image"]["sha256"] == hashlib.sha256(image.read_bytes()).hexdigest(),
          f"{record and record['outcome']} exit {status} {station.log[-3:]}")
    sim.empty()

    minisign(work, "-S", "-s", "other.sec", "-m", "image.bin", "-t", "version 1.3")
    refusals = [("a signature by another key", "was made with key")]
    original = image.read_bytes()
    for what, says in refusals + [("a bit flipped in the image", "the manifest says")]:
        (work / "records.jsonl").unlink(missing_ok=True)
        if what.startswith("a bit"):
            signature.write_text(good)
            image.write_bytes(original[:100] + bytes([original[100] ^ 0x10]) + original[101:])
        sim.place()  # a unit on the fixture, its request record empty
        run = subprocess.run([tarvelctl, "station", str(profile)], stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=30)
        requests = sim.requests()
        check(f"{what}: the station does not start, nothing sent, nothing recorded",
              run.returncode == 2 and says in run.stderr and "nothing was sent" in run.stderr and
              not requests and not (work / "records.jsonl").exists(),
              f"exit {run.returncode}: {run.stderr.strip()}; {len(requests)} requests")
    image.write_bytes(original)
    signature.unlink()


def main():
    tarvelctl, sim_exe, image, config = sys.argv[1:5]
    work = station_sims.scratch()
    shutil.copy(image, work / "image.bin")
    image_bytes = Path(image).read_bytes()
    wanted = station_sims.config_hex(__import__("json").loads(Path(config).read_text()))
    sims = station_sims.start_sims(sim_exe, work, 2)
    paced = station_sims.Sim(sim_exe, work, "paced", ["--pace"])
    try:
        for sim in sims + [paced]:
            sim.empty()
        profile = station_sims.write_profile(work, [s.link for s in sims], "1.3", "update",
                                             config=Path(config).resolve())
        station = station_sims.Station(tarvelctl, profile)

        # A unit, then the same unit again once it has been taken off and put back.
        for run in (1, 2):
            sims[0].place()
            station.answer_prompt(sims[0].link, "A")
            record = station.wait_record(lambda r, n=run: r["unit"]["id"] == "A" and
                                         len([x for x in station.records()
                                              if x["unit"]["id"] == "A"]) >= n)
            check(f"unit A, run {run}: recorded", record is not None, "\n".join(station.log[-5:]))
            if record is None:
                return 1
            problems, held = agrees(record, sims[0])
            check(f"unit A, run {run}: PASS, and the simulator holds the image and the "
                  "configuration", record["outcome"]["code"] == "PASS" and not problems and
                  held["image"] == image_bytes and held["config"] == wanted,
                  f"{record['outcome']} {problems}")
            check(f"unit A, run {run}: the station sees the fixture empty",
                  station.empty_and_seen(sims[0]), "\n".join(station.log[-5:]))

        # The line lost during the update (the simulator hangs up after its eighth reply: the probe,
        # two version reads, the update's start and four blocks).
        sims[1].place(fault="hangup-after 8")
        station.answer_prompt(sims[1].link, "B")
        record = station.wait_record(lambda r: r["unit"]["id"] == "B")
        check("unit B: the line lost mid-update is an ERROR with that reason",
              record is not None and record["outcome"]["code"] == "ERROR" and
              record["outcome"]["reason"] == "line-lost" and
              "the line was lost during the update" in record["outcome"]["text"],
              str(record and record["outcome"]))
        if record:
            problems, held = agrees(record, sims[1])
            check("unit B: the record agrees with the simulator", not problems and
                  held["update"] != "complete", f"{problems} {held['update']}")
        # Back on the fixture: done again, and it passes.
        sims[1].place()
        station.answer_prompt(sims[1].link, "B")
        record = station.wait_record(lambda r: r["unit"]["id"] == "B" and
                                     r["outcome"]["code"] != "ERROR")
        check("unit B back: PASS", record is not None and record["outcome"]["code"] == "PASS",
              str(record and record["outcome"]))
        status = station.end()
        check("the station ends at the end of its ids, exit status 1 for unit B's error",
              status == 1, f"exit {status}")

        # The station's records are the ones `records` sums up and `config apply --from-record`
        # puts a unit's configuration back from.
        summary = subprocess.run([tarvelctl, "records", "--json", str(station.records_path)],
                                 capture_output=True, text=True, timeout=30)
        summed = json.loads(summary.stdout) if summary.returncode == 0 else {}
        check("records sums up the station's records",
              summed.get("per_outcome") == {"PASS": 3, "ERROR": 1} and
              [f["unit"] for f in summed.get("failures", [])] == ["B"],
              f"exit {summary.returncode}: {summary.stdout.strip()} {summary.stderr.strip()}")
        before = station_sims.config_hex(station.records()[-1]["config_before"])
        sims[1].place()
        sims[1].ask(f"config {wanted}")  # as the station left it
        put_back = subprocess.run([tarvelctl, "-p", sims[1].link, "config", "apply",
                                   "--from-record", str(station.records_path), "--unit", "B"],
                                  capture_output=True, text=True, timeout=30)
        check("config apply --from-record puts unit B's configuration before back",
              put_back.returncode == 0 and before not in (None, wanted) and
              sims[1].holds()["config"] == before,
              f"exit {put_back.returncode}: {put_back.stderr.strip()}")

        # Already on the version: skipped, the configuration still written and verified.
        for sim in sims:
            sim.empty()
        (work / "records.jsonl").unlink()
        profile = station_sims.write_profile(work, [sims[0].link], "1.3", "skip",
                                             config=Path(config).resolve())
        station = station_sims.Station(tarvelctl, profile)
        sims[0].place()
        station.answer_prompt(sims[0].link, "C")
        record = station.wait_record(lambda r: r["unit"]["id"] == "C")
        problems, held = agrees(record, sims[0]) if record else (["no record"], {})
        check("unit C already on 1.3: SKIPPED, nothing written but its configuration",
              record is not None and record["outcome"]["code"] == "SKIPPED" and not problems and
              held["update"] == "idle" and held["config"] == wanted,
              f"{record and record['outcome']} {problems}")
        station.end()

        # Ctrl-C once during a paced update: the unit goes on to its end, no new unit is taken;
        # twice: the running unit is interrupted and recorded with what the repeater holds.
        for presses, outcome in ((1, "PASS"), (2, "INTERRUPTED")):
            (work / "records.jsonl").unlink(missing_ok=True)
            profile = station_sims.write_profile(work, [paced.link], "1.3", "update",
                                                 config=Path(config).resolve())
            station = station_sims.Station(tarvelctl, profile)
            paced.place()
            station.answer_prompt(paced.link, f"D{presses}")
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and not any("writing 2" in line
                                                          for line in station.log):
                time.sleep(0.02)
            for _ in range(presses):
                station.proc.send_signal(signal.SIGINT)
                time.sleep(0.2)
            try:
                status = station.proc.wait(30)
            except Exception:
                station.proc.kill()
                status = None
            records = station.records()
            check(f"Ctrl-C x{presses}: one record, {outcome}, exit status 130",
                  len(records) == 1 and records[0]["outcome"]["code"] == outcome and
                  status == 130, f"{[r['outcome'] for r in records]} exit {status}")
            if records:
                problems, held = agrees(records[0], paced)
                check(f"Ctrl-C x{presses}: the record agrees with the simulator",
                      not problems and records[0]["firmware_after"] is not None, str(problems))
            station.end()

        for sim in sims:
            sim.empty()
        signatures(tarvelctl, work, sims[0], Path(config).resolve())
    finally:
        for sim in sims + [paced]:
            sim.stop()
        station_sims.cleanup([], work)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
