#!/usr/bin/env python3
"""Without a display nobody can answer a modal box: kova's message boxes take
their default button (else their first) and its standard and print dialogs
are cancelled, each noted on standard error as its title and what it says;
and a Printer's job, without a printer, is written as a PDF file into the
home folder (which has no documents folder here)."""
import os
import subprocess
import sys

kova = os.path.abspath(sys.argv[1])
home = os.environ["HOME"]
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
lines = """'M' ⎕WI 'New' 'MsgBox' ('title' 'Ask') ('text' 'Sure?') ('style' 3) ('default' 2)
'M' ⎕WI 'show'
'M' ⎕WI 'default' 4
'M' ⎕WI 'show'
'O' ⎕WI 'New' 'OpenFile' ('title' 'Pick')
'O' ⎕WI 'show'
'P' ⎕WI 'New' 'Printer'
'P' ⎕WI 'job'
'P' ⎕WI 'print' (2 5⍴'HelloWorld') ⋄ 'P' ⎕WI 'close'
"""
p = subprocess.run([kova], input=lines.encode(), capture_output=True, env=env, cwd=home, timeout=120)
out = p.stdout.decode(errors="replace")
err = p.stderr.decode(errors="replace")
failures = []
if p.returncode != 0:
    failures.append(f"kova ended with status {p.returncode}")
answers = [line for line in out.splitlines() if line.strip() and line != "CLEAR WS"]
if answers != ["7", "6", "0", "0"]:
    failures.append(f"the answers are {answers!r}, not 7 6 0 0")
for note in ["Ask: Sure?", "Pick: open a file (cancelled)", ": print (cancelled)"]:
    if note not in err:
        failures.append(f"standard error does not say {note!r}: {err!r}")
if err.count("Ask: Sure?") != 2:
    failures.append(f"each box is noted once: {err!r}")
pdf = os.path.join(home, "KOVA print.pdf")
if not os.path.exists(pdf):
    failures.append(f"no {pdf}")
else:
    with open(pdf, "rb") as f:
        if f.read(4) != b"%PDF":
            failures.append(f"{pdf} is no PDF file")
for f in failures:
    print(f)
sys.exit(1 if failures else 0)
