#!/usr/bin/python3
"""Recomputes the bus judgement and the best-codes search in exact fractions and compares them
with the program's own, on three buses.

Usage: check_bus_timing.py DUMP_PROGRAM

For each bus the dump program (see bus_timing_dump.cpp) writes the judgement of every entry of
the bit-rate table and the best codes of every rate, both at the CiA sample point and at each
whole-percent sample point of the table. Here the same is worked out from the bit-timing
formulas with times in seconds as fractions, without the program's integer shortcuts, and every
line must agree.
"""
import math
import subprocess
import sys
from collections import defaultdict
from fractions import Fraction

CLOCK_HZ = 48_000_000
PS = Fraction(1, 10**12)

# length (m), cable delay (s/m), node delay (s), SJW (quanta), oscillator tolerance (fraction)
BUSES = [
    (Fraction(0), 5000 * PS, 250_000 * PS, 1, Fraction(1, 1000)),
    (Fraction(40), 5500 * PS, 80_000 * PS, 2, Fraction(5, 10_000)),
    (Fraction(1305, 10), 5000 * PS, 250_000 * PS, 4, Fraction(3, 1000)),
]


def dump_arguments(bus):
    length, cable, node, sjw, oscillator = bus
    return [str(int(length * 1000)), str(int(cable / PS)), str(int(node / PS)), str(sjw),
            str(int(oscillator * 10**6))]


def combinations():
    """Every code combination the controller takes, with its truncated rate and sample point."""
    for p in range(256):
        for a in range(8):
            for b in range(8):
                for c in range(8):
                    nbt = a + b + c + 4
                    if a + b < 2 or c < 1 or nbt < 8:
                        continue
                    kbps = CLOCK_HZ // (nbt * (p + 1)) // 1000
                    if 1 <= kbps <= 1000:
                        yield p, a, b, c, nbt, kbps, (100 * (a + b + 3)) // nbt


def tolerance(nbt, ps1, ps2, sjw):
    if ps1 < 1:
        return Fraction(0), 0
    jump = min(sjw, ps1, ps2)
    return min(Fraction(min(ps1, ps2), 2 * (13 * nbt - ps2)), Fraction(jump, 20 * nbt)), jump


def judge(p, a, b, c, kbps, bus, with_longest_bus):
    length, cable, node, sjw, oscillator = bus
    nbt = a + b + c + 4
    tq = Fraction(p + 1, CLOCK_HZ)
    before = (a + 1) + (b + 1)
    ps2 = c + 1
    nprop = math.ceil(2 * (length * cable + node) / tq)
    ps1 = before - nprop
    df, jump = tolerance(nbt, ps1, ps2, sjw)
    nominal = kbps * 1000
    error = abs(Fraction(CLOCK_HZ, nbt * (p + 1)) - nominal) / nominal
    needed = error + oscillator
    if ps1 < 1:
        verdict = 1
    elif error > df:
        verdict = 2
    elif needed > df:
        verdict = 3
    else:
        verdict = 0
    longest = -1
    for quanta in range(before - 1 if with_longest_bus else -1, -1, -1):
        if tolerance(nbt, before - quanta, ps2, sjw)[0] >= needed:
            metres = (quanta * tq / 2 - node) / cable
            if metres >= 0:
                longest = math.floor(metres * 10)
            break
    return {"nprop": nprop, "ps1": ps1, "ps2": ps2, "sjw": jump, "df": df, "error": error,
            "needed": needed, "verdict": verdict, "max_dm": longest}


def cia(kbps):
    if kbps <= 500:
        return Fraction(175, 2)
    return Fraction(80) if kbps <= 800 else Fraction(75)


def search_key(candidate, target):
    p, a, b, c, nbt, j = candidate
    return (j["verdict"] != 0, abs(j["sample_point"] - target), j["order"])


def check_bus(program, bus, combos, table_codes):
    failures = []
    by_rate = defaultdict(list)
    by_rate_pct = defaultdict(list)
    judged = {}
    for p, a, b, c, nbt, kbps, pct in combos:
        # The longest bus only for the table's entries: the search does not look at it.
        j = judge(p, a, b, c, kbps, bus, (p, a, b, c) in table_codes)
        j["sample_point"] = Fraction(100 * (a + b + 3), nbt)
        # After the sample point: the largest margin, the smallest rate error, the smaller
        # prescaler, the longer phase 1.
        j["order"] = (-(j["df"] - j["needed"]), j["error"], p, -b)
        judged[(p, a, b, c)] = j
        by_rate[kbps].append((pct, (p, a, b, c, nbt, j)))
        by_rate_pct[(kbps, pct)].append((p, a, b, c, nbt, j))

    output = subprocess.run([program] + dump_arguments(bus), check=True, capture_output=True,
                            text=True).stdout
    entries = bests = 0
    rates_seen = set()
    for line in output.splitlines():
        fields = line.split(",")
        kind, values = fields[0], [int(v) for v in fields[1:]]
        if kind == "entry":
            entries += 1
            kbps, pct, p, a, b, c, nprop, ps1, ps2, sjw, df_num, df_den, verdict, max_dm = values
            j = judged[(p, a, b, c)]
            got = {"nprop": nprop, "ps1": ps1, "ps2": ps2, "sjw": sjw,
                   "df": Fraction(df_num, df_den), "verdict": verdict, "max_dm": max_dm}
            want = {k: j[k] for k in got}
            if got != want:
                failures.append(f"{line}: reference {want}")
        elif kind == "best":
            bests += 1
            kbps, asked, p, a, b, c, verdict = values
            if asked == 0:
                candidates = [cand for _, cand in by_rate[kbps]]
            else:
                candidates = by_rate_pct[(kbps, asked)]
            target = cia(kbps) if asked == 0 else Fraction(asked)
            best = min(candidates, key=lambda cand: search_key(cand, target))
            if (best[:4], best[5]["verdict"]) != ((p, a, b, c), verdict):
                failures.append(f"{line}: reference {best[:4]} verdict {best[5]['verdict']}")
            if asked == 0:
                rates_seen.add(kbps)
        else:
            failures.append(f"unexpected line {line}")
    if entries != 5252:
        failures.append(f"{entries} entries judged, the table has 5252")
    if rates_seen != set(by_rate):
        failures.append(f"best codes for {len(rates_seen)} rates, the reference has {len(by_rate)}")
    suits = sum(1 for line in output.splitlines() if line.startswith("entry,") and
                line.split(",")[13] == "0")
    print(f"bus {dump_arguments(bus)}: {entries} entries ({suits} suit), {bests} searches")
    return failures


def main():
    combos = list(combinations())
    # The table's entries as the dump names them; the reference for the table itself is
    # check_bit_rate_table.py.
    first = subprocess.run([sys.argv[1]] + dump_arguments(BUSES[0]), check=True,
                           capture_output=True, text=True).stdout
    table_codes = {tuple(int(v) for v in line.split(",")[3:7]) for line in first.splitlines()
                   if line.startswith("entry,")}
    failures = []
    for bus in BUSES:
        failures += check_bus(sys.argv[1], bus, combos, table_codes)
    for failure in failures[:20]:
        print(failure)
    if failures:
        print(f"{len(failures)} disagreements")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
