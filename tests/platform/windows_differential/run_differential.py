#!/usr/bin/python3
"""Runs each dump program on Linux (against the stand-in) and under Wine (the mingw-w64 build
against Windows's own headers), compares their KEY<TAB>VALUE lines and fails on every mismatch
that known_differences.txt does not accept.

Wine runs headless with a private prefix under the work folder, created once per run, in the
"C" locale, which Wine maps to locale 1033 with ANSI code page 1252 (the code-page dump prints
the ANSI code page; the variant dump names locale 1033 in its calls).
"""
import argparse
import os
import re
import shutil
import subprocess
import sys


def fail(message):
    print("windows_differential: " + message)
    sys.exit(1)


def read_known(path):
    """Lines "<dump> <key regex> [<value regex>]"; a line starting with '#' is a comment."""
    rules = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fields = line.split(None, 2)
            if len(fields) < 2:
                fail("%s:%d: expected '<dump> <key regex> [<value regex>]'" % (path, number))
            rules.append((fields[0], re.compile(fields[1]), re.compile(fields[2]) if len(fields) > 2 else None,
                          "%s:%d" % (path, number)))
    return rules


def read_lines(path):
    table = {}
    with open(path, encoding="utf-8", errors="replace", newline="\n") as f:
        for line in f:
            line = line.rstrip("\n").rstrip("\r")
            key, _, value = line.partition("\t")
            if key in table:
                fail("%s: key %s printed twice" % (path, key))
            table[key] = value
    return table


EXPORTED_KEY = "HKEY_CURRENT_USER\\Software\\KtwDifferential"


def read_reg_file(path):
    """The keys and values of a regedit file below EXPORTED_KEY as KEY<TAB>VALUE entries: one per
    value ("export.[<key>].<name>" -> the data as written, '\\|' where a line was wrapped) and
    the order of each key's values."""
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-16") if raw[:2] == b"\xff\xfe" else raw.decode("utf-8")
    lines = text.replace("\r\n", "\n").split("\n")
    entries = {}
    key = None
    order = []
    pending = ""

    def close_key():
        if key is not None:
            entries["export.[%s].#order" % key] = "|".join(order)

    for line in lines:
        if pending:
            line = pending + "\\|" + line.lstrip()
            pending = ""
        if line.endswith("\\") and "=hex" in line:
            pending = line[:-1]
            continue
        if line.startswith("["):
            close_key()
            path = line[1:-1]
            inside = path == EXPORTED_KEY or path.startswith(EXPORTED_KEY + "\\")
            key = path[len(EXPORTED_KEY):] if inside else None
            order = []
        elif key is not None and line and "=" in line:
            if line.startswith("@"):
                name, data = "@", line[2:]
            else:
                end = 1
                while line[end] != '"':
                    end += 2 if line[end] == "\\" else 1
                name, data = line[:end + 1], line[end + 2:]
            entries["export.[%s].%s" % (key, name.replace(" ", "_"))] = data
            order.append(name)
    close_key()
    return entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux-dir", required=True)
    parser.add_argument("--windows-dir", required=True)
    parser.add_argument("--wine", default="")
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--known", required=True)
    parser.add_argument("dumps", nargs="+")
    args = parser.parse_args()

    wine = args.wine if args.wine and not args.wine.endswith("NOTFOUND") else shutil.which("wine64")
    if not wine and os.path.exists("/usr/lib/wine/wine64"):
        wine = "/usr/lib/wine/wine64"
    if not wine:
        fail("wine64 is missing: run scripts/setup.sh (apt-get install wine64)")
    for dump in args.dumps:
        if not os.path.exists(os.path.join(args.windows_dir, dump + "_dump.exe")):
            fail("%s_dump.exe was not built: install mingw-w64 (scripts/setup.sh), then configure and "
                 "build again" % dump)
    rules = read_known(args.known)

    work = os.path.abspath(args.work_dir)
    prefix = os.path.join(work, "wineprefix")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update({"WINEPREFIX": prefix, "WINEDEBUG": "-all", "LC_ALL": "C", "LANG": "C",
                "WINEDLLOVERRIDES": "mscoree,mshtml,winedbg.exe="})
    boot = subprocess.run([wine, "wineboot", "--init"], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, timeout=240)
    if boot.returncode != 0:
        fail("wineboot failed:\n" + boot.stdout.decode(errors="replace")[-2000:])

    failures = 0
    try:
        for dump in args.dumps:
            linux_out = os.path.join(work, dump + ".linux.txt")
            windows_out = os.path.join(work, dump + ".windows.txt")
            # The stand-in's registry lives in a file of this run.
            linux_env = dict(os.environ, KTW_REGISTRY_FILE=os.path.join(work, "registry.reg"))
            run = subprocess.run([os.path.join(args.linux_dir, dump + "_dump"), linux_out], env=linux_env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            if run.returncode != 0:
                fail("%s_dump (Linux) failed:\n%s" % (dump, run.stdout.decode(errors="replace")[-4000:]))
            run = subprocess.run([wine, os.path.join(args.windows_dir, dump + "_dump.exe"), "Z:" + windows_out.replace("/", "\\")],
                                 env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
            if run.returncode != 0:
                fail("%s_dump.exe (Wine) failed:\n%s" % (dump, run.stdout.decode(errors="replace")[-4000:]))
            linux = read_lines(linux_out)
            windows = read_lines(windows_out)
            if dump == "registry":
                # The stand-in's registry file against regedit's export of the same keys.
                exported = os.path.join(work, "registry.windows.reg")
                run = subprocess.run([wine, "regedit", "/e", "Z:" + exported.replace("/", "\\"), EXPORTED_KEY],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
                if run.returncode != 0 or not os.path.exists(exported):
                    fail("regedit /e failed:\n" + run.stdout.decode(errors="replace")[-4000:])
                linux.update(read_reg_file(os.path.join(work, "registry.reg")))
                windows.update(read_reg_file(exported))
            accepted = 0
            shown = 0
            mismatches = 0
            for key in sorted(set(linux) | set(windows)):
                ours = linux.get(key, "<missing>")
                theirs = windows.get(key, "<missing>")
                if ours == theirs:
                    continue
                rule = next((r for r in rules if r[0] == dump and r[1].fullmatch(key) and
                             (r[2] is None or r[2].fullmatch(theirs))), None)
                if rule:
                    accepted += 1
                    continue
                mismatches += 1
                if shown < int(os.environ.get("KTW_DIFFERENTIAL_SHOW", "40")):
                    print("%s: %s\n    stand-in: %s\n    windows:  %s" % (dump, key, ours, theirs))
                    shown += 1
            print("%s: %d keys, %d mismatches, %d accepted differences" % (
                dump, len(windows), mismatches, accepted))
            failures += mismatches
    finally:
        subprocess.run([os.path.join(os.path.dirname(wine), "wineserver"), "-k"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if failures:
        fail("%d mismatches" % failures)
    print("windows_differential: the stand-in agrees")


if __name__ == "__main__":
    main()
