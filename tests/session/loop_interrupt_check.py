#!/usr/bin/env python3
"""Interrupts while a line runs long float loops (monadic and dyadic) are
never lost: two requests stop the line at once, a single one lets it run to
its end; either way INTERRUPT is reported and the next line's result shows.

The line runs only once the session has proved itself running (its first
line answered), and the requests are sent only after the line has used CPU
time of its own, so a slow or loaded machine makes no difference."""
import os
import signal
import subprocess
import sys
import threading
import time

kova = sys.argv[1]
ticks = os.sysconf("SC_CLK_TCK")
n = 4_000_000


def interrupt_pending(pid):
    with open(f"/proc/{pid}/status") as f:
        masks = [int(l.split()[1], 16) for l in f if l.startswith(("SigPnd:", "ShdPnd:"))]
    return any(m & (1 << (signal.SIGINT - 1)) for m in masks)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def run(expr, repeats, requests):
    p = subprocess.Popen([kova, "--ws", "150000"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE)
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

    def wait_for(text, seconds):
        end = time.time() + seconds
        while text not in shown():
            if time.time() > end or p.poll() is not None:
                return False
            time.sleep(0.01)
        return True

    reader = threading.Thread(target=drain)
    reader.start()
    try:
        p.stdin.write(b"'go'\n")
        p.stdin.flush()
        if not wait_for("go\n", 60):
            return "the session did not start"
        base = cpu_seconds(p.pid)
        line = f"Z←0⋄X←{n}⍴1.5⋄" + "⋄".join([f"Y←{expr}"] * repeats) + "⋄Z←1⋄'done'\n"
        p.stdin.write(line.encode())
        p.stdin.flush()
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
    finally:
        if p.poll() is None:
            p.kill()
        reader.join()
    if p.returncode != 0:
        return f"kova ended with status {p.returncode}"
    lines = shown().split("\n")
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
