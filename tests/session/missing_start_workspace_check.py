#!/usr/bin/env python3
"""A start workspace ("loadws") that does not exist is reported, the session
goes on in the clear workspace, and the setting is emptied so that the next
start is clean."""
import os
import subprocess
import sys
import tempfile

kova = sys.argv[1]
faults = []


def run(args, text, folder):
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    p = subprocess.run([kova, *args], input=text.encode(), capture_output=True, timeout=60, env=env, cwd=folder)
    return p.returncode, p.stdout.decode("utf-8", errors="replace").split("\n")


with tempfile.TemporaryDirectory(prefix="kova_loadws_") as folder:
    rc, out = run(["-loadws", "NOSUCH"], "1+1\n", folder)
    if rc != 0 or out[:2] != ["Cannot load NOSUCH - not a valid workspace file", "2"]:
        faults.append(f"first start: {rc} {out[:3]!r}")
    rc, out = run([], "2+2\n", folder)
    if rc != 0 or out[:2] != ["CLEAR WS", "4"]:
        faults.append(f"next start: {rc} {out[:3]!r}")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
