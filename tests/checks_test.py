#!/usr/bin/env python3
"""Makes each check of the release and of the checkers fail, on an input made to fail it, and
shows that it passes once the fault is gone. Each suite is a table of cases.

    checks_test.py preflight --source DIR --work DIR --cmake CMAKE
    checks_test.py release --source DIR --work DIR --cmake CMAKE
    checks_test.py package --source DIR --work DIR --cc CC --objcopy OBJCOPY --objdump OBJDUMP
    checks_test.py deb --source DIR --work DIR --objdump OBJDUMP --deb DEB --cmake CMAKE
    checks_test.py docs --work DIR -- CHECK_DOCS COMMAND...

preflight runs the release's checks alone (cmake -DCHECK_ONLY=ON -P cmake/release.cmake) in a
copy of what the release reads, committed to a git repository of its own, with PATH holding only
stand-ins: each program that it looks for is one that does nothing, dpkg and apt-cache answer as
the case says, git is the real one. release runs the release further in that copy, up to the
build of the first package, which fails there for want of a program to build: the fetch of the C
libraries (a stand-in apt-get), the tarball and the README's test command run on it. package
runs check_package.py on tarballs and programs made to fail it, deb on the build's .deb changed so
that lintian warns and the rest is wrong, and cmake/foreign_libc.cmake on the wrong libc6; docs
runs the docs test's own command on copies of the README and the guide made to fail it. A case
that fails prints what it changed, what it expected and what came out. The status is 1 when one
failed; 77 when git, which preflight, release and package need, cannot run here (as in the
release's run of the tarball).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tarfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from check_package import newest_entry  # noqa: E402

CHECK_PACKAGE = [sys.executable, os.path.join(HERE, "check_package.py")]

# Each program that the release looks for, with the Debian 12 package that has it: from Debian's
# own names, not from the project's list, which the release reads.
PIECES = [
    ("cmake", "cmake"), ("make", "make"), ("g++", "g++"), ("python3", "python3"),
    ("groff", "groff-base"), ("strace", "strace"), ("qemu-x86_64", "qemu-user"),
    ("dpkg-shlibdeps", "dpkg-dev"), ("file", "file"), ("lintian", "lintian"), ("git", "git"),
    ("gzip", "gzip"), ("tar", "tar"), ("apt-get", "apt"), ("apt-cache", "apt"),
    ("i686-linux-gnu-g++", "g++-i686-linux-gnu"),
    ("aarch64-linux-gnu-g++", "g++-aarch64-linux-gnu"),
    ("arm-linux-gnueabi-g++", "g++-arm-linux-gnueabi"),
    ("arm-linux-gnueabihf-g++", "g++-arm-linux-gnueabihf"),
    ("powerpc64le-linux-gnu-g++", "g++-powerpc64le-linux-gnu"),
    ("s390x-linux-gnu-g++", "g++-s390x-linux-gnu"),
    ("mips64el-linux-gnuabi64-g++", "g++-mips64el-linux-gnuabi64"),
    ("i686-w64-mingw32-g++", "g++-mingw-w64-i686"),
    ("x86_64-w64-mingw32-g++", "g++-mingw-w64-x86-64"),
    ("qemu-i386", "qemu-user"), ("qemu-aarch64", "qemu-user"), ("qemu-arm", "qemu-user"),
    ("qemu-ppc64le", "qemu-user"), ("qemu-s390x", "qemu-user"), ("qemu-mips64el", "qemu-user"),
]
# The programs that the release's later steps run for real; python3 is this one.
REAL = ["sh", "git", "gzip", "tar"]

DPKG = """#!/bin/sh
case "$1" in
--print-architecture) echo "${STAND_IN_ARCH:-amd64}" ;;
--print-foreign-architectures) for a in $STAND_IN_FOREIGN; do echo "$a"; done ;;
*) exit 2 ;;
esac
"""
# apt-cache policy and apt-get download of libc6:ARCH, each leaving out the architectures named.
APT = """#!/bin/sh
command=$1
shift
for p; do
	a=${p#libc6:}
	case "$command: $STAND_IN_NOT_LISTED : $STAND_IN_NOT_FETCHED " in
	policy:*" $a "*:*|download:*:*" $a "*) ;;
	policy:*) printf '%s:\\n  Installed: (none)\\n  Candidate: 2.36-9+deb12u13\\n' "$p" ;;
	download:*) : > "libc6_2.36-9+deb12u13_$a.deb" ;;
	*) exit 2 ;;
	esac
done
"""

failures = []


def report(name, ok, change, expected, got):
    print(f"{'ok  ' if ok else 'FAIL'} {name}")
    if not ok:
        failures.append(name)
        print(f"  input: {change}\n  expected: {expected}\n  got: {got!r}")


def write(path, text, mode=0o755):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    os.chmod(path, mode)


def git_env():
    """An environment in which git reads no configuration of this machine's user or system."""
    env = dict(os.environ, GIT_CONFIG_NOSYSTEM="1", GIT_CONFIG_GLOBAL=os.devnull,
               GIT_AUTHOR_NAME="checks", GIT_AUTHOR_EMAIL="checks@example.org",
               GIT_COMMITTER_NAME="checks", GIT_COMMITTER_EMAIL="checks@example.org")
    for name in ("GIT_DIR", "GIT_WORK_TREE", "GIT_CEILING_DIRECTORIES"):
        env.pop(name, None)
    return env


def git(folder, *words):
    subprocess.run(["git", "-C", folder, *words], check=True, env=git_env(),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def architectures(source):
    """Debian's names of the release's architectures, the first this machine's, as the list's
    comment says; read here on their own."""
    with open(os.path.join(source, "cmake/debian/architectures"), encoding="utf-8") as f:
        return [line.split()[0] for line in f if line.strip() and not line.startswith("#")]


class Fixture:
    """What the release reads, copied and committed in a repository of its own, and a folder of
    stand-ins that is the whole PATH."""

    def __init__(self, source, work, name, test_command="exit 0"):
        self.root = os.path.join(work, name)
        shutil.rmtree(self.root, ignore_errors=True)
        shutil.copytree(os.path.join(source, "cmake"), os.path.join(self.root, "cmake"))
        os.makedirs(os.path.join(self.root, "tests"))
        for name in ("check_package.py", "check_version_resource.py"):
            shutil.copy(os.path.join(HERE, name), os.path.join(self.root, "tests"))
        write(os.path.join(self.root, "README.md"),
              f"# A copy\n\n<!-- test command\n```sh\n{test_command}\n```\n", 0o644)
        write(os.path.join(self.root, ".gitignore"), "/build/\n/dist/\n__pycache__/\n", 0o644)
        git(self.root, "init", "-q")
        git(self.root, "add", "-A")
        git(self.root, "commit", "-q", "-m", "fixture")
        self.bin = os.path.join(self.root + "-bin")
        shutil.rmtree(self.bin, ignore_errors=True)
        os.makedirs(self.bin)
        real = {program: shutil.which(program) for program in REAL}
        real["python3"] = sys.executable
        for program, _ in PIECES:
            if program not in real:
                write(os.path.join(self.bin, program), "#!/bin/sh\nexit 0\n")
        for program, path in real.items():
            os.symlink(path, os.path.join(self.bin, program))
        write(os.path.join(self.bin, "dpkg"), DPKG)
        write(os.path.join(self.bin, "apt-cache"), APT)
        write(os.path.join(self.bin, "apt-get"), APT)

    def release(self, cmake, check_only, ceiling=False, **stand_in):
        env = git_env()
        if ceiling:
            # git looks for a repository no higher than the copy, whatever holds it.
            env["GIT_CEILING_DIRECTORIES"] = os.path.dirname(self.root)
        env["PATH"] = self.bin
        env["STAND_IN_FOREIGN"] = " ".join(architectures(self.root)[1:])
        env.update({f"STAND_IN_{k.upper()}": v for k, v in stand_in.items()})
        command = [cmake] + (["-DCHECK_ONLY=ON"] if check_only else [])
        result = subprocess.run(command + ["-P", os.path.join(self.root, "cmake/release.cmake")],
                                env=env, capture_output=True, text=True, timeout=300)
        return result.returncode, result.stdout + result.stderr


def missing_line(output, piece):
    """The release's line for a missing piece, from the piece to the line's end."""
    found = re.search(r"^ +(%s[ ,(:].*)$" % re.escape(piece), output, re.M)
    return found.group(1) if found else None


def without(line, package, program):
    """A line of the list of packages, without the program if it is the package's."""
    fields = line.split(None, 3)
    if fields[:1] != [package]:
        return line
    programs = [p for p in fields[2].split(",") if p != program]
    return "%s %s %s %s" % (fields[0], fields[1], ",".join(programs) or "-", fields[3])


def preflight(args):
    cmake = args.cmake
    base = Fixture(args.source, args.work, "preflight")
    status, out = base.release(cmake, True)
    report("everything present: it has all that it needs", status == 0 and
           "it has all that it needs" in out, "nothing", "status 0", out)
    # Each program taken away: a stop, naming it, its package, and the command for all.
    for program, package in PIECES:
        os.rename(os.path.join(base.bin, program), os.path.join(base.bin, "away"))
        status, out = base.release(cmake, True)
        os.rename(os.path.join(base.bin, "away"), os.path.join(base.bin, program))
        line = missing_line(out, program)
        ok = (status != 0 and "nothing was built" in out and line is not None
              and line.endswith(f": apt-get install {package}")
              and re.search(r"apt-get install (\S+ )*%s$" % re.escape(package), out, re.M))
        report(f"no {program}: named, with apt-get install {package}", ok, f"{program} not on PATH",
               f"a stop, \"{program} (...): apt-get install {package}\"", out)
    # A toolchain's compiler or emulator that the list does not name.
    packages = os.path.join(base.root, "cmake/debian/packages")
    with open(packages, encoding="utf-8") as f:
        rows = f.read()
    for program, package in (("s390x-linux-gnu-g++", "g++-s390x-linux-gnu"),
                             ("qemu-s390x", "qemu-user")):
        fewer = "".join(without(line, package, program) for line in rows.splitlines(True))
        write(packages, fewer, 0o644)
        git(base.root, "commit", "-q", "-a", "-m", "fewer")
        status, out = base.release(cmake, True)
        git(base.root, "reset", "-q", "--hard", "HEAD~")
        report(f"the list without {program}: refused", status != 0 and fewer != rows and
               f"cmake/debian/packages names no package of {program}, which "
               "cmake/s390x-linux-gnu.cmake needs" in " ".join(out.split()),
               f"cmake/debian/packages without {program}", "a stop naming it and its toolchain",
               out)
    arches = architectures(args.source)
    status, out = base.release(cmake, True, arch="arm64")
    report("this machine an arm64: refused", status != 0 and
           missing_line(out, "this machine's architecture, arm64") is not None,
           "dpkg --print-architecture says arm64", f"a stop: the release is made on {arches[0]}",
           out)
    # Every foreign architecture of the list, read here on its own, must be named.
    status, out = base.release(cmake, True, foreign="")
    unnamed = [a for a in arches[1:]
               if missing_line(out, f"{a}, a foreign architecture unknown to dpkg") is None
               or f"dpkg --add-architecture {a} " not in out]
    report("dpkg knows no foreign architecture: each named", status != 0 and not unnamed,
           "dpkg --print-foreign-architectures says none",
           "a line and a dpkg --add-architecture for each of " + " ".join(arches[1:]),
           out if unnamed else "")
    for arch in (arches[1], arches[-1]):
        others = " ".join(a for a in arches[1:] if a != arch)
        status, out = base.release(cmake, True, foreign=others)
        report(f"dpkg does not know {arch}: named", status != 0 and
               missing_line(out, f"{arch}, a foreign architecture unknown to dpkg") is not None,
               f"dpkg --print-foreign-architectures without {arch}", f"a line for {arch}", out)
    status, out = base.release(cmake, True, not_listed=" ".join(arches[1:]))
    unnamed = [a for a in arches[1:] if missing_line(out, f"libc6:{a}, not in apt's lists") is None]
    report("apt's lists hold no libc6 of a foreign architecture: each named",
           status != 0 and not unnamed and "apt-get update" in out,
           "apt-cache policy gives no candidate", "a line for each, and apt-get update", out)

    # The work tree against its commit: each state refused with advice, and each command of the
    # advice, run as a user would, clearing it; git stash leaves an untracked file where it is.
    states = [
        # (state, the command that makes it, the advice, [(a command after it, whether it clears)])
        ("a changed tracked file", "echo changed > README.md", "git commit -a, or git stash",
         [("git stash", True), ("git commit -q -a -m x", True)]),
        ("a staged new file", "echo new > new && git add new", "git commit -a, or git stash",
         [("git stash", True), ("git commit -q -a -m x", True)]),
        ("an untracked file", "echo notes > notes.txt",
         "git add them and git commit, or git stash -u, or remove them",
         [("git add notes.txt && git commit -q -m x", True), ("git stash -u", True),
          ("rm notes.txt", True), ("git stash", False)]),
    ]
    for state, make, advice, follow in states:
        for after, clears in [(None, False)] + follow:
            fixture = Fixture(args.source, args.work, "state")
            for command in (make, after):
                if command:
                    subprocess.run(["sh", "-c", command], cwd=fixture.root, env=git_env(),
                                   check=True, capture_output=True)
            status, out = fixture.release(cmake, True)
            if after is None:
                ok = status != 0 and re.search(r"^ +.*: %s$" % re.escape(advice), out, re.M)
                report(f"{state}: refused, with {advice}", ok, make, f"a stop, advising {advice!r}",
                       out)
            else:
                report(f"{state}, then {after}: {'cleared' if clears else 'still refused'}",
                       (status == 0) == clears, f"{make}; {after}",
                       "status 0" if clears else "a stop", out)
    fixture = Fixture(args.source, args.work, "state")
    shutil.rmtree(os.path.join(fixture.root, ".git"))
    status, out = fixture.release(cmake, True, ceiling=True)
    report("no git repository: refused", status != 0 and missing_line(out, "a git work tree"),
           "the copy without .git", "a stop: a git work tree", out)


# A gzip that compresses less the second time, so that the two tarballs differ.
GZIP = """#!/bin/sh
[ -e "$0.once" ] && exec %s -1n
: > "$0.once"
exec %s "$@"
"""


def release(args):
    """The release run on, to the build of its first package, which fails in the copy."""
    arches = architectures(args.source)
    version = newest_entry(os.path.join(args.source, "cmake/debian/changelog"))[0]
    # The tarball was made twice and checked, unpacked, and its test command passed.
    built = [f"sum_report-{version}.tar.gz: the same", "build/dist/native -DCMAKE_BUILD_TYPE"]
    real_git, real_gzip = shutil.which("git"), shutil.which("gzip")

    def config(fixture):
        git(fixture.root, "config", "tar.umask", "user")

    def gzip(fixture):
        os.remove(os.path.join(fixture.bin, "gzip"))
        write(os.path.join(fixture.bin, "gzip"), GZIP % (real_gzip, real_gzip))

    cases = [
        # (name, the README's test command, stand-ins, a change to the copy, expected output)
        ("everything right: on to the first build", "exit 0", {}, None, built),
        (f"libc6:{arches[1]} not fetched: refused", "exit 0", {"not_fetched": arches[1]}, None,
         [f"expected one libc6_*_{arches[1]}.deb, got 0"]),
        (f"libc6:{arches[-1]} not fetched: refused", "exit 0", {"not_fetched": arches[-1]}, None,
         [f"expected one libc6_*_{arches[-1]}.deb, got 0"]),
        ("the two tarballs differ: refused", "exit 0", {}, gzip,
         ["FAIL sum_report-%s.tar.gz: the two runs made different bytes" % version]),
        ("tar.umask=user in git's config: the same tarball twice", "exit 0", {}, config, built),
        ("the test command fails: refused", "exit 3", {}, None, ["expected status 0, got 3"]),
        ("the test command runs git: the git on PATH fails", "git --version", {}, None,
         ["expected status 0, got 127"]),
        ("the test command runs the real git: it finds no repository",
         f"{real_git} rev-parse --git-dir", {}, None, ["expected status 0, got 128"]),
    ]
    for name, command, stand_in, change, expected in cases:
        fixture = Fixture(args.source, args.work, "release", command)
        if change:
            change(fixture)
        status, out = fixture.release(args.cmake, False, **stand_in)
        ok = (status != 0 and all(e in out for e in expected)
              and not os.path.exists(os.path.join(fixture.root, "dist")))
        report(name, ok, f"the test command {command!r}, stand-ins {stand_in}, "
               f"{change.__name__ if change else 'no change'}",
               f"a stop, after {expected}, and no dist/", out)


def tarball(repo, path, top, extra=None, user_modes=False, umask=0o022):
    """A tarball of the repository's commit made as the release makes one, under the umask; with
    user_modes, with the modes that tar.umask=user gives, and with a member extra added."""
    config = "tar.umask=user" if user_modes else "tar.umask=0022"
    old = os.umask(umask)
    try:
        data = subprocess.run(["git", "-C", repo, "-c", config, "archive", "--format=tar",
                               f"--prefix={top}/", "HEAD"], check=True, capture_output=True,
                              env=git_env()).stdout
    finally:
        os.umask(old)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if extra:
        with open(path + ".tar", "wb") as f:
            f.write(data)
        with tarfile.open(path + ".tar", "a") as tar:
            info = tarfile.TarInfo(extra)
            info.type = tarfile.DIRTYPE
            info.mode = 0o755
            tar.addfile(info)
        with open(path + ".tar", "rb") as f:
            data = f.read()
    with open(path, "wb") as out:
        out.write(subprocess.run(["gzip", "-9n"], input=data, capture_output=True,
                                 check=True).stdout)
    return path


def check_package(name, words, change, expected):
    """check_package.py with these words must pass, or, given what one of its FAIL lines holds,
    fail with that line."""
    result = subprocess.run(CHECK_PACKAGE + words, capture_output=True, text=True, timeout=600)
    return judge(name, result, change, expected)


def judge(name, result, change, expected):
    """Reports a run of check_package.py, as check_package says; returns its output. expected may
    be a list: a FAIL line for each."""
    expected = [] if expected is None else [expected] if isinstance(expected, str) else expected
    fails = [line for line in result.stdout.splitlines() if line.startswith("FAIL")]
    ok = (result.returncode == 0 and not fails) if not expected else (
        result.returncode == 1 and all(any(e in line for line in fails) for e in expected))
    report(name, ok, change, f"FAIL lines with {expected}" if expected else "a pass",
           result.stdout + result.stderr)
    return result.stdout


def package(args):
    changelog = os.path.join(args.source, "cmake/debian/changelog")
    version = newest_entry(changelog)[0]
    top = f"sum_report-{version}"
    folder = os.path.join(args.work, "tarballs")
    shutil.rmtree(folder, ignore_errors=True)
    repo = os.path.join(folder, "repo")
    os.makedirs(repo)
    write(os.path.join(repo, "a.txt"), "a\n", 0o644)
    write(os.path.join(repo, "run.sh"), "#!/bin/sh\n")
    git(repo, "init", "-q")
    git(repo, "add", "-A")
    git(repo, "commit", "-q", "-m", "a")
    name = f"{top}.tar.gz"
    good = tarball(repo, os.path.join(folder, name), top)
    again = tarball(repo, os.path.join(folder, "again.tar.gz"), top, umask=0o077)
    cases = [
        # (name, tarball, the second one, expected in a FAIL line, or None for a pass)
        ("the release's way, twice: passes", good, again, None),
        ("named for another version",
         tarball(repo, os.path.join(folder, "sum_report-1.0.tar.gz"), top), again,
         f"the tarball's name: expected {name}"),
        ("another top folder", tarball(repo, os.path.join(folder, "other", name), "sum_report-1.0"),
         again, f"the tarball's top folders: expected {top}"),
        ("a second top folder",
         tarball(repo, os.path.join(folder, "two", name), top, extra="other"), again,
         f"the tarball's top folders: expected {top}"),
        ("a .git in its folder", tarball(repo, os.path.join(folder, "git", name), top,
                                         extra=f"{top}/.git"), again, "no .git, build or dist"),
        ("the second made under umask 077 with tar.umask=user", good,
         tarball(repo, os.path.join(folder, "user.tar.gz"), top, user_modes=True, umask=0o077),
         "the two runs made different bytes"),
    ]
    for name, first, second, expected in cases:
        check_package(f"tarball: {name}", ["tarball", first, "--changelog", changelog, "--again",
                                           second], f"{first} against {second}", expected)
    # Programs with what a stripped install removes, or without what it keeps.
    source = os.path.join(args.work, "hello.c")
    write(source, "int main(void) { return 0; }\n", 0o644)
    programs = [
        ("stripped as an install strips: passes", ["-Wl,--build-id", "-s"], [".comment", ".note"],
         None),
        ("with a .comment section", ["-Wl,--build-id", "-s"], [".note"], "got .comment"),
        ("with its symbols", ["-Wl,--build-id"], [".comment", ".note"], "symbol table"),
        ("without its build-id note", ["-Wl,--build-id=none", "-s"], [".comment", ".note"],
         ".note.gnu.build-id kept"),
    ]
    for name, flags, removed, expected in programs:
        program = os.path.join(args.work, "hello")
        subprocess.run([args.cc, "-o", program, source, *flags], check=True)
        for section in removed:
            subprocess.run([args.objcopy, "--remove-section", section, program], check=True)
        check_package(f"sections: {name}", ["sections", program, "--objdump", args.objdump],
                      f"cc {' '.join(flags)}, then without {' '.join(removed)}", expected)


def deb(args):
    """The build's .deb unpacked, changed and packed again, as cpack would have made it wrong."""
    changelog = os.path.join(args.source, "cmake/debian/changelog")
    version, epoch, _ = newest_entry(changelog)

    def wrong(root):
        # Each a fault of its own, for which a FAIL line of its own must come.
        control = os.path.join(root, "DEBIAN/control")
        with open(control, encoding="utf-8") as f:
            text = f.read()
        for name, value in (("Priority", "extra"), ("Version", "1.0"),
                            ("Depends", "libc6 (>= 2.17)")):
            text = re.sub(r"^%s: .*$" % name, f"{name}: {value}", text, flags=re.M)
        write(control, text, 0o644)
        os.utime(os.path.join(root, "usr/bin/sum_report"), (epoch + 1, epoch + 1))

    faults = ["lintian sum-report", f"control field Version: expected {version}",
              "control field Depends", "the times of the package's files"]
    cases = [
        # (name, the change, what the FAIL lines must hold; none for a pass)
        ("packed again as it was: passes", lambda root: None, []),
        ("Priority extra, for which lintian warns; Version 1.0; Depends on an older glibc; the "
         "program a second newer", wrong, faults),
    ]

    def run(case):
        name, change, expected = case
        folder = os.path.join(args.work, re.sub(r"\W+", "-", name))
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        root = os.path.join(folder, "root")
        subprocess.run(["dpkg-deb", "-R", args.deb, root], check=True)
        change(root)
        # The top folder and the control files get the time that cpack gives them; dpkg-deb -R
        # gave them its own.
        control = os.path.join(root, "DEBIAN")
        for path in [root, control] + [os.path.join(control, n) for n in os.listdir(control)]:
            os.utime(path, (epoch, epoch))
        deb = os.path.join(folder, os.path.basename(args.deb))
        subprocess.run(["dpkg-deb", "--root-owner-group", "-b", root, deb], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["sh", "-c", 'sha256sum "$1" > "$1.sha256"', "sh", os.path.basename(deb)],
                       cwd=folder, check=True)
        return subprocess.run(CHECK_PACKAGE + ["deb", deb, version, "--changelog", changelog,
                                               "--objdump", args.objdump, "--unpack",
                                               os.path.join(folder, "unpacked")],
                              capture_output=True, text=True, timeout=600)

    # lintian takes a second or two for each: they run side by side.
    with concurrent.futures.ThreadPoolExecutor() as pool:
        results = list(pool.map(run, cases))
    outs = [judge(f"deb: {name}", result, name, expected)
            for (name, _, expected), result in zip(cases, results)]
    # The input made right: lintian's warning, and no error.
    out = outs[1]
    report("deb: Priority: extra gets lintian's warning, and no error",
           re.search(r"^W: .*priority-extra", out, re.M) and not re.search(r"^E: ", out, re.M),
           "Priority: extra", "a W: line for priority-extra, no E: line", out)
    foreign_libc(args)


def foreign_libc(args):
    """cmake/foreign_libc.cmake, which hands a foreign architecture's libc6 to dpkg-shlibdeps,
    given the wrong package, or none where none is installed."""
    folder = os.path.join(args.work, "libc6")
    shutil.rmtree(folder, ignore_errors=True)
    stand_ins = os.path.join(folder, "bin")
    os.makedirs(stand_ins)
    # Before the rest of PATH: a dpkg on amd64, whose dpkg-query finds no package installed.
    write(os.path.join(stand_ins, "dpkg"), DPKG)
    write(os.path.join(stand_ins, "dpkg-query"), "#!/bin/sh\nexit 1\n")
    debs = {}
    for package, arch in (("libc6", "armhf"), ("libc-bin", "arm64"), ("libc6", "arm64")):
        root = os.path.join(folder, f"{package}_{arch}")
        os.makedirs(os.path.join(root, "DEBIAN"))
        write(os.path.join(root, "DEBIAN/control"),
              f"Package: {package}\nVersion: 2.36-9\nArchitecture: {arch}\nMaintainer: x <x@x>\n"
              "Description: x\n", 0o644)
        debs[package, arch] = root + ".deb"
        subprocess.run(["dpkg-deb", "-b", root, debs[package, arch]], check=True,
                       stdout=subprocess.DEVNULL)
    cases = [
        # (name, SUM_REPORT_LIBC6_DEB, what the output must hold)
        ("armhf's libc6 for arm64: refused", debs["libc6", "armhf"],
         "expected the package libc6 of arm64"),
        ("another package for arm64: refused", debs["libc-bin", "arm64"],
         "expected the package libc6 of arm64"),
        ("none, and arm64's libc6 not installed: refused", None,
         "the package's Depends needs arm64's C library"),
    ]
    for name, libc6, expected in cases:
        command = [args.cmake, "-DCPACK_DEBIAN_PACKAGE_ARCHITECTURE=arm64",
                   f"-DCPACK_PACKAGE_DIRECTORY={folder}", "-P",
                   os.path.join(args.source, "cmake/foreign_libc.cmake")]
        if libc6:
            command.insert(1, f"-DSUM_REPORT_LIBC6_DEB={libc6}")
        result = subprocess.run(command, capture_output=True, text=True, env=dict(
            os.environ, PATH=stand_ins + os.pathsep + os.environ["PATH"]))
        out = result.stdout + result.stderr
        report(f"foreign_libc.cmake: {name}",
               result.returncode != 0 and expected in " ".join(out.split()),
               f"SUM_REPORT_LIBC6_DEB={libc6}", f"a stop with {expected!r}", out)


def docs(args):
    """The docs test's own command, on copies of the README and the guide, each made wrong."""
    command = args.command
    files = {"README": command[2], "guide": command[command.index("--guide") + 1]}
    texts = {}
    for which, path in files.items():
        with open(path, encoding="utf-8") as f:
            texts[which] = f.read()
    platform = command[command.index("--platform") + 1]
    first, second = command[command.index("--kernels") + 1:][:2]
    with open(command[command.index("--architectures") + 1], encoding="utf-8") as f:
        arches = [line.split()[0] for line in f if line.strip() and not line.startswith("#")]

    def row(line, name):
        """Whether the line is a table's row whose first cell holds the name."""
        cells = line.split("|")
        return line.startswith("|") and len(cells) > 2 and name in cells[1]

    def swap_kernels(text):
        lines = text.splitlines(keepends=True)
        for i, line in enumerate(lines):
            if row(line, platform):
                cells = line.split("|")
                cells[2] = cells[2].replace(first, "\0").replace(second, first)
                lines[i] = "|".join(cells).replace("\0", second)
        return "".join(lines)

    def without_row(text):
        return "".join(line for line in text.splitlines(keepends=True)
                       if not row(line, f"({arches[-1]})"))

    listed = "(" + ", ".join(arches[:-1])
    swapped = "(" + ", ".join([arches[0], arches[2], arches[1]] + arches[3:-1])
    build = "apt-get install cmake make g++ python3"
    cases = [
        # (name, the file changed, the change, what the output must hold; None for a pass)
        ("as they stand: passes", "README", lambda text: text, None),
        (f"the row of {platform} with {second} before {first}", "README", swap_kernels,
         f"lists {second}, {first}"),
        (f"a list of architectures with {arches[2]} before {arches[1]}", "README",
         lambda text: text.replace(listed, swapped), "the list of architectures"),
        (f"no platforms row for ({arches[-1]})", "README", without_row,
         f"no row for ({arches[-1]}), of the release"),
        ("a package named for another version", "README",
         lambda text: text + "\nsum-report_0.9_amd64.deb\n", "the package name sum-report_0.9_"),
        ("the README's install line with one more package", "README",
         lambda text: text.replace(build + "`", build + " git`"), build + " git\n"),
        ("the guide's install line without lintian", "guide",
         lambda text: text.replace(" file lintian\n", " file\n", 1), "file\n  expected"),
        ("the guide names g++-mingw-w64-x86_64", "guide",
         lambda text: text.replace("`g++-mingw-w64-x86-64 ", "`g++-mingw-w64-x86_64 "),
         "names g++-mingw-w64-x86_64, which the list does not hold"),
    ]
    folder = os.path.join(args.work, "docs")
    os.makedirs(folder, exist_ok=True)
    for name, which, change, expected in cases:
        copies = {}
        for each, path in files.items():
            copies[path] = os.path.join(folder, os.path.basename(path))
            write(copies[path], change(texts[each]) if each == which else texts[each], 0o644)
        with open(copies[files[which]], encoding="utf-8") as f:
            if expected and f.read() == texts[which]:
                report(f"docs: {name}", False, name, "a changed copy", "nothing to change")
                continue
        result = subprocess.run([copies.get(word, word) for word in command], capture_output=True,
                                text=True)
        out = result.stdout + result.stderr
        ok = result.returncode == 0 if expected is None else (
            result.returncode == 1 and expected in out)
        report(f"docs: {name}", ok, name,
               "a pass" if expected is None else f"a failure with {expected!r}", out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    sub = parser.add_subparsers(dest="suite", required=True)
    for name in ("preflight", "release", "package", "deb"):
        p = sub.add_parser(name)
        p.add_argument("--source", required=True)
        p.add_argument("--work", required=True)
    for name in ("preflight", "release"):
        sub.choices[name].add_argument("--cmake", required=True)
    sub.choices["package"].add_argument("--cc", required=True)
    sub.choices["package"].add_argument("--objcopy", required=True)
    for name in ("package", "deb"):
        sub.choices[name].add_argument("--objdump", required=True)
    sub.choices["deb"].add_argument("--deb", required=True)
    sub.choices["deb"].add_argument("--cmake", required=True)
    p = sub.add_parser("docs")
    p.add_argument("--work", required=True)
    p.add_argument("command", nargs="+")
    args = parser.parse_args()
    needs_git = args.suite in ("preflight", "release", "package")
    if needs_git and subprocess.run(["git", "--version"], capture_output=True).returncode != 0:
        print("git does not run here, and the suite needs it")
        return 77
    os.makedirs(args.work, exist_ok=True)
    if "cmake" in args:
        # PATH is the stand-ins' alone when it runs.
        args.cmake = shutil.which(args.cmake)
    suites = {"preflight": preflight, "release": release, "package": package, "deb": deb,
              "docs": docs}
    suites[args.suite](args)
    print(f"{len(failures)} failed" if failures else "all passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
