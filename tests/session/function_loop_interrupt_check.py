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
import sys
import time

from piped_kova import cpu_seconds, interrupt_pending, piped_kova

kova = sys.argv[1]

LOOPS = {
    "for": ["∇LOOP;I", ":For I :In ⍳2000000000", ":EndFor", "∇"],
    "repeat": ["∇LOOP", ":Repeat", ":EndRepeat", "∇"],
    "while": ["∇LOOP;I", "I←0", ":While 1", "I←I+1", ":EndWhile", "∇"],
}


def run(definition):
    with piped_kova([kova]) as k:
        p = k.p
        k.send(("\n".join(definition) + "\n'go'\n").encode())
        if not k.wait_for("go\n", 60):
            return "the session did not start"
        base = cpu_seconds(p.pid)
        k.send(b"LOOP\n")
        while cpu_seconds(p.pid) - base < 0.2:
            if p.poll() is not None:
                return "kova ended during the loop"
            time.sleep(0.005)
        os.kill(p.pid, signal.SIGINT)
        end = time.time() + 60
        while "LOOP[" not in k.shown():
            if time.time() > end or p.poll() is not None:
                return "no interrupt report: " + repr(k.shown()[-200:])
            if not interrupt_pending(p.pid):
                time.sleep(0.01)
        p.stdin.write(b")SI\n'after'\n")
        p.stdin.close()
        p.wait(timeout=60)
    if p.returncode != 0:
        return f"kova ended with status {p.returncode}"
    lines = k.shown().split("\n")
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
