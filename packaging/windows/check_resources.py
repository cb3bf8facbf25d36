#!/usr/bin/env python3
"""Compiles the program's Windows resource script with MinGW's windres and
checks the compiled resources: the icon, the version information and every
declaration of the manifest.

    check_resources.py WINDRES RC             check the real resources
    check_resources.py WINDRES RC --mutants   check that broken copies fail

The second form makes sure each check can fail: it breaks one thing at a time
in a copy of the script or manifest and expects exactly that check to fail.
"""

import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24

VERSION = (1, 0, 0, 0)
STRINGS = [  # in this order, and nothing else
    ("FileVersion", "1.0.0.0"),
    ("ProductVersion", "1.0.0.0"),
    ("FileDescription", "Zorvane"),
    ("ProductName", "Zorvane"),
]
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10",
}
NS = {
    "asm1": "urn:schemas-microsoft-com:asm.v1",
    "asm3": "urn:schemas-microsoft-com:asm.v3",
    "compat": "urn:schemas-microsoft-com:compatibility.v1",
    "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
    "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}


def align4(n):
    return (n + 3) & ~3


def read_sz(buf, p):
    end = p
    while buf[end:end + 2] != b"\0\0":
        end += 2
    return buf[p:end].decode("utf-16-le"), end + 2


def read_id(buf, p):
    if struct.unpack_from("<H", buf, p)[0] == 0xFFFF:
        return struct.unpack_from("<H", buf, p + 2)[0], p + 4
    return read_sz(buf, p)


def read_res(buf):
    """Entries of a .res file as {(type, name): [(language, data), ...]}."""
    res, pos = {}, 0
    while pos < len(buf):
        size, header = struct.unpack_from("<II", buf, pos)
        rtype, p = read_id(buf, pos + 8)
        name, p = read_id(buf, p)
        lang = struct.unpack_from("<IHH", buf, align4(p))[2]
        if rtype != 0:  # the file starts with an empty entry
            res.setdefault((rtype, name), []).append((lang, buf[pos + header:pos + header + size]))
        pos = align4(pos + header + size)
    return res


def read_version_node(buf, off):
    """One node of a VS_VERSIONINFO tree: (key, value, children)."""
    length, value_len, value_type = struct.unpack_from("<HHH", buf, off)
    key, p = read_sz(buf, off + 6)
    p = align4(p)
    if value_type == 1:  # text, length in UTF-16 units
        value = buf[p:p + 2 * value_len].decode("utf-16-le").rstrip("\0")
        p += 2 * value_len
    else:
        value = buf[p:p + value_len]
        p += value_len
    children = []
    p = align4(p)
    while p < off + length:
        child, p = read_version_node(buf, p)
        children.append(child)
        p = align4(p)
    return (key, value, children), off + length


class Checker:
    def __init__(self):
        self.failed = []

    def check(self, name, ok, detail=""):
        print(("ok    " if ok else "FAIL  ") + name + (f": {detail}" if detail and not ok else ""))
        if not ok:
            self.failed.append(name)


def check_icon(c, res):
    groups = [k for k in res if k[0] == RT_GROUP_ICON]
    c.check("icon group MAINICON is the only icon group", groups == [(RT_GROUP_ICON, "MAINICON")], groups)
    if (RT_GROUP_ICON, "MAINICON") not in res:
        return
    data = res[(RT_GROUP_ICON, "MAINICON")][0][1]
    _, _, count = struct.unpack_from("<HHH", data, 0)
    c.check("icon group holds one image", count == 1, f"{count} images")
    if count < 1:
        return
    w, h, colours, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", data, 6)
    c.check("icon image is 32 x 32, 16 colours, 4 bits", (w, h, colours, bits) == (32, 32, 16, 4),
            (w, h, colours, bits))
    image = res.get((RT_ICON, icon_id), [(0, b"")])[0][1]
    if len(image) < 40:
        c.check("icon image present", False, f"no RT_ICON {icon_id}")
        return
    _, bw, bh, _, bbits = struct.unpack_from("<IiiHH", image, 0)
    c.check("icon bitmap is 32 x 32 at 4 bits", (bw, bh, bbits) == (32, 64, 4), (bw, bh, bbits))
    and_mask = image[40 + 16 * 4 + 32 * 16:]
    c.check("icon is opaque (AND mask all zero)", len(and_mask) == 128 and not any(and_mask),
            f"{len(and_mask)} bytes")


def check_version(c, res):
    entries = res.get((RT_VERSION, 1), [])
    c.check("version resource 1 present", len(entries) == 1)
    if not entries:
        return
    (key, fixed, children), _ = read_version_node(entries[0][1], 0)
    c.check("version root is VS_VERSION_INFO", key == "VS_VERSION_INFO", key)
    f = struct.unpack("<13I", fixed)
    ver = lambda ms, ls: (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    c.check("fixed info signature", f[0] == 0xFEEF04BD, hex(f[0]))
    c.check("file version 1.0.0.0", ver(f[2], f[3]) == VERSION, ver(f[2], f[3]))
    c.check("product version 1.0.0.0", ver(f[4], f[5]) == VERSION, ver(f[4], f[5]))
    c.check("no file flags", f[7] == 0, hex(f[7]))
    c.check("32-bit Windows application (VOS__WINDOWS32, VFT_APP)", (f[8], f[9]) == (4, 1), (f[8], f[9]))

    blocks = {k: (v, ch) for k, v, ch in children}
    tables = blocks.get("StringFileInfo", (None, []))[1]
    c.check('one string table "040904E4"', [t[0] for t in tables] == ["040904E4"], [t[0] for t in tables])
    strings = [(k, v) for k, v, _ in tables[0][2]] if tables else []
    c.check("strings FileVersion, ProductVersion, FileDescription, ProductName and no others",
            strings == STRINGS, strings)
    var = blocks.get("VarFileInfo", (None, []))[1]
    translation = [v for k, v, _ in var if k == "Translation"]
    c.check("translation U.S. English / 1252",
            translation == [struct.pack("<HH", 0x0409, 1252)], translation)


def check_manifest(c, res):
    entries = res.get((RT_MANIFEST, 1), [])
    c.check("manifest resource 1 present", len(entries) == 1)
    if not entries:
        return
    root = ET.fromstring(entries[0][1])
    aware = root.findtext(".//asm3:windowsSettings/ws2005:dpiAware", "", NS).strip()
    c.check('dpiAware "true/pm"', aware == "true/pm", aware)
    awareness = [v.strip() for v in
                 root.findtext(".//asm3:windowsSettings/ws2016:dpiAwareness", "", NS).split(",")]
    c.check('dpiAwareness offers "PerMonitor"', "PerMonitor" in awareness, awareness)
    # Qt asks for V2 itself; a process already fixed at V1 cannot switch.
    c.check('dpiAwareness offers "PerMonitorV2" first', awareness[0] == "PerMonitorV2", awareness)

    controls = [a.attrib for a in root.findall(
        "asm1:dependency/asm1:dependentAssembly/asm1:assemblyIdentity", NS)
        if a.get("name") == "Microsoft.Windows.Common-Controls"]
    c.check("common controls 6.0.0.0",
            len(controls) == 1 and controls[0].get("version") == "6.0.0.0"
            and controls[0].get("publicKeyToken") == "6595b64144ccf1df"
            and controls[0].get("type") == "win32", controls)

    levels = [e.attrib for e in root.findall(".//asm3:requestedExecutionLevel", NS)]
    c.check('execution level "asInvoker" without UI access',
            levels == [{"level": "asInvoker", "uiAccess": "false"}], levels)

    ids = [e.get("Id") for e in root.findall("compat:compatibility/compat:application/compat:supportedOS", NS)]
    c.check("supported systems Vista, 7, 8, 8.1 and 10",
            sorted(ids) == sorted(SUPPORTED_OS), [SUPPORTED_OS.get(i, i) for i in ids])


def compile_rc(windres, rc, out):
    # windres wants a C preprocessor; plain cpp spares the MinGW compiler.
    subprocess.run([windres, "--preprocessor=cpp", "-O", "res", "-i", rc, "-o", out], check=True)


def check_all(windres, rc):
    c = Checker()
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "zorvane.res")
        compile_rc(windres, rc, out)
        with open(out, "rb") as f:
            res = read_res(f.read())
    check_icon(c, res)
    check_version(c, res)
    check_manifest(c, res)
    return c.failed


# One broken copy per row: (row name, file to edit, text to find, replacement,
# the check that must then fail and be the only one to fail).
MUTANTS = [
    ("manifest fixed at per-monitor v1", "manifest", "PerMonitorV2, PerMonitor", "PerMonitor",
     'dpiAwareness offers "PerMonitorV2" first'),
    ("manifest without per-monitor v1", "manifest", "PerMonitorV2, PerMonitor", "PerMonitorV2",
     'dpiAwareness offers "PerMonitor"'),
    ("dpiAware only true", "manifest", ">true/pm<", ">true<", 'dpiAware "true/pm"'),
    ("common controls 5", "manifest", 'version="6.0.0.0"', 'version="5.82.0.0"', "common controls 6.0.0.0"),
    ("UI access requested", "manifest", 'uiAccess="false"', 'uiAccess="true"',
     'execution level "asInvoker" without UI access'),
    ("Windows 10 missing", "manifest", '<supportedOS Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"/>', "",
     "supported systems Vista, 7, 8, 8.1 and 10"),
    ("icon under another name", "rc", "MAINICON ICON", "APPICON ICON",
     "icon group MAINICON is the only icon group"),
    ("file version 1.0.0.1", "rc", "FILEVERSION    1,0,0,0", "FILEVERSION    1,0,0,1", "file version 1.0.0.0"),
    ("string block in Unicode", "rc", 'BLOCK "040904E4"', 'BLOCK "040904B0"', 'one string table "040904E4"'),
    ("company name added", "rc", 'VALUE "ProductName",     "Zorvane"',
     'VALUE "ProductName",     "Zorvane"\n      VALUE "CompanyName", "Zorvane"',
     "strings FileVersion, ProductVersion, FileDescription, ProductName and no others"),
    ("translation in Unicode", "rc", "0x0409, 1252", "0x0409, 1200", "translation U.S. English / 1252"),
    ("DLL instead of application", "rc", "FILETYPE       0x1", "FILETYPE       0x2",
     "32-bit Windows application (VOS__WINDOWS32, VFT_APP)"),
]


def check_mutants(windres, rc):
    with open(rc, encoding="utf-8") as f:
        rc_text = f.read()
    manifest = re.search(r'^1 24 "([^"]+)"', rc_text, re.M).group(1)
    with open(manifest, encoding="utf-8") as f:
        manifest_text = f.read()
    wrong = []
    with tempfile.TemporaryDirectory() as tmp:
        for name, target, old, new, expected in MUTANTS:
            print(f"--- {name}")
            texts = {"rc": rc_text, "manifest": manifest_text}
            if old not in texts[target]:
                wrong.append(f"{name}: '{old}' not found in the {target}")
                continue
            texts[target] = texts[target].replace(old, new)
            broken_manifest = os.path.join(tmp, "broken.manifest")
            broken_rc = os.path.join(tmp, "broken.rc")
            with open(broken_manifest, "w", encoding="utf-8") as f:
                f.write(texts["manifest"])
            with open(broken_rc, "w", encoding="utf-8") as f:
                f.write(texts["rc"].replace(f'"{manifest}"', f'"{broken_manifest}"'))
            failed = check_all(windres, broken_rc)
            if failed != [expected]:
                wrong.append(f"{name}: expected only '{expected}' to fail, got {failed}")
    for w in wrong:
        print("WRONG " + w)
    return wrong


def main():
    if len(sys.argv) not in (3, 4) or sys.argv[3:] not in ([], ["--mutants"]):
        sys.exit(__doc__)
    windres, rc = sys.argv[1:3]
    failed = check_mutants(windres, rc) if sys.argv[3:] else check_all(windres, rc)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
