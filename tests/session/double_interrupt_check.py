#!/usr/bin/env python3
"""Two interrupts in quick succession during ⎕DL: the first ends the delay
with INTERRUPT; the second, still pending when the next line is read,
belongs to what ran before, so the line typed after the report runs."""
import os
import select
import signal
import subprocess
import sys
import time

kova = os.path.abspath(sys.argv[1])
for gap in (0.001, 0.05, 0.2):
    p = subprocess.Popen([kova], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def send(text):
        p.stdin.write((text + "\n").encode())
        p.stdin.flush()

    def read_until(want, seconds):
        out = b""
        end = time.time() + seconds
        while time.time() < end and want not in out:
            ready, _, _ = select.select([p.stdout], [], [], 0.05)
            if ready:
                data = os.read(p.stdout.fileno(), 4096)
                if not data:
                    break
                out += data
        return out

    send("1+1")
    read_until(b"2\n", 30)
    send("⎕DL 10")
    time.sleep(0.5)
    os.kill(p.pid, signal.SIGINT)
    time.sleep(gap)
    os.kill(p.pid, signal.SIGINT)
    if b"INTERRUPT" not in read_until(b"INTERRUPT", 30):
        p.kill()
        sys.exit(f"no INTERRUPT (gap {gap})")
    send("'after'")
    out = read_until(b"after\n", 30)
    p.kill()
    p.wait()
    if b"after\n" not in out:
        sys.exit(f"the line after the report was lost (gap {gap}): {out!r}")
print("a second pending interrupt does not take the next line")
