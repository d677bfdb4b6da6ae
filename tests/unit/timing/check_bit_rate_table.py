#!/usr/bin/python3
"""Recomputes the bit-rate table with python-can's BitTiming and compares it with a CSV dump.

Usage: check_bit_rate_table.py DUMP_PROGRAM

The dump's rows are bit_rate_kbps,sample_point_pct,prescaler,seg_a,seg_b,seg_c,real_bit_rate_bps.
Every row's real rate and sample point must match python-can's for the same register values, and
the rows must be exactly the table built here independently: every accepted combination in loop
order, each (rate, sample point) pair held by the combination closest to the nominal rate, the
first one on a tie.
"""
import subprocess
import sys
from fractions import Fraction

import can

CLOCK_HZ = 48_000_000


def timing(prescaler, seg_a, seg_b, seg_c):
    return can.BitTiming(f_clock=CLOCK_HZ, brp=prescaler + 1, tseg1=seg_a + seg_b + 2,
                         tseg2=seg_c + 1, sjw=1)


def truncated_sample_point(bt):
    # python-can gives the sample point as a float; truncate the exact fraction instead.
    return int(Fraction(100) * (bt.nbt - bt.tseg2) / bt.nbt)


def reference_table():
    best = {}  # (kbps, pct) -> (distance, codes), first in loop order kept on a tie
    accepted = 0
    for p in range(256):
        for a in range(8):
            for b in range(8):
                for c in range(8):
                    if a + b - 2 < 0 or not 1 <= c <= 7 or a + b + c + 4 < 8:
                        continue
                    bt = timing(p, a, b, c)
                    kbps = int(bt.bitrate) // 1000
                    if not 1 <= kbps <= 1000:
                        continue
                    accepted += 1
                    pair = (kbps, truncated_sample_point(bt))
                    distance = abs(Fraction(CLOCK_HZ, bt.brp * bt.nbt) - kbps * 1000)
                    if pair not in best or distance < best[pair][0]:
                        best[pair] = (distance, (p, a, b, c))
    return accepted, {pair: codes for pair, (_, codes) in best.items()}


def main():
    dump = subprocess.run([sys.argv[1]], check=True, capture_output=True, text=True).stdout
    rows = [line.split(",") for line in dump.splitlines()]
    failures = []
    table = {}
    order = []
    for row in rows:
        kbps, pct, p, a, b, c = (int(v) for v in row[:6])
        real_bps = float(row[6])
        bt = timing(p, a, b, c)
        if abs(bt.bitrate - real_bps) > 1e-6 * bt.bitrate:
            failures.append(f"{row}: python-can gives {bt.bitrate} bit/s")
        if int(bt.bitrate) // 1000 != kbps:
            failures.append(f"{row}: python-can gives {bt.bitrate} bit/s, not {kbps} kbit/s")
        if truncated_sample_point(bt) != pct or not pct <= bt.sample_point < pct + 1:
            failures.append(f"{row}: python-can gives sample point {bt.sample_point}")
        table[(kbps, pct)] = (p, a, b, c)
        order.append((kbps, pct))

    accepted, reference = reference_table()
    if order != sorted(reference):
        failures.append("the dump's pairs or their order differ from the reference table")
    for pair, codes in reference.items():
        if table.get(pair) != codes:
            failures.append(f"{pair}: dump holds {table.get(pair)}, reference {codes}")
    off = sum(1 for (kbps, _), (p, a, b, c) in table.items()
              if abs(timing(p, a, b, c).bitrate - kbps * 1000) > kbps * 10)
    print(f"{len({k for k, _ in order})} rates, {len(order)} entries, {accepted} combinations "
          f"accepted, {off} entries more than 1 % off")
    if (len({k for k, _ in order}), len(order), accepted, off) != (276, 5252, 107397, 414):
        failures.append("counts differ from 276 rates, 5252 entries, 107397 accepted, 414 off")
    for failure in failures[:20]:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
