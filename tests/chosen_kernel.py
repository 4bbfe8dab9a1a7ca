#!/usr/bin/env python3
"""Checks the kernel that the program takes against what the processor reports by a route of its
own: the flags of /proc/cpuinfo (which Linux shows only where it also saves the registers), or a
CPU model's known features under an emulator.

    chosen_kernel.py --kernels NAME[:FLAG]... [--expect NAME] [--at-most NAME]
                     [--without FEATURE ...] -- COMMAND ...

--kernels lists the build's kernels, fastest first, each with the /proc/cpuinfo flag of what it
needs, if anything. COMMAND prints the name of the kernel it takes (kernel_bench --chosen, which
links the program's own choice). --without masks a feature with glibc's tunable, as a user can (its
name is the flag's, in capitals), and the expected kernel is then the best without it; --at-most
caps it, for valgrind, which reports AVX2 but not AVX-512.
"""

import argparse
import os
import subprocess
import sys


# The lines of /proc/cpuinfo that list what the processor has: x86's, ARM's, IBM Z's, MIPS's, and
# RISC-V's one word of rv64, a letter for each single-letter extension, then "_" and the others.
LISTS = ("flags", "Features", "features", "ASEs implemented")


def cpuinfo_flags():
    found = set()
    with open("/proc/cpuinfo") as f:
        for line in f:
            key, _, value = line.partition(":")
            if key.strip() in LISTS:
                found |= set(value.split())
            elif key.strip() == "isa":
                found |= set("".join(value.split()).split("_")[0][len("rv64"):])
    return found


def expected(args):
    if args.expect:
        return args.expect
    kernels = [(word.partition(":")[0], word.partition(":")[2]) for word in args.kernels]
    names = [name for name, _ in kernels]
    first = names.index(args.at_most) if args.at_most else 0
    flags = cpuinfo_flags()
    for name, flag in kernels[first:]:
        if not flag or (flag in flags and flag.upper() not in args.without):
            return name
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kernels", nargs="+", required=True)
    parser.add_argument("--expect", help="the kernel an emulated CPU model must get")
    parser.add_argument("--at-most", help="the fastest kernel that may be expected")
    parser.add_argument("--without", nargs="*", default=[], help="glibc feature names to mask")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    env = dict(os.environ)
    if args.without:
        env["GLIBC_TUNABLES"] = "glibc.cpu.hwcaps=" + ",".join("-" + f for f in args.without)
    want = expected(args)
    # A native build's empty emulator comes as an empty word.
    args.command = [word for word in args.command if word]
    p = subprocess.run(args.command, capture_output=True, env=env)
    got = p.stdout.decode(errors="replace").strip()
    shown = " ".join(args.command)
    if args.without:
        shown = env["GLIBC_TUNABLES"] + " " + shown
    if p.returncode != 0 or got != want:
        print("chosen kernel: %s\n  expected %r\n  got      %r (status %d)"
              % (shown, want, got, p.returncode))
        sys.exit(1)
    print("chosen kernel: %s: %s, as expected" % (shown, got))


if __name__ == "__main__":
    main()
