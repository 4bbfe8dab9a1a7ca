#!/usr/bin/env python3
"""Finds each kernel's step loop in its built object and, on x86, writes its floor: the same
instructions with every dependency between them broken, as assembly for the benchmark's harnesses
(doc/development.md, Floors).

    floors.py --objdump OBJDUMP --objects OBJECTS --loops JSON [--floors S --target T --cc CC]
              [--kernel NAME PATTERN...]... -- HARNESS...

OBJECTS is CMake's list of the kernels' objects; each --kernel names a kernel and the
instructions that its step loop must hold (CMakeLists.txt, CODE); HARNESS, with its emulator, is
kernel_harness, which says each kernel's width and steps a turn. JSON gets every kernel's loop and
its integers a turn; S the floors, for T, one of sysv64, win64, i386 and win32.
"""

import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "tests"))
from check_vector_code import BRANCH, functions, inner_loops  # noqa: E402

GPR = [("rax", "eax", "ax", "al"), ("rcx", "ecx", "cx", "cl"), ("rdx", "edx", "dx", "dl"),
       ("rbx", "ebx", "bx", "bl"), ("rsp", "esp", "sp", "spl"), ("rbp", "ebp", "bp", "bpl"),
       ("rsi", "esi", "si", "sil"), ("rdi", "edi", "di", "dil")] + [
           ("r%d" % i, "r%dd" % i, "r%dw" % i, "r%db" % i) for i in range(8, 16)]
GPR_OF = {name: (i, width) for i, names in enumerate(GPR) for width, name in enumerate(names)}
REGISTER = re.compile(r"%(\w+)")
# Instructions that write no register, and those that write their last operand without reading it.
NO_DEST = re.compile(r"^(cmp|test|v?ptest|v?u?comis|bt)[a-z]?$")
COPY = re.compile(r"^mov(dq[au]|[au]p[sd])$")
PURE = re.compile(r"^(v|k|mov|lea|set|cvt|pshuf|bsf|bsr|popcnt|lzcnt|tzcnt)")
# Of a register with itself, these depend on nothing (or on the flags alone, sbb): zeroing idioms.
IDIOM = re.compile(r"^(v?p?xor|v?xorp[sd]|v?psub|v?pcmp(gt|eq)|sub|sbb)")
LINE = 64  # bytes of a cache line, on which every loop starts


def register(name):
    """(class, number, width) of a register's name, or None: g general, v vector, k mask."""
    if name in GPR_OF:
        return ("g",) + GPR_OF[name]
    m = re.match(r"^([xyz])mm(\d+)$", name)
    if m:
        return "v", int(m.group(2)), m.group(1)
    m = re.match(r"^k([0-7])$", name)
    return ("k", int(m.group(1)), None) if m else None


def name_of(cls, number, width):
    return GPR[number][width] if cls == "g" else "%smm%d" % (width, number) if cls == "v" else (
        "k%d" % number)


class Instruction:
    def __init__(self, text):
        self.text = text = text.split("#")[0].strip()
        self.mnemonic, _, rest = text.partition(" ")
        self.operands = [o.strip() for o in re.split(r",(?![^(]*\))", rest) if o.strip()]
        last = self.operands[-1] if self.operands else ""
        self.dest = register(last.split("{")[0].lstrip("%")) if last.startswith("%") else None
        if NO_DEST.match(self.mnemonic):
            self.dest = None
        self.merging = bool(self.dest) and self.dest[0] == "v" and "{%k" in last and (
            "{z}" not in last)
        # A two-operand SSE instruction, which reads its destination; its floor takes the
        # three-operand (VEX) form, which does not.
        self.legacy = bool(self.dest) and self.dest[0] == "v" and not self.mnemonic.startswith(
            "v") and len(self.operands) <= 2 and not PURE.match(self.mnemonic)
        self.reads_dest = bool(self.dest) and (self.merging or self.legacy or (
            len(self.operands) <= 2 and not PURE.match(self.mnemonic)))
        body = self.operands[:-1] if self.dest else self.operands
        self.sources = [register(r) for o in body for r in REGISTER.findall(o.split("(")[0])]
        if self.dest:
            self.sources += [register(r) for r in REGISTER.findall(last)[1:]]  # a mask
        self.sources = [s for s in self.sources if s]


def sum_lanes(text, att):
    """The lanes of a loop's additions into sums: registers that only their own additions read
    and write. att: x86's syntax, which writes the destination last; else it comes first."""
    adds, lanes = {}, {}
    for t in text:
        if att:
            ins = Instruction(t)
            regs = [s[:2] for s in ins.sources]
            dest = ins.dest[:2] if ins.dest else None
            if ins.dest:
                lanes[dest] = {"x": 4, "y": 8, "z": 16}.get(ins.dest[2], 1)
            reads = ins.reads_dest or dest in regs
        else:
            _, _, rest = t.replace("\t", " ").partition(" ")
            regs = [re.sub(r"\.\w+$", "", o.strip()) for o in rest.split(",")]
            regs = [r for r in regs if re.match(r"^[%$]?[a-z]+\d+$", r)]
            dest = regs.pop(0) if regs else None
            lanes[dest] = 4 if re.match(r"^(%?v|q|\$w)\d", dest or "") else 1
            reads = dest in regs
        touched = set(regs) | {dest} - {None}
        for r in touched:
            adds.setdefault(r, []).append(r == dest and reads and len(touched) > 1)
    return sum(len(a) * lanes.get(r, 1) for r, a in adds.items() if all(a))


def normal(text):
    """An instruction as GNU objdump writes it, from LLVM's too: no space within operands."""
    mnemonic, _, rest = text.strip().partition("\t" if "\t" in text.strip() else " ")
    rest = re.sub(r"\s*\{", "{", re.sub(r",\s+", ",", rest.strip()))
    # POWER's VSX registers 32-63 are its vector registers v0-v31.
    rest = re.sub(r"\bvs(3[2-9]|[4-5]\d|6[0-3])\b", lambda m: "v%d" % (int(m.group(1)) - 32), rest)
    return mnemonic.strip() + " " + rest


def step_loop(objdump, obj, patterns, att):
    """The kernel's step loop: of the object's inner loops, whatever their function, those that
    hold every pattern, the ones with no branch but their last first, then the most lanes."""
    code = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", obj], check=True,
                          capture_output=True, text=True).stdout
    found = []
    for instructions in functions(code).values():
        for loop in inner_loops(instructions):
            text = [normal(t) for _, t in loop]
            lanes = sum_lanes(text[:-1], att)
            if all(any(re.search(p, t) for _, t in loop) for p in patterns) and lanes:
                inner = any(BRANCH.match(t) for t in text[:-1])
                found.append((inner, -lanes, len(found), text))
    return min(found)[3] if found else None


def per_turn(text, width, steps, att):
    """A turn's integers: the kernel's width times its steps a turn, times the copies of the
    step that the compiler made (its unrolling, or its vectors of a scalar step), which the
    lanes of the additions into the sums show, three a step."""
    return width * steps * max(1, round(sum_lanes(text[:-1], att) / (3 * width * steps)))


def unchained(loop, bits):
    """The loop's instructions, its vector and mask registers renamed so that none waits on
    another, its branches and its own count left out; and the general register that counts the
    floor's turns, or None where the loop leaves none free."""
    body = [Instruction(t) for t in loop if not BRANCH.match(t) and not t.startswith("nop")]
    last = body[-1]
    if NO_DEST.match(last.mnemonic) or last.dest and last.dest[0] == "g" and re.match(
            r"^(sub|add|inc|dec)", last.mnemonic):
        body = body[:-1]
    written = {i.dest[:2] for i in body if i.dest}
    read = {s[:2] for i in body for s in i.sources}
    wide = any("zmm" in i.text for i in body)
    many = 16 if bits == 64 else 8
    counter = next((n for n in range(many - 1, -1, -1) if n != 4 and ("g", n) not in written | read),
                   None)
    registers = {"v": list(range(32 if wide and bits == 64 else many)), "k": list(range(1, 8))}
    # Registers that nothing writes stand in for the sources that the loop writes, the loop's
    # constants first; an instruction's sources stay as distinct as they were (a compare of a
    # register with itself is a zeroing idiom). General registers keep the kernel's own:
    # their chains are its counting.
    stand_ins, spare = {}, {}
    for c, numbers in registers.items():
        ordered = sorted(numbers, key=lambda n: ((c, n) not in read - written,
                                                 (c, n) in written | read))
        count = max(3, sum(1 for n in numbers if (c, n) in read - written))
        stand_ins[c], spare[c] = ordered[:count], ordered[count:]
    turn = {c: 0 for c in registers}
    lines = []
    vex = any(i.legacy for i in body)
    for ins in body:
        # A copy between vector registers, made for a two-operand instruction that would
        # overwrite its source: the three-operand form needs none.
        if vex and COPY.match(ins.mnemonic) and ins.dest and "(" not in ins.text:
            continue
        used = {s[:2] for s in ins.sources if s[:2] not in written}

        def stand_in(r):
            n = next((n for n in stand_ins[r[0]] if (r[0], n) not in used), stand_ins[r[0]][0])
            used.add((r[0], n))
            return n

        mapped = {}

        def source(match):
            r = register(match.group(1))
            if r is None or r[0] == "g" or r[:2] not in written:
                return match.group(0)
            mapped.setdefault(r[:2], stand_in(r))
            return "%" + name_of(r[0], mapped[r[:2]], r[2])

        c = ins.dest[0] if ins.dest and ins.dest[0] != "g" else None
        if c:
            number = spare[c][turn[c] % len(spare[c])]
            turn[c] += 1
        if c and ins.sources and IDIOM.match(ins.mnemonic) and all(
                r[:2] == ins.dest[:2] for r in ins.sources) and "(" not in ins.text:
            operands = [REGISTER.sub(lambda m: "%" + name_of(c, number, register(m.group(1))[2]),
                                     o) for o in ins.operands]
            if ins.legacy:  # in VEX form, as the rest: SSE's would keep the upper lanes
                operands.append(operands[-1])
            lines.append("\t%s\t%s" % ("v" * ins.legacy + ins.mnemonic, ",".join(operands)))
            continue
        operands = []
        for j, o in enumerate(ins.operands):
            if "(" in o and ins.mnemonic != "lea":  # an address, not a read of memory
                o = "0x40(%esp)" if bits == 32 else "0x40(%rsp)"
            elif j == len(ins.operands) - 1 and c:
                if ins.legacy:  # the destination that it read, then the new one
                    operands.append("%" + name_of(c, stand_in(ins.dest), ins.dest[2]))
                _, brace, tail = o.partition("{")
                tail = REGISTER.sub(source, tail)
                if ins.merging:
                    tail = tail.replace("}", "}{z}", 1)
                o = "%" + name_of(c, number, ins.dest[2]) + brace + tail
            else:
                o = REGISTER.sub(source, o)
            operands.append(o)
        mnemonic = "v" + ins.mnemonic if ins.legacy or (
            c == "v" and ins.mnemonic.startswith("mov") and vex) else ins.mnemonic
        lines.append("\t%s\t%s" % (mnemonic, ",".join(operands)))
    return lines, counter and GPR[counter][0 if bits == 64 else 1]


def instruction_loops(lines):
    """One loop of each kind of vector or mask instruction of a floor: {label: (line, counter)}."""
    kinds = {}
    for line in lines:
        ins = Instruction(line.replace("\t", " ").strip())
        if ins.dest and ins.dest[0] in "vk":
            shape = ins.mnemonic + ("{k}" if "{%k" in ins.operands[-1] else "") + (
                " " + ins.dest[2] + "mm" if ins.dest[0] == "v" else "")
            kinds.setdefault(shape, line)
    return kinds


def rotated(line, copies, bits):
    """copies of one instruction, its destination rotated over registers that it does not read."""
    ins = Instruction(line.replace("\t", " ").strip())
    c, _, width = ins.dest
    read = {s[1] for s in ins.sources if s[0] == c}
    free = [n for n in (range(1, 8) if c == "k" else range(16 if bits == 64 else 8))
            if n not in read]
    head = line[:line.rindex("%" + name_of(*ins.dest))]
    tail = line[len(head) + len("%" + name_of(*ins.dest)):]
    return [head + "%" + name_of(c, free[i % len(free)], width) + tail for i in range(copies)]


TARGETS = {  # the first argument's register, the callee-saved ones, and the symbols' prefix
    "sysv64": ("%rdi", ("rbx", "rbp", "r12", "r13", "r14", "r15"), ""),
    "win64": ("%rcx", ("rbx", "rbp", "rsi", "rdi", "r12", "r13", "r14", "r15"), ""),
    "i386": ("4(%esp)", ("ebx", "ebp", "esi", "edi"), ""),
    "win32": ("4(%esp)", ("ebx", "ebp", "esi", "edi"), "_"),
}


def function(label, lines, counter, target):
    """A C function label(turns) that runs the lines turns times, on an aligned scratch area of
    the stack, counting in counter or, where that is None, in the scratch area; xmm6-xmm15,
    which Windows keeps across calls, are kept too."""
    argument, saved, _ = TARGETS[target]
    sp = "%esp" if target in ("i386", "win32") else "%rsp"
    a, d = sp.replace("sp", "ax"), sp.replace("sp", "dx")
    count = "%" + counter if counter else "0x80(%s)" % sp
    keep = ["xmm%d" % i for i in range(6, 16)] if sp == "%rsp" else []
    body = ["\tmov\t%s,%s" % (argument, a)] + ["\tpush\t%%%s" % r for r in saved] + [
        "\tmov\t%s,%s" % (sp, d), "\tsub\t$0x300,%s" % sp, "\tand\t$-64,%s" % sp,
        "\tmov\t%s,0x2c0(%s)" % (d, sp)] + [
        "\tmovdqu\t%%%s,0x%x(%s)" % (x, 0x100 + 16 * i, sp) for i, x in enumerate(keep)] + [
        "\tmov\t%s,%s" % (a, count), "\ttest\t%s,%s" % (a, a), "\tjz\t2f", "\t.p2align 6",
        "1:"] + lines + [
        "\tsub%s\t$1,%s" % ("" if counter else "l" if keep == [] else "q", count),
        "\tjnz\t1b", "2:"] + [
        "\tmovdqu\t0x%x(%s),%%%s" % (0x100 + 16 * i, sp, x) for i, x in enumerate(keep)]
    if any(re.match(r"\t[vk]", t) for t in lines):
        body.append("\tvzeroupper")
    return ["\t.text", "\t.p2align 6", label + ":"] + body + [
        "\tmov\t0x2c0(%s),%s" % (sp, sp)] + ["\tpop\t%%%s" % r for r in reversed(saved)] + [
        "\tret"]


def lengths(cc, objdump, lines, bits):
    """Each line's length in bytes, from the compiler's assembler."""
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "probe.s"), "w") as f:
            f.write("\t.code%d\n" % bits + "\n".join(lines) + "\n\tnop\n")
        subprocess.run([cc, "-c", "-x", "assembler", os.path.join(d, "probe.s"), "-o",
                        os.path.join(d, "probe.o")], check=True)
        code = subprocess.run([objdump, "-d", "--no-show-raw-insn", os.path.join(d, "probe.o")],
                              check=True, capture_output=True, text=True).stdout
    starts = [a for _, instructions in functions(code).items() for a, _ in instructions]
    return [b - a for a, b in zip(starts, starts[1:])]


def write_floors(path, floors, target, cc, objdump):
    """floors.s: each kernel's floor, two copies of its loop a turn (eight where it counts its
    turns in memory), and each kind of its vector instruction alone, in as many copies as fill
    its loop's one line; with the table that the harnesses read, of (name, function, integers
    or instructions a turn, needs AVX)."""
    bits = 32 if target in ("i386", "win32") else 64
    loops = []
    for name, (lines, counter, integers) in floors.items():
        copies = 2 if counter else 8
        loops.append((name, lines * copies, counter, copies * integers))
        counter = "ecx" if bits == 32 else "rcx"
        for shape, line in instruction_loops(lines).items():
            size = max(lengths(cc, objdump, rotated(line, 8, bits), bits))
            # the turn's sub and jnz take 6 bytes of the line
            copies = (LINE - 6) // size
            loops.append(("%s/%s" % (name, shape), rotated(line, copies, bits), counter, copies))
    prefix = TARGETS[target][2]
    word = ".long" if bits == 32 else ".quad"
    out = ([] if target.startswith("win") else ["\t.section .note.GNU-stack,\"\",@progbits"])
    table = ["\t.data", "\t.p2align 3", "\t.globl %sfloors" % prefix, "%sfloors:" % prefix]
    names = []
    for i, (name, lines, counter, count) in enumerate(loops):
        out += function("floor_%d" % i, lines, counter, target)
        avx = any(re.match(r"\t[vk]", t) for t in lines)
        names += ["name_%d:" % i, "\t.asciz \"%s\"" % name]
        table += ["\t%s name_%d, floor_%d, %d, %d" % (word, i, i, count, avx)]
    out += table + ["\t.globl %sfloor_count" % prefix, "%sfloor_count:" % prefix,
                    "\t%s %d" % (word, len(loops))] + names
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--objects", nargs="+", required=True)
    parser.add_argument("--loops", required=True)
    parser.add_argument("--floors")
    parser.add_argument("--target", choices=TARGETS)
    parser.add_argument("--cc")
    parser.add_argument("--att", action="store_true", help="x86's syntax, destination last")
    parser.add_argument("--kernel", nargs="+", action="append", default=[])
    cut = sys.argv.index("--")
    args = parser.parse_args(sys.argv[1:cut])
    args.harness = sys.argv[cut + 1:]
    said = {}
    for option in ("--widths", "--steps"):
        words = subprocess.run(args.harness + [option], check=True, capture_output=True,
                               text=True).stdout.split()
        said[option] = dict(zip(words[0::2], map(int, words[1::2])))
    objects = args.objects
    loops, floors = {}, {}
    for name, *patterns in args.kernel:
        obj = next(o for o in objects if re.search(r"kernel_%s\.cpp\.(o|obj)$" % name, o))
        text = step_loop(args.objdump, obj, patterns, args.att)
        if text is None and args.floors:
            sys.exit("floors.py: no step loop in %s" % obj)
        if text is None:  # llvm-mca's prediction of it is left out
            continue
        integers = per_turn(text, said["--widths"][name], said["--steps"][name], args.att)
        loops[name] = {"loop": text, "integers": integers}
        if args.floors:
            bits = 32 if args.target in ("i386", "win32") else 64
            floors[name] = unchained(text, bits) + (integers,)
            loops[name]["floor"] = floors[name][0]
    with open(args.loops, "w") as f:
        json.dump(loops, f, indent=1)
    if args.floors:
        write_floors(args.floors, floors, args.target, args.cc, args.objdump)


if __name__ == "__main__":
    main()
