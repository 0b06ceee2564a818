#!/usr/bin/env python3
"""An interactive session (on a terminal) prompts with the line number while
a function is being defined: [1], [2] ..., the typed text beginning in
column 6, and six blanks again once the definition is closed. A line put
back for editing ([1⎕3]) stands on the input line, and what is typed
after it completes the line."""
import os
import pty
import re
import select
import sys
import time

kova = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv(kova, [kova])

out = b""


def text():
    """The session's text: a move of the line editor's cursor to column n
    stands for the blanks up to it; other control sequences are dropped."""
    s = out.decode("utf-8", "replace").replace("\r", "")
    lines = [""]
    for chunk in re.split(r"(\x1b\[[0-9;]*[A-Za-z])", s):
        m = re.fullmatch(r"\x1b\[([0-9]+)G", chunk)
        if m:
            lines[-1] = lines[-1].ljust(int(m.group(1)) - 1)
        elif not chunk.startswith("\x1b"):
            parts = chunk.split("\n")
            lines[-1] += parts[0]
            lines.extend(parts[1:])
    return "\n".join(lines)


def wait_for(tail, seconds=60, after=0):
    """Reads until the output ends with `tail` (a prompt waiting for input),
    with a line ended after position `after` of the text."""
    global out
    end = time.time() + seconds
    while time.time() < end:
        t = text()
        if t.endswith(tail) and "\n" in t[after:]:
            return True
        r, _, _ = select.select([fd], [], [], 0.1)
        if r:
            try:
                out += os.read(fd, 65536)
            except OSError:
                return text().endswith(tail)
    return False


steps = [("∇R←A PLUS B", "[1]   "), ("R←A+B", "[2]   "), ("[⎕]", "[2]   "), ("[1.5]X←1", "[1.6] "),
         ("[1⎕3]", "[1]   R←A+B"), ("×2", "[2]   "), ("[1⎕]", "[1]   "), ("∇", "\n      "), (")OFF", None)]
if not wait_for("\n      "):
    sys.exit("no first prompt: " + repr(text()))
for typed, prompt in steps:
    # The line editor shows the prompt and then takes the terminal over:
    # text typed before that would be echoed by the terminal as well.
    time.sleep(0.2)
    before = len(text())
    os.write(fd, (typed + "\r").encode())
    if prompt is not None and not wait_for(prompt, after=before):
        sys.exit(f"no prompt {prompt!r} after {typed!r}: " + repr(text()))
wait_for("never", 2)
os.waitpid(pid, 0)

expected = """CLEAR WS
      ∇R←A PLUS B
[1]   R←A+B
[2]   [⎕]
      ∇R←A PLUS B
[1]   R←A+B
      ∇
[2]   [1.5]X←1
[1.6] [1⎕3]
[1]   R←A+B×2
[2]   [1⎕]
[1]   R←A+B×2
[1]   ∇
      )OFF
"""
if text() != expected:
    sys.exit("expected:\n" + expected + "got:\n" + text())
print("definition prompts ok")
