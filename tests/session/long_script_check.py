#!/usr/bin/env python3
"""A 10 000-line script piped into kova runs to the end with nothing lost:
every line's result comes out, in order, and the session ends with status 0."""
import subprocess
import sys

kova = sys.argv[1]
lines, expected = [], ["CLEAR WS"]
for i in range(10000):
    if i % 3 == 0:
        lines.append(str(i))
        expected.append(str(i))
    elif i % 3 == 1:
        lines.append(f"{i}+1")
        expected.append(str(i + 1))
    else:
        lines.append(f"{i} ¯{i}")
        expected.append(f"{i} ¯{i}")
script = "\n".join(lines) + "\n"
p = subprocess.run([kova], input=script.encode(), capture_output=True, timeout=100)
out = p.stdout.decode("utf-8", errors="replace").split("\n")
if out and out[-1] == "":
    out.pop()
if p.returncode != 0:
    sys.exit(f"kova ended with status {p.returncode}: {p.stderr.decode(errors='replace')[:500]}")
for n, (e, a) in enumerate(zip(expected, out)):
    if e != a:
        sys.exit(f"output line {n + 1}: expected {e!r}, got {a!r}")
if len(out) != len(expected):
    sys.exit(f"{len(expected)} lines expected, {len(out)} written")
print("10000 lines, nothing lost")
