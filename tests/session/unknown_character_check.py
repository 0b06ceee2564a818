#!/usr/bin/env python3
"""A character outside the APL set, or bytes that are not UTF-8, are read as ?
and reported on standard error with their column; the session goes on."""
import subprocess
import sys

kova = sys.argv[1]
p = subprocess.run([kova], input=b"'a\xe2\x98\x83b'\n'x\xffy'\n1+1\n", capture_output=True, timeout=30)
out = p.stdout.decode("utf-8", errors="replace").split("\n")
err = p.stderr.decode("utf-8", errors="replace")
if p.returncode != 0:
    sys.exit(f"kova ended with status {p.returncode}")
if out[1:4] != ["a?b", "x?y", "2"]:
    sys.exit("unexpected output: " + repr(out[:5]))
if "U+2603 at column 3" not in err or "not valid UTF-8 at column 3" not in err:
    sys.exit("not reported: " + repr(err))
print("reported")
