#!/usr/bin/env python3
"""Measures sum_report and each of its kernels against the yardstick, the fastest plain C loop
of each platform, in one run on this machine, and writes what it found into a results file named
by the processor and the date, under bench/results/.

The yardstick is bench/baseline.c built twice by the platform's gcc -O2, testing the parity with
% 2 and with & 1; the faster of the two, measured here, is the one every ratio is to. The builds
are those that users make: Release, RelWithDebInfo, a Debian package's (CMAKE_BUILD_TYPE=None,
with dpkg-buildflags' CPPFLAGS, CFLAGS, CXXFLAGS and LDFLAGS) and clang++ Release, each with the
benchmark's harness (kernel_bench NAME LIMIT runs one kernel). Each build's program and kernels
take turns with the yardstick at the largest limit, and its program with the yardstick at the
limit 10 (cpu time, for the start-up). With the i686 Linux cross compiler, the 32-bit program and
each of its kernels run natively, each kernel paired with the same kernel of the 64-bit Release
build, and the program also with SSE2 and every later set hidden by glibc's switch (it then takes
the scalar kernel, as on x86 without SSE2). With mingw-w64 and Wine, the same for the 32-bit
Windows program against the 64-bit one, both under Wine. Last, the Release program and kernels
at limits from 10^3 up, for a plot.

Wall and cpu time come from the kernel's accounting of each run (wait4), peak memory from GNU
time (Debian package time), cycles from bench/clock.c, a chain of one-cycle additions, since
virtual machines often have no performance counters. Builds go to build/bench/.
"""

import argparse
import datetime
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
# glibc's switch that hides SSE2 and every later set from the program, as on a processor without.
NO_SSE2 = "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX2,-AVX,-SSE4_2,-SSE4_1,-SSSE3,-SSE3,-SSE2"
WINE64 = "/usr/lib/wine/wine64"  # Debian keeps the 64-bit loader out of PATH

lines = []  # the results file, as it is written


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


def input_file(limit):
    path = os.path.join(OUT, "input-%d" % limit)
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("%d\n" % limit)
    return path


class Program:
    """A command that writes the report for a limit read from standard input; a kernel run by
    the harness is given the limit as an argument and writes the first line only. The yardstick
    writes 32-bit sums, which wrap."""

    def __init__(self, name, command, kind="program", env=None):
        self.name, self.command, self.kind, self.env = name, command, kind, env

    def start(self, limit, stdout):
        if self.kind == "kernel":
            return subprocess.Popen(self.command + [str(limit)], stdin=subprocess.DEVNULL,
                                    stdout=stdout, env=self.env)
        with open(input_file(limit), "rb") as stdin:
            return subprocess.Popen(self.command, stdin=stdin, stdout=stdout, env=self.env)

    def check(self, limit):
        p = self.start(limit, subprocess.PIPE)
        out, _ = p.communicate()
        got = out.decode().replace("\r\n", "\n")
        want = oracle.report(limit).decode()
        if self.kind == "kernel":
            got, want = got.split("\n")[0], want.split("\n")[0]
        elif self.kind == "yardstick":
            got = got.split("\n")[0]
            want = " ".join(str(s % 2**32) for s in oracle.sums(limit))
        if p.returncode != 0 or got != want:
            sys.exit("%s on %d: expected %r, got %r (status %d)" % (
                self.name, limit, want, got, p.returncode))

    def time(self, limit):
        """(wall seconds, cpu seconds) of one run."""
        start = time.perf_counter()
        p = self.start(limit, subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
        if os.waitstatus_to_exitcode(status) != 0:
            sys.exit("%s exited %d on %d" % (self.name, os.waitstatus_to_exitcode(status), limit))
        return wall, usage.ru_utime + usage.ru_stime

    def peak_kib(self, limit):
        report = os.path.join(OUT, "peak")
        with open(input_file(limit), "rb") as stdin:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + self.command,
                           stdin=stdin, stdout=subprocess.DEVNULL, check=True, env=self.env)
        with open(report) as f:
            return int(f.read().split()[-1])


def samples_of(programs, limit, runs):
    """Runs the programs in turn, runs times; returns {name: [(wall, cpu) of each run]}."""
    for p in programs:
        p.check(limit)
    samples = {p.name: [] for p in programs}
    for _ in range(runs):
        for p in programs:
            samples[p.name].append(p.time(limit))
    return samples


def medians_of(samples):
    return {name: tuple(statistics.median(column) for column in zip(*rows))
            for name, rows in samples.items()}


def medians(programs, limit, runs):
    """Runs the programs in turn, runs times; returns {name: (wall, cpu)} medians."""
    return medians_of(samples_of(programs, limit, runs))


def cmake_build(name, configure, env=None):
    where = os.path.join(OUT, name)
    note("building %s in %s" % (name, os.path.relpath(where, ROOT)))
    subprocess.run(["cmake", "-S", ROOT, "-B", where, "-DBUILD_TESTING=OFF",
                    "-DSUM_REPORT_BENCH=ON"] + configure, check=True, stdout=subprocess.DEVNULL,
                   env=env)
    subprocess.run(["cmake", "--build", where, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)
    return where


def toolchain(triple):
    return ["-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "cmake", triple + ".cmake")]


def build(title, where, exe="", runner=(), env=None):
    """The program and the harness's kernels of a build folder, as Programs."""
    run = list(runner)
    harness = run + [os.path.join(where, "kernel_bench" + exe)]
    names = output(harness + ["--list"], env).split()
    return (Program(title, run + [os.path.join(where, "sum_report" + exe)], env=env),
            [Program("%s %s" % (title, n), harness + [n], "kernel", env) for n in names], names)


def yardstick(title, cc, exe="", runner=(), env=None, runs=5):
    """The faster of the two plain loops built by cc -O2, with the times of both."""
    loops = []
    for variant, flags in (("% 2", ["-DPARITY_BY_REMAINDER"]), ("& 1", [])):
        path = os.path.join(OUT, "baseline-%s-%s%s" % (cc, "rem" if flags else "and", exe))
        subprocess.run([cc, "-O2"] + flags + ["-o", path, os.path.join(ROOT, "bench", "baseline.c")],
                       check=True)
        loops.append((variant, Program("yardstick %s, %s" % (title, variant), list(runner) + [path],
                                       "yardstick", env)))
    timed = medians([p for _, p in loops], WORST, runs)
    fastest = min(loops, key=lambda loop: timed[loop[1].name][0])
    say("- %s, `%s -O2`: %s; the yardstick is `%s`" % (
        title, cc, ", ".join("`%s` %.3f s" % (v, timed[p.name][0]) for v, p in loops), fastest[0]))
    return fastest[1]


def table(rows, hz):
    """rows: (name, wall, ratio to the yardstick[, limit 10 cpu, its ratio, peak])."""
    say("| what | largest limit | ratio | ns/int | cycles/int | limit 10, cpu | ratio | peak |")
    say("|---|---|---|---|---|---|---|---|")
    for row in rows:
        name, wall, ratio = row[:3]
        ns = wall / (WORST - 1) * 1e9
        cycles = "%.3f" % (ns * hz / 1e9) if hz else "-"
        rest = row[3:] if len(row) > 3 else ("-", "-", "-")
        say("| %s | %.3f s | %.3f | %.3f | %s | %s | %s | %s |" % (
            name, wall, ratio, ns, cycles, *rest))
    say()


def pairs(title, names, first, second, samples):
    """Each kernel of one build against the same kernel of another, run one after the other in
    each turn: the median of each one's times, and the median of the turns' ratios, which a
    machine's drift from one turn to the next moves less than it moves the times."""
    say("%s, each kernel's time against the same kernel's, run one after the other:" % title)
    say()
    say("| kernel | %s | %s | ratio of the medians | median of the turns' ratios |" % (
        first[0], second[0]))
    say("|---|---|---|---|---|")
    for n in names:
        a = [t[0] for t in samples["%s %s" % (first[0], n)]]
        b = [t[0] for t in samples["%s %s" % (second[0], n)]]
        say("| `%s` | %.3f s | %.3f s | %.3f | %.3f |" % (
            n, statistics.median(a), statistics.median(b),
            statistics.median(a) / statistics.median(b),
            statistics.median(x / y for x, y in zip(a, b))))
    say()


def interleaved(first, second):
    """Each kernel of first followed by the same kernel of second."""
    kernel = {p.name.split()[-1]: p for p in second}
    return [q for p in first for q in (p, kernel[p.name.split()[-1]])]


def native(args, hz, found):
    """Each native build: its program and kernels against the yardstick."""
    say("## x86-64 Linux")
    say()
    yard = yardstick("x86-64", "gcc", runs=args.runs)
    say()
    for title, where in found.items():
        program, kernels, _ = build(title, where)
        note("%s: %d runs at %d, %d at %d" % (title, args.runs, WORST, args.small_runs, SMALL))
        worst = medians([program] + kernels + [yard], WORST, args.runs)
        small = medians([program, yard], SMALL, args.small_runs)
        base, base_small = worst[yard.name][0], small[yard.name][1]
        peak = {}
        if os.path.exists("/usr/bin/time"):
            peak = {p.name: "%d KiB" % max(p.peak_kib(WORST), p.peak_kib(SMALL))
                    for p in (program, yard)}
        rows = [(p.name, worst[p.name][0], worst[p.name][0] / base,
                 "%.3f ms" % (small[p.name][1] * 1e3), "%.3f" % (small[p.name][1] / base_small),
                 peak.get(p.name, "-")) for p in (program, yard)]
        rows += [(k.name, worst[k.name][0], worst[k.name][0] / base) for k in kernels]
        say("### %s" % title)
        say()
        table(rows, hz)
    return yard


def i686(args, hz, release):
    """The i686 Linux program and kernels, natively, against the i686 yardstick and paired with
    the 64-bit Release build's kernels."""
    if not (shutil.which("i686-linux-gnu-g++") and os.path.exists("/lib/ld-linux.so.2")):
        say("i686-linux-gnu-g++ or the i386 C library (libc6:i386) not found: no i686 figures")
        return
    where = cmake_build("i686", toolchain("i686-linux-gnu"))
    say("## i686 Linux, natively")
    say()
    yard = yardstick("i686 Linux", "i686-linux-gnu-gcc", runs=args.runs)
    say()
    program, kernels, names = build("i686", where)
    hidden = Program("i686 with SSE2 hidden", program.command,
                     env=dict(os.environ, GLIBC_TUNABLES=NO_SSE2))
    _, wide, wide_names = build("x86-64", release)
    wide = [k for k, n in zip(wide, wide_names) if n in names]
    note("i686: %d runs at %d" % (args.runs, WORST))
    samples = samples_of([program, hidden] + interleaved(kernels, wide) + [yard], WORST,
                         args.runs)
    timed = medians_of(samples)
    base = timed[yard.name][0]
    table([(p.name, timed[p.name][0], timed[p.name][0] / base)
           for p in [program, hidden] + kernels + [yard]], hz)
    say("SSE2 hidden: `GLIBC_TUNABLES=%s`." % NO_SSE2)
    say()
    pairs("i686 against x86-64 (Release)", names, ("i686",), ("x86-64",), samples)


def windows(args, hz):
    """The 32-bit and the 64-bit Windows programs under Wine, each against its own yardstick,
    and each 32-bit kernel paired with the same 64-bit one."""
    if not all(shutil.which(t) for t in ("i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc",
                                         "wine")) or not os.path.exists(WINE64):
        say("mingw-w64 (both) or Wine (wine, wine64) not found: no Windows figures")
        return
    win32 = cmake_build("win32", toolchain("i686-w64-mingw32"))
    win64 = cmake_build("win64", toolchain("x86_64-w64-mingw32"))
    env = dict(os.environ, WINEPREFIX=os.path.join(OUT, "wine"), WINEDEBUG="-all")
    note("starting a Wine server (a new prefix takes about 20 s)")
    # The tests' own manager of the Wine server, so that both start and stop it alike.
    session = ["sh", os.path.join(ROOT, "tests", "wine_session.sh")]
    subprocess.run(session + ["start", WINE64], env=env, check=True)
    try:
        say("## Windows, under Wine")
        say()
        yard32 = yardstick("win32", "i686-w64-mingw32-gcc", ".exe", ["wine"], env, args.runs)
        yard64 = yardstick("win64", "x86_64-w64-mingw32-gcc", ".exe", [WINE64], env, args.runs)
        say()
        p32, k32, names = build("win32", win32, ".exe", ["wine"], env)
        p64, k64, names64 = build("win64", win64, ".exe", [WINE64], env)
        k64 = [k for k, n in zip(k64, names64) if n in names]
        note("Windows: %d runs at %d" % (args.runs, WORST))
        samples = samples_of([p32, p64] + interleaved(k32, k64) + [yard32, yard64], WORST,
                             args.runs)
        timed = medians_of(samples)
        for programs, yard in (([p32] + k32, yard32), ([p64] + k64, yard64)):
            base = timed[yard.name][0]
            table([(p.name, timed[p.name][0], timed[p.name][0] / base)
                   for p in programs + [yard]], hz)
        pairs("win32 against win64", names, ("win32",), ("win64",), samples)
    finally:
        subprocess.run(session + ["stop"], env=env)


def plot(args, release, yard, stem):
    """Time against limit, as a table and as a plot in text, and a PNG beside the results."""
    program, kernels, _ = build("sum_report", release)
    lanes = [program] + kernels + [yard]
    limits = [10**k for k in range(3, 10)] + [WORST]
    note("timing %s at limits from 10^3 to %d for the plot" % (
        ", ".join(p.name for p in lanes), WORST))
    data = os.path.join(OUT, "scaling.dat")
    say("## Time against limit (Release), median wall seconds of %d runs" % args.plot_runs)
    say()
    say("| limit | %s |" % " | ".join(p.name for p in lanes))
    say("|---|%s" % ("---|" * len(lanes)))
    with open(data, "w") as f:
        for limit in limits:
            m = medians(lanes, limit, args.plot_runs)
            f.write("%d %s\n" % (limit, " ".join("%.6f" % m[p.name][0] for p in lanes)))
            say("| %d | %s |" % (limit, " | ".join("%.4f" % m[p.name][0] for p in lanes)))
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
             ["cmake", "--version"]]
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
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="runs of each at the largest limit")
    parser.add_argument("--small-runs", type=int, default=300, help="runs at the limit 10")
    parser.add_argument("--plot-runs", type=int, default=3, help="runs at each limit of the plot")
    parser.add_argument("--no-windows", action="store_true")
    parser.add_argument("--no-i686", action="store_true")
    parser.add_argument("--no-plot", action="store_true")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)
    os.makedirs(RESULTS, exist_ok=True)

    cpu = processor()
    today = datetime.date.today().isoformat()
    slug = re.sub(r"[^a-z0-9]+", "-", cpu["model name"].lower()).strip("-")
    stem = "%s-family%s-model%s-%s" % (slug, cpu["cpu family"], cpu["model"], today)

    found = {"Release": cmake_build("release", ["-DCMAKE_BUILD_TYPE=Release"]),
             "RelWithDebInfo": cmake_build("relwithdebinfo", ["-DCMAKE_BUILD_TYPE=RelWithDebInfo"])}
    if shutil.which("dpkg-buildflags"):
        found["None, dpkg-buildflags"] = cmake_build("debian", ["-DCMAKE_BUILD_TYPE=None"],
                                                     dpkg_flags())
    else:
        note("dpkg-buildflags not found (Debian package dpkg-dev): no Debian build")
    if shutil.which("clang++"):
        found["clang++ Release"] = cmake_build("clang", ["-DCMAKE_BUILD_TYPE=Release",
                                                         "-DCMAKE_CXX_COMPILER=clang++"])
    clock = os.path.join(OUT, "clock")
    subprocess.run(["gcc", "-O2", "-o", clock, os.path.join(ROOT, "bench", "clock.c")], check=True)
    hz = float(output([clock]))

    say("# sum_report against the plain C loop, %s" % today)
    say()
    say("Written by `%s` (%d runs of each at the largest limit, %d, and %d at the limit 10; "
        "each figure a median, each ratio to the yardstick timed in the same turns)." % (
            " ".join(["python3", "bench/run.py"] + sys.argv[1:]), args.runs, WORST,
            args.small_runs))
    say()
    say("## Machine")
    say()
    say("- model name: %s" % cpu["model name"])
    say("- cpu family %s, model %s; %d processors; about %.2f GHz by bench/clock.c" % (
        cpu["cpu family"], cpu["model"], os.cpu_count() or 0, hz / 1e9))
    say("- flags: %s" % cpu["flags"])
    for tool, version in versions():
        say("- %s: %s" % (tool, version))
    say()
    yard = native(args, hz, found)
    if not args.no_i686:
        i686(args, hz, found["Release"])
    if not args.no_windows:
        windows(args, hz)
    if not args.no_plot:
        plot(args, found["Release"], yard, stem)
    path = os.path.join(RESULTS, stem + ".md")
    with open(path, "w") as f:
        f.write("\n".join(lines).rstrip() + "\n")
    note("results: " + os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
