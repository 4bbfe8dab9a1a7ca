"""llvm-mca-19's predictions for bench/run.py: each kernel's step loop, as bench/floors.py found it
in its build, on processor models of every architecture. doc/development.md, Predictions."""

import os
import re
import shutil
import subprocess

# llvm-mca-19's processor models: (architecture, build's toolchain file or None, triple,
# attributes, models). LLVM 19's znver5 is its znver4 model, Zen 4's, and is left out.
MODELS = (
    ("x86", None, "x86_64-linux-gnu", "",
     "haswell skylake skylake-avx512 icelake-server znver3 znver4"),
    ("aarch64", "aarch64-linux-gnu", "aarch64-linux-gnu", "",
     "cortex-a55 cortex-a72 neoverse-n1 neoverse-n2 neoverse-v2 apple-m1"),
    ("arm", "arm-linux-gnueabihf", "thumbv7-linux-gnueabihf", "+neon",
     "cortex-a9 cortex-a15 cortex-a57"),
    ("ppc64le", "powerpc64le-linux-gnu", "powerpc64le-linux-gnu", "", "pwr9 pwr10"),
    ("s390x", "s390x-linux-gnu", "s390x-linux-gnu", "", "z13 z15 z16"),
    ("riscv64", "riscv64-linux-gnu", "riscv64-linux-gnu", "+m,+a,+f,+d,+c",
     "sifive-u74 sifive-x280"),
    ("riscv64 (clang)", "riscv64-linux-gnu-clang", "riscv64-linux-gnu", "+m,+a,+f,+d,+c,+v",
     "sifive-u74 sifive-x280"),
    ("mips64", "mips64el-linux-gnuabi64", "mips64el-linux-gnuabi64", "+msa", "mips64r2"),
)
ITERATIONS = 1000
# objdump's names that llvm-mca's assembler takes otherwise: POWER's registers by number and its
# xxmr as what it stands for, MIPS's registers with a $.
MCA_NAMES = {"ppc64le": ((r"\b(?:vs|v|r|f)(\d+)\b", r"\1"),
                         (r"^xxmr (\S+),(\S+)$", r"xxlor \1,\2,\2")),
             "mips64": ((r"(?<![$\w])(zero|at|v[01]|a[0-7]|t[0-9]|s[0-8]|k[01]|gp|sp|fp|ra)\b",
                         r"$\1"),)}
# The x86 models of processors without AVX-512, on some of which llvm-mca takes it all the same.
WITHOUT_AVX512 = ("haswell", "skylake", "znver3")


def predictions(bench, release, toolchain, step_loops):
    """llvm-mca-19's cycles an integer for the step loop of each kernel, on each model: each
    architecture's build (by toolchain file) makes its step loops (step_loops reads them)."""
    bench.say("## Predicted by llvm-mca-19, not measured")
    bench.say()
    if not shutil.which("llvm-mca-19"):
        bench.say("llvm-mca-19 not found (Debian package llvm-19): no predictions.\n")
        return
    bench.say("Each kernel's step loop as objdump shows it, without its branches. LLVM 19's "
              "`znver5` is its `znver4` model, Zen 4's, and is left out.")
    bench.say()
    bench.say("| architecture | kernel | integers a turn | model | cycles/int, predicted |")
    bench.say("|---|---|---|---|---|")
    left = []
    for arch, chain, triple, attributes, models in MODELS:
        where = release
        if chain:
            try:
                where = bench.cmake("mca-" + chain, toolchain(chain), target="step_loops")
            except (OSError, subprocess.CalledProcessError):
                left.append(chain)
                continue
        for n, loop in step_loops(where).items():
            text = [re.sub(r"\s+(//|@|#)\s.*$", "", t) for t in loop["loop"]
                    if not re.match(r"^(j|b|loop|cb|tb|brc|bne|beq|bnez)\S*\s", t)]
            for pattern, name in MCA_NAMES.get(arch, ()):
                text = [re.sub(pattern, name, t) for t in text]
            source = os.path.join(where, "loop.s")
            with open(source, "w") as f:
                f.write("\n".join(text) + "\n")
            for model in models.split():
                value = "the processor lacks it"
                if not (model in WITHOUT_AVX512 and "zmm" in "".join(text)):
                    p = subprocess.run(["llvm-mca-19", "-mtriple=" + triple, "-mcpu=" + model]
                                       + (["-mattr=" + attributes] if attributes else [])
                                       + ["-iterations=%d" % ITERATIONS, source],
                                       capture_output=True, text=True)
                    m = re.search(r"Total Cycles:\s+(\d+)", p.stdout)
                    value = ("%.3f" % (int(m.group(1)) / ITERATIONS / loop["integers"]) if m
                             else "not in the model")
                bench.say("| %s | `%s` | %d | %s | %s |" % (arch, n, loop["integers"], model,
                                                           value))
    bench.say()
    if left:
        bench.say("Not predicted (its compiler did not configure or build): %s.\n"
                  % ", ".join(left))
