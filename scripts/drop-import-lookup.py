#!/usr/bin/env python3
"""Drops the import lookup tables from a linked Windows program, in place.

Every import descriptor names two lists of the same imports: the lookup table
(OriginalFirstThunk) and the address table (FirstThunk), which the loader overwrites
with the addresses. With no lookup table (OriginalFirstThunk 0) the loader of every
Windows family, and Wine's, reads the names from the address table: the tables are a
copy the program file need not carry. The link (cmake/import-lookup.ld) puts them into
a section ".ilt" of their own; this makes that section hold no bytes in the file
(uninitialised data of the same size, so that the sections' addresses stay as linked),
moves the sections behind it down in the file, and clears each descriptor's
OriginalFirstThunk.

    drop-import-lookup.py PROGRAM.exe
"""
import struct
import sys

UNINITIALISED_DATA, READ, WRITE = 0x80, 0x40000000, 0x80000000


def main(path):
    image = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"drop-import-lookup: {path}: not a PE image")
    sections_count = struct.unpack_from("<H", image, pe + 6)[0]
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    optional = pe + 24
    table = optional + optional_size
    sections = []
    for i in range(sections_count):
        at = table + 40 * i
        name = image[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
        vsize, va, raw_size, raw_at = struct.unpack_from("<IIII", image, at + 8)
        sections.append((name, at, vsize, va, raw_size, raw_at))
    ilt = [s for s in sections if s[0] == ".ilt"]
    if len(ilt) != 1:
        sys.exit(f"drop-import-lookup: {path}: no .ilt section (link with cmake/import-lookup.ld)")
    _, ilt_at, ilt_vsize, ilt_va, ilt_raw, ilt_raw_at = ilt[0]

    def file_offset(rva):
        for _, _, vsize, va, raw_size, raw_at in sections:
            if va <= rva < va + max(vsize, raw_size):
                return raw_at + rva - va
        sys.exit(f"drop-import-lookup: {path}: RVA {rva:#x} lies in no section")

    # The descriptors: 20 bytes each, up to the one of zeros. Every lookup table must lie
    # in .ilt, or the program would lose a list it still needs.
    imports_rva = struct.unpack_from("<I", image, optional + 96 + 8)[0]
    at = file_offset(imports_rva)
    while any(image[at:at + 20]):
        lookup = struct.unpack_from("<I", image, at)[0]
        if lookup and not ilt_va <= lookup < ilt_va + ilt_vsize:
            sys.exit(f"drop-import-lookup: {path}: a lookup table lies outside .ilt")
        struct.pack_into("<I", image, at, 0)
        at += 20

    # .ilt keeps its place among the sections' addresses, without bytes in the file.
    struct.pack_into("<II", image, ilt_at + 16, 0, 0)
    struct.pack_into("<I", image, ilt_at + 36, UNINITIALISED_DATA | READ | WRITE)
    for _, at, _, _, raw_size, raw_at in sections:
        if raw_size and raw_at > ilt_raw_at:
            struct.pack_into("<I", image, at + 20, raw_at - ilt_raw)
    del image[ilt_raw_at:ilt_raw_at + ilt_raw]
    initialised = struct.unpack_from("<I", image, optional + 8)[0]
    uninitialised = struct.unpack_from("<I", image, optional + 12)[0]
    struct.pack_into("<II", image, optional + 8, initialised - ilt_raw, uninitialised + ilt_vsize)
    open(path, "wb").write(image)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: drop-import-lookup.py PROGRAM.exe")
    main(sys.argv[1])
