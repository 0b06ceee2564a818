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

A line read by the session itself while an input runs (the answer to a ⍞ or
⎕ read) is written directly below that input line after the character «:
it is sent with the input, before the comment line, and is not output (the
session's echo of it is).

usage: run_transcript.py KOVA TRANSCRIPT
"""
import queue
import subprocess
import sys
import tempfile
import threading

PROMPT = " " * 6
REPLY = "\u00ab"  # «: a line the session reads while the input above it runs
LINE_TIMEOUT = 60  # seconds one input may take


class Session:
    """One kova --echo session fed a line at a time."""

    def __init__(self, kova):
        self.err = tempfile.TemporaryFile()
        self.p = subprocess.Popen([kova, "--echo"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err)
        self.lines = queue.Queue()
        self.ended = False
        self.syncs = 0
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for raw in self.p.stdout:
            self.lines.put(raw.rstrip(b"\n").decode("utf-8", errors="replace").rstrip(" "))
        self.lines.put(None)

    def give(self, inputs):
        """Sends the lines and returns the output they give (echoes
        included); `ended` is set when the session ended before the end of
        that output."""
        if self.ended:
            return []
        self.syncs += 1
        mark = f"\u235d transcript sync {self.syncs}"
        text = "".join(line + "\n" for line in inputs) + mark + "\n"
        try:
            self.p.stdin.write(text.encode("utf-8"))
            self.p.stdin.flush()
        except BrokenPipeError:
            pass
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
    while end < len(lines) and not lines[end].startswith(PROMPT):
        end += 1
    return end


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    kova, path = sys.argv[1], sys.argv[2]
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
        if not line.startswith(PROMPT):
            end = block_until_next_input(lines, pos)
            failures.append(("(no input line before this output)", pos + 1, lines[pos:end], []))
            pos = end
            continue
        inputs += 1
        new = session.give([line[len(PROMPT):]] + replies.get(pos, []))
        last = (line.strip(), pos + 1, lines[pos + 1:block_until_next_input(lines, pos + 1)], new[1:])
        if session.ended:
            rc, err = session.finish()
            if rc != 0:
                failures.append(last[:3] + (new[1:] + [f"<kova ended with status {rc}> {err.strip()}"],))
                last = None
                break
        if lines[pos:pos + len(new)] == new and new and (
                pos + len(new) == len(lines) or lines[pos + len(new)].startswith(PROMPT)):
            pos += len(new)
            continue
        # Where the next input stands is a guess now: after as many lines as
        # the session gave, when a prompt line stands there, else at the next
        # prompt line.
        end = pos + len(new)
        if not (new and end < len(lines) and lines[end].startswith(PROMPT)):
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
