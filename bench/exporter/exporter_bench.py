#!/usr/bin/env python3
"""What tarvelctl exporter costs: N paced simulators (64 by default) behind one exporter.

Measured on the exporter's process (/proc/PID): the CPU time of a scrape of all N (the first,
which also reads every version and configuration, apart), its CPU time while idle, its memory
(resident now and at its peak); and the wall time of a scrape of all N beside a scrape of one
repeater alone (another exporter with one -p, scraped in turn, never at the same time), each
asked for as Prometheus asks for it (Accept-Encoding: gzip; the time is until the last byte of
the answer has come, its decompression not counted, as it is Prometheus's work). From
them, the cost of a Prometheus scraping every 15 s: three plain scrapes and one with the version
and configuration (read at most once a minute) a minute, plus the idle time, as a share of one
core. Goals: under 1 % of a core, under 20 MB, a scrape of N at most 1.1 x a scrape of one.

    exporter_bench.py BUILD_DIR [--repeaters N] [--scrapes N] [--idle-seconds S]
"""
import argparse
import gzip
import os
import pathlib
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def memory_kb(pid, key):
    match = re.search(rf"^{key}:\s+(\d+) kB", pathlib.Path(f"/proc/{pid}/status").read_text(), re.M)
    return int(match.group(1))


def start_exporter(tarvelctl, ports, log):
    args = [tarvelctl]
    for port in ports:
        args += ["-p", port]
    process = subprocess.Popen(args + ["exporter", "--listen", "127.0.0.1:0"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in process.stderr:
        log.write(line)
        match = re.search(r"listening on (http://127\.0\.0\.1:\d+)/", line)
        if match:
            # The rest of its log goes to the file from here on.
            threading_drain(process, log)
            return process, match.group(1) + "/metrics"
    raise RuntimeError("the exporter did not start; see " + log.name)


def threading_drain(process, log):
    import threading

    def drain():
        for line in process.stderr:
            log.write(line)
            log.flush()
    threading.Thread(target=drain, daemon=True).start()


def scrape(url):
    request = urllib.request.Request(url, headers={"Accept-Encoding": "gzip"})
    start = time.perf_counter()
    with urllib.request.urlopen(request, timeout=30) as response:
        body = response.read()
        coded = response.headers.get("Content-Encoding") == "gzip"
    took = time.perf_counter() - start
    body = (gzip.decompress(body) if coded else body).decode()
    durations = [float(d) for d in re.findall(r'^tarvel_scrape_duration_seconds\{[^}]*\} (\S+)$', body, re.M)]
    return took, len(re.findall(r'^tarvel_repeater_up\{[^}]*\} 1$', body, re.M)), durations


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeaters", type=int, default=64)
    parser.add_argument("--scrapes", type=int, default=20)
    parser.add_argument("--idle-seconds", type=float, default=10)
    options = parser.parse_args()
    build = pathlib.Path(options.build).resolve()
    sim = str(build / "sim/tarvel-sim")
    tarvelctl = str(build / "cli/tarvelctl")
    work = pathlib.Path(tempfile.mkdtemp(prefix="tarvel-exporter-bench-"))
    sims = []
    exporters = []
    try:
        for k in range(options.repeaters):
            link = work / f"r{k}"
            sims.append(subprocess.Popen([sim, "--pace", "--link", str(link)],
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True))
        for process in sims:
            process.stdout.readline()  # the line is open
        links = [str(work / f"r{k}") for k in range(options.repeaters)]
        log = open(work / "exporters.log", "w")
        many, many_url = start_exporter(tarvelctl, links, log)
        exporters.append(many)
        one, one_url = start_exporter(tarvelctl, links[:1], log)
        exporters.append(one)

        cpu_before = cpu_seconds(many.pid)
        first_took = scrape(many_url)[0]
        first_cpu = cpu_seconds(many.pid) - cpu_before
        scrape(one_url)

        idle_start = cpu_seconds(many.pid)
        time.sleep(options.idle_seconds)
        idle_rate = (cpu_seconds(many.pid) - idle_start) / options.idle_seconds

        many_times, one_times = [], []
        up_counts = []
        slowest_reads = []
        cpu_start = cpu_seconds(many.pid)
        wall_start = time.monotonic()
        for _ in range(options.scrapes):
            took, up, durations = scrape(many_url)
            many_times.append(took)
            slowest_reads.append(max(durations))
            up_counts.append(up)
            one_times.append(scrape(one_url)[0])
            time.sleep(0.1)
        wall = time.monotonic() - wall_start
        scrape_cpu = max(0.0, (cpu_seconds(many.pid) - cpu_start - idle_rate * wall)) / options.scrapes
        rss_mb = memory_kb(many.pid, "VmRSS") / 1024
        peak_mb = memory_kb(many.pid, "VmHWM") / 1024

        minute_cpu = idle_rate * 60 + 3 * scrape_cpu + first_cpu
        core_pct = minute_cpu / 60 * 100
        many_median = statistics.median(many_times)
        one_median = statistics.median(one_times)
        ratio = many_median / one_median
        n = options.repeaters
        print(f"exporter over {n} paced simulators, {options.scrapes} scrapes (all {n} up in "
              f"{sum(1 for u in up_counts if u == n)} of them)")
        print(f"  CPU per scrape of {n}:               {scrape_cpu * 1000:8.2f} ms "
              f"(the first, with versions and configurations: {first_cpu * 1000:.2f} ms)")
        print(f"  CPU while idle:                      {idle_rate * 1000:8.3f} ms/s")
        print(f"  scraped every 15 s:                  {core_pct:8.3f} % of a core   (goal < 1 %)")
        print(f"  memory:                              {rss_mb:8.1f} MB resident, {peak_mb:.1f} MB at its peak (goal < 20 MB)")
        print(f"  scrape of {n}, median:               {many_median * 1000:8.2f} ms "
              f"(min {min(many_times) * 1000:.2f}, max {max(many_times) * 1000:.2f})")
        print(f"  scrape of one repeater, median:      {one_median * 1000:8.2f} ms "
              f"(min {min(one_times) * 1000:.2f}, max {max(one_times) * 1000:.2f})")
        print(f"  {n} against one:                     {ratio:8.3f} x           (goal <= 1.1 x)")
        print(f"  its slowest repeater's read, median: {statistics.median(slowest_reads) * 1000:8.2f} ms")
        print(f"  the first scrape of {n} took {first_took * 1000:.1f} ms")
        return 0 if all(u == n for u in up_counts) else 1
    finally:
        for process in exporters + sims:
            process.terminate()
        for process in exporters + sims:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
