"""Tests for tools/make_demo_product.py and tools/pack_payload.py.

Run from the repository root:  python3 -m unittest tests.tools.test_pack_payload
"""

import hashlib
import io
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MAKE_DEMO = os.path.join(ROOT, "tools", "make_demo_product.py")
PACK = os.path.join(ROOT, "tools", "pack_payload.py")


def run(*args):
    return subprocess.run([sys.executable, *args], capture_output=True, text=True)


def tree_digest(root):
    """Digest over names, kinds, link targets and file contents below root."""
    h = hashlib.sha256()
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(dirnames + filenames):
            path = os.path.join(dirpath, name)
            h.update(os.path.relpath(path, root).encode() + b"\0")
            if os.path.islink(path):
                h.update(b"L" + os.readlink(path).encode())
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    h.update(b"F" + hashlib.sha256(f.read()).digest())
            else:
                h.update(b"D")
    return h.hexdigest()


def components(name):
    return name.rstrip("/").split("/")


FIXTURE_NAME = "Nimbus One"
FIXTURE_LINK = f"AAX/{FIXTURE_NAME}.aaxplugin/Contents/Current"


def make_fixture(root):
    """A small valid product folder; the name has a space on purpose."""
    files = {
        "metaData/productName.txt": FIXTURE_NAME,
        "metaData/FullName.txt": "",
        "metaData/productNameAdd.txt": "Lite",
        "metaData/version.txt": "2.0.1",
        "metaData/license.txt": "Licence text.\n",
        "metaData/logo.svg": '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 600 50"/>',
        f"VST 32bit/{FIXTURE_NAME}.dll": "x86 " * 500,
        f"VST3 64bit/{FIXTURE_NAME}.vst3": "x64 " * 500,
        f"AAX/{FIXTURE_NAME}.aaxplugin/Contents/x64/{FIXTURE_NAME}.aaxplugin": "aax " * 500,
        f"AAX/{FIXTURE_NAME}.aaxplugin/desktop.ini": "[.ShellClassInfo]\r\n",
        "Install Info.txt": "info\n",
    }
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    os.symlink("x64", os.path.join(root, FIXTURE_LINK))
    return root


class DemoProductTest(unittest.TestCase):
    """Generates the demo product three times and packs it once; the tests inspect the results."""

    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory()
        tmp = cls._tmp.name
        cls.default_dir = os.path.join(tmp, "a")
        cls.library_dir = os.path.join(tmp, "b")
        cls.zip_path = os.path.join(tmp, "demo.zip")

        for args in ([cls.default_dir], ["--with-library", cls.library_dir]):
            r = run(MAKE_DEMO, *args)
            assert r.returncode == 0, r.stderr
        product = os.path.join(cls.default_dir, "Aurelex")
        cls.default_top = sorted(os.listdir(product))
        r = run(PACK, "pack", product, cls.zip_path)
        assert r.returncode == 0, r.stderr

        # A second run must replace an earlier copy completely and write the same bytes.
        with open(os.path.join(product, "stale.txt"), "w") as f:
            f.write("left over")
        r = run(MAKE_DEMO, "--with-library", cls.default_dir)
        assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def product(self, *rel):
        return os.path.join(self.library_dir, "Aurelex", *rel)

    def test_generation_is_deterministic_and_replaces_earlier_copy(self):
        self.assertEqual(tree_digest(os.path.join(self.default_dir, "Aurelex")),
                         tree_digest(self.product()))
        self.assertFalse(os.path.exists(os.path.join(self.default_dir, "Aurelex", "stale.txt")))

    def test_content_library_only_on_request(self):
        self.assertNotIn("ContentLibrary", self.default_top)
        library = [os.path.relpath(os.path.join(d, f), self.product())
                   for d, _, fs in os.walk(self.product("ContentLibrary")) for f in fs]
        self.assertGreaterEqual(len(library), 10)
        for ext in (".tvx3", ".tvx3_relocated", ".txt"):
            self.assertTrue(any(p.endswith(ext) for p in library), ext)
        self.assertTrue(all(p.endswith((".tvx3", ".tvx3_relocated", ".txt")) for p in library))

    def test_layout_and_metadata(self):
        def read(*rel):
            with open(self.product(*rel), "rb") as f:
                return f.read()

        self.assertEqual(read("metaData", "productName.txt"), b"Aurelex")
        self.assertEqual(read("metaData", "FullName.txt"), b"")
        self.assertEqual(read("metaData", "version.txt"), b"1.6.038")
        self.assertTrue(read("metaData", "productNameAdd.txt").strip())
        self.assertGreaterEqual(len(read("metaData", "license.txt").splitlines()), 60)
        svg = ET.fromstring(read("metaData", "logo.svg"))
        _, _, w, h = map(float, svg.get("viewBox").split())
        self.assertAlmostEqual(w / h, 12, delta=1)

        r = run(PACK, "check", self.product())
        self.assertEqual(r.returncode, 0, r.stderr)

        links = [os.path.join(d, n) for d, ds, fs in os.walk(self.product())
                 for n in ds + fs if os.path.islink(os.path.join(d, n))]
        self.assertEqual(len(links), 1)
        bundle = self.product("AAX", "Aurelex.aaxplugin")
        self.assertTrue(links[0].startswith(bundle + os.sep))
        self.assertFalse(os.path.isabs(os.readlink(links[0])))
        self.assertTrue(os.path.isdir(links[0]))
        self.assertTrue(os.path.realpath(links[0]).startswith(bundle + os.sep))

    def test_archive_size_and_binaries(self):
        self.assertTrue(20e6 <= os.path.getsize(self.zip_path) <= 30e6,
                        os.path.getsize(self.zip_path))
        with zipfile.ZipFile(self.zip_path) as zf:
            infos = zf.infolist()
        largest = max(infos, key=lambda i: i.file_size)
        self.assertEqual(largest.filename, "VST3 64bit/Aurelex.vst3")
        self.assertTrue(11.5e6 <= largest.file_size <= 12.5e6, largest.file_size)
        binaries = [i for i in infos if i.file_size > 1_000_000]
        self.assertEqual(len(binaries), 6)
        for info in binaries:
            with self.subTest(info.filename):
                self.assertTrue(0.4 <= info.compress_size / info.file_size <= 0.6,
                                info.compress_size / info.file_size)


class PackTest(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self._tmp.cleanup)
        self.tmp = self._tmp.name
        self.folder = make_fixture(os.path.join(self.tmp, "product"))

    def pack(self, out_name="out.zip"):
        out = os.path.join(self.tmp, out_name)
        r = run(PACK, "pack", self.folder, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        return out

    def test_packing_twice_gives_identical_bytes(self):
        first = self.pack("first.zip")
        # Times and permissions on disk must not leak into the archive.
        for dirpath, _, filenames in os.walk(self.folder):
            for name in filenames:
                os.utime(os.path.join(dirpath, name), (1_700_000_000, 1_700_000_000))
        os.chmod(os.path.join(self.folder, "Install Info.txt"), 0o600)
        second = self.pack("second.zip")
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read())
        self.assertEqual(sorted(os.listdir(self.tmp)), ["first.zip", "product", "second.zip"])

    def test_entries_order_and_attributes(self):
        with zipfile.ZipFile(self.pack()) as zf:
            infos = zf.infolist()
            self.assertIsNone(zf.testzip())
        names = [i.filename for i in infos]

        on_disk = set()
        for dirpath, dirnames, filenames in os.walk(self.folder):
            rel = os.path.relpath(dirpath, self.folder).replace(os.sep, "/")
            prefix = "" if rel == "." else rel + "/"
            on_disk.update(prefix + d + ("" if os.path.islink(os.path.join(dirpath, d)) else "/")
                           for d in dirnames)
            on_disk.update(prefix + f for f in filenames)
        self.assertEqual(set(names), on_disk)
        self.assertEqual(names, sorted(names, key=components))
        for i, name in enumerate(names):
            parent = "/".join(components(name)[:-1])
            if parent:
                self.assertIn(parent + "/", names[:i], name)

        for info in infos:
            with self.subTest(info.filename):
                mode = info.external_attr >> 16
                self.assertEqual(info.create_system, 3)
                self.assertEqual(info.date_time, (2020, 1, 1, 0, 0, 0))
                if info.filename.endswith("/"):
                    self.assertEqual(mode, 0o40755)
                elif info.filename == FIXTURE_LINK:
                    continue
                else:
                    self.assertEqual(mode, 0o100644)
                    self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)

    def test_symlink_stored_as_link(self):
        with zipfile.ZipFile(self.pack()) as zf:
            info = zf.getinfo(FIXTURE_LINK)
            self.assertEqual(info.external_attr >> 16, 0o120777)
            self.assertTrue(stat.S_ISLNK(info.external_attr >> 16))
            self.assertEqual(info.compress_type, zipfile.ZIP_STORED)
            self.assertEqual(zf.read(info), b"x64")
            self.assertFalse([n for n in zf.namelist() if n.startswith(FIXTURE_LINK + "/")])

    def test_check_reports_broken_layouts(self):
        bundle = f"AAX/{FIXTURE_NAME}.aaxplugin"

        def remove(rel):
            return lambda root: os.remove(os.path.join(root, rel))

        def write(rel, text):
            def change(root):
                with open(os.path.join(root, rel), "w") as f:
                    f.write(text)
            return change

        def write_bytes(rel, data):
            def change(root):
                with open(os.path.join(root, rel), "wb") as f:
                    f.write(data)
            return change

        def link(rel, target):
            return lambda root: os.symlink(target, os.path.join(root, rel))

        def remove_bundle_files(root):
            shutil.rmtree(os.path.join(root, bundle))
            os.makedirs(os.path.join(root, bundle, "Contents", "x64"))

        cases = [
            # (label, change to the valid fixture, text the error must contain; None = passes)
            ("valid", lambda root: None, None),
            ("empty FullName is fine", write("metaData/FullName.txt", ""), None),
            ("missing version", remove("metaData/version.txt"), "metaData/version.txt"),
            ("missing logo", remove("metaData/logo.svg"), "metaData/logo.svg"),
            ("missing VST3 64bit", remove(f"VST3 64bit/{FIXTURE_NAME}.vst3"),
             f"VST3 64bit/{FIXTURE_NAME}.vst3"),
            ("empty productName", write("metaData/productName.txt", ""),
             "metaData/productName.txt"),
            ("empty license", write("metaData/license.txt", " \n"), "metaData/license.txt"),
            ("Notepad \"Unicode\" licence", write_bytes("metaData/license.txt", NOTEPAD_UNICODE_LICENCE), None),
            ("UTF-16 big-endian version", write_bytes("metaData/version.txt", "\ufeff2.0.1".encode("utf-16-be")),
             None),
            ("UTF-16 licence of its byte-order mark alone", write_bytes("metaData/license.txt", b"\xff\xfe"),
             "metaData/license.txt is empty"),
            ("UTF-16 licence of white space", write_bytes("metaData/license.txt", "\ufeff \r\n".encode("utf-16-le")),
             "metaData/license.txt is empty"),
            ("UTF-16 beyond U+FFFF", write_bytes("metaData/license.txt", "\ufeffLa \U0001d11e".encode("utf-16-le")),
             "metaData/license.txt is UTF-16 text with characters beyond U+FFFF"),
            ("Latin-1 licence", write_bytes("metaData/license.txt", b"Licence \xe0 lire"),
             "metaData/license.txt is neither UTF-8 nor UTF-16 text with a byte-order mark"),
            ("NUL in the version", write_bytes("metaData/version.txt", b"2.0\x001"),
             "metaData/version.txt holds a NUL character"),
            ("VST 32bit folder without dll", remove(f"VST 32bit/{FIXTURE_NAME}.dll"),
             f"VST 32bit/{FIXTURE_NAME}.dll"),
            ("missing AAX bundle", lambda root: shutil.rmtree(os.path.join(root, "AAX")), bundle),
            ("AAX bundle without files", remove_bundle_files, bundle),
            ("link escaping the folder", link(f"{bundle}/Contents/Up", "../../../.."),
             f"{bundle}/Contents/Up"),
            ("link leaving the folder and coming back in",
             lambda root: link("metaData/back", f"../../{os.path.basename(root)}/AAX")(root),
             "metaData/back"),
            ("absolute link, even into the folder",
             lambda root: link("metaData/abs", os.path.join(root, "AAX"))(root), "metaData/abs"),
        ]
        for label, change, expected in cases:
            with self.subTest(label):
                folder = make_fixture(tempfile.mkdtemp(dir=self.tmp))
                change(folder)
                out = os.path.join(self.tmp, "case.zip")
                check = run(PACK, "check", folder)
                pack = run(PACK, "pack", folder, out)
                if expected is None:
                    self.assertEqual((check.returncode, pack.returncode), (0, 0), check.stderr)
                    os.remove(out)
                    continue
                self.assertEqual((check.returncode, pack.returncode), (1, 1))
                self.assertIn(expected, check.stderr)
                self.assertEqual(check.stderr, pack.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertEqual([n for n in os.listdir(self.tmp) if n.endswith(".tmp")], [])


class Vst3FormTest(unittest.TestCase):
    """Each VST3 folder holds its plug-in as one file or as a bundle folder; the check says which."""

    def test_vst3_forms(self):
        name = FIXTURE_NAME

        def bundle(sub, *codes, extra=()):
            def change(root):
                single = os.path.join(root, sub, f"{name}.vst3")
                if os.path.isfile(single):
                    os.remove(single)
                for rel in [f"Contents/{code}/{name}.vst3" for code in codes] + ["Contents/Resources/moduleinfo.json",
                                                                                   "desktop.ini", *extra]:
                    path = os.path.join(single, *rel.split("/"))
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write(rel)
            return change

        def file_32(root):
            os.makedirs(os.path.join(root, "VST3 32bit"))
            with open(os.path.join(root, "VST3 32bit", f"{name}.vst3"), "w") as f:
                f.write("x86")

        def both(*changes):
            return lambda root: [change(root) for change in changes]

        def file_beside_bundle(path):
            # Without folder entries, as many archivers write: no entry has the file's name twice.
            with zipfile.ZipFile(path) as zf:
                files = [(i, zf.read(i)) for i in zf.infolist() if not i.filename.endswith("/")]
            with zipfile.ZipFile(path, "w") as zf:
                for info, data in files:
                    zf.writestr(info, data)
                zf.writestr(f"VST3 64bit/{name}.vst3", "x64")

        library64 = f"VST3 64bit/{name}.vst3/Contents/x86_64-win/{name}.vst3"
        library32 = f"VST3 32bit/{name}.vst3/Contents/x86-win/{name}.vst3"
        cases = [
            # (label, change to the fixture folder, change to its zip, forms reported or the error)
            ("one file", None, None, "VST3 64bit: one file"),
            ("a bundle", bundle("VST3 64bit", "x86_64-win"), None,
             "VST3 64bit: a bundle (library Contents/x86_64-win/Nimbus One.vst3)"),
            ("a 32-bit bundle beside a 64-bit file", bundle("VST3 32bit", "x86-win"), None,
             "VST3 64bit: one file; VST3 32bit: a bundle (library Contents/x86-win/Nimbus One.vst3)"),
            ("a 32-bit file beside a 64-bit bundle", both(bundle("VST3 64bit", "x86_64-win"), file_32), None,
             "VST3 64bit: a bundle (library Contents/x86_64-win/Nimbus One.vst3); VST3 32bit: one file"),
            ("a bundle holding both architectures, in both folders",
             both(bundle("VST3 64bit", "x86_64-win", "x86-win"), bundle("VST3 32bit", "x86_64-win", "x86-win")), None,
             "VST3 64bit: a bundle (library Contents/x86_64-win/Nimbus One.vst3); "
             "VST3 32bit: a bundle (library Contents/x86-win/Nimbus One.vst3)"),
            ("both forms", bundle("VST3 64bit", "x86_64-win"), file_beside_bundle,
             f"VST3 64bit/{name}.vst3 is there both as a file and as a bundle folder"),
            ("a bundle without its library", bundle("VST3 64bit"), None,
             f"missing {library64}: the bundle VST3 64bit/{name}.vst3/ holds no library for VST3 64bit"),
            ("a 64-bit bundle of 32-bit code", bundle("VST3 64bit", "x86-win"), None, f"missing {library64}"),
            ("a 32-bit bundle of 64-bit code", bundle("VST3 32bit", "x86_64-win"), None, f"missing {library32}"),
            ("a library of another name", bundle("VST3 64bit", extra=(f"Contents/x86_64-win/{name}2.vst3",)), None,
             f"missing {library64}"),
        ]
        tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tmp)
        for label, change, zip_change, expected in cases:
            with self.subTest(label):
                folder = make_fixture(tempfile.mkdtemp(dir=tmp))
                if change:
                    change(folder)
                path = zip_of_folder(folder, os.path.join(tmp, "case.zip"))
                if zip_change:
                    zip_change(path)
                sources = [path] if zip_change else [folder, path]
                for source in sources:
                    r = run(PACK, "check", source)
                    if expected.startswith(("missing", "VST3 64bit/")):
                        self.assertEqual(r.returncode, 1, r.stdout)
                        self.assertIn(f"{source}: {expected}", r.stderr)
                    else:
                        self.assertEqual((r.returncode, r.stdout, r.stderr),
                                         (0, f"{source}: ok ({name}; {expected})\n", ""))
                out = os.path.join(tmp, "out.zip")
                packed = run(PACK, "pack", folder, out)
                self.assertEqual(packed.returncode, 1 if expected.startswith("missing") else 0, packed.stderr)
                if packed.returncode == 0:
                    self.assertIn(f"({expected if not zip_change else 'VST3 64bit: a bundle'}", packed.stdout)
                    os.remove(out)


class ProductNameTest(unittest.TestCase):
    def test_product_name(self):
        def archive(entries):
            def build(path):
                with zipfile.ZipFile(path, "w") as zf:
                    for name, data in entries.items():
                        zf.writestr(name, data)
            return build

        def raw(data):
            def build(path):
                with open(path, "wb") as f:
                    f.write(data)
            return build

        def truncated(path):
            archive({"metaData/productName.txt": "Aurelex", "big.bin": os.urandom(4096)})(path)
            with open(path, "r+b") as f:
                f.truncate(os.path.getsize(path) - 100)

        cases = [
            ("plain", archive({"metaData/productName.txt": "Aurelex"}), "Aurelex"),
            ("surrounding whitespace", archive({"metaData/productName.txt": " Nimbus One\r\n"}),
             "Nimbus One"),
            ("case of the entry name", archive({"METADATA/ProductName.TXT": "Aurelex"}), "Aurelex"),
            ("UTF-16 with a byte-order mark", archive({"metaData/productName.txt":
                                                       "\ufeffNimbus \u00d8ne".encode("utf-16-le")}), "Nimbus \u00d8ne"),
            ("first match wins", archive({"metadata/productname.txt": "First",
                                          "metaData/productName.txt": "Second"}), "First"),
            ("unsafe characters", archive({"metaData/productName.txt": 'A/u\\r:e*l?e"x<>|\x07'}),
             "Aurelex"),
            ("missing entry", archive({"metaData/version.txt": "1.0"}), "Product"),
            ("empty entry", archive({"metaData/productName.txt": ""}), "Product"),
            ("nothing safe left", archive({"metaData/productName.txt": "../"}), "Product"),
            ("truncated zip", truncated, "Product"),
            ("not a zip", raw(b"MZ" + bytes(range(256)) * 4), "Product"),
            ("empty file", raw(b""), "Product"),
            ("no such file", None, "Product"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            for label, build, expected in cases:
                with self.subTest(label):
                    path = os.path.join(tmp, label + ".zip")
                    if build:
                        build(path)
                    r = run(PACK, "product-name", path)
                    self.assertEqual((r.returncode, r.stdout, r.stderr), (0, expected + "\n", ""))


class Unseekable(io.RawIOBase):
    """A file written as a pipe is: archivers cannot go back and write data descriptors."""

    def __init__(self, f):
        self.f = f

    def writable(self):
        return True

    def write(self, data):
        return self.f.write(data)


def zip_of_folder(folder, path, name=lambda rel: rel, folders=True, method=zipfile.ZIP_DEFLATED, stream=False):
    """A payload archive of a product folder as another archiver might write it: name maps each
    entry name, folders=False leaves out the folder entries, stream=True writes as to a pipe."""
    with open(path, "wb") as out, zipfile.ZipFile(Unseekable(out) if stream else out, "w", method) as zf:
        for dirpath, dirnames, filenames in os.walk(folder):
            dirnames.sort()
            rel_dir = os.path.relpath(dirpath, folder).replace(os.sep, "/")
            prefix = "" if rel_dir == "." else rel_dir + "/"
            if prefix and folders and not os.path.islink(dirpath):
                zf.writestr(name(prefix), b"")
            for entry_name in sorted(filenames) + sorted(d for d in dirnames if os.path.islink(os.path.join(dirpath, d))):
                full = os.path.join(dirpath, entry_name)
                info = zipfile.ZipInfo(name(prefix + entry_name), date_time=(2024, 5, 6, 7, 8, 10))
                if os.path.islink(full):
                    info.external_attr = 0o120777 << 16
                    zf.writestr(info, os.readlink(full))
                else:
                    with open(full, "rb") as f:
                        zf.writestr(info, f.read(), compress_type=method)
    return path


def damage(path, entry_name, how):
    """Changes an entry of an archive in place: "flip" one bit of its stored data, or "short" its
    recorded size, so that only reading it through tells."""
    with zipfile.ZipFile(path) as zf:
        info = zf.getinfo(entry_name)
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        start = info.header_offset + 30 + len(info.orig_filename.encode()) + len(info.extra)
        if how == "flip":
            data[start + info.compress_size // 2] ^= 0x10
        else:
            central = data.find(b"PK\x01\x02")
            while data[central + 46:central + 46 + len(info.orig_filename)] != info.orig_filename.encode():
                central = data.find(b"PK\x01\x02", central + 4)
            data[central + 24:central + 28] = (info.file_size + 100).to_bytes(4, "little")
        f.seek(0)
        f.write(data)


def program_reads(data):
    """The entries of an archive as the installer reads them, {name: (is link, bytes)}: the end
    record found from the end, then every central record with its 32-bit sizes and offset taken
    from the first byte, names as UTF-8, stored or deflated data checked against size and CRC-32.
    Raises AssertionError naming what the installer could not read."""
    end = data.rfind(b"PK\x05\x06", max(0, len(data) - (1 << 20) - 22))
    assert end >= 0, "no end record"
    count, _, directory = struct.unpack_from("<HII", data, end + 10)
    assert 0xFFFFFFFF != directory and count != 0xFFFF, "a ZIP64 end record"
    entries = {}
    for _ in range(count):
        assert data[directory:directory + 4] == b"PK\x01\x02", f"no central record at {directory}"
        (method, crc, compressed, size, name_length, extra_length, comment_length, attributes,
         offset) = struct.unpack_from("<10xH4xIIIHHH4xII", data, directory)
        name = data[directory + 46:directory + 46 + name_length].decode("utf-8")
        directory += 46 + name_length + extra_length + comment_length
        assert 0xFFFFFFFF not in (compressed, size, offset), f"{name}: a ZIP64 value"
        assert data[offset:offset + 4] == b"PK\x03\x04", f"{name}: no local header at {offset}"
        start = offset + 30 + sum(struct.unpack_from("<HH", data, offset + 26))
        stored = data[start:start + compressed]
        assert method in (0, 8), f"{name}: method {method}"
        content = stored if method == 0 else zlib.decompressobj(-15).decompress(stored)
        assert (len(content), zlib.crc32(content)) == (size, crc), f"{name}: size or CRC-32 differ"
        entries[name] = ((attributes >> 28) == 0xA, content)
    return entries


def folder_entries(folder):
    """What a product folder holds, in the form program_reads gives."""
    entries = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        rel = os.path.relpath(dirpath, folder).replace(os.sep, "/")
        prefix = "" if rel == "." else rel + "/"
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            if os.path.islink(path):
                entries[prefix + name] = (True, os.readlink(path).encode())
            elif os.path.isdir(path):
                entries[prefix + name + "/"] = (False, b"")
            else:
                with open(path, "rb") as f:
                    entries[prefix + name] = (False, f.read())
    return entries


NOTEPAD_UNICODE_LICENCE = "\ufeffLicence \u00e0 lire.\r\nSecond line \u2014 \u00a9 Velmora.\r\n".encode("utf-16-le")


def unreadable_zips(folder, tmp):
    """{label: (zip of the folder the installer cannot read, or reads only by luck, as written by
    other tools; what makes it so)}. The last one has the licence saved by Notepad as "Unicode"."""
    def info_zip(name, *options):
        path = os.path.join(tmp, name)
        subprocess.run(["zip", "-q", "-r", "-y", *options, path, "."], cwd=folder, check=True)
        return path

    def prefixed():
        plain = zip_of_folder(folder, os.path.join(tmp, "plain.zip"))
        path = os.path.join(tmp, "setup-stub.exe")
        with open(path, "wb") as f, open(plain, "rb") as z:
            f.write(b"MZ" + bytes(4094) + z.read())  # a self-extracting stub, offsets left as they were
        return path

    def notepad_licence():
        licence = os.path.join(folder, "metaData", "license.txt")
        with open(licence, "rb") as f:
            saved = f.read()
        with open(licence, "wb") as f:
            f.write(NOTEPAD_UNICODE_LICENCE)
        try:
            return zip_of_folder(folder, os.path.join(tmp, "notepad.zip"))
        finally:
            with open(licence, "wb") as f:
                f.write(saved)

    return {
        "zip -fz (ZIP64 records)": (info_zip("zip64.zip", "-fz"), "ZIP64"),
        "a stub in front": (prefixed(), "no central record"),
        "extra fields (zip's default)": (info_zip("extras.zip"), "extra fields"),
        "data descriptors (a streaming writer)": (zip_of_folder(folder, os.path.join(tmp, "streamed.zip"),
                                                                stream=True), "data descriptors"),
        "Notepad \"Unicode\" licence": (notepad_licence(), "UTF-16"),
    }



class ZipCheckTest(unittest.TestCase):
    """A ready payload archive is checked with the folder's rules and its own: names, data."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self._tmp.cleanup)
        self.tmp = self._tmp.name
        self.folder = make_fixture(os.path.join(self.tmp, "product"))

    def test_zip_layout_problems_are_reported_by_entry(self):
        vst3 = f"VST3 64bit/{FIXTURE_NAME}.vst3"
        bundle = f"AAX/{FIXTURE_NAME}.aaxplugin"

        def rename(old, new):
            return lambda rel: new if rel == old else rel

        def extra(name, data=b"x", mode=None):
            def change(path):
                with zipfile.ZipFile(path, "a") as zf:
                    info = zipfile.ZipInfo(name)
                    if mode:
                        info.external_attr = mode << 16
                    zf.writestr(info, data)
            return change

        def latin1_name(path):
            extra("metaData/cafX.txt")(path)
            with open(path, "r+b") as f:  # a Latin-1 name, without the UTF-8 flag
                data = f.read().replace(b"cafX", b"caf\xe9")
                f.seek(0)
                f.write(data)

        def bzip2(path):
            zip_of_folder(self.folder, path, method=zipfile.ZIP_BZIP2)

        cases = [
            # (label, entry renaming, change to the written archive, texts the message must hold)
            ("Info-ZIP shape", None, None, None),
            ("without version", rename("metaData/version.txt", "metaData/version.old"), None,
             ["missing metaData/version.txt"]),
            ("letter case of the plug-in", rename(vst3, vst3.lower()), None,
             [f"missing {vst3} (the archive has {vst3.lower()}: letter case must match)"]),
            ("metadata found ignoring case", rename("metaData/license.txt", "METADATA/License.TXT"), None, None),
            ("empty bundle", lambda rel: rel.replace(bundle, "AAX/Other.aaxplugin"), None,
             [f"missing {bundle}/ (no file below it)"]),
            ("parent segment", None, extra("metaData/../../evil.dll"), ["metaData/../../evil.dll", "'..'"]),
            ("leading root", None, extra("/etc/evil.dll"), ["/etc/evil.dll", "root"]),
            ("leading backslash root", None, extra("\\Windows\\evil.dll"), ["/Windows/evil.dll", "root"]),
            ("drive", None, extra("C:/Windows/evil.dll"), ["C:/Windows/evil.dll", "drive"]),
            ("same name to Windows", None, extra(f"{bundle}/DESKTOP.INI"),
             [f"{bundle}/DESKTOP.INI: a second entry named {bundle}/desktop.ini"]),
            ("link to nothing", None, extra(f"{bundle}/Contents/Gone", b"missing", 0o120777),
             [f"{bundle}/Contents/Gone is a symbolic link to something that does not exist"]),
            ("link leaving the archive", None, extra("metaData/up", b"../..", 0o120777),
             ["metaData/up is a symbolic link that points outside"]),
            ("name that is not UTF-8", None, latin1_name, ["metaData/caf", "not UTF-8"]),
            ("bzip2", None, bzip2, [f"{vst3} is compressed with method 12"]),
            ("a stored bit flipped", None, lambda p: damage(p, vst3, "flip"), [f"{vst3} is damaged (checksum mismatch)"]),
            ("a recorded size too big", None, lambda p: damage(p, vst3, "short"),
             [f"{vst3} is damaged (2000 bytes instead of 2100)"]),
        ]
        for label, name, change, expected in cases:
            with self.subTest(label):
                path = os.path.join(self.tmp, "case.zip")
                method = zipfile.ZIP_STORED if label == "a stored bit flipped" else zipfile.ZIP_DEFLATED
                zip_of_folder(self.folder, path, name=name or (lambda rel: rel), method=method)
                if change:
                    change(path)
                r = run(PACK, "check", path)
                prepared = run(PACK, "prepare", path, os.path.join(self.tmp, "out.zip"))
                if expected is None:
                    self.assertEqual((r.returncode, prepared.returncode), (0, 0), r.stderr)
                    self.assertEqual(prepared.stdout, os.path.join(self.tmp, "out.zip") + "\n")
                    os.remove(os.path.join(self.tmp, "out.zip"))
                    continue
                self.assertEqual((r.returncode, prepared.returncode), (1, 1), r.stdout)
                self.assertEqual(r.stderr, prepared.stderr)
                for text in expected:
                    self.assertIn(text, r.stderr)
                self.assertTrue(all(line.startswith(path + ": ") for line in r.stderr.splitlines()), r.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.tmp, "out.zip")))

    def test_every_optional_row_folder_needs_its_item(self):
        cases = [
            # (row folder, what the maker put into it instead of the item, the entry named as missing)
            ("VST 32bit", f"{FIXTURE_NAME}.vst3", f"VST 32bit/{FIXTURE_NAME}.dll"),
            ("VST 64bit", f"{FIXTURE_NAME}.vst3", f"VST 64bit/{FIXTURE_NAME}.dll"),
            ("VST 64bit", "Other.dll", f"VST 64bit/{FIXTURE_NAME}.dll"),
            ("VST3 32bit", f"{FIXTURE_NAME}.dll", f"VST3 32bit/{FIXTURE_NAME}.vst3"),
            ("VST3 32bit", "Other.vst3", f"VST3 32bit/{FIXTURE_NAME}.vst3"),
        ]
        for sub, instead, missing in cases:
            for holds_item in (False, True):
                with self.subTest(f"{sub} holding {instead}" + (" and its item" if holds_item else "")):
                    folder = make_fixture(tempfile.mkdtemp(dir=self.tmp))
                    shutil.rmtree(os.path.join(folder, "VST 32bit"))
                    os.makedirs(os.path.join(folder, sub))
                    names = [instead] + ([missing.split("/")[1]] if holds_item else [])
                    for name in names:
                        with open(os.path.join(folder, sub, name), "w") as f:
                            f.write("binary")
                    path = zip_of_folder(folder, os.path.join(self.tmp, "rows.zip"))
                    for source in (folder, path):
                        r = run(PACK, "check", source)
                        if holds_item:
                            self.assertEqual(r.returncode, 0, r.stderr)
                        else:
                            self.assertEqual(r.returncode, 1, source)
                            self.assertIn(f"missing {missing}", r.stderr)

    def test_backslash_names_are_repacked_as_the_folder_is_packed(self):
        windows = zip_of_folder(self.folder, os.path.join(self.tmp, "windows.zip"),
                                name=lambda rel: rel.replace("/", "\\"), folders=False)
        packed = os.path.join(self.tmp, "packed.zip")
        self.assertEqual(run(PACK, "pack", self.folder, packed).returncode, 0)
        for attempt in ("first", "second"):
            with self.subTest(attempt):
                out = os.path.join(self.tmp, f"{attempt}.zip")
                r = run(PACK, "prepare", windows, out)
                self.assertEqual((r.returncode, r.stdout), (0, out + "\n"), r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1)
                self.assertIn("backslashes normalised to '/'", r.stderr)
                with open(out, "rb") as a, open(packed, "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_missing_folder_entries_are_added_by_a_repack(self):
        plain = zip_of_folder(self.folder, os.path.join(self.tmp, "plain.zip"), folders=False)
        out = os.path.join(self.tmp, "out.zip")
        r = run(PACK, "prepare", plain, out)
        self.assertEqual((r.returncode, r.stdout), (0, out + "\n"), r.stderr)
        self.assertIn("folder entries added", r.stderr)
        with zipfile.ZipFile(out) as zf:
            self.assertIn(f"AAX/{FIXTURE_NAME}.aaxplugin/Contents/x64/", zf.namelist())


def with_raw_name(path, placeholder, raw):
    """Puts the bytes raw in place of an ASCII placeholder of the same length, in the local and
    the central header: a name stored without the UTF-8 flag."""
    with open(path, "r+b") as f:
        data = f.read()
        assert data.count(placeholder) == 2 and len(placeholder) == len(raw)
        f.seek(0)
        f.write(data.replace(placeholder, raw))


class RepackTest(unittest.TestCase):
    """A ready archive is always repacked into one the installer reads, as its folder is packed."""

    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self._tmp.cleanup)
        self.tmp = self._tmp.name
        self.folder = make_fixture(os.path.join(self.tmp, "product"))

    def prepare(self, path):
        out = os.path.join(self.tmp, "prepared.zip")
        r = run(PACK, "prepare", path, out)
        return r, out

    def test_zips_of_other_writers_become_the_archive_of_their_folder(self):
        zips = unreadable_zips(self.folder, self.tmp)
        for label, (path, shape) in zips.items():
            with self.subTest(label):
                with open(path, "rb") as f:
                    given = f.read()
                with zipfile.ZipFile(path) as zf:
                    infos = zf.infolist()
                # Each fixture has what it stands for.
                if shape in ("ZIP64", "no central record"):
                    with self.assertRaisesRegex(AssertionError, shape):
                        program_reads(given)
                elif shape == "extra fields":
                    self.assertTrue(all(i.extra for i in infos))
                elif shape == "data descriptors":
                    self.assertTrue(all(i.flag_bits & 0x8 for i in infos if not i.filename.endswith("/")))

                r, out = self.prepare(path)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (0, out + "\n", ""))
                with open(out, "rb") as f:
                    prepared = f.read()
                folder = self.folder
                if shape == "UTF-16":
                    folder = os.path.join(self.tmp, "notepad")
                    shutil.copytree(self.folder, folder, symlinks=True)
                    with open(os.path.join(folder, "metaData", "license.txt"), "wb") as f:
                        f.write(NOTEPAD_UNICODE_LICENCE)
                self.assertEqual(program_reads(prepared), folder_entries(folder))
                packed = os.path.join(self.tmp, "packed.zip")
                self.assertEqual(run(PACK, "pack", folder, packed).returncode, 0)
                with open(packed, "rb") as f:
                    self.assertEqual(prepared, f.read())

    def test_a_packed_zip_keeps_its_data_and_loses_what_was_put_in_front(self):
        packed = os.path.join(self.tmp, "packed.zip")
        self.assertEqual(run(PACK, "pack", self.folder, packed).returncode, 0)
        with open(packed, "rb") as f:
            data = f.read()
        # Written again entry by entry as packing writes them, the files deflated at a faster level.
        rewritten = os.path.join(self.tmp, "quick.zip")
        with zipfile.ZipFile(rewritten, "w") as out, zipfile.ZipFile(io.BytesIO(data)) as zf:
            for entry in zf.infolist():
                out.writestr(entry, zf.read(entry), compress_type=entry.compress_type, compresslevel=1)
        with zipfile.ZipFile(rewritten) as zf, zipfile.ZipFile(packed) as original:
            kept = {i.filename: i.compress_size for i in zf.infolist()}
            self.assertNotEqual(kept, {i.filename: i.compress_size for i in original.infolist()})
        for label, prefix in (("as packed", b""), ("with a stub in front", b"MZ" + bytes(1000))):
            with self.subTest(label):
                given = os.path.join(self.tmp, "given.zip")
                with open(rewritten, "rb") as src, open(given, "wb") as f:
                    f.write(prefix + src.read())
                r, out = self.prepare(given)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                with open(out, "rb") as f:
                    prepared = f.read()
                self.assertEqual(program_reads(prepared), folder_entries(self.folder))
                with zipfile.ZipFile(out) as zf:
                    self.assertEqual({i.filename: i.compress_size for i in zf.infolist()}, kept)
                if not prefix:
                    with open(rewritten, "rb") as f:
                        self.assertEqual(prepared, f.read())

    def test_names_without_the_utf8_flag_are_converted_from_the_code_page_declared(self):
        def unicode_path(name, crc=None):
            """The Info-ZIP field giving a name its UTF-8 form, checked against the stored name."""
            encoded = ("metaData/" + name).encode()
            return lambda raw: struct.pack("<HHBI", 0x7075, 5 + len(encoded), 1,
                                           zlib.crc32(raw) if crc is None else crc) + encoded

        cases = [
            # (label, stored name bytes, system that wrote it, extra field, name after the repack
            #  or None when refused, texts of the one line printed)
            ("CP437 from Windows", b"Caf\x82.txt", 0, b"", "Caf\u00e9.txt", ["converted", "1 from CP437 ("]),
            ("CP437 from NTFS", b"\x8e\x94.txt", 11, b"", "\u00c4\u00f6.txt", ["1 from CP437"]),
            ("UTF-8 from Unix", b"Caf\xc3\xa9.txt", 3, b"", "Caf\u00e9.txt", ["1 from UTF-8 (written on Unix)"]),
            ("the Unicode Path field says", b"\xa6ivot.txt", 0, unicode_path("\u017divot.txt"),
             "\u017divot.txt", ["Info-ZIP Unicode Path field"]),
            ("a Unicode Path field gone stale", b"\xa6ivot.txt", 0, unicode_path("\u017divot.txt", crc=1),
             "\u00aaivot.txt", ["1 from CP437"]),
            ("control characters", b"Caf\x82\x07.txt", 0, b"", None,
             ["Caf\u00e9\\x07.txt", "control characters once converted from CP437"]),
            ("two readings", b"Caf\xc3\xa9.txt", 0, b"", None,
             ["Caf\u251c\u2310.txt", "reads as UTF-8 metaData/Caf\u00e9.txt"]),
            ("not UTF-8 from Unix", b"Caf\xe9.txt", 3, b"", None, ["Caf\ufffd.txt", "not UTF-8"]),
        ]
        for label, raw, system, extra, expected, texts in cases:
            with self.subTest(label):
                path = zip_of_folder(self.folder, os.path.join(self.tmp, "case.zip"))
                with zipfile.ZipFile(path, "a") as zf:
                    info = zipfile.ZipInfo("metaData/" + "Q" * len(raw))
                    info.create_system = system
                    info.extra = extra(b"metaData/" + raw) if extra else b""
                    zf.writestr(info, b"notes")
                with_raw_name(path, b"Q" * len(raw), raw)
                r, out = self.prepare(path)
                if expected is None:
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                    self.assertTrue(r.stderr.startswith(f"{path}: "), r.stderr)
                    for text in texts:
                        self.assertIn(text, r.stderr)
                    self.assertFalse(os.path.exists(out))
                    continue
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
                for text in texts + [f"metaData/{expected}"]:
                    self.assertIn(text, r.stderr)
                with open(out, "rb") as f:
                    read = program_reads(f.read())
                self.assertEqual(read["metaData/" + expected], (False, b"notes"))
                os.remove(out)

    def test_names_that_meet_once_converted_are_refused(self):
        path = zip_of_folder(self.folder, os.path.join(self.tmp, "case.zip"))
        with zipfile.ZipFile(path, "a") as zf:
            zf.writestr("metaData/caf\u00e9.txt", b"one")        # marked UTF-8
            info = zipfile.ZipInfo("metaData/CAFQ.txt")       # CP437 from Windows
            info.create_system = 0
            zf.writestr(info, b"two")
        with_raw_name(path, b"CAFQ", b"CAF\x90")                # \x90 is É in CP437
        r, out = self.prepare(path)
        self.assertEqual(r.returncode, 1)
        self.assertIn(f"{path}: metaData/CAF\u00c9.txt: a second entry named metaData/caf\u00e9.txt to Windows "
                      "(letter case aside) once the names are converted to UTF-8", r.stderr)
        self.assertFalse(os.path.exists(out))

    def test_the_build_writes_32_bit_records_for_a_file_beyond_2_gb(self):
        # The archive writer of Python's library switches to ZIP64 records above 2 GB.
        big = os.path.join(self.folder, "ContentLibrary", "Samples.bin")
        os.makedirs(os.path.dirname(big))
        with open(big, "wb") as f:
            f.truncate((1 << 31) + 4096)  # sparse: no room on disk
        out = os.path.join(self.tmp, "packed.zip")
        r = run(PACK, "pack", self.folder, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, "rb") as f:
            read = program_reads(f.read())
        self.assertEqual(len(read["ContentLibrary/Samples.bin"][1]), (1 << 31) + 4096)


class EmbeddedTest(unittest.TestCase):
    def test_program_must_hold_every_byte_of_the_archive_in_order(self):
        archive = random.Random(7).randbytes(2_304_000)  # three pieces
        head, middle, tail = archive[:1_000_000], archive[1_000_000:2_000_000], archive[2_000_000:]
        changed = bytearray(archive)
        changed[1_500_000] ^= 1
        cases = [
            ("contiguous", b"MZ" + b"\0" * 100 + archive + b"\0" * 50, None),
            ("pieces apart, in order", b"MZ" + head + b"\0" * 16 + middle + b"pad" + tail, None),
            ("one byte changed", b"MZ" + bytes(changed), "bytes 1,000,000 to 2,000,000 of the archive (piece 2 of 3)"),
            ("pieces out of order", b"MZ" + middle + head + tail, "piece 2 of 3"),
            ("cut short", b"MZ" + archive[:-1], "piece 3 of 3"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            zip_path = os.path.join(tmp, "payload.zip")
            with open(zip_path, "wb") as f:
                f.write(archive)
            for label, program, expected in cases:
                with self.subTest(label):
                    exe = os.path.join(tmp, "program.exe")
                    with open(exe, "wb") as f:
                        f.write(program)
                    r = run(PACK, "embedded", exe, zip_path)
                    if expected is None:
                        self.assertEqual((r.returncode, r.stderr), (0, ""))
                    else:
                        self.assertEqual(r.returncode, 1)
                        self.assertIn(expected, r.stderr)


class InstallerVersionTest(unittest.TestCase):
    """The numeric version the installer's resources carry, and the one the installer check expects
    of them, each worked out from the version text on its own."""

    CASES = [
        ("1.6.038", (1, 6, 38, 0)),
        ("2.1.0.7", (2, 1, 0, 7)),
        ("2.1.0.7.9", (2, 1, 0, 7)),
        ("v3.2", (3, 2, 0, 0)),
        ("2.1 beta", (2, 1, 0, 0)),
        ("4.0.12-rc1", (4, 0, 12, 0)),
        ("70000.1", (65535, 1, 0, 0)),
        ("beta", (0, 0, 0, 0)),
    ]

    def test_the_resources_carry_every_number_of_the_version(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import installer_resources
        for text, numbers in self.CASES:
            with self.subTest(text):
                facts = {"product": FIXTURE_NAME, "full_name": "", "version": text}
                lines = installer_resources.version_script(facts, "Setup.exe")
                expected = ",".join(map(str, numbers))
                self.assertIn(f"FILEVERSION {expected}", lines)
                self.assertIn(f"PRODUCTVERSION {expected}", lines)

    def test_the_installer_check_expects_every_number_of_the_version(self):
        sys.path.insert(0, os.path.join(ROOT, "tools"))
        import check_installer
        for text, numbers in self.CASES:
            with self.subTest(text):
                self.assertEqual(check_installer.expected_file_version(text), numbers)


if __name__ == "__main__":
    unittest.main()
