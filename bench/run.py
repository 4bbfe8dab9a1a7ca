#!/usr/bin/env python3
"""Measures sum_report and each of its kernels against the yardstick, the fastest plain C loop
of each platform, and against each x86 kernel's floor, in one run on this machine; predicts each
kernel's inner loop on the processor models of llvm-mca; writes all of it into a results file
named by the processor and the date, under bench/results/.

How it counts: with the processor's counters where perf can read them (user cycles and
instructions, `perf stat -e cycles:u,instructions:u`), else by cpu time (user and system, from
the kernel's accounting of each run) times the clock rate that bench/clock.c finds. The results
file says which. Every run is pinned to one processor (--cpu).

How it compares: the programs of a table run in rounds, each once a round, in the order listed
and in the reverse order in the next round. A ratio is of two programs' costs in the same
round, each less its own start-up (its cost at the limit 1, the median of many runs); the file
gives the median of the rounds' ratios and its spread, half the width of the distribution-free
95 % confidence interval of that median (from the order statistics), relative to it. Rounds are
added until every ratio's spread is below 2 %, or a cap of rounds or seconds is hit, which the
file then says.

What it measures: the yardstick of each platform, the fastest of bench/baseline.c's four loops
(int or unsigned sums, % 2 or & 1) built by its gcc -O2; the builds that users make (Release,
RelWithDebInfo, a Debian package's, clang++ Release), their programs and kernels (through the
tests' harness, the kernel_bench target: --list, NAME LIMIT); the x86-64 kernels' floors
(bench/floor.c); the start-up at the limit 10; the i686 Linux program and kernels, each kernel
paired with the same 64-bit one, and the program with SSE2 hidden by glibc's switch; the same
for win32 against win64 under Wine; llvm-mca's prediction for every kernel of every
architecture; and last the Release program's time against the limit, for a plot. Builds go to
build/bench/.
"""

import argparse
import datetime
import math
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import oracle  # noqa: E402

OUT = os.path.join(ROOT, "build", "bench")
RESULTS = os.path.join(ROOT, "bench", "results")
WORST = 2**31 - 1
SMALL = 10
CHOICE = 2**28  # the limit at which the four plain loops are compared, to choose the yardstick
FLOOR_INTEGERS = 2**30
TARGET = 0.02  # the spread every ratio is measured to
# glibc's switch that hides SSE2 and every later set from the program, as on a processor without.
NO_SSE2 = "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX2,-AVX,-SSE4_2,-SSE4_1,-SSSE3,-SSE3,-SSE2"
WINE64 = "/usr/lib/wine/wine64"  # Debian keeps the 64-bit loader out of PATH
PARTS = ("x86", "startup", "i686", "windows", "mca", "plot")

lines = []  # the results file, as it is written
args = None  # the command line's options
meter = None  # how a run is counted


def say(text=""):
    print(text, flush=True)
    lines.append(text)


def note(text):
    """Progress, on the terminal only."""
    print(text, flush=True)


def output(command, env=None):
    return subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout


def first_line(command):
    try:
        return output(command).splitlines()[0]
    except (OSError, subprocess.CalledProcessError, IndexError):
        return None


def cpus(text):
    """The set of processors that taskset's list syntax names (0-9,12)."""
    found = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        found.update(range(int(low), int(high or low) + 1))
    return found


def on_build_cpus():
    if args.build_cpus:
        os.sched_setaffinity(0, cpus(args.build_cpus))


def input_file(limit):
    path = os.path.join(OUT, "input-%d" % limit)
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("%d\n" % limit)
    return path


class Meter:
    """Counts one run: perf's user cycles and instructions where the counters work, else the
    run's cpu time times the clock rate."""

    def __init__(self, hz):
        self.hz = hz
        self.perf = shutil.which("perf")
        self.counters = False
        if self.perf:
            probe = subprocess.run([self.perf, "stat", "-x,", "-e", "cycles:u,instructions:u",
                                    "--", "true"], capture_output=True, text=True)
            values = [line.split(",")[0] for line in probe.stderr.splitlines() if "," in line]
            self.counters = len(values) == 2 and all(v.isdigit() for v in values)
        self.why = ("perf found no counters: `perf stat -e cycles:u` says <not supported>"
                    if self.perf else "perf not found (Debian package linux-perf)")

    def method(self):
        if self.counters:
            return ("user cycles and instructions retired, counted by the processor "
                    "(`perf stat -x, -e cycles:u,instructions:u`)")
        return ("cpu time, user and system, of each run (wait4), times %.3f GHz, the rate of "
                "bench/clock.c's chain of one-cycle additions; %s" % (self.hz / 1e9, self.why))

    def run(self, command, stdin, stdout, env):
        """(cycles, instructions or None, exit status) of one run."""
        if self.counters:
            report = os.path.join(OUT, "perf.csv")
            status = subprocess.run([self.perf, "stat", "-x,", "-o", report, "-e",
                                     "cycles:u,instructions:u", "--"] + command, stdin=stdin,
                                    stdout=stdout, env=env).returncode
            counts = {}
            with open(report) as f:
                for line in f:
                    fields = line.strip().split(",")
                    if len(fields) > 2 and fields[0].isdigit():
                        counts[fields[2].split(":")[0]] = int(fields[0])
            return counts.get("cycles", 0), counts.get("instructions"), status
        p = subprocess.Popen(command, stdin=stdin, stdout=stdout, env=env)
        _, status, usage = os.wait4(p.pid, 0)
        return ((usage.ru_utime + usage.ru_stime) * self.hz, None,
                os.waitstatus_to_exitcode(status))


class Program:
    """A command that writes the report for a limit read from standard input (program); the
    harness running one kernel, which is given the limit and writes the first line only
    (kernel); a plain loop, which writes 32-bit sums (yardstick); or a floor, given a count of
    integers (floor)."""

    def __init__(self, name, command, kind="program", env=None):
        self.name, self.command, self.kind, self.env = name, command, kind, env
        self.startup = 0.0  # its cost at the limit 1, taken off each cost at a larger limit

    def at(self, limit):
        """The limit it runs at when a table runs at limit: a plain loop, whose every integer
        costs the same, at CHOICE at most, which takes an eighth of the time."""
        return min(limit, CHOICE) if self.kind == "yardstick" else limit

    def integers(self, limit):
        return FLOOR_INTEGERS if self.kind == "floor" else self.at(limit) - 1

    def _args(self, limit):
        if self.kind == "kernel":
            return self.command + [str(limit)], None
        if self.kind == "floor":
            return self.command + [str(FLOOR_INTEGERS if limit > 1 else 0)], None
        return self.command, input_file(limit)

    def cost(self, limit, check=False):
        """(cycles, instructions) of one run; checks its output if asked."""
        limit = self.at(limit)
        command, stdin_path = self._args(limit)
        target = os.path.join(OUT, "stdout") if check else os.devnull
        with open(stdin_path or os.devnull, "rb") as stdin, open(target, "wb") as stdout:
            cycles, instructions, status = meter.run(command, stdin, stdout, self.env)
        if status != 0:
            sys.exit("%s exited %d on %d" % (self.name, status, limit))
        if check:
            with open(target, "rb") as f:
                self.check(limit, f.read().decode())
        return cycles, instructions

    def check(self, limit, got):
        if self.kind == "floor":
            return
        got = got.replace("\r\n", "\n")
        want = oracle.report(limit).decode()
        if self.kind == "kernel":
            got, want = got.split("\n")[0], want.split("\n")[0]
        elif self.kind == "yardstick":
            got = got.split("\n")[0]
            want = " ".join(str(s % 2**32) for s in oracle.sums(limit))
        if got != want:
            sys.exit("%s on %d: expected %r, got %r" % (self.name, limit, want, got))

    def wall(self, limit):
        """Wall seconds of one run, for the plot."""
        command, stdin_path = self._args(limit)
        start = time.perf_counter()
        with open(stdin_path or os.devnull, "rb") as stdin:
            subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, env=self.env,
                           check=True)
        return time.perf_counter() - start

    def peak_kib(self, limit):
        report = os.path.join(OUT, "peak")
        command, stdin_path = self._args(limit)
        with open(stdin_path or os.devnull, "rb") as stdin:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command,
                           stdin=stdin, stdout=subprocess.DEVNULL, check=True, env=self.env)
        with open(report) as f:
            return int(f.read().split()[-1])


def spread(values):
    """Half the width of the distribution-free 95 % confidence interval of the median of values
    (between the order statistics k and n + 1 - k, with k the largest for which a binomial
    (n, 1/2) falls below k with probability 2.5 % at most), relative to the median; infinite
    where there are too few values for one (fewer than 6)."""
    v, n = sorted(values), len(values)
    k, below = 0, 0.0
    for j in range(n):
        below += math.comb(n, j) / 2**n
        if below > 0.025:
            break
        k = j + 1
    if k == 0:
        return math.inf
    return (v[n - k] - v[k - 1]) / 2 / statistics.median(v)


class Rounds:
    """The costs of programs run in alternating rounds at one limit."""

    def __init__(self, programs, limit, rounds, capped, seconds, samples):
        self.programs, self.limit = programs, limit
        self.rounds, self.capped, self.seconds, self.samples = rounds, capped, seconds, samples

    def net(self, p):
        """Each round's cost of p, less its start-up, for each integer visited."""
        return [max(c - p.startup, 1.0) / p.integers(self.limit) for c, _ in self.samples[id(p)]]

    def ratios(self, a, b):
        return [x / y for x, y in zip(self.net(a), self.net(b))]

    def ratio(self, a, b):
        """(median of the rounds' ratios, its spread)."""
        r = self.ratios(a, b)
        return statistics.median(r), spread(r)

    def per_integer(self, p):
        return statistics.median(self.net(p))

    def instructions(self, p):
        counts = [i for _, i in self.samples[id(p)]]
        if None in counts:
            return None
        return statistics.median(counts) / p.integers(self.limit)

    def said(self):
        """A line on the rounds, for under a table."""
        return "%d rounds in %.0f s%s." % (
            self.rounds, self.seconds,
            "; the cap was hit before every spread was below %d %%" % (TARGET * 100)
            if self.capped else "")


def rounds_of(programs, limit, pairs, budget, min_rounds=None, max_rounds=None):
    """Runs programs in alternating rounds at limit until each pair's ratio has a spread below
    the target, or the budget of seconds or the cap of rounds is spent."""
    min_rounds = min_rounds or args.min_rounds
    max_rounds = max_rounds or args.max_rounds
    budget *= args.budget
    samples = {id(p): [] for p in programs}
    start, n = time.monotonic(), 0
    note("  %d programs at %d, up to %.0f s" % (len(programs), limit, budget))
    while True:
        order = programs if n % 2 == 0 else programs[::-1]
        for p in order:
            samples[id(p)].append(p.cost(limit, check=n == 0))
        n += 1
        result = Rounds(programs, limit, n, False, time.monotonic() - start, samples)
        if n < min_rounds:
            continue
        worst = max((result.ratio(a, b)[1] for a, b in pairs), default=0)
        if worst < TARGET:
            return result
        if n >= max_rounds or result.seconds >= budget:
            result.capped = True
            return result


def take_startup(programs, runs=None):
    """Each program's cost at the limit 1, the median of runs."""
    runs = runs or args.startup_runs
    for p in programs:
        p.startup = statistics.median(p.cost(1)[0] for _ in range(runs))


def cmake_build(name, configure, env=None):
    where = os.path.join(OUT, name)
    note("building %s in %s" % (name, os.path.relpath(where, ROOT)))
    subprocess.run(["cmake", "-S", ROOT, "-B", where, "-DBUILD_TESTING=OFF",
                    "-DSUM_REPORT_BENCH=ON"] + configure, check=True, stdout=subprocess.DEVNULL,
                   env=env, preexec_fn=on_build_cpus)
    subprocess.run(["cmake", "--build", where, "-j", "8", "--target", "sum_report",
                    "kernel_bench"], check=True, stdout=subprocess.DEVNULL,
                   preexec_fn=on_build_cpus)
    return where


def toolchain(triple):
    return ["-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "cmake", triple + ".cmake")]


def harness(where):
    """The kernel_bench executable of a build folder, found by its target's name."""
    for folder, _, files in os.walk(where):
        for name in ("kernel_bench", "kernel_bench.exe"):
            if name in files and "CMakeFiles" not in folder:
                return os.path.join(folder, name)
    sys.exit("no kernel_bench in " + where)


def build(title, where, exe="", runner=(), env=None):
    """The program and the harness's kernels of a build folder, as Programs."""
    run = list(runner)
    bench = run + [harness(where)]
    names = output(bench + ["--list"], env).split()
    return (Program(title, run + [os.path.join(where, "sum_report" + exe)], env=env),
            {n: Program("%s %s" % (title, n), bench + [n], "kernel", env) for n in names})


LOOPS = (("unsigned, & 1", []), ("unsigned, % 2", ["-DPARITY_BY_REMAINDER"]),
         ("int -fwrapv, & 1", ["-DINT_SUMS", "-fwrapv"]),
         ("int -fwrapv, % 2", ["-DINT_SUMS", "-fwrapv", "-DPARITY_BY_REMAINDER"]))


def yardsticks(title, cc, exe="", runner=(), env=None, budget=25):
    """bench/baseline.c's four loops built by cc -O2 and compared at CHOICE: returns the
    fastest, and the fastest with int sums."""
    loops = []
    for i, (variant, flags) in enumerate(LOOPS):
        path = os.path.join(OUT, "baseline-%s-%d%s" % (cc, i, exe))
        subprocess.run([cc, "-O2"] + flags + ["-o", path,
                                               os.path.join(ROOT, "bench", "baseline.c")],
                       check=True)
        loops.append(Program("%s plain loop, %s" % (title, variant), list(runner) + [path],
                             "yardstick", env))
    take_startup(loops)
    note("%s: the four plain loops" % title)
    r = rounds_of(loops, CHOICE, [(p, loops[0]) for p in loops[1:]], budget)
    fastest = min(loops, key=r.per_integer)
    say("### %s: the plain loops, `%s -O2`, at the limit %d" % (title, cc, CHOICE))
    say()
    say("| loop | cycles/int | instructions/int | ratio to the fastest | spread |")
    say("|---|---|---|---|---|")
    for p in loops:
        ratio, s = r.ratio(p, fastest)
        say("| %s | %.3f | %s | %.3f | %s |" % (
            p.name.split(", ", 1)[1], r.per_integer(p), per_int(r.instructions(p)), ratio,
            percent(s)))
    say()
    say("The fastest, the yardstick of %s: %s. %s" % (title, fastest.name.split(", ", 1)[1],
                                                      r.said()))
    say()
    ints = [p for p in loops if p.name.split(", ")[1].startswith("int")]
    return fastest, min(ints, key=r.per_integer)


def per_int(value):
    return "-" if value is None else "%.3f" % value


def percent(value):
    return "-" if value == math.inf else "%.1f %%" % (value * 100)


def ratio_rows(r, rows):
    """rows: (label, program, against): each program's cycles per integer, its instructions,
    and its ratio to against, with the spread."""
    say("| what | cycles/int | instructions/int | against | ratio | spread |")
    say("|---|---|---|---|---|---|")
    for label, p, against in rows:
        ratio, s = r.ratio(p, against)
        say("| %s | %.3f | %s | %s | %.3f | %s |" % (
            label, r.per_integer(p), per_int(r.instructions(p)), against.name, ratio,
            percent(s)))
    say()
    say(r.said())
    say()


def floors(release):
    """The x86-64 kernels' floors, where bench/floor.c has one, as Programs."""
    path = os.path.join(OUT, "floor")
    subprocess.run(["gcc", "-O2", "-o", path, os.path.join(ROOT, "bench", "floor.c")],
                   check=True)
    listed = output([path, "--list"]).split()
    return {n: Program("floor of %s" % n, [path, n], "floor") for n in listed[::2]
            if n in release}


def native(found, yard):
    """Each native build's program and kernels against the yardstick, and the Release build's
    kernels against their floors."""
    say("## x86-64 Linux")
    say()
    builds = {title: build(title, where) for title, where in found.items()}
    program, kernels = builds["Release"]
    floor = floors(kernels)
    order, rows = [], []
    for title, (p, ks) in builds.items():
        # A run of the yardstick of its own ahead of each build's, so that each ratio is of
        # runs a few seconds apart: the machine's speed drifts over a round.
        near = Program(yard.name, yard.command, yard.kind, yard.env)
        order += [near, p]
        rows.append((p.name, p, near))
        for n, k in ks.items():
            order.append(k)
            rows.append((k.name, k, near))
            if title == "Release" and n in floor:
                order.append(floor[n])
    take_startup(order)
    pairs = [(p, against) for _, p, against in rows]
    pairs += [(kernels[n], f) for n, f in floor.items()]
    note("x86-64 Linux: the builds, their kernels and the floors")
    r = rounds_of(order, WORST, pairs, 200)
    say("Each build's program and kernels at the limit %d, against the yardstick:" % WORST)
    say()
    ratio_rows(r, rows)
    say("The Release kernels against their floors (bench/floor.c: the step's operations with "
        "no chain from one step to the next, %d integers):" % FLOOR_INTEGERS)
    say()
    say("| kernel | cycles/int | floor, cycles/int | ratio to the floor | spread |")
    say("|---|---|---|---|---|")
    for n, f in floor.items():
        ratio, s = r.ratio(kernels[n], f)
        say("| `%s` | %.3f | %.3f | %.3f | %s |" % (n, r.per_integer(kernels[n]),
                                                    r.per_integer(f), ratio, percent(s)))
    say()
    return builds


def startup(builds, yard):
    """Each build's program at the limit 10 against the plain loop at 10, which only reads,
    loops nine times and prints."""
    say("## Start-up, at the limit %d" % SMALL)
    say()
    programs = [yard] + [p for p, _ in builds.values()]
    kept = [p.startup for p in programs]
    for p in programs:
        p.startup = 0.0  # whole runs: the start-up is what is measured
    note("start-up at %d" % SMALL)
    r = rounds_of(programs, SMALL, [(p, yard) for p in programs[1:]], 30,
                  min_rounds=30, max_rounds=5000)
    say("| what | cycles | against | ratio | spread | peak |")
    say("|---|---|---|---|---|---|")
    for p in programs:
        peak = "%d KiB" % max(p.peak_kib(WORST), p.peak_kib(SMALL)) if (
            os.path.exists("/usr/bin/time") and p in (yard, programs[1])) else "-"
        ratio, s = r.ratio(p, yard)
        cycles = statistics.median(c for c, _ in r.samples[id(p)])
        say("| %s | %.0f | %s | %.3f | %s | %s |" % (p.name, cycles, yard.name, ratio,
                                                    percent(s), peak))
    say()
    say("Whole runs here, start-up not taken off; the peak is the larger of the limits 10 and "
        "%d (GNU time). %s" % (WORST, r.said()))
    say()
    for p, startup_cost in zip(programs, kept):
        p.startup = startup_cost


def thirty_two(title, narrow_kernels, wide_kernels):
    """The rows of 32-bit kernels against the same 64-bit ones."""
    return [("%s `%s`" % (title, n), k, wide_kernels[n]) for n, k in narrow_kernels.items()
            if n in wide_kernels]


def i686(release_kernels):
    """The i686 Linux program and kernels, natively, against the i686 yardstick and paired with
    the 64-bit Release build's kernels."""
    if not (shutil.which("i686-linux-gnu-g++") and os.path.exists("/lib/ld-linux.so.2")):
        say("i686-linux-gnu-g++ or the i386 C library (libc6:i386) not found: no i686 figures")
        say()
        return []
    where = cmake_build("i686", toolchain("i686-linux-gnu"))
    say("## i686 Linux, natively")
    say()
    yard, int_loop = yardsticks("i686 Linux", "i686-linux-gnu-gcc")
    program, kernels = build("i686", where)
    hidden = Program("i686 with SSE2 hidden", program.command,
                     env=dict(os.environ, GLIBC_TUNABLES=NO_SSE2))
    order = [program, hidden, int_loop] + ([yard] if yard is not int_loop else [])
    for n, k in kernels.items():
        order += [k, release_kernels[n]] if n in release_kernels else [k]
    rows = [(program.name, program, yard), (hidden.name, hidden, int_loop)]
    if "scalar" in kernels:
        rows.append((kernels["scalar"].name, kernels["scalar"], int_loop))
    pairs = thirty_two("i686 against x86-64", kernels, release_kernels)
    take_startup(order)
    note("i686: the program, its kernels, each with the 64-bit one")
    r = rounds_of(order, WORST, [(p, q) for _, p, q in rows + pairs], 160)
    say("At the limit %d. SSE2 hidden: `GLIBC_TUNABLES=%s`: the program then takes the "
        "`scalar` kernel." % (WORST, NO_SSE2))
    say()
    ratio_rows(r, rows + pairs)
    return [(label.split("`")[1], r.ratio(p, q)) for label, p, q in pairs]


def windows():
    """The 32-bit and the 64-bit Windows programs under Wine, each against its own yardstick,
    and each 32-bit kernel paired with the same 64-bit one."""
    if not all(shutil.which(t) for t in ("i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc",
                                         "wine")) or not os.path.exists(WINE64):
        say("mingw-w64 (both) or Wine (wine, wine64) not found: no Windows figures")
        say()
        return []
    win32 = cmake_build("win32", toolchain("i686-w64-mingw32"))
    win64 = cmake_build("win64", toolchain("x86_64-w64-mingw32"))
    env = dict(os.environ, WINEPREFIX=os.path.join(OUT, "wine"), WINEDEBUG="-all")
    note("starting a Wine server (a new prefix takes about 20 s)")
    # The tests' own manager of the Wine server, so that both start and stop it alike; the
    # server runs on the build's processors, off the one measured.
    session = ["sh", os.path.join(ROOT, "tests", "wine_session.sh")]
    subprocess.run(session + ["start", WINE64], env=env, check=True, preexec_fn=on_build_cpus)
    try:
        say("## Windows, under Wine")
        say()
        say("A run is counted from `wine` (or `wine64`) on, with its children; the Wine server, "
            "started before and shared, is not counted. Each program's start-up, its cost at "
            "the limit 1 with the server running, is taken off its cost at the limit %d." % WORST)
        say()
        yard32, _ = yardsticks("win32", "i686-w64-mingw32-gcc", ".exe", ["wine"], env, 35)
        yard64, _ = yardsticks("win64", "x86_64-w64-mingw32-gcc", ".exe", [WINE64], env, 35)
        p32, k32 = build("win32", win32, ".exe", ["wine"], env)
        p64, k64 = build("win64", win64, ".exe", [WINE64], env)
        order = [yard32, yard64, p32, p64]
        for n, k in k32.items():
            order += [k, k64[n]] if n in k64 else [k]
        rows = [(p32.name, p32, yard32), (p64.name, p64, yard64),
                ("win32 against win64", p32, p64)]
        pairs = thirty_two("win32 against win64", k32, k64)
        take_startup(order, max(5, args.startup_runs // 4))
        note("Windows: the programs, each win32 kernel with the win64 one")
        r = rounds_of(order, WORST, [(p, q) for _, p, q in rows + pairs], 160)
        say("Start-up taken off: %s." % ", ".join(
            "%s %.0f Mcycles" % (p.name, p.startup / 1e6) for p in (yard32, yard64, p32, p64)))
        say()
        ratio_rows(r, rows + pairs)
        return [(label.split("`")[1], r.ratio(p, q)) for label, p, q in pairs]
    finally:
        subprocess.run(session + ["stop"], env=env)


def summary(linux, win):
    """The 32-bit/64-bit ratios, side by side."""
    if not linux and not win:
        return
    say("## 32-bit against 64-bit, per kernel")
    say()
    say("| kernel | i686 / x86-64 | spread | win32 / win64 | spread |")
    say("|---|---|---|---|---|")
    a, b = dict(linux), dict(win)
    for n in list(a) + [n for n in b if n not in a]:
        cells = []
        for d in (a, b):
            cells += ["%.3f" % d[n][0], percent(d[n][1])] if n in d else ["-", "-"]
        say("| `%s` | %s |" % (n, " | ".join(cells)))
    say()


# llvm-mca's processor models, per architecture: the triple, the attributes, the models.
MODELS = (
    ("x86", "x86_64-linux-gnu", "", "haswell skylake skylake-avx512 icelake-server znver3"),
    ("aarch64", "aarch64-linux-gnu", "",
     "cortex-a55 cortex-a57 cortex-a72 neoverse-n1 neoverse-n2 apple-m1 exynos-m5 "
     "thunderx2t99 a64fx"),
    ("arm", "armv7-linux-gnueabihf", "+neon", "cortex-a9 cortex-a15 cortex-a57 swift"),
    ("ppc64le", "powerpc64le-linux-gnu", "", "pwr9 pwr10"),
    ("s390x", "s390x-linux-gnu", "", "z13 z14 z15"),
    ("riscv64", "riscv64-linux-gnu", "+m,+a,+f,+d,+c,+v", "sifive-7-rv64 rocket-rv64"),
    ("mips64", "mips64el-linux-gnuabi64", "+msa", "mips64r2"),
)
# The builds whose kernels are predicted: (architecture, toolchain file or None for this host).
MCA_BUILDS = (("x86", None), ("aarch64", "aarch64-linux-gnu"), ("arm", "arm-linux-gnueabihf"),
              ("arm", "arm-linux-gnueabi"),
              ("ppc64le", "powerpc64le-linux-gnu"), ("s390x", "s390x-linux-gnu"),
              ("riscv64", "riscv64-linux-gnu"), ("riscv64", "riscv64-linux-gnu-clang"),
              ("mips64", "mips64el-linux-gnuabi64"))
ITERATIONS = 1000
MULTIPLY = re.compile(r"mul|^madd|^msub|^ms[gfr]|^mh|^ml|div")
# Immediates, as each architecture's assembly writes them (POWER's registers are bare numbers).
IMMEDIATE = {"x86": r"^\$", "aarch64": r"^#|^-?[0-9]", "arm": r"^#|^-?[0-9]", "ppc64le": r"^$",
             "mips64": r"^-?[0-9]"}
COMMENT = {"aarch64": "//", "arm": "@"}


def assembly_functions(text, arch):
    """{function: [lines]} of a compiler's assembly output, comments left out."""
    found, current = {}, None
    for line in text.splitlines():
        line = line.split(COMMENT.get(arch, "#"))[0].rstrip()
        m = re.match(r"^([A-Za-z_][\w.$]*):", line)
        if m:
            current = found.setdefault(m.group(1), [])
        elif current is not None:
            current.append(line)
    return found


def statement(line):
    """(mnemonic, operands) of an instruction line, or None."""
    text = line.strip()
    if not text or text.startswith(".") or text.endswith(":"):
        return None
    mnemonic, _, rest = text.replace("\t", " ").partition(" ")
    operands = [o.strip() for o in re.split(r",(?![^(]*\))", rest) if o.strip()]
    return mnemonic, operands


LABEL = re.compile(r"^[.$]L\w+$")
ALWAYS = {"jmp", "j", "b", "jg"}  # branches without a condition
RETURNS = {"ret", "blr", "jr", "br"}


def blocks_of(body, arch):
    """A function's basic blocks: [(label or None, statements, successors)], in the order of
    the assembly; each branch's target by its label, the next block by its index."""
    blocks, current, label, delay = [], [], None, False
    names = {}

    def close(ends):
        nonlocal current, label
        if current or label:
            blocks.append([label, current, ends])
        current, label = [], None

    for line in body:
        m = re.match(r"^\s*([.$]?L\w+):", line)
        if m:
            close("next")
            label = m.group(1)
            names[label] = len(blocks)
            continue
        s = statement(line)
        if not s:
            continue
        current.append(s)
        if delay:  # MIPS's delay slot runs before its branch takes effect
            delay = False
            close(pending)
            continue
        target = s[1][-1] if s[1] and LABEL.match(s[1][-1]) else None
        if target or s[0] in RETURNS:
            ends = [] if s[0] in RETURNS else [target] if s[0] in ALWAYS else [target, "next"]
            if arch == "mips64":
                delay, pending = True, ends
            else:
                close(ends)
    close("next")
    graph = []
    for i, (name, statements, ends) in enumerate(blocks):
        ends = ["next"] if ends == "next" else ends
        succ = {names[e] for e in ends if e in names}
        if "next" in ends and i + 1 < len(blocks):
            succ.add(i + 1)
        graph.append((name, statements, succ))
    return graph


def asm_inner_loops(body, arch):
    """The innermost natural loops of a function's assembly, each as its statements in the
    order of the assembly: for each branch back to a block that every path to it passes
    through, the blocks that reach the branch without passing that block."""
    graph = blocks_of(body, arch)
    n = len(graph)
    if n == 0:
        return []
    every = set(range(n))
    dominators = [every] * n
    dominators[0] = {0}
    preds = [{i for i in range(n) if j in graph[i][2]} for j in range(n)]
    changed = True
    while changed:
        changed = False
        for j in range(1, n):
            new = {j} | (set.intersection(*(dominators[i] for i in preds[j])) if preds[j]
                         else set())
            if new != dominators[j]:
                dominators[j], changed = new, True
    loops = []
    for i in range(n):
        for h in graph[i][2]:
            if h in dominators[i]:
                body_, stack = {h, i}, [i] if i != h else []
                while stack:
                    for p in preds[stack.pop()]:
                        if p not in body_:
                            body_.add(p)
                            stack.append(p)
                loops.append((h, body_))
    inner = [(h, b) for h, b in loops if not any(h2 != h and h2 in b for h2, _ in loops)]
    return [[graph[h][0] + ":"] + ["\t%s\t%s" % (m, ",".join(o)) for k in sorted(b)
                                  for m, o in graph[k][1]] for h, b in inner]


def same_register(name, arch, mnemonic):
    """One name for every width of a register (eax and rax, xmm1 and zmm1, w2 and x2, v3.4s and
    v3.16b)."""
    name = name.lower().lstrip("%")
    if arch == "x86":
        name = re.sub(r"^[xyz]mm", "mm", name)
        name = re.sub(r"^[re]?([abcd])[xlh]$", r"\1x", name)
        name = re.sub(r"^[re]?(si|di|bp|sp)l?$", r"\1", name)
        return re.sub(r"^(r\d+)[dwb]$", r"\1", name)
    if arch == "ppc64le" and re.match(r"^\d+$", name):
        # VSX names the vector registers 32 to 63; other instructions name their own file.
        number = int(name)
        if mnemonic.startswith("xx"):
            return "v%d" % (number - 32) if number >= 32 else "f%d" % number
        return ("v%d" if mnemonic.startswith("v") else "r%d") % number
    if arch == "aarch64":
        name = re.sub(r"^[wx](\d+)$", r"r\1", name)
        return re.sub(r"^[vqdsbh](\d+)(\.\w+)?$", r"v\1", name)
    return name


def operands_of(s, arch):
    """(destination, sources, whether another register is added in) of a statement, registers
    only, by one name each. x86's two-operand instructions read their destination too, but for
    moves and compares; a merging mask (EVEX's {%k}) reads it as well."""
    mnemonic, operands = s
    regs, merge = [], False
    for o in operands:
        merge = merge or ("{%k" in o and "{z}" not in o)
        o = re.sub(r"\{[^}]*\}", "", o).strip()
        immediate = (re.match(IMMEDIATE.get(arch, r"^-?[0-9]"), o) or "(" in o or "[" in o
                     or LABEL.match(o))
        regs.append(None if immediate or not o else same_register(o, arch, mnemonic))
    if not regs:
        return None, [], False
    if arch == "x86":
        if re.match(r"^v?(cmp|test|ucomi|comi)", mnemonic) and not mnemonic.startswith("vpcmp"):
            return None, [r for r in regs if r], False
        dest, sources = regs[-1], [r for r in regs[:-1] if r]
        reads = merge or (len(operands) == 2 and not re.match(r"^v?(mov|lea|pshuf|cvt)",
                                                                 mnemonic))
    else:
        dest, sources = regs[0], [r for r in regs[1:] if r]
        # IBM Z's two-operand instructions read their first operand too.
        reads = arch == "s390x" and len(operands) == 2 and not re.match(r"^(l|st|c|tm)",
                                                                         mnemonic)
    others = [r for r in sources if r != dest]
    if reads and dest:
        sources = sources + [dest]
    return dest, sources, bool(others)


def accumulations(loop, arch):
    """The loop's additions into the sums, registers that only their own additions read and
    write: (how many, lanes of the registers)."""
    statements = [(s, *operands_of(s, arch)) for s in map(statement, loop) if s]
    sums = []
    for reg in {dest for _, dest, sources, _ in statements if dest and dest in sources}:
        mine = [s for s, dest, sources, added in statements
                if dest == reg and reg in sources and added]
        others = [s for s, dest, sources, added in statements
                  if (dest == reg or reg in sources) and not (
                      dest == reg and reg in sources and added)]
        if not others:
            sums += [(s, reg) for s in mine]
    if not sums:
        return 0, 0
    (mnemonic, operands), _ = sums[0]
    dest = (operands[-1] if arch == "x86" else operands[0]).lower()
    if "zmm" in dest:
        lanes = 16
    elif "ymm" in dest:
        lanes = 8
    elif re.search(r"xmm|\.4s|^q\d|^%v|^\$w|^v\d", dest) or (
            arch == "ppc64le" and re.match(r"^(v|xx)", mnemonic)):
        lanes = 4
    else:
        lanes = 1
    return len(sums), lanes


def step_loop(text, arch):
    """The kernel's inner loop in the assembly of its file: of the innermost loops of its
    sum_by_steps that multiply nothing (the integers after the last step are tested by
    remainders) and add into three sums, or a multiple of three, the one that visits the most
    integers a turn (the vectors that a compiler may make of a scalar step), then the longest;
    with those integers."""
    best = None
    for name, body in assembly_functions(text, arch).items():
        if "sum_by_steps" not in name:
            continue
        for loop in asm_inner_loops(body, arch):
            statements = [s for s in map(statement, loop) if s]
            if any(MULTIPLY.search(m) for m, _ in statements):
                continue
            count, lanes = accumulations(loop, arch)
            if count == 0 or count % 3 != 0:
                continue
            found = (loop, lanes * count // 3, len(statements))
            if best is None or found[1:] > best[1:]:
                best = found
    return best


def x86_lacks(loop, model, known={}):
    """Whether an x86 model's processor lacks the instruction set of the loop (llvm-mca
    takes AVX-512 code on models of processors without it), by clang's macros for it."""
    text = "\n".join(loop)
    need = ("__AVX512F__" if re.search(r"%zmm|%k[0-7]", text) else
            "__AVX2__" if "%ymm" in text else None)
    if need is None or not shutil.which("clang"):
        return False
    if model not in known:
        known[model] = subprocess.run(["clang", "-march=" + model, "-dM", "-E", "-x", "c",
                                       os.devnull], capture_output=True, text=True).stdout
    return need not in known[model]


def mca(args_models, loop, integers, arch):
    """llvm-mca's total cycles per integer for the loop on each model."""
    triple, attributes, models = args_models
    source = os.path.join(OUT, "loop.s")
    with open(source, "w") as f:
        f.write("\n".join(line for line in loop if statement(line) or line.strip().endswith(
            ":")) + "\n")
    found = {}
    for model in models.split():
        if arch == "x86" and x86_lacks(loop, model):
            found[model] = "the processor lacks it"
            continue
        command = ["llvm-mca-14", "-mtriple=" + triple, "-mcpu=" + model,
                   "-iterations=%d" % ITERATIONS, source]
        if attributes:
            command.insert(3, "-mattr=" + attributes)
        p = subprocess.run(command, capture_output=True, text=True)
        m = re.search(r"Total Cycles:\s+(\d+)", p.stdout)
        found[model] = int(m.group(1)) / (ITERATIONS * integers) if m else (
            "not in the model" if "unsupported instruction" in p.stderr else "llvm-mca failed")
    return found


def kernel_names(where):
    """The build's kernels, in the order of its list (kernel_list.cpp, made from the list in
    CMakeLists.txt)."""
    with open(os.path.join(where, "kernel_list.cpp")) as f:
        return re.findall(r"&(\w+)_kernel", f.read())


def predictions():
    """llvm-mca's cycles per integer for every kernel's inner loop, on every model."""
    if not shutil.which("llvm-mca-14"):
        say("llvm-mca-14 not found (Debian package llvm-14): no predictions")
        say()
        return
    models = {arch: (triple, attrs, names) for arch, triple, attrs, names in MODELS}
    table, missing = [], []
    for arch, chain in MCA_BUILDS:
        configure = ["-DCMAKE_BUILD_TYPE=Release"]
        if chain:
            if not os.path.exists(os.path.join(ROOT, "cmake", chain + ".cmake")):
                continue
            configure = toolchain(chain)
        where = os.path.join(OUT, "mca-" + (chain or "x86-64"))
        try:
            subprocess.run(["cmake", "-S", ROOT, "-B", where, "-DBUILD_TESTING=OFF"] + configure,
                           check=True, capture_output=True, preexec_fn=on_build_cpus)
        except (OSError, subprocess.CalledProcessError):
            missing.append("%s (its compiler did not configure)" % (chain or "x86-64"))
            continue
        names = kernel_names(where)
        if chain and chain.endswith("clang"):
            names = [n for n in names if n != "scalar"]  # the gcc build has it
        loops = {}
        for n in names:
            target = "src/kernel_%s.cpp.s" % n
            subprocess.run(["make", "-C", where, target], check=True, capture_output=True,
                           preexec_fn=on_build_cpus)
            assembly = os.path.join(where, "CMakeFiles", "sum_kernels.dir", target)
            with open(assembly) as f:
                found = step_loop(f.read(), arch)
            if found is None:
                missing.append("%s %s (no inner loop found)" % (arch, n))
                continue
            loops[n] = found
        for n, (loop, integers, count) in loops.items():
            table.append((arch, chain or "x86-64", n, integers, count,
                          mca(models[arch], loop, integers, arch)))
    say("## Predicted by llvm-mca (LLVM 14), on processors not at hand")
    say()
    say("Each figure is the model's prediction, not a measurement: llvm-mca's total cycles for "
        "%d iterations of the kernel's inner loop (as its Release build's compiler makes it) "
        "divided by the iterations and the integers a turn of the loop visits. It sees only "
        "the loop, not the adding up after each block, and it lets zmm operations use port 1 "
        "on skylake-avx512 and icelake-server, which the real processors cannot." % ITERATIONS)
    say()
    say("| architecture | kernel | integers a turn | instructions | model | cycles/int, "
        "predicted | scalar's, predicted | ratio to scalar |")
    say("|---|---|---|---|---|---|---|---|")
    scalar = {(group(arch, chain), model): value for arch, chain, n, _, _, found in table
              if n == "scalar" for model, value in found.items()}
    findings = []
    for arch, chain, n, integers, count, found in table:
        for model, value in found.items():
            base = scalar.get((group(arch, chain), model))
            ratio = value / base if isinstance(value, float) and isinstance(base, float) else None
            if n != "scalar" and ratio is not None and ratio >= 1:
                findings.append("%s `%s` on %s: %.3f predicted, the scalar kernel %.3f" % (
                    arch, n, model, value, base))
            say("| %s | `%s` | %d | %d | %s | %s | %s | %s |" % (
                group(arch, chain) + (" (clang)" if chain.endswith("clang") else ""), n,
                integers, count, model, shown(value), shown(base),
                "-" if ratio is None else "%.2f" % ratio))
    say()
    if missing:
        say("Not predicted: %s." % "; ".join(missing))
        say()
    say("Kernels predicted no faster than the scalar kernel on the same model: %s." % (
        "; ".join(findings) if findings else "none"))
    say()


def group(arch, chain):
    """The row's architecture: armel's soft-float build is one of its own; a clang build is
    compared with the scalar kernel of the gcc build of its architecture."""
    return "arm (armel)" if chain == "arm-linux-gnueabi" else arch


def shown(value):
    return "%.3f" % value if isinstance(value, float) else value or "-"


def plot(release, yard, stem):
    """Time against limit, as a table and as a plot in text, and a PNG beside the results."""
    program, kernels = release
    lanes = [program] + list(kernels.values()) + [yard]
    limits = [10**k for k in range(3, 10)] + [WORST]
    note("timing at limits from 10^3 to %d for the plot" % WORST)
    data = os.path.join(OUT, "scaling.dat")
    say("## Time against limit (Release), median wall seconds of %d runs" % args.plot_runs)
    say()
    say("| limit | %s |" % " | ".join(p.name for p in lanes))
    say("|---|%s" % ("---|" * len(lanes)))
    with open(data, "w") as f:
        for limit in limits:
            m = [statistics.median(p.wall(limit) for _ in range(args.plot_runs)) for p in lanes]
            f.write("%d %s\n" % (limit, " ".join("%.6f" % t for t in m)))
            say("| %d | %s |" % (limit, " | ".join("%.4f" % t for t in m)))
    say()
    if not shutil.which("gnuplot"):
        say("gnuplot not found (Debian package gnuplot-nox): no plot")
        return
    curves = ", ".join("'%s' using 1:%d with linespoints title '%s'" % (data, i + 2, p.name)
                       for i, p in enumerate(lanes))
    common = ("set logscale xy\nset format x '1e%%L'\nset xlabel 'limit'\n"
              "set ylabel 'wall time (s)'\nplot %s\n" % curves)
    png = os.path.join(RESULTS, stem + ".png")
    subprocess.run(["gnuplot"], check=True, input=(
        "set terminal pngcairo size 800,560 noenhanced\nset output '%s'\nset grid\n"
        "set key top left\n" % png
        + common).encode())
    text = output(["gnuplot", "-e",
                   "set terminal dumb size 100,40; set key below; " + common.replace("\n", "; ")])
    say("```")
    for line in text.rstrip().splitlines():
        say(line.rstrip())
    say("```")
    say()
    say("The same as a picture: `%s`." % os.path.relpath(png, ROOT))


def processor():
    """/proc/cpuinfo's model name, family, model and flags of the first processor."""
    info = {}
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                key, _, value = line.partition(":")
                key = key.strip()
                if not line.strip():
                    break
                info.setdefault(key, value.strip())
    except OSError:
        pass
    return {"model name": info.get("model name", platform.machine()),
            "cpu family": info.get("cpu family", "-"), "model": info.get("model", "-"),
            "flags": info.get("flags", "")}


def versions():
    tools = [["gcc", "--version"], ["g++", "--version"], ["clang++", "--version"],
             ["i686-linux-gnu-gcc", "--version"], ["i686-w64-mingw32-gcc", "--version"],
             ["x86_64-w64-mingw32-gcc", "--version"], ["wine", "--version"],
             ["cmake", "--version"], ["perf", "--version"], ["llvm-mca-14", "--version"]]
    found = [(t[0], first_line(t)) for t in tools if shutil.which(t[0])]
    return found + [("Linux", platform.release())]


def dpkg_flags():
    def get(kind):
        return output(["dpkg-buildflags", "--get", kind]).strip()
    env = dict(os.environ)
    env["CFLAGS"] = get("CPPFLAGS") + " " + get("CFLAGS")
    env["CXXFLAGS"] = get("CPPFLAGS") + " " + get("CXXFLAGS")
    env["LDFLAGS"] = get("LDFLAGS")
    return env


def main():
    global args, meter
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    many = (os.cpu_count() or 1) > 14
    parser.add_argument("--cpu", type=int, default=12 if many else None,
                        help="the processor every measured run is pinned to (12 here)")
    parser.add_argument("--build-cpus", default="0-9" if many else None,
                        help="the processors that builds and the Wine server run on (0-9 here)")
    parser.add_argument("--parts", default=",".join(PARTS),
                        help="which parts to run, of %s (all)" % ",".join(PARTS))
    parser.add_argument("--quick", action="store_true",
                        help="few rounds and a tenth of the time: for trying the benchmark")
    parser.add_argument("--min-rounds", type=int, default=6)
    parser.add_argument("--max-rounds", type=int, default=60)
    parser.add_argument("--budget", type=float, default=1.0,
                        help="scales every part's cap of seconds")
    parser.add_argument("--startup-runs", type=int, default=21,
                        help="runs at the limit 1 for each program's start-up")
    parser.add_argument("--plot-runs", type=int, default=3, help="runs at each limit of the plot")
    args = parser.parse_args()
    if args.quick:
        args.min_rounds, args.max_rounds, args.budget, args.startup_runs = 3, 6, 0.1, 5
        args.plot_runs = 1
    parts = set(args.parts.split(","))
    if parts - set(PARTS):
        sys.exit("run.py: no part %s; the parts: %s" % (", ".join(parts - set(PARTS)),
                                                         ", ".join(PARTS)))
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(RESULTS, exist_ok=True)
    began = time.monotonic()

    cpu = processor()
    today = datetime.date.today().isoformat()
    slug = re.sub(r"[^a-z0-9]+", "-", cpu["model name"].lower()).strip("-")
    stem = "%s-family%s-model%s-%s" % (slug, cpu["cpu family"], cpu["model"], today)

    found = {"Release": cmake_build("release", ["-DCMAKE_BUILD_TYPE=Release"])}
    if parts & {"x86", "startup"}:
        found["RelWithDebInfo"] = cmake_build("relwithdebinfo",
                                              ["-DCMAKE_BUILD_TYPE=RelWithDebInfo"])
        if shutil.which("dpkg-buildflags"):
            found["None, dpkg-buildflags"] = cmake_build("debian", ["-DCMAKE_BUILD_TYPE=None"],
                                                         dpkg_flags())
        else:
            note("dpkg-buildflags not found (Debian package dpkg-dev): no Debian build")
        if shutil.which("clang++"):
            found["clang++ Release"] = cmake_build("clang", ["-DCMAKE_BUILD_TYPE=Release",
                                                             "-DCMAKE_CXX_COMPILER=clang++"])
    if args.cpu is not None:
        os.sched_setaffinity(0, {args.cpu})
    clock = os.path.join(OUT, "clock")
    subprocess.run(["gcc", "-O2", "-o", clock, os.path.join(ROOT, "bench", "clock.c")], check=True)
    meter = Meter(float(output([clock])))

    say("# sum_report against the plain C loop, %s" % today)
    say()
    say("Written by `%s`." % " ".join(["python3", "bench/run.py"] + sys.argv[1:]))
    say()
    say("## Machine and method")
    say()
    say("- model name: %s" % cpu["model name"])
    say("- cpu family %s, model %s; %d processors; about %.2f GHz by bench/clock.c" % (
        cpu["cpu family"], cpu["model"], os.cpu_count() or 0, meter.hz / 1e9))
    say("- flags: %s" % cpu["flags"])
    for tool, version in versions():
        say("- %s: %s" % (tool, version))
    say("- counted: %s" % meter.method())
    say("- pinned to processor %s" % ("none" if args.cpu is None else args.cpu))
    say("- rounds: each program of a table runs once a round, in the order listed, the next "
        "round in reverse; a ratio is the median of the rounds' ratios of two costs, each less "
        "that program's start-up (its median cost at the limit 1, of %d runs); its spread is "
        "half the width of the distribution-free 95 %% confidence interval of that median, "
        "relative to it. Rounds are added, from %d, until every spread of the table is below "
        "%d %%, or up to %d rounds or the table's cap of seconds" % (
            args.startup_runs, args.min_rounds, TARGET * 100, args.max_rounds))
    say("- cycles/int: the median cost, start-up taken off, over the integers visited")
    say()
    yard = None
    builds = {}
    linux, win = [], []
    if parts & {"x86", "startup", "i686", "plot"}:
        say("## The yardsticks")
        say()
        yard, _ = yardsticks("x86-64 Linux", "gcc")
    if "x86" in parts:
        builds = native(found, yard)
    if "startup" in parts:
        startup(builds or {t: build(t, w) for t, w in found.items()}, yard)
    release = builds.get("Release") or build("Release", found["Release"])
    if "i686" in parts:
        linux = i686(release[1])
    if "windows" in parts:
        win = windows()
    summary(linux, win)
    if "mca" in parts:
        predictions()
    if "plot" in parts:
        plot(release, yard, stem)
    say("The whole run took %.1f minutes." % ((time.monotonic() - began) / 60))
    path = os.path.join(RESULTS, stem + ".md")
    with open(path, "w") as f:
        f.write("\n".join(lines).rstrip() + "\n")
    note("results: " + os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
