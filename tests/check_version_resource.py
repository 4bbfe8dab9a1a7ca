#!/usr/bin/env python3
"""Reads the version resource of a Windows program and checks it against the project's version.

    check_version_resource.py PROGRAM.exe VERSION

It follows the PE file's resource directory to the RT_VERSION entry and reads the VS_VERSIONINFO
block there: the numbers of VS_FIXEDFILEINFO and the strings of StringFileInfo, which are what
Explorer shows under Properties, Details. It prints them, and fails when one is not as expected.
"""
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


class Malformed(Exception):
    pass


def u16(data, off):
    return struct.unpack_from("<H", data, off)[0]


def u32(data, off):
    return struct.unpack_from("<I", data, off)[0]


def resource_section(data):
    """The resource section's bytes, and the address it is loaded at."""
    if data[:2] != b"MZ":
        raise Malformed("no MZ header")
    pe = u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise Malformed("no PE signature")
    sections = u16(data, pe + 6)
    optional = pe + 24
    optional_size = u16(data, pe + 20)
    magic = u16(data, optional)
    # The data directories follow the fixed fields, which PE32+ makes 16 bytes longer.
    directories = optional + {0x10B: 96, 0x20B: 112}.get(magic, -1)
    if directories < optional:
        raise Malformed(f"unknown optional header magic {magic:#x}")
    rva, size = struct.unpack_from("<II", data, directories + 2 * 8)
    if rva == 0 or size == 0:
        raise Malformed("no resource directory")
    table = optional + optional_size
    for i in range(sections):
        s = table + 40 * i
        vsize, vaddr, raw_size, raw = struct.unpack_from("<IIII", data, s + 8)
        if vaddr <= rva < vaddr + max(vsize, raw_size):
            start = raw + (rva - vaddr)
            return data[start:raw + raw_size], rva
    raise Malformed("resource directory lies in no section")


def entries(rsrc, off):
    """(id, offset, is_directory) for each entry of the resource directory at off."""
    named, ids = u16(rsrc, off + 12), u16(rsrc, off + 14)
    for i in range(named + ids):
        name, target = struct.unpack_from("<II", rsrc, off + 16 + 8 * i)
        yield name, target & 0x7FFFFFFF, bool(target & 0x80000000)


def version_block(data):
    rsrc, base = resource_section(data)
    off = 0
    # Three levels: type, then name, then language; take the first of the last two.
    for level, wanted in enumerate((RT_VERSION, None, None)):
        for name, target, is_dir in entries(rsrc, off):
            if wanted is None or name == wanted:
                break
        else:
            raise Malformed("no RT_VERSION resource")
        if is_dir != (level < 2):
            raise Malformed("resource directory has an unexpected shape")
        off = target
    rva, size = struct.unpack_from("<II", rsrc, off)
    return rsrc[rva - base:rva - base + size]


def align4(off):
    return (off + 3) & ~3


def utf16z(data, off, end):
    """A NUL-terminated UTF-16 string at off, and the offset after its NUL."""
    stop = off
    while stop + 1 < end and data[stop:stop + 2] != b"\0\0":
        stop += 2
    return data[off:stop].decode("utf-16-le"), stop + 2


def block(data, off):
    """One block of the version resource: key, value, children and the offset after it.

    Text values are read up to their NUL: tools disagree on whether wValueLength counts
    characters or bytes for them."""
    length, value_length, kind = struct.unpack_from("<HHH", data, off)
    end = off + length
    if length < 6 or end > len(data):
        raise Malformed(f"block at {off} overruns the resource")
    key, pos = utf16z(data, off + 6, end)
    pos = align4(pos)
    if kind == 1:
        value, after = (utf16z(data, pos, end) if value_length else ("", pos))
    else:
        value, after = data[pos:pos + value_length], pos + value_length
    children = []
    pos = align4(after)
    while pos < end:
        child = block(data, pos)
        children.append(child)
        pos = align4(child[3])
    return key, value, children, end


def read_version_info(data):
    """The fixed file and product versions, four numbers each, and the strings, by name."""
    key, fixed, children, _ = block(version_block(data), 0)
    if key != "VS_VERSION_INFO" or len(fixed) < 52 or u32(fixed, 0) != FIXED_SIGNATURE:
        raise Malformed("no VS_FIXEDFILEINFO")
    ms, ls, pms, pls = struct.unpack_from("<IIII", fixed, 8)
    file_version = (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    product_version = (pms >> 16, pms & 0xFFFF, pls >> 16, pls & 0xFFFF)
    strings = {}
    for child_key, _, tables, _ in children:
        if child_key == "StringFileInfo":
            for _, _, values, _ in tables:
                for name, text, _, _ in values:
                    strings[name] = text
    return file_version, product_version, strings


def check(path, version):
    """Prints the resource; returns what is wrong with it, one line each."""
    with open(path, "rb") as f:
        data = f.read()
    try:
        file_version, product_version, strings = read_version_info(data)
    except (Malformed, struct.error, UnicodeDecodeError) as e:
        return [f"{path}: version resource: {e}"]
    print(f"{path}: FILEVERSION {file_version}, PRODUCTVERSION {product_version}")
    for name, text in sorted(strings.items()):
        print(f"  {name}: {text}")
    numbers = tuple(int(n) for n in version.split("."))
    numbers = (numbers + (0, 0, 0, 0))[:4]
    expected = {
        "FileVersion": version,
        "ProductVersion": version,
        "ProductName": "sum_report",
        "InternalName": "sum_report",
        "OriginalFilename": "sum_report.exe",
    }
    faults = []
    for name, want in expected.items():
        if strings.get(name) != want:
            faults.append(f"{name}: expected {want!r}, got {strings.get(name)!r}")
    for name in ("FileDescription", "LegalCopyright"):
        if not strings.get(name):
            faults.append(f"{name}: expected some text, got {strings.get(name)!r}")
    if "the sum_report authors" not in strings.get("LegalCopyright", ""):
        faults.append("LegalCopyright: expected it to name the sum_report authors")
    if file_version != numbers or product_version != numbers:
        faults.append(f"FILEVERSION and PRODUCTVERSION: expected {numbers}, "
                      f"got {file_version} and {product_version}")
    return faults


def main():
    if len(sys.argv) != 3:
        print("usage: check_version_resource.py PROGRAM.exe VERSION", file=sys.stderr)
        return 2
    faults = check(sys.argv[1], sys.argv[2])
    for fault in faults:
        print(f"FAIL {fault}")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
