#!/usr/bin/env python3
"""Every workspace size --ws accepts gives a working session, the smallest
and the largest included; a size outside them, or not a number, is refused
with one line on standard error and status 2, before any session starts."""
import subprocess
import sys

kova = sys.argv[1]
faults = []


def run(args):
    return subprocess.run([kova, *args], input="⍴1+⍳10000\n".encode(), capture_output=True, timeout=60)


for args in (["--ws", "200"], ["--ws=20480"], ["--ws", "2097161"]):
    p = run(args)
    out = p.stdout.decode("utf-8", errors="replace").split("\n")
    if p.returncode != 0 or out[1:2] != ["10000"]:
        faults.append(f"{args}: status {p.returncode}, output {out[:3]!r}, {p.stderr[:200]!r}")

for args in (["--ws", "199"], ["--ws", "2097162"], ["--ws", "4194000"], ["--ws", "0"], ["--ws="],
             ["--ws", "12k"], ["--ws", "-5"], ["--ws", "99999999999"], ["--ws"]):
    p = run(args)
    err = p.stderr.decode("utf-8", errors="replace")
    if p.returncode != 2 or p.stdout or err.count("\n") != 1:
        faults.append(f"{args}: status {p.returncode}, stdout {p.stdout[:80]!r}, stderr {err!r}")

if faults:
    sys.exit("\n".join(faults))
print("sizes checked")
