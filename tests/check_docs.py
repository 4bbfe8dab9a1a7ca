#!/usr/bin/env python3
"""Checks the README against the build: the platforms table's row for this build must name the
build's kernels in the order that the program tries them, and the kernels table must have a row
for each, with the integers it takes a step; every list of Debian's architectures that it gives,
and the platforms table, must hold those that the release makes, in their order; every package
name with a version in it must have the newest changelog entry's. The apt-get install lines of the
README and the guide must name the packages of cmake/debian/packages, as check_packages says.

    check_docs.py README --platform TEXT --kernels NAME... --architectures FILE --changelog FILE
                  --packages FILE --guide FILE -- COMMAND ...

    check_docs.py --options GUIDE CMAKELISTS...

TEXT is what the platform's cell holds: "(amd64)", Debian's name of the architecture, or
"32-bit Windows". The FILEs are cmake/debian/architectures, cmake/debian/changelog,
cmake/debian/packages and doc/development.md. COMMAND, the harness with its emulator, is run
with --widths.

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


def table_list(text):
    """The Markdown tables in the text, each as its rows of cells, the header first."""
    found, rows = [], None
    for line in text.splitlines():
        line = line.strip()
        if not line.startswith("|"):
            rows = None
            continue
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if rows is None:
            rows = [cells]
            found.append(rows)
        elif not all(set(cell) <= set("-:") for cell in cells):
            rows.append(cells)
    return found


def tables(text):
    """{first header cell: [row cells]} of the Markdown tables in the text."""
    found = {}
    for rows in table_list(text):
        found.setdefault(rows[0][0], []).extend(rows[1:])
    return found


def names(cell):
    return [word.strip(" `") for word in cell.split(",")]


def architectures(path):
    """Debian's names of the release's architectures, in the list's order."""
    with open(path, encoding="utf-8") as f:
        return [line.split()[0] for line in f if line.strip() and not line.startswith("#")]


def package_list(path):
    """[(package, group)] of cmake/debian/packages, in its order."""
    with open(path, encoding="utf-8") as f:
        return [tuple(line.split()[:2]) for line in f if line[:1].isalnum()]


def check_packages(name, text, packages):
    """Each apt-get install command installs the packages of the list's first one, two or three
    groups (build; build and test; build, test and release), in the list's order. Each package that
    a table names in a column of what apt-get installs is in the list."""
    wrong = []
    known = {package for package, _ in packages}
    groups = list(dict.fromkeys(group for _, group in packages))
    wanted = {" ".join(p for p, g in packages if g in groups[:end]): " and ".join(groups[:end])
              for end in (1, 2, 3)}
    prose = "\n".join(line for line in text.splitlines() if not line.lstrip().startswith("|"))
    for command in re.findall(r"apt-get install ((?:[a-z0-9][\w.+:-]* ?)+)", prose):
        if command.strip() not in wanted:
            wrong.append("%s: apt-get install %s\n  expected the packages of %s, as the list has them"
                         % (name, command.strip(), "; or of ".join(wanted.values())))
    for rows in table_list(text):
        columns = [i for i, cell in enumerate(rows[0]) if "apt-get install" in cell]
        for row in rows[1:]:
            for i in (i for i in columns if i < len(row)):
                # The first code span of a cell names packages; a later one, a command.
                span = re.match(r"`([^`]+)`", row[i])
                for package in span.group(1).replace(",", " ").split() if span else []:
                    if package not in known:
                        wrong.append("%s: the table's row \"%s\" names %s, which the list does "
                                     "not hold" % (name, row[0], package))
    return wrong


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
    parser.add_argument("--packages", required=True)
    parser.add_argument("--guide", required=True)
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
    wrong = ["%s: %s" % (args.readme, line) for line in check(text, args, widths, arches, version)]
    packages = package_list(args.packages)
    wrong += check_packages(args.readme, text, packages)
    with open(args.guide, encoding="utf-8") as f:
        wrong += check_packages(args.guide, f.read(), packages)
    for line in wrong:
        print(line)
    print("%s: the kernels of %s, the architectures, the version and the packages: %s"
          % (args.readme, args.platform, "FAILED" if wrong else "as the build has them"))
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
