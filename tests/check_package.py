#!/usr/bin/env python3
"""Makes the packages with cpack, as a user would, and checks them: lintian, and what lintian does
not check: the .deb's Depends, the zip's contents, the program's sections, the version and time of
the newest changelog entry in each, and that the same source makes the same bytes.

    check_package.py make DIR -- CPACK ARGUMENTS...
    check_package.py deb PACKAGE VERSION --changelog FILE --objdump OBJDUMP --unpack DIR [--arch ARCH]
    check_package.py zip PACKAGE VERSION --changelog FILE --objdump OBJDUMP --license LICENSE --unpack DIR
    check_package.py sections PROGRAM --objdump OBJDUMP
    check_package.py tarball TARBALL --changelog FILE --again TARBALL
    check_package.py again DIR --source DIR --work DIR -- CMAKE ARGUMENTS... -- CPACK ARGUMENTS...

make empties DIR and runs cpack there, as the README does, so that no package of an earlier run is
checked. deb and zip unpack the package into DIR, where the tests then run the program, print what
they find and one FAIL line for each fault, each with what was expected and what came out; the
status is 1 when there was one. VERSION is the build's (CMake's); the changelog's newest entry
gives the version and time that it and the package must have. sections checks a Linux program as
a stripped install leaves it. tarball checks the source tarball's name and folder against the
changelog, and that the second one made has the same bytes. again copies the source to a deeper
path under WORK, builds it there and makes the packages again, with another umask and at a later
time, and compares every file that both runs made, naming each file that differs and each member
of it that does.
"""
import argparse
import calendar
import email.utils
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_version_resource  # noqa: E402

faults = []


def fail(what, expected, got):
    faults.append(f"{what}: expected {expected}, got {got}")


def run(command, timeout=120, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=timeout, **kwargs)


def newest_entry(path):
    """(version, time in seconds since 1970, day as YYYY-MM-DD) of the changelog's newest entry,
    read here by Python's own parser of its dates, not by the build's."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    heading = re.match(r"sum-report \(([^)]+)\) ", text)
    trailer = re.search(r"^ -- .*>  (.+)$", text, re.M)
    if not heading or not trailer:
        sys.exit(f"{path}: no version or no date in its newest entry")
    when = email.utils.parsedate_to_datetime(trailer.group(1))
    return heading.group(1), int(when.timestamp()), when.strftime("%Y-%m-%d")


def versions(args):
    """The version and time that the package must have: the newest changelog entry's, which the
    build's version must be too. The time is SOURCE_DATE_EPOCH's where it is set, as cpack's is."""
    version, epoch, day = newest_entry(args.changelog)
    if args.version != version:
        fail("the build's version (project(VERSION))", f"{version}, the newest changelog entry's",
             args.version)
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", epoch))
    print(f"version {version}, time {epoch}, day {day}")
    return version, epoch, day


def check_sections(objdump, program):
    """A program as a stripped install leaves it: no symbols, no .comment or .note section (as
    Debian's dh_strip does), and the build's identity note kept, as dh_strip keeps it."""
    dump = run([objdump, "-h", program]).stdout.decode()
    names = re.findall(r"^\s*\d+\s+(\S+)", dump, re.M)
    print(f"{program}: sections {' '.join(names)}")
    unwanted = [n for n in names if n in (".comment", ".note") or n.startswith(".debug")]
    if unwanted:
        fail(f"{program}: sections", "no .comment, .note or .debug*", " ".join(unwanted))
    if ".note.gnu.build-id" not in names:
        fail(f"{program}: sections", ".note.gnu.build-id kept", "none")
    # GNU objdump says "no symbols" under the heading; llvm-objdump, clang's, says nothing.
    table = run([objdump, "-t", program]).stdout.decode().partition("SYMBOL TABLE:")[2]
    symbols = [line for line in table.splitlines() if line.strip() and line != "no symbols"]
    if symbols:
        fail(f"{program}: symbol table", "none (stripped)", f"{len(symbols)}: {symbols[0]}")


def made(package):
    """What cpack made, where the package was looked for."""
    folder = os.path.dirname(package)
    names = [n for n in sorted(os.listdir(folder)) if n != "_CPack_Packages"]
    return f"{' '.join(names) or 'nothing'} in {folder}"


def found(package, name):
    """Whether cpack made the package under the name that the README gives, beside its checksum."""
    if os.path.basename(package) != name or not os.path.isfile(package):
        fail("package", f"a file {name}", made(package))
        return False
    print(f"{package}: {os.path.getsize(package)} bytes")
    sums = package + ".sha256"
    if not os.path.isfile(sums):
        fail("checksum", f"a file {name}.sha256 beside the package", made(package))
    elif run(["sha256sum", "-c", os.path.basename(sums)], cwd=os.path.dirname(sums)).returncode:
        fail(f"sha256sum -c {name}.sha256", "OK", "a mismatch")
    return True


def needed_depends(objdump, binary):
    """The Depends that the binary needs, from the binary alone: it links the C library only
    (libc6's libc.so.6), and needs a glibc at least as new as its newest versioned symbol."""
    dump = run([objdump, "-p", "-T", binary]).stdout.decode()
    needed = re.findall(r"^\s*NEEDED\s+(\S+)", dump, re.M)
    if needed != ["libc.so.6"]:
        fail("usr/bin/sum_report: NEEDED", "libc.so.6 alone", " ".join(needed) or "nothing")
    versions = {tuple(int(n) for n in v.split(".")) for v in re.findall(r"\bGLIBC_([\d.]+)\b", dump)}
    if not versions:
        fail("usr/bin/sum_report: symbol versions", "some GLIBC_ version", "none")
        return None
    return "libc6 (>= %s)" % ".".join(str(n) for n in max(versions))


def check_deb(args):
    deb = args.package
    version, epoch, day = versions(args)
    arch = args.arch or run(["dpkg", "--print-architecture"]).stdout.decode().strip()
    if not found(deb, f"sum-report_{version}_{arch}.deb"):
        return
    # Fails on an error or a warning; the informational tags are shown.
    lintian = run(["lintian", "--fail-on", "error,warning", "--info", "--display-info", deb],
                  timeout=600)
    print(lintian.stdout.decode() + lintian.stderr.decode(), end="")
    if lintian.returncode != 0:
        fail(f"lintian {os.path.basename(deb)}", "no error or warning", f"status {lintian.returncode}")
    else:
        print(f"lintian {os.path.basename(deb)}: no error or warning")
    got = run(["dpkg-deb", "-f", deb, "Version"]).stdout.decode().strip()
    if got != version:
        fail("control field Version", version, got)
    times = {m: h for m, (h, _) in archive_members(deb).items() if ":" in m}
    wrong = [m for m, h in times.items() if not h.endswith(f" mtime {epoch}")]
    if wrong:
        fail("the times of the package's files", f"{epoch}, the changelog's",
             f"{times[wrong[0]]} in {wrong[0]} and {len(wrong) - 1} more")
    if run(["dpkg-deb", "-x", deb, args.unpack]).returncode != 0:
        fail(f"dpkg-deb -x {deb}", "the files", "an error")
        return
    binary = os.path.join(args.unpack, "usr/bin/sum_report")
    if not os.path.isfile(binary):
        fail("usr/bin/sum_report", "the program", "nothing")
        return
    check_sections(args.objdump, binary)
    depends = needed_depends(args.objdump, binary)
    got = run(["dpkg-deb", "-f", deb, "Depends"]).stdout.decode().strip()
    if depends and got != depends:
        fail("control field Depends", f"{depends!r}, from the newest GLIBC_ symbol version",
             repr(got))
    print(f"Depends: {got}")
    page = os.path.join(args.unpack, "usr/share/man/man1/sum_report.1.gz")
    if os.path.isfile(page):
        with gzip.open(page, "rt", encoding="utf-8") as f:
            heading = next((line.strip() for line in f if line.startswith(".TH ")), "")
        want = f'.TH SUM_REPORT 1 "{day}" "sum_report {version}"'
        if not heading.startswith(want):
            fail("the manual page's heading", want, repr(heading))
    else:
        fail("usr/share/man/man1/sum_report.1.gz", "the manual page", "nothing")


def check_zip(args):
    package = args.package
    version, epoch, _ = versions(args)
    # The build names the zip sum_report-VERSION-win32.zip or -win64.zip; its folder takes the name.
    top = os.path.basename(package).removesuffix(".zip")
    if not found(package, f"{top}.zip"):
        return
    with zipfile.ZipFile(package) as z:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        want = sorted(f"{top}/{n}" for n in ("README.txt", "sum_report.exe"))
        if names != want:
            fail("files in the zip", " ".join(want), " ".join(names))
        print(f"files: {' '.join(names)}")
        # A zip keeps times to two seconds, in the zone of the one who made it: UTC, as cpack's.
        stamp = time.gmtime(epoch)[:6]
        for info in z.infolist():
            if abs(calendar.timegm(info.date_time + (0, 0, 0)) - epoch) > 1:
                fail(f"the time of {info.filename}", f"{stamp}, the changelog's", info.date_time)
        z.extractall(args.unpack)
    readme = os.path.join(args.unpack, top, "README.txt")
    if os.path.isfile(readme):
        with open(readme, "rb") as f:
            text = f.read()
        bare = text.replace(b"\r\n", b"").count(b"\n")
        if bare or not text.endswith(b"\r\n"):
            fail("README.txt", "CR LF line ends only", f"{bare} bare line feeds")
        for name, path in (("LICENSE", args.license), ("the changelog", args.changelog)):
            with open(path, "rb") as f:
                words = f.read().strip().replace(b"\n", b"\r\n")
            if words not in text:
                fail("README.txt", f"the text of {name}", "a readme without it")
    exe = os.path.join(args.unpack, top, "sum_report.exe")
    if not os.path.isfile(exe):
        return
    # Its imports are those of the built program, which windows-binary checks.
    symbols = run([args.objdump, "-t", exe]).stdout.decode().partition("SYMBOL TABLE:")[2]
    symbols = [line for line in symbols.splitlines() if line.strip() not in ("", "no symbols")]
    if symbols:
        fail("sum_report.exe: symbol table", "none (stripped)", f"{len(symbols)} lines")
    for fault in check_version_resource.check(exe, version):
        faults.append(f"sum_report.exe: {fault}")


def check_tarball(args):
    """The source tarball: named for the changelog's version, one folder of that name, no .git,
    build or dist in it, and made again (--again) the same."""
    version = newest_entry(args.changelog)[0]
    top = f"sum_report-{version}"
    name = os.path.basename(args.package)
    if name != f"{top}.tar.gz":
        fail("the tarball's name", f"{top}.tar.gz, of the newest changelog entry's version", name)
    with tarfile.open(args.package) as tar:
        names = tar.getnames()
    print(f"{name}: {len(names)} members")
    tops = sorted({n.split("/")[0] for n in names})
    if tops != [top]:
        fail("the tarball's top folders", top, " ".join(tops) or "none")
    kept = sorted({n.split("/")[1] for n in names if n.count("/")} & {".git", "build", "dist"})
    if kept:
        fail(f"the tarball's {top}/", "no .git, build or dist", " ".join(kept))
    for line in differ(name, args.package, args.again):
        faults.append(line if not line.startswith(" ") else line.strip())


# CPack gives each file it writes the modes of the umask; the README has it make the packages
# under this one, as Debian wants them.
PACKAGE_UMASK = 0o022


def make(args):
    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    old = os.umask(PACKAGE_UMASK)
    try:
        result = subprocess.run(args.cpack, cwd=args.dir, timeout=600)
    finally:
        os.umask(old)
    return result.returncode


def archive_members(path):
    """{member name: (its header as text, its bytes)} of a .deb (its ar members and the members of
    their tar files), a zip or a .tar.gz; None for any other file."""
    members = {}
    with open(path, "rb") as f:
        data = f.read()
    if data.startswith(b"!<arch>\n"):
        off = 8
        while off + 60 <= len(data):
            header = data[off:off + 60]
            name, size = header[:16].decode().strip(), int(header[48:58])
            body = data[off + 60:off + 60 + size]
            members[name] = (header.decode(errors="replace"), body)
            if ".tar" in name:
                with tarfile.open(fileobj=io.BytesIO(body)) as tar:
                    for m in tar.getmembers():
                        content = tar.extractfile(m).read() if m.isfile() else b""
                        members[f"{name}:{m.name}"] = (
                            f"mode {m.mode:o} {m.uname}/{m.gname} mtime {m.mtime}", content)
            off += 60 + size + (size & 1)
        return members
    if data.startswith(b"\x1f\x8b"):
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            for m in tar.getmembers():
                content = tar.extractfile(m).read() if m.isfile() else b""
                members[m.name] = (f"mode {m.mode:o} {m.uname}/{m.gname} mtime {m.mtime}", content)
        return members
    if data.startswith(b"PK"):
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for info in z.infolist():
                header = (f"mode {info.external_attr >> 16:o} time {info.date_time} "
                          f"extra {info.extra.hex()}")
                members[info.filename] = (header, z.read(info))
        return members
    return None


def compare(first, second):
    """Every file of both folders compared; returns the differences, one line each."""
    names = sorted((set(os.listdir(first)) | set(os.listdir(second))) - {"_CPack_Packages"})
    differences = []
    for name in names:
        a, b = os.path.join(first, name), os.path.join(second, name)
        if not (os.path.isfile(a) and os.path.isfile(b)):
            differences.append(f"{name}: made by {'the first' if os.path.isfile(a) else 'the second'}"
                               " run only")
            continue
        differences += differ(name, a, b)
    return differences


def differ(name, a, b):
    """How two files that two runs made differ, one line each; none when their bytes are the same."""
    with open(a, "rb") as fa, open(b, "rb") as fb:
        if fa.read() == fb.read():
            print(f"{name}: the same, {os.path.getsize(a)} bytes")
            return []
    differences = [f"{name}: the two runs made different bytes"]
    members_a, members_b = archive_members(a), archive_members(b)
    for member in sorted(set(members_a or {}) | set(members_b or {})):
        ma, mb = (members_a or {}).get(member), (members_b or {}).get(member)
        if ma is None or mb is None:
            differences.append(f"  {member}: only in the {'first' if mb is None else 'second'}")
        elif ma[1] != mb[1]:
            differences.append(f"  {member}: other contents")
        elif ma[0] != mb[0]:
            differences.append(f"  {member}: {ma[0]!r} against {mb[0]!r}")
    return differences


def again(args):
    """The packages made again from a copy of the source at another path, with another umask."""
    shutil.rmtree(args.work, ignore_errors=True)
    source = os.path.join(args.work, "a", "longer", "path", "to", "sum_report")
    shutil.copytree(args.source, source, ignore=shutil.ignore_patterns(".git", "build", "dist"))
    build, packages = os.path.join(source, "build"), os.path.join(args.work, "packages")
    old = os.umask(0o077)
    try:
        for command in ([*args.cmake, "-S", source, "-B", build, "-DBUILD_TESTING=OFF"],
                        [args.cmake[0], "--build", build]):
            result = subprocess.run(command, stdout=subprocess.DEVNULL, timeout=600)
            if result.returncode != 0:
                print(f"FAIL {' '.join(command)}: expected status 0, got {result.returncode}")
                return 1
    finally:
        os.umask(old)
    cpack = [args.cpack[0], "--config", os.path.join(build, "CPackConfig.cmake"), *args.cpack[1:]]
    status = make(argparse.Namespace(dir=packages, cpack=cpack))
    if status != 0:
        print(f"FAIL cpack in the copy: expected status 0, got {status}")
        return 1
    print(f"again, from {source} with umask 077: {' '.join(sorted(os.listdir(packages)))}")
    differences = compare(args.dir, packages)
    for line in differences:
        print(f"FAIL {line}" if not line.startswith(" ") else line)
    return 1 if differences else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("make")
    p.add_argument("dir")
    p.add_argument("cpack", nargs="+")
    p = sub.add_parser("again")
    p.add_argument("dir")
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    for name in ("deb", "zip"):
        p = sub.add_parser(name)
        p.add_argument("package")
        p.add_argument("version")
        p.add_argument("--changelog", required=True, help="cmake/debian/changelog")
        p.add_argument("--objdump", required=True)
        p.add_argument("--unpack", required=True, help="the folder to unpack the package into")
    sub.choices["zip"].add_argument("--license", required=True)
    sub.choices["deb"].add_argument("--arch", help="its Debian architecture; by default this machine's")
    p = sub.add_parser("tarball")
    p.add_argument("package")
    p.add_argument("--changelog", required=True)
    p.add_argument("--again", required=True, help="the tarball made a second time")
    p = sub.add_parser("sections")
    p.add_argument("program")
    p.add_argument("--objdump", required=True)
    argv = sys.argv[1:]
    if argv[:1] == ["again"]:
        # The configure's arguments and cpack's look like options: they follow --, each.
        first = argv.index("--")
        second = argv.index("--", first + 1)
        args = parser.parse_args(argv[:first])
        args.cmake, args.cpack = argv[first + 1:second], argv[second + 1:]
        return again(args)
    args = parser.parse_args()
    if args.what == "make":
        return make(args)
    if args.what == "sections":
        check_sections(args.objdump, args.program)
    elif args.what == "tarball":
        check_tarball(args)
    else:
        shutil.rmtree(args.unpack, ignore_errors=True)
        os.makedirs(args.unpack)
        (check_deb if args.what == "deb" else check_zip)(args)
    for fault in faults:
        print(f"FAIL {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
