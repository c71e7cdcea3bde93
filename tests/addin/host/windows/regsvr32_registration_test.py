#!/usr/bin/python3
"""regsvr32 under Wine registers the Windows add-in module with exactly the keys and values the
Linux module's registration test expects, read back with Wine's reg, and regsvr32 /u takes them
all away again, leaving the shared parents.

usage: regsvr32_registration_test.py MODULE_DLL   (in the Wine prefix WINEPREFIX names)
"""
import os
import sys

from wine_run import run

CLSID = "{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}"
LIBID = "{EC0AA958-5A2C-4425-8E93-96F3A744DD66}"
MARSHALLER = "{00020424-0000-0000-C000-000000000046}"
INTERFACES = {"{318874C9-F764-4AD4-99C8-B2979B16D83B}": "IExcelAddinZK",
              "{0B7673B1-FAB0-48E5-904E-1A9FDBCE226B}": "IMSOfficeAddin"}
ADDINS = r"HKEY_LOCAL_MACHINE\Software\Microsoft\Office\Excel\Addins"
# The keys registration makes, each read whole.
ROOTS = [r"HKEY_CLASSES_ROOT\ExcelAddin.ExcelAddinZK.1", r"HKEY_CLASSES_ROOT\ExcelAddin.ExcelAddinZK",
         r"HKEY_CLASSES_ROOT\CLSID" "\\" + CLSID, ADDINS + r"\ExcelAddin.ExcelAddinZK",
         r"HKEY_CLASSES_ROOT\TypeLib" "\\" + LIBID] + [r"HKEY_CLASSES_ROOT\Interface" "\\" + i for i in INTERFACES]


def fail(message):
    sys.exit("regsvr32 registration: " + message)


def query(keys):
    """The trees of the keys that exist as "K path" and "V path|name|type|data" lines (paths
    lower case). One cmd runs every query, since each Wine start costs seconds; the keys hold no
    spaces, which Wine's cmd would need quoted and then passes on with the quotes."""
    result = run("cmd", "/c", " & ".join('reg query %s /s' % key for key in keys))
    lines, current = set(), None
    for line in result.stdout.replace("\r", "").split("\n"):
        if line.startswith("HKEY_"):
            current = line.lower()
            lines.add("K " + current)
        elif line.startswith("    ") and current:
            name, kind, data = (line[4:].split("    ", 2) + ["", ""])[:3]
            name = "" if name == "(Default)" else name
            lines.add("V %s|%s|%s|%s" % (current, name, kind, data))
    return lines


def expected(module):
    folder = module.rsplit("\\", 1)[0]
    classes = "hkey_classes_root\\"
    clsid, libid = classes + "clsid\\" + CLSID.lower(), classes + "typelib\\" + LIBID.lower()
    addin = ADDINS.lower() + "\\exceladdin.exceladdinzk"
    lines = set()

    def key(path, *values):
        lines.add("K " + path)
        for name, kind, data in values:
            lines.add("V %s|%s|%s|%s" % (path, name, kind, data))

    sz = lambda data, name="": (name, "REG_SZ", data)
    for progid in ("exceladdin.exceladdinzk.1", "exceladdin.exceladdinzk"):
        key(classes + progid, sz("ExcelAddinZK Class"))
        key(classes + progid + "\\clsid", sz(CLSID))
    key(classes + "exceladdin.exceladdinzk\\curver", sz("ExcelAddin.ExcelAddinZK.1"))
    key(clsid, sz("ExcelAddinZK Class"))
    key(clsid + "\\programmable")
    key(clsid + "\\inprocserver32", sz(module), sz("Apartment", "ThreadingModel"))
    key(clsid + "\\typelib", sz(LIBID))
    key(clsid + "\\version", sz("1.0"))
    key(addin, sz("VarneReader PDF Rivider COM Add-in", "FriendlyName"),
        sz("VarneReader PDF Rivider COM Add-in", "Description"), ("LoadBehavior", "REG_DWORD", "0x3"),
        ("CommandLineSafe", "REG_DWORD", "0x1"))
    key(libid + "\\1.0", sz("ExcelAddin_ZKLib"))
    key(libid + "\\1.0\\0")
    key(libid + "\\1.0\\0\\win64", sz(module))
    key(libid + "\\1.0\\flags", sz("0"))
    key(libid + "\\1.0\\helpdir", sz(folder))
    for iid, name in INTERFACES.items():
        base = classes + "interface\\" + iid.lower()
        key(base, sz(name))
        key(base + "\\proxystubclsid", sz(MARSHALLER))
        key(base + "\\proxystubclsid32", sz(MARSHALLER))
        key(base + "\\typelib", sz(LIBID), sz("1.0", "Version"))
    return lines


def registered():
    return query(ROOTS)


def main():
    if len(sys.argv) != 2:
        fail("usage: regsvr32_registration_test.py MODULE_DLL")
    if not os.environ.get("WINEPREFIX"):
        fail("WINEPREFIX names no Wine prefix (run it through scripts/windows.sh)")
    module = run("winepath", "-w", os.path.abspath(sys.argv[1])).stdout.strip()
    if not module:
        fail("winepath gave no Windows path for " + sys.argv[1])
    # A run stopped half way may have left a registration behind.
    run("regsvr32", "/s", "/u", module)
    left = registered()
    if left:
        fail("the add-in's keys are there before registration: %s" % sorted(left))

    result = run("regsvr32", "/s", module)
    if result.returncode != 0:
        fail("regsvr32 /s answered %d" % result.returncode)
    want, have = expected(module), registered()
    if have != want:
        fail("registration differs\n  missing: %s\n  extra: %s" % (sorted(want - have), sorted(have - want)))

    result = run("regsvr32", "/s", "/u", module)
    if result.returncode != 0:
        fail("regsvr32 /s /u answered %d" % result.returncode)
    left = registered()
    if left:
        fail("unregistration left %s" % sorted(left))
    parents = (ADDINS, r"HKEY_CLASSES_ROOT\CLSID", r"HKEY_CLASSES_ROOT\TypeLib", r"HKEY_CLASSES_ROOT\Interface")
    present = run("cmd", "/c", " & ".join('reg query %s /ve >nul 2>&1 && echo %s' % (p, p) for p in parents))
    for parent in parents:
        if parent not in present.stdout:
            fail("unregistration took the shared parent %s" % parent)
    print("regsvr32 registration: %d keys and values written and removed" % len(want))


if __name__ == "__main__":
    main()
