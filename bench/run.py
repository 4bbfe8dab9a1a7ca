#!/usr/bin/env python3
"""Builds sum_report tuned for this machine and portable, and the yardstick C program, then runs
them in turn on the worst case and on a small case and prints medians and ratios to the
yardstick. It also times all three over a range of limits and plots the
time against the limit (log-log) with gnuplot.

Everything goes to build/bench/. Wall and cpu time come from the kernel's accounting of each run
(wait4). Peak memory comes from GNU time (Debian package time): a child of Python would be charged
with Python's own pages from before its exec.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "build", "bench")
WORST = 2**31 - 1
SMALL = 10


def build():
    """Returns {name: path} of the three programs."""
    programs = {}
    for name, native in (("native", "ON"), ("portable", "OFF")):
        where = os.path.join(OUT, name)
        subprocess.run(["cmake", "-S", ROOT, "-B", where, "-DCMAKE_BUILD_TYPE=Release",
                        "-DBUILD_TESTING=OFF", "-DSUM_REPORT_NATIVE=" + native],
                       check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", where], check=True, stdout=subprocess.DEVNULL)
        programs[name] = os.path.join(where, "sum_report")
    baseline = os.path.join(OUT, "baseline")
    subprocess.run(["gcc", "-O2", "-o", baseline, os.path.join(ROOT, "bench", "baseline.c")],
                   check=True)
    programs["yardstick"] = baseline
    return programs


def input_file(limit):
    path = os.path.join(OUT, "input-%d" % limit)
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("%d\n" % limit)
    return path


def peak_kib(program, limit):
    """Peak resident memory of one run, in KiB."""
    report = os.path.join(OUT, "peak")
    with open(input_file(limit), "rb") as stdin:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, program], stdin=stdin,
                       stdout=subprocess.DEVNULL, check=True)
    with open(report) as f:
        return int(f.read().split()[-1])


def run_once(program, limit):
    """Returns (wall seconds, cpu seconds) of one run."""
    with open(input_file(limit), "rb") as stdin:
        start = time.perf_counter()
        p = subprocess.Popen([program], stdin=stdin, stdout=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s exited %d on %d" % (program, p.returncode, limit))
    return wall, usage.ru_utime + usage.ru_stime


def measure(programs, limit, runs):
    """Runs every program in turn, runs times; returns {name: (wall, cpu)} medians."""
    samples = {name: [] for name in programs}
    for _ in range(runs):
        for name, program in programs.items():
            samples[name].append(run_once(program, limit))
    return {name: tuple(statistics.median(column) for column in zip(*rows))
            for name, rows in samples.items()}


def table(programs, worst_runs, small_runs):
    worst = measure(programs, WORST, worst_runs)
    small = measure(programs, SMALL, small_runs)
    peak = {name: max(peak_kib(program, WORST), peak_kib(program, SMALL))
            for name, program in programs.items()}
    base_w, base_s = worst["yardstick"], small["yardstick"]
    print("medians of %d runs at limit %d and %d runs at limit %d" % (
        worst_runs, WORST, small_runs, SMALL))
    print("%-10s %10s %6s %8s %12s %6s %9s %6s" % (
        "program", "worst s", "ratio", "ns/int", "small cpu ms", "ratio", "peak KiB", "ratio"))
    for name in programs:
        w, s = worst[name], small[name]
        print("%-10s %10.3f %6.2f %8.3f %12.3f %6.2f %9d %6.2f" % (
            name, w[0], w[0] / base_w[0], w[0] / (WORST - 1) * 1e9,
            s[1] * 1e3, s[1] / base_s[1], peak[name], peak[name] / peak["yardstick"]))


def plot(programs, runs):
    limits = [10**k for k in range(3, 10)] + [WORST]
    data = os.path.join(OUT, "scaling.dat")
    names = ["native", "portable", "yardstick"]
    with open(data, "w") as f:
        f.write("# limit " + " ".join(names) + " (median wall seconds)\n")
        for limit in limits:
            medians = measure({n: programs[n] for n in names}, limit, runs)
            f.write("%d %s\n" % (limit, " ".join("%.6f" % medians[n][0] for n in names)))
    png = os.path.join(OUT, "scaling.png")
    if not shutil.which("gnuplot"):
        print("gnuplot not found (Debian package gnuplot-nox): data left in " + data)
        return
    script = """set terminal pngcairo size 800,560 noenhanced
set output '%s'
set logscale xy
set format x '1e%%L'
set xlabel 'limit'
set ylabel 'wall time (s)'
set key top left
set grid
set title 'sum_report: time against limit'
plot '%s' using 1:2 with linespoints title 'sum_report, native', \\
     '' using 1:3 with linespoints title 'sum_report, portable', \\
     '' using 1:4 with linespoints title 'C yardstick, gcc -O2'
""" % (png, data)
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    print("plot: " + os.path.relpath(png, ROOT))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--runs", type=int, default=5, help="runs of the worst case")
    parser.add_argument("--small-runs", type=int, default=300, help="runs of the small case")
    parser.add_argument("--no-plot", action="store_true")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    programs = build()
    table(programs, args.runs, args.small_runs)
    if not args.no_plot:
        plot(programs, 3)


if __name__ == "__main__":
    main()
