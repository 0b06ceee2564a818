#!/usr/bin/env python3
"""Lines near and past the longest a statement may be: a line whose tokens
fit runs (or gives the error its shorter forms give, with the whole line
echoed); a longer one gives SYSTEM LIMIT with the line echoed up to the
caret. Never a crash or a system error, and the session goes on."""
import subprocess
import sys

kova = sys.argv[1]

# (line, first output line). A statement holds at most 65 534 bytes of
# tokens: 3 for its header, 1 for a primitive or a parenthesis, 7 for the
# constant 1.
cases = [
    ("-" * 65520 + "1", "1"),
    ("(" * 32760 + "1" + ")" * 32760, "1"),
    ("1" + ")" * 65524, "SYNTAX ERROR"),
    ("-" * 65531 + "1", "SYSTEM LIMIT"),
    ("-" * 65532 + "1", "SYSTEM LIMIT"),
    ("-" * 70000 + "1", "SYSTEM LIMIT"),
    ("(" * 32763 + "1" + ")" * 32763, "SYSTEM LIMIT"),
    ("(" * 65532 + "1", "SYSTEM LIMIT"),
    ("⍳" * 65532 + "1", "SYSTEM LIMIT"),
    ("1" + ")" * 65525, "SYSTEM LIMIT"),
    ("1" + ")" * 65531, "SYSTEM LIMIT"),
    ("1" + ")" * 65532, "SYSTEM LIMIT"),
    ("1" + ")" * 70000, "SYSTEM LIMIT"),
]


def echo_of(out):
    """The echoed line: the lines after the error name up to the caret,
    each less its six-blank indent."""
    lines = out[2:]
    caret = next(i for i, l in enumerate(lines) if l.strip() == "^")
    return "".join(l[6:] for l in lines[:caret])


failures = []
for line, first in cases:
    what = f"{line[:3]}…{line[-3:]} ({len(line)} characters)"
    p = subprocess.run([kova], input=(line + "\n42\n").encode(), capture_output=True, timeout=60)
    out = p.stdout.decode("utf-8", errors="replace").split("\n")
    if out and out[-1] == "":
        out.pop()
    if p.returncode != 0:
        failures.append(f"{what}: kova ended with status {p.returncode}")
        continue
    if len(out) < 3 or out[1] != first or out[-1] != "42" or any("SYSTEM ERROR" in l for l in out):
        failures.append(f"{what}: expected {first!r} and then 42, got {out[1:3]!r} … {out[-2:]!r}")
        continue
    if first.endswith("ERROR"):
        if echo_of(out) != line:
            failures.append(f"{what}: the line is not echoed whole")
    elif first == "SYSTEM LIMIT":
        shown = echo_of(out)
        if len(shown) < 65000 or not line.startswith(shown):
            failures.append(f"{what}: the echo is not the line's start ({len(shown)} characters)")
if failures:
    sys.exit("\n".join(failures))
print(f"{len(cases)} long lines, each ended as it should")
