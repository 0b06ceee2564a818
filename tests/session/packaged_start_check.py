#!/usr/bin/env python3
"""A copy of kova inside an application bundle whose Resources/Workspace
file carries a workspace starts straight into it: its latent expression runs
(⍞ input still read), nothing is written before it (no CLEAR WS, no
)SLOAD line), the workspace gets the size the file records, and the program
ends when the packaged program is done. A Workspace file the loader refuses
is reported and the session goes on clear; one of 503 bytes, or a program
outside a bundle, gives an ordinary session."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

kova = os.path.abspath(sys.argv[1])
faults = []
tmp = tempfile.mkdtemp(prefix="kova_packaged_")

SUPERVISOR = 10060  # the supervisor area below the block


def run(program, text):
    p = subprocess.run([program], input=text.encode(), capture_output=True, timeout=60, cwd=tmp)
    return p.returncode, p.stdout.decode("utf-8", errors="replace"), p.stderr.decode("utf-8", errors="replace")


def bundle(name, workspace_bytes):
    """The tree of an application called `name` holding these Workspace bytes."""
    root = os.path.join(tmp, name + ".app")
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(os.path.join(root, "Contents", "MacOS"))
    os.makedirs(os.path.join(root, "Contents", "Resources"))
    program = os.path.join(root, "Contents", "MacOS", name)
    shutil.copy2(kova, program)
    with open(os.path.join(root, "Contents", "Resources", "Workspace"), "wb") as f:
        f.write(workspace_bytes)
    return program


# A workspace whose latent expression greets, asks a line and shows the
# workspace size; saved by an ordinary session.
setup = "\n".join([
    "⎕FX 'START' '''STARTED''' 'A←⍞' '''GOT '',A' '⎕WSSIZE'",
    "⎕LX←'START'",
    f")SAVE {tmp}/app",
    "",
])
status, out, err = run(kova, setup)
image_path = os.path.join(tmp, "app")
if status != 0 or not os.path.exists(image_path):
    sys.exit(f"the workspace could not be saved: {status} {out!r} {err!r}")
image = open(image_path, "rb").read()

# Started: the latent expression's output only, and the lines after ⍞'s are never read.
kb = 4096
program = bundle("My App", struct.pack("<I", kb) + image)
status, out, err = run(program, "abc\n2+2\n")
expected = f"STARTED\nGOT abc\n{kb * 1024 - SUPERVISOR - 4}\n"
if status != 0 or out != expected:
    faults.append(f"packaged start: status {status}, output {out!r} (expected {expected!r}), {err!r}")

# A size word of 0 leaves the setting's size (20480 KB).
program = bundle("Zero", struct.pack("<I", 0) + image)
status, out, err = run(program, "x\n")
expected = f"STARTED\nGOT x\n{20480 * 1024 - SUPERVISOR - 4}\n"
if status != 0 or out != expected:
    faults.append(f"size word 0: status {status}, output {out!r} (expected {expected!r}), {err!r}")

# A damaged image: refused with the loader's message, then a clear session.
damaged = bytearray(image)
struct.pack_into("<I", damaged, 408, len(image) + 4096)  # a heap top beyond the image
program = bundle("Broken", struct.pack("<I", kb) + bytes(damaged))
status, out, err = run(program, "2+2\n)WSID\n")
if status != 0 or out != "WS INVALID\n4\nCLEAR WS\n":
    faults.append(f"damaged image: status {status}, output {out!r}, {err!r}")

# 503 bytes are not a packaged workspace; 504 bytes are (and are refused as an image).
program = bundle("Short", struct.pack("<I", kb) + image[:499])
status, out, err = run(program, "2+2\n")
if status != 0 or out != "CLEAR WS\n4\n":
    faults.append(f"503-byte Workspace: status {status}, output {out!r}, {err!r}")
program = bundle("Short", struct.pack("<I", kb) + image[:500])
status, out, err = run(program, "2+2\n")
if status != 0 or out.startswith("CLEAR WS") or not out.endswith("4\n"):
    faults.append(f"504-byte Workspace: status {status}, output {out!r}, {err!r}")

# Outside a bundle: an ordinary session.
status, out, err = run(kova, "2+2\n")
if status != 0 or out != "CLEAR WS\n4\n":
    faults.append(f"plain program: status {status}, output {out!r}, {err!r}")

shutil.rmtree(tmp, ignore_errors=True)
if faults:
    sys.exit("\n".join(faults))
print("packaged starts checked")
