#!/usr/bin/env python3
"""Times quillon-cli commands on a large sample beside the floors and the peers.

For every command the runs alternate: `cat SOURCE > /dev/null`, `cp SOURCE` into
the output folder, the everyday tools that do the same job (the peers: mawk
scripts, ripgrep passes, cut, a Python hashlib loop), then quillon-cli, so that
drift of a shared machine hits all alike. Outputs are removed between runs,
outside the timing. Prints the median wall time, MB/s, million lines/s, the
ratio to cp, the peak memory and quillon-cli's time over the best peer's.

    bench/compare.py                         # 1 GiB sample in /tmp/quillon-bench
    bench/compare.py --size 100M --runs 5 random many
    bench/compare.py --check                 # peers and quillon-cli agree on a small sample
    bench/compare.py --size 256M wildcard    # wildcard rows beside their substring partners
    bench/compare.py compressed              # many on the sample as gzip -6 and zstd -3
    bench/compare.py compressed-outputs      # many writing .gz and .zst targets
    bench/compare.py --size 256M hosts       # black and white lists of 5,000 to 1,000,000 hosts

Everything it needs is in this folder: the sample comes from make_sample.py (written once into
--work), the mask lists from masks/, the host-name lists from make_host_list.py (written once
into --work).
"""

import argparse
import collections
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BENCH = ROOT / "bench"

# command -> extra arguments
COMMANDS = {
    "random": [],
    "many": ["--masks", "{masks30}"],
    "single": ["--masks", "{masks30}"],
    "blackwhite": ["--masks", "{masks30}"],
    "many-255": ["--masks", "{masks255}"],
    "single-255": ["--masks", "{masks255}"],
    "blackwhite-255": ["--masks", "{masks255}"],
    "prepare": [],
    "md5": [],
    "qlhash": [],
    "stata-many": ["--masks", "{masks30}"],
    # Wildcard rows, each after its substring partner: the same lines up to letter case.
    "many-wild": ["--wildcard", "--masks", "{wild30}"],
    "many-unicode": ["--unicode", "--masks", "{masks30}"],
    "many-wild-unicode": ["--wildcard", "--unicode", "--masks", "{wild30}"],
    "many-wild-255": ["--wildcard", "--masks", "{wild255}"],
    "blackwhite-wild-255": ["--wildcard", "--masks", "{wild255}"],
    "single-http": ["--masks", "{http}"],
    "single-wild-http": ["--wildcard", "--masks", "{wildhttp}"],
    "blackwhite-comnet": ["--masks", "{comnet}"],
    "blackwhite-wild-comnet": ["--wildcard", "--masks", "{wildcomnet}"],
    # Compressed sources: the sample compressed once into --work, beside the decompressor alone.
    "many-gzip": ["--masks", "{masks30}"],
    "many-zstd": ["--masks", "{masks30}"],
    # Compressed outputs: targets named .txt.gz / .txt.zst, beside the plain many followed by
    # the compressor over every output.
    "many-gz": ["--masks", "{masks30}"],
    "many-zst": ["--masks", "{masks30}"],
    # Black and white lists of host names (make_host_list.py), beside grep -F -c and rg -F.
    "blackwhite-hosts5000": ["--masks", "{hosts5000}"],
    "blackwhite-hosts20000": ["--masks", "{hosts20000}"],
    "blackwhite-hosts100000": ["--masks", "{hosts100000}"],
    "blackwhite-hosts1000000": ["--masks", "{hosts1000000}"],
}
HOSTS = ["blackwhite-hosts5000", "blackwhite-hosts20000", "blackwhite-hosts100000",
         "blackwhite-hosts1000000"]
# command -> (file ending, compressor writing to standard output)
COMPRESSED = {"many-gzip": (".gz", ["gzip", "-6", "-c"]),
              "many-zstd": (".zst", ["zstd", "-3", "-c", "-q"])}
# command -> (target name ending, compressor of the plain outputs, replacing each file)
OUTPUT_ENDINGS = {"many-gz": (".txt.gz", [["gzip", "-1"], ["pigz", "-1"]]),
                  "many-zst": (".txt.zst", [["zstd", "-1", "-q", "--rm"]])}
WILDCARD = ["many", "many-wild", "many-unicode", "many-wild-unicode", "many-255", "many-wild-255",
            "blackwhite-255", "blackwhite-wild-255", "single-http", "single-wild-http",
            "blackwhite-comnet", "blackwhite-wild-comnet"]
DEFAULT = ["random", "many", "single", "blackwhite", "many-255", "blackwhite-255",
           "prepare", "md5", "qlhash", "stata-many"]


MAX_TARGET = 255  # masks beyond the 255th take no part in many / single / stata

# Every line to out/awk.<i>.txt for each mask i it contains, else to out/awk.0.txt;
# with `single` set, to the first such mask only.
AWK_SPLIT = r"""
NR == FNR { if (n < max) { mask[++n] = $0; file[n] = out "/awk." n ".txt" }; next }
{
    hit = 0
    for (i = 1; i <= n; i++)
        if (index($0, mask[i])) { print > file[i]; hit = 1; if (single) break }
    if (!hit) print > (out "/awk.0.txt")
}
"""

AWK_STATA = r"""
NR == FNR { if (n < max) mask[++n] = $0; next }
{
    hit = 0
    for (i = 1; i <= n; i++)
        if (index($0, mask[i])) { lines[i]++; bytes[i] += length($0); hit = 1 }
    if (!hit) { lines[0]++; bytes[0] += length($0) }
}
END { for (i = 0; i <= n; i++) print i "\t" lines[i] + 0 "\t" bytes[i] + 0 }
"""

AWK_RANDOM = r'BEGIN { srand() } { print > (out "/awk." int(rand() * 256) ".txt") }'

# One result line per source line: the md5 of the line without its line end, or the
# short salted hash (half length 4, as quillon-cli's default length 8).
PY_HASH = r"""
import hashlib, sys
salted = sys.argv[1] == "qlhash"
salt = hashlib.md5(b"PepperQuokkaLane")
with open(sys.argv[2], "rb") as source, open(sys.argv[3], "wb") as out:
    for line in source:
        if line.endswith(b"\n"):
            line = line[:-2] if line.endswith(b"\r\n") else line[:-1]
        digest = hashlib.md5(line).hexdigest()
        if salted:
            h = salt.copy()
            h.update(line)
            digest = digest[:4] + h.hexdigest()[:4]
        out.write(digest.encode() + b"\n")
"""


def awk(script, out, **values):
    argv = ["mawk", "-v", f"out={out}", "-v", f"max={MAX_TARGET}"]
    for name, value in values.items():
        argv += ["-v", f"{name}={value}"]
    return argv + [script]


def rg(*args):
    return ["rg", "--no-config", "--text", "-F", *args]


def wildcard_regex(mask):
    """The wildcard mask as an anchored regular expression (letter case is left to -i)."""
    out, i = ["^"], 0
    while i < len(mask):
        c = mask[i]
        if c == "*":
            out.append(".*")
        elif c == "?":
            out.append(".")
        elif c == "[":
            end = mask.index("]", i + 2)
            body = mask[i + 1:end]
            out.append("[^" + body[1:] + "]" if body.startswith("!") else "[" + body + "]")
            i = end
        else:
            out.append(re.escape(c))
        i += 1
    return "".join(out) + "$"


def wildcard_peers(command, src, masks, out):
    """`rg -i` with the masks as regular expressions: one pass a mask and one for the rest
    (many), or one for the lines that match any mask and one for the others."""
    with open(masks, encoding="utf-8") as f:
        patterns = [wildcard_regex(m) for m in f.read().splitlines()[:MAX_TARGET]]
    regexes = out.parent / (out.name + "-regexes.txt")

    def rgi(*args):
        return ["rg", "--no-config", "--text", "-i", *args]

    if command.startswith("many"):
        steps = [(rgi("-e", p, src), out / f"rg.{i}.txt") for i, p in enumerate(patterns, 1)]
    elif command.startswith("blackwhite"):
        steps = [(rgi("-f", str(regexes), src), out / "rg.1.txt")]
    else:
        return {}
    regexes.write_text("".join(p + "\n" for p in patterns))
    steps.append((rgi("-v", "-f", str(regexes), src), out / "rg.0.txt"))
    return {"rg -i": steps}


def peers(command, source, masks, out):
    """label -> list of (argv, stdout file or None); the steps of one peer run in order."""
    src = str(source)
    if command == "many-gzip":
        return {"gzip -dc": [(["gzip", "-dc", src], None)]}
    if command == "many-zstd":
        # The peer pipeline: its peak memory is that of the shell only.
        pipeline = shlex.join(["zstd", "-dc", src]) + " | " + shlex.join(
            awk(AWK_SPLIT, out, single=0) + [masks, "-"])
        return {"zstd -dc": [(["zstd", "-dc", src], None)],
                "zstd -dc | awk": [(["sh", "-c", pipeline], None)]}
    if "-wild" in command:
        return wildcard_peers(command, src, masks, out)
    if command.startswith("blackwhite-hosts"):
        # grep counts the lines in one pass (the figure usually quoted); rg writes both files.
        return {"grep -F -c": [(["grep", "-F", "-c", "-f", masks, src], out / "grep.txt")],
                "rg -F": [(rg("-f", masks, src), out / "rg.1.txt"),
                          (rg("-v", "-f", masks, src), out / "rg.0.txt")]}
    if not command.startswith("stata"):
        command = command.split("-")[0]  # many-unicode, single-http: the substring peers
    if command in ("many", "single"):
        found = {"awk": [(awk(AWK_SPLIT, out, single=int(command == "single")) + [masks, src],
                          None)]}
        if command == "many":
            with open(masks, encoding="utf-8") as f:
                counted = f.read().splitlines()[:MAX_TARGET]
            found["rg -F"] = [(rg("-e", m, src), out / f"rg.{i}.txt")
                              for i, m in enumerate(counted, 1)]
            found["rg -F"].append((rg("-v", "-f", masks, src), out / "rg.0.txt"))
        return found
    if command == "blackwhite":
        return {"rg -F": [(rg("-f", masks, src), out / "rg.1.txt"),
                          (rg("-v", "-f", masks, src), out / "rg.0.txt")]}
    if command == "random":
        return {"awk": [(awk(AWK_RANDOM, out) + [src], None)]}
    if command == "prepare":
        return {"cut": [(["cut", "-d/", "-f1-3", src], out / "cut.txt")]}
    if command in ("md5", "qlhash"):
        return {"python": [([sys.executable, "-c", PY_HASH, command, src, str(out / "py.txt")],
                            None)]}
    if command == "stata-many":
        return {"awk": [(awk(AWK_STATA, out) + [masks, src], out / "awk.stata.txt")]}
    return {}


def run(argv, stdout=subprocess.DEVNULL, ok=(0,)):
    """Wall seconds and peak resident MiB of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE,
                            env={**os.environ, "LC_ALL": "C"})
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) not in ok:
        sys.exit(f"{argv[0]} failed: {err}")
    return wall, usage.ru_maxrss / 1024


def run_steps(steps):
    """Total wall seconds and largest peak MiB of one peer's processes, run in turn."""
    total, peak = 0.0, 0.0
    for argv, target in steps:
        if target is None:
            wall, rss = run(argv)
        else:
            with open(target, "wb") as f:
                # grep-like tools exit 1 when nothing matched
                wall, rss = run(argv, stdout=f, ok=(0, 1))
        total += wall
        peak = max(peak, rss)
    return total, peak


def read_lines(path, crlf=False):
    """Lines of a file without line ends; a missing file has none."""
    if not Path(path).exists():
        return []
    data = Path(path).read_bytes()
    if crlf:
        data = data.replace(b"\r\n", b"\n")
    lines = data.split(b"\n")
    return lines[:-1] if lines[-1] == b"" else lines


def stata_counts(report):
    """{row number: (lines, bytes)} of quillon-cli's report."""
    counts = {}
    for row in Path(report).read_bytes().split(b"\r\n"):
        fields = row.split(b"\t")
        if fields[0].startswith(b"Number:"):
            counts[int(fields[0][7:])] = (int(fields[1][6:]), int(fields[2][6:]))
    return counts


def compare_outputs(command, label, source, out, targets):
    """Problems found between a peer's outputs and quillon-cli's targets (empty when they agree)."""
    target = lambda k: read_lines(targets(k), crlf=True)
    problems = []

    def same(what, mine, theirs):
        if mine != theirs:
            problems.append(f"{what}: {len(theirs)} lines vs quillon {len(mine)}")

    if command in ("many", "single"):
        prefix = "awk" if label == "awk" else "rg"
        for k in range(MAX_TARGET + 2):
            same(f"{prefix}.{k}", target(k), read_lines(out / f"{prefix}.{k}.txt"))
    elif command.startswith("blackwhite") and label == "grep -F -c":
        count = int(read_lines(out / "grep.txt")[0])
        if count != len(target(1)):
            problems.append(f"grep counts {count} lines vs quillon {len(target(1))}")
    elif command.startswith("blackwhite"):
        for k in (0, 1):
            same(f"rg.{k}", target(k), read_lines(out / f"rg.{k}.txt"))
    elif command == "random":
        peer = sorted(line for k in range(256) for line in read_lines(out / f"awk.{k}.txt"))
        mine = sorted(line for k in range(257) for line in target(k))
        source_lines = sorted(read_lines(source))
        same("all awk files (sorted) against the source", source_lines, peer)
        same("all targets (sorted) against the source", source_lines, mine)
    elif command == "prepare":
        cut = read_lines(out / "cut.txt")
        # with three "/" the part before the third is never empty, so such lines go to target 1
        wanted = [c for line, c in zip(read_lines(source), cut) if line.count(b"/") >= 3]
        same("cut on lines with three '/'", target(1), wanted)
    elif command in ("md5", "qlhash"):
        same("python", target(1), read_lines(out / "py.txt"))
    elif command == "stata-many":
        mine = stata_counts(targets("report"))
        theirs = {}
        for line in read_lines(out / "awk.stata.txt"):
            k, n, b = line.split(b"\t")
            theirs[int(k)] = (int(n), int(b))
        if mine != theirs:
            problems.append(f"awk counts {theirs} vs report {mine}")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("commands", nargs="*", default=DEFAULT, metavar="COMMAND",
                        help="commands to time; `wildcard` stands for the wildcard rows "
                             "with their substring partners")
    parser.add_argument("--size", default="1G", help="sample size for make_sample.py")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default="/tmp/quillon-bench", help="folder for the sample")
    parser.add_argument("--out", default="/dev/shm/quillon-bench-out" if Path("/dev/shm").is_dir()
                        else "/tmp/quillon-bench/out",
                        help="folder for the outputs (tmpfs keeps disk write-back out of the figures)")
    parser.add_argument("--cli", default=str(ROOT / "build" / "src" / "cli" / "quillon-cli"))
    parser.add_argument("--no-peers", action="store_true", help="time quillon-cli and the floors only")
    parser.add_argument("--peer-runs", type=int,
                        help="runs that include the peers, the first ones (default: all)")
    parser.add_argument("--check", action="store_true",
                        help="run each peer and quillon-cli once on the first --check-lines lines "
                             "and compare their outputs")
    parser.add_argument("--check-lines", type=int, default=20000)
    args = parser.parse_args()
    groups = {"wildcard": WILDCARD, "compressed": list(COMPRESSED), "hosts": HOSTS,
              "compressed-outputs": list(OUTPUT_ENDINGS)}
    args.commands = [c for name in args.commands for c in groups.get(name, [name])]

    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    sample = work / f"sample-{args.size}.txt"
    if not sample.exists():
        print(f"generating {sample} ...", file=sys.stderr)
        partial = sample.with_suffix(".part")
        subprocess.run([sys.executable, str(BENCH / "make_sample.py"), "--size", args.size,
                        "-o", str(partial)], check=True)
        partial.rename(sample)  # an interrupted run leaves no short sample behind

    out = Path(args.out)
    names = work / "names.txt"
    names.write_text("".join(f"{out}/t.{k}.txt\n" for k in range(257)))
    names_of = {}
    for name, (ending, _) in OUTPUT_ENDINGS.items():
        names_of[name] = work / f"names{ending}"
        names_of[name].write_text("".join(f"{out}/t.{k}{ending}\n" for k in range(257)))
    fields = {"masks30": str(BENCH / "masks" / "default-30.txt"),
              "masks255": str(BENCH / "masks" / "endings-255.txt")}
    # The wildcard masks and their substring partners, written beside the sample.
    written = {"http": ["http://", "https://www."], "wildhttp": ["http://*", "https://www.*"],
               "comnet": [".com/", ".net/"], "wildcomnet": ["*.[cn][oe][mt]/*"]}
    for field, source in (("wild30", "masks30"), ("wild255", "masks255")):
        with open(fields[source], encoding="utf-8") as f:
            written[field] = ["*" + m + "*" for m in f.read().splitlines()]
    for field, masks in written.items():
        path = work / f"masks-{field}.txt"
        path.write_text("".join(m + "\n" for m in masks), encoding="utf-8")
        fields[field] = str(path)
    for name in HOSTS:
        count = name.removeprefix("blackwhite-hosts")
        path = work / f"hosts-{count}.txt"
        fields["hosts" + count] = str(path)
        if name in args.commands and not path.exists():
            print(f"writing {path} ...", file=sys.stderr)
            partial = path.with_suffix(".part")
            subprocess.run([sys.executable, str(BENCH / "make_host_list.py"), count,
                            "-o", str(partial)], check=True)
            partial.rename(path)

    def clean(source):
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        for report in source.parent.glob(source.name + ".stata.method*.txt"):
            report.unlink()

    def quillon_argv(name, source):
        extra = [a.format(**fields) for a in COMMANDS[name]]
        command = name if name.startswith("stata") else name.split("-")[0]
        return [args.cli, command, "--names", str(names_of.get(name, names)), *extra, str(source)]

    def masks_of(name):
        extra = [a.format(**fields) for a in COMMANDS[name]]
        return extra[extra.index("--masks") + 1] if "--masks" in extra else fields["masks30"]

    def source_of(name):
        """The sample, or for a compressed row the sample compressed (written once)."""
        if name not in COMPRESSED:
            return sample
        ending, compressor = COMPRESSED[name]
        packed = sample.with_name(sample.name + ending)
        if not packed.exists():
            print(f"writing {packed} ...", file=sys.stderr)
            partial = packed.with_suffix(".part")
            with open(partial, "wb") as f:
                subprocess.run(compressor + [str(sample)], stdout=f, check=True)
            partial.rename(packed)
        return packed

    if args.check:
        args.commands = [c for c in args.commands if c not in COMPRESSED]
        sys.exit(check(args, sample, out, clean, quillon_argv, masks_of))

    size = sample.stat().st_size
    # Small reads: a child's peak memory counts this process's image from before its exec.
    with open(sample, "rb") as f:
        lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))

    def row(label, t, cp, peak=None, ratio=None):
        print(f"{label:<24}{t:>10.3f}{size / t / 1e6:>9.0f}{lines / t / 1e6:>10.2f}{t / cp:>8.2f}"
              + (f"{peak:>10.1f}" if peak is not None else "")
              + (f"{ratio:>8.2f}" if ratio is not None else ""), flush=True)

    peer_runs = args.runs if args.peer_runs is None else args.peer_runs
    print(f"sample: {sample} ({size / 1e6:.0f} MB, {lines / 1e6:.2f} million lines), "
          f"{args.runs} runs ({peer_runs} with peers), outputs in {out}")
    print(f"{'command':<24}{'median s':>10}{'MB/s':>9}{'Mlines/s':>10}{'x cp':>8}{'peak MiB':>10}"
          f"{'x peer':>8}")
    floors = {"cat": [], "cp": []}
    for name in args.commands:
        command = name.removesuffix("-255")
        source = source_of(name)
        argv = quillon_argv(name, source)
        steps = {} if args.no_peers or name in OUTPUT_ENDINGS else peers(command, source,
                                                                         masks_of(name), out)
        if name in OUTPUT_ENDINGS and not args.no_peers:
            # The plain many alone, then with the compressor over its outputs: the job done
            # in two steps.
            plain = quillon_argv("many", source)
            steps["many (plain)"] = [(plain, None)]
            for compressor in OUTPUT_ENDINGS[name][1]:
                if shutil.which(compressor[0]):
                    steps[f"many + {' '.join(compressor[:2])}"] = [
                        (plain, None),
                        (["sh", "-c", shlex.join(compressor) + f' "{out}"/t.*.txt'], None)]
        times, peaks, cps = [], [], []
        peer_times = collections.defaultdict(list)
        peer_peaks = collections.defaultdict(list)
        for r in range(args.runs):
            clean(sample)
            with open(os.devnull, "wb") as null:
                floors["cat"].append(run(["cat", str(sample)], stdout=null)[0])
            clean(sample)
            cps.append(run(["cp", str(sample), str(out / "copy")])[0])
            floors["cp"].append(cps[-1])
            if r < peer_runs:
                for label, peer_steps in steps.items():
                    clean(sample)
                    wall, peak = run_steps(peer_steps)
                    peer_times[label].append(wall)
                    peer_peaks[label].append(peak)
            clean(sample)
            wall, peak = run(argv)
            times.append(wall)
            peaks.append(peak)
        t = statistics.median(times)
        cp = statistics.median(cps)
        medians = {label: statistics.median(v) for label, v in peer_times.items()}
        row(name, t, cp, max(peaks), t / min(medians.values()) if medians else None)
        if name in OUTPUT_ENDINGS:
            # The last run's outputs are still there: their size beside the plain ones.
            written = sum(f.stat().st_size for f in out.glob("t.*"))
            print(f"{'':<4}outputs of {name}: {written / 1e6:.1f} MB", flush=True)
        for label, pt in medians.items():
            row(f"{name} [{label}]", pt, cp, max(peer_peaks[label]))
    clean(sample)
    for floor, values in floors.items():
        row(floor, statistics.median(values), statistics.median(floors["cp"]))


def check(args, sample, out, clean, quillon_argv, masks_of):
    """Runs every peer and quillon-cli on a small sample; 1 when an output disagrees."""
    small = Path(args.work) / f"check-{args.check_lines}.txt"
    with open(sample, "rb") as src, open(small, "wb") as dst:
        for _, line in zip(range(args.check_lines), src):
            dst.write(line)
    print(f"check sample: {small} (first {args.check_lines} lines of {sample.name})")
    failed = False
    for name in args.commands:
        command = name.removesuffix("-255")
        for label, steps in peers(command, small, masks_of(name), out).items():
            clean(small)
            run(quillon_argv(name, small))
            run_steps(steps)
            report = Path(f"{small}.stata.method1.txt")
            targets = lambda k: report if k == "report" else out / f"t.{k}.txt"
            problems = compare_outputs(command, label, small, out, targets)
            failed |= bool(problems)
            print(f"{'MISMATCH' if problems else 'OK':<9}{name} [{label}]")
            for problem in problems:
                print(f"    {problem}")
    clean(small)
    small.unlink()
    return 1 if failed else 0


if __name__ == "__main__":
    main()
