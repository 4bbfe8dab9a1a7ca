#!/usr/bin/env python3
"""Tests one kernel: the harness runs it over the ranges that test it and prints each range's
sums, and these are checked against the closed forms of oracle.py.

    kernel_test.py -- COMMAND ...

COMMAND is the harness's kernel_harness --test NAME [--short], with its emulator, if any. Its status
77, a kernel that this processor lacks, is passed on: CTest counts it as skipped.
"""

import subprocess
import sys

from oracle import sums


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "--":
        sys.exit(__doc__)
    # A native build's empty emulator comes as an empty word.
    command = [word for word in sys.argv[2:] if word]
    p = subprocess.run(command, capture_output=True)
    out = p.stdout.decode(errors="replace")
    shown = " ".join(command)
    if p.returncode == 77:
        print(out, end="")
        sys.exit(77)
    if p.returncode != 0:
        print("%s: expected status 0, got %d\n%s%s" % (
            shown, p.returncode, out, p.stderr.decode(errors="replace")))
        sys.exit(1)
    wrong, lines = 0, out.splitlines()
    for line in lines:
        first, limit, *got = (int(word) for word in line.split())
        # The sums over first .. limit-1 are those below limit less those below first.
        want = [a - b for a, b in zip(sums(limit), sums(first))]
        if got == want:
            continue
        wrong += 1
        if wrong <= 5:
            print("%s: sums over %d .. %d\n  expected %d %d %d\n  got      %d %d %d" % (
                shown, first, limit - 1, *want, *got))
    print("%s: %s, %d ranges, %d wrong" % (shown, "FAILED" if wrong or not lines else "passed",
                                          len(lines), wrong))
    sys.exit(1 if wrong or not lines else 0)


if __name__ == "__main__":
    main()
