"""Tests for tools/make_demo_product.py and tools/pack_payload.py.

Run from the repository root:  python3 -m unittest tests.tools.test_pack_payload
"""

import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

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


if __name__ == "__main__":
    unittest.main()
