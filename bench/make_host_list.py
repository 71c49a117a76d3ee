#!/usr/bin/env python3
"""Writes a list of host names for the black and white list rows of bench/compare.py.

    bench/make_host_list.py COUNT -o FILE [--seed SEED]

The first COUNT different host names of 5 to 30 bytes, in the order they first turn up in the
lines that bench/make_sample.py generates with the same seed (so the most popular come first, and
a list of a size matches about as many lines of the sample as a list of that many names taken from
real traffic would): the host of each line, after the scheme and before a port, path or query,
as the line writes it ("www." included). A list longer than the distinct names of the sample
takes names from the lines the generator makes after the sample's end, which the sample lacks.
"""

import argparse
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from make_sample import Sample  # noqa: E402

HOST = re.compile(r"(?:[a-z]+:)?(?://)?([^/:?#\s]+)")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("count", type=int)
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("--seed", type=int, default=1213, help="make_sample.py's seed")
    args = parser.parse_args()
    sample = Sample(args.seed)
    seen = {}
    while len(seen) < args.count:
        for line in sample.lines(10_000):
            found = HOST.match(line)
            if found and 5 <= len(found.group(1).encode()) <= 30:
                seen.setdefault(found.group(1), None)
                if len(seen) == args.count:
                    break
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("".join(name + "\n" for name in seen))


if __name__ == "__main__":
    main()
