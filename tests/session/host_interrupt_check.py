#!/usr/bin/env python3
"""An interrupt while a shell command runs (⎕HOST and )HOST) stops the
command and everything it started at once: ⎕HOST reports INTERRUPT, )HOST
writes INTERRUPT, and the session goes on with the next line."""
import os
import signal
import sys
import time

from piped_kova import piped_kova

kova = sys.argv[1]


def children(pid):
    """The processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def command_line(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().replace(b"\0", b" ").decode(errors="replace")
    except OSError:
        return ""


def run(line, marker):
    with piped_kova([kova]) as k:
        p = k.p
        k.send(b"'go'\n")
        if not k.wait_for("go\n", 60):
            return "the session did not start"
        p.stdin.write(line.encode() + b"\n")
        p.stdin.flush()
        # Wait until the shell has started the command.
        end = time.time() + 30
        shell = None
        while shell is None:
            for c in children(p.pid):
                if any(marker in command_line(g) for g in children(c)) or marker in command_line(c):
                    shell = c
            if time.time() > end:
                return "the command never started"
            time.sleep(0.01)
        grandchildren = children(shell)
        started = time.time()
        os.kill(p.pid, signal.SIGINT)
        p.stdin.write(b"'after'\n")
        p.stdin.close()
        p.wait(timeout=30)
        took = time.time() - started
    lines = k.shown().split("\n")
    if "INTERRUPT" not in lines:
        return "no INTERRUPT report: " + repr(lines[-6:])
    if "after" not in lines:
        return "the session did not go on: " + repr(lines[-6:])
    if took > 10:
        return f"the interrupt took {took:.1f} s"
    for g in grandchildren:
        if os.path.exists(f"/proc/{g}") and marker in command_line(g):
            return "the command the shell started is still running"
    return None


cases = [("⎕HOST 'sleep 37; echo late'", "sleep 37"), (")HOST sleep 38; echo late", "sleep 38")]
failures = [f"{line}: {problem}" for line, marker in cases if (problem := run(line, marker))]
if failures:
    sys.exit("\n".join(failures))
print(f"{len(cases)} interrupted commands, each stopped")
