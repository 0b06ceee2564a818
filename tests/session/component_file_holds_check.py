#!/usr/bin/env python3
"""⎕FHOLD against another process. This script plays the other process: it
takes the same host lock as a hold (a write lock on bytes 0 to 0xFFFFFFFF of
the file). While it holds Y, a session's ⎕FHOLD of X and Y waits without
keeping X; once Y is free the session holds both; a second wait is ended by
an interrupt with INTERRUPT, and the session goes on."""
import fcntl
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import time

kova = os.path.abspath(sys.argv[1])
HOLD_RANGE = 0x100000000
folder = tempfile.TemporaryDirectory(prefix="kova_holds_")
p = subprocess.Popen([kova], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                     cwd=folder.name, env=dict(os.environ, HOME=folder.name))
lines = queue.Queue()


def read():
    for raw in p.stdout:
        lines.put(raw.decode("utf-8", errors="replace").rstrip())
    lines.put(None)


threading.Thread(target=read, daemon=True).start()


def send(text):
    p.stdin.write((text + "\n").encode())
    p.stdin.flush()


def wait_for(text, seconds):
    end = time.time() + seconds
    seen = []
    while time.time() < end:
        try:
            line = lines.get(timeout=max(0.01, end - time.time()))
        except queue.Empty:
            break
        if line is None:
            break
        seen.append(line)
        if line == text:
            return seen
    p.kill()
    sys.exit(f"no {text!r} within {seconds} s; seen: {seen[-6:]!r}")


def fail(message):
    p.kill()
    sys.exit(message)


def try_hold(fd):
    """Takes the hold lock without waiting: True when it was free."""
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, HOLD_RANGE, 0)
        return True
    except OSError:
        return False


def release(fd):
    fcntl.lockf(fd, fcntl.LOCK_UN, HOLD_RANGE, 0)


send("'X' ⎕FCREATE 1 ⋄ 'Y' ⎕FCREATE 2 ⋄ ⎕FUNTIE 1 2 ⋄ 'X' ⎕FSTIE 1 ⋄ 'Y' ⎕FSTIE 2 ⋄ 'tied'")
wait_for("tied", 90)
x = os.open(os.path.join(folder.name, "X.aqf"), os.O_RDWR)
y = os.open(os.path.join(folder.name, "Y.aqf"), os.O_RDWR)

if not try_hold(y):
    fail("Y is locked before any hold")
send("⎕FHOLD 1 2 ⋄ 'held' ⋄ x←⍞ ⋄ 'done'")
time.sleep(1)
# While the session waits for Y it keeps no hold on X (it may take X for a
# moment during an attempt, so a few tries are allowed).
free = False
for _ in range(250):
    if try_hold(x):
        release(x)
        free = True
        break
    time.sleep(0.02)
if not free:
    fail("X stays held while the hold waits for Y")
try:
    line = lines.get(timeout=0.5)
    fail(f"the hold went on while Y was held: {line!r}")
except queue.Empty:
    pass
release(y)
wait_for("held", 30)
if try_hold(x) or try_hold(y):
    fail("after the hold, X or Y is not held by the session")
send("go on")  # the ⍞ input keeps the holds
wait_for("done", 30)

# The next line releases the holds; a hold that waits is interrupted.
send("'next'")
wait_for("next", 30)
if not try_hold(y):
    fail("Y is still held after the next line")
send("⎕FHOLD 1 2")
time.sleep(3)  # time to start waiting, even on a loaded machine
os.kill(p.pid, signal.SIGINT)
time.sleep(0.05)
os.kill(p.pid, signal.SIGINT)
wait_for("INTERRUPT", 30)
release(y)
send("'after'")
wait_for("after", 30)
p.stdin.close()
p.wait(timeout=60)
if p.returncode != 0:
    sys.exit(f"kova ended with status {p.returncode}: {p.stderr.read().decode(errors='replace')[:500]}")
print("holds wait, take all or none, and end on an interrupt")
