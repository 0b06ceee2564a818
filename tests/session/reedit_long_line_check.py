#!/usr/bin/env python3
"""Re-editing a function line longer than ⎕PW ([n⎕m]): the line is shown
whole on one line, its quotes as typed, and the session goes on (once it
recursed through the fold until the stack ran out)."""
import subprocess
import sys

kova = sys.argv[1]
text = "'" + "x" * 100 + "''y'"  # longer than ⎕PW, with a doubled quote
script = f"∇F\n{text}\n[1⎕3]\n\n∇\n⍴⎕CR 'F'\n42\n"
p = subprocess.run([kova, "--echo"], input=script.encode(), capture_output=True, timeout=60)
out = p.stdout.decode("utf-8", errors="replace").split("\n")
failures = []
if p.returncode != 0:
    failures.append(f"kova ended with status {p.returncode}")
if any("SYSTEM ERROR" in l for l in out):
    failures.append("a system error")
if out.count("[1]   " + text) != 2:
    failures.append(f"line 1 is not shown whole twice: {out!r}")
if "42" not in out:
    failures.append("the session did not go on")
if failures:
    sys.exit("\n".join(failures))
