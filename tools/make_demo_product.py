#!/usr/bin/env python3
"""Writes the demo product folder OUTDIR/Aurelex that the installer is built and tested with.

The output is the same, byte for byte, on every run: every file is derived from fixed text or
from a PRNG seeded with the file's own path. The plug-in binaries are not programs; they are
filler that deflates roughly like compiled code, so that archive sizes and copy times resemble
a real release.

usage: make_demo_product.py [--with-library | --without-library] [--vst3-bundle] OUTDIR
"""

import argparse
import os
import random
import shutil
import struct
import sys
import tempfile
import textwrap
import zlib

PRODUCT = "Aurelex"
EDITION = "Studio"
VERSION = "1.6.038"

# Sizes are multiples of 512 like the sections of a real DLL. Together they pack to about 25 MB.
BINARIES = {
    f"VST 32bit/{PRODUCT}.dll": 8_544_256,
    f"VST 64bit/{PRODUCT}.dll": 11_124_736,
    f"VST3 32bit/{PRODUCT}.vst3": 8_945_664,
    f"VST3 64bit/{PRODUCT}.vst3": 12_058_624,
    f"AAX/{PRODUCT}.aaxplugin/Contents/Win32/{PRODUCT}.aaxplugin": 7_471_104,
    f"AAX/{PRODUCT}.aaxplugin/Contents/x64/{PRODUCT}.aaxplugin": 9_502_720,
}

# The bundle carries one relative link to a sibling folder. Its name sorts after the target's,
# so the target's entries come first in a packed archive.
BUNDLE_LINK = (f"AAX/{PRODUCT}.aaxplugin/Contents/x86_64", "x64")

# Bytes that often start x86 instructions (REX prefixes, mov, call, jcc, push/pop, lea, ...).
_OPCODES = bytes([0x48, 0x8B, 0x89, 0xE8, 0x0F, 0xFF, 0x83, 0xC3, 0x4C, 0x41,
                  0x55, 0x5D, 0x31, 0xC7, 0x8D, 0x74, 0x75, 0xEB, 0x85, 0x39])
_WORDS = (b"init process buffer sample rate channel gain filter voice preset parameter state "
          b"editor host bypass latency oversampling envelope oscillator modulation resonance "
          b"cutoff drive output input stereo mono tempo sync license window scale").split()


def binary_blob(seed: str, size: int) -> bytes:
    """Returns `size` bytes that look and deflate (to ~45 %) like a compiled plug-in."""
    rng = random.Random(seed)
    instrs = []
    for _ in range(600):
        n = rng.choice((1, 2, 2, 3, 3, 3, 4, 5, 5, 6, 7))
        instrs.append(bytes([rng.choice(_OPCODES)]) + rng.randbytes(n - 1))
    # "Functions": runs of instructions ending in ret + int3 padding. A few are used much more
    # often than the rest, which is what lets deflate find matches.
    funcs = [b"".join(rng.choices(instrs, k=rng.randint(4, 40))) + b"\xc3\xcc\xcc\xcc"
             for _ in range(1500)]
    weights = [1.0 / (i + 1) ** 0.8 for i in range(len(funcs))]

    header = (f"{PRODUCT} {VERSION} demo binary - placeholder data, not executable code\0"
              .encode().ljust(512, b"\0"))
    parts = [header]
    total = len(header)
    while total < size:
        kind = rng.random()
        if kind < 0.70:  # code, with fresh immediates and addresses mixed in
            code = b"".join(rng.choices(funcs, weights, k=64))
            part = code + rng.randbytes(len(code) * 3 // 20)
        elif kind < 0.80:  # pointer / offset table
            start, step = rng.randrange(1 << 24), rng.choice((4, 8, 16, 0x40))
            part = struct.pack("<256I", *((start + i * step) & 0xFFFFFFFF for i in range(256)))
        elif kind < 0.88:  # string pool
            part = b"\0".join(b" ".join(rng.choices(_WORDS, k=rng.randint(2, 6)))
                              for _ in range(40)) + b"\0"
        else:  # already-compressed resource
            part = rng.randbytes(rng.randint(512, 4096))
        parts.append(part)
        total += len(part)
    return b"".join(parts)[:size]


def png(width: int, height: int, pixel) -> bytes:
    """A minimal RGBA PNG; `pixel(x, y)` returns (r, g, b, a). Stored, not deflated, so the
    bytes do not depend on the zlib version."""
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind: bytes, data: bytes) -> bytes:
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 0))
            + chunk(b"IEND", b""))


def icon_pixel(x: int, y: int):
    # Light ring on transparent ground, like the logo's emblem.
    d2 = (x - 15.5) ** 2 + (y - 15.5) ** 2
    return (242, 245, 248, 255) if 100 <= d2 <= 196 else (0, 31, 54, 0)


def ico(png_data: bytes, size: int) -> bytes:
    """A single-image .ico that embeds a PNG (understood since Windows Vista)."""
    return (struct.pack("<HHH", 0, 1, 1)
            + struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png_data), 22)
            + png_data)


def logo_svg() -> str:
    # Letters are stroked paths on a 26 x 30 cell, so the logo needs no font.
    glyphs = {
        "A": "M0 40 L13 10 L26 40 M5 29 L21 29",
        "U": "M0 10 L0 30 Q0 40 13 40 Q26 40 26 30 L26 10",
        "R": "M0 40 L0 10 L16 10 Q26 10 26 18 Q26 26 16 26 L0 26 M13 26 L26 40",
        "E": "M24 10 L0 10 L0 40 L24 40 M0 25 L18 25",
        "L": "M0 10 L0 40 L22 40",
        "X": "M0 10 L26 40 M26 10 L0 40",
    }
    letters = []
    x = 72
    for ch in PRODUCT.upper():
        letters.append(f'    <path transform="translate({x} 0)" d="{glyphs[ch]}"/>')
        x += 40
    return "\n".join([
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<svg xmlns="http://www.w3.org/2000/svg" width="600" height="50" viewBox="0 0 600 50">',
        '  <g fill="none" stroke="#7FC8F8" stroke-width="3" stroke-linecap="round">',
        '    <circle cx="25" cy="25" r="20"/>',
        '    <path d="M9 25 C14 13 19 13 25 25 C31 37 36 37 41 25"/>',
        '  </g>',
        '  <g fill="none" stroke="#F2F5F8" stroke-width="4.5" stroke-linecap="square"'
        ' stroke-linejoin="miter">',
        *letters,
        '  </g>',
        '</svg>',
        '',
    ])


def crlf(paragraphs, width=70) -> bytes:
    """Wraps paragraphs for a Windows text file; "" separates paragraphs, lines starting
    with a space are kept as they are."""
    lines = []
    for p in paragraphs:
        if p == "" or p.startswith(" ") or len(p) <= width:
            lines.append(p)
        else:
            lines.extend(textwrap.wrap(p, width))
    return ("\r\n".join(lines) + "\r\n").encode()


LICENSE = [
    f"{PRODUCT.upper()} {EDITION.upper()} - END USER LICENCE AGREEMENT",
    "",
    "Please read this agreement carefully before installing or using the software. By "
    "installing, copying or otherwise using the software you agree to be bound by the terms "
    "of this agreement. If you do not agree, do not install or use the software and remove "
    "any copies you have made.",
    "",
    "1. Definitions",
    "",
    f"\"Software\" means the {PRODUCT} {EDITION} audio plug-in in all of its formats (VST, "
    "VST3 and AAX), the accompanying sound content, presets and documentation, and any "
    "updates supplied to you. \"Licensor\" means Corvane Audio Ltd. \"You\" means the person "
    "or the single legal entity that has acquired a licence for the Software.",
    "",
    "2. Grant of licence",
    "",
    "Subject to the terms of this agreement the Licensor grants you a non-exclusive, "
    "non-transferable licence to install and use the Software on up to three computers that "
    "you own or control, provided that the Software is used by one person at a time. You may "
    "make one backup copy of the installer for archival purposes.",
    "",
    "3. Restrictions",
    "",
    "You may not rent, lease, lend, sell, sublicense or distribute the Software. You may not "
    "reverse engineer, decompile or disassemble the Software, except where applicable law "
    "expressly permits it despite this restriction. You may not remove or alter any "
    "copyright notice or proprietary marking contained in the Software.",
    "",
    "4. Sound content",
    "",
    "Sounds, presets and samples supplied with the Software may be used royalty-free in your "
    "own musical productions, whether commercial or not. They may not be sold, published or "
    "redistributed on their own or as part of another sample library, sound set or "
    "competing product.",
    "",
    "5. Ownership",
    "",
    "The Software is licensed, not sold. The Licensor and its suppliers keep all rights, "
    "title and interest in the Software, including all intellectual property rights. All "
    "rights not expressly granted in this agreement are reserved.",
    "",
    "6. Transfer",
    "",
    "You may transfer your licence once to another party, provided that you transfer all "
    "copies of the Software, that the receiving party accepts the terms of this agreement, "
    "and that you notify the Licensor of the transfer in writing.",
    "",
    "7. Limited warranty",
    "",
    "The Licensor warrants that the Software will perform substantially in accordance with "
    "its documentation for ninety (90) days from the date of purchase. Your sole remedy under "
    "this warranty is, at the Licensor's option, repair or replacement of the Software or a "
    "refund of the price paid. Apart from this, the Software is provided \"as is\", without "
    "warranty of any kind, to the extent permitted by law.",
    "",
    "8. Limitation of liability",
    "",
    "In no event shall the Licensor be liable for any loss of data, loss of profits, "
    "interruption of business or any indirect, incidental or consequential damages arising "
    "from the use of or the inability to use the Software, even if the Licensor has been "
    "advised of the possibility of such damages. The Licensor's total liability shall not "
    "exceed the amount you paid for the Software.",
    "",
    "9. Termination",
    "",
    "This licence ends automatically if you fail to comply with any of its terms. On "
    "termination you must stop using the Software and destroy all copies of it.",
    "",
    "10. General",
    "",
    "This agreement is governed by the laws of England and Wales. If any provision is held "
    "to be unenforceable, the remaining provisions stay in full force. This agreement is the "
    "entire agreement between you and the Licensor concerning the Software.",
    "",
    "Copyright (c) 2024 Corvane Audio Ltd. All rights reserved. VST is a trademark of "
    "Steinberg Media Technologies GmbH. AAX is a trademark of Avid Technology, Inc.",
]

INSTALL_INFO = [
    f"{PRODUCT} {EDITION} {VERSION} - installation",
    "",
    "Run the installer and choose the plug-in formats you want. The default folders are:",
    "",
    "  VST (64 bit)    C:\\Program Files\\VSTPlugins",
    "  VST (32 bit)    C:\\Program Files (x86)\\VSTPlugins",
    "  VST3            C:\\Program Files\\Common Files\\VST3",
    "  AAX             C:\\Program Files\\Common Files\\Avid\\Audio\\Plug-Ins",
    "",
    "The VST3 and AAX folders are fixed by the host applications; the VST folders can be "
    "changed in the installer. Restart your host after installing so that it scans the new "
    "plug-in.",
    "",
    "To remove the plug-in, delete the files listed above from these folders.",
]

READ_FIRST = [
    "Read this before you install",
    "",
    f"- {PRODUCT} {VERSION} replaces any earlier version. Close all host applications "
    "before installing.",
    "- Projects saved with older versions open unchanged; presets are converted when loaded.",
    "- Windows 10 or later, a CPU with SSE2 and 4 GB of RAM are required.",
    "- The AAX version needs Pro Tools 2022.4 or later.",
    "",
    "Support: support@corvane.example",
]

LIBRARY_README = [
    f"{PRODUCT} content library",
    "",
    "Presets in .tvx3 format load in every version; .tvx3_relocated presets were moved from "
    "an older library layout and are converted on first use.",
]


def library_files():
    rng = random.Random(f"{PRODUCT}:ContentLibrary")
    files = {"ContentLibrary/Readme.txt": crlf(LIBRARY_README)}
    banks = {
        "Presets/Bass": ("Deep Sub", "Round Pluck", "Growl", "Fretless", "Acid Line"),
        "Presets/Keys": ("Soft Rhodes", "Glass Piano", "Organ Drift", "Bell Pad"),
        "Presets/Pads": ("Slow Tide", "Warm Air"),
    }
    for folder, names in banks.items():
        for i, name in enumerate(names):
            ext = "tvx3_relocated" if folder.endswith("Keys") and i % 2 else "tvx3"
            params = " ".join(f"{rng.random():.4f}" for _ in range(rng.randint(60, 200)))
            body = (f'<?xml version="1.0" encoding="UTF-8"?>\n<preset product="{PRODUCT}" '
                    f'version="{VERSION}" name="{name}">\n  <params>{params}</params>\n</preset>\n')
            files[f"ContentLibrary/{folder}/{name}.{ext}"] = body.encode()
    return files


def vst3_bundles(files, icon):
    """Moves each VST3 plug-in into a bundle folder as the VST3 SDK and JUCE build them: the
    library in Contents/<architecture>-win/, the scan data in Contents/Resources/, the icon."""
    for bits, code in (("64", "x86_64-win"), ("32", "x86-win")):
        single = f"VST3 {bits}bit/{PRODUCT}.vst3"
        files[f"{single}/Contents/{code}/{PRODUCT}.vst3"] = files.pop(single)
        files[f"{single}/Contents/Resources/moduleinfo.json"] = (
            "{\n"
            f'  "Name": "{PRODUCT}",\n'
            f'  "Version": "{VERSION}",\n'
            '  "Factory Info": { "Vendor": "Corvane Audio Ltd.", "URL": "", "E-Mail": "" },\n'
            f'  "Classes": [ {{ "Name": "{PRODUCT}", "Category": "Audio Module Class", '
            '"Sub Categories": [ "Instrument", "Synth" ], "Version": "' + VERSION + '" } ]\n'
            "}\n").encode()
        files[f"{single}/desktop.ini"] = crlf(["[.ShellClassInfo]", "IconResource=PlugIn.ico,0"])
        files[f"{single}/PlugIn.ico"] = icon


def product_files(with_library: bool, vst3_bundle: bool = False):
    files = {
        "metaData/productName.txt": PRODUCT.encode(),
        "metaData/FullName.txt": b"",
        "metaData/productNameAdd.txt": EDITION.encode(),
        "metaData/version.txt": VERSION.encode(),
        "metaData/license.txt": crlf(LICENSE),
        "metaData/logo.svg": logo_svg().encode(),
        "Install Info.txt": crlf(INSTALL_INFO),
        "Read this before you install.txt": crlf(READ_FIRST),
    }
    bundle = f"AAX/{PRODUCT}.aaxplugin"
    icon_png = png(32, 32, icon_pixel)
    files[f"{bundle}/PlugIn.ico"] = ico(icon_png, 32)
    files[f"{bundle}/desktop.ini"] = crlf(["[.ShellClassInfo]", "IconResource=PlugIn.ico,0",
                                           "[ViewState]", "Mode=", "Vid=", "FolderType=Generic"])
    files[f"{bundle}/Contents/Resources/PageTable.png"] = png(
        48, 16, lambda x, y: (0, 31 + 4 * y, 54 + 4 * x, 255))
    files[f"{bundle}/Contents/Resources/PageTable.xml"] = (
        f'<?xml version="1.0" encoding="UTF-8"?>\n<PageTables product="{PRODUCT}">\n'
        + "".join(f'  <Page index="{i}" controls="{8 + i}"/>\n' for i in range(6))
        + "</PageTables>\n").encode()
    for path, size in BINARIES.items():
        files[path] = binary_blob(f"{PRODUCT}:{path}", size)
    if vst3_bundle:
        vst3_bundles(files, ico(icon_png, 32))
    if with_library:
        files.update(library_files())
    return files


def write_product(outdir: str, with_library: bool, vst3_bundle: bool = False) -> str:
    """Writes OUTDIR/Aurelex, replacing an earlier copy, and returns its path."""
    os.makedirs(outdir, exist_ok=True)
    target = os.path.join(outdir, PRODUCT)
    staging = tempfile.mkdtemp(prefix=f".{PRODUCT}.", dir=outdir)
    try:
        for rel, data in sorted(product_files(with_library, vst3_bundle).items()):
            path = os.path.join(staging, *rel.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        link, link_target = BUNDLE_LINK
        os.symlink(link_target, os.path.join(staging, *link.split("/")))
        os.chmod(staging, 0o755)
        if os.path.lexists(target):
            if os.path.isdir(target) and not os.path.islink(target):
                shutil.rmtree(target)
            else:
                os.remove(target)
        os.rename(staging, target)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    return target


def main(argv=None) -> int:
    ap = argparse.ArgumentParser(description="Write the demo product folder OUTDIR/"
                                 f"{PRODUCT} (same bytes on every run).")
    group = ap.add_mutually_exclusive_group()
    group.add_argument("--with-library", dest="library", action="store_true",
                       help="add the ContentLibrary folder (sixth component)")
    group.add_argument("--without-library", dest="library", action="store_false",
                       help="no ContentLibrary folder (the default)")
    ap.add_argument("--vst3-bundle", action="store_true",
                    help="each VST3 plug-in as a bundle folder <name>.vst3/ instead of one file")
    ap.add_argument("outdir", metavar="OUTDIR")
    args = ap.parse_args(argv)
    print(write_product(args.outdir, args.library, args.vst3_bundle))
    return 0


if __name__ == "__main__":
    sys.exit(main())
