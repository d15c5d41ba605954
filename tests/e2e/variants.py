"""Writes the payload archives the end-to-end tests need, derived from the demo product's.
usage: python3 tests/e2e/variants.py DEMO.zip DEMO-WITH-LIBRARY.zip OUTDIR"""

import io
import sys
import zipfile
from pathlib import Path


def write_if_changed(path, data):
    """Leaves an unchanged archive alone, so its installer is not built again."""
    if not path.exists() or path.read_bytes() != data:
        path.write_bytes(data)


def derive(source, target, remove=(), replace=None, extra=None):
    replace = replace or {}
    out = io.BytesIO()
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(out, "w") as dst:
        for info in src.infolist():
            if info.filename in remove:
                continue
            data = replace.get(info.filename, src.read(info.filename))
            dst.writestr(info, data)
        for name, data in (extra or {}).items():
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            dst.writestr(info, data)
    write_if_changed(target, out.getvalue())


def with_backslashes(source, target):
    """The archive as Windows PowerShell's Compress-Archive writes it: backslashes in the entry
    names and no entries for folders."""
    out = io.BytesIO()
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as dst:
        for info in src.infolist():
            if not info.filename.endswith("/"):
                copy = zipfile.ZipInfo(info.filename.replace("/", "\\"), date_time=info.date_time)
                copy.external_attr = info.external_attr
                dst.writestr(copy, src.read(info))
    write_if_changed(target, out.getvalue())


def renamed(source, target, name):
    """The product under another name: entry names, the name entry and nothing else."""
    out = io.BytesIO()
    with zipfile.ZipFile(source) as src, zipfile.ZipFile(out, "w") as dst:
        for info in src.infolist():
            data = name.encode() if info.filename == "metaData/productName.txt" else src.read(info)
            copy = zipfile.ZipInfo(info.filename.replace("Aurelex", name), date_time=info.date_time)
            copy.external_attr, copy.create_system = info.external_attr, info.create_system
            dst.writestr(copy, data, compress_type=info.compress_type)
    write_if_changed(target, out.getvalue())


def main(demo, demo_with_library, outdir):
    out = Path(outdir)
    out.mkdir(parents=True, exist_ok=True)
    variants = {
        "no-version": dict(remove={"metaData/version.txt"}),
        "no-name-no-version": dict(remove={"metaData/productName.txt", "metaData/version.txt"}),
        "no-logo": dict(remove={"metaData/logo.svg"}),
        "bad-logo": dict(replace={"metaData/logo.svg": b"this is not an image"}),
        "no-vst3-64": dict(remove={"VST3 64bit/Aurelex.vst3"}),
    }
    for name, how in variants.items():
        derive(demo, out / f"{name}.zip", **how)

    with_backslashes(demo_with_library, out / "backslash-names.zip")
    renamed(demo, out / "non-ascii-name.zip", "Ørbit Sÿnth")
    write_if_changed(out / "not-a-zip.zip", b"This file is not a ZIP archive.\n" * 10)
    write_if_changed(out / "demo.zip", Path(demo).read_bytes())
    write_if_changed(out / "with-library.zip", Path(demo_with_library).read_bytes())


if __name__ == "__main__":
    main(*sys.argv[1:4])
