"""Both programs are Windows GUI programs of their architecture that need nothing but
Windows' own DLLs."""

import subprocess
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
SYSTEM_DLLS = {"advapi32.dll", "comdlg32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
               "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "version.dll",
               "wininet.dll", "winmm.dll", "ws2_32.dll"}


class ExecutableTests(unittest.TestCase):
    def test_each_build_is_a_gui_program_that_imports_only_system_dlls(self):
        for arch, triple, kind in (("x86", "i686-w64-mingw32", "PE32 executable (GUI) Intel 80386"),
                                   ("x64", "x86_64-w64-mingw32", "PE32+ executable (GUI) x86-64")):
            with self.subTest(arch):
                exe = ROOT / "build" / arch / f"Corvane-{arch}.exe"
                self.assertIn(kind, subprocess.run(["file", str(exe)], capture_output=True, text=True).stdout)
                dump = subprocess.run([f"{triple}-objdump", "-p", str(exe)], capture_output=True, text=True,
                                      check=True).stdout
                imports = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
                self.assertTrue(imports)
                self.assertLessEqual(imports, SYSTEM_DLLS)


if __name__ == "__main__":
    unittest.main()
