#!/usr/bin/python3
"""tarvelctl station on fixtures played by tarvel-sim: units one after another and side by side,
a unit done again when it comes back, one whose line is lost mid-update, one already on the
version, and Ctrl-C once (the running unit finishes) and twice (it is interrupted and recorded
with what the repeater then holds). Every record is compared with what its simulator holds.

    station_e2e.py TARVELCTL TARVEL_SIM IMAGE CONFIG
"""

import shutil
import signal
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
            sims[0].empty()
            time.sleep(2.0)  # the station sees the fixture empty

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
    finally:
        for sim in sims + [paced]:
            sim.stop()
        station_sims.cleanup([], work)
    print(f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
