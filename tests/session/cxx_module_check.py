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

# Thirteen floating-point arguments by value: the first eight travel in registers, the
# rest on the stack, and each arrives in its place (weights 1…13 tell them apart).
session = (f"⎕NA 'F8 {module}|cxx_module_weighted13 " + " ".join(["F8"] * 13) + "'\n"
           "cxx_module_weighted13 0.5 1 1.5 2 2.5 3 3.5 4 4.5 5 5.5 6 6.5\n"
           "cxx_module_weighted13 1 0 0 0 0 0 0 0 0 0 0 0 1E300\n")
p = subprocess.run([kova], input=session.encode(), capture_output=True, timeout=60)
out = p.stdout.decode("utf-8", errors="replace")
if "409.5" not in out or "1.3E301" not in out:
    faults.append(f"thirteen doubles did not arrive in their places: {out!r}")

if faults:
    sys.exit("\n".join(faults))
print("the exception crossed into kova")
