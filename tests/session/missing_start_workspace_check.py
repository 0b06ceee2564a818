#!/usr/bin/env python3
"""A start workspace that does not exist, named on the command line or by the
settings file's "loadws", is reported as not found in an error box (on the
standard error here), and the application ends with status 1 without running
a line. The settings file keeps what the user set, so the workspace it names
is loaded once it exists."""
import os
import subprocess
import sys
import tempfile

kova = sys.argv[1]
faults = []


def run(args, text, folder):
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    p = subprocess.run([kova, *args], input=text.encode(), capture_output=True, timeout=60, env=env, cwd=folder)
    return (p.returncode, p.stdout.decode("utf-8", errors="replace").split("\n"),
            p.stderr.decode("utf-8", errors="replace"))


with tempfile.TemporaryDirectory(prefix="kova_loadws_") as folder:
    settings = os.path.join(folder, "config", "kova", "KOVA Preferences")
    os.makedirs(os.path.dirname(settings))
    written = b"! mine\r*loadws: START\r*quad_pw: 60\r"
    with open(settings, "wb") as f:
        f.write(written)

    for args, name in ((["typo"], "typo"), (["-loadws", "typo"], "typo"), ([], "START")):
        rc, out, err = run(args, "1+1\n", folder)
        if rc != 1 or "2" in out or err != f"KOVA Error: Cannot load {name} - workspace not found\n":
            faults.append(f"{args}: status {rc}, output {out[:3]!r}, error {err[:120]!r}")
        with open(settings, "rb") as f:
            if f.read() != written:
                faults.append(f"{args}: the settings file was rewritten")

    # Once the workspace exists the setting loads it.
    rc, out, err = run(["-loadws", " "], "X←42\n)WSID START\n)SSAVE\n", folder)
    rc, out, err = run([], "X\n", folder)
    if rc != 0 or "42" not in out:
        faults.append(f"the kept setting: status {rc}, output {out[:3]!r}, error {err[:120]!r}")

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
