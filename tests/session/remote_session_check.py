#!/usr/bin/env python3
"""Two processes: `kova --serve -port 0` and the terminal front end
`kova -host 127.0.0.1 -port N`, with a settings folder of their own (the
link token is made there by the first and read by the second). The session
is read from a pipe: an expression, ⍞ input, an error, a matrix long enough
for several output packets, a definition and its use, then )OFF; both
processes end with status 0, and the front end writes what a local session
writes."""
import os
import re
import subprocess
import sys
import tempfile
import time

kova = sys.argv[1]
script = "1+1\nX←⍞\nhello\n⍴X\n1÷0\nM←10 60⍴⍳600\n⎕PW←250\nM\n∇R←F Y\nR←2×Y\n∇\nF 21\n)OFF\n"

with tempfile.TemporaryDirectory(prefix="kova-remote-") as home:
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home)

    def local_session():
        p = subprocess.run([kova], input=script.encode(), capture_output=True, env=env, timeout=60)
        return p.returncode, p.stdout.decode()

    server = subprocess.Popen([kova, "--serve", "-port", "0"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    line = server.stderr.readline().decode()
    m = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
    if not m:
        server.kill()
        sys.exit(f"the server did not say where it listens: {line!r}")
    port = m.group(1)
    try:
        front = subprocess.run([kova, "-host", "127.0.0.1", "-port", port], input=script.encode(),
                               capture_output=True, env=env, timeout=60)
    except subprocess.TimeoutExpired:
        server.kill()
        sys.exit("the front end did not finish")
    try:
        server_status = server.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        sys.exit("the server did not end after )OFF")
    out = front.stdout.decode()
    errors = []
    if front.returncode != 0:
        errors.append(f"front end status {front.returncode}: {front.stderr.decode()!r}")
    if server_status != 0:
        errors.append(f"server status {server_status}: {server.stderr.read().decode()!r}")
    lines = out.split("\n")
    for want in ["2", "5", "DOMAIN ERROR", "42"]:
        if want not in lines:
            errors.append(f"no line {want!r}")
    rows = [l for l in lines if re.fullmatch(r"( *\d+){60}", l)]
    if len(rows) != 10 or not rows[-1].endswith("600") or not rows[0].lstrip().startswith("1 "):
        errors.append(f"the matrix came as {len(rows)} rows")
    if "[1]" in out:
        errors.append("a definition prompt was shown as output")
    status, local = local_session()
    if status == 0 and local != out:
        errors.append(f"unlike a local session:\n--- local\n{local}\n--- remote\n{out}")
    if errors:
        sys.exit("\n".join(errors) + "\n--- output\n" + out)
