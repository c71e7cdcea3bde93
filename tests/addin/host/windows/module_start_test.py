#!/usr/bin/python3
"""Loading the Windows add-in module under Wine starts what the Linux module starts: with EnableLog
set the module log "ExcelAddin<thread id>.log" is written in "Varne Software\\Varne PDF
Rivider\\Rivider-Log" under the user's application-data folder (a "DllMain" line on load and one
on unload), the localization takes the product texts and button captions from the module's string
table (seen in Wine's trace of LoadStringW), and the host program is put into the browser
control's IE10 mode.

The host is regsvr32 /u, which loads the module, takes away a registration that is not there and
unloads it.

A second host loads the module and quits with it loaded, as Excel ends, and a third unloads it at
once: the log still holds both lines. A host that unloads the module at once and goes on ends well:
no thread of the module's runs after it is gone.

usage: module_start_test.py MODULE_DLL MODULE_HOST_EXE   (in the Wine prefix WINEPREFIX names)
"""
import os
import re
import sys

from wine_run import run

ADDIN_KEY = r"HKEY_CURRENT_USER\SOFTWARE\Varne Software\Varne PDF Rivider"
EMULATION_KEY = (r"HKEY_CURRENT_USER\Software\Microsoft\Internet Explorer\Main\FeatureControl"
                 r"\FEATURE_BROWSER_EMULATION")
# What the localization reads at start-up, with the module's English texts (module_strings.cpp).
STARTUP_STRINGS = {227: "Varne PDF Rivider", 258: "Varne Reader PDF Printer", 256: "%s Add-in",
                   600: "OK", 601: "Cancel", 602: "Yes", 603: "No"}


def fail(message):
    sys.exit("module start: " + message)


def reg(*args):
    result = run("reg", *args)
    if result.returncode != 0:
        fail("reg %s failed: %s" % (" ".join(args), result.stdout + result.stderr))


def unix_path(path):
    return run("winepath", "-u", path).stdout.strip()


def windows_path(path):
    converted = run("winepath", "-w", os.path.abspath(path)).stdout.strip()
    if not converted:
        fail("winepath gave no Windows path for " + path)
    return converted


def start(host, must_succeed=False):
    """Runs the host with EnableLog set; returns the thread that loaded the module (the one that
    read its strings, by Wine's trace, whose lines start with the thread's id in hexadecimal) and
    the texts it read. Windows' own DLLs the module links read strings of theirs too: the module is
    the one instance that served the product's start-up strings, and it must have served them all."""
    reg("add", ADDIN_KEY, "/v", "EnableLog", "/t", "REG_DWORD", "/d", "1", "/f")
    try:
        result = run(*host, debug="-all,+resource")
        trace = result.stderr
    finally:
        reg("add", ADDIN_KEY, "/v", "EnableLog", "/t", "REG_DWORD", "/d", "0", "/f")
    if must_succeed and result.returncode != 0:
        fail("%s ended with %d:\n%s" % (" ".join(host), result.returncode,
                                          "\n".join(l for l in trace.split("\n") if ":trace:" not in l)[-3000:]))
    loads, pending = [], None
    for line in trace.split("\n"):
        request = re.match(r"^([0-9a-f]+):trace:resource:LoadStringW instance = ([0-9A-F]+), id = ([0-9a-f]+)", line)
        if request:
            pending = (int(request.group(1), 16), request.group(2), int(request.group(3), 16))
            continue
        text = re.match(r'^[0-9a-f]+:trace:resource:LoadStringW L"(.*)" loaded !', line)
        if text and pending is not None:
            loads.append(pending + (text.group(1),))
            pending = None
    product = {instance for _, instance, string_id, text in loads if STARTUP_STRINGS.get(string_id) == text}
    if not product:
        fail("%s read none of the product's strings at start-up; trace:\n%s" % (" ".join(host), trace[-3000:]))
    if len(product) != 1:
        fail("the product's strings came from more than one module")
    instance = product.pop()
    thread = next(thread for thread, served_by, _, _ in loads if served_by == instance)
    texts = {string_id: text for _, served_by, string_id, text in loads if served_by == instance}
    return thread, texts


def check_log(log_folder, thread, host):
    """The module log of the thread holds the header and a DllMain line on load and on unload."""
    log_file = os.path.join(log_folder, "ExcelAddin%d.log" % thread)
    if not os.path.isfile(log_file):
        fail("%s: no module log %s (the folder holds %s)" % (
            host, log_file, os.listdir(log_folder) if os.path.isdir(log_folder) else "nothing"))
    with open(log_file, "rb") as f:
        text = f.read().decode("utf-8", errors="replace")
    os.remove(log_file)
    lines = [line for line in text.replace("\r", "").split("\n") if line]
    records = [line.split() for line in lines[1:]]
    if (len(lines) != 3 or lines[0].split() != ["level", "time", "ThreadID", "content"] or
            any(record[0] != "Debug" or record[2] != str(thread) or record[3:] != ["DllMain"] for record in records)):
        fail("%s: the module log holds %r, expected the header, a DllMain line on load and one on unload" % (
            host, lines))


def main():
    if len(sys.argv) != 3:
        fail("usage: module_start_test.py MODULE_DLL MODULE_HOST_EXE")
    if not os.environ.get("WINEPREFIX"):
        fail("WINEPREFIX names no Wine prefix (scripts/windows.sh sets it)")
    module, module_host = (windows_path(path) for path in sys.argv[1:3])
    app_data = run("cmd", "/c", "echo %APPDATA%").stdout.strip()
    if not app_data or "%" in app_data:
        fail("the prefix has no application-data folder")
    log_folder = os.path.join(unix_path(app_data), "Varne Software", "Varne PDF Rivider", "Rivider-Log")

    run("reg", "delete", EMULATION_KEY, "/v", "regsvr32.exe", "/f")
    thread, texts = start(["regsvr32", "/s", "/u", module])
    for string_id, expected in STARTUP_STRINGS.items():
        if texts.get(string_id) != expected:
            fail("string %d: loaded %r, expected %r" % (string_id, texts.get(string_id), expected))
    check_log(log_folder, thread, "regsvr32")
    emulation = run("reg", "query", EMULATION_KEY, "/v", "regsvr32.exe").stdout
    if not re.search(r"regsvr32\.exe\s+REG_DWORD\s+0x2710", emulation):
        fail("the host program is not in IE10 mode: %r" % emulation)

    # A host that ends with the module loaded: the worker that writes the log is gone when the
    # module is detached, and the module writes what is queued itself.
    thread, _ = start([module_host, module])
    check_log(log_folder, thread, "a host that quits")
    # A module unloaded at once (regsvr32 /n /i finds no DllInstall): the worker, made under the
    # loader lock, never got to run, and the module writes what is queued itself.
    thread, _ = start(["regsvr32", "/s", "/n", "/i", module])
    check_log(log_folder, thread, "an unload at once")
    # The same in a host that goes on after the unload: the worker was never started, so nothing
    # runs in the unloaded module's code.
    thread, _ = start([module_host, "--unload", module], must_succeed=True)
    check_log(log_folder, thread, "a host that goes on after an unload at once")
    print("module start: log, strings and browser mode as on Linux")


if __name__ == "__main__":
    main()
