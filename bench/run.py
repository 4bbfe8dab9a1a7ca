#!/usr/bin/env python3
"""Measures sum_report, its kernels and their floors against the plain C loops on this machine,
and writes bench/results/CPU-familyF-modelM-DATE.md (and .json, .png). doc/development.md,
Benchmark, says how it counts.

    run.py [--parts LIST] [--passes N] [--cpu N]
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
sys.path.insert(0, os.path.join(ROOT, "bench"))
import floors  # noqa: E402
import oracle  # noqa: E402
from check_vector_code import BRANCH, inner_loops  # noqa: E402

OUT = os.path.join(ROOT, "build", "bench")
RESULTS = os.path.join(ROOT, "bench", "results")
WORST, LOOP_LIMIT, SMALL = 2**31 - 1, 2**28, 10
# glibc's switch that hides SSE2 and every later set from the program.
NO_SSE2 = "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX2,-AVX,-SSE4_2,-SSE4_1,-SSSE3,-SSE3,-SSE2"
WINE64 = "/usr/lib/wine/wine64"  # Debian keeps the 64-bit loader out of PATH
PARTS = ("x86", "startup", "i686", "windows", "mca", "plot")
lines = []
cpus = {}  # "measure": the one processor measured on; "build": the others


def say(text=""):
    print(text, flush=True)
    lines.append(text)


def on(which):
    return lambda: os.sched_setaffinity(0, cpus[which])


def output(command, **kw):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kw).stdout


def cmake_build(name, configure, env=None):
    where = os.path.join(OUT, name)
    print("building " + os.path.relpath(where, ROOT), flush=True)
    for command in (["cmake", "-S", ROOT, "-B", where, "-DBUILD_TESTING=OFF",
                     "-DSUM_REPORT_BENCH=ON"] + configure,
                    ["cmake", "--build", where, "-j", str(len(cpus["build"]))]):
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, env=env,
                       preexec_fn=on("build"))
    return where


def toolchain(triple):
    return ["-DCMAKE_BUILD_TYPE=Release",
            "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(ROOT, "cmake", triple + ".cmake")]


def objects(where, target):
    folder = os.path.join(where, "CMakeFiles", target + ".dir")
    return sorted(os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs
                  if f.endswith((".o", ".obj")))


def kernel_names(where):
    """The build's kernels, in the order of the list in CMakeLists.txt (kernel_list.cpp)."""
    with open(os.path.join(where, "kernel_list.cpp")) as f:
        return re.findall(r"&(\w+)_kernel", f.read())


def step_loops(where):
    """{kernel: (loop, integers a turn)} of an x86 build's objects."""
    found = {}
    for n in kernel_names(where):
        obj = next(o for o in objects(where, "sum_kernels") if o.endswith("kernel_%s.cpp.o" % n))
        loop = floors.step_loop(obj)
        if loop and loop[1]:
            found[n] = loop
    return found


def harness(where, instructions=False):
    """bench/kernels.cpp linked with a build's kernels and the floors of their loops; with
    each kind of vector instruction's loop too, if asked."""
    loops = step_loops(where)
    made = []
    for n, (loop, per_turn) in loops.items():
        wide = any("zmm" in " ".join(i.operands) for i in loop)
        made.append((n,) + floors.unchained(loop, wide) + (per_turn,))
        if instructions:
            for shape, ins in floors.instructions_of(loop).items():
                made.append(("%s/%s" % (n, shape),) + floors.unchained([ins] * 12, wide) + (12,))
    source = os.path.join(where, "floors.s")
    floors.write(source, made)
    exe = os.path.join(where, "kernels")
    subprocess.run(["g++", "-O2", "-std=c++17", "-I", os.path.join(ROOT, "src"), "-o", exe,
                    os.path.join(ROOT, "bench", "kernels.cpp"), source]
                   + objects(where, "sum_kernels") + objects(where, "sum_choice")
                   + ["-lbenchmark", "-lpthread"], check=True, preexec_fn=on("build"))
    return exe, loops


def google_benchmark(exe, json_path, repetitions):
    """{benchmark: [cycles an integer, a repetition]} and the clock's range, in GHz."""
    subprocess.run([exe, "--benchmark_repetitions=%d" % repetitions,
                    "--benchmark_enable_random_interleaving=true",
                    "--benchmark_out=" + json_path, "--benchmark_out_format=json"],
                   check=True, stdout=subprocess.DEVNULL, preexec_fn=on("measure"))
    with open(json_path) as f:
        runs = [b for b in json.load(f)["benchmarks"] if b["run_type"] == "iteration"]
    found = {}
    for b in runs:
        found.setdefault(b["run_name"].split("/iterations")[0], []).append(b["cycles"])
    return found, (min(b["GHz_low"] for b in runs), max(b["GHz_high"] for b in runs))


def clock_rate():
    return float(output([cpus["clock"], "--clock"], preexec_fn=on("measure")))


clock_seen = []  # every rate measured, for the range
PERF_EVENTS = "cycles:u,instructions:u"


def perf_counts(text):
    """{event: count} of perf stat -x, output (value,unit,event,...), or None if any event is
    not counted, as where the machine has no counters: "<not supported>,,cycles:u,0,100.00,,"."""
    counts = {}
    for line in text.splitlines():
        fields = line.split(",")
        if len(fields) < 3 or line.startswith("#"):
            continue
        if not fields[0].isdigit():
            return None
        counts[fields[2]] = int(fields[0])
    return counts if set(PERF_EVENTS.split(",")) <= set(counts) else None


def perf_works():
    """Whether perf stat counts this process's user cycles here."""
    if not shutil.which("perf"):
        return False
    p = subprocess.run(["perf", "stat", "-x,", "-e", PERF_EVENTS, "true"], capture_output=True,
                       text=True, preexec_fn=on("measure"))
    return p.returncode == 0 and perf_counts(p.stderr) is not None


perf = []  # [True] where whole programs' cycles come from perf's counters


class Program:
    """A command run whole: the program (reads the limit), a plain loop (reads it, writes sums
    modulo 2^32 unless exact) or the tests' harness running one kernel (given the limit)."""

    def __init__(self, name, command, kind="program", env=None, exact=True):
        self.name, self.command, self.kind, self.env, self.exact = name, command, kind, env, exact
        self.startup = None
        self.integers = None  # a floor's, which it visits whatever the limit

    def at(self, limit):
        return min(limit, LOOP_LIMIT) if self.kind == "loop" else limit

    def run(self, limit, prefix=()):
        """(standard output, exit status, resource usage) of one run, under prefix."""
        stdin = os.path.join(OUT, "input-%d" % limit)
        if not os.path.exists(stdin):
            with open(stdin, "w") as f:
                f.write("%d\n" % limit)
        command = list(prefix) + self.command + ([str(limit)] if self.kind == "kernel" else
                                  ["--start-up"] if self.kind == "floor" and limit == 1 else [])
        with open(stdin) as i:
            p = subprocess.Popen(command, stdin=i, stdout=subprocess.PIPE, env=self.env,
                                 preexec_fn=on("measure"))
            got = p.stdout.read().decode().replace("\r\n", "\n")
            _, status, usage = os.wait4(p.pid, 0)
        return got, status, usage

    def cycles(self, limit, check=False):
        """The cycles of one run: perf's count of user cycles where it works, else its cpu time
        times the clock rate measured either side."""
        limit = self.at(limit)
        counts = os.path.join(OUT, "perf.csv")
        if perf[0]:
            got, status, _ = self.run(limit, ["perf", "stat", "-x,", "-e", PERF_EVENTS, "-o",
                                              counts, "--"])
        else:
            before = clock_rate()
            got, status, usage = self.run(limit)
            after = clock_rate()
            clock_seen.extend((before, after))
        if status != 0:
            sys.exit("run.py: %s exited with %d at %d" % (self.name, status, limit))
        want = oracle.report(limit).decode()
        if self.kind != "program":
            got, want = got.split("\n")[0], want.split("\n")[0]
        if self.kind == "loop" and not self.exact:
            want = " ".join(str(s % 2**32) for s in oracle.sums(limit))
        if check and got != want and self.kind != "floor":
            sys.exit("run.py: %s at %d: expected %r, got %r" % (self.name, limit, want, got))
        if perf[0]:
            with open(counts) as f:
                return perf_counts(f.read())["cycles:u"]
        return (usage.ru_utime + usage.ru_stime) * (before + after) / 2

    def per_integer(self, limit, check=False):
        if self.startup is None:
            self.startup = statistics.median(self.cycles(1) for _ in range(5))
        return max(self.cycles(limit, check) - self.startup, 1) / (
            self.integers or self.at(limit) - 1)


class Table:
    """Programs measured at one limit, a few alternating rounds in each pass: {name: [[cycles
    an integer, or whole runs' cycles where whole]]} by pass."""

    def __init__(self, programs, limit, rounds=3, whole=False):
        self.programs, self.limit, self.rounds, self.whole = programs, limit, rounds, whole
        self.passes = []

    def run(self):
        got = {p.name: [] for p in self.programs}
        for r in range(self.rounds):
            for p in self.programs if r % 2 == 0 else self.programs[::-1]:
                check = r == 0 and not self.passes
                got[p.name].append(p.cycles(self.limit, check) if self.whole else
                                   p.per_integer(self.limit, check))
        self.passes.append(got)

    def figure(self, name):
        return figure([statistics.median(p[name]) for p in self.passes])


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


def plain_loops(tag, cc, exact_ccs, exe="", runner=(), env=None):
    """bench/baseline.c's 32-bit loops, by cc -O2 (wrong past 92681), and the exact loop, with
    64-bit sums, by each of exact_ccs [(name, compiler, flags)]."""
    found = []
    for variant, flags in LOOPS:
        found.append((variant + ", `%s -O2`" % os.path.basename(cc), flags, cc, ["-O2"], False))
    for name, compiler, flags in exact_ccs:
        found.append(("exact, `%s`" % " ".join([name] + flags),
                      ["-DEXACT_SUMS", "-DPARITY_BY_REMAINDER"], compiler, flags, True))
    programs = []
    for i, (label, defines, compiler, flags, exact) in enumerate(found):
        path = os.path.join(OUT, "loop-%s-%d%s" % (tag, i, exe))
        subprocess.run([compiler] + flags + defines + ["-o", path,
                                                       os.path.join(ROOT, "bench", "baseline.c")],
                       check=True, preexec_fn=on("build"))
        programs.append(Program("%s plain loop, %s" % (tag, label), list(runner) + [path],
                                "loop", env, exact))
    return programs


def kernel_programs(tag, where, exe="", runner=(), env=None):
    bench = list(runner) + [os.path.join(where, "kernel_bench" + exe)]
    names = output(bench + ["--list"], env=env, preexec_fn=on("measure")).split()
    return [Program("%s `%s`" % (tag, n), bench + [n], "kernel", env) for n in names]


def against(table, loops):
    """{column: name} of the fastest 32-bit loop and of the fastest exact loop among loops."""
    return {c: min((p for p in loops if p.exact == e), key=lambda p: table.figure(p.name)[0]).name
            for c, e in zip(COLUMNS, (False, True)) if any(p.exact == e for p in loops)}


COLUMNS = ("the fastest 32-bit loop", "the fastest exact loop", "its 64-bit twin", "its floor")


def ratios_table(table, rows):
    """rows: (name, {column: the name it is against}): cycles an integer and ratios."""
    columns = [c for c in COLUMNS if any(c in against for _, against in rows)]
    say("| what | cycles/int | %s |" % " | ".join("against " + c for c in columns))
    say("|---|---|%s" % ("---|" * len(columns)))
    for name, against in rows:
        cells = []
        for c in columns:
            per = [statistics.median(p[name]) / statistics.median(p[against[c]])
                   for p in table.passes] if c in against else None
            cells.append(cell(figure(per)) if per else "-")
        say("| %s | %s | %s |" % (name, cell(table.figure(name)), " | ".join(cells)))
    say()


def report_kernels(title, runs, loops, instructions):
    """The Google Benchmark passes of a build: each kernel against its floor."""
    say("### %s: kernels against their floors" % title)
    say()
    say("| kernel | integers a turn | instructions a turn | cycles/int | floor, cycles/int, "
        "fastest | ratio to the floor, fastest to fastest |")
    say("|---|---|---|---|---|---|")
    for n, (loop, per_turn) in loops.items():
        k, f = "kernel/" + n, "floor/" + n
        if k not in runs[0]:
            say("| `%s` | %d | %d | not run here | not run here | - |" % (n, per_turn, len(loop)))
            continue
        # Another tenant only ever slows a run: a floor and the ratio to it take each pass's
        # fastest repetition. A floor that runs slower than its kernel bounds nothing.
        per = figure([min(r[k]) / min(r[f]) for r in runs])
        say("| `%s` | %d | %d | %s | %s | %s |" % (
            n, per_turn, len(loop), cell(figure([statistics.median(r[k]) for r in runs])),
            cell(figure([min(r[f]) for r in runs])),
            cell(per) if per[0] >= 1 else "none: the floor ran slower (%.3f), not a bound"
            % per[0]))
    say()
    if instructions:
        say("Each kind of vector instruction of the loops, by itself, its dependencies broken "
            "the same way, at its fastest:")
        say()
        say("| kernel | instruction | a cycle |")
        say("|---|---|---|")
        for name in sorted(n for n in runs[0] if n.startswith("instruction/")):
            m, s = figure([1 / min(r[name]) for r in runs])
            say("| `%s` | `%s` | %.2f ± %.1f %% |" % (*name.split("/")[1:], m, s * 50))
        m, s = figure([statistics.median(r["check/imul chain"]) for r in runs])
        say()
        say("A chain of `imul`, each reading the last, by the same clock: %.3f cycles each "
            "(± %.1f %%)." % (m, s * 50))
        say()


def dpkg_env():
    env = dict(os.environ)
    get = lambda kind: output(["dpkg-buildflags", "--get", kind]).strip()  # noqa: E731
    env["CFLAGS"] = get("CPPFLAGS") + " " + get("CFLAGS")
    env["CXXFLAGS"] = get("CPPFLAGS") + " " + get("CXXFLAGS")
    env["LDFLAGS"] = get("LDFLAGS")
    return env


# llvm-mca-19's processor models: (architecture, build's toolchain file or None, triple,
# attributes, models).
MODELS = (
    ("x86", None, "x86_64-linux-gnu", "",
     "haswell skylake skylake-avx512 icelake-server znver3 znver4 znver5"),
    ("aarch64", "aarch64-linux-gnu", "aarch64-linux-gnu", "",
     "cortex-a55 cortex-a72 neoverse-n1 neoverse-n2 neoverse-v2 apple-m1"),
    ("arm", "arm-linux-gnueabihf", "thumbv7-linux-gnueabihf", "+neon",
     "cortex-a9 cortex-a15 cortex-a57"),
    ("ppc64le", "powerpc64le-linux-gnu", "powerpc64le-linux-gnu", "", "pwr9 pwr10"),
    ("s390x", "s390x-linux-gnu", "s390x-linux-gnu", "", "z13 z15 z16"),
    ("riscv64", "riscv64-linux-gnu", "riscv64-linux-gnu", "+m,+a,+f,+d,+c",
     "sifive-u74 sifive-x280"),
    ("riscv64", "riscv64-linux-gnu-clang", "riscv64-linux-gnu", "+m,+a,+f,+d,+c,+v",
     "sifive-u74 sifive-x280"),
    ("mips64", "mips64el-linux-gnuabi64", "mips64el-linux-gnuabi64", "+msa", "mips64r2"),
)
ITERATIONS = 1000
# The x86 models of processors without AVX-512, on some of which llvm-mca takes it all the same.
WITHOUT_AVX512 = ("haswell", "skylake", "znver3")


def predictions(x86_loops):
    """llvm-mca-19's cycles an integer for the step loop of each kernel, on each model."""
    say("## Predicted by llvm-mca-19, not measured")
    say()
    if not shutil.which("llvm-mca-19"):
        say("llvm-mca-19 not found (Debian package llvm-19): no predictions.")
        say()
        return
    say("| architecture | kernel | integers a turn | model | cycles/int, predicted |")
    say("|---|---|---|---|---|")
    left = []
    for arch, chain, triple, attributes, models in MODELS:
        loops = x86_loops
        if chain:
            where = os.path.join(OUT, "mca-" + chain)
            try:
                subprocess.run(["cmake", "-S", ROOT, "-B", where, "-DBUILD_TESTING=OFF"]
                               + toolchain(chain), check=True, capture_output=True,
                               preexec_fn=on("build"))
                subprocess.run(["cmake", "--build", where, "-j", str(len(cpus["build"])),
                                "--target", "sum_kernels"], check=True, capture_output=True,
                               preexec_fn=on("build"))
            except (OSError, subprocess.CalledProcessError):
                left.append(chain)
                continue
            loops = other_loops(where, arch)
        for n, (text, per_turn) in loops.items():
            source = os.path.join(OUT, "loop.s")
            with open(source, "w") as f:
                f.write("\n".join(text) + "\n")
            for model in models.split():
                if model in WITHOUT_AVX512 and "zmm" in "".join(text):
                    say("| x86 | `%s` | %d | %s | the processor lacks it |" % (n, per_turn, model))
                    continue
                command = ["llvm-mca-19", "-mtriple=" + triple, "-mcpu=" + model,
                           "-iterations=%d" % ITERATIONS, source]
                if attributes:
                    command.insert(3, "-mattr=" + attributes)
                p = subprocess.run(command, capture_output=True, text=True)
                m = re.search(r"Total Cycles:\s+(\d+)", p.stdout)
                value = ("%.3f" % (int(m.group(1)) / ITERATIONS / per_turn) if m else
                         "not in the model" if "unsupported instruction" in p.stderr else
                         "llvm-mca failed")
                say("| %s | `%s` | %s | %s | %s |" % (arch + (" (clang)" if chain and "clang"
                                                             in chain else ""), n,
                                                     per_turn or "-", model, value))
    say()
    if left:
        say("Not predicted (its compiler did not configure or build): %s." % ", ".join(left))
        say()


def other_loops(where, arch):
    """{kernel: (loop's lines, integers a turn)} of a cross build's assembly (make's
    src/kernel_NAME.cpp.s): the first inner loop of each kernel's sum_by_steps with no branch but
    its last that adds into sums, as on x86, but with the destination first."""
    found = {}
    for n in kernel_names(where):
        target = "src/kernel_%s.cpp.s" % n
        subprocess.run(["make", "-C", where, target], check=True, capture_output=True,
                       preexec_fn=on("build"))
        with open(os.path.join(where, "CMakeFiles", "sum_kernels.dir", target)) as f:
            text = f.read()
        # The lines as objdump's, numbered, a branch naming its label's number, for the loop
        # finder of check_vector_code.py.
        comment = {"aarch64": "//", "arm": "@"}.get(arch, "#")
        body = [t.split(comment)[0].strip() for t in text.splitlines()]
        body = [t for t in body if t.endswith(":") or t and not t.startswith(".")]
        labels, numbered = {}, []
        for t in body:
            if t.endswith(":"):
                labels[t[:-1]] = len(numbered)
            else:
                numbered.append(t)
        lines = []
        for i, t in enumerate(numbered):
            m = re.match(r"^(\S+\s.*?)([.$]?L\w+)$", t)
            if m and m.group(2) in labels:
                t = "%s%x <%s>" % (m.group(1), labels[m.group(2)], m.group(2))
            lines.append((i, t))
        for loop in inner_loops(lines) if "sum_by_steps" in text else []:
            text_ = [re.sub(r"[0-9a-f]+ <(\S+)>$", r"\1", t) for _, t in loop]
            per_turn = integers_dest_first(text_[:-1], arch)
            if per_turn and not any(BRANCH.match(t) for _, t in loop[:-1]):
                label = re.search(r"<(\S+)>$", loop[-1][1]).group(1)
                found.setdefault(n, ([label + ":"] + text_, per_turn))
    return found


def integers_dest_first(text, arch):
    """integers_a_turn of bench/floors.py, for an assembly that writes the destination first."""
    def name(o, mnemonic):
        o = re.sub(r"\.\w+$", "", o.strip())  # aarch64's lanes, v3.4s
        # POWER's VSX instructions number v0-v31 from 32.
        return str(int(o) - 32) if mnemonic.startswith("xx") and int(o) >= 32 else o
    adds = {}
    for t in text:
        mnemonic, _, rest = t.replace("\t", " ").partition(" ")
        register = r"^\d+$" if arch == "ppc64le" else r"^[%$]?[a-z]+\d*(\.\w+)?$"
        regs = [name(o, mnemonic if arch == "ppc64le" else "") for o in rest.split(",")
                if re.match(register, o.strip())]
        for r in set(regs):
            adds.setdefault(r, []).append(regs[0] == r and r in regs[1:] and len(set(regs)) > 1)
    sums = [r for r, own in adds.items() if all(own)]
    if not sums:
        return 0
    vector = {"mips64": r"^\$w", "s390x": r"^%v", "arm": r"^q"}.get(arch, r"^v\d")
    # POWER names its registers by number alone: its vector instructions by their own names.
    wide = (any(re.match(r"^(v|xx)", t) and t.split()[1].split(",")[0] == sums[0] for t in text)
            if arch == "ppc64le" else re.match(vector, sums[0]))
    return round(sum(len(adds[r]) for r in sums) / 3) * (4 if wide else 1)


def plot(programs, stem):
    """Wall time against the limit, as a table and a PNG."""
    limits = [10**k for k in range(3, 10)] + [WORST]
    say("## Time against limit (Release), wall seconds of one run")
    say()
    say("| limit | %s |" % " | ".join(p.name for p in programs))
    say("|---|%s" % ("---|" * len(programs)))
    data = os.path.join(OUT, "scaling.dat")
    with open(data, "w") as f:
        for limit in limits:
            walls = []
            for p in programs:
                start = time.perf_counter()
                p.run(limit)
                walls.append(time.perf_counter() - start)
            f.write("%d %s\n" % (limit, " ".join("%.6f" % w for w in walls)))
            say("| %d | %s |" % (limit, " | ".join("%.4f" % w for w in walls)))
    say()
    if shutil.which("gnuplot"):
        curves = ", ".join("'%s' using 1:%d with linespoints title '%s'" % (
            data, i + 2, p.name.replace("`", "")) for i, p in enumerate(programs))
        png = os.path.join(RESULTS, stem + ".png")
        subprocess.run(["gnuplot"], check=True, input=(
            "set terminal pngcairo size 800,560 noenhanced\nset output '%s'\nset grid\n"
            "set key top left\nset logscale xy\nset format x '1e%%L'\nset xlabel 'limit'\n"
            "set ylabel 'wall time (s)'\nplot %s\n" % (png, curves)).encode())
        say("The same as a picture: `%s`." % os.path.relpath(png, RESULTS))
        say()


def processor():
    info = {}
    with open("/proc/cpuinfo") as f:
        for line in f:
            if not line.strip():
                break
            key, _, value = line.partition(":")
            info.setdefault(key.strip(), value.strip())
    return info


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
    if args.cpu not in affinity:
        sys.exit("run.py: processor %d is not among this process's: %s" % (args.cpu, affinity))
    cpus["measure"] = {args.cpu}
    cpus["build"] = set(affinity) - {args.cpu} or {args.cpu}
    os.makedirs(OUT, exist_ok=True)
    perf.append(perf_works())
    if args.kernels:
        exe, loops = harness(os.path.abspath(args.kernels), instructions=True)
        cpus["clock"] = exe
        runs, ghz = google_benchmark(exe, os.path.join(OUT, "kernels.json"), args.repetitions)
        report_kernels(args.kernels, [runs], loops, True)
        say("Clock %.2f-%.2f GHz." % ghz)
        return
    parts = set(args.parts.split(","))
    if parts - set(PARTS):
        sys.exit("run.py: no part %s; the parts: %s" % (", ".join(parts - set(PARTS)),
                                                         ", ".join(PARTS)))
    os.makedirs(RESULTS, exist_ok=True)
    began = time.monotonic()
    info = processor()
    today = datetime.date.today().isoformat()
    slug = re.sub(r"[^a-z0-9]+", "-", info.get("model name", platform.machine()).lower())
    stem = "%s-family%s-model%s-%s" % (slug.strip("-"), info.get("cpu family", "-"),
                                       info.get("model", "-"), today)
    # A later run of the same day is numbered: -2, -3.
    stem = next(stem + suffix for suffix in [""] + ["-%d" % i for i in range(2, 100)]
                if not os.path.exists(os.path.join(RESULTS, stem + suffix + ".md")))

    builds = {"Release": cmake_build("release", ["-DCMAKE_BUILD_TYPE=Release"])}
    if "x86" in parts or "startup" in parts:
        builds["RelWithDebInfo"] = cmake_build("relwithdebinfo",
                                               ["-DCMAKE_BUILD_TYPE=RelWithDebInfo"])
        if shutil.which("dpkg-buildflags"):
            builds["Debian's flags"] = cmake_build("debian", ["-DCMAKE_BUILD_TYPE=None"],
                                                   dpkg_env())
        if shutil.which("clang++"):
            builds["clang++ Release"] = cmake_build("clang", ["-DCMAKE_BUILD_TYPE=Release",
                                                              "-DCMAKE_CXX_COMPILER=clang++"])
    harnesses = {t: harness(w, instructions=t == "Release") for t, w in builds.items()}
    cpus["clock"] = harnesses["Release"][0]
    exact = [("gcc", "gcc", ["-O2"]), ("gcc", "gcc", ["-O3", "-march=native"])]
    if shutil.which("clang"):
        exact.append(("clang", "clang", ["-O3", "-march=native"]))
    loops = plain_loops("x86-64", "gcc", exact)
    programs = {t: Program("%s program" % t, [os.path.join(w, "sum_report")])
                for t, w in builds.items()}
    tables, kernel_runs, extra = {}, {t: [] for t in builds}, []
    if "x86" in parts:
        tables["x86"] = Table(list(programs.values()) + loops, WORST, 3)
    if "startup" in parts:
        tables["startup"] = Table([loops[0]] + list(programs.values()), SMALL, 10, True)
    if "i686" in parts and shutil.which("i686-linux-gnu-g++") and os.path.exists(
            "/lib/ld-linux.so.2"):
        where = cmake_build("i686", toolchain("i686-linux-gnu"))
        program = Program("i686 program", [os.path.join(where, "sum_report")])
        hidden = Program("i686 program, SSE2 hidden", program.command,
                         env=dict(os.environ, GLIBC_TUNABLES=NO_SSE2))
        wide = {p.name.split("`")[1]: p for p in kernel_programs("x86-64", builds["Release"])}
        narrow = kernel_programs("i686", where)
        own = {}
        runs = {k.name.split("`")[1] for k in narrow}
        for n, (loop, per_turn) in step_loops(where).items() if runs else ():
            if n not in runs:
                continue
            lines_, counter = floors.unchained(loop, False, 32)
            path = os.path.join(where, "floor-" + n)
            floors.program(path + ".s", lines_, counter, LOOP_LIMIT // per_turn)
            subprocess.run(["i686-linux-gnu-gcc", "-o", path, path + ".s"], check=True)
            own[n] = Program("i686 floor of `%s`" % n, [path], "floor")
            own[n].integers = LOOP_LIMIT // per_turn * per_turn
        paired = [p for k in narrow for p in (k, wide.get(k.name.split("`")[1]),
                                              own.get(k.name.split("`")[1])) if p]
        i686_loops = plain_loops("i686", "i686-linux-gnu-gcc", [
            ("i686-linux-gnu-gcc", "i686-linux-gnu-gcc", ["-O2"]),
            ("i686-linux-gnu-gcc", "i686-linux-gnu-gcc", ["-O3", "-march=native"])] + [
            ("clang", "clang", ["--target=i686-linux-gnu", "-O3", "-march=native"])])
        tables["i686"] = Table([program, hidden] + i686_loops + paired, WORST, 1)
    windows = None
    if "windows" in parts and all(shutil.which(t) for t in (
            "i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc", "wine")) and os.path.exists(WINE64):
        w32 = cmake_build("win32", toolchain("i686-w64-mingw32"))
        w64 = cmake_build("win64", toolchain("x86_64-w64-mingw32"))
        env = dict(os.environ, WINEPREFIX=os.path.join(OUT, "wine"), WINEDEBUG="-all")
        windows = (["sh", os.path.join(ROOT, "tests", "wine_session.sh")], env)
        subprocess.run(windows[0] + ["start", WINE64], env=env, check=True,
                       preexec_fn=on("build"))
        p32 = Program("win32 program", ["wine", os.path.join(w32, "sum_report.exe")], env=env)
        p64 = Program("win64 program", [WINE64, os.path.join(w64, "sum_report.exe")], env=env)
        k32 = kernel_programs("win32", w32, ".exe", ["wine"], env)
        k64 = {p.name.split("`")[1]: p for p in kernel_programs("win64", w64, ".exe",
                                                                 [WINE64], env)}
        paired = [p for k in k32 for p in (k, k64.get(k.name.split("`")[1])) if p]
        l32, l64 = (plain_loops(tag, cc, [(cc, cc, ["-O2"]), (cc, cc, ["-O3", "-march=native"])],
                                ".exe", [wine], env)
                    for tag, cc, wine in (("win32", "i686-w64-mingw32-gcc", "wine"),
                                          ("win64", "x86_64-w64-mingw32-gcc", WINE64)))
        tables["windows"] = Table([p32, p64] + l32 + l64 + paired, WORST, 1)
    try:
        for n in range(args.passes):
            print("pass %d of %d" % (n + 1, args.passes), flush=True)
            for t, (exe, _) in harnesses.items() if "x86" in parts else ():
                runs, ghz = google_benchmark(exe, os.path.join(OUT, "%s-%d.json" % (
                    re.sub(r"\W+", "-", t), n)), args.repetitions)
                kernel_runs[t].append(runs)
                extra.append(ghz)
            for table in tables.values():
                table.run()
    finally:
        if windows:
            subprocess.run(windows[0] + ["stop"], env=windows[1])

    say("# sum_report against the plain C loops, %s" % today)
    say()
    say("Written by `%s`, as [the development guide](../../doc/development.md#benchmark) "
        "says." % " ".join(["python3", "bench/run.py"] + sys.argv[1:]))
    say()
    say("- model name: %s; cpu family %s, model %s; %d processors" % (
        info.get("model name"), info.get("cpu family"), info.get("model"), os.cpu_count()))
    say("- flags: %s" % info.get("flags"))
    for tool in ("gcc", "clang", "i686-linux-gnu-gcc", "x86_64-w64-mingw32-gcc", "wine",
                 "cmake", "llvm-mca-19"):
        if shutil.which(tool):
            say("- %s: %s" % (tool, output([tool, "--version"]).splitlines()[0]))
    say("- libbenchmark-dev: %s" % output(["dpkg-query", "-W", "-f=${Version}",
                                           "libbenchmark-dev"]))
    say("- Linux %s; measured on processor %d, built on %s" % (
        platform.release(), args.cpu, ",".join(map(str, sorted(cpus["build"])))))
    seen = clock_seen + [g * 1e9 for pair in extra for g in pair]
    if perf[0]:
        say("- whole programs' cycles: perf stat's count of user cycles (`%s`)" % PERF_EVENTS)
    say("- %s cycles: cpu time times the clock rate of a one-cycle chain run before and after "
        "each run (no counters are read); the clock ran at %.2f-%.2f GHz" % (
            "the kernels' and floors'" if perf[0] else "all", min(seen) / 1e9, max(seen) / 1e9)
        if seen else "- no runs")
    say("- %d passes over every table; a figure is the median of the passes' medians, "
        "± half the spread of the passes' figures" % args.passes)
    say()
    if "x86" in parts:
        say("## x86-64 Linux")
        say()
        say("Each build's program at the limit %d, the plain loops at %d, %d rounds a pass. "
            "The 32-bit loops are wrong from the limit 92682 on." % (WORST, LOOP_LIMIT,
                                                                    tables["x86"].rounds))
        say()
        table = tables["x86"]
        heads = against(table, loops)
        ratios_table(table, [(p.name, heads) for p in list(programs.values()) + loops])
        say("## Kernels and floors, on Google Benchmark")
        say()
        say("Each kernel over 1 .. 2^28, each floor over as many integers; %d repetitions a "
            "pass, interleaved. avx512 does not run on a processor without AVX-512F: its "
            "kernel and floor are then not measured, and only llvm-mca predicts it." %
            args.repetitions)
        say()
        for t, (_, found) in harnesses.items():
            report_kernels(t, kernel_runs[t], found, t == "Release")
        runs = []
        for n in range(args.passes):
            with open(os.path.join(OUT, "Release-%d.json" % n)) as f:
                runs.append(json.load(f))
        # Every pass's repetitions, for compare.py's test; each pass's aggregates would be
        # taken for repetitions of their own.
        runs[0]["benchmarks"] = [b for r in runs for b in r["benchmarks"]
                                 if b["run_type"] == "iteration"]
        runs[0]["context"]["executable"] = os.path.relpath(runs[0]["context"]["executable"], ROOT)
        with open(os.path.join(RESULTS, stem + ".json"), "w") as f:
            f.write('{"context": %s,\n"benchmarks": [\n%s\n]}\n' % (json.dumps(
                runs[0]["context"]), ",\n".join(json.dumps(b) for b in runs[0]["benchmarks"])))
        say("The Release build's Google Benchmark runs, every pass: `%s.json`." % stem)
        say()
    if "startup" in parts:
        say("## Start-up, at the limit %d, whole runs" % SMALL)
        say()
        table = tables["startup"]
        say("| what | cycles | against the plain loop |")
        say("|---|---|---|")
        base = table.programs[0].name
        for p in table.programs:
            per = [statistics.median(q[p.name]) / statistics.median(q[base])
                   for q in table.passes]
            say("| %s | %s | %s |" % (p.name, cell(table.figure(p.name), 0), cell(figure(per))))
        say()
    for part, title in (("i686", "i686 Linux, natively"), ("windows", "Windows, under Wine")):
        if part not in tables:
            if part in parts:
                say("## %s\n\nIts tools are missing: not measured.\n" % title)
            continue
        table = tables[part]
        say("## %s" % title)
        say()
        say("%d round%s a pass. Each kernel runs through the tests' harness, against the same "
            "kernel of the 64-bit build; start-up is taken off every run."
            % (table.rounds, "" if table.rounds == 1 else "s"))
        if part == "i686":
            say("i686's floors are made of its own loops, as the 64-bit ones are, and run as "
                "programs of their own.")
        say()
        ps = table.programs
        ls = [p for p in ps if p.kind == "loop"]
        rows = [(p.name, against(table, [q for q in ls if q.name.split()[0] == p.name.split()[0]]))
                for p in ps if p.kind == "program"] + [(p.name, {}) for p in ls]
        for p in ps:
            if p.kind == "kernel" and p.name.split()[0] in ("i686", "win32"):
                n = p.name.split("`")[1]
                twins = {COLUMNS[2 if q.kind == "kernel" else 3]: q.name for q in ps
                         if q is not p and q.kind in ("kernel", "floor")
                         and q.name.split("`")[1] == n}
                rows.append((p.name, twins))
            elif p.kind == "floor":
                rows.append((p.name, {}))
        ratios_table(table, rows)
    if "mca" in parts:
        predictions({n: ([" ".join([i.mnemonic, ",".join(i.operands)]) for i in loop], per)
                     for n, (loop, per) in harnesses["Release"][1].items()})
    if "plot" in parts:
        plot([programs["Release"]] + kernel_programs("Release", builds["Release"])
             + [Program(loops[-1].name, loops[-1].command)], stem)
    say("The whole run took %.1f minutes." % ((time.monotonic() - began) / 60))
    path = os.path.join(RESULTS, stem + ".md")
    with open(path, "w") as f:
        f.write("\n".join(lines).rstrip() + "\n")
    print("results: " + os.path.relpath(path, ROOT))


if __name__ == "__main__":
    main()
