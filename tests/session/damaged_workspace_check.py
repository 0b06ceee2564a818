#!/usr/bin/env python3
"""Damaged workspace files against whole sessions. A session saves images
that hold functions, nested arrays, a class with instances, a suspended
function and a latent expression; each case changes bytes of one of them
(offsets of this machine's layout, little-endian) and a second session,
with names, values, an identification and a state indicator of its own,
tries )LOAD, )COPY and )PCOPY of it and then runs the lines that used to
fail. A damaged image is refused with WS INVALID and leaves the active
workspace exactly as it was; none of the lines crashes the interpreter or
ends in SYSTEM ERROR. An array nested 150 deep survives )SAVE, )LOAD,
)COPY and a component file."""
import os
import struct
import subprocess
import sys
import tempfile

kova = os.path.abspath(sys.argv[1])
faults = []
home = tempfile.TemporaryDirectory(prefix="kova_damaged_")
env = dict(os.environ, HOME=home.name, XDG_CONFIG_HOME=os.path.join(home.name, "settings"))


def session(text):
    p = subprocess.run([kova], input=text.encode(), capture_output=True, timeout=120, env=env, cwd=home.name)
    return p.returncode, p.stdout.decode("utf-8", errors="replace"), p.stderr.decode("utf-8", errors="replace")


def image(name):
    with open(os.path.join(home.name, name), "rb") as f:
        return bytearray(f.read())


SOURCE = """∇Circle {
Radius←1
∇R←Area
R←Radius×2
∇
}
P←⎕NEW 'Circle'
P.Radius←5
Q←⎕NEW 'Circle'
V←⍳5
N←(1 2)('AB' (⊂3 4.5))
∇R←G X
R←X+1
R←R×2
∇
∇FOO;Y
Y←5
1÷0
Y←6
∇
FOO
)WSID IMG
)SAVE
)CLEAR
⎕LX←'LXRAN←1'
V←⍳5
)WSID LXI
)SAVE
"""
status, out, err = session(SOURCE)
if status != 0:
    sys.exit(f"making the images: status {status}: {out[-400:]} {err[-400:]}")
img, lximg = image("IMG"), image("LXI")


def u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def put32(b, at, v):
    struct.pack_into("<I", b, at, v)


def entry(b, name):
    """The symbol entry of a short name (the internal codes of capitals are the ASCII small letters')."""
    word = (len(name) << 24) | sum((ord(c) + 32) << (16 - 8 * k) for k, c in enumerate(name))
    for i in range(u32(b, 1012) & 0xFFFF):
        e = 1272 + 16 * i
        if b[e + 9] == len(name) and u32(b, e) == word:
            return e
    raise KeyError(name)


def value(b, name):
    return u32(b, entry(b, name) + 4)


def frame_base(b):
    """The file offset of the newest frame's base: the stack follows the heap in the file."""
    return u32(b, 408) + (u32(b, 324) - u32(b, 348)) - 92


def changed(source, *edits):
    b = bytearray(source)
    for at, v, width in edits:
        if width == 1:
            b[at] = v
        else:
            put32(b, at, v)
    return b


# The active workspace, and what of it must stay as it is.
ACTIVE = "A←'ACTIVE' 1 2\nB←⍳3\n∇H\n2÷0\n∇\nH\n)WSID MINE\n"
SHOW = "'--'\nA\nB\n)SI\n)WSID\n⎕NL 2 3\n⎕LC\n'=='\n"


def shown(text):
    """The output of each SHOW block."""
    blocks, at = [], 0
    while True:
        start = text.find("--\n", at)
        if start < 0:
            return blocks
        end = text.find("==\n", start)
        blocks.append(text[start:end])
        at = end + 3


pool = u32(img, 984)
# The record of the class Circle: the pool's record of type 6.
circle = next(r for r in (u32(img, pool + 40 + 4 * n) for n in range(1, u32(img, pool + 12))) if r and img[r + 8] == 6)
g = value(img, "G")
first_line = u32(img, g + 8)
cases = [
    # what, bytes, lines run after the refused load
    ("an open class definition in the header", changed(img, (376, 1, 1), (1004, 0xFF, 4)), "V\nV"),
    ("a suspended frame's stack pointer past the block",
     changed(img, (frame_base(img) + 68, 0x7FFFFFF0, 4)), ")CLEAR"),
    ("a suspended frame's message block", changed(img, (frame_base(img) + 4, 0x7FFFFFF0, 4)), ")CLEAR"),
    ("the state word without immediate execution, with a latent expression",
     changed(lximg, (334, 0, 1)), "LXRAN"),
    ("the first system-variable entry", changed(img, (1023, 0x80, 1)), "⎕IO\n⎕LX"),
    ("the pool word at another block", changed(img, (984, value(img, "V"), 4)), ")CLEAR"),
    ("the pool's capacity", changed(img, (pool + 12, 0x7FFF, 4)), "⎕EX 'P'\n)CLEAR"),
    ("the pool's count", changed(img, (pool + 16, 1, 4)), "⎕EX 'P' 'Q'\n)CLEAR"),
    ("a pool slot", changed(img, (pool + 44, value(img, "N"), 4)), "⎕EX 'P'\n)CLEAR"),
    ("the current object out of the pool", changed(img, (988, 0xFF, 4)), "P.Radius\nQ←⎕NEW 'Circle'\n)CLEAR"),
    ("the current object a free slot", changed(img, (988, 4, 4)), "P.Radius\n)CLEAR"),
    ("a class record of another architecture, its members' values kept",
     changed(img, (circle + 2, 7, 1)), "⎕EX 'Q'\nX←⍳1000\nP.Radius\n)CLEAR"),
    ("the lowest free block word", changed(img, (412, value(img, "N") + 4, 4)), "X←⍳1000\n)CLEAR"),
    ("a token line's segment length", changed(img, (first_line + 18, 0xF0, 1)), "G 3"),
    ("a name token of a function line", changed(img, (first_line + 21, 0x7F, 1)), "G 3"),
]
# Every byte of the function's first line, one at a time: refused, or the
# function still runs without a crash or a system error.
line_length = u32(img, first_line + 4)
for k in range(8, line_length):
    cases.append((f"byte {k} of a function line", changed(img, (first_line + k, img[first_line + k] ^ 0xFF, 1)),
                  "G 3"))

for what, b, lines in cases:
    with open(os.path.join(home.name, "BAD"), "wb") as f:
        f.write(b)
    refusable = not what.startswith("byte ")
    script = ACTIVE + SHOW + ")LOAD BAD\n" + SHOW + lines + "\n"
    status, out, err = session(script)
    blocks = shown(out)
    if status != 0 or "SYSTEM ERROR" in out or "AddressSanitizer" in err or "runtime error" in err:
        faults.append(f"{what}: status {status}: {out[-300:]!r} {err[-600:]}")
        continue
    if refusable:
        if "WS INVALID" not in out or len(blocks) != 2 or blocks[0] != blocks[1]:
            faults.append(f"{what}: not refused, or the workspace changed: {out[-500:]!r}")
        # )COPY and )PCOPY of the same file: refused, nothing changed.
        status, out, err = session(ACTIVE + SHOW + ")COPY BAD\n" + SHOW + ")PCOPY BAD V\n" + SHOW + lines + "\n")
        blocks = shown(out)
        if status != 0 or "SYSTEM ERROR" in out or out.count("WS INVALID") != 2 or len(blocks) != 3 or \
                len(set(blocks)) != 1:
            faults.append(f"{what}: )COPY: status {status}: {out[-500:]!r} {err[-300:]}")

# The undamaged image loads and works.
status, out, err = session(")LOAD IMG\nV\nG 3\n)SI\nP.Area\n)CLEAR\n")
if status != 0 or "1 2 3 4 5\n8\nFOO[2] *\n10\n" not in out:
    faults.append(f"the undamaged image: status {status}: {out!r}")

# An array nested 150 deep: saved, loaded, copied, written to and read from
# a component file unchanged. (Match itself walks 100 levels at most, so
# the items 60 levels down are compared, against a fresh build and the
# original.)
peel = "⊃" * 60
deep = f"""∇R←D N
R←1 2
L:→(N=0)/0
R←⊂R ⋄ N←N-1 ⋄ →L
∇
Y←D 150
Z←Y
)WSID DEEP
)SAVE
)CLEAR
)LOAD DEEP
'LOAD',({peel}Y)≡D 90
'ORIGINAL',({peel}Y)≡{peel}Z
'CF' ⎕FCREATE 1
Y ⎕FAPPEND 1
W←⎕FREAD 1 1
'FILE',({peel}W)≡D 90
⎕FUNTIE 1
)ERASE Y
)COPY DEEP Y
'COPY',({peel}Y)≡D 90
)ERASE Z
)PCOPY DEEP Z
'PCOPY',({peel}Z)≡D 90
"""
status, out, err = session(deep)
for word in ("LOAD", "ORIGINAL", "FILE", "COPY", "PCOPY"):
    if f"{word} 1" not in out:
        faults.append(f"a 150-deep array, {word}: status {status}: {out!r}")
        break

if faults:
    sys.exit("\n".join(faults))
