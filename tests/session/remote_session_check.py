#!/usr/bin/env python3
"""Two processes: `kova --serve -port 0` and the terminal front end
`kova -host 127.0.0.1 -port N`, with a settings folder of their own (the
link token is made there by the first and read by the second). The session
is read from a pipe: an expression, ⍞ input, an error, a matrix long enough
for several output packets, a definition and its use, then )OFF; both
processes end with status 0, and the front end writes what a local session
writes. Then a ⎕FHOLD taken in a session, local and served, is released
when the session next waits for a line: this script, another process,
finds the file free while the session waits."""
import fcntl
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading
import time

kova = os.path.abspath(sys.argv[1])
HOLD_RANGE = 0x100000000  # the host lock a hold takes on its file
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

    def start_server():
        server = subprocess.Popen([kova, "--serve", "-port", "0"], stdin=subprocess.DEVNULL, cwd=home,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        m = re.match(r"listening on 127\.0\.0\.1:(\d+)", server.stderr.readline().decode())
        if not m:
            server.kill()
            sys.exit("the server did not say where it listens")
        return server, m.group(1)

    def hold_released_at_prompt(command, name):
        """Holds a new file in a session and waits, line by line, until this
        process can take the same host lock while the session waits."""
        p = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             cwd=home, env=env)
        lines = queue.Queue()
        threading.Thread(target=lambda: [lines.put(l.decode().rstrip()) for l in p.stdout] + [lines.put(None)],
                         daemon=True).start()
        p.stdin.write(f"'{name}' ⎕FCREATE 1 ⋄ ⎕FHOLD 1 ⋄ 'held'\n".encode())
        p.stdin.flush()
        end = time.time() + 60
        seen = []
        while time.time() < end and "held" not in seen:
            try:
                line = lines.get(timeout=1)
            except queue.Empty:
                continue
            if line is None:
                break
            seen.append(line)
        problem = None
        if "held" not in seen:
            problem = f"{command[1:]}: the hold was not taken: {seen!r}"
        else:
            fd = os.open(os.path.join(home, name + ".aqf"), os.O_RDWR)
            free = False
            end = time.time() + 20
            while not free and time.time() < end:
                try:
                    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, HOLD_RANGE, 0)
                    free = True
                    fcntl.lockf(fd, fcntl.LOCK_UN, HOLD_RANGE, 0)
                except OSError:
                    time.sleep(0.05)
            os.close(fd)
            if not free:
                problem = f"{command[1:]}: the hold was kept while the session waited for a line"
        p.stdin.write(b")OFF\n")
        p.stdin.close()
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            problem = problem or f"{command[1:]}: the session did not end"
        return problem

    problems = [hold_released_at_prompt([kova], "LOCAL")]
    server, port = start_server()
    problems.append(hold_released_at_prompt([kova, "-host", "127.0.0.1", "-port", port], "SERVED"))
    try:
        server.wait(timeout=30)
    except subprocess.TimeoutExpired:
        server.kill()
        problems.append("the server did not end after )OFF")
    problems = [p for p in problems if p]
    if problems:
        sys.exit("\n".join(problems))
