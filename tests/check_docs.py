#!/usr/bin/env python3
"""Checks the README against the build: the platforms table's row for this build must name the
build's kernels in the order that the program tries them, and the kernels table must have a row
for each, with the integers it takes a step; every list of Debian's architectures that it gives,
and the platforms table, must hold those that the release makes, in their order; every package
name with a version in it must have the newest changelog entry's.

    check_docs.py README --platform TEXT --kernels NAME... --architectures FILE --changelog FILE
                  [--misordered] -- COMMAND ...

    check_docs.py --options GUIDE CMAKELISTS...

TEXT is what the platform's cell holds: "(amd64)", Debian's name of the architecture, or
"32-bit Windows". FILE is cmake/debian/architectures, and cmake/debian/changelog. COMMAND, the
harness with its emulator, is run with --widths. --misordered checks the check itself: it runs it
on a copy of the README whose row for this build lists its first two kernels the other way round,
and passes when that copy fails.

--options checks the development guide's table of the build's options instead: each option() and
cache variable of the CMAKELISTS files, and CTest's BUILD_TESTING where one includes CTest, must
have a row with its default, and each row must be one of them.
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_package import newest_entry  # noqa: E402


def tables(text):
    """{first header cell: [row cells]} of the Markdown tables in the text."""
    found, rows = {}, None
    for line in text.splitlines():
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


def architectures(path):
    """Debian's names of the release's architectures, in the list's order."""
    with open(path, encoding="utf-8") as f:
        return [line.split()[0] for line in f if line.strip() and not line.startswith("#")]


def check(text, args, widths, arches, version):
    """What is wrong with the README's text, one line each."""
    found = tables(text)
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
    # Each list of architectures in parentheses, as "(amd64, i386, ...)".
    for listed in re.findall(r"\((%s,[^)]*)\)" % re.escape(arches[0]), re.sub(r"\s+", " ", text)):
        if names(listed.replace(" and ", ", ")) != arches:
            wrong.append("the list of architectures \"(%s)\": expected (%s), as %s has them"
                         % (listed, ", ".join(arches), args.architectures))
    rows = " ".join(row[0] for row in found.get("platform", []))
    for arch in arches:
        if "(%s)" % arch not in rows:
            wrong.append("the platforms table has no row for (%s), of the release" % arch)
    for name in sorted(set(re.findall(r"sum-report_\d[\w.~+]*_|sum_report-\d[\w.~+]*-win",
                                      text))):
        if name not in ("sum-report_%s_" % version, "sum_report-%s-win" % version):
            wrong.append("the package name %s...: expected the version %s, the newest changelog "
                         "entry's" % (name, version))
    return wrong


def declared_options(paths):
    """{name: default} of the options and cache variables that the CMake files declare."""
    found = {}
    for path in paths:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for name, default in re.findall(r'\boption\(\s*(\w+)\s+"[^"]*"\s+(\w+)\s*\)', text):
            found[name] = default
        for name, default in re.findall(r"\bset\(\s*(\w+)\s+(\S+)\s+CACHE\s", text):
            found[name] = default
        if re.search(r"\binclude\(CTest\)", text):
            found["BUILD_TESTING"] = "ON"
    return found


def check_options(guide, paths):
    """What is wrong with the guide's table of options, one line each."""
    with open(guide, encoding="utf-8") as f:
        rows = tables(f.read()).get("option", [])
    listed = {row[0].strip("`"): row[1].strip("`") for row in rows}
    declared, wrong = declared_options(paths), []
    for name, default in declared.items():
        if name not in listed:
            wrong.append("the table of options has no row for %s, default %s" % (name, default))
        elif listed[name] != default:
            wrong.append("the table of options gives %s the default %s; CMake's is %s"
                         % (name, listed[name], default))
    for name in listed:
        if name not in declared:
            wrong.append("the table of options has a row for %s, which no CMake file declares"
                         % name)
    return wrong


def misordered(text, args):
    """The text with this build's platform row listing its first two kernels the other way round."""
    first, second = args.kernels[:2]
    lines = text.splitlines(keepends=True)
    for i, line in enumerate(lines):
        cells = line.split("|")
        if len(cells) > 2 and args.platform in cells[1]:
            swapped = cells[2].replace(first, "\0").replace(second, first).replace("\0", second)
            lines[i] = "|".join(cells[:2] + [swapped] + cells[3:])
            return "".join(lines), "%s before %s" % (second, first)
    return None, None


def main():
    if sys.argv[1:2] == ["--options"] and len(sys.argv) > 3:
        guide, paths = sys.argv[2], sys.argv[3:]
        wrong = check_options(guide, paths)
        for line in wrong:
            print("%s: %s" % (guide, line))
        print("%s: the table of options: %s" % (guide, "FAILED" if wrong else "as %s declare them"
                                                % ", ".join(paths)))
        sys.exit(1 if wrong else 0)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("readme")
    parser.add_argument("--platform", required=True)
    parser.add_argument("--kernels", nargs="+", required=True)
    parser.add_argument("--architectures", required=True)
    parser.add_argument("--changelog", required=True)
    parser.add_argument("--misordered", action="store_true")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    command = [word for word in args.command if word]
    words = subprocess.run(command + ["--widths"], capture_output=True, check=True,
                           text=True).stdout.split()
    widths = dict(zip(words[0::2], map(int, words[1::2])))
    arches = architectures(args.architectures)
    version = newest_entry(args.changelog)[0]
    with open(args.readme, encoding="utf-8") as f:
        text = f.read()
    if args.misordered:
        if len(args.kernels) < 2:
            print("%s: one kernel, whose order cannot be wrong" % args.platform)
            sys.exit(77)
        copy, what = misordered(text, args)
        if copy is None:
            print("FAIL %s: no row for %s to put out of order" % (args.readme, args.platform))
            sys.exit(1)
        wrong = check(copy, args, widths, arches, version)
        for line in wrong:
            print("%s, its row listing %s: %s" % (args.readme, what, line))
        if not wrong:
            print("FAIL the check passed a README whose row for %s lists %s"
                  % (args.platform, what))
        sys.exit(0 if wrong else 1)
    wrong = check(text, args, widths, arches, version)
    for line in wrong:
        print("%s: %s" % (args.readme, line))
    print("%s: the kernels of %s, the architectures and the version: %s"
          % (args.readme, args.platform, "FAILED" if wrong else "as the build has them"))
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
