#!/usr/bin/env python3
"""Makes the packages with cpack, as a user would, and checks what is in them.

    check_package.py make DIR -- CPACK ARGUMENTS...
    check_package.py deb PACKAGE VERSION --objdump OBJDUMP --license LICENSE
    check_package.py zip PACKAGE VERSION --objdump OBJDUMP --source DIR --platform win32|win64
                   [--emulator WINE]

make empties DIR and runs cpack there, so that no package of an earlier run is checked. deb and zip
print what they find and one FAIL line for each fault, each with what was expected and what came
out; the status is 1 when there was one.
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


def computed_depends(binary):
    """What dpkg-shlibdeps makes of the binary, as a package's Depends."""
    with tempfile.TemporaryDirectory() as work:
        # dpkg-shlibdeps wants a source package's control file, though it uses nothing in it.
        os.mkdir(os.path.join(work, "debian"))
        with open(os.path.join(work, "debian", "control"), "w") as f:
            f.write("Source: sum-report\n\nPackage: sum-report\nArchitecture: any\n")
        result = run(["dpkg-shlibdeps", "-O", "-e", os.path.abspath(binary)], cwd=work)
    if result.returncode != 0:
        return f"nothing: dpkg-shlibdeps failed: {result.stderr.decode().strip()}"
    return result.stdout.decode().strip().partition("shlibs:Depends=")[2]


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
        depends = computed_depends(binary)
        if fields.get("Depends") != depends or "libc6 (>= " not in depends:
            fail("control field Depends", f"what dpkg-shlibdeps computes, {depends!r}, with libc6",
                 repr(fields.get("Depends")))

        def read(path):
            # A missing file is a fault that check_tree has reported.
            try:
                with open(os.path.join(root, path), "rb") as f:
                    return f.read()
            except FileNotFoundError:
                return None

        page = check_gzip(read("usr/share/man/man1/sum_report.1.gz"), "manual page")
        if page and f"\n.Os sum_report {version}\n" not in page:
            fail("manual page", f"a line \".Os sum_report {version}\"",
                 repr(re.findall(r"^\.Os.*", page, re.M)))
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
        check_stripped(args.objdump, exe, "sum_report.exe")
        # A Windows console program that needs none but the system's own DLLs.
        dump = run([args.objdump, "-p", exe]).stdout.decode()
        imports = sorted(n.lower() for n in re.findall(r"DLL Name: (\S+)", dump))
        if imports != ["kernel32.dll", "msvcrt.dll"]:
            fail("sum_report.exe imports", "kernel32.dll msvcrt.dll", " ".join(imports))
        for fault in check_version_resource.check(exe, version):
            faults.append(f"sum_report.exe: {fault}")
        if args.emulator:
            run_program(args.emulator + [exe], "sum_report.exe", b"25 20 5\r\n25")


def make(args):
    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    result = subprocess.run(args.cpack, cwd=args.dir, timeout=600)
    return result.returncode


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("make")
    p.add_argument("dir")
    p.add_argument("cpack", nargs="+")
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
    args = parser.parse_args()
    if args.what == "make":
        return make(args)
    (check_deb if args.what == "deb" else check_zip)(args)
    for fault in faults:
        print(f"FAIL {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
