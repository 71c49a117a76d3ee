#!/usr/bin/env python3
"""Writes mask lists that defeat a filter on the masks' first bytes, for the
substring scanner measurements in bench/README.md.

    bench/make-mask-lists.py SAMPLE OUTDIR

SAMPLE is a bench/make_sample.py sample. Writes into OUTDIR:
  words-100.txt     100 common English words (many occur inside the addresses'
                    paths and names, and begin like much of the text);
  hosts-1000.txt    the 1,000 and 20,000 most frequent host names of the
  hosts-20000.txt   sample's first 2 million lines, four in five of them
                    beginning with "www." (no slash: a mask matches the host
                    anywhere in a line).
"""

import collections
import re
import sys
from pathlib import Path

WORDS = """
the be to of and a in that have it for not on with he as you do at this but his
by from they we say her she or an will my one all would there their what so up
out if about who get which go me when make can like time no just him know take
people into year your good some could them see other than then now look only
come its over think also back after use two how our work first well way even new
want because any these give day most us is
""".split()


def main():
    sample, outdir = Path(sys.argv[1]), Path(sys.argv[2])
    outdir.mkdir(parents=True, exist_ok=True)
    assert len(WORDS) == 100, len(WORDS)
    (outdir / "words-100.txt").write_text("\n".join(WORDS) + "\n")

    counts = collections.Counter()
    host = re.compile(rb"(?:https?://)?([^/:?#\s]+)")
    with sample.open("rb") as lines:
        for number, line in enumerate(lines):
            if number >= 2_000_000:
                break
            found = host.match(line)
            if found:
                counts[found.group(1)] += 1
    ranked = [name for name, _ in counts.most_common()]
    www = [name for name in ranked if name.startswith(b"www.")]
    other = [name for name in ranked if not name.startswith(b"www.")]
    for size in (1000, 20000):
        chosen = www[: size * 4 // 5] + other[: size - size * 4 // 5]
        assert len(chosen) == size, (size, len(chosen))
        (outdir / f"hosts-{size}.txt").write_bytes(b"\n".join(chosen) + b"\n")


if __name__ == "__main__":
    main()
