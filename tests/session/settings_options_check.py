#!/usr/bin/env python3
"""kova reads the settings file of its settings folder and the single-dash
options: the file's values, options over them, -xrm lines, a workspace named
to load; a bad option prints the usage text with status 1, a charset the
file names wrongly is warned about and the session goes on; a session that
changes no setting writes no settings file."""
import os
import subprocess
import sys
import tempfile

kova = sys.argv[1]
faults = []


def run(args, text, folder):
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    return subprocess.run([kova, *args], input=text.encode(), capture_output=True, timeout=60, env=env, cwd=folder)


def lines(p):
    return p.stdout.decode("utf-8", errors="replace").split("\n")


with tempfile.TemporaryDirectory(prefix="kova_settings_") as folder:
    settings = os.path.join(folder, "config", "kova", "KOVA Preferences")

    # No file: the defaults; the folder is made, no file is written.
    p = run([], "⎕PW\n", folder)
    if p.returncode != 0 or lines(p)[1:2] != ["80"]:
        faults.append(f"defaults: {p.returncode} {lines(p)[:3]!r} {p.stderr[:200]!r}")
    if not os.path.isdir(os.path.dirname(settings)) or os.path.exists(settings):
        faults.append("the settings folder is not made, or a file is written without a change")

    with open(settings, "wb") as f:
        f.write(b"! test settings\r*quad_pw: 60\rkova.wssize: 300\r")
    p = run([], "⎕PW\n⎕WA<300×1024\n", folder)
    if lines(p)[1:3] != ["60", "1"]:
        faults.append(f"file: {lines(p)[:4]!r} {p.stderr[:200]!r}")
    p = run(["-xrm", "*quad_pw: 70", "-wssize", "20480"], "⎕PW\n⎕WA>300×1024\n", folder)
    if lines(p)[1:3] != ["70", "1"]:
        faults.append(f"options: {lines(p)[:4]!r} {p.stderr[:200]!r}")
    with open(settings, "rb") as f:
        if f.read() != b"! test settings\r*quad_pw: 60\rkova.wssize: 300\r":
            faults.append("the settings file changed without a change of setting")

    # A workspace named to load is loaded by the first line.
    p = run([], "X←42\n)SAVE setws\n", folder)
    p = run(["--echo", "-loadws", "setws"], "X\n", folder)
    out = p.stdout.decode("utf-8", errors="replace")
    if "42" not in out.split("\n"):
        faults.append(f"-loadws: {out[:300]!r} {p.stderr[:200]!r}")

    # A bad option: the usage text on standard error, status 1, no session.
    for args in (["-bogus"], ["-kb", "dvorak"], ["-wssize"], ["-charset", "zulu"], ["one", "two"]):
        p = run(args, "1+1\n", folder)
        err = p.stderr.decode("utf-8", errors="replace")
        if p.returncode != 1 or p.stdout or not err.startswith("Usage:  kova [-options ...]\r\n\n"):
            faults.append(f"{args}: status {p.returncode}, stdout {p.stdout[:80]!r}, stderr {err[:120]!r}")

    # A charset the file names wrongly: a warning, and the session runs.
    with open(settings, "wb") as f:
        f.write(b"*charset: zulu\r")
    p = run([], "1+1\n", folder)
    err = p.stderr.decode("utf-8", errors="replace")
    if p.returncode != 0 or lines(p)[1:2] != ["2"] or "charset" not in err:
        faults.append(f"bad charset: {p.returncode} {lines(p)[:3]!r} {err!r}")

    # The -- options stay.
    p = run(["--ws", "300", "-xrm", "*quad_pw: 50"], "⎕PW\n", folder)
    if p.returncode != 0 or lines(p)[1:2] != ["50"]:
        faults.append(f"mixed options: {p.returncode} {lines(p)[:3]!r} {p.stderr[:200]!r}")

if faults:
    sys.exit("\n".join(faults))
print("settings checked")
