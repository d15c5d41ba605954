#!/usr/bin/env python3
"""Checks a product folder and packs it into the payload ZIP that the installer carries.

usage: pack_payload.py check FOLDER
       pack_payload.py pack FOLDER OUT.zip
       pack_payload.py product-name ZIP

The archive is deterministic: the same folder always gives the same bytes. Entry names are
relative to FOLDER, every directory has its own entry ("name/") ahead of its contents, and
symbolic links are stored as links (the entry's data is the link text), never followed.
"""

import argparse
import os
import stat
import sys
import tempfile
import unicodedata
import zipfile

TIMESTAMP = (2020, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644
DIR_MODE = 0o40755
LINK_MODE = 0o120777
MSDOS_DIRECTORY = 0x10
UNIX = 3
CHUNK = 1 << 20

REQUIRED_TEXT = ("metaData/productName.txt", "metaData/productNameAdd.txt",
                 "metaData/version.txt", "metaData/license.txt")
# Optional plug-in folders and the file each must hold when it is there; {} is the product name.
OPTIONAL_FORMATS = (("VST 32bit", "{}.dll"), ("VST 64bit", "{}.dll"), ("VST3 32bit", "{}.vst3"))


def show(rel: str) -> str:
    """A path for a message; odd characters (a stray newline in a name, say) made visible."""
    return rel if rel.isprintable() else repr(rel)


def walk(folder: str):
    """Yields (relative path with "/" separators, lstat result) for everything below folder,
    parents before children, in archive order. Links to directories are not entered."""
    def visit(rel_parts):
        path = os.path.join(folder, *rel_parts)
        with os.scandir(path) as it:
            names = sorted(e.name for e in it)
        for name in names:
            parts = rel_parts + [name]
            st = os.lstat(os.path.join(folder, *parts))
            yield "/".join(parts), st
            if stat.S_ISDIR(st.st_mode):
                yield from visit(parts)
    yield from visit([])


def link_problem(folder: str, rel: str) -> str:
    """Returns why the link at rel is not acceptable, or "" if it is fine."""
    target = os.readlink(os.path.join(folder, *rel.split("/")))
    if not target:
        return "is a symbolic link with an empty target"
    if os.path.isabs(target) or target.startswith(("/", "\\")) or target[1:2] == ":":  # C:...
        return f"is a symbolic link to an absolute path ({target})"
    # The installer recreates the link from its text, so judge the text first ...
    parent = rel.split("/")[:-1]
    for part in target.replace("\\", "/").split("/"):
        if part == "..":
            if not parent:
                return f"is a symbolic link that points outside the product folder ({target})"
            parent.pop()
        elif part not in ("", "."):
            parent.append(part)
    # ... then where it really ends up here, through any other links on the way.
    root = os.path.realpath(folder)
    resolved = os.path.realpath(os.path.join(folder, *rel.split("/")))
    if os.path.commonpath([root, resolved]) != root:
        return f"is a symbolic link that points outside the product folder ({target})"
    if not os.path.exists(resolved):
        return f"is a symbolic link to something that does not exist ({target})"
    return ""


def check(folder: str):
    """Returns (product name or None, list of error lines) for a product folder."""
    if not os.path.isdir(folder):
        return None, ["not a folder"]
    errors = []

    def read_text(rel):
        path = os.path.join(folder, *rel.split("/"))
        if not os.path.isfile(path):
            errors.append(f"missing {show(rel)}")
            return None
        with open(path, "rb") as f:
            data = f.read()
        try:
            text = data.decode("utf-8-sig")
        except UnicodeDecodeError:
            errors.append(f"{rel} is not UTF-8 text")
            return None
        if not text.strip():
            errors.append(f"{rel} is empty")
            return None
        return text

    texts = {rel: read_text(rel) for rel in REQUIRED_TEXT}
    if not os.path.isfile(os.path.join(folder, "metaData", "logo.svg")):
        errors.append("missing metaData/logo.svg")

    name = texts["metaData/productName.txt"]
    if name is not None and ("/" in name or "\\" in name or name.strip() in (".", "..")):
        errors.append(f"metaData/productName.txt: {show(name)} cannot be used as a file name")
        name = None

    if name is not None:
        rel = f"VST3 64bit/{name}.vst3"
        if not os.path.isfile(os.path.join(folder, "VST3 64bit", f"{name}.vst3")):
            errors.append(f"missing {show(rel)}")
        for sub, pattern in OPTIONAL_FORMATS:
            if os.path.isdir(os.path.join(folder, sub)):
                fname = pattern.format(name)
                if not os.path.isfile(os.path.join(folder, sub, fname)):
                    errors.append(f"missing {show(sub + '/' + fname)}")
        bundle = f"AAX/{name}.aaxplugin"
        bundle_path = os.path.join(folder, "AAX", f"{name}.aaxplugin")
        has_file = (os.path.isdir(bundle_path) and not os.path.islink(bundle_path)
                    and any(stat.S_ISREG(st.st_mode) for _, st in walk(bundle_path)))
        if not has_file:
            errors.append(f"missing {show(bundle + '/')} (no file below it)")

    for rel, st in walk(folder):
        if stat.S_ISLNK(st.st_mode):
            problem = link_problem(folder, rel)
            if problem:
                errors.append(f"{show(rel)} {problem}")
        elif not (stat.S_ISREG(st.st_mode) or stat.S_ISDIR(st.st_mode)):
            errors.append(f"{show(rel)} is neither a file, a folder nor a symbolic link")
    return name, errors


def entry(name: str, mode: int) -> zipfile.ZipInfo:
    info = zipfile.ZipInfo(name, date_time=TIMESTAMP)
    info.create_system = UNIX
    info.external_attr = mode << 16
    return info


def pack(folder: str, out: str) -> None:
    """Writes the archive for folder to out, through a temporary file next to it."""
    out_dir = os.path.dirname(os.path.abspath(out))
    fd, tmp = tempfile.mkstemp(prefix=".pack-", suffix=".zip.tmp", dir=out_dir)
    try:
        with os.fdopen(fd, "wb") as raw, zipfile.ZipFile(raw, "w", allowZip64=True) as zf:
            for rel, st in walk(folder):
                path = os.path.join(folder, *rel.split("/"))
                if stat.S_ISDIR(st.st_mode):
                    info = entry(rel + "/", DIR_MODE)
                    info.external_attr |= MSDOS_DIRECTORY
                    zf.writestr(info, b"", compress_type=zipfile.ZIP_STORED)
                elif stat.S_ISLNK(st.st_mode):
                    info = entry(rel, LINK_MODE)
                    zf.writestr(info, os.readlink(path).encode("utf-8"),
                                compress_type=zipfile.ZIP_STORED)
                else:
                    info = entry(rel, FILE_MODE)
                    info.compress_type = zipfile.ZIP_DEFLATED
                    info._compresslevel = 9      # ZipFile.open() takes no level for a ZipInfo
                    info.file_size = st.st_size  # lets open() choose zip64 up front
                    with open(path, "rb") as src, zf.open(info, "w") as dst:
                        while chunk := src.read(CHUNK):
                            dst.write(chunk)
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(tmp, 0o666 & ~mask)
        os.replace(tmp, out)
    except BaseException:
        try:
            os.remove(tmp)
        except OSError:
            pass
        raise


def safe_file_name(text: str) -> str:
    text = unicodedata.normalize("NFC", text.strip())
    kept = "".join(c for c in text if c.isalnum() or c in " -_.")
    kept = " ".join(kept.split()).strip(" .")
    return kept


def product_name(zip_path: str) -> str:
    """The product name stored in a payload archive, safe for a file name, else "Product"."""
    try:
        with zipfile.ZipFile(zip_path) as zf:
            for info in zf.infolist():
                if info.filename.replace("\\", "/").lower() == "metadata/productname.txt":
                    with zf.open(info) as f:
                        data = f.read(4096)
                    name = safe_file_name(data.decode("utf-8-sig", errors="replace"))
                    return name or "Product"
    except Exception:  # anything unreadable falls back to the default name
        pass
    return "Product"


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description="Check and pack a product folder.")
    sub = ap.add_subparsers(dest="command", required=True)
    p = sub.add_parser("check", help="check a product folder's layout")
    p.add_argument("folder", metavar="FOLDER")
    p = sub.add_parser("pack", help="check, then write a deterministic ZIP of the folder")
    p.add_argument("folder", metavar="FOLDER")
    p.add_argument("out", metavar="OUT.zip")
    p = sub.add_parser("product-name", help="print the product name stored in a ZIP")
    p.add_argument("zip", metavar="ZIP")
    args = ap.parse_args(argv)

    if args.command == "product-name":
        sys.stdout.buffer.write(product_name(args.zip).encode("utf-8") + b"\n")
        return 0

    try:
        name, errors = check(args.folder)
        if not errors and args.command == "pack":
            out = os.path.realpath(args.out)
            root = os.path.realpath(args.folder)
            if os.path.commonpath([root, out]) == root:
                errors.append(f"{args.out}: the archive cannot go inside the product folder")
        for e in errors:
            print(f"{args.folder}: {e}", file=sys.stderr)
        if errors:
            return 1
        if args.command == "check":
            print(f"{args.folder}: ok ({name})")
        else:
            pack(args.folder, args.out)
            print(f"{args.out}: packed {args.folder}")
        return 0
    except OSError as e:
        print(f"pack_payload: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
