#!/usr/bin/env python3
"""Makes the packages with cpack, as a user would, and checks what is in them.

    check_package.py make DIR -- CPACK ARGUMENTS...
    check_package.py deb PACKAGE VERSION --objdump OBJDUMP --license LICENSE
    check_package.py zip PACKAGE VERSION --objdump OBJDUMP --source DIR --platform win32|win64
                   [--emulator WINE]
    check_package.py again DIR --source DIR --work DIR -- CMAKE ARGUMENTS... -- CPACK ARGUMENTS...

make empties DIR and runs cpack there, as the README does, so that no package of an earlier run is
checked. deb and zip print what they find and one FAIL line for each fault, each with what was
expected and what came out; the status is 1 when there was one. again copies the source to a
deeper path under WORK, builds it there and makes the packages again, with another umask and at a
later time, and compares every file that both runs made, naming each file that differs and each
member of it that does.
"""
import argparse
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_version_resource  # noqa: E402

faults = []


def fail(what, expected, got):
    faults.append(f"{what}: expected {expected}, got {got}")


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=120, **kwargs)


def binary_sections(objdump, path):
    """Section names and the symbol table's lines, as objdump (GNU or LLVM) lists them."""
    headers = run([objdump, "-h", path]).stdout.decode()
    sections = re.findall(r"^\s*\d+\s+(\S+)\s", headers, re.M)
    table = run([objdump, "-t", path]).stdout.decode().partition("SYMBOL TABLE:")[2]
    symbols = [line for line in table.splitlines() if line.strip() not in ("", "no symbols")]
    return sections, symbols


def check_stripped(objdump, path, name):
    sections, symbols = binary_sections(objdump, path)
    if not sections:
        fail(f"{name}: {objdump} -h", "a list of sections", "none")
    left = [s for s in sections if s.startswith(".debug") or s == ".comment"]
    if left:
        fail(f"{name}: sections", "no .debug or .comment section", " ".join(left))
    if symbols:
        fail(f"{name}: symbol table", "none (stripped)", f"{len(symbols)} lines, as {symbols[0]!r}")
    print(f"{name}: sections {' '.join(sections)}; {len(symbols)} symbols")


def check_gzip(data, name):
    """The text inside; a gzip -9n member: no name, no time, the best compression."""
    if data is None:
        return ""
    if data[:3] != b"\x1f\x8b\x08":
        fail(name, "gzip data", repr(data[:3]))
        return ""
    flags, mtime, xfl = data[3], int.from_bytes(data[4:8], "little"), data[8]
    if flags & 0x08 or mtime != 0:
        fail(f"{name}: gzip header", "no file name and time 0 (gzip -n)",
             f"flags {flags:#x}, time {mtime}")
    if xfl != 2:
        fail(f"{name}: gzip header", "extra flags 2 (gzip -9)", xfl)
    return gzip.decompress(data).decode()


def run_program(command, name, expected):
    result = run(command, input=b"10\n")
    got = (result.stdout, result.stderr, result.returncode)
    if got != (expected, b"", 0):
        fail(f"{name} on input \"10\\n\"", f"{expected!r}, no standard error and status 0",
             f"{result.stdout!r}, standard error {result.stderr!r} and status {result.returncode}")
    else:
        print(f"{name}: runs: {result.stdout!r}")


def made(package):
    """What cpack made, where the package was looked for."""
    folder = os.path.dirname(package)
    names = [n for n in sorted(os.listdir(folder)) if n != "_CPack_Packages"]
    return f"{' '.join(names) or 'nothing'} in {folder}"


def deb_fields(deb):
    fields = {}
    text = run(["dpkg-deb", "-f", deb]).stdout.decode()
    for key, value in re.findall(r"^(\S+): ?(.*(?:\n .*)*)", text, re.M):
        fields[key] = value
    return fields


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
    deb, version = args.package, args.version
    arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
    if os.path.basename(deb) != f"sum-report_{version}_{arch}.deb" or not os.path.isfile(deb):
        fail("package", f"a file sum-report_{version}_{arch}.deb", made(deb))
        return
    print(f"{deb}: {os.path.getsize(deb)} bytes")

    fields = deb_fields(deb)
    for key, want in (("Package", "sum-report"), ("Version", version), ("Architecture", arch),
                      ("Section", "utils"), ("Priority", "optional")):
        if fields.get(key) != want:
            fail(f"control field {key}", repr(want), repr(fields.get(key)))
    if not re.fullmatch(r"[^<>]+ <[^<>@\s]+@[^<>@\s]+>", fields.get("Maintainer", "")):
        fail("control field Maintainer", "a name and <address>", repr(fields.get("Maintainer")))
    description = fields.get("Description", "").split("\n")
    if len(description) < 3 or any(not line.startswith(" ") for line in description[1:]):
        fail("control field Description", "a synopsis and an extended description",
             repr(fields.get("Description")))
    for key, value in sorted(fields.items()):
        print(f"  {key}: {value}")

    with tempfile.TemporaryDirectory() as root:
        data = run(["dpkg-deb", "--fsys-tarfile", deb]).stdout
        with tarfile.open(fileobj=io.BytesIO(data)) as tar:
            members = tar.getmembers()
            tar.extractall(root)
        check_tree(members)

        binary = os.path.join(root, "usr/bin/sum_report")
        if not os.path.isfile(binary):
            return
        check_stripped(args.objdump, binary, "usr/bin/sum_report")
        run_program([binary], "usr/bin/sum_report", b"25 20 5\n25")
        depends = needed_depends(args.objdump, binary)
        if depends and fields.get("Depends") != depends:
            fail("control field Depends", f"{depends!r}, from the newest GLIBC_ symbol version",
                 repr(fields.get("Depends")))

        def read(path):
            # A missing file is a fault that check_tree has reported.
            try:
                with open(os.path.join(root, path), "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return None

        page = check_gzip(read("usr/share/man/man1/sum_report.1.gz"), "manual page")
        if page and not re.search(rf'^\.TH SUM_REPORT 1 "[^"]+" "sum_report {re.escape(version)}" ',
                                  page, re.M):
            fail("manual page", f"a line \".TH SUM_REPORT 1 DATE \"sum_report {version}\" ...\"",
                 repr(re.findall(r"^\.TH.*", page, re.M)))
        changelog = check_gzip(read("usr/share/doc/sum-report/changelog.gz"), "changelog.gz")
        first = changelog.partition("\n")[0]
        if changelog and not re.fullmatch(
                rf"sum-report \({re.escape(version)}\) \S+; urgency=\S+", first):
            fail("changelog.gz: first line", f"\"sum-report ({version}) DIST; urgency=...\"",
                 repr(first))
        trailer = r"^ -- [^<>]+ <\S+@\S+>  \w\w\w, \d\d? \w\w\w \d{4} [\d:]{8} [+-]\d{4}$"
        if changelog and not re.search(trailer, changelog, re.M):
            fail("changelog.gz", "a trailer line \" -- NAME <ADDRESS>  DATE\"", repr(changelog))
        copyright = read("usr/share/doc/sum-report/copyright")
        if copyright is not None:
            check_copyright(copyright.decode(), args.license)


def check_tree(members):
    """Every path, its mode and its owner: root's, 0755 for directories and the program."""
    dirs = ["usr", "usr/bin", "usr/share", "usr/share/doc", "usr/share/doc/sum-report",
            "usr/share/man", "usr/share/man/man1"]
    expected = {f"./{d}/": (tarfile.DIRTYPE, 0o755) for d in dirs}
    expected["./usr/bin/sum_report"] = (tarfile.REGTYPE, 0o755)
    for path in ("usr/share/doc/sum-report/changelog.gz", "usr/share/doc/sum-report/copyright",
                 "usr/share/man/man1/sum_report.1.gz"):
        expected[f"./{path}"] = (tarfile.REGTYPE, 0o644)
    kinds = {tarfile.DIRTYPE: "directory", tarfile.REGTYPE: "file"}

    def describe(entry):
        return f"{kinds.get(entry[0], entry[0])} {entry[1]:04o}" if entry else "nothing"

    got = {}
    for m in members:
        name = m.name + "/" if m.isdir() and not m.name.endswith("/") else m.name
        if name in ("./", "."):
            continue
        got[name] = (m.type, m.mode)
        if (m.uid, m.gid, m.uname, m.gname) != (0, 0, "root", "root"):
            fail(f"owner of {name}", "root/root (0/0)", f"{m.uname}/{m.gname} ({m.uid}/{m.gid})")
    for name in sorted(set(expected) | set(got)):
        if expected.get(name) != got.get(name):
            fail(f"package file {name}", describe(expected.get(name)), describe(got.get(name)))
    print(f"files: {' '.join(sorted(got))}")


def check_copyright(text, license_path):
    """The machine-readable form, with LICENSE's holder and text under License: ISC."""
    with open(license_path) as f:
        notice, _, terms = f.read().strip().partition("\n\n")
    holder = notice.removeprefix("Copyright (c) ")
    lines = text.split("\n")
    if lines[0] != "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
        fail("copyright: first line", "the DEP-5 Format line", repr(lines[0]))
    for want in ("Files: *", f"Copyright: {holder}", "License: ISC"):
        if want not in lines:
            fail("copyright", f"a line {want!r}", repr(text))
    if "License: ISC" in lines:
        body = lines[lines.index("License: ISC") + 1:]
        body = "\n".join("" if line == " ." else line[1:] for line in body if line).strip()
        if body != terms:
            fail("copyright: license text", repr(terms), repr(body))


def check_zip(args):
    package, version = args.package, args.version
    top = f"sum_report-{version}-{args.platform}"
    if os.path.basename(package) != f"{top}.zip" or not os.path.isfile(package):
        fail("package", f"a file {top}.zip", made(package))
        return
    print(f"{package}: {os.path.getsize(package)} bytes")
    with zipfile.ZipFile(package) as z, tempfile.TemporaryDirectory() as work:
        names = sorted(n for n in z.namelist() if not n.endswith("/"))
        want = sorted(f"{top}/{n}" for n in ("LICENSE", "README.md", "sum_report.exe"))
        if names != want:
            fail("files in the zip", " ".join(want), " ".join(names))
        print(f"files: {' '.join(names)}")
        for name in ("LICENSE", "README.md"):
            with open(os.path.join(args.source, name), "rb") as f:
                if f"{top}/{name}" in names and z.read(f"{top}/{name}") != f.read():
                    fail(f"{name} in the zip", f"the source's {name}", "other bytes")
        if f"{top}/sum_report.exe" not in names:
            return
        exe = z.extract(f"{top}/sum_report.exe", work)
        print(f"sum_report.exe: {os.path.getsize(exe)} bytes")
        # Its imports are those of the built program, which windows-binary checks.
        check_stripped(args.objdump, exe, "sum_report.exe")
        for fault in check_version_resource.check(exe, version):
            faults.append(f"sum_report.exe: {fault}")
        if args.emulator:
            run_program(args.emulator + [exe], "sum_report.exe", b"25 20 5\r\n25")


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
    their tar files) or a zip; None for any other file."""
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
        with open(a, "rb") as fa, open(b, "rb") as fb:
            if fa.read() == fb.read():
                print(f"{name}: the same, {os.path.getsize(a)} bytes")
                continue
        differences.append(f"{name}: the two runs made different bytes")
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
    shutil.copytree(args.source, source, ignore=shutil.ignore_patterns(".git", "build"))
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
        p.add_argument("--objdump", required=True)
    p = sub.choices["deb"]
    p.add_argument("--license", required=True)
    p = sub.choices["zip"]
    p.add_argument("--source", required=True)
    p.add_argument("--platform", choices=["win32", "win64"], required=True)
    p.add_argument("--emulator", nargs="+")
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
    (check_deb if args.what == "deb" else check_zip)(args)
    for fault in faults:
        print(f"FAIL {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
