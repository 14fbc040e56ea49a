#!/usr/bin/env python3
"""Replaces a file's stored bytes in a setup's data volume by other bytes with the same
length and the same 32-bit rotate-and-add checksum, as someone who can change one volume
on a mirror would: forge_file.py ORIGINAL REPLACEMENT VOLUME...

ORIGINAL is the file as the project packed it (stored: built at compression 0, or data
that does not compress); its bytes must lie whole in one of the volumes. REPLACEMENT (at
most the original's length less 8 bytes) is padded with zeros, and the last whole word
of the padded bytes is chosen so that the checksum comes out as the original's."""
import sys

MASK = 0xFFFFFFFF


def rotl(s):
    return ((s << 1) | (s >> 31)) & MASK


def rotr(s):
    return ((s >> 1) | (s << 31)) & MASK


def checksum(data, s=0):
    whole = len(data) // 4 * 4
    for i in range(0, whole, 4):
        s = (rotl(s) + int.from_bytes(data[i:i + 4], "little")) & MASK
    for b in data[whole:]:
        s = (rotl(s) + b) & MASK
    return s


def forge(original, replacement):
    n = len(original)
    if len(replacement) > n - 8:
        sys.exit("forge: the replacement must be at least 8 bytes shorter than the original")
    forged = bytearray(replacement) + bytearray(n - len(replacement))
    k = (n // 4 - 1) * 4  # the last whole word
    target = checksum(original)
    for b in reversed(forged[k + 4:]):  # undo the bytes behind the word
        target = rotr((target - b) & MASK)
    word = (target - rotl(checksum(forged[:k]))) & MASK
    forged[k:k + 4] = word.to_bytes(4, "little")
    assert checksum(forged) == checksum(original) and forged != original
    return bytes(forged)


def main():
    original = open(sys.argv[1], "rb").read()
    forged = forge(original, open(sys.argv[2], "rb").read())
    for volume in sys.argv[3:]:
        data = bytearray(open(volume, "rb").read())
        at = data.find(original)
        if at >= 0:
            data[at:at + len(original)] = forged
            open(volume, "wb").write(data)
            print(f"{volume}: {len(original)} bytes at {at} replaced, checksum kept")
            return
    sys.exit("forge: the original's bytes lie whole in none of the volumes")


main()
