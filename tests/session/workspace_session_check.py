#!/usr/bin/env python3
"""Whole sessions over saved workspaces, with library 0 in a folder of its
own: )LOAD runs the loaded workspace's latent expression; )LIB lists the
library; )CONTINUE saves CONTINUE in library 0 and ends the session, also
when that save fails; a workspace saved by a command run from ⍎ goes on,
when loaded, with the next line of the function that saved it."""
import os
import re
import subprocess
import sys
import tempfile

kova = sys.argv[1]
faults = []


def session(home, text):
    env = dict(os.environ, HOME=home)
    p = subprocess.run([kova], input=text.encode(), capture_output=True, timeout=60, env=env, cwd=home)
    return p.returncode, p.stdout.decode("utf-8", errors="replace").split("\n")


with tempfile.TemporaryDirectory() as home:
    status, out = session(home, "⎕LX←'''LATENT'''\n)WSID LXT\n)SAVE\n)CLEAR\n)LOAD LXT\n⎕LX←''\n)SAVE\n)LOAD LXT\n1+1\n")
    saved = [i for i, line in enumerate(out) if line.startswith("SAVED  ")]
    if status != 0 or len(saved) != 2 or out[saved[0] + 1] != "LATENT" or out[saved[1] + 1] != "2":
        faults.append(f")LOAD and ⎕LX: status {status}, output {out!r}")

    # )LIB lists library 0, also only the names with a given first letter.
    status, out = session(home, ")WSID ALPHA\n)SAVE\n)LIB\n)LIB A\n")
    if out[-3].split() != ["ALPHA", "LXT"] or out[-2].split() != ["ALPHA"]:
        faults.append(f")LIB: output {out!r}")

    status, out = session(home, "V←'KEPT'\n)CONTINUE\n1+1\n")
    if status != 0 or "2" in out or not out[-2].endswith(" CONTINUE"):
        faults.append(f")CONTINUE: status {status}, output {out!r}")
    status, out = session(home, ")LOAD CONTINUE\nV\n")
    if out[2:3] != ["KEPT"]:
        faults.append(f")LOAD CONTINUE: output {out!r}")

    # The save cannot be made (its temporary file is a folder): reported, and the session still ends.
    os.mkdir(os.path.join(home, "CONTINUE~"))
    status, out = session(home, ")CONTINUE\n1+1\n")
    if status != 0 or "2" in out or not any(line.startswith("IO ERROR: ") for line in out):
        faults.append(f"failed )CONTINUE: status {status}, output {out!r}")

    # Loads run from ⍎ inside a function. FXS was saved by ⍎')SAVE' on line 2
    # of F: loading it, from the session or from another function, ends
    # that execute and F goes on with line 3. LXW has a latent expression,
    # SUSP a suspended function: loading them from ⍎ runs the latent
    # expression, or leaves the function suspended for →⎕LC to resume.
    stamp = re.compile(r"^(SAVED  )?\d{4}-\d\d-\d\d \d{1,2}\.\d\d\.\d\d")

    def shown(out):
        return [line for line in out if line.strip() and not stamp.match(line) and line != "CLEAR WS"]

    status, out = session(home, "\n".join([
        "⎕FX 'F' '''BEFORE''' '⍎'')SAVE FXS''' '''AFTER''' '⎕SI'",
        "F", ")CLEAR", ")LOAD FXS", ")SI",
        "⎕FX 'K' '⍎'')LOAD FXS''' '''NOT REACHED'''", "K", ")SI",
        ")CLEAR", "⎕LX←'''LATENT RUNS'''", ")WSID LXW", ")SAVE", ")CLEAR",
        "⎕FX 'G' '⍎'')LOAD LXW''' '''NOT REACHED'''", "G", ")SI",
        ")CLEAR", "⎕FX 'H' '''H1''' '÷0' '''H3'''", "H", ")WSID SUSP", ")SAVE", ")CLEAR",
        "⎕FX 'G' '⍎'')LOAD SUSP''' '''NOT REACHED'''", "G", ")SI", "→⎕LC+1", ")SI", ""]))
    expected = ["F", "BEFORE", "AFTER", "F[4] *", "AFTER", "F[4] *",
                "K", "AFTER", "F[4] *",
                "WAS CLEAR WS", "G", "LATENT RUNS",
                "H", "H1", "DOMAIN ERROR", "H[2] ÷0", "     ^", "WAS CLEAR WS", "G", "H[2] *", "H3"]
    if status != 0 or shown(out) != expected:
        faults.append(f")LOAD from ⍎: status {status}, output {shown(out)!r}")

if faults:
    sys.exit("\n".join(faults))
print("workspace sessions checked")
