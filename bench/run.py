#!/usr/bin/env python3
"""Measures sum_report, its kernels and their floors against the plain C loops on this machine,
and writes bench/results/CPU-familyF-modelM-DATE.md (and .json, .png). doc/development.md,
Benchmark, says how it counts.

    run.py [--parts LIST] [--passes N] [--repetitions N] [--cpu N]
    run.py --kernels BUILD_FOLDER    the kernels and floors of one build, on Google Benchmark
"""

import argparse
import datetime
import json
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

sys.path.insert(0, os.path.join(ROOT, "bench"))
import mca  # noqa: E402

OUT = os.path.join(ROOT, "build", "bench")
RESULTS = os.path.join(ROOT, "bench", "results")
WORST, LOOP_LIMIT, SMALL = 2**31 - 1, 2**28, 10
# glibc's switch that hides SSE2 and every later set from the program.
NO_SSE2 = "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX2,-AVX,-SSE4_2,-SSE4_1,-SSSE3,-SSE3,-SSE2"
WINE64 = "/usr/lib/wine/wine64"  # Debian keeps the 64-bit loader out of PATH
PARTS = ("x86", "startup", "i686", "windows", "mca", "plot")
COLUMNS = ("the fastest 32-bit loop", "the fastest exact loop", "its 64-bit twin", "its floor")
PERF_EVENTS = "cycles:u,instructions:u"


def output(command, **kw):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kw).stdout


def perf_counts(text):
    """{event: count} of perf stat -x, lines (value,unit,event,...), or None if an event is not
    counted, as where the machine has no counters: "<not supported>,,cycles:u,0,100.00,,"."""
    counts = {}
    for fields in (line.split(",") for line in text.splitlines() if not line.startswith("#")):
        if len(fields) >= 3:
            if not fields[0].isdigit():
                return None
            counts[fields[2]] = int(fields[0])
    return counts if set(PERF_EVENTS.split(",")) <= set(counts) else None


class Bench:
    """Where it measures and builds, whether perf counts cycles here, the clock rates it saw and
    the results file's lines."""

    def __init__(self, cpu, build):
        self.cpus = {"measure": {cpu}, "build": build}
        self.lines, self.rates, self.clock = [], [], None
        self.perf = bool(shutil.which("perf")) and perf_counts(subprocess.run(
            ["perf", "stat", "-x,", "-e", PERF_EVENTS, "true"], capture_output=True, text=True,
            preexec_fn=self.on("measure")).stderr) is not None

    def say(self, text=""):
        print(text, flush=True)
        self.lines.append(text)

    def on(self, which):
        return lambda: os.sched_setaffinity(0, self.cpus[which])

    def cmake(self, name, configure, env=None, target=None):
        """A build of the project, with the benchmark's targets, in OUT/name."""
        where = os.path.join(OUT, name)
        print("building " + os.path.relpath(where, ROOT), flush=True)
        for command in (["cmake", "-S", ROOT, "-B", where, "-DBUILD_TESTING=OFF",
                         "-DSUM_REPORT_BENCH=ON"] + configure,
                        ["cmake", "--build", where, "-j", str(len(self.cpus["build"]))]
                        + (["--target", target] if target else [])):
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=env,
                           preexec_fn=self.on("build"))
        return where

    def clock_rate(self):
        rate = float(output([self.clock, "--clock"], preexec_fn=self.on("measure")))
        self.rates.append(rate)
        return rate


def toolchain(triple):
    return ["-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "cmake", triple + ".cmake")]


def step_loops(where):
    """{kernel: {"loop", "integers" a turn, "floor"}} that bench/floors.py found in a build."""
    with open(os.path.join(where, "bench", "step_loops.json")) as f:
        return json.load(f)


class Program:
    """A command run whole: the program (reads the limit), a plain loop (reads it, writes sums
    modulo 2^32 unless exact), the tests' harness running one kernel (given the limit) or a
    floor (which says how many integers it visited)."""

    def __init__(self, name, command, kind="program", env=None, exact=True, kernel=None):
        self.name, self.command, self.kind, self.env, self.exact = name, command, kind, env, exact
        self.kernel, self.startup = kernel, None

    def at(self, limit):
        return min(limit, LOOP_LIMIT) if self.kind == "loop" else limit

    def run(self, bench, limit, prefix=()):
        """(standard output, resource usage) of one run, under prefix."""
        stdin = os.path.join(OUT, "input-%d" % limit)
        if not os.path.exists(stdin):
            with open(stdin, "w") as f:
                f.write("%d\n" % limit)
        given = [str(limit)] if self.kind in ("kernel", "floor") else []
        with open(stdin) as i:
            p = subprocess.Popen(list(prefix) + self.command + given, stdin=i,
                                 stdout=subprocess.PIPE, env=self.env,
                                 preexec_fn=bench.on("measure"))
            got = p.stdout.read().decode().replace("\r\n", "\n")
            _, status, usage = os.wait4(p.pid, 0)
        if status != 0:
            sys.exit("run.py: %s exited with %d at %d" % (self.name, status, limit))
        return got, usage

    def cycles(self, bench, limit, check=False):
        """(cycles, integers) of one run: perf's count of user cycles where it counts, else its
        cpu time times the clock rate measured either side."""
        limit, counts = self.at(limit), os.path.join(OUT, "perf.csv")
        if bench.perf:
            got, _ = self.run(bench, limit, ["perf", "stat", "-x,", "-e", PERF_EVENTS, "-o",
                                             counts, "--"])
            with open(counts) as f:
                spent = perf_counts(f.read())["cycles:u"]
        else:
            before = bench.clock_rate()
            got, usage = self.run(bench, limit)
            spent = (usage.ru_utime + usage.ru_stime) * (before + bench.clock_rate()) / 2
        if self.kind == "floor":
            return spent, max(int(got), 1)
        want = oracle.report(limit).decode()
        if self.kind != "program":
            got, want = got.split("\n")[0], want.split("\n")[0]
        if self.kind == "loop" and not self.exact:
            want = " ".join(str(s % 2**32) for s in oracle.sums(limit))
        if check and got != want:
            sys.exit("run.py: %s at %d: expected %r, got %r" % (self.name, limit, want, got))
        return spent, limit - 1

    def per_integer(self, bench, limit, check=False):
        if self.startup is None:
            self.startup = statistics.median(self.cycles(bench, 1)[0] for _ in range(5))
        spent, integers = self.cycles(bench, limit, check)
        return max(spent - self.startup, 1) / integers


class Table:
    """Programs measured at one limit, a few rounds in each pass, in alternating order: each
    pass's {program: [cycles an integer, or whole runs' cycles where whole]}."""

    def __init__(self, programs, limit, rounds=3, whole=False):
        self.programs, self.limit, self.rounds, self.whole = programs, limit, rounds, whole
        self.passes = []

    def run(self, bench):
        got = {p: [] for p in self.programs}
        for r in range(self.rounds):
            for p in self.programs if r % 2 == 0 else self.programs[::-1]:
                check = r == 0 and not self.passes
                got[p].append(p.cycles(bench, self.limit, check)[0] if self.whole else
                              p.per_integer(bench, self.limit, check))
        self.passes.append(got)

    # Another tenant only ever slows a run: a pass's figure is its fastest round.
    def figure(self, p):
        return figure([min(q[p]) for q in self.passes])

    def ratio(self, p, base):
        return figure([min(q[p]) / min(q[base]) for q in self.passes])


def figure(per_pass):
    """(median of the passes' figures, their spread: max - min over the median)."""
    m = statistics.median(per_pass)
    return m, (max(per_pass) - min(per_pass)) / m


def cell(value, places=3):
    m, s = value
    return ("%%.%df" % places) % m + " ± %.1f %%" % (s * 100 / 2)


LOOPS = (("unsigned, & 1", []), ("unsigned, % 2", ["-DPARITY_BY_REMAINDER"]),
         ("int -fwrapv, & 1", ["-DINT_SUMS", "-fwrapv"]),
         ("int -fwrapv, % 2", ["-DINT_SUMS", "-fwrapv", "-DPARITY_BY_REMAINDER"]))


def plain_loops(bench, tag, cc, exact_ccs, exe="", runner=(), env=None):
    """bench/baseline.c's 32-bit loops, by cc -O2 (wrong past 92681), and the exact loop, with
    64-bit sums, by each of exact_ccs [(compiler, flags)]."""
    found = [(v + ", `%s -O2`" % cc, d, cc, ["-O2"], False) for v, d in LOOPS] + [
        ("exact, `%s`" % " ".join([c] + f), ["-DEXACT_SUMS", "-DPARITY_BY_REMAINDER"], c, f, True)
        for c, f in exact_ccs]
    programs = []
    for i, (label, defines, compiler, flags, exact) in enumerate(found):
        path = os.path.join(OUT, "loop-%s-%d%s" % (tag, i, exe))
        subprocess.run([compiler.split()[0]] + compiler.split()[1:] + flags + defines + [
            "-o", path, os.path.join(ROOT, "bench", "baseline.c")], check=True,
            preexec_fn=bench.on("build"))
        programs.append(Program("%s plain loop, %s" % (tag, label), list(runner) + [path],
                                "loop", env, exact))
    return programs


def kernel_programs(bench, tag, where, exe="", runner=(), env=None):
    """Each kernel that runs here, by the tests' harness, and its floor, where the build has
    floor_run: {kernel: (program, floor or None)}."""
    harness = list(runner) + [os.path.join(where, "kernel_harness" + exe)]
    floor_run = os.path.join(where, "bench", "floor_run" + exe)
    found = {}
    for n in output(harness + ["--list"], env=env, preexec_fn=bench.on("measure")).split():
        floor = Program("%s floor of `%s`" % (tag, n), list(runner) + [floor_run, n], "floor",
                        env, kernel=n) if os.path.exists(floor_run) else None
        found[n] = (Program("%s `%s`" % (tag, n), harness + [n], "kernel", env, kernel=n), floor)
    return found


def fastest(table, loops):
    """{column: loop} of the fastest 32-bit loop and of the fastest exact loop among loops."""
    return {c: min((p for p in loops if p.exact == e), key=lambda p: table.figure(p)[0])
            for c, e in zip(COLUMNS, (False, True)) if any(p.exact == e for p in loops)}


def ratios_table(bench, table, rows):
    """rows: (program, {column: the program it is against}): cycles an integer and ratios."""
    columns = [c for c in COLUMNS if any(c in against for _, against in rows)]
    bench.say("| what | cycles/int | %s |" % " | ".join("against " + c for c in columns))
    bench.say("|---|---|%s" % ("---|" * len(columns)))
    for p, against in rows:
        cells = [cell(table.ratio(p, against[c])) if c in against else "-" for c in columns]
        bench.say("| %s | %s | %s |" % (p.name, cell(table.figure(p)), " | ".join(cells)))
    bench.say()


def google_benchmark(bench, where, json_path, repetitions, instructions):
    """One pass of a build's kernel_bench, with each instruction's loop if asked: {benchmark:
    [cycles a unit, a repetition]}, the clock's range in GHz, {benchmark: why it was skipped}."""
    subprocess.run([os.path.join(where, "bench", "kernel_bench"),
                    "--benchmark_repetitions=%d" % repetitions, "--benchmark_filter=" + (
                        "." if instructions else "^(kernel|floor|check)/"),
                    "--benchmark_enable_random_interleaving=true",
                    "--benchmark_out=" + json_path, "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL, preexec_fn=bench.on("measure"))
    with open(json_path) as f:
        runs = [b for b in json.load(f)["benchmarks"] if b.get("run_type") == "iteration"]
    found, skipped = {}, {}
    for b in runs:
        name = b["run_name"].split("/iterations")[0]
        if b.get("error_occurred"):
            skipped[name] = b["error_message"]
        else:
            found.setdefault(name, []).append(b["real_time"])
    ran = [b for b in runs if not b.get("error_occurred")]
    return found, (min(b["GHz_low"] for b in ran), max(b["GHz_high"] for b in ran)), skipped


def report_kernels(bench, title, runs, loops, skipped, instructions):
    """The Google Benchmark passes of a build: each kernel against its floor."""
    bench.say("### %s: kernels against their floors" % title)
    bench.say()
    bench.say("| kernel | integers a turn | instructions a turn | cycles/int | floor, cycles/int, "
              "fastest | ratio to the floor, fastest to fastest |")
    bench.say("|---|---|---|---|---|---|")
    for n, loop in loops.items():
        k, f = "kernel/" + n, "floor/" + n
        head = "| `%s` | %d | %d |" % (n, loop["integers"], len(loop["loop"]) - 1)
        if k in skipped or f in skipped:
            bench.say(head + " skipped: %s | - | - |" % skipped.get(k, skipped.get(f)))
            continue
        # Another tenant only ever slows a run: a floor and the ratio to it take each pass's
        # fastest repetition.
        bench.say(head + " %s | %s | %s |" % (
            cell(figure([statistics.median(r[k]) for r in runs])),
            cell(figure([min(r[f]) for r in runs])),
            cell(figure([min(r[k]) / min(r[f]) for r in runs]))))
    bench.say()
    if not instructions:
        return
    bench.say("Each kind of vector instruction of the floors, by itself, its dependencies "
              "broken the same way, its loop on one 64-byte line, at its fastest:")
    bench.say()
    bench.say("| kernel | instruction | a cycle |")
    bench.say("|---|---|---|")
    for name in sorted(n for n in runs[0] if n.startswith("instruction/")):
        bench.say("| `%s` | `%s` | %s |" % (*name.split("/")[1:3], cell(
            figure([1 / min(r[name]) for r in runs]), 2)))
    m, s = figure([statistics.median(r["check/imul chain"]) for r in runs])
    bench.say()
    bench.say("A chain of `imul`, each reading the last, by the same clock: %.3f cycles each "
              "(± %.1f %%), %s." % (m, s * 50, "3 within 1 %, as the method needs" if
                                    abs(m - 3) <= 0.03 else "not 3: the cycles are in doubt"))
    bench.say()


def dpkg_env():
    env = dict(os.environ)
    get = lambda kind: output(["dpkg-buildflags", "--get", kind]).strip()  # noqa: E731
    env["CFLAGS"] = get("CPPFLAGS") + " " + get("CFLAGS")
    env["CXXFLAGS"] = get("CPPFLAGS") + " " + get("CXXFLAGS")
    env["LDFLAGS"] = get("LDFLAGS")
    return env


def plot(bench, programs, stem):
    """Wall time against the limit, as a table and a PNG."""
    limits = [10**k for k in range(3, 10)] + [WORST]
    bench.say("## Time against limit (Release), wall seconds of one run")
    bench.say()
    bench.say("| limit | %s |" % " | ".join(p.name for p in programs))
    bench.say("|---|%s" % ("---|" * len(programs)))
    data = os.path.join(OUT, "scaling.dat")
    with open(data, "w") as f:
        for limit in limits:
            walls = []
            for p in programs:
                start = time.perf_counter()
                p.run(bench, limit)
                walls.append(time.perf_counter() - start)
            f.write("%d %s\n" % (limit, " ".join("%.6f" % w for w in walls)))
            bench.say("| %d | %s |" % (limit, " | ".join("%.4f" % w for w in walls)))
    bench.say()
    if shutil.which("gnuplot"):
        curves = ", ".join("'%s' using 1:%d with linespoints title '%s'" % (
            data, i + 2, p.name.replace("`", "")) for i, p in enumerate(programs))
        png = os.path.join(RESULTS, stem + ".png")
        subprocess.run(["gnuplot"], check=True, input=(
            "set terminal pngcairo size 800,560 noenhanced\nset output '%s'\nset grid\n"
            "set key top left\nset logscale xy\nset format x '1e%%L'\nset xlabel 'limit'\n"
            "set ylabel 'wall time (s)'\nplot %s\n" % (png, curves)).encode())
        bench.say("The same as a picture: `%s`." % os.path.relpath(png, RESULTS))
        bench.say()


def processor():
    info = {}
    with open("/proc/cpuinfo") as f:
        for line in f:
            if not line.strip():
                break
            key, _, value = line.partition(":")
            info.setdefault(key.strip(), value.strip())
    return info


def results_stem(info):
    """CPU-familyF-modelM-DATE, numbered -2, -3 for a later run of the same day."""
    slug = re.sub(r"[^a-z0-9]+", "-", info.get("model name", platform.machine()).lower())
    stem = "%s-family%s-model%s-%s" % (slug.strip("-"), info.get("cpu family", "-"),
                                       info.get("model", "-"), datetime.date.today().isoformat())
    return next(stem + suffix for suffix in [""] + ["-%d" % i for i in range(2, 100)]
                if not os.path.exists(os.path.join(RESULTS, stem + suffix + ".md")))


def x86_builds(bench, parts):
    """{build type: folder} of the builds that users make."""
    builds = {"Release": bench.cmake("release", ["-DCMAKE_BUILD_TYPE=Release"])}
    if parts & {"x86", "startup"}:
        builds["RelWithDebInfo"] = bench.cmake("relwithdebinfo",
                                               ["-DCMAKE_BUILD_TYPE=RelWithDebInfo"])
        if shutil.which("dpkg-buildflags"):
            builds["Debian's flags"] = bench.cmake("debian", ["-DCMAKE_BUILD_TYPE=None"],
                                                   dpkg_env())
        if shutil.which("clang++"):
            builds["clang++ Release"] = bench.cmake("clang", ["-DCMAKE_BUILD_TYPE=Release",
                                                              "-DCMAKE_CXX_COMPILER=clang++"])
    return builds


def programs_part(title, programs, loops, narrow, wide, note):
    """A table of programs against the fastest of their loops, then each narrow kernel beside its
    floor and its twin in wide, with the twin's floor: (the table, its report)."""
    rows = [(p, {}) for p in loops]
    for n, (k, f) in narrow.items():
        twin, twin_floor = wide.get(n, (None, None))
        against = {COLUMNS[3]: f, COLUMNS[2]: twin}
        rows.append((k, {c: q for c, q in against.items() if q}))
        rows += [(q, {COLUMNS[3]: twin_floor} if q is twin and twin_floor else {})
                 for q in (f, twin, twin_floor) if q]
    table = Table(list(programs) + [p for p, _ in rows], WORST, 2)

    def report(bench):
        bench.say("## %s\n\n%d rounds a pass. %s Start-up is taken off every run.\n" % (
            title, table.rounds, note))
        ratios_table(bench, table, [(p, fastest(table, ls)) for p, ls in programs.items()]
                     + rows)
    return table, report


def i686_part(bench, wide):
    """The i686 program, with SSE2 hidden too, against its plain loops; its kernels."""
    where = bench.cmake("i686", toolchain("i686-linux-gnu"))
    program = Program("i686 program", [os.path.join(where, "sum_report")])
    hidden = Program("i686 program, SSE2 hidden", program.command,
                     env=dict(os.environ, GLIBC_TUNABLES=NO_SSE2))
    loops = plain_loops(bench, "i686", "i686-linux-gnu-gcc", [
        ("i686-linux-gnu-gcc", ["-O2"]), ("i686-linux-gnu-gcc", ["-O3", "-march=native"]),
        ("clang --target=i686-linux-gnu", ["-O3", "-march=native"])])
    return programs_part("i686 Linux, natively", {program: loops, hidden: loops}, loops,
                         kernel_programs(bench, "i686", where), wide, FLOORS_NOTE)


FLOORS_NOTE = ("Each kernel runs through the tests' harness and each floor as a program of its "
               "own (floor_run), made of its build's own loop.")


def windows_part(bench, session, env):
    """The win32 and win64 programs against their plain loops, and their kernels, under Wine."""
    subprocess.run(session + ["start", WINE64], env=env, check=True,
                   preexec_fn=bench.on("build"))
    w32 = bench.cmake("win32", toolchain("i686-w64-mingw32"), env)
    w64 = bench.cmake("win64", toolchain("x86_64-w64-mingw32"), env)
    l32, l64 = (plain_loops(bench, tag, cc, [(cc, ["-O2"]), (cc, ["-O3", "-march=native"])],
                            ".exe", [wine], env)
                for tag, cc, wine in (("win32", "i686-w64-mingw32-gcc", "wine"),
                                      ("win64", "x86_64-w64-mingw32-gcc", WINE64)))
    programs = {Program("win32 program", ["wine", os.path.join(w32, "sum_report.exe")],
                        env=env): l32,
                Program("win64 program", [WINE64, os.path.join(w64, "sum_report.exe")],
                        env=env): l64}
    return programs_part("Windows, under Wine", programs, l32 + l64,
                         kernel_programs(bench, "win32", w32, ".exe", ["wine"], env),
                         kernel_programs(bench, "win64", w64, ".exe", [WINE64], env),
                         FLOORS_NOTE)


def x86_part(bench, programs, loops):
    table = Table(list(programs.values()) + loops, WORST)

    def report(bench):
        bench.say("## x86-64 Linux\n\nEach build's program at the limit %d, the plain loops at "
                  "%d, %d rounds a pass. The 32-bit loops are wrong from the limit 92682 on.\n"
                  % (WORST, LOOP_LIMIT, table.rounds))
        heads = fastest(table, loops)
        ratios_table(bench, table, [(p, heads) for p in table.programs])
    return table, report


def startup_part(bench, programs, loop):
    table = Table([loop] + list(programs.values()), SMALL, 10, True)

    def report(bench):
        bench.say("## Start-up, at the limit %d, whole runs\n" % SMALL)
        bench.say("| what | cycles | against the plain loop |\n|---|---|---|")
        for p in table.programs:
            bench.say("| %s | %s | %s |" % (p.name, cell(table.figure(p), 0),
                                            cell(table.ratio(p, loop))))
        bench.say()
    return table, report


class GoogleBenchmark:
    """Each build's kernel_bench, one run a pass, and its report."""

    def __init__(self, builds, repetitions, stem):
        self.builds, self.repetitions, self.stem = builds, repetitions, stem
        self.runs, self.skipped, self.ghz = {t: [] for t in builds}, {}, []

    def run(self, bench):
        for t, where in self.builds.items():
            runs, clock, skips = google_benchmark(bench, where, os.path.join(OUT, "%s-%d.json" % (
                re.sub(r"\W+", "-", t), len(self.runs[t]))), self.repetitions, t == "Release")
            self.runs[t].append(runs)
            self.skipped.update({(t, k): v for k, v in skips.items()})
            self.ghz.append(clock)

    def report(self, bench):
        bench.say("## Kernels and floors, on Google Benchmark\n\nEach kernel over 1 .. 2^28, each "
                  "floor over as many integers; %d repetitions a pass, interleaved, each "
                  "repetition's time its cycles an integer. A kernel that this processor lacks is "
                  "skipped, and its floor with it.\n" % self.repetitions)
        for t, where in self.builds.items():
            report_kernels(bench, t, self.runs[t], step_loops(where), {
                k: v for (b, k), v in self.skipped.items() if b == t}, t == "Release")
        write_json([os.path.join(OUT, "Release-%d.json" % n)
                    for n in range(len(self.runs["Release"]))],
                   os.path.join(RESULTS, self.stem + ".json"))
        bench.say("The Release build's Google Benchmark runs, every pass: `%s.json`.\n"
                  % self.stem)


def kernels_only(bench, builds, repetitions):
    """run.py --kernels: one pass of one build's Google Benchmark."""
    where = os.path.abspath(builds)
    bench.clock = os.path.join(where, "bench", "kernel_bench")
    runs, ghz, skipped = google_benchmark(bench, where, os.path.join(OUT, "kernels.json"),
                                          repetitions, True)
    report_kernels(bench, builds, [runs], step_loops(where), skipped, True)
    bench.say("Clock %.2f-%.2f GHz." % ghz)


def write_json(passes, path):
    """The Release build's repetitions, every pass's, for compare.py: each pass's aggregates
    would be taken for repetitions of their own."""
    runs = []
    for p in passes:
        with open(p) as f:
            runs.append(json.load(f))
    context = dict(runs[0]["context"], executable=os.path.relpath(
        runs[0]["context"]["executable"], ROOT))
    benchmarks = [b for r in runs for b in r["benchmarks"] if b["run_type"] == "iteration"]
    with open(path, "w") as f:
        f.write('{"context": %s,\n"benchmarks": [\n%s\n]}\n' % (
            json.dumps(context), ",\n".join(json.dumps(b) for b in benchmarks)))


def header(bench, info, args, ghz):
    bench.say("# sum_report against the plain C loops, %s" % datetime.date.today().isoformat())
    bench.say()
    bench.say("Written by `%s`, as [the development guide](../../doc/development.md#benchmark) "
              "says." % " ".join(["python3", "bench/run.py"] + sys.argv[1:]))
    bench.say()
    bench.say("- model name: %s; cpu family %s, model %s; %d processors" % (
        info.get("model name"), info.get("cpu family"), info.get("model"), os.cpu_count()))
    bench.say("- flags: %s" % info.get("flags"))
    for tool in ("gcc", "clang", "i686-linux-gnu-gcc", "x86_64-w64-mingw32-gcc", "wine",
                 "cmake", "llvm-mca-19"):
        if shutil.which(tool):
            bench.say("- %s: %s" % (tool, output([tool, "--version"]).splitlines()[0]))
    bench.say("- libbenchmark-dev: %s" % output(["dpkg-query", "-W", "-f=${Version}",
                                                 "libbenchmark-dev"]))
    bench.say("- Linux %s; measured on processor %d, built on %s" % (
        platform.release(), args.cpu, ",".join(map(str, sorted(bench.cpus["build"])))))
    seen = bench.rates + [g * 1e9 for pair in ghz for g in pair]
    if bench.perf:
        bench.say("- whole programs' cycles: perf stat's count of user cycles (`%s`)" % PERF_EVENTS)
    bench.say("- %s cycles: cpu time times the clock rate of a one-cycle chain run before and "
              "after each run%s" % ("Google Benchmark's" if bench.perf else "all", "; the clock "
                                    "ran at %.2f-%.2f GHz" % (min(seen) / 1e9, max(seen) / 1e9)
                                    if seen else ""))
    bench.say("- %d passes over every table; a figure is the median of the passes' figures, ± "
              "half their spread; a pass's figure is its fastest round, or on Google Benchmark "
              "its median repetition (a floor's and a ratio's: its fastest)" % args.passes)
    bench.say()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--parts", default=",".join(PARTS),
                        help="which parts, of %s (all)" % ",".join(PARTS))
    parser.add_argument("--passes", type=int, default=5, help="passes over the tables (5)")
    parser.add_argument("--repetitions", type=int, default=5,
                        help="Google Benchmark's repetitions a pass (5)")
    affinity = sorted(os.sched_getaffinity(0))
    parser.add_argument("--cpu", type=int, default=affinity[-1],
                        help="the processor measured on, of this process's (the last, %d)"
                        % affinity[-1])
    parser.add_argument("--kernels", metavar="BUILD_FOLDER",
                        help="only the kernels and floors of this x86 build, one pass")
    args = parser.parse_args()
    parts = set(args.parts.split(","))
    if args.cpu not in affinity or parts - set(PARTS):
        sys.exit("run.py: processor %d is not among this process's (%s), or no part %s (%s)" % (
            args.cpu, affinity, ", ".join(parts - set(PARTS)), ", ".join(PARTS)))
    os.makedirs(OUT, exist_ok=True)
    bench = Bench(args.cpu, set(affinity) - {args.cpu} or {args.cpu})
    if args.kernels:
        return kernels_only(bench, args.kernels, args.repetitions)
    os.makedirs(RESULTS, exist_ok=True)
    began, info = time.monotonic(), processor()
    stem = results_stem(info)
    builds = x86_builds(bench, parts)
    bench.clock = os.path.join(builds["Release"], "bench", "kernel_bench")
    loops = plain_loops(bench, "x86-64", "gcc", [("gcc", ["-O2"]), ("gcc", [
        "-O3", "-march=native"])] + [("clang", ["-O3", "-march=native"])] * bool(
            shutil.which("clang")))
    programs = {t: Program("%s program" % t, [os.path.join(w, "sum_report")])
                for t, w in builds.items()}
    wide = kernel_programs(bench, "x86-64", builds["Release"])
    wine = dict(os.environ, WINEPREFIX=os.path.join(OUT, "wine"), WINEDEBUG="-all")
    session = ["sh", os.path.join(ROOT, "tests", "wine_session.sh")]
    kernels = GoogleBenchmark(builds, args.repetitions, stem)
    found = {
        "x86": lambda: [x86_part(bench, programs, loops), (kernels, kernels.report)],
        "startup": lambda: [startup_part(bench, programs, loops[0])],
        "i686": lambda: shutil.which("i686-linux-gnu-g++") and os.path.exists(
            "/lib/ld-linux.so.2") and [i686_part(bench, wide)],
        "windows": lambda: all(shutil.which(t) for t in (
            "i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc", "wine")) and os.path.exists(
                WINE64) and [windows_part(bench, session, wine)],
    }
    measured = {part: make() for part, make in found.items() if part in parts}
    try:
        for n in range(args.passes):
            print("pass %d of %d" % (n + 1, args.passes), flush=True)
            for runner, _ in sum((m or [] for m in measured.values()), []):
                runner.run(bench)
    finally:
        subprocess.run(session + ["stop"], env=wine)

    header(bench, info, args, kernels.ghz)
    for part, made in measured.items():
        for _, report in made or []:
            report(bench)
        if not made:
            bench.say("## %s\n\nIts tools are missing: not measured.\n" % part)
    if "mca" in parts:
        mca.predictions(bench, builds["Release"], toolchain, step_loops)
    if "plot" in parts:
        plot(bench, [programs["Release"]] + [k for k, _ in wide.values()]
             + [Program(loops[-1].name, loops[-1].command)], stem)
    bench.say("The whole run took %.1f minutes." % ((time.monotonic() - began) / 60))
    with open(os.path.join(RESULTS, stem + ".md"), "w") as f:
        f.write("\n".join(bench.lines).rstrip() + "\n")
    print("results: bench/results/%s.md" % stem)


if __name__ == "__main__":
    main()
