#!/usr/bin/python3
"""The create-PDF and e-mail roads of the Windows build under Wine, as on Linux: regsvr32 registers
the module, excel-host.exe creates the add-in through COM from the registered class and hands it
an Application that answers only IDispatch, prints the ribbon XML (the same as the Linux host's,
valid for xmllint against the custom UI schema), presses Create PDF on the sample workbook (qpdf
--check, pdfinfo's page count and properties, the document's identity in its XMP) and then the
e-mail button (the MAPI stand-in's outbox gets the PDF, byte for byte). regsvr32 /u unregisters
the module at the end.

usage: wine_road_test.py MODULE_DLL EXCEL_HOST_EXE READER_INSTALL READER_PROGRAM RIBBON_XML RIBBON_XSD
  (in the Wine prefix WINEPREFIX names; READER_PROGRAM is any program that ends at once, installed
  as the product's reader that opens the PDF; RIBBON_XML the ribbon the Linux road prints,
  RIBBON_XSD the custom UI schema it is held to)
"""
import email
import fcntl
import json
import os
import shutil
import socket
import subprocess
import sys
import time

from wine_run import WINE, run

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
PORT_LOCK = "/tmp/ktw-port-5288.lock"
# What the Linux road's create test reads from pdfinfo.
INFO = ["Pages:           2", "Title:           Household budget", "Subject:         Monthly spending",
        "Keywords:        budget, household", "Author:          Sample Author",
        "Creator:         Varne PDF Rivider Version 9.0.0.1", "Producer:        Varne Software Inc."]


def fail(message):
    sys.exit("wine road: " + message)


def tool(name, package):
    path = shutil.which(name)
    if not path:
        fail("%s is missing (apt-get install %s)" % (name, package))
    return path


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def press(host, install, book, control, journal, extra=None):
    """excel-host's output for one press on the workbook, after it ended with status 0."""
    env = dict(os.environ, WINEDEBUG="-all", KTW_UI_JOURNAL=windows_path(journal), **(extra or {}))
    result = subprocess.run([WINE, host, "--install", windows_path(install), "--workbook", windows_path(book),
                             "--press", control], capture_output=True, text=True, errors="replace", env=env,
                            timeout=600)
    out = result.stdout.replace("\r", "")
    if result.returncode != 0:
        fail("excel-host ended with %d\n%s\n%s" % (result.returncode, out, result.stderr[-3000:]))
    for line in ("excel-host: loaded ", "OnConnection returned 0x00000000", "OnDisconnection returned 0x00000000"):
        if line not in out:
            fail("excel-host printed no %r\n%s" % (line, out))
    return out


def ribbon_of(out):
    lines = out.split("\n")
    start = lines.index("excel-host: GetCustomUI returned 0x00000000") + 1
    end = next(i for i in range(start, len(lines)) if lines[i].startswith("excel-host: "))
    return "\n".join(lines[start:end]).rstrip()


def message_boxes(journal):
    if not os.path.exists(journal):
        return []
    with open(journal, encoding="utf-8") as f:
        return [json.loads(line) for line in f if '"call":"MessageBoxW"' in line]


def check_pdf(pdf, out):
    if not os.path.isfile(pdf):
        fail("no PDF beside the workbook\n" + out)
    check = subprocess.run([tool("qpdf", "qpdf"), "--check", pdf], capture_output=True, text=True)
    if check.returncode != 0:
        fail("qpdf --check refused the PDF:\n" + check.stdout + check.stderr)
    pdfinfo = tool("pdfinfo", "poppler-utils")
    info = subprocess.run([pdfinfo, pdf], capture_output=True, text=True).stdout
    missing = [line for line in INFO if line not in info]
    if missing:
        fail("pdfinfo lacks %s in:\n%s" % (missing, info))
    xmp = subprocess.run([pdfinfo, "-meta", pdf], capture_output=True, text=True).stdout
    for tag in ("<oPDF:cDocID>", "<oPDF:cVersionID>"):
        if tag not in xmp:
            fail("the XMP has no %s:\n%s" % (tag, xmp))


def main():
    if len(sys.argv) != 7:
        fail(__doc__)
    module, host, install, reader, ribbon_file, schema = (os.path.abspath(a) for a in sys.argv[1:])
    if not os.environ.get("WINEPREFIX"):
        fail("WINEPREFIX names no Wine prefix (run it through scripts/windows.sh)")
    xmllint = tool("xmllint", "libxml2-utils")
    work = os.path.join(os.environ.get("TMPDIR", "/tmp"), "wine_road")
    shutil.rmtree(work, ignore_errors=True)
    # The product's install folder with a reader program that ends at once, which opens the PDF
    # when the option says so.
    shutil.copytree(install, os.path.join(work, "install"), symlinks=True)
    install = os.path.join(work, "install")
    shutil.copy(reader, os.path.join(install, "VarneReader.exe"))
    module_path = windows_path(module)
    run("regsvr32", "/s", "/u", module_path)
    if run("regsvr32", "/s", module_path).returncode != 0:
        fail("regsvr32 /s refused the module")
    try:
        book = os.path.join(work, "books", "sample.xlsx")
        os.makedirs(os.path.dirname(book))
        subprocess.run([sys.executable, os.path.join(SOURCE, "scripts", "make_sample_workbook.py"), book], check=True)
        journal = os.path.join(work, "journal.jsonl")
        out = press(host, install, book, "VarneCreateButton", journal)
        if "OnClickVarneCreate returned 0x00000000" not in out:
            fail("the create button failed\n" + out)
        ribbon = ribbon_of(out)
        with open(ribbon_file, encoding="utf-8") as f:
            linux = f.read().rstrip()
        if ribbon != linux:
            fail("the ribbon differs from the Linux host's\n--- Windows\n%s\n--- Linux\n%s" % (ribbon, linux))
        lint = subprocess.run([xmllint, "--noout", "--schema", schema, "-"], input=ribbon, capture_output=True,
                              text=True)
        if lint.returncode != 0:
            fail("xmllint refused the ribbon XML against the custom UI schema:\n" + lint.stderr)
        check_pdf(os.path.join(work, "books", "sample.pdf"), out)
        if message_boxes(journal):
            fail("message boxes on success: %s" % message_boxes(journal))

        # E-mail: the add-in starts the proxy server of the install folder on the fixed port, which
        # hands the PDF to the MAPI stand-in beside it.
        mail_book = os.path.join(work, "mail", "sample.xlsx")
        os.makedirs(os.path.dirname(mail_book))
        shutil.copy(book, mail_book)
        outbox = os.path.join(work, "outbox")
        with open(PORT_LOCK, "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            out = press(host, install, mail_book, "VarneEmailButton", journal,
                        {"KTW_MAPI_OUTBOX": windows_path(outbox), "KTW_PROXY_IDLE_MS": "1000"})
            messages = []
            for _ in range(500):
                messages = os.listdir(outbox) if os.path.isdir(outbox) else []
                if messages:
                    break
                time.sleep(0.02)
            # The server ends once idle; the next user of the port waits for that.
            for _ in range(500):
                with socket.socket() as probe:
                    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                    try:
                        probe.bind(("127.0.0.1", 5288))
                        break
                    except OSError:
                        time.sleep(0.02)
        pdf = os.path.join(work, "mail", "sample.pdf")
        check_pdf(pdf, out)
        if len(messages) != 1:
            fail("the outbox holds %s\n%s" % (messages, out))
        with open(os.path.join(outbox, messages[0]), "rb") as f:
            message = email.message_from_binary_file(f)
        parts = [p for p in message.walk() if p.get_content_disposition() == "attachment"]
        with open(pdf, "rb") as f:
            attached = bool(parts) and parts[0].get_payload(decode=True) == f.read()
        if len(parts) != 1 or parts[0].get_filename() != "sample.pdf" or not attached:
            fail("the message does not carry sample.pdf as its one attachment")
        if message_boxes(journal):
            fail("message boxes on success: %s" % message_boxes(journal))
    finally:
        run("regsvr32", "/s", "/u", module_path)
    print("wine road: the ribbon, the PDF and the e-mailed PDF are as on Linux")


if __name__ == "__main__":
    main()
