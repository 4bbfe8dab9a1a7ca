#!/usr/bin/env python3
"""Runs the README's uninstall command as it stands after an install into a prefix with a blank
and a package made from the same build folder since, and checks that it removed every file of the
install and nothing else.

    check_uninstall.py README BUILD WORK CMAKE -- CPACK ARGUMENTS...

The command names build/release, which is made a link to BUILD in a folder of WORK, where the
command runs. Files are laid where a command that split the paths at blanks would remove them.
"""
import os
import subprocess
import sys

MARKER = "<!-- uninstall command"


def doc_command(readme):
    """The line after the fence that follows the marker, as .ci/run reads the test command."""
    with open(readme, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        if line.startswith(MARKER):
            fence = next(j for j in range(i + 1, len(lines)) if lines[j].startswith("```"))
            return lines[fence + 1]
    return None


def files_under(top):
    return sorted(os.path.join(d, n) for d, _, names in os.walk(top) for n in names)


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, timeout=300, **kwargs)
    if result.returncode != 0:
        print(f"FAIL {' '.join(command)}: expected status 0, got {result.returncode}: "
              f"{result.stderr.decode(errors='replace')}")
        sys.exit(1)
    return result


def main():
    split = sys.argv.index("--")
    readme, build, work, cmake = sys.argv[1:split]
    cpack = sys.argv[split + 1:]
    command = doc_command(readme)
    if command is None:
        print(f"FAIL {readme}: expected a line marked {MARKER!r}, got none")
        return 1
    run(["rm", "-rf", work])
    tree, packages = os.path.join(work, "tree"), os.path.join(work, "packages")
    prefix = os.path.join(work, "my prefix")
    os.makedirs(os.path.join(tree, "build"))
    os.makedirs(packages)
    os.symlink(os.path.abspath(build), os.path.join(tree, "build", "release"))
    # What "WORK/my prefix/bin/sum_report" split at its blank would name, from the tree.
    for bystander in (os.path.join(work, "my"), os.path.join(tree, "prefix", "bin", "sum_report")):
        os.makedirs(os.path.dirname(bystander), exist_ok=True)
        with open(bystander, "w", encoding="ascii") as f:
            f.write("not the install's\n")

    run([cmake, "--install", build, "--prefix", prefix, "--strip"])
    installed = files_under(prefix)
    print(f"installed under {prefix!r}: {installed}")
    if not installed:
        print("FAIL install: expected files under the prefix, got none")
        return 1
    old = os.umask(0o022)
    try:
        run(cpack, cwd=packages)
    finally:
        os.umask(old)
    others = [p for p in files_under(work) if not p.startswith(prefix + os.sep)]
    print(f"+ {command}")
    result = subprocess.run(["sh", "-c", command], cwd=tree, capture_output=True, timeout=60)
    faults = []
    if result.returncode != 0:
        faults.append(f"status: expected 0, got {result.returncode}: {result.stderr!r}")
    left = files_under(prefix)
    if left:
        faults.append(f"files under the prefix: expected none, got {left}")
    gone = [p for p in others if not os.path.lexists(p)]
    if gone:
        faults.append(f"files outside the prefix: expected all kept, got {gone} unlinked")
    for fault in faults:
        print(f"FAIL {command}: {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
