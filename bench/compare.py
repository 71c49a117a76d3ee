#!/usr/bin/env python3
"""Times quillon-cli commands on a large sample beside the floors.

For every command the runs alternate: `cat SOURCE > /dev/null`, `cp SOURCE` into
the output folder, then quillon-cli, so that drift of a shared machine hits all
three alike. Outputs are removed between runs, outside the timing. Prints the
median wall time, MB/s, million lines/s, the ratio to cp and the peak memory.

    bench/compare.py                         # 1 GiB sample in /tmp/quillon-bench
    bench/compare.py --size 100M --runs 5 random many
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SHARED_BENCH = ROOT.parent / "shared" / "bench"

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
}
DEFAULT = ["random", "many", "single", "blackwhite", "many-255", "blackwhite-255",
           "prepare", "md5", "qlhash", "stata-many"]


def run(argv, stdout=subprocess.DEVNULL):
    """Wall seconds and peak resident MiB of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed: {err}")
    return wall, usage.ru_maxrss / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("commands", nargs="*", default=DEFAULT, metavar="COMMAND")
    parser.add_argument("--size", default="1G", help="sample size for make-urls.py")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default="/tmp/quillon-bench", help="folder for the sample")
    parser.add_argument("--out", default="/dev/shm/quillon-bench-out" if Path("/dev/shm").is_dir()
                        else "/tmp/quillon-bench/out",
                        help="folder for the outputs (tmpfs keeps disk write-back out of the figures)")
    parser.add_argument("--cli", default=str(ROOT / "build" / "src" / "cli" / "quillon-cli"))
    parser.add_argument("--shared", default=str(SHARED_BENCH), help="folder of make-urls.py")
    args = parser.parse_args()

    work = Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    shared = Path(args.shared)
    sample = work / f"urls-{args.size}.txt"
    if not sample.exists():
        print(f"generating {sample} ...", file=sys.stderr)
        subprocess.run([sys.executable, str(shared / "make-urls.py"), "--size", args.size,
                        "-o", str(sample)], check=True)
    size = sample.stat().st_size
    with open(sample, "rb") as f:
        lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 24), b""))

    out = Path(args.out)
    names = work / "names.txt"
    names.write_text("".join(f"{out}/t.{k}.txt\n" for k in range(257)))
    fields = {"masks30": str(shared / "default-masks.txt"),
              "masks255": str(shared / "masks-255.txt")}

    def clean():
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        for report in sample.parent.glob(sample.name + ".stata.method*.txt"):
            report.unlink()

    print(f"sample: {sample} ({size / 1e6:.0f} MB, {lines / 1e6:.2f} million lines), "
          f"{args.runs} runs, outputs in {out}")
    print(f"{'command':<16}{'median s':>10}{'MB/s':>9}{'Mlines/s':>10}{'x cp':>8}{'peak MiB':>10}")
    floors = {"cat": [], "cp": []}
    for name in args.commands:
        command = name.removesuffix("-255")
        extra = [a.format(**fields) for a in COMMANDS[name]]
        argv = [args.cli, command, "--names", str(names), *extra, str(sample)]
        times, peaks, cps = [], [], []
        for _ in range(args.runs):
            clean()
            with open(os.devnull, "wb") as null:
                floors["cat"].append(run(["cat", str(sample)], stdout=null)[0])
            clean()
            cps.append(run(["cp", str(sample), str(out / "copy")])[0])
            floors["cp"].append(cps[-1])
            clean()
            wall, peak = run(argv)
            times.append(wall)
            peaks.append(peak)
        t = statistics.median(times)
        print(f"{name:<16}{t:>10.3f}{size / t / 1e6:>9.0f}{lines / t / 1e6:>10.2f}"
              f"{t / statistics.median(cps):>8.2f}{max(peaks):>10.1f}")
    clean()
    for floor, values in floors.items():
        t = statistics.median(values)
        print(f"{floor:<16}{t:>10.3f}{size / t / 1e6:>9.0f}{lines / t / 1e6:>10.2f}"
              f"{t / statistics.median(floors['cp']):>8.2f}")


if __name__ == "__main__":
    main()
