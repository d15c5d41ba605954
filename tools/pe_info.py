#!/usr/bin/env python3
"""Reads what Windows shows of a built installer without running it: the manifest's requested
execution level, the version information, the icon, the header flags and whether it is signed.

usage: pe_info.py PROGRAM.exe    prints one "name: value" line per item
"""

import re
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LARGE_ADDRESS_AWARE = 0x0020
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT = 0x0020, 0x0040, 0x0100


class PEFile:
    def __init__(self, data: bytes):
        if data[:2] != b"MZ":
            raise ValueError("not a Windows program")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a Windows program")
        self.data = data
        machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        self.is64 = magic == 0x20B
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        directories = optional + (112 if self.is64 else 96)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            name, vsize, va, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((va, max(vsize, raw_size), raw_ptr))

    def offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        raise ValueError(f"address {rva:#x} lies in no section")

    @property
    def is_signed(self):
        """An Authenticode certificate table is present (its file offset, not an address)."""
        return len(self.directories) > 4 and self.directories[4][1] > 0

    def resources(self):
        """{(type, name or id): [data of each language]}"""
        if len(self.directories) < 3 or not self.directories[2][1]:
            return {}
        base = self.offset(self.directories[2][0])
        result = {}

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
                if name & 0x80000000:
                    length = struct.unpack_from("<H", self.data, base + (name & 0x7FFFFFFF))[0]
                    start = base + (name & 0x7FFFFFFF) + 2
                    name = self.data[start:start + 2 * length].decode("utf-16-le")
                yield name, target

        for rtype, level1 in entries(0):
            for rname, level2 in entries(level1 & 0x7FFFFFFF):
                for _, leaf in entries(level2 & 0x7FFFFFFF):
                    rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(rva)
                    result.setdefault((rtype, rname), []).append(self.data[at:at + size])
        return result


def parse_version_info(data: bytes):
    """(numeric file version, numeric product version, {string name: value}) of an RT_VERSION
    resource."""
    def align(n):
        return (n + 3) & ~3

    def block(at):
        length, value_length, kind = struct.unpack_from("<HHH", data, at)
        end_key = data.index(b"\0\0", at + 6)
        while (end_key - at) % 2:
            end_key = data.index(b"\0\0", end_key + 1)
        key = data[at + 6:end_key].decode("utf-16-le")
        value_at = align(end_key + 2)
        return key, length, value_length, kind, value_at

    key, length, value_length, _, value_at = block(0)
    if key != "VS_VERSION_INFO":
        raise ValueError("not a version resource")
    signature, _, fv_ms, fv_ls, pv_ms, pv_ls = struct.unpack_from("<IIIIII", data, value_at)
    if signature != 0xFEEF04BD:
        raise ValueError("version resource without its fixed part")
    numbers = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)  # noqa: E731
    strings = {}
    at = align(value_at + value_length)
    while at < length:
        child_key, child_length, _, _, child_value = block(at)
        if child_key == "StringFileInfo":
            table_at = child_value
            while table_at < at + child_length:
                _, table_length, _, _, string_at = block(table_at)
                while string_at < table_at + table_length:
                    name, string_length, chars, _, text_at = block(string_at)
                    strings[name] = data[text_at:text_at + 2 * chars].decode("utf-16-le").rstrip("\0")
                    string_at = align(string_at + string_length)
                table_at = align(table_at + table_length)
        at = align(at + child_length)
    return numbers(fv_ms, fv_ls), numbers(pv_ms, pv_ls), strings


def execution_level(manifest: bytes) -> str:
    match = re.search(rb'requestedExecutionLevel[^>]*level\s*=\s*"([^"]+)"', manifest)
    return match.group(1).decode() if match else ""


def describe(data: bytes):
    """The facts a maker checks before shipping, as (name, value) pairs."""
    pe = PEFile(data)
    res = pe.resources()
    manifests = [d for (t, _), ds in res.items() if t == RT_MANIFEST for d in ds]
    versions = [d for (t, _), ds in res.items() if t == RT_VERSION for d in ds]
    icons = [d for (t, _), ds in res.items() if t == RT_GROUP_ICON for d in ds]
    facts = [("manifest level", execution_level(manifests[0]) if manifests else "no manifest")]
    if versions:
        file_version, product_version, strings = parse_version_info(versions[0])
        facts += [("file version", ".".join(map(str, file_version))),
                  ("product version", ".".join(map(str, product_version)))]
        facts += [(name, value) for name, value in strings.items()]
    else:
        facts.append(("version information", "none"))
    facts.append(("icon sizes", ", ".join(str(s) for s in icon_sizes(icons[0])) if icons else "none"))
    if pe.is64:
        facts.append(("high-entropy ASLR", "yes" if pe.dll_characteristics & HIGH_ENTROPY_VA else "no"))
    else:
        facts.append(("large-address-aware", "yes" if pe.characteristics & LARGE_ADDRESS_AWARE else "no"))
    facts.append(("signed", "yes" if pe.is_signed else "no"))
    return facts


def icon_sizes(group: bytes):
    """Pixel sizes listed in an RT_GROUP_ICON resource (0 in the table means 256)."""
    count = struct.unpack_from("<H", group, 4)[0]
    return [group[6 + 14 * i] or 256 for i in range(count)]


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    try:
        with open(argv[1], "rb") as f:
            facts = describe(f.read())
    except (OSError, ValueError, struct.error) as e:
        print(f"{argv[1]}: {e}", file=sys.stderr)
        return 1
    for name, value in facts:
        print(f"{name}: {value}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
