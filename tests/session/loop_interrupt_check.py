#!/usr/bin/env python3
"""Interrupts while a line runs long float loops (monadic and dyadic) are
never lost: two requests stop the line at once, a single one lets it run to
its end; either way INTERRUPT is reported and the next line's result shows.

The line runs only once the session has proved itself running (its first
line answered), and the requests are sent only after the line has used CPU
time of its own, so a slow or loaded machine makes no difference."""
import os
import signal
import sys
import time

from piped_kova import cpu_seconds, interrupt_pending, piped_kova

kova = sys.argv[1]
n = 4_000_000


def run(expr, repeats, requests):
    with piped_kova([kova, "--ws", "150000"]) as k:
        p = k.p
        k.send(b"'go'\n")
        if not k.wait_for("go\n", 60):
            return "the session did not start"
        base = cpu_seconds(p.pid)
        line = f"Z←0⋄X←{n}⍴1.5⋄" + "⋄".join([f"Y←{expr}"] * repeats) + "⋄Z←1⋄'done'\n"
        k.send(line.encode())
        # Well inside the loops: the line has worked for a fifth of a second.
        while cpu_seconds(p.pid) - base < 0.2:
            if p.poll() is not None:
                return "kova ended during the line"
            time.sleep(0.005)
        # A second request follows as soon as the first has been delivered,
        # so both come while the same loop runs.
        for i in range(requests):
            end = time.time() + 30
            while interrupt_pending(p.pid):
                if time.time() > end:
                    return "an interrupt request was never delivered"
                time.sleep(0.0005)
            os.kill(p.pid, signal.SIGINT)
        p.stdin.write(b"Z\n")
        p.stdin.close()
        p.wait(timeout=100)
    if p.returncode != 0:
        return f"kova ended with status {p.returncode}"
    lines = k.shown().split("\n")
    if "INTERRUPT" not in lines:
        return "no INTERRUPT report: " + repr(lines[-6:])
    if "done" in lines:
        return "the line's last result was shown after the interrupt: " + repr(lines)
    # Two requests stop the line where it is; one lets it finish.
    want = "1" if requests == 1 else "0"
    if lines[-2:] != [want, ""]:
        return f"Z should be {want} after the interrupt, the session gave {lines[-3:]!r}"
    return None


cases = [("*X", 40, 2), ("○X", 40, 2), ("X+X", 200, 2), ("*X", 40, 1)]
failures = []
for expr, repeats, requests in cases:
    problem = run(expr, repeats, requests)
    if problem:
        failures.append(f"{expr} with {requests} request(s): {problem}")
if failures:
    sys.exit("\n".join(failures))
print(f"{len(cases)} interrupted lines, each reported")
