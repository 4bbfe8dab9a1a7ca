#!/usr/bin/env python3
"""Checks the kernel that the program takes against what the processor has, by a route of its
own: the flags of /proc/cpuinfo (which Linux shows only where it also saves the registers), or the
known features of an emulated processor model.

    chosen_kernel.py --kernels NAME[:FEATURE+...]... [--features [FEATURE ...]]
                     [--without FEATURE ...] -- COMMAND ...

--kernels is the build's list, fastest first, each kernel with the features that it needs.
--features gives the processor model's features; without it they are read from /proc/cpuinfo.
--without masks features with glibc's tunable, as a user can (in capitals, as glibc names them).
COMMAND is the harness, kernel_harness, which links the program's own choice, with its emulator:
it is run with --chosen and with --widths. The chosen kernel must be the first of the list that
runs here, and, by a rule that does not come from the list, the widest of those.
"""

import argparse
import os
import subprocess
import sys


# The lines of /proc/cpuinfo that list what the processor has: x86's, ARM's, IBM Z's, MIPS's, and
# RISC-V's one word of rv64, a letter for each single-letter extension, then "_" and the others.
LISTS = ("flags", "Features", "features", "ASEs implemented")
# Each feature of src/cpu_features.h by its flag in /proc/cpuinfo.
CPUINFO = {"sse2": "sse2", "avx2": "avx2", "avx512f": "avx512f", "neon": "neon",
           "zvector": "vx", "rvv": "v", "msa": "msa"}


def cpuinfo_features():
    found = set()
    with open("/proc/cpuinfo") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key.strip() in LISTS:
                found |= set(value.split())
            elif key.strip() == "isa":
                found |= set("".join(value.split()).split("_")[0][len("rv64"):])
    return {feature for feature, flag in CPUINFO.items() if flag in found}


def run(command, env):
    p = subprocess.run(command, capture_output=True, env=env)
    if p.returncode != 0:
        sys.exit("chosen kernel: %s: expected status 0, got %d\n%s" % (
            " ".join(command), p.returncode, p.stderr.decode(errors="replace")))
    return p.stdout.decode(errors="replace").split()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kernels", nargs="+", required=True)
    parser.add_argument("--features", nargs="*", help="an emulated processor model's features")
    parser.add_argument("--without", nargs="*", default=[], help="glibc feature names to mask")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    kernels = []
    for word in args.kernels:
        name, _, needs = word.partition(":")
        needs = set(needs.split("+")) - {""}
        unknown = needs - set(CPUINFO)
        if unknown:
            sys.exit("chosen kernel: %s needs %s, whose /proc/cpuinfo flag is not in %s" % (
                name, " ".join(sorted(unknown)), __file__))
        kernels.append((name, needs))
    has = set(args.features) if args.features is not None else cpuinfo_features()
    has -= {feature for feature in has if feature.upper() in args.without}
    env = dict(os.environ)
    if args.without:
        env["GLIBC_TUNABLES"] = "glibc.cpu.hwcaps=" + ",".join("-" + f for f in args.without)
    # A native build's empty emulator comes as an empty word.
    command = [word for word in args.command if word]
    shown = " ".join(command)
    if args.without:
        shown = env["GLIBC_TUNABLES"] + " " + shown
    shown += " (a processor with %s)" % (" ".join(sorted(has)) or "none of the features")
    got = " ".join(run(command + ["--chosen"], env))
    words = run(command + ["--widths"], env)
    widths = dict(zip(words[0::2], map(int, words[1::2])))
    runs = [name for name, needs in kernels if needs <= has]
    first = runs[0] if runs else None
    widest = max(runs, key=lambda name: widths.get(name, 0)) if runs else None
    if got != first:
        print("chosen kernel: %s\n  expected %r, the first of the list that runs there\n"
              "  got      %r" % (shown, first, got))
        sys.exit(1)
    if widths.get(got, 0) < widths.get(widest, 0):
        print("chosen kernel: %s\n  expected the widest kernel that runs there, %r (%d a step)\n"
              "  got      %r (%d a step): the list of kernels is not widest first" % (
                  shown, widest, widths[widest], got, widths.get(got, 0)))
        sys.exit(1)
    print("chosen kernel: %s: %s, the first that runs and the widest (%d a step), as expected"
          % (shown, got, widths[got]))


if __name__ == "__main__":
    main()
