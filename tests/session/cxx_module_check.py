#!/usr/bin/env python3
"""kova calls a C++ library it loads through ⎕NA, and the library's exception comes out
into kova's frames: kova shares the library's C++ runtime, so the exception is caught by
the task like any failure of its own (the session ends, status 1), never an abort."""
import os
import subprocess
import sys

kova = sys.argv[1]
module = os.path.join(os.path.dirname(os.path.abspath(kova)), "lib", "cxx_module.so")
faults = []

session = (f"⎕NA 'I4 {module}|cxx_module_throws I4'\n"
           "cxx_module_throws ¯3\n"
           "cxx_module_throws 1\n"
           "'not reached'\n")
p = subprocess.run([kova], input=session.encode(), capture_output=True, timeout=60)
out = p.stdout.decode("utf-8", errors="replace")
err = p.stderr.decode("utf-8", errors="replace")
if "\n3\n" not in out:
    faults.append(f"the library's answer is missing: {out!r}")
if p.returncode != 1 or "terminate" in err or "not reached" in out:
    faults.append(f"status {p.returncode} (1 wanted), stdout {out!r}, stderr {err[-400:]!r}")

if faults:
    sys.exit("\n".join(faults))
print("the exception crossed into kova")
