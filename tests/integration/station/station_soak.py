#!/usr/bin/python3
"""A seeded soak of tarvelctl station: units put on four fixtures played by tarvel-sim, each unit
under one fault drawn from the simulator's list (to every request or to one command, for a few
of them). Once a unit's record is written its simulator
is asked what it holds, and no record may disagree with it: the firmware and configuration after
are what the simulator holds, a PASS holds the whole image and the profile's configuration, a
SKIPPED unit its configuration and no update. The same seed repeats the same units and faults.

    station_soak.py TARVELCTL TARVEL_SIM IMAGE CONFIG SEED UNITS
"""

import json
import random
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import station_sims  # noqa: E402

FAULTS = ["silent", "delay", "bad-checksum", "wrong-code", "short", "lower-case", "noise",
          "split", "hangup-after"]
CODES = ["01", "05", "06", "11", "12", "13"]
FIXTURES = 4


def fault_words(rng):
    name = rng.choice(FAULTS)
    if name == "hangup-after":
        return f"hangup-after {rng.randint(0, 30)}"
    arg = {"delay": str(rng.choice([150, 250, 450])), "wrong-code": rng.choice(["7F", "81", "86"]),
           "short": str(rng.choice([0, 1, 2]))}.get(name, "")
    target = rng.choice(["all", f"code={rng.choice(CODES)}"])
    return f"{name} {arg} {target} count={rng.choice([1, 2, 3])}".replace("  ", " ")


def main():
    tarvelctl, sim_exe, image, config, seed, units = sys.argv[1:7]
    units = int(units)
    rng = random.Random(int(seed))
    sim_help = subprocess.run([sim_exe, "--help"], capture_output=True, text=True).stdout
    missing = [fault for fault in FAULTS if fault not in sim_help]
    if missing:
        print(f"FAIL the soak draws every fault the simulator knows; not in its --help: {missing}")
        return 1
    # Each unit's fault and version drawn up front, so that the seed alone decides them.
    # (A unit on the manifest's version is written again: every unit runs the whole profile.)
    plan = [(fault_words(rng), "1.3") for _ in range(units)]
    work = station_sims.scratch()
    shutil.copy(image, work / "image.bin")
    image_bytes = Path(image).read_bytes()
    wanted = station_sims.config_hex(json.loads(Path(config).read_text()))
    sims = station_sims.start_sims(sim_exe, work, FIXTURES)
    problems = []
    outcomes = {}
    lock = threading.Lock()
    started = time.monotonic()
    try:
        for sim in sims:
            sim.empty()
        profile = station_sims.write_profile(work, [s.link for s in sims], "1.3", "update",
                                             config=Path(config).resolve())
        station = station_sims.Station(tarvelctl, profile)
        queue = list(enumerate(plan))

        def fixture(sim):
            while True:
                with lock:
                    if not queue:
                        return
                    n, (fault, version) = queue.pop(0)
                unit = f"U{n:02d}"
                sim.place(version=version, fault=fault)
                asked = station.answer_prompt(sim.link, unit)
                record = asked and station.wait_record(lambda r: r["unit"]["id"] == unit,
                                                       timeout=40)
                if not record:
                    with lock:
                        problems.append(f"{unit} ({fault}, {version}): no record; the station's "
                                        f"last lines: {station.log[-4:]}")
                    return
                sim.ask("fault clear all")
                held = sim.holds()
                code = record["outcome"]["code"]
                wrong = []
                if record["unit"]["port"] != sim.link:
                    wrong.append(f"port {record['unit']['port']}")
                if record["firmware_after"] is not None and record["firmware_after"] != held["version"]:
                    wrong.append(f"firmware after {record['firmware_after']}, holds {held['version']}")
                after = station_sims.config_hex(record["config_after"])
                if after is not None and after != held["config"]:
                    wrong.append(f"config after {after}, holds {held['config']}")
                if code == "PASS" and (held["update"] != "complete" or held["image"] != image_bytes
                                       or held["config"] != wanted):
                    wrong.append(f"PASS, but holds update {held['update']}, config {held['config']}")
                if code == "SKIPPED" and (held["update"] != "idle" or held["config"] != wanted or
                                          version != "1.3"):
                    wrong.append(f"SKIPPED, but holds update {held['update']}, config {held['config']}")
                if code == "PASS" and version != "1.3":
                    wrong.append("PASS, but its version after the update is not the manifest's")
                with lock:
                    outcomes[code] = outcomes.get(code, 0) + 1
                    if wrong:
                        problems.append(f"{unit} ({fault}, on {version}) {code} "
                                        f"'{record['outcome']['text']}': {'; '.join(wrong)}")
                if not station.empty_and_seen(sim):
                    with lock:
                        problems.append(f"{unit}: the station did not see the fixture empty")

        threads = [threading.Thread(target=fixture, args=(sim,)) for sim in sims]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        status = station.end()
        records = station.records()
        if len(records) != units:
            problems.append(f"{len(records)} records for {units} units")
        print(f"station soak, seed {seed}: {units} units in {time.monotonic() - started:.1f} s, "
              f"outcomes {dict(sorted(outcomes.items()))}, station exit {status}")
    finally:
        station_sims.cleanup(sims, work)
    for problem in problems:
        print(f"FAIL {problem}")
    print(f"{len(problems)} records disagree with their simulator" if problems else
          "PASS every record agrees with what its simulator holds")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
