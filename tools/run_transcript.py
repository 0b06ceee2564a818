#!/usr/bin/env python3
"""Runs a session transcript through kova and compares the output.

A transcript reads like an APL session log: an input line is written as
typed after the six-blank prompt, and the lines after it are the exact output
it gives, up to the next input line. Whatever kova writes before the first
prompt ("CLEAR WS") stands at the top. Trailing blanks never count.

Since an output line may itself begin with six blanks (an error report shows
the failing line after six blanks), the runner tells input from output by
running the session: it gives one session the inputs one at a time and
takes as the next input the transcript line that follows the output the
session actually gave. To know where the output of an input ends, it sends
after each input a comment line with a running number, which does nothing,
and reads up to that comment's echo. A case fails when the output differs
from the transcript; the report shows the expression, the expected lines and
the actual lines.

While a function is being defined the prompt is its line number ([1], [2.5]
..., padded so that the text begins in column 6): such a line is an input
too. In definition mode a comment line would become a line of the function,
so after a line that is typed there or that holds a ∇ the runner first sends
an empty line, which only repeats the prompt: its echo, a bare [n], ends the
output; an empty echo instead means the session is executing again, and the
numbered comment follows as usual.

A line read by the session itself while an input runs (the answer to a ⍞ or
⎕ read) is written directly below that input line after the character «:
it is sent with the input, before the comment line, and is not output (the
session's echo of it is).

usage: run_transcript.py KOVA TRANSCRIPT
"""
import os
import queue
import re
import subprocess
import sys
import tempfile
import threading

PROMPT = " " * 6
DEFN_PROMPT = re.compile(r"^\[[0-9]{1,4}(\.[0-9]{1,4})?\]")


def is_input(line):
    """A line typed after the session's prompt or a definition prompt."""
    return line.startswith(PROMPT) or DEFN_PROMPT.match(line) is not None


def typed_text(line):
    """The text typed on an input line, after its prompt."""
    m = DEFN_PROMPT.match(line)
    if m is None:
        return line[len(PROMPT):]
    return line[max(m.end(), 5) + 1:]


def may_define(line):
    """True when the session may be in definition mode after this input."""
    return DEFN_PROMPT.match(line) is not None or "\u2207" in line or "\u236b" in line


REPLY = "\u00ab"  # «: a line the session reads while the input above it runs
LINE_TIMEOUT = 60  # seconds one input may take


class Session:
    """One kova --echo session fed a line at a time."""

    def __init__(self, kova):
        self.err = tempfile.TemporaryFile()
        # The session has a home folder of its own: library 0, where a
        # transcript saves its workspaces, is removed with it; so is its
        # settings folder, which starts empty.
        self.folder = tempfile.TemporaryDirectory(prefix="kova_transcript_")
        env = dict(os.environ, HOME=self.folder.name,
                   XDG_CONFIG_HOME=os.path.join(self.folder.name, "config"))
        self.p = subprocess.Popen([kova, "--echo"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err,
                                  cwd=self.folder.name, env=env)
        self.lines = queue.Queue()
        self.ended = False
        self.syncs = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.p.stdout:
            self.lines.put(raw.rstrip(b"\n").decode("utf-8", errors="replace").rstrip(" "))
        self.lines.put(None)

    def _send(self, text):
        try:
            self.p.stdin.write(text.encode("utf-8"))
            self.p.stdin.flush()
        except BrokenPipeError:
            pass

    def _next(self):
        try:
            return self.lines.get(timeout=LINE_TIMEOUT)
        except queue.Empty:
            self.p.kill()
            return None

    def give(self, inputs, defining=False):
        """Sends the lines and returns the output they give (echoes
        included); `ended` is set when the session ended before the end of
        that output. With `defining` the session may be in definition mode
        afterwards (see the module's text)."""
        if self.ended:
            return []
        if defining:
            self._send("".join(line + "\n" for line in inputs) + "\n")
            out = []
            while True:
                line = self._next()
                if line is None:
                    self.ended = True
                    return out
                if DEFN_PROMPT.match(line) and DEFN_PROMPT.match(line).end() == len(line):
                    return out
                if line == "":
                    # Perhaps the empty line's echo at the session's prompt:
                    # the numbered comment tells, and the last empty line
                    # before its echo is that echo.
                    rest = self.give([])
                    total = out + [line] + rest
                    if not self.ended and total and total[-1] == "":
                        total.pop()
                    return total
                out.append(line)
        self.syncs += 1
        mark = f"\u235d transcript sync {self.syncs}"
        self._send("".join(line + "\n" for line in inputs) + mark + "\n")
        out = []
        while True:
            try:
                line = self.lines.get(timeout=LINE_TIMEOUT)
            except queue.Empty:
                self.p.kill()
                out.append(f"<no output for {LINE_TIMEOUT} s: kova killed>")
                line = None
            if line is None:
                self.ended = True
                return out
            if line == PROMPT + mark:
                return out
            out.append(line)

    def finish(self):
        """Ends the input and returns the exit status and standard error."""
        try:
            self.p.stdin.close()
        except BrokenPipeError:
            pass
        try:
            rc = self.p.wait(timeout=LINE_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.p.kill()
            rc = self.p.wait()
        self.err.seek(0)
        return rc, self.err.read().decode("utf-8", errors="replace")


def block_until_next_input(lines, start):
    """The expected output after an input line: up to the next prompt line."""
    end = start
    while end < len(lines) and not is_input(lines[end]):
        end += 1
    return end


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    kova, path = os.path.abspath(sys.argv[1]), sys.argv[2]
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip(" ") for l in f.read().split("\n")]
    if lines and lines[-1] == "":
        lines.pop()
    # Reply lines go with the input line above them.
    replies = {}
    kept = []
    origin = []  # the file line number of each line kept
    for number, l in enumerate(lines, 1):
        if l.startswith(REPLY) and kept:
            replies.setdefault(len(kept) - 1, []).append(l[len(REPLY):])
        else:
            kept.append(l)
            origin.append(number)
    lines = kept

    failures = []
    session = Session(kova)
    out = session.give([])
    pos = len(out)
    if lines[:pos] != out:
        end = block_until_next_input(lines, 0)
        failures.append(("(session start)", 1, lines[:end], out))
        pos = end

    inputs = 0
    last = None  # the last input given: where a failing exit is reported
    while pos < len(lines):
        line = lines[pos]
        if not is_input(line):
            end = block_until_next_input(lines, pos)
            failures.append(("(no input line before this output)", pos + 1, lines[pos:end], []))
            pos = end
            continue
        inputs += 1
        new = session.give([typed_text(line)] + replies.get(pos, []), may_define(line))
        last = (line.strip(), pos + 1, lines[pos + 1:block_until_next_input(lines, pos + 1)], new[1:])
        if session.ended:
            rc, err = session.finish()
            if rc != 0:
                failures.append(last[:3] + (new[1:] + [f"<kova ended with status {rc}> {err.strip()}"],))
                last = None
                break
        if lines[pos:pos + len(new)] == new and new and (
                pos + len(new) == len(lines) or is_input(lines[pos + len(new)])):
            pos += len(new)
            continue
        # Where the next input stands is a guess now: after as many lines as
        # the session gave, when a prompt line stands there, else at the next
        # prompt line.
        end = pos + len(new)
        if not (new and end < len(lines) and is_input(lines[end])):
            end = block_until_next_input(lines, pos + 1)
        failures.append((line.strip(), pos + 1, lines[pos + 1:end], new[1:]))
        pos = end

    if not session.ended:
        rc, err = session.finish()
        if rc != 0:
            expr, at, expected, _ = last or ("(end of input)", len(lines), [], [])
            failures.append((expr, at, expected, [f"<kova ended with status {rc} at the end of input> {err.strip()}"]))

    for expr, at, expected, actual in failures:
        if 1 <= at <= len(origin):
            at = origin[at - 1]
        print(f"{path}:{at}: FAIL  {expr}")
        print("  expected:")
        for l in expected:
            print(f"    |{l}")
        print("  actual:")
        for l in actual:
            print(f"    |{l}")
    if failures:
        print(f"{len(failures)} case(s) failed")
        return 1
    print(f"{inputs} case(s) passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
