#!/usr/bin/env python3
"""An interrupt while a function runs a tight loop whose closer stands alone
on its line (:For with an empty body, :Repeat, a :While whose body is one
line) stops the function: the report names the function's line, the function
stays suspended there and the session goes on.

The requests are sent only after the loop has used CPU time of its own, so
a slow or loaded machine makes no difference."""
import os
import re
import signal
import subprocess
import sys
import threading
import time

kova = sys.argv[1]
ticks = os.sysconf("SC_CLK_TCK")

LOOPS = {
    "for": ["∇LOOP;I", ":For I :In ⍳2000000000", ":EndFor", "∇"],
    "repeat": ["∇LOOP", ":Repeat", ":EndRepeat", "∇"],
    "while": ["∇LOOP;I", "I←0", ":While 1", "I←I+1", ":EndWhile", "∇"],
}


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def interrupt_pending(pid):
    with open(f"/proc/{pid}/status") as f:
        masks = [int(l.split()[1], 16) for l in f if l.startswith(("SigPnd:", "ShdPnd:"))]
    return any(m & (1 << (signal.SIGINT - 1)) for m in masks)


def run(definition):
    p = subprocess.Popen([kova], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = []
    lock = threading.Lock()

    def drain():
        while True:
            b = p.stdout.read1(65536)
            if not b:
                return
            with lock:
                out.append(b)

    def shown():
        with lock:
            return b"".join(out).decode("utf-8", errors="replace")

    reader = threading.Thread(target=drain)
    reader.start()
    try:
        p.stdin.write(("\n".join(definition) + "\n'go'\n").encode())
        p.stdin.flush()
        end = time.time() + 60
        while "go\n" not in shown():
            if time.time() > end or p.poll() is not None:
                return "the session did not start"
            time.sleep(0.01)
        base = cpu_seconds(p.pid)
        p.stdin.write(b"LOOP\n")
        p.stdin.flush()
        while cpu_seconds(p.pid) - base < 0.2:
            if p.poll() is not None:
                return "kova ended during the loop"
            time.sleep(0.005)
        os.kill(p.pid, signal.SIGINT)
        end = time.time() + 60
        while "LOOP[" not in shown():
            if time.time() > end or p.poll() is not None:
                return "no interrupt report: " + repr(shown()[-200:])
            if not interrupt_pending(p.pid):
                time.sleep(0.01)
        p.stdin.write(b")SI\n'after'\n")
        p.stdin.close()
        p.wait(timeout=60)
    finally:
        if p.poll() is None:
            p.kill()
        reader.join()
    if p.returncode != 0:
        return f"kova ended with status {p.returncode}"
    lines = shown().split("\n")
    reports = [i for i, l in enumerate(lines) if re.fullmatch(r"LOOP\[\d\]", l)]
    if len(reports) != 1 or lines[reports[0] + 1] != lines[reports[0]] + " *":
        return "the report and )SI should name the same line of LOOP: " + repr(lines)
    if lines[-2:] != ["after", ""]:
        return "the session did not go on: " + repr(lines[-3:])
    return None


failures = []
for name, definition in LOOPS.items():
    problem = run(definition)
    if problem:
        failures.append(f"{name}: {problem}")
if failures:
    sys.exit("\n".join(failures))
print(f"{len(LOOPS)} loops interrupted, each reported")
