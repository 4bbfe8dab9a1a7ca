#!/usr/bin/env python3
"""Measures sum_report against the yardstick, the plain C loop of bench/baseline.c built by
gcc -O2, in one run, on this machine.

It builds the program in each build type that users make (Release, RelWithDebInfo, a Debian
package's: CMAKE_BUILD_TYPE=None with dpkg-buildflags' flags, and clang++ Release), each with the
benchmark's harness, which runs one kernel by name. For each build it times the program at the
largest limit and its cpu time at the limit 10, against the yardstick's in runs that take turns,
and each kernel that this processor has at the largest limit, in ns and in cycles per integer.
With mingw-w64 and Wine it does the same for the Windows .exe, against the yardstick built for
i686 and also run under Wine; with the i686 Linux cross compiler, it times the scalar kernel on
this processor with SSE2 and every later set hidden by glibc's switch, against the yardstick
built for i686. Last it plots time against limit into build/bench/scaling.png.

Wall and cpu time come from the kernel's accounting of each run (wait4); peak memory from GNU
time (Debian package time). Cycles come from bench/clock.c, a chain of one-cycle additions,
since virtual machines often have no performance counters. Everything goes to build/bench/.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import oracle  # noqa: E402
OUT = os.path.join(ROOT, "build", "bench")
WORST = 2**31 - 1
SMALL = 10


def say(text):
    print(text, flush=True)


def expected(limit):
    """The first line and the whole report, to check every program before it is timed."""
    report = oracle.report(limit).decode()
    return report.split("\n")[0], report


def run(command, *args, check=True):
    subprocess.run(list(command) + list(args), check=check, stdout=subprocess.DEVNULL)


def cmake_build(name, configure, env=None):
    where = os.path.join(OUT, name)
    say("building %s in %s" % (name, os.path.relpath(where, ROOT)))
    subprocess.run(["cmake", "-S", ROOT, "-B", where, "-DBUILD_TESTING=OFF",
                    "-DSUM_REPORT_BENCH=ON"] + configure, check=True, stdout=subprocess.DEVNULL,
                   env=env)
    subprocess.run(["cmake", "--build", where, "-j", str(os.cpu_count() or 2)], check=True,
                   stdout=subprocess.DEVNULL)
    return where


def builds():
    """{name: build folder} of the four native builds."""
    found = {}
    found["Release"] = cmake_build("release", ["-DCMAKE_BUILD_TYPE=Release"])
    found["RelWithDebInfo"] = cmake_build("relwithdebinfo", ["-DCMAKE_BUILD_TYPE=RelWithDebInfo"])
    if shutil.which("dpkg-buildflags"):
        env = dict(os.environ)
        flags = lambda kind: subprocess.run(["dpkg-buildflags", "--get", kind], check=True,
                                            capture_output=True, text=True).stdout.strip()
        env["CXXFLAGS"] = flags("CPPFLAGS") + " " + flags("CXXFLAGS")
        env["LDFLAGS"] = flags("LDFLAGS")
        found["None, dpkg-buildflags"] = cmake_build("debian", ["-DCMAKE_BUILD_TYPE=None"], env)
    else:
        say("dpkg-buildflags not found (Debian package dpkg-dev): no Debian build")
    if shutil.which("clang++"):
        found["clang++ Release"] = cmake_build("clang", ["-DCMAKE_BUILD_TYPE=Release",
                                                         "-DCMAKE_CXX_COMPILER=clang++"])
    else:
        say("clang++ not found: no clang build")
    return found


def input_file(limit):
    path = os.path.join(OUT, "input-%d" % limit)
    if not os.path.exists(path):
        with open(path, "w") as f:
            f.write("%d\n" % limit)
    return path


class Program:
    """A command that writes the report for a limit: read from standard input, or, for a kernel
    run by the harness, given as an argument; it writes only the first line then."""

    def __init__(self, name, command, by_argument=False, env=None):
        self.name, self.command, self.by_argument, self.env = name, command, by_argument, env

    def start(self, limit, stdout):
        if self.by_argument:
            return subprocess.Popen(self.command + [str(limit)], stdin=subprocess.DEVNULL,
                                    stdout=stdout, env=self.env)
        with open(input_file(limit), "rb") as stdin:
            return subprocess.Popen(self.command, stdin=stdin, stdout=stdout, env=self.env)

    def check(self, limit):
        p = self.start(limit, subprocess.PIPE)
        out, _ = p.communicate()
        line, report = expected(limit)
        want = line + "\n" if self.by_argument else report
        got = out.decode().replace("\r\n", "\n")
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


def medians(programs, limit, runs):
    """Runs the programs in turn, runs times; returns {name: (wall, cpu)} medians."""
    samples = {p.name: [] for p in programs}
    for _ in range(runs):
        for p in programs:
            samples[p.name].append(p.time(limit))
    return {name: tuple(statistics.median(column) for column in zip(*rows))
            for name, rows in samples.items()}


def kernel_names(harness, env=None):
    """The kernels that the harness has and that run here, fastest first, as it lists them."""
    p = subprocess.run(harness + ["--list"], capture_output=True, env=env, check=True, text=True)
    return p.stdout.split()


def table(title, rows, hz):
    say("")
    say(title)
    say("| what | worst case | ratio | ns/int | cycles/int | limit 10, cpu | ratio | peak |")
    say("|---|---|---|---|---|---|---|---|")
    for row in rows:
        name, wall, ratio = row[0], row[1], row[2]
        ns = wall / (WORST - 1) * 1e9
        cycles = "%.3f" % (ns * hz / 1e9) if hz else "-"
        rest = row[3:] if len(row) > 3 else ("-", "-", "-")
        say("| %s | %.3f s | %.3f | %.3f | %s | %s | %s | %s |" % (
            name, wall, ratio, ns, cycles, *rest))


def measure_build(title, program, harness, yardstick, hz, args):
    program.check(WORST)
    program.check(SMALL)
    say("%s: %d runs at %d and %d at %d, taking turns with the yardstick" % (
        title, args.runs, WORST, args.small_runs, SMALL))
    worst = medians([program, yardstick], WORST, args.runs)
    small = medians([program, yardstick], SMALL, args.small_runs)
    base_w, base_s = worst[yardstick.name][0], small[yardstick.name][1]
    peak = {p.name: max(p.peak_kib(WORST), p.peak_kib(SMALL)) for p in (program, yardstick)}
    rows = []
    for p in (program, yardstick):
        rows.append((p.name, worst[p.name][0], worst[p.name][0] / base_w,
                     "%.3f ms" % (small[p.name][1] * 1e3), "%.3f" % (small[p.name][1] / base_s),
                     "%d KiB" % peak[p.name]))
    kernels = kernel_names(harness.command, harness.env)
    say("%s: each kernel, %d runs at %d" % (title, args.runs, WORST))
    for name in kernels:
        k = Program("kernel " + name, harness.command + [name], by_argument=True, env=harness.env)
        k.check(WORST)
        timed = medians([k, yardstick], WORST, args.runs)
        rows.append((k.name, timed[k.name][0], timed[k.name][0] / timed[yardstick.name][0]))
    table(title, rows, hz)
    return worst[program.name][0] / base_w


def cross_build(name, triple, yardstick):
    """(build folder, yardstick) of a Release build with cmake/TRIPLE.cmake and of the yardstick
    built by TRIPLE-gcc -O2."""
    where = cmake_build(name, ["-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_TOOLCHAIN_FILE=" +
                               os.path.join(ROOT, "cmake", triple + ".cmake")])
    yard = os.path.join(OUT, yardstick)
    run([triple + "-gcc", "-O2", "-o", yard, os.path.join(ROOT, "bench", "baseline.c")])
    return where, yard


def windows(hz, args):
    """The Windows .exe and each of its kernels under Wine, against the i686 yardstick."""
    if not (shutil.which("i686-w64-mingw32-gcc") and shutil.which("wine")):
        say("mingw-w64 or Wine not found: no Windows figures")
        return
    where, yard = cross_build("win32", "i686-w64-mingw32", "baseline.exe")
    env = dict(os.environ, WINEPREFIX=os.path.join(OUT, "wine"), WINEDEBUG="-all")
    say("starting a Wine server (a new prefix takes about 10 s)")
    # The tests' own manager of the Wine server, so that both start and stop it alike.
    session = ["sh", os.path.join(ROOT, "tests", "wine_session.sh")]
    subprocess.run(session + ["start"], env=env, check=True)
    try:
        program = Program("sum_report.exe", ["wine", os.path.join(where, "sum_report.exe")],
                          env=env)
        harness = Program("kernel_bench.exe", ["wine", os.path.join(where, "kernel_bench.exe")],
                          env=env)
        yardstick = Program("yardstick.exe", ["wine", yard], env=env)
        program.check(WORST)
        say("Windows under Wine: %d runs at %d, taking turns with the yardstick" % (
            args.runs, WORST))
        worst = medians([program, yardstick], WORST, args.runs)
        base = worst[yardstick.name][0]
        rows = [(p.name, worst[p.name][0], worst[p.name][0] / base) for p in (program, yardstick)]
        for name in kernel_names(harness.command, env):
            k = Program("kernel " + name, harness.command + [name], by_argument=True, env=env)
            k.check(WORST)
            timed = medians([k, yardstick], WORST, args.runs)
            rows.append((k.name, timed[k.name][0], timed[k.name][0] / timed[yardstick.name][0]))
        table("Windows .exe under Wine, against the yardstick built by i686-w64-mingw32-gcc -O2",
              rows, hz)
    finally:
        subprocess.run(session + ["stop"], env=env)


# glibc's switch that hides SSE2 and every later set from the program, as on a processor without.
NO_SSE2 = ("glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX2,-AVX,-SSE4_2,-SSE4_1,-SSSE3,-SSE3,-SSE2")


def i686(hz, args):
    """32-bit x86 Linux without SSE2, natively, glibc's switch hiding the vector sets: the scalar
    kernel against the yardstick built by i686-linux-gnu-gcc -O2."""
    if not (shutil.which("i686-linux-gnu-g++") and os.path.exists("/lib/ld-linux.so.2")):
        say("i686-linux-gnu-g++ or the i386 C library (libc6:i386) not found: no i686 figures")
        return
    where, yard = cross_build("i686", "i686-linux-gnu", "baseline-i686")
    env = dict(os.environ, GLIBC_TUNABLES=NO_SSE2)
    harness = [os.path.join(where, "kernel_bench")]
    listed = kernel_names(harness, env)
    if listed != ["scalar"]:
        sys.exit("i686 with SSE2 hidden lists %s, not the scalar kernel alone" % listed)
    program = Program("sum_report", [os.path.join(where, "sum_report")], env=env)
    yardstick = Program("yardstick i686", [yard])
    say("i686, SSE2 hidden: %d runs at %d, taking turns with the yardstick" % (args.runs, WORST))
    program.check(WORST)
    kernel = Program("kernel scalar", harness + ["scalar"], by_argument=True, env=env)
    kernel.check(WORST)
    worst = medians([program, kernel, yardstick], WORST, args.runs)
    base = worst[yardstick.name][0]
    table("i686 Linux with SSE2 hidden (%s), against the yardstick built by "
          "i686-linux-gnu-gcc -O2" % NO_SSE2,
          [(p.name, worst[p.name][0], worst[p.name][0] / base)
           for p in (program, kernel, yardstick)], hz)


def plot(program, harness, yardstick, runs):
    limits = [10**k for k in range(3, 10)] + [WORST]
    names = [program.name] + ["kernel " + n for n in kernel_names(harness.command)] + [yardstick.name]
    lanes = [program] + [Program(n, harness.command + [n.split()[1]], by_argument=True)
                         for n in names[1:-1]] + [yardstick]
    data = os.path.join(OUT, "scaling.dat")
    say("timing %s at limits from 10^3 to %d for the plot" % (", ".join(names), WORST))
    with open(data, "w") as f:
        f.write("# limit, then median wall seconds of: " + ", ".join(names) + "\n")
        for limit in limits:
            m = medians(lanes, limit, runs)
            f.write("%d %s\n" % (limit, " ".join("%.6f" % m[n][0] for n in names)))
    if not shutil.which("gnuplot"):
        say("gnuplot not found (Debian package gnuplot-nox): data left in " + data)
        return
    png = os.path.join(OUT, "scaling.png")
    lines = ", \\\n     ".join("'%s' using 1:%d with linespoints title '%s'" % (
        data if i == 0 else "", i + 2, n) for i, n in enumerate(names))
    script = """set terminal pngcairo size 800,560 noenhanced
set output '%s'
set logscale xy
set format x '1e%%L'
set xlabel 'limit'
set ylabel 'wall time (s)'
set key top left
set grid
set title 'sum_report (Release) and its kernels against the C yardstick: time against limit'
plot %s
""" % (png, lines)
    subprocess.run(["gnuplot"], input=script.encode(), check=True)
    say("plot: " + os.path.relpath(png, ROOT))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5, help="runs of each at the largest limit")
    parser.add_argument("--small-runs", type=int, default=300, help="runs at the limit 10")
    parser.add_argument("--no-windows", action="store_true")
    parser.add_argument("--no-i686", action="store_true")
    parser.add_argument("--no-plot", action="store_true")
    args = parser.parse_args()
    os.makedirs(OUT, exist_ok=True)

    found = builds()
    yard_path = os.path.join(OUT, "baseline")
    run(["gcc", "-O2", "-o", yard_path, os.path.join(ROOT, "bench", "baseline.c")])
    clock = os.path.join(OUT, "clock")
    run(["gcc", "-O2", "-o", clock, os.path.join(ROOT, "bench", "clock.c")])
    hz = float(subprocess.run([clock], check=True, capture_output=True, text=True).stdout)
    yardstick = Program("yardstick", [yard_path])
    say("processor: %s, about %.2f GHz by bench/clock.c" % (processor(), hz / 1e9))

    ratios = {}
    for title, where in found.items():
        program = Program("sum_report", [os.path.join(where, "sum_report")])
        harness = Program("kernel_bench", [os.path.join(where, "kernel_bench")])
        ratios[title] = measure_build(title, program, harness, yardstick, hz, args)
    say("")
    say("worst case against the yardstick: " +
        ", ".join("%s %.3f" % (title, r) for title, r in ratios.items()))
    if not args.no_i686:
        i686(hz, args)
    if not args.no_windows:
        windows(hz, args)
    if not args.no_plot:
        release = found["Release"]
        plot(Program("sum_report", [os.path.join(release, "sum_report")]),
             Program("kernel_bench", [os.path.join(release, "kernel_bench")]), yardstick, 3)


def processor():
    try:
        with open("/proc/cpuinfo") as f:
            info = f.read()
    except OSError:
        return "unknown"
    name = next((l.split(":", 1)[1].strip() for l in info.splitlines()
                 if l.startswith("model name")), "unknown")
    flags = next((l.split(":", 1)[1].split() for l in info.splitlines()
                  if l.startswith("flags")), [])
    return "%s (%s)" % (name, ", ".join(f for f in ("avx2", "avx512f") if f in flags)
                        or "neither AVX2 nor AVX-512")


if __name__ == "__main__":
    main()
