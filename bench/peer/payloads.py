#!/usr/bin/env python3
"""The payloads the setups of the peer comparison install, made from this machine's own
files (none written here) in an order a seed decides, so that another run on a machine
with the same packages takes the same files:

  product      about 30 MB in 195 files: Windows programs and libraries (the ones Wine
               ships for 32-bit Windows), their documentation and pictures
  text         about 200 MB of text: C headers, Debian's documentation and manual pages
               (the latter unpacked from their gzip files)
  small_files  5,000 files of 1 to 4 KB, in 50 folders: headers, documents, manual pages
  large_file   one file of 100 MiB: Windows programs and texts end to end

  payloads.py OUT [--seed N] [--only NAME,...] [--large-mb N]

Each payload is OUT/NAME/src/... with OUT/NAME/manifest.txt beside it: one line per file,
"size<TAB>target<TAB>origin" (the target with backslashes, as Windows names it; origin is
the file it came from, or "a+b+..." counted for the large file). Prints one line per
payload with its files, bytes and the SHA-256 of its manifest.
"""
import argparse
import gzip
import hashlib
import os
import random
import re
import shutil
import sys

WINE_PE = ["/usr/lib/i386-linux-gnu/wine/i386-windows"]
DOCS = ["/usr/share/doc"]
MANUALS = ["/usr/share/man"]
HEADERS = ["/usr/include"]
PICTURES = ["/usr/share/icons", "/usr/share/pixmaps"]


def walk(roots, keep):
    """Regular files (no links) under `roots` for which keep(path, size) holds, sorted."""
    found = []
    for root in roots:
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in files:
                path = os.path.join(folder, name)
                try:
                    if os.path.islink(path) or not os.path.isfile(path):
                        continue
                    size = os.path.getsize(path)
                except OSError:
                    continue
                if size > 0 and os.access(path, os.R_OK) and keep(path, size):
                    found.append((path, size))
    found.sort()
    return found


def text_bytes(path):
    """The file's text: manual pages and documents kept gzipped are unpacked."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".gz"):
        try:
            data = gzip.decompress(data)
        except (OSError, EOFError):
            return None
    return data


SAFE = re.compile(r"[^A-Za-z0-9._+-]")
DEVICES = {"CON", "PRN", "AUX", "NUL", "CLOCK$", "CONIN$", "CONOUT$"} | {
    p + str(i) for p in ("COM", "LPT") for i in range(1, 10)}


class Payload:
    """The files of one payload, named as Windows allows and once each whatever the case."""

    def __init__(self, out, name):
        self.dir = os.path.join(out, name)
        shutil.rmtree(self.dir, ignore_errors=True)
        os.makedirs(os.path.join(self.dir, "src"))
        self.lines = []
        self.taken = set()
        self.bytes = 0

    def add(self, folder, name, data, origin):
        name = SAFE.sub("_", name).strip(". ") or "file"
        if name.startswith("."):
            name = "_" + name
        stem, dot, ext = name.partition(".")
        if stem.upper() in DEVICES:
            name = "_" + name
        target = folder + "/" + name if folder else name
        n = 1
        while target.upper() in self.taken:
            n += 1
            target = (folder + "/" if folder else "") + stem + "-" + str(n) + dot + ext
        self.taken.add(target.upper())
        path = os.path.join(self.dir, "src", *target.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        self.lines.append("%d\t%s\t%s" % (len(data), target.replace("/", "\\"), origin))
        self.bytes += len(data)

    def finish(self):
        text = "\n".join(self.lines) + "\n"
        with open(os.path.join(self.dir, "manifest.txt"), "w") as f:
            f.write(text)
        digest = hashlib.sha256(text.encode()).hexdigest()
        print("payload %s: %d files, %d bytes, manifest sha256 %s" %
              (os.path.basename(self.dir), len(self.lines), self.bytes, digest[:16]))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def is_pe(path):
    with open(path, "rb") as f:
        return f.read(2) == b"MZ"


def product(out, rng):
    p = Payload(out, "product")
    programs = [f for f in walk(WINE_PE, lambda q, s: 16 << 10 <= s <= 640 << 10 and
                                q.endswith((".dll", ".exe", ".ocx", ".cpl")) and is_pe(q))]
    rng.shuffle(programs)
    total = 0
    taken = 0
    for path, size in programs:
        if taken == 150:
            break
        if total + size > 28 << 20:
            continue
        folder = "bin" if path.endswith(".exe") else "lib"
        p.add(folder, os.path.basename(path), read(path), path)
        total += size
        taken += 1
    docs = walk(DOCS, lambda q, s: 1 << 10 <= s <= 256 << 10 and
                re.search(r"(copyright|\.html|\.txt|README[^/]*)$", q) is not None)
    rng.shuffle(docs)
    for path, _ in docs[:30]:
        # The package's name keeps documents of the same name apart.
        package = path.split("/")[4]
        p.add("doc/" + SAFE.sub("_", package), os.path.basename(path), read(path), path)
    pictures = walk(PICTURES, lambda q, s: s >= 2 << 10 and q.endswith((".png", ".svg", ".xpm")))
    rng.shuffle(pictures)
    for path, _ in pictures[:15]:
        p.add("res", os.path.basename(path), read(path), path)
    p.finish()


def text(out, rng):
    p = Payload(out, "text")
    pool = walk(HEADERS, lambda q, s: s <= 4 << 20)
    pool += walk(DOCS, lambda q, s: s <= 4 << 20 and
                 re.search(r"(copyright|changelog[^/]*|\.html|\.txt|README[^/]*|\.md)$", q))
    pool += walk(MANUALS, lambda q, s: q.endswith(".gz"))
    rng.shuffle(pool)
    for path, _ in pool:
        if p.bytes >= 200_000_000:
            break
        data = text_bytes(path)
        if not data or b"\0" in data:
            continue
        top = path.split("/")[3]  # include, doc or man
        name = os.path.basename(path)
        if name.endswith(".gz"):
            name = name[:-3]
        p.add(top + "/" + "%02d" % (len(p.lines) % 64), name, data, path)
    p.finish()


def small_files(out, rng):
    p = Payload(out, "small_files")
    pool = walk(HEADERS + DOCS + MANUALS, lambda q, s: 1 << 10 <= s <= 4 << 10)
    rng.shuffle(pool)
    for path, _ in pool:
        if len(p.lines) == 5000:
            break
        p.add("dir%02d" % (len(p.lines) % 50), os.path.basename(path), read(path), path)
    p.finish()


def large_file(out, rng, megabytes):
    p = Payload(out, "large_file")
    pool = walk(WINE_PE, lambda q, s: s <= 8 << 20) + walk(DOCS, lambda q, s: s <= 1 << 20)
    rng.shuffle(pool)
    want = megabytes << 20
    parts, data = [], bytearray()
    for path, _ in pool:
        if len(data) >= want:
            break
        data += read(path)
        parts.append(path)
    del data[want:]
    p.add("", "data.pak", bytes(data), "%d files end to end" % len(parts))
    with open(os.path.join(p.dir, "large_file.parts"), "w") as f:
        f.write("\n".join(parts) + "\n")
    p.finish()


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    a.add_argument("out")
    a.add_argument("--seed", type=int, default=25)
    a.add_argument("--only", default="product,text,small_files,large_file")
    a.add_argument("--large-mb", type=int, default=100)
    args = a.parse_args()
    os.makedirs(args.out, exist_ok=True)
    only = args.only.split(",")
    print("payloads: seed %d" % args.seed)
    # Each payload has a generator of its own, so that leaving one out changes no other.
    for name in only:
        rng = random.Random("%d:%s" % (args.seed, name))
        if name == "product":
            product(args.out, rng)
        elif name == "text":
            text(args.out, rng)
        elif name == "small_files":
            small_files(args.out, rng)
        elif name == "large_file":
            large_file(args.out, rng, args.large_mb)
        else:
            sys.exit("payloads: no payload named %s" % name)


if __name__ == "__main__":
    main()
