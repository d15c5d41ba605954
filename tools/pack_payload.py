#!/usr/bin/env python3
"""Checks a product folder or a ready payload ZIP and packs the payload that the installer carries.

usage: pack_payload.py check FOLDER|ZIP
       pack_payload.py pack FOLDER OUT.zip
       pack_payload.py prepare ZIP OUT.zip
       pack_payload.py embedded PROGRAM.exe ZIP
       pack_payload.py product-name ZIP

A folder and a ZIP are checked by the same rules, with the same messages, as the installer will
read them. `prepare` writes the archive to embed to OUT and prints its path: the ZIP's content
repacked as its folder would be packed. Anything the ZIP's writer chose (ZIP64 records, bytes in
front of the archive, extra fields, data descriptors, a code page for its names) is left behind.
`embedded` checks that a built program holds the archive's bytes, in order.

Packed archives are deterministic: the same content always gives the same bytes. Entry names
are relative with "/" separators and UTF-8, every directory has its own entry ("name/") ahead of
its contents, and symbolic links are stored as links (the entry's data is the link text). They
are written the way the installer reads archives: 32-bit sizes and offsets only, no extra
fields, the first entry at the first byte.
"""

import argparse
import io
import os
import re
import stat
import struct
import sys
import tempfile
import unicodedata
import zipfile
import zlib

TIMESTAMP = (2020, 1, 1, 0, 0, 0)
FILE_MODE = 0o100644
DIR_MODE = 0o40755
LINK_MODE = 0o120777
MSDOS_DIRECTORY = 0x10
UNIX = 3
CHUNK = 1 << 20
# The piece size the build splits the archive into (cmake/EmbedBinary.cmake).
EMBED_CHUNK = 1_000_000
# The installer's archive reader takes 32-bit sizes and offsets (all ones marks a ZIP64 value it
# cannot follow) and knows only these methods.
ZIP32_LIMIT = 0xFFFFFFFF
MAX_ENTRIES = 0xFFFF
READABLE_METHODS = {zipfile.ZIP_STORED: "stored", zipfile.ZIP_DEFLATED: "deflated"}
UTF8_NAME = 0x800
# Where a name without the UTF-8 flag says nothing else, it is in the format's own code page.
DEFAULT_CODE_PAGE = "cp437"
# Systems whose archivers write names in the system's character set, UTF-8 today: Unix, OS X.
UTF8_HOSTS = {3: "Unix", 19: "OS X"}
UNICODE_PATH_FIELD = 0x7075

REQUIRED_TEXT = ("metaData/productName.txt", "metaData/productNameAdd.txt",
                 "metaData/version.txt", "metaData/license.txt")
LOGO = "metaData/logo.svg"
# Optional plug-in folders and the file each must hold when it is there; {} is the product name.
OPTIONAL_FORMATS = (("VST 32bit", "{}.dll"), ("VST 64bit", "{}.dll"))
# The VST3 folders, whether each is required, and the folder of its code inside a bundle. Each
# holds the plug-in as one file {}.vst3 or as a bundle folder {}.vst3/ with the library
# Contents/<code folder>/{}.vst3 (a bundle may hold both architectures).
VST3_FORMATS = (("VST3 64bit", True, "x86_64-win"), ("VST3 32bit", False, "x86-win"))
# Targets installed as whole folders: every sub-folder needs its own entry before its contents.
FOLDER_ITEMS = ("AAX/{}.aaxplugin/", "ContentLibrary/", "VST3 64bit/{}.vst3/", "VST3 32bit/{}.vst3/")


def show(rel: str) -> str:
    """A path for a message; odd characters (a stray newline in a name, say) made visible."""
    return rel if rel.isprintable() else repr(rel)


def components(name: str):
    return name.rstrip("/").split("/")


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


def link_text_problem(rel: str, target: str) -> str:
    """Why a link at rel with this text is not acceptable, judged on the text alone; "" if fine.
    The installer recreates the link from its text relative to the link's folder."""
    if not target:
        return "is a symbolic link with an empty target"
    if os.path.isabs(target) or target.startswith(("/", "\\")) or target[1:2] == ":":  # C:...
        return f"is a symbolic link to an absolute path ({target})"
    parent = rel.split("/")[:-1]
    for part in target.replace("\\", "/").split("/"):
        if part == "..":
            if not parent:
                return f"is a symbolic link that points outside the product folder ({target})"
            parent.pop()
        elif part not in ("", "."):
            parent.append(part)
    return ""


def resolve_link_text(rel: str, target: str) -> str:
    parts = rel.split("/")[:-1]
    for part in target.replace("\\", "/").split("/"):
        if part == "..":
            parts.pop()
        elif part not in ("", "."):
            parts.append(part)
    return "/".join(parts)


def program_text(data: bytes):
    """(text, "") as the installer reads a text entry, or (None, why it would not read it as
    written). The installer takes UTF-16 after a byte-order mark (either order, a last odd byte
    dropped) and UTF-8 with or without one; a NUL ends the text for it."""
    if data[:2] in (b"\xff\xfe", b"\xfe\xff"):
        units = data[2:2 + (len(data) - 2) // 2 * 2]
        try:
            text = units.decode("utf-16-le" if data[0] == 0xFF else "utf-16-be")
        except UnicodeDecodeError:
            return None, "is UTF-16 text with a broken character"
        if any(ord(c) > 0xFFFF for c in text):
            return None, ("is UTF-16 text with characters beyond U+FFFF, which the installer shows "
                          "as two wrong ones: save it as UTF-8")
    else:
        try:
            text = data.decode("utf-8-sig")
        except UnicodeDecodeError:
            return None, "is neither UTF-8 nor UTF-16 text with a byte-order mark"
    if "\0" in text:
        return None, "holds a NUL character: the installer reads the text only up to it"
    return text, ""


def equals_ignoring_case(a: str, b: str) -> bool:
    """The installer's name comparison: character by character, equal after upper-casing."""
    return len(a) == len(b) and all(x == y or x.upper() == y.upper() for x, y in zip(a, b))


# ==============================================================================
class FolderView:
    """A product folder, as the layout rules ask about it."""

    def __init__(self, folder):
        self.folder = folder

    def path(self, rel):
        return os.path.join(self.folder, *rel.split("/"))

    def read(self, rel):
        path = self.path(rel)
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def has_file(self, rel):
        return os.path.isfile(self.path(rel))

    def has_folder(self, rel):
        return os.path.isdir(self.path(rel))

    def has_file_below(self, prefix):
        path = self.path(prefix.rstrip("/"))
        return (os.path.isdir(path) and not os.path.islink(path)
                and any(stat.S_ISREG(st.st_mode) for _, st in walk(path)))

    def other_problems(self):
        root = os.path.realpath(self.folder)
        for rel, st in walk(self.folder):
            if stat.S_ISLNK(st.st_mode):
                target = os.readlink(self.path(rel))
                problem = link_text_problem(rel, target)
                if not problem:
                    # ... then where it really ends up here, through any other links on the way.
                    resolved = os.path.realpath(self.path(rel))
                    if os.path.commonpath([root, resolved]) != root:
                        problem = f"is a symbolic link that points outside the product folder ({target})"
                    elif not os.path.exists(resolved):
                        problem = f"is a symbolic link to something that does not exist ({target})"
                if problem:
                    yield f"{show(rel)} {problem}"
            elif not (stat.S_ISREG(st.st_mode) or stat.S_ISDIR(st.st_mode)):
                yield f"{show(rel)} is neither a file, a folder nor a symbolic link"


class ZipEntry:
    def __init__(self, info, name, code_page=""):
        self.info, self.name = info, name
        self.code_page = code_page  # what the name was converted from, when it was
        self.is_folder = name.endswith("/")
        self.is_link = not self.is_folder and (info.external_attr >> 28) & 0xF == 0xA


def unicode_path(info, raw: bytes):
    """The UTF-8 name an Info-ZIP Unicode Path field gives for a name stored as raw, or None.
    The field counts only while its checksum still matches the stored name."""
    extra = info.extra
    while len(extra) >= 4:
        tag, size = struct.unpack("<HH", extra[:4])
        field, extra = extra[4:4 + size], extra[4 + size:]
        if tag == UNICODE_PATH_FIELD and len(field) > 5 and field[0] == 1:
            if struct.unpack("<I", field[1:5])[0] == zlib.crc32(raw):
                try:
                    return field[5:].decode("utf-8")
                except UnicodeDecodeError:
                    return None
    return None


def converted_name(info):
    """(name, code page it was converted from or "", problem or "") for an entry: the name the
    repacked archive stores in UTF-8. A name without the UTF-8 flag is in the character set its
    archive declares: an Info-ZIP Unicode Path field, else UTF-8 when written on Unix or OS X,
    else CP437. It cannot be converted when the result holds control characters, or when CP437
    is declared but the bytes read as other text in UTF-8 (two readings, nothing to choose by)."""
    name, code_page = info.orig_filename, ""
    if not info.flag_bits & UTF8_NAME:
        raw = info.orig_filename.encode(DEFAULT_CODE_PAGE)  # zipfile read the bytes as CP437
        host = UTF8_HOSTS.get(info.create_system)
        if raw.isascii():
            name = raw.decode("ascii")
        elif unicode_path(info, raw) is not None:
            name, code_page = unicode_path(info, raw), "UTF-8 (Info-ZIP Unicode Path field)"
        elif host:
            try:
                name, code_page = raw.decode("utf-8"), f"UTF-8 (written on {host})"
            except UnicodeError:
                return None, "", (f"{show(raw.decode('utf-8', errors='replace'))}: the entry name is not "
                                  f"UTF-8, though written on {host}: its character set is unknown")
        else:
            name, code_page = raw.decode(DEFAULT_CODE_PAGE), "CP437"
            try:
                as_utf8 = raw.decode("utf-8")
                return None, "", (f"{show(name)}: the entry name has no UTF-8 flag but reads as UTF-8 "
                                  f"{show(as_utf8)}; it cannot be told which is meant: give the product "
                                  "folder, or a zip that marks its names as UTF-8")
            except UnicodeError:
                pass
    if any(unicodedata.category(c) == "Cc" for c in name):
        converted = f" once converted from {code_page}" if code_page else ""
        return None, "", (f"{show(name)}: the entry name holds control characters{converted}: Windows "
                          "makes no file of that name")
    return name, code_page, ""


class ZipView:
    """A payload archive, with each question answered the way the installer answers it once the
    archive is repacked: text entries found by name ignoring case, plug-in files and folder
    prefixes matched exactly."""

    def __init__(self, zf: zipfile.ZipFile):
        self.zf = zf
        self.entries = []
        self.name_problems = []
        self.needs_slashes = False
        for info in zf.infolist():
            name, code_page, problem = converted_name(info)
            if problem:
                self.name_problems.append(problem)
                continue
            self.needs_slashes |= "\\" in name
            self.entries.append(ZipEntry(info, name.replace("\\", "/"), code_page))

    def conversions(self):
        """One text for the names converted to UTF-8, by the character set they came from."""
        by_code_page = {}
        for e in self.entries:
            if e.code_page:
                by_code_page.setdefault(e.code_page, []).append(e.name)
        return ", ".join(f"{len(names)} from {code_page} ({show(names[0])}{' ...' if len(names) > 1 else ''})"
                         for code_page, names in by_code_page.items())

    def first(self, rel):
        return next((e for e in self.entries if not e.is_folder and equals_ignoring_case(e.name, rel)), None)

    def read(self, rel):
        e = self.first(rel)
        return self.zf.read(e.info) if e else None

    def has_file(self, rel):
        return any(e.name == rel and not e.is_folder for e in self.entries)

    def has_folder(self, rel):
        return any(e.name.startswith(rel) for e in self.entries)

    def has_file_below(self, prefix):
        return any(e.name.startswith(prefix) and not e.is_folder and not e.is_link for e in self.entries)

    def hint(self, rel):
        """A name the installer would not match letter for letter, if one is there."""
        e = next((e for e in self.entries if e.name != rel and equals_ignoring_case(e.name, rel)), None)
        return f" (the archive has {show(e.name)}: letter case must match)" if e else ""

    def other_problems(self):
        yield from self.name_problems
        names = {"/".join(components(e.name)[:i + 1]) for e in self.entries
                 for i in range(len(components(e.name)))}
        seen = {}
        for e in self.entries:
            parts = components(e.name)
            if e.name.startswith("/"):
                yield f"{show(e.name)}: an entry name may not start at the root"
                continue
            if re.match(r"[A-Za-z]:", e.name):
                yield f"{show(e.name)}: an entry name may not start with a drive"
                continue
            if ".." in parts:
                yield f"{show(e.name)}: an entry name may not hold '..'"
                continue
            key = e.name.rstrip("/").upper()
            if key in seen and not (e.is_folder and seen[key].is_folder):
                converted = " once the names are converted to UTF-8" if e.code_page or seen[key].code_page else ""
                yield (f"{show(e.name)}: a second entry named {show(seen[key].name)} to Windows "
                       f"(letter case aside){converted}; only one of them would be installed")
                continue
            seen.setdefault(key, e)
            if e.is_link:
                target = self.zf.read(e.info).decode("utf-8", errors="replace")
                problem = link_text_problem(e.name, target)
                if not problem and resolve_link_text(e.name, target) not in names:
                    problem = f"is a symbolic link to something that does not exist ({target})"
                if problem:
                    yield f"{show(e.name)} {problem}"

    def damage(self):
        """Every entry whose data does not read back as the archive describes it."""
        if len(self.zf.infolist()) > MAX_ENTRIES:
            yield (f"the archive has {len(self.zf.infolist()):,} entries: "
                   f"the installer reads at most {MAX_ENTRIES:,}")
        for e in self.entries:
            info = e.info
            if info.flag_bits & 0x1:
                yield f"{show(e.name)} is encrypted: the installer cannot read it"
                continue
            if info.compress_type not in READABLE_METHODS:
                yield (f"{show(e.name)} is compressed with method {info.compress_type}: "
                       "the installer reads only stored or deflated entries")
                continue
            if max(info.file_size, info.compress_size, info.header_offset) >= ZIP32_LIMIT:
                yield f"{show(e.name)} lies beyond 4 GB of archive: the installer cannot read it"
                continue
            problem = entry_damage(self.zf, info)
            if problem:
                yield f"{show(e.name)} is damaged ({problem})"

    def missing_folder_entries(self, product):
        """Folders inside folder targets that have no entry of their own ahead of their contents."""
        seen, missing = set(), []
        prefixes = [p.format(product) for p in FOLDER_ITEMS]
        for e in self.entries:
            prefix = next((p for p in prefixes if e.name.startswith(p)), None)
            if prefix is None:
                continue
            parts = components(e.name[len(prefix):])[:-1]
            for i in range(len(parts)):
                folder = prefix + "/".join(parts[:i + 1]) + "/"
                if folder not in seen:
                    missing.append(folder)
                    seen.add(folder)
            if e.is_folder:
                seen.add(e.name)
        return missing


def entry_damage(zf, info) -> str:
    """Reads an entry whole, as the installer does, and says what is wrong with it; "" if nothing."""
    size, crc = 0, 0
    try:
        with zf.open(info) as f:
            f._expected_crc = None  # the check below reports a mismatch in its own words
            while chunk := f.read(CHUNK):
                size += len(chunk)
                crc = zlib.crc32(chunk, crc)
    except (zlib.error, EOFError, zipfile.BadZipFile, OSError) as e:
        return f"cannot be decompressed: {e}"
    if size != info.file_size:
        return f"{size} bytes instead of {info.file_size}"
    if crc != info.CRC:
        return "checksum mismatch"
    return ""


# ==============================================================================
def vst3_form(view, sub, code, name):
    """("one file" or "a bundle ...", "") for the VST3 plug-in in folder sub, or (None, problem)."""
    hint = getattr(view, "hint", lambda rel: "")
    rel = f"{sub}/{name}.vst3"
    library = f"{rel}/Contents/{code}/{name}.vst3"
    is_file, is_bundle = view.has_file(rel), view.has_folder(rel + "/")
    if is_file and is_bundle:
        return None, (f"{show(rel)} is there both as a file and as a bundle folder: the installer "
                      "installs one of them, keep the one you mean")
    if is_file:
        return "one file", ""
    if is_bundle:
        if view.has_file(library):
            return f"a bundle (library {show(library[len(rel) + 1:])})", ""
        return None, (f"missing {show(library)}: the bundle {show(rel)}/ holds no library for {sub} "
                      f"(Contents/{code}/{show(name)}.vst3){hint(library)}")
    return None, f"missing {show(rel)}{hint(rel)} (one file, or a bundle folder holding Contents/{code}/{show(name)}.vst3)"


def check_layout(view, forms=None):
    """Returns (product name or None, list of error lines) for a folder or archive view. The form
    each VST3 folder holds its plug-in in is appended to forms ("VST3 64bit: one file")."""
    errors = []
    forms = [] if forms is None else forms
    hint = getattr(view, "hint", lambda rel: "")

    def read_text(rel):
        data = view.read(rel)
        if data is None:
            errors.append(f"missing {show(rel)}{hint(rel)}")
            return None
        text, problem = program_text(data)
        if problem:
            errors.append(f"{rel} {problem}")
            return None
        if not text.strip():
            errors.append(f"{rel} is empty")
            return None
        return text

    texts = {rel: read_text(rel) for rel in REQUIRED_TEXT}
    if view.read(LOGO) is None:
        errors.append(f"missing {LOGO}{hint(LOGO)}")

    name = texts["metaData/productName.txt"]
    if name is not None and ("/" in name or "\\" in name or name.strip() in (".", "..")):
        errors.append(f"metaData/productName.txt: {show(name)} cannot be used as a file name")
        name = None

    if name is not None:
        for sub, required, code in VST3_FORMATS:
            if required or view.has_folder(sub):
                form, problem = vst3_form(view, sub, code, name)
                if problem:
                    errors.append(problem)
                else:
                    forms.append(f"{sub}: {form}")
        for sub, pattern in OPTIONAL_FORMATS:
            if view.has_folder(sub):
                rel = f"{sub}/{pattern.format(name)}"
                if not view.has_file(rel):
                    errors.append(f"missing {show(rel)}{hint(rel)}")
        bundle = f"AAX/{name}.aaxplugin/"
        if not view.has_file_below(bundle):
            errors.append(f"missing {show(bundle)} (no file below it)")

    errors += view.other_problems()
    return name, errors


def check(folder: str, forms=None):
    """Returns (product name or None, list of error lines) for a product folder."""
    if not os.path.isdir(folder):
        return None, ["not a folder"]
    return check_layout(FolderView(folder), forms)


def check_zip(zf: zipfile.ZipFile, forms=None):
    """Returns (product name or None, error lines, ZipView) for an open payload archive."""
    view = ZipView(zf)
    damaged = list(view.damage())
    if damaged:
        return None, damaged, view
    name, errors = check_layout(view, forms)
    return name, errors, view


# ==============================================================================
class ArchiveTooLarge(Exception):
    pass


class ArchiveWriter:
    """Writes entries with plain 32-bit records and nothing else: no extra fields, no data
    descriptors, no ZIP64 records, no comment. Names are UTF-8, flagged when not ASCII."""

    # 2020-01-01 00:00:00 as MS-DOS date and time.
    DOS_DATE = (TIMESTAMP[0] - 1980) << 9 | TIMESTAMP[1] << 5 | TIMESTAMP[2]
    DOS_TIME = 0
    VERSION = 20
    MADE_BY = UNIX << 8 | VERSION

    def __init__(self, f):
        self.f = f
        self.records = []

    def add(self, name: str, mode: int, method: int, chunks, stored=None) -> None:
        """Writes one entry whose data comes from the iterable chunks; or, with stored given as
        (CRC-32, size), whose chunks are already the method's output."""
        encoded = name.encode("utf-8")
        flags = 0 if name.isascii() else UTF8_NAME
        offset = self.f.tell()
        self.check(offset, f"{show(name)} would start beyond 4 GB of archive")
        self.f.write(self.local_header(encoded, flags, method, 0, 0, 0) + encoded)
        crc, size, compressed = 0, 0, 0
        deflater = None
        if method == zipfile.ZIP_DEFLATED and not stored:
            deflater = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
        for chunk in chunks:
            if not stored:
                crc = zlib.crc32(chunk, crc)
                size += len(chunk)
            if deflater:
                chunk = deflater.compress(chunk)
            compressed += len(chunk)
            self.f.write(chunk)
        if stored:
            crc, size = stored
        if deflater:
            tail = deflater.flush()
            compressed += len(tail)
            self.f.write(tail)
        self.check(max(size, compressed), f"{show(name)} is 4 GB or more")
        end = self.f.tell()
        self.f.seek(offset)
        self.f.write(self.local_header(encoded, flags, method, crc, compressed, size))
        self.f.seek(end)
        self.records.append((encoded, flags, method, crc, compressed, size, mode, offset))

    def close(self) -> None:
        start = self.f.tell()
        self.check(start, "the archive would be 4 GB or more")
        if len(self.records) > MAX_ENTRIES:
            raise ArchiveTooLarge(f"the archive would have {len(self.records):,} entries: "
                                  f"the installer reads at most {MAX_ENTRIES:,}")
        for encoded, flags, method, crc, compressed, size, mode, offset in self.records:
            attributes = mode << 16 | (MSDOS_DIRECTORY if stat.S_ISDIR(mode) else 0)
            self.f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, self.MADE_BY, self.VERSION, flags, method,
                                     self.DOS_TIME, self.DOS_DATE, crc, compressed, size, len(encoded), 0, 0, 0,
                                     0, attributes, offset) + encoded)
        size = self.f.tell() - start
        self.check(start + size, "the archive would be 4 GB or more")
        self.f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(self.records), len(self.records), size,
                                 start, 0))

    def local_header(self, encoded, flags, method, crc, compressed, size) -> bytes:
        return struct.pack("<IHHHHHIIIHH", 0x04034B50, self.VERSION, flags, method, self.DOS_TIME, self.DOS_DATE,
                           crc, compressed, size, len(encoded), 0)

    @staticmethod
    def check(value: int, problem: str) -> None:
        if value >= ZIP32_LIMIT:
            raise ArchiveTooLarge(f"{problem}: the installer reads only archives below 4 GB")


def chunks_of(opener):
    with opener() as src:
        while chunk := src.read(CHUNK):
            yield chunk


def write_archive(out: str, items) -> None:
    """Writes the archive of items (relative name, kind "dir"/"link"/"file", opener, held) to
    out, through a temporary file next to it. held, when given, is ((CRC-32, size), opener of
    a file's data already deflated)."""
    out_dir = os.path.dirname(os.path.abspath(out))
    fd, tmp = tempfile.mkstemp(prefix=".pack-", suffix=".zip.tmp", dir=out_dir)
    try:
        with os.fdopen(fd, "wb") as raw:
            writer = ArchiveWriter(raw)
            for rel, kind, opener, held in items:
                if kind == "dir":
                    writer.add(rel + "/", DIR_MODE, zipfile.ZIP_STORED, ())
                elif kind == "link":
                    with opener() as src:
                        writer.add(rel, LINK_MODE, zipfile.ZIP_STORED, (src.read(),))
                elif held:
                    writer.add(rel, FILE_MODE, zipfile.ZIP_DEFLATED, chunks_of(held[1]), stored=held[0])
                else:
                    writer.add(rel, FILE_MODE, zipfile.ZIP_DEFLATED, chunks_of(opener))
            writer.close()
        mask = os.umask(0)
        os.umask(mask)
        os.chmod(tmp, 0o666 & ~mask)
        os.replace(tmp, out)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)


class _Text:
    def __init__(self, data):
        self.data = data

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        pass

    def read(self, *args):
        return self.data


def pack(folder: str, out: str) -> None:
    """Writes the archive for folder to out."""
    def items():
        for rel, st in walk(folder):
            path = os.path.join(folder, *rel.split("/"))
            if stat.S_ISDIR(st.st_mode):
                yield rel, "dir", None, None
            elif stat.S_ISLNK(st.st_mode):
                yield rel, "link", lambda p=path: _Text(os.readlink(p).encode("utf-8")), None
            else:
                yield rel, "file", lambda p=path: open(p, "rb"), None
    write_archive(out, items())


class _Slice:
    """The bytes of a file from offset on, size of them, as a readable stream."""

    def __init__(self, path, offset, size):
        self.f = open(path, "rb")
        self.f.seek(offset)
        self.left = size

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.f.close()

    def read(self, n=-1):
        data = self.f.read(self.left if n < 0 else min(n, self.left))
        self.left -= len(data)
        return data


def deflated_data(path, info):
    """An opener of the entry's data as its archive holds it."""
    def opener():
        with open(path, "rb") as f:
            f.seek(info.header_offset + 26)
            lengths = struct.unpack("<HH", f.read(4))
        return _Slice(path, info.header_offset + 30 + sum(lengths), info.compress_size)
    return opener


def in_packed_form(info) -> bool:
    """Whether an entry is written as packing writes it, its compressed data aside."""
    method = zipfile.ZIP_STORED if info.filename.endswith("/") or (info.external_attr >> 28) == 0xA \
        else zipfile.ZIP_DEFLATED
    return (info.date_time == TIMESTAMP and info.create_system == UNIX and not info.extra
            and info.flag_bits & ~UTF8_NAME == 0 and info.compress_type == method)


def repack(view: ZipView, out: str) -> None:
    """Writes the archive's content as packing the same folder would: names sorted as a folder
    walk gives them, every folder with its own entry ahead of its contents. The data of an
    archive whose every entry is written as packing writes it is not compressed again."""
    kinds = {}
    for e in view.entries:
        rel = e.name.rstrip("/")
        parts = rel.split("/")
        for i in range(1, len(parts)):
            kinds.setdefault("/".join(parts[:i]), ("dir", None))
        if e.is_folder:
            kinds.setdefault(rel, ("dir", None))
        else:
            kinds[rel] = ("link" if e.is_link else "file", e.info)
    items = []
    for rel in sorted(kinds, key=lambda r: r.split("/")):
        kind, info = kinds[rel]
        items.append((rel, kind, (lambda i=info: view.zf.open(i)) if info else None, info))
    if all(in_packed_form(info) for info in view.zf.infolist()):
        source = view.zf.filename
        items = [(rel, kind, opener, ((info.CRC, info.file_size), deflated_data(source, info)) if info else None)
                 for rel, kind, opener, info in items]
    else:
        items = [(rel, kind, opener, None) for rel, kind, opener, _ in items]
    write_archive(out, items)


def names_only(source: str, out: str) -> None:
    """Writes the archive the kept uninstaller carries: the metadata as it is, every other
    entry by its name alone (files empty, links as they are). An archive that cannot be read
    gives an empty one: the installer built from it never installs anything."""
    items = []
    try:
        with zipfile.ZipFile(source) as zf:
            for info in zf.infolist():
                name = info.filename
                if name.replace("\\", "/").lower().startswith("metadata/") and not name.endswith("/"):
                    items.append((name, "file", lambda data=zf.read(info): io.BytesIO(data), None))
                elif name.endswith("/"):
                    items.append((name.rstrip("/"), "dir", None, None))
                elif (info.external_attr >> 28) == 0xA:
                    items.append((name, "link", lambda data=zf.read(info): _Text(data), None))
                else:
                    items.append((name, "file", lambda: io.BytesIO(), None))
    except (zipfile.BadZipFile, OSError, UnicodeDecodeError, zlib.error, EOFError, RuntimeError):
        items = []
    write_archive(out, ((rel, kind, opener, held) for rel, kind, opener, held in items if rel))


def embedded_problem(program: bytes, archive: bytes) -> str:
    """Whether the program holds the archive's bytes, piece after piece in file order; "" if so."""
    pos = 0
    count = (len(archive) + EMBED_CHUNK - 1) // EMBED_CHUNK
    for index in range(count):
        piece = archive[index * EMBED_CHUNK:(index + 1) * EMBED_CHUNK]
        found = program.find(piece, pos)
        if found < 0:
            end = index * EMBED_CHUNK + len(piece)
            return (f"bytes {index * EMBED_CHUNK:,} to {end:,} of the archive (piece {index + 1} of {count}) "
                    "are not in the program")
        pos = found + len(piece)
    return "" if count else "the archive is empty"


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
                    name = safe_file_name(program_text(data)[0] or "")
                    return name or "Product"
    except Exception:  # anything unreadable falls back to the default name
        pass
    return "Product"


# ==============================================================================
def run_check(source, forms=None):
    """check and the checking half of pack and prepare: prints every problem; returns
    (product name, ZipView or None), name None on failure. The VST3 forms found are appended
    to forms."""
    if os.path.isdir(source):
        name, errors = check(source, forms)
        view = None
    else:
        try:
            zf = zipfile.ZipFile(source)
        except (zipfile.BadZipFile, OSError) as e:
            print(f"{source}: not a ZIP archive ({e})", file=sys.stderr)
            return None, None
        except UnicodeDecodeError as e:  # zipfile reads flagged names as UTF-8 as it opens
            print(f"{source}: {show(e.object.decode('utf-8', errors='replace'))}: the entry name is marked "
                  "UTF-8 but is not UTF-8", file=sys.stderr)
            return None, None
        name, errors, view = check_zip(zf, forms)
    for e in errors:
        print(f"{source}: {e}", file=sys.stderr)
    return (None if errors else name), view


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description="Check and pack a product folder or payload archive.")
    sub = ap.add_subparsers(dest="command", required=True)
    p = sub.add_parser("check", help="check a product folder's or a payload archive's layout")
    p.add_argument("source", metavar="FOLDER|ZIP")
    p = sub.add_parser("pack", help="check, then write a deterministic ZIP of the folder")
    p.add_argument("source", metavar="FOLDER")
    p.add_argument("out", metavar="OUT.zip")
    p = sub.add_parser("prepare", help="check a ZIP, repack it into OUT.zip and print that path")
    p.add_argument("source", metavar="ZIP")
    p.add_argument("out", metavar="OUT.zip")
    p = sub.add_parser("embedded", help="check that a built program holds the archive's bytes")
    p.add_argument("program", metavar="PROGRAM.exe")
    p.add_argument("zip", metavar="ZIP")
    p = sub.add_parser("names-only", help="write the archive of the kept uninstaller: metadata and names")
    p.add_argument("zip", metavar="ZIP")
    p.add_argument("out", metavar="OUT.zip")
    p = sub.add_parser("product-name", help="print the product name stored in a ZIP")
    p.add_argument("zip", metavar="ZIP")
    args = ap.parse_args(argv)

    if args.command == "names-only":
        names_only(args.zip, args.out)
        return 0

    if args.command == "product-name":
        sys.stdout.buffer.write(product_name(args.zip).encode("utf-8") + b"\n")
        return 0

    try:
        if args.command == "embedded":
            with open(args.program, "rb") as f, open(args.zip, "rb") as z:
                problem = embedded_problem(f.read(), z.read())
            if problem:
                print(f"{args.program}: {problem}", file=sys.stderr)
                return 1
            return 0

        if args.command == "pack" and not os.path.isdir(args.source):
            print(f"{args.source}: not a folder", file=sys.stderr)
            return 1
        if args.command == "prepare" and os.path.isdir(args.source):
            print(f"{args.source}: not a ZIP archive (a folder)", file=sys.stderr)
            return 1
        forms = []
        name, view = run_check(args.source, forms)
        if name is None:
            return 1
        if args.command == "pack":
            out = os.path.realpath(args.out)
            root = os.path.realpath(args.source)
            if os.path.commonpath([root, out]) == root:
                print(f"{args.source}: {args.out}: the archive cannot go inside the product folder",
                      file=sys.stderr)
                return 1
        if args.command == "check":
            print(f"{args.source}: ok ({'; '.join([name] + forms)})")
        elif args.command == "pack":
            pack(args.source, args.out)
            print(f"{args.out}: packed {args.source} ({'; '.join(forms)})")
        else:
            notes = []
            if view.needs_slashes:
                notes.append("entry names with backslashes normalised to '/'")
            missing = view.missing_folder_entries(name)
            if missing:
                notes.append(f"{len(missing)} folder entries added ({show(missing[0])} ...)")
            if view.conversions():
                notes.append(f"entry names without the UTF-8 flag converted: {view.conversions()}")
            repack(view, args.out)
            if notes:
                print(f"{args.source}: repacked into {args.out}: {'; '.join(notes)}", file=sys.stderr)
            print(args.out)
        return 0
    except ArchiveTooLarge as e:
        print(f"{args.source}: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"pack_payload: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
