#!/usr/bin/env python3
"""Checks the README's tables of kernels against the build's list of kernels: the platforms
table's row for this build must name the build's kernels in the order that the program tries
them, and the kernels table must have a row for each, with the integers it takes a step.

    check_docs.py README --platform TEXT --kernels NAME... -- COMMAND ...

TEXT is what the platform's cell holds: "(amd64)", Debian's name of the architecture, or
"32-bit Windows". COMMAND, the harness with its emulator, is run with --widths.
"""

import argparse
import subprocess
import sys


def tables(path):
    """{first header cell: [row cells]} of the Markdown tables in the file."""
    found, rows = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line.startswith("|"):
                rows = None
                continue
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            if rows is None:
                rows = found.setdefault(cells[0], [])
            elif not all(set(cell) <= set("-:") for cell in cells):
                rows.append(cells)
    return found


def names(cell):
    return [word.strip(" `") for word in cell.split(",")]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("readme")
    parser.add_argument("--platform", required=True)
    parser.add_argument("--kernels", nargs="+", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    command = [word for word in args.command if word]
    words = subprocess.run(command + ["--widths"], capture_output=True, check=True,
                           text=True).stdout.split()
    widths = dict(zip(words[0::2], map(int, words[1::2])))
    found = tables(args.readme)
    wrong = []
    platforms = [row for row in found.get("platform", []) if args.platform in row[0]]
    if not platforms:
        wrong.append("the platforms table has no row for %s; the build's kernels are %s"
                     % (args.platform, ", ".join(args.kernels)))
    elif not any(names(row[1]) == args.kernels for row in platforms):
        for row in platforms:
            listed = names(row[1])
            missing = [k for k in args.kernels if k not in listed]
            extra = [k for k in listed if k not in args.kernels]
            wrong.append("the platforms table's row \"%s\"\n  lists %s\n  the build tries %s%s%s"
                         % (row[0], ", ".join(listed), ", ".join(args.kernels),
                            "\n  not in the row: " + ", ".join(missing) if missing else "",
                            "\n  not in the build: " + ", ".join(extra) if extra else ""))
    steps = {row[0].strip("`"): row[-1] for row in found.get("kernel", [])}
    for name in args.kernels:
        if name not in steps:
            wrong.append("the kernels table has no row for %s, %s integers a step"
                         % (name, widths.get(name, "?")))
        elif steps[name] != str(widths.get(name)):
            wrong.append("the kernels table gives %s %s integers a step; the build's kernel takes %s"
                         % (name, steps[name], widths.get(name, "?")))
    for text in wrong:
        print("%s: %s" % (args.readme, text))
    print("%s: the kernels of %s: %s" % (args.readme, args.platform, "FAILED" if wrong else
                                         "as the build's list has them"))
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
