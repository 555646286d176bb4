#!/usr/bin/env python3
"""Writes files of sizes around the edges of SHA-256's 64-byte blocks, of the
download's 10240-byte chunks and of the file check's 64 KiB re-read buffer,
and their digests as `sha256sum` gives them (the oracle), in OUTDIR:

    OUTDIR/<size>.bin     reproducible bytes
    OUTDIR/expected.txt   sha256sum's output over them: "<hex>  <size>.bin"

    sha256_cases.py OUTDIR
"""
import os
import random
import subprocess
import sys

EDGES = [64, 128, 10240, 65536, 1 << 20]
SIZES = sorted({0, 1, 3, 55, 56, 57, 111, 112, 119, 120, 3 * (1 << 20) + 7} |
               {edge + d for edge in EDGES for d in (-1, 0, 1)})


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    names = []
    for size in SIZES:
        name = "%d.bin" % size
        with open(os.path.join(out, name), "wb") as f:
            f.write(random.Random(size).randbytes(size))
        names.append(name)
    digests = subprocess.run(["sha256sum", "--", *names], cwd=out, check=True,
                             capture_output=True).stdout
    with open(os.path.join(out, "expected.txt"), "wb") as f:
        f.write(digests)
    return 0


if __name__ == "__main__":
    sys.exit(main())
