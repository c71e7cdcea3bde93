"""Windows programs run by the machine's wine64, in the Wine prefix WINEPREFIX names."""
import os
import shutil
import subprocess
import sys


def wine_program():
    for candidate in ("/usr/lib/wine/wine64", shutil.which("wine64") or "", shutil.which("wine") or ""):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    sys.exit("wine64 is missing (apt-get install wine64)")


WINE = wine_program()


def run(*args, debug="-all"):
    """The finished program, its output as text; debug is Wine's WINEDEBUG for the run."""
    env = dict(os.environ, WINEDEBUG=debug)
    return subprocess.run([WINE, *args], capture_output=True, text=True, errors="replace", env=env)
