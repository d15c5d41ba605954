"""Writes the payload archives the end-to-end tests need, derived from the demo product's.
usage: python3 tests/e2e/variants.py DEMO.zip DEMO-WITH-LIBRARY.zip OUTDIR"""

import sys
import zipfile
from pathlib import Path


def derive(source, target, remove=(), replace=None):
    replace = replace or {}
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(target, "w") as dst:
        for info in src.infolist():
            if info.filename in remove:
                continue
            data = replace.get(info.filename, src.read(info.filename))
            dst.writestr(info, data)


def main(demo, demo_with_library, outdir):
    out = Path(outdir)
    out.mkdir(parents=True, exist_ok=True)
    variants = {
        "no-version": dict(remove={"metaData/version.txt"}),
        "no-name-no-version": dict(remove={"metaData/productName.txt", "metaData/version.txt"}),
        "no-logo": dict(remove={"metaData/logo.svg"}),
        "bad-logo": dict(replace={"metaData/logo.svg": b"this is not an image"}),
        "no-vst3-64": dict(remove={"VST3 64bit/Aurelex.vst3"}),
        "escape": dict(replace={}),
    }
    for name, how in variants.items():
        derive(demo, out / f"{name}.zip", **how)

    # An entry that tries to leave the bundle folder it is installed into.
    with zipfile.ZipFile(out / "escape.zip", "a") as z:
        z.writestr("AAX/Aurelex.aaxplugin/../../escape.txt", b"must never be written")

    (out / "not-a-zip.zip").write_bytes(b"This file is not a ZIP archive.\n" * 10)
    (out / "demo.zip").write_bytes(Path(demo).read_bytes())
    (out / "with-library.zip").write_bytes(Path(demo_with_library).read_bytes())


if __name__ == "__main__":
    main(*sys.argv[1:4])
