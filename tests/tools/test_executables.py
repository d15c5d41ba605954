"""Both programs are Windows GUI programs of their architecture that need nothing but
Windows' own DLLs, and carry what Windows shows of an installer: the manifest, the version
information of their payload and an icon. Read back with Debian's tools, not our own reader."""

import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
from pathlib import Path

from tools.pe_info import parse_version_info

ROOT = Path(__file__).resolve().parents[2]
SYSTEM_DLLS = {"advapi32.dll", "comdlg32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
               "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll",
               "wininet.dll", "winmm.dll", "ws2_32.dll"}
ARCHS = (("x86", "i686-w64-mingw32", "PE32 executable (GUI) Intel 80386"),
         ("x64", "x86_64-w64-mingw32", "PE32+ executable (GUI) x86-64"))
ASM = "{urn:schemas-microsoft-com:asm.v1}"
ASM3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPAT = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_7_TO_11 = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                   "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}


def exe(arch):
    return ROOT / "build" / arch / f"Corvane-{arch}.exe"


def resource(path, kind):
    """The resource of this type, as wrestool extracts it (an icon group as an .ico file)."""
    raw = [] if kind == 14 else ["--raw"]
    return subprocess.run(["wrestool", "-x", *raw, f"--type={kind}", str(path)], capture_output=True,
                          check=True).stdout


def payload_text(arch, name):
    with zipfile.ZipFile(ROOT / "build" / arch / "payload" / "payload.zip") as zf:
        return zf.read(name).decode("utf-8-sig").strip()


def objdump(arch, triple):
    return subprocess.run([f"{triple}-objdump", "-p", str(exe(arch))], capture_output=True, text=True,
                          check=True).stdout


class ExecutableTests(unittest.TestCase):
    def test_each_build_is_a_gui_program_that_imports_only_system_dlls(self):
        for arch, triple, kind in ARCHS:
            with self.subTest(arch):
                self.assertIn(kind, subprocess.run(["file", str(exe(arch))], capture_output=True, text=True).stdout)
                imports = {line.split(":", 1)[1].strip().lower() for line in objdump(arch, triple).splitlines()
                           if "DLL Name:" in line}
                self.assertTrue(imports)
                self.assertLessEqual(imports, SYSTEM_DLLS)

    def test_manifest_asks_for_administrator_rights_windows_7_to_11_dpi_awareness_and_common_controls_6(self):
        for arch, _, _ in ARCHS:
            with self.subTest(arch):
                manifest = ET.fromstring(resource(exe(arch), 24))
                level = manifest.find(f"{ASM3}trustInfo/{ASM3}security/{ASM3}requestedPrivileges/"
                                      f"{ASM3}requestedExecutionLevel")
                self.assertEqual((level.get("level"), level.get("uiAccess")), ("requireAdministrator", "false"))
                self.assertEqual({os.get("Id") for os in manifest.iter(f"{COMPAT}supportedOS")}, WINDOWS_7_TO_11)
                settings = {e.tag.split("}")[1]: e.text for e in manifest.iter() if e.tag.endswith(("dpiAware",
                                                                                                      "dpiAwareness"))}
                # What JUCE asks for at start: per-monitor v2, per-monitor, system-aware.
                self.assertEqual(settings, {"dpiAware": "true/pm", "dpiAwareness": "PerMonitorV2, PerMonitor"})
                controls = [a for a in manifest.iter(f"{ASM}assemblyIdentity")
                            if a.get("name") == "Microsoft.Windows.Common-Controls"]
                self.assertEqual([a.get("version") for a in controls], ["6.0.0.0"])

    def test_version_information_is_the_payloads(self):
        for arch, _, _ in ARCHS:
            with self.subTest(arch):
                file_version, product_version, strings = parse_version_info(resource(exe(arch), 16))
                version = payload_text(arch, "metaData/version.txt")
                product = payload_text(arch, "metaData/productName.txt")
                full_name = payload_text(arch, "metaData/FullName.txt") or product
                output_name = (ROOT / "build" / arch / "payload" / "output-name.txt").read_text()
                self.assertEqual(strings, {"CompanyName": "Velmora", "FileDescription": f"{full_name} Setup",
                                           "FileVersion": version, "OriginalFilename": output_name,
                                           "ProductName": product, "ProductVersion": version})
                numbers = tuple(int(n) for n in version.split(".")[:4])
                numbers += (0,) * (4 - len(numbers))
                self.assertEqual((file_version, product_version), (numbers, numbers))

    def test_icon_holds_every_size_from_16_to_256(self):
        for arch, _, _ in ARCHS:
            with self.subTest(arch), tempfile.TemporaryDirectory() as tmp:
                icon = Path(tmp) / "icon.ico"
                icon.write_bytes(resource(exe(arch), 14))
                listing = subprocess.run(["icotool", "-l", str(icon)], capture_output=True, text=True,
                                         check=True).stdout
                sizes = {int(w) for w in re.findall(r"--width=(\d+)", listing)}
                self.assertEqual(sizes, {16, 20, 24, 32, 40, 48, 64, 256})

    def test_x86_is_large_address_aware_and_x64_has_high_entropy_aslr(self):
        x86, x64 = objdump("x86", "i686-w64-mingw32"), objdump("x64", "x86_64-w64-mingw32")
        self.assertIn("large address aware", x86)
        self.assertRegex(x86, r"DllCharacteristics\s+0000\w*\s*\n\s*DYNAMIC_BASE\s*\n\s*NX_COMPAT")
        for flag in ("HIGH_ENTROPY_VA", "DYNAMIC_BASE", "NX_COMPAT"):
            self.assertIn(flag, x64)


if __name__ == "__main__":
    unittest.main()
