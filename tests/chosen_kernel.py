#!/usr/bin/env python3
"""Checks the kernel that the program takes against what the processor reports by a route of its
own: the flags of /proc/cpuinfo on x86 (which Linux shows only where it also saves the registers),
the architecture elsewhere, or a CPU model's known features under an emulator.

    chosen_kernel.py [--expect NAME] [--at-most NAME] [--without FEATURE ...] -- COMMAND ...

COMMAND prints the name of the kernel it takes (kernel_test --chosen, which links the program's
own choice). --without masks a feature with glibc's tunable, as a user can, and the expected
kernel is then the best without it; --at-most caps it, for valgrind, which reports AVX2 but not
AVX-512.
"""

import argparse
import os
import subprocess
import sys

# The x86 kernels, fastest first, with the /proc/cpuinfo flag and glibc's name of what each needs.
X86 = [("avx512", "avx512f", "AVX512F"), ("avx2", "avx2", "AVX2"), ("sse2", "sse2", "SSE2"),
       ("scalar", None, None)]
# The vector kernel of each other architecture that has one; the rest take the scalar kernel.
OTHERS = {"aarch64": "neon", "arm64": "neon", "ppc64le": "vsx"}


def cpuinfo_flags():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("flags"):
                return set(line.split(":", 1)[1].split())
    return set()


def expected(args):
    if args.expect:
        return args.expect
    if args.arch not in ("x86_64", "AMD64", "amd64") and not args.arch.startswith(("i3", "i4", "i5", "i6")):
        return OTHERS.get(args.arch, "scalar")
    flags = cpuinfo_flags()
    names = [name for name, _, _ in X86]
    floor = names.index(args.at_most) if args.at_most else 0
    for i, (name, flag, feature) in enumerate(X86):
        if i >= floor and (flag is None or (flag in flags and feature not in args.without)):
            return name


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--arch", required=True, help="the target processor, as CMake names it")
    parser.add_argument("--expect", help="the kernel an emulated CPU model must get")
    parser.add_argument("--at-most", choices=[name for name, _, _ in X86])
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
