#!/usr/bin/env python3
"""An interactive session (on a terminal) prompts with the line number while
a function is being defined: [1], [2] ..., the typed text beginning in
column 6, and six blanks again once the definition is closed. A line put
back for editing ([1⎕11], the cursor at its end) stands on the input line,
and what is typed after it completes the line; a completed line in error is
refused and the definition goes on."""
import os
import pty
import select
import sys
import termios
import time

from pty_screen import screen_text

kova = sys.argv[1]
pid, fd = pty.fork()
if pid == 0:
    os.execv(kova, [kova])

out = b""


def text():
    return screen_text(out)


def read_some(wait):
    """Takes what the session has written within `wait` seconds; False at
    its end."""
    global out
    r, _, _ = select.select([fd], [], [], wait)
    if r:
        try:
            data = os.read(fd, 65536)
        except OSError:
            return False
        if not data:
            return False
        out += data
    return True


def wait_for(tail, seconds=60, after=0):
    """Reads until the output ends with `tail` (a prompt waiting for input),
    with a line ended after position `after` of the text."""
    end = time.time() + seconds
    while time.time() < end:
        t = text()
        if t.endswith(tail) and "\n" in t[after:]:
            return True
        if not read_some(0.1):
            return text().endswith(tail)
    return False


def editor_holds_terminal(seconds=60):
    """Waits until the line editor has the terminal (no echo, no line
    buffering): text typed before that is echoed by the terminal too. The
    editor gives the terminal back before the line it read is run, so once
    the next prompt has been seen this is the editor that shows it."""
    end = time.time() + seconds
    while time.time() < end:
        lflag = termios.tcgetattr(fd)[3]
        if not lflag & (termios.ECHO | termios.ICANON):
            return True
        read_some(0.01)
    return False


def wait_for_end(seconds=60):
    """Reads the rest of the output, until the session has ended."""
    end = time.time() + seconds
    while time.time() < end:
        if not read_some(0.1):
            return True
    return False


steps = [("∇R←A PLUS B", "[1]   "), ("R←A+B", "[2]   "), ("[⎕]", "[2]   "), ("[1.5]X←1", "[1.6] "),
         ("[1⎕11]", "[1]   R←A+B"), ("×2", "[2]   "), ("[1⎕]", "[1]   "),
         ("[1⎕13]", "[1]   R←A+B×2"), ("∇X", "[1]   "), ("[⎕]", "[1.6] "), ("∇", "\n      "), ("2 PLUS 3", "\n      "), (")OFF", None)]
if not wait_for("\n      "):
    sys.exit("no first prompt: " + repr(text()))
for typed, prompt in steps:
    if not editor_holds_terminal():
        sys.exit(f"the line editor never took the terminal before {typed!r}: " + repr(text()))
    before = len(text())
    os.write(fd, (typed + "\r").encode())
    if prompt is not None and not wait_for(prompt, after=before):
        sys.exit(f"no prompt {prompt!r} after {typed!r}: " + repr(text()))
if not wait_for_end():
    sys.exit("the session did not end after )OFF: " + repr(text()))
os.waitpid(pid, 0)

expected = """CLEAR WS
      ∇R←A PLUS B
[1]   R←A+B
[2]   [⎕]
      ∇R←A PLUS B
[1]   R←A+B
      ∇
[2]   [1.5]X←1
[1.6] [1⎕11]
[1]   R←A+B×2
[2]   [1⎕]
[1]   R←A+B×2
[1]   [1⎕13]
[1]   R←A+B×2∇X
DEFN ERROR
[1]   R←A+B×2∇
              ^
[1]   [⎕]
      ∇R←A PLUS B
[1]   R←A+B×2
[1.5] X←1
      ∇
[1.6] ∇
      2 PLUS 3
8
      )OFF
"""
if text() != expected:
    sys.exit("expected:\n" + expected + "got:\n" + text())
print("definition prompts ok")
