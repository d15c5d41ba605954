#!/usr/bin/env python3
"""Writes the two products the benchmark uses besides the demo: the demo product with a
content library of many small files, and with a content library of one big file. The files
are pseudo-random (they do not compress, like recorded samples) and the same on every run.

usage: scale_products.py DEMO-PRODUCT-FOLDER OUTDIR
       writes OUTDIR/many-files/Aurelex and OUTDIR/one-big-file/Aurelex
"""

import random
import shutil
import sys
from pathlib import Path

MANY_FILES, SMALL_SIZE, PER_FOLDER = 5000, 16 * 1024, 250
BIG_SIZE = 300 * 1024 * 1024


def write_random(path, size, seed):
    rng = random.Random(seed)
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as f:
        for offset in range(0, size, 1 << 20):
            f.write(rng.randbytes(min(1 << 20, size - offset)))


def product(demo, out, name, files):
    """Copies the demo product and adds the library; a finished earlier copy is kept."""
    folder = out / name / "Aurelex"
    done = out / name / ".complete"
    if done.exists():
        return folder
    shutil.rmtree(out / name, ignore_errors=True)
    shutil.copytree(demo, folder, symlinks=True)
    shutil.rmtree(folder / "ContentLibrary", ignore_errors=True)
    for relative, size in files:
        write_random(folder / "ContentLibrary" / relative, size, relative)
    done.touch()
    return folder


def main(demo, outdir):
    out = Path(outdir)
    many = [(f"Samples/Kit {i // PER_FOLDER + 1:02d}/Hit {i % PER_FOLDER + 1:03d}.smp", SMALL_SIZE)
            for i in range(MANY_FILES)]
    print(product(Path(demo), out, "many-files", many))
    print(product(Path(demo), out, "one-big-file", [("Samples/Grand Piano.smp", BIG_SIZE)]))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: scale_products.py DEMO-PRODUCT-FOLDER OUTDIR")
    main(*sys.argv[1:])
