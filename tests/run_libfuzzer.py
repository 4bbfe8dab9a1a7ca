#!/usr/bin/env python3
"""Runs the libFuzzer target (tests/libfuzzer_target.cpp) for a while, from a corpus made of the
tests' own cases: the standard inputs of sum_report_test.py's cases, and the ranges that the
kernels' harness tests, each as the fuzz target reads a range.

    run_libfuzzer.py --seconds N --work DIR --harness KERNEL_BENCH -- TARGET

DIR is made afresh: DIR/corpus holds the corpus, to which libFuzzer adds what it finds, and a
crash's input is kept as DIR/crash-SHA1. The target prints each failure's input, what was
expected and what came out.
"""

import argparse
import hashlib
import os
import shutil
import struct
import subprocess
import sys

from sum_report_test import CASES, STRACE_CASES


def kernel_ranges(harness):
    """The input of each range that the harness tests any kernel of this processor on: the first
    integer less one and the count, little-endian words, then a byte that leaves the range where
    it is."""
    names = subprocess.run([harness, "--list"], capture_output=True, text=True,
                           check=True).stdout.split()
    inputs = set()
    for name in names:
        out = subprocess.run([harness, "--test", name, "--short"], capture_output=True, text=True,
                             check=True).stdout
        for line in out.splitlines():
            first, limit = (int(word) for word in line.split()[:2])
            inputs.add(struct.pack("<IIB", first - 1, limit - first, 0))
    return inputs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=int, required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--harness", required=True)
    parser.add_argument("target", nargs="+")
    args = parser.parse_args()
    corpus = os.path.join(args.work, "corpus")
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(corpus)
    inputs = {c.data for c in CASES + STRACE_CASES} | kernel_ranges(args.harness)
    for data in inputs:
        with open(os.path.join(corpus, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)
    print("%d inputs in the corpus, from the cases and the kernels' ranges" % len(inputs),
          flush=True)
    command = args.target + ["-max_total_time=%d" % args.seconds, "-timeout=10",
                             "-print_final_stats=1", "-artifact_prefix=%s/" % args.work, corpus]
    print(" ".join(command), flush=True)
    status = subprocess.run(command).returncode
    if status != 0:
        print("FAIL the fuzz target: status %d; the input is kept in %s" % (status, args.work))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
