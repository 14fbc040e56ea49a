#!/usr/bin/env python3
"""Inside the Wine rig: our setups against the peer's (NSIS, makensis), built from the same
payloads (bench/peer/payloads.py) and run in the same prefix, in turns.

  peer_bench.py SETWRIGHT KIT PEER_BENCH_EXE

For each payload it builds our setups (the builder's default, and LZMA, plain and solid,
where the builder has them) and the peer's plain installers of the same files into the
same kind of folder (its zlib, LZMA and solid LZMA), timing each build; then installs
each quietly (ours /QUIET /DIR=, the peer's /S /D=) beside CopyFileA of the same files,
and starts the product's setups until their first window shows. Ratios are ours against
the peer's, each the median over the rounds of that round's ratio.

Environment: PEER_BENCH_PAYLOADS (default product,text,small_files,large_file),
PEER_BENCH_ROUNDS (installs and first windows; default 5, the text 2),
PEER_BENCH_SEED (default 25), PEER_BENCH_LARGE_MB (default 100), JOBS (our builder's
threads; default every processor).
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import payloads  # noqa: E402

INSTALLED = "C:\\peer-installed"

# Our setups: the name in the figures and the project lines that choose the compression.
# The builder's default is what a project without these lines gets. A variant the builder
# does not know is reported as not available.
OURS = [
    ("default", ""),
    ("lzma", 'compression = "lzma"\nsolid = false\n'),
    ("lzma_solid", 'compression = "lzma"\nsolid = true\n'),
]
# The peer's, each with its SetCompressor line; its default is zlib, not solid.
PEER = [
    ("zlib", "zlib"),
    ("lzma", "lzma"),
    ("lzma_solid", "/SOLID lzma"),
]
# The pairs whose ratios are printed: ours against the peer's of the same kind.
PAIRS = [("default", "zlib", ""), ("lzma", "lzma", "_lzma"),
         ("lzma_solid", "lzma_solid", "_lzma_solid")]


def log(*a):
    print(*a, file=sys.stderr, flush=True)


def our_project(payload_dir, lines):
    return ("[setup]\nname = \"Bench\"\n" + lines +
            "\n[[language]]\nname = \"English\"\ncatalogue = \"en\"\n"
            "folder = \"C:\\\\peer-installed\"\n\n[[file]]\nsource = \"src/**\"\n")


def peer_script(compressor, output):
    return ("Name \"Bench\"\nOutFile \"%s\"\nSetCompressor %s\n"
            "InstallDir \"C:\\peer-installed\"\nRequestExecutionLevel admin\n"
            "Page directory\nPage instfiles\n"
            "Section\n  SetOutPath \"$INSTDIR\"\n  File /r \"src/*\"\nSectionEnd\n"
            % (output, compressor))


def timed(args, cwd):
    t0 = time.monotonic()
    r = subprocess.run(args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       text=True)
    return time.monotonic() - t0, r.returncode, r.stdout


def median_ratio(a, b):
    return statistics.median(x / y for x, y in zip(a, b))


def fmt(x, digits=3):
    return "n/a" if x is None else "%.*f" % (digits, x)


class Bench:
    def __init__(self, setwright, kit, exe):
        self.setwright, self.kit, self.exe = setwright, kit, exe
        self.base = os.path.join(os.environ["WINEPREFIX"], "drive_c", "peer")
        self.jobs = os.environ.get("JOBS", "")
        self.sizes = {}   # (payload, side, variant) -> bytes
        self.builds = {}  # (payload, side, variant) -> [seconds]
        self.missing = {}  # our variant -> why
        self.failed = set()  # (mode, payload, contender) that failed a run

    def build_ours(self, payload, variant, lines):
        d = os.path.join(self.base, payload)
        project = os.path.join(d, "ours-%s.toml" % variant)
        with open(project, "w") as f:
            f.write(our_project(d, lines))
        out = os.path.join(d, "ours-%s.exe" % variant)
        args = [self.setwright, "build", project, "--kit", self.kit, "-q", "-o", out]
        if self.jobs:
            args += ["--jobs", self.jobs]
        seconds, code, text = timed(args, d)
        if code != 0:
            if variant == "default":
                sys.exit("peer bench: our build of %s failed:\n%s" % (payload, text))
            self.missing[variant] = text.strip().splitlines()[0] if text.strip() else "failed"
            return None
        return seconds, os.path.getsize(out)

    def build_peer(self, payload, variant, compressor):
        d = os.path.join(self.base, payload)
        script = os.path.join(d, "nsis-%s.nsi" % variant)
        out = "nsis-%s.exe" % variant
        with open(script, "w") as f:
            f.write(peer_script(compressor, out))
        seconds, code, text = timed(["makensis", "-V1", script], d)
        if code != 0:
            sys.exit("peer bench: makensis failed on %s:\n%s" % (script, text))
        return seconds, os.path.getsize(os.path.join(d, out))

    def record(self, key, result):
        if result:
            self.builds.setdefault(key, []).append(result[0])
            self.sizes[key] = result[1]

    def build(self, payload, rounds):
        """Each of our setups, then the peer's of the same kind, `rounds` times over."""
        for _ in range(rounds):
            for (ov, lines), (pv, compressor) in zip(OURS, PEER):
                if ov not in self.missing:
                    self.record((payload, "ours", ov), self.build_ours(payload, ov, lines))
                self.record((payload, "nsis", pv), self.build_peer(payload, pv, compressor))
        row = []
        for side, variants in (("ours", OURS), ("nsis", PEER)):
            for v, _ in variants:
                k = (payload, side, v)
                row.append("%s %s %s" % (side, v, "{:,} bytes in {:.2f} s".format(
                    self.sizes[k], statistics.median(self.builds[k])) if k in self.sizes else "n/a"))
        log("built %s: %s" % (payload, "; ".join(row)))

    def contenders(self, payload, normal_start):
        dos = "C:\\peer\\" + payload
        manifest = dos + "\\manifest.txt"
        plan = []
        for (ov, _), (pv, _) in zip(OURS, PEER):
            if (payload, "ours", ov) in self.sizes:
                plan.append(("ours_" + ov, INSTALLED, manifest, dos + "\\ours-%s.exe" % ov +
                             ("" if normal_start else " /QUIET /DIR=" + INSTALLED)))
            plan.append(("nsis_" + pv, INSTALLED, manifest, dos + "\\nsis-%s.exe" % pv +
                         ("" if normal_start else " /S /D=" + INSTALLED)))
        if not normal_start:
            plan.append(("copy", INSTALLED, manifest, "copy " + dos + "\\src"))
        return plan

    def run_plan(self, mode, payload, plan, rounds):
        path = os.path.join(self.base, payload, "plan-%s.txt" % mode)
        with open(path, "w") as f:
            f.write("".join("\t".join(c) + "\n" for c in plan))
        r = subprocess.run(["wine", self.exe, mode, "C:\\peer\\%s\\plan-%s.txt" % (payload, mode),
                            str(rounds)], stdout=subprocess.PIPE, text=True)
        if r.returncode != 0:
            sys.exit("peer bench: the %s runs of %s could not be made" % (mode, payload))
        times = {}
        for line in r.stdout.replace("\r", "").splitlines():
            f = line.split()
            if len(f) == 4 and f[0] == "time":
                times.setdefault(f[1], []).append(float(f[3]))
            elif len(f) == 3 and f[0] == "failed":
                self.failed.add((mode, payload, f[1]))
                times.pop(f[1], None)
        log("%s %s: %s" % (mode, payload, "; ".join(
            "%s %.3f s" % (k, statistics.median(v)) for k, v in times.items())))
        return times


def main():
    setwright, kit, exe = (os.path.abspath(a) for a in sys.argv[1:4])
    if not shutil.which("makensis"):
        sys.exit("peer bench: makensis is missing; bash scripts/install-deps.sh --bench")
    start = time.monotonic()
    b = Bench(setwright, kit, exe)
    names = os.environ.get("PEER_BENCH_PAYLOADS", "product,text,small_files,large_file").split(",")
    seed = int(os.environ.get("PEER_BENCH_SEED", "25"))
    rounds = int(os.environ.get("PEER_BENCH_ROUNDS", "5"))
    large_mb = int(os.environ.get("PEER_BENCH_LARGE_MB", "100"))
    log("peer bench: %s, seed %d, %d rounds" % (
        subprocess.run(["makensis", "-VERSION"], stdout=subprocess.PIPE, text=True).stdout.strip(),
        seed, rounds))
    sys.argv = ["payloads.py", b.base, "--seed", str(seed), "--only", ",".join(names),
                "--large-mb", str(large_mb)]
    payloads.main()

    installs, windows = {}, {}
    for p in names:
        b.build(p, 3 if p in ("product", "small_files") else 1)
        installs[p] = b.run_plan("install", p, b.contenders(p, False),
                                 max(1, rounds * 2 // 5) if p == "text" else rounds)
    if "product" in names:
        windows = b.run_plan("window", "product", b.contenders("product", True), rounds)
    for v, why in b.missing.items():
        log("ours %s: not available (%s)" % (v, why))
    for mode, p, c in sorted(b.failed):
        log("%s %s: %s failed (above: why); its ratios read 'failed'" % (mode, p, c))

    def pair(times, ours, peer):
        if times is None or ours not in times or peer not in times:
            return None
        return median_ratio(times[ours], times[peer])

    def fmt_pair(mode, payload, times, ours, peer, digits=2):
        if any((mode, payload, c) in b.failed for c in (ours, peer)):
            return "failed"
        return fmt(pair(times, ours, peer), digits)

    for p in names:
        s = b.sizes
        ours = [v for v, _ in OURS if (p, "ours", v) in s]
        smallest = min(ours, key=lambda v: s[(p, "ours", v)])
        print("size_vs_nsis_lzma_solid_%s=%.3f" %
              (p, s[(p, "ours", smallest)] / s[(p, "nsis", "lzma_solid")]))
        print("  (ours %s: %s bytes; the peer's solid LZMA %s, LZMA %s, zlib %s)" % (
            smallest, "{:,}".format(s[(p, "ours", smallest)]),
            *("{:,}".format(s[(p, "nsis", v)]) for v in ("lzma_solid", "lzma", "zlib"))))
        for ov, pv, suffix in PAIRS[1:]:
            if (p, "ours", ov) in s:
                print("size%s_vs_nsis%s_%s=%.3f" % (suffix, suffix, p,
                                                     s[(p, "ours", ov)] / s[(p, "nsis", pv)]))
    for p in names:
        t = installs[p]
        print("install_%s_vs_nsis=%s" % (p, fmt_pair("install", p, t, "ours_default",
                                                     "nsis_zlib")))
        print("install_%s_vs_copy=%s" % (p, fmt_pair("install", p, t, "ours_default", "copy")))
        for ov, pv, suffix in PAIRS[1:]:
            print("install_%s%s_vs_nsis%s=%s" % (p, suffix, suffix, fmt_pair(
                "install", p, t, "ours_" + ov, "nsis_" + pv)))
        print("  (medians: %s)" % ", ".join("%s %.3f s" % (k, statistics.median(v))
                                             for k, v in t.items()))
    for ov, pv, suffix in PAIRS:
        per = {p: median_ratio(b.builds[(p, "ours", ov)], b.builds[(p, "nsis", pv)])
               for p in names if (p, "ours", ov) in b.builds}
        for p, r in per.items():
            print("build_time%s_vs_nsis%s_%s=%.3f" % (suffix, suffix, p, r))
        print("build_time%s_vs_nsis%s=%s" % (suffix, suffix,
                                             fmt(statistics.median(per.values()) if per else None)))
    for ov, pv, suffix in PAIRS:
        print("first_window%s_vs_nsis%s=%s" % (suffix, suffix, fmt_pair(
            "window", "product", windows, "ours_" + ov, "nsis_" + pv)))
    if windows:
        print("  (medians: %s)" % ", ".join("%s %.3f s" % (k, statistics.median(v))
                                             for k, v in windows.items()))
    log("peer bench: %.0f s" % (time.monotonic() - start))
    shutil.rmtree(b.base, ignore_errors=True)


if __name__ == "__main__":
    main()
