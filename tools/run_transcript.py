#!/usr/bin/env python3
"""Runs a session transcript through kova and compares the output.

A transcript reads like an APL session log: an input line is written as
typed after the six-blank prompt, and the lines after it are the exact output
it gives, up to the next input line. Whatever kova writes before the first
prompt ("CLEAR WS") stands at the top. Trailing blanks never count.

Since an output line may itself begin with six blanks (an error report shows
the failing line after six blanks), the runner tells input from output by
running the session: it feeds the inputs one more at a time (kova is
deterministic, so the output of the first k inputs is a prefix of the output
of more) and takes as the next input the transcript line that follows the
output the session actually gave. A case fails when that output differs from
the transcript; the report shows the expression, the expected lines and the
actual lines.

usage: run_transcript.py KOVA TRANSCRIPT
"""
import subprocess
import sys

PROMPT = " " * 6


def run(kova, inputs):
    text = "".join(line + "\n" for line in inputs)
    p = subprocess.run([kova, "--echo"], input=text.encode("utf-8"), capture_output=True, timeout=60)
    out = p.stdout.decode("utf-8", errors="replace").split("\n")
    if out and out[-1] == "":
        out.pop()
    return p.returncode, [l.rstrip(" ") for l in out], p.stderr.decode("utf-8", errors="replace")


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

    failures = []
    rc, out, err = run(kova, [])
    pos = 0
    prev = len(out)
    if lines[:prev] != out:
        end = block_until_next_input(lines, 0)
        failures.append(("(session start)", 1, lines[:end], out))
        pos = end
    else:
        pos = prev

    inputs = []
    while pos < len(lines):
        line = lines[pos]
        if not line.startswith(PROMPT):
            end = block_until_next_input(lines, pos)
            failures.append(("(no input line before this output)", pos + 1, lines[pos:end], []))
            pos = end
            continue
        inputs.append(line[len(PROMPT):])
        rc, out, err = run(kova, inputs)
        if rc != 0:
            failures.append((line.strip(), pos + 1, lines[pos + 1:block_until_next_input(lines, pos + 1)],
                             out[prev + 1:] + [f"<kova ended with status {rc}> {err.strip()}"]))
            break
        new = out[prev:]
        prev = len(out)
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

    for expr, at, expected, actual in failures:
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
    print(f"{len(inputs)} case(s) passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
