"""The floor of each x86 kernel, made from its own inner loop in the built object: the same
instructions with every dependency between them broken, as assembly for the benchmark to run.

- Each result goes into a spare register, which nothing reads but the merges below.
- Sources and masks come from registers that the loop never writes.
- A destination that is read too (a merging mask, a two-operand instruction) rotates over the
  spare registers, so that no chain forms.
- The loop's own counting (the compare or the count before its branch) gives way to the floor's.
- A zeroing idiom (an exclusive or of a register with itself) stays one, on its new register.

Memory operands read and write the stack's red zone, or a zeroed buffer for %rip's.
"""

import os
import re
import subprocess
import sys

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
PURE = re.compile(r"^(v|k|mov|lea|set|cvt|pshuf|bsf|bsr|popcnt|lzcnt|tzcnt)")
CALLEE_SAVED = ("rbx", "rbp", "r12", "r13", "r14", "r15")
# Of a register with itself, these depend on nothing (or on the flags alone, sbb): zeroing idioms.
IDIOM = re.compile(r"^(v?p?xor|v?xorp[sd]|v?psub|v?pcmp(gt|eq)|sub|sbb)")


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
        text = text.split("#")[0].strip()
        self.mnemonic, _, rest = text.partition(" ")
        self.operands = [o.strip() for o in re.split(r",(?![^(]*\))", rest) if o.strip()]
        last = self.operands[-1] if self.operands else ""
        self.dest = register(last.split("{")[0].lstrip("%")) if last.startswith("%") else None
        if NO_DEST.match(self.mnemonic):
            self.dest = None
        merging = self.dest and self.dest[0] == "v" and "{%k" in last and "{z}" not in last
        self.reads_dest = bool(self.dest) and (merging or (
            len(self.operands) <= 2 and not PURE.match(self.mnemonic)))
        body = self.operands[:-1] if self.dest else self.operands
        self.sources = [register(r) for o in body for r in REGISTER.findall(o.split("(")[0])]
        if self.dest:
            self.sources += [register(r) for r in REGISTER.findall(last)[1:]]  # a mask
        self.sources = [s for s in self.sources if s]

    def lanes(self):
        return {"x": 4, "y": 8, "z": 16}.get(self.dest[2], 1) if self.dest[0] == "v" else 1


def integers_a_turn(loop):
    """The integers that a turn of a kernel's loop visits: the lanes of its additions into the
    sums (registers that only their own additions read and write) over the three sums, to the
    nearest step: clang may add two steps' values together before they reach a sum."""
    adds = {}
    for ins in loop:
        touched = {(s[0], s[1]) for s in ins.sources} | ({ins.dest[:2]} if ins.dest else set())
        for reg in touched:
            own = (ins.dest and ins.dest[:2] == reg and len(touched) > 1 and (
                ins.reads_dest or reg in {(s[0], s[1]) for s in ins.sources}))
            adds.setdefault(reg, []).append(ins if own else None)
    sums = [a for a in adds.values() if None not in a]
    return round(sum(len(a) for a in sums) / 3) * sums[0][0].lanes() if sums else 0


def step_loop(obj, objdump="objdump"):
    """A kernel's inner loop in its object, the first in its sum_by_steps with no branch but the
    last that adds into sums; with the integers a turn."""
    code = subprocess.run([objdump, "-d", "--no-show-raw-insn", "-C", obj], check=True,
                          capture_output=True, text=True).stdout
    for function, instructions in functions(code).items():
        if "sum_by_steps" not in function:
            continue
        for loop in inner_loops(instructions):
            parsed = [Instruction(t) for _, t in loop[:-1]]
            if not any(BRANCH.match(t) for _, t in loop[:-1]) and integers_a_turn(parsed):
                return parsed, integers_a_turn(parsed)
    return None


def unchained(loop, wide, bits=64):
    """The loop's instructions, renamed so that none waits on another; with the register that
    counts the turns."""
    body = list(loop)
    last = body[-1]
    if len(body) > 1 and (NO_DEST.match(last.mnemonic) or last.dest and last.dest[0] == "g"
                          and re.match(r"^(sub|add|inc|dec)", last.mnemonic)):
        body = body[:-1]  # the loop's own count, which the floor's replaces
    written = {i.dest[:2] for i in body if i.dest}
    read = {s[:2] for i in body for s in i.sources}
    many = 16 if bits == 64 else 8
    registers = {"g": [n for n in range(many) if n != 4],
                 "v": list(range(32 if wide and bits == 64 else many)), "k": list(range(1, 8))}
    counter = next((n for n in registers["g"][::-1] if ("g", n) not in written | read),
                   registers["g"][-1])
    registers["g"].remove(counter)
    # Three registers of each class that nothing writes, the loop's constants first, stand in
    # for the sources that the loop writes. An instruction's sources stay as distinct as they
    # were: a subtraction or compare of a register with itself is a zeroing idiom.
    stand_ins, spare = {}, {}
    for c, numbers in registers.items():
        ordered = sorted(numbers, key=lambda n: ((c, n) not in read - written,
                                                 (c, n) in written | read))
        count = max(3, sum(1 for n in numbers if (c, n) in read - written))
        stand_ins[c], spare[c] = ordered[:count], ordered[count:]
    turn = {c: 0 for c in registers}
    lines = []
    for ins in body:
        used = {s[:2] for s in ins.sources if s[:2] not in written}
        mapped = {}

        def source(match):
            r = register(match.group(1))
            if r is None or r[:2] == ("g", 4) or r[:2] not in written:
                return match.group(0)
            if r[:2] not in mapped:
                n = next((n for n in stand_ins[r[0]] if (r[0], n) not in used),
                         stand_ins[r[0]][0])
                used.add((r[0], n))
                mapped[r[:2]] = n
            return "%" + name_of(r[0], mapped[r[:2]], r[2])

        if ins.dest and ins.sources and IDIOM.match(ins.mnemonic) and all(
                r[:2] == ins.dest[:2] for r in ins.sources) and "(" not in "".join(ins.operands):
            c = ins.dest[0]
            number = spare[c][turn[c] % len(spare[c])]
            turn[c] += 1
            lines.append("\t%s\t%s" % (ins.mnemonic, ",".join(REGISTER.sub(
                lambda m: "%" + name_of(c, number, register(m.group(1))[2]), o)
                for o in ins.operands)))
            continue
        operands = []
        for k, o in enumerate(ins.operands):
            if "(" in o and "sp)" not in o:
                o = "floor_data(%rip)" if "%rip" in o else "0x40(%esp)" if bits == 32 else (
                    "-0x40(%rsp)")
            if k == len(ins.operands) - 1 and ins.dest:
                c = ins.dest[0]
                number = spare[c][turn[c] % len(spare[c])]
                turn[c] += 1
                _, brace, tail = o.partition("{")
                o = "%" + name_of(c, number, ins.dest[2]) + brace + REGISTER.sub(source, tail)
            else:
                o = REGISTER.sub(source, o)
            operands.append(o)
        lines.append("\t%s\t%s" % (ins.mnemonic, ",".join(operands)))
    return lines, GPR[counter][0 if bits == 64 else 1]


def assembly(name, lines, counter):
    """A function name(turns) of the System V ABI that runs the lines turns times."""
    pushes = ["\tpush\t%%%s" % r for r in CALLEE_SAVED]
    pops = ["\tpop\t%%%s" % r for r in reversed(CALLEE_SAVED)]
    return ["\t.text", "\t.p2align 5", "floor_%s:" % name] + pushes + [
        "\tmov\t%%rdi,%%%s" % counter, "\t.p2align 6", "1:"] + lines + [
        "\tsub\t$1,%%%s" % counter, "\tjnz\t1b", "\tvzeroupper"] + pops + ["\tret"]


def program(path, lines, counter, turns):
    """A 32-bit program that runs the lines turns times, or not at all if given an argument (its
    start-up), on 512 bytes of stack, aligned, for the loop's own memory operands."""
    text = ["\t.section .note.GNU-stack,\"\",@progbits", "\t.text", "\t.globl main", "main:",
            "\tpush\t%ebx", "\tpush\t%ebp", "\tpush\t%esi", "\tpush\t%edi",
            "\tcmpl\t$1,20(%esp)", "\tjne\t2f", "\tmov\t%esp,%eax",
            "\tsub\t$0x240,%esp", "\tand\t$-64,%esp", "\tmov\t%eax,0x220(%esp)",
            "\tmov\t$%d,%%%s" % (turns, counter), "\t.p2align 6", "1:"] + lines + [
            "\tsub\t$1,%%%s" % counter, "\tjnz\t1b", "\tmov\t0x220(%esp),%esp", "2:",
            "\tpop\t%edi", "\tpop\t%esi", "\tpop\t%ebp", "\tpop\t%ebx", "\txor\t%eax,%eax",
            "\tret"]
    with open(path, "w") as f:
        f.write("\n".join(text) + "\n")


def write(path, loops):
    """floors.s of loops, [(name, lines, counter, per turn)]: the functions and the table that
    bench/kernels.cpp reads."""
    out = ["\t.section .note.GNU-stack,\"\",@progbits", "\t.bss", "\t.p2align 6",
           "floor_data:", "\t.zero 256"]
    table = ["\t.section .data.rel.ro,\"aw\"", "\t.p2align 3", "\t.globl floors", "floors:"]
    names = ["\t.section .rodata"]
    for i, (name, lines, counter, per_turn) in enumerate(loops):
        label = "f%d" % i
        out += assembly(label, lines, counter)
        names += ["name_%s:" % label, "\t.asciz \"%s\"" % name]
        table += ["\t.quad name_%s, floor_%s, %d" % (label, label, per_turn)]
    out += table + ["\t.globl floor_count", "floor_count:", "\t.quad %d" % len(loops)] + names
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def instructions_of(loop):
    """One loop for each kind of vector or mask instruction of a loop: (label, lines of it)."""
    kinds = {}
    for ins in loop:
        if ins.dest and ins.dest[0] in "vk":
            shape = ins.mnemonic + ("{k}" if "{%k" in ins.operands[-1] else "") + (
                " " + ins.dest[2] + "mm" if ins.dest[0] == "v" else "")
            kinds.setdefault(shape, ins)
    return kinds
