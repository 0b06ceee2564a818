#!/usr/bin/env python3
"""An interrupt during a long line: a first request waits for the end of the
line, a second one interrupts at once and INTERRUPT is reported; the session
then goes on with the next line."""
import os
import signal
import subprocess
import sys
import threading
import time

kova = sys.argv[1]
statements = 1000000
long_line = "⋄".join(["1"] * statements) + "\n"
p = subprocess.Popen([kova], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
chunks = []
started = threading.Event()


def drain():
    # Keep reading, so that the session never waits on a full pipe.
    while True:
        b = p.stdout.read1(65536)
        if not b:
            return
        chunks.append(b)
        if b"\n1\n" in b:  # the line's results are coming: it is running
            started.set()


reader = threading.Thread(target=drain)
reader.start()
p.stdin.write(long_line.encode())
p.stdin.flush()
if not started.wait(90):  # a sanitizer build on a busy machine starts slowly
    p.kill()
    sys.exit("the long line gave no output")
# The line runs for well under a second in an optimised build: the second
# request must follow the first quickly.
os.kill(p.pid, signal.SIGINT)
time.sleep(0.02)
os.kill(p.pid, signal.SIGINT)
time.sleep(0.2)
p.stdin.write(b"42\n")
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
    sys.exit("no INTERRUPT report; last lines: " + repr(out[-5:]))
ones = sum(1 for l in out if l == "1")
if ones >= statements:
    sys.exit("the line ran to its end")
if out[-1] != "42":
    sys.exit("the session did not go on after the interrupt: " + repr(out[-5:]))
print(f"interrupted after {ones} statements")
