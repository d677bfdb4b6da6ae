"""The Python module's two figures, against tarvel-sim:

1. Eight repeaters from eight threads against one from one: each thread runs whole updates of
   the carried image on its own paced simulator (the line's real time at 115200 bit/s), so the
   calls spend their time waiting on the line with the GIL released. The goal: at most 1.1 x.
2. One call's cost: rep.version() on an open repeater, a Repeater opened, asked and closed, and a
   `tarvelctl --json -p PORT version` subprocess doing the same, on an unpaced simulator.

    python_bench.py [--benchmark_min_time=S] [--benchmark_filter=REGEX]

(the arguments of Google Benchmark's programs, which scripts/bench.sh and CTest pass; a min_time
below 1 s is CTest's brief run: fewer rounds). Needs TARVEL_SIM and TARVELCTL, and the module on
PYTHONPATH.
"""

from __future__ import annotations

import os
import re
import statistics
import subprocess
import sys
import threading
import time

import tarvel
from tarvel.testing import start_simulator

THREADS = 8


def parse_arguments(arguments):
    brief, pattern = False, "."
    for argument in arguments:
        if argument.startswith("--benchmark_min_time="):
            brief = float(argument.split("=", 1)[1].rstrip("s")) < 1
        elif argument.startswith("--benchmark_filter="):
            pattern = argument.split("=", 1)[1]
    return brief, re.compile(pattern)


def updates(port: str, count: int) -> None:
    with tarvel.Repeater(port) as rep:
        for _ in range(count):
            rep.update()


def threads_against_one(brief: bool) -> None:
    count = 1 if brief else 3
    sims = [start_simulator("--pace") for _ in range(THREADS)]
    try:
        start = time.perf_counter()
        updates(sims[0].port, count)
        one = time.perf_counter() - start

        workers = [threading.Thread(target=updates, args=(sim.port, count)) for sim in sims]
        start = time.perf_counter()
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join()
        eight = time.perf_counter() - start
    finally:
        for sim in sims:
            sim.close()
    ratio = eight / one
    print(f"threads: {count} update(s) of {len(tarvel.carried_image())} bytes, paced: "
          f"1 repeater {one:.3f} s, {THREADS} repeaters from {THREADS} threads {eight:.3f} s: "
          f"{ratio:.3f} x one (goal: at most 1.1 x, {'met' if ratio <= 1.1 else 'NOT met'})")


def median_seconds(call, rounds: int) -> float:
    samples = []
    for _ in range(rounds):
        start = time.perf_counter()
        call()
        samples.append(time.perf_counter() - start)
    return statistics.median(samples)


def call_cost(brief: bool) -> None:
    rounds = 20 if brief else 200
    tool = os.environ["TARVELCTL"]
    sim = start_simulator()
    try:
        with tarvel.Repeater(sim.port) as rep:
            open_call = median_seconds(rep.version, rounds * 5)

        def fresh() -> None:
            with tarvel.Repeater(sim.port) as rep:
                rep.version()

        fresh_call = median_seconds(fresh, rounds)

        def subprocess_call() -> None:
            done = subprocess.run([tool, "--json", "-p", sim.port, "version"],
                                  capture_output=True, text=True, check=True)
            assert '"major": 1' in done.stdout

        tool_call = median_seconds(subprocess_call, rounds)
    finally:
        sim.close()
    print(f"call: rep.version() {open_call * 1e6:.0f} us; Repeater opened, version(), closed "
          f"{fresh_call * 1e6:.0f} us; tarvelctl --json version subprocess "
          f"{tool_call * 1e6:.0f} us ({tool_call / open_call:.0f} x the open call, "
          f"{tool_call / fresh_call:.1f} x the fresh one); medians of {rounds} rounds")


def main() -> int:
    brief, pattern = parse_arguments(sys.argv[1:])
    for name, bench in (("threads", threads_against_one), ("call", call_cost)):
        if pattern.search(name):
            bench(brief)
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
