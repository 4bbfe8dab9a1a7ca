#!/usr/bin/env python3
"""Fails when a vector kernel's inner loop lacks the instructions of its step: a compiler, or a
change, that did the step lane by lane in scalar code would otherwise go unnoticed, the results
being the same. An inner loop is the run of instructions from the target of a backward branch to
that branch, holding no other such loop.

    check_vector_code.py OBJDUMP OBJECT... -- NAME PATTERN... [-- NAME PATTERN...]

Each object is a kernel's, named kernel_NAME; each PATTERN is a regular expression that one line of
the loop, as objdump prints it, must match.
"""

import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*([0-9a-f]+):\s*(\S.*)$")
# A branch, of any of the architectures (j.., b.., loop, cbz, tbnz, brctg), to an address that
# objdump names by its symbol, GNU's without 0x, LLVM's with.
BRANCH = re.compile(r"^(j|b|loop|cb|tb)\S*\s+(?:[^<#]*[,\s])?(?:0x)?([0-9a-f]+) <[^>]*>")


def functions(code):
    """{name: [(address, text)]} of objdump's disassembly."""
    found, current = {}, None
    for line in code.splitlines():
        m = FUNCTION.match(line)
        if m:
            current = found.setdefault(m.group(1), [])
            continue
        m = INSTRUCTION.match(line)
        if m and current is not None:
            current.append((int(m.group(1), 16), m.group(2).strip()))
    return found


def inner_loops(instructions):
    """The innermost loops of [(address, text)]: each the run from the target of a backward
    branch to that branch, holding no other such run. The benchmark finds its loops by this too."""
    start = {a: i for i, (a, _) in enumerate(instructions)}
    spans = []
    for i, (address, text) in enumerate(instructions):
        m = BRANCH.match(text)
        if m and int(m.group(2), 16) <= address and int(m.group(2), 16) in start:
            spans.append((start[int(m.group(2), 16)], i))
    return [instructions[s:e + 1] for s, e in spans
            if not any((s2, e2) != (s, e) and s <= s2 and e2 <= e for s2, e2 in spans)]


def check(objdump, objects, name, patterns):
    object_ = next((o for o in objects if re.search(r"kernel_%s\.cpp\.(o|obj)$" % name, o)), None)
    if object_ is None:
        print("%s: no object kernel_%s.cpp.o among %s" % (name, name, " ".join(objects)))
        return False
    code = subprocess.run([objdump, "-d", "-C", "--no-show-raw-insn", object_], check=True,
                          capture_output=True, text=True).stdout
    for function, instructions in functions(code).items():
        for loop in inner_loops(instructions):
            matched = []
            for pattern in patterns:
                hit = next(((a, t) for a, t in loop if re.search(pattern, t)), None)
                if hit is None:
                    break
                matched.append((pattern, hit))
            else:
                print("%s: the loop at %#x..%#x (%d instructions) of %s holds its step:" % (
                    name, loop[0][0], loop[-1][0], len(loop), function))
                for pattern, (address, text) in matched:
                    print("  %-28s %#6x  %s" % (pattern.replace("\t", "\\t"), address, text))
                return True
    print("%s: no inner loop in %s holds every one of: %s" % (
        name, object_, ", ".join(p.replace("\t", "\\t") for p in patterns)))
    return False


def main():
    words = sys.argv[1:]
    if "--" not in words:
        sys.exit(__doc__)
    cut = words.index("--")
    # CMake hands over the objects as one list, its items joined by semicolons.
    objects = [o for word in words[1:cut] for o in word.split(";") if o]
    objdump, rest = words[0], words[cut + 1:]
    groups = [[]]
    for word in rest:
        if word == "--":
            groups.append([])
        else:
            groups[-1].append(word)
    results = [check(objdump, objects, group[0], group[1:]) for group in groups if group]
    sys.exit(0 if results and all(results) else 1)


if __name__ == "__main__":
    main()
