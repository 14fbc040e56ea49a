#!/usr/bin/env python3
"""How much damage `inspect --verify` finds: builds the example project with a kit, flips
every n-th bit of the built setup's archive (one flip per copy, from the end of the
program image to the end of the file), runs `setwright inspect --verify` on each copy and
counts the flips that pass as sound, in total and by the chunk they fall in.

    bench/verify_flips.py KIT [FLIPS]     (KIT: the folder with setwright, setup.exe, uninstall.exe)

Prints `verify_flips_passed=P of N` and one line per chunk kind.
"""
import collections
import json
import os
import shutil
import subprocess
import sys
import tempfile


def chunks_of(setwright, setup):
    out = subprocess.run([setwright, "inspect", "--json", setup], capture_output=True, check=True)
    doc = json.loads(out.stdout)
    return doc["stubSize"], [(c["offset"], c["name"]) for c in doc["chunks"]]


def region(chunks, offset):
    name = "program image"
    for start, kind in chunks:
        if offset >= start:
            name = kind
    return name


def main():
    kit = os.path.abspath(sys.argv[1])
    flips = int(sys.argv[2]) if len(sys.argv) > 2 else 1500
    setwright = os.path.join(kit, "setwright")
    example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples", "hello")
    built = tempfile.mkdtemp(prefix="verify-flips-example-")
    try:
        shutil.copytree(example, os.path.join(built, "hello"))
        setup = os.path.join(built, "setup.exe")
        subprocess.run([setwright, "build", os.path.join(built, "hello", "setup.toml"), "--kit", kit,
                        "-o", setup, "--quiet"], check=True)
        count(setwright, setup, flips)
    finally:
        shutil.rmtree(built)


def count(setwright, setup, flips):
    stub, chunks = chunks_of(setwright, setup)
    original = open(setup, "rb").read()
    bits = (len(original) - stub) * 8
    step = max(1, bits // flips)
    work = tempfile.mkdtemp(prefix="verify-flips-")
    copy = os.path.join(work, os.path.basename(setup))
    total = collections.Counter()
    passed = collections.Counter()
    try:
        for i in range(flips):
            bit = stub * 8 + i * step
            if bit >= len(original) * 8:
                break
            damaged = bytearray(original)
            damaged[bit // 8] ^= 1 << (bit % 8)
            with open(copy, "wb") as f:
                f.write(damaged)
            where = region(chunks, bit // 8)
            total[where] += 1
            rc = subprocess.run([setwright, "inspect", "--verify", copy],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
            if rc == 0:
                passed[where] += 1
    finally:
        shutil.rmtree(work)
    print("verify_flips_passed=%d of %d" % (sum(passed.values()), sum(total.values())))
    for where in sorted(total, key=lambda k: -total[k]):
        print("  %-20s %4d of %4d pass" % (where, passed[where], total[where]))


if __name__ == "__main__":
    main()
