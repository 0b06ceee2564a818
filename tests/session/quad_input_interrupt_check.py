#!/usr/bin/env python3
"""An interrupt while ⎕ waits for its input: the evaluated-input level ends,
INTERRUPT is reported on the line that asked, nothing was assigned, and the
session goes on."""
import os
import signal
import subprocess
import sys
import threading
import time

kova = sys.argv[1]
p = subprocess.Popen([kova], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
chunks = []
asked = threading.Event()


def drain():
    seen = b""
    while True:
        b = p.stdout.read1(65536)
        if not b:
            return
        chunks.append(b)
        seen += b
        if "⎕:".encode() in seen:
            asked.set()


reader = threading.Thread(target=drain)
reader.start()
p.stdin.write("X←⎕\n".encode())
p.stdin.flush()
if not asked.wait(90):
    p.kill()
    sys.exit("no ⎕: prompt")
time.sleep(0.2)
os.kill(p.pid, signal.SIGINT)
time.sleep(0.3)
p.stdin.write("X\n42\n".encode())
p.stdin.close()
p.wait(timeout=60)
reader.join()
err = p.stderr.read()
out = b"".join(chunks).decode("utf-8", errors="replace").split("\n")
if out and out[-1] == "":
    out.pop()
if p.returncode != 0:
    sys.exit(f"kova ended with status {p.returncode}: {err.decode(errors='replace')[:500]}")
if "INTERRUPT" not in out:
    sys.exit("no INTERRUPT report: " + repr(out[-8:]))
if "VALUE ERROR" not in out:
    sys.exit("X was assigned: " + repr(out[-8:]))
if out[-1] != "42":
    sys.exit("the session did not go on after the interrupt: " + repr(out[-8:]))
