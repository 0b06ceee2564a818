#!/usr/bin/env python3
"""The line editor of an interactive session (on a terminal), whatever the
locale the user has: APL characters typed are read as typed; a TAB is text
and completes no file name; a function line put back for editing ([n⎕m])
stands in the editor's line with the cursor at column m, so that what is
typed goes in there."""
import os
import pty
import re
import select
import sys
import tempfile
import termios
import time

from pty_screen import pty_session, screen_text

kova = os.path.abspath(sys.argv[1])


class session(pty_session):
    def __init__(self, env, cwd):
        super().__init__([kova], env, cwd)

    def type(self, line, answer):
        """Types a line; the output after it must match `answer`."""
        if not self.editor_holds_terminal():
            return f"the line editor never took the terminal before {line!r}"
        before = len(self.text())
        os.write(self.fd, (line + "\r").encode())
        if not self.wait_for(answer, before):
            return f"after {line!r} no {answer!r} in {self.text()[before:]!r}"
        return None

    def end(self):
        os.write(self.fd, b")OFF\r")
        end = time.time() + 60
        while time.time() < end and self.read_some(0.1):
            pass
        os.waitpid(self.pid, 0)


steps = [
    ("2 3⍴⍳6", r"\n1 2 3\n4 5 6\n"),
    ("⍴'←⍳∊'", r"\n3\n"),
    # A TAB, typed in a quote and before an expression, in a folder where a
    # name would complete.
    ("⎕UCS 'c\t'", r"\n99 9\n"),
    ("\t1+1", r"\n2\n"),
    ("∇Z←F", r"\[1\]"),
    ("Z←1+2", r"\[2\]"),
    # "[1]   Z←1+2": column 8 is the 1.
    ("[1⎕8]", r"\[1\]   Z←1\+2"),
    ("10×", r"\[2\]"),
    ("[1⎕0]", r"\[1\]   Z←10×1\+2"),
    ("\x05⍝ end", r"\[2\]"),  # ^E: the end of the line
    ("∇", r"\n      $"),
    ("F", r"\n30\n"),
    ("⎕CR 'F'", r"Z←F\nZ←10×1\+2⍝ end\n"),
]

base = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
base["TERM"] = "xterm"
failures = []
with tempfile.TemporaryDirectory() as folder:
    open(os.path.join(folder, "completion_bait"), "w").close()
    for name, extra in [("LANG unset", {}), ("LANG=C", {"LANG": "C"}), ("LC_ALL=C", {"LC_ALL": "C"}),
                        ("LANG=C.UTF-8", {"LANG": "C.UTF-8"})]:
        s = session({**base, **extra}, folder)
        if not s.wait_for(r"\n      $", 0):
            failures.append(f"{name}: no first prompt: {s.text()!r}")
            continue
        for typed, answer in steps:
            problem = s.type(typed, answer)
            if problem:
                failures.append(f"{name}: {problem}")
                break
        if "completion_bait" in s.text():
            failures.append(f"{name}: a TAB completed a file name")
        if "UTF-8" in s.text():
            failures.append(f"{name}: a complaint about the locale: {s.text()!r}")
        s.end()
if failures:
    sys.exit("\n".join(failures))
print("terminal line editor ok")
