#!/usr/bin/env python3
"""Writes the Windows resources of a product's installer from its payload archive: the version
information Explorer shows, the icon and the manifest.

usage: installer_resources.py PAYLOAD.zip NAME-FILE ICON MANIFEST OUTDIR
  NAME-FILE    holds the installer's file name, for OriginalFilename
  ICON         the maker's .ico, or an empty file: the icon is then rendered from the
               payload's logo (rsvg-convert, icotool), else the neutral icon next to MANIFEST
Writes OUTDIR/Installer.rc and OUTDIR/Installer.ico, each only when its content changes.
"""

import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from pack_payload import program_text

COMPANY = "Velmora"
ICON_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
PNG_FROM = 64  # larger pictures stay PNG inside the icon, smaller ones become bitmaps
ICON_BACKGROUND = "#001F36"  # the window's header colour
NEUTRAL_ICON = "NeutralInstaller.ico"


def read_entry(zf, name):
    """An entry's bytes found as the installer finds it (name ignoring case), or None."""
    for info in zf.infolist():
        if info.filename.replace("\\", "/").upper() == name.upper():
            return zf.read(info)
    return None


def metadata_text(data):
    """A metadata entry's text as the installer reads it (UTF-8, or UTF-16 after a byte-order
    mark); bytes it would refuse are read as UTF-8 as far as they go."""
    text, _ = program_text(data)
    return text if text is not None else data.decode("utf-8-sig", errors="replace")


def payload_facts(path):
    """The metadata texts and the logo of a payload; empty for an archive that cannot be read
    (broken payloads are built on purpose, for tests)."""
    names = {"product": "metaData/productName.txt", "full_name": "metaData/FullName.txt",
             "version": "metaData/version.txt"}
    try:
        with zipfile.ZipFile(path) as zf:
            facts = {key: read_entry(zf, name) or b"" for key, name in names.items()}
            facts = {key: metadata_text(data).strip() for key, data in facts.items()}
            facts["logo"] = read_entry(zf, "metaData/logo.svg")
            return facts
    except (OSError, zipfile.BadZipFile) as e:
        print(f"{path}: {e}: no version information from it", file=sys.stderr)
        return dict.fromkeys(names, "") | {"logo": None}


def version_numbers(version):
    """The leading numbers of a version text, four of them, missing ones 0: "1.6.038" gives
    (1, 6, 38, 0), "2.1 beta" gives (2, 1, 0, 0)."""
    match = re.match(r"\s*[vV]?(\d+(?:\.\d+){0,3})", version)
    numbers = [min(int(n), 0xFFFF) for n in match.group(1).split(".")] if match else []
    return tuple(numbers + [0] * (4 - len(numbers)))


def rc_string(value):
    """A resource-script string literal (the script is read as UTF-8)."""
    value = re.sub(r"[\x00-\x1f\x7f]+", " ", value)
    return '"' + value.replace("\\", "\\\\").replace('"', '""') + '"'


def rc_path(path):
    return rc_string(os.path.abspath(path).replace("\\", "/"))


def version_script(facts, output_name):
    product, version = facts["product"], facts["version"]
    full_name = facts["full_name"] or product
    numbers = ",".join(map(str, version_numbers(version)))
    strings = [("CompanyName", COMPANY), ("FileDescription", f"{full_name} Setup"), ("FileVersion", version),
               ("OriginalFilename", output_name), ("ProductName", product), ("ProductVersion", version)]
    lines = ["1 VERSIONINFO", f"FILEVERSION {numbers}", f"PRODUCTVERSION {numbers}",
             "FILEFLAGSMASK 0x3F", "FILEFLAGS 0x0", "FILEOS 0x40004", "FILETYPE 0x1", "FILESUBTYPE 0x0",
             "BEGIN", '    BLOCK "StringFileInfo"', "    BEGIN", '        BLOCK "040904B0"', "        BEGIN"]
    lines += [f"            VALUE {rc_string(k)}, {rc_string(v)}" for k, v in strings]
    lines += ["        END", "    END", '    BLOCK "VarFileInfo"', "    BEGIN",
              '        VALUE "Translation", 0x409, 1200', "    END", "END"]
    return lines


def image_type(data):
    for magic, mime in ((b"\x89PNG", "image/png"), (b"\xff\xd8", "image/jpeg"), (b"GIF8", "image/gif")):
        if data.startswith(magic):
            return mime
    return "image/svg+xml"


def square_svg(logo, size, with_logo=True):
    """The icon's picture: the logo fitted into a rounded square of the header's colour."""
    inner = size * 7 // 8
    image = ""
    if with_logo:
        uri = f"data:{image_type(logo)};base64,{base64.b64encode(logo).decode()}"
        image = (f'<image x="{(size - inner) / 2}" y="{(size - inner) / 2}" width="{inner}" height="{inner}" '
                 f'preserveAspectRatio="xMidYMid meet" xlink:href="{uri}"/>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            f'width="{size}" height="{size}" viewBox="0 0 {size} {size}">'
            f'<rect width="{size}" height="{size}" rx="{size / 6}" fill="{ICON_BACKGROUND}"/>{image}</svg>')


def render_icon(logo, out):
    """Renders the logo into an .ico at every size; returns why it could not, or ""."""
    if not logo:
        return "the payload has no logo"
    for tool in ("rsvg-convert", "icotool"):
        if not shutil.which(tool):
            return f"{tool} is not installed"
    with tempfile.TemporaryDirectory() as tmp:
        pngs = []
        for size in ICON_SIZES:
            svg = os.path.join(tmp, f"{size}.svg")
            png = os.path.join(tmp, f"{size}.png")
            with open(svg, "w", encoding="utf-8") as f:
                f.write(square_svg(logo, size))
            if subprocess.run(["rsvg-convert", "-o", png, svg], capture_output=True).returncode != 0:
                return "rsvg-convert cannot draw it"
            pngs.append(png)
        # A logo that cannot be read leaves the square empty: compare with an empty square.
        empty = os.path.join(tmp, "empty.svg")
        with open(empty, "w", encoding="utf-8") as f:
            f.write(square_svg(logo, ICON_SIZES[-1], with_logo=False))
        drawn = subprocess.run(["rsvg-convert", empty], capture_output=True).stdout
        with open(pngs[-1], "rb") as f:
            if f.read() == drawn:
                return "it cannot be read as an image"
        pictures = []
        for size, png in zip(ICON_SIZES, pngs):
            pictures += ["-r", png] if size >= PNG_FROM else [png]
        result = subprocess.run(["icotool", "-c", "-o", out, *pictures], capture_output=True, text=True)
        if result.returncode != 0:
            return f"icotool failed: {result.stderr.strip()}"
    return ""


def write_if_changed(path, data):
    if not os.path.exists(path) or open(path, "rb").read() != data:
        with open(path, "wb") as f:
            f.write(data)


def main(argv):
    if len(argv) != 6:
        print(__doc__.split("\n\n")[1].splitlines()[0], file=sys.stderr)
        return 2
    payload, name_file, icon, manifest, outdir = argv[1:]
    with open(name_file, encoding="utf-8") as f:
        output_name = f.read().strip() or "Setup.exe"
    os.makedirs(outdir, exist_ok=True)
    ico = os.path.join(outdir, "Installer.ico")
    facts = payload_facts(payload)
    if os.path.getsize(icon):
        with open(icon, "rb") as f:
            icon_data = f.read()
    else:
        with tempfile.TemporaryDirectory() as tmp:
            rendered = os.path.join(tmp, "logo.ico")
            problem = render_icon(facts["logo"], rendered)
            if problem:
                print(f"Icon: the logo is not used ({problem}): the neutral installer icon takes its place",
                      file=sys.stderr)
                rendered = os.path.join(os.path.dirname(manifest), NEUTRAL_ICON)
            with open(rendered, "rb") as f:
                icon_data = f.read()
    write_if_changed(ico, icon_data)
    script = ["#pragma code_page(65001)", "", f"1 24 {rc_path(manifest)}", f"1 ICON {rc_path(ico)}", ""] + version_script(facts, output_name)
    write_if_changed(os.path.join(outdir, "Installer.rc"), ("\n".join(script) + "\n").encode("utf-8"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
