#!/usr/bin/env python3
"""A remote child of an APL object: `kova --serve` of the test is the child's
interpreter, reached over the link from a terminal session whose APL object
names its host and port. The child takes a line and the object hears of it.

usage: apl_object_remote.py KOVA
"""
import subprocess
import sys


def main():
    kova = sys.argv[1]
    server = subprocess.Popen([kova, "--serve", "-port", "0"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    try:
        first = server.stderr.readline().decode()
        lead = "listening on 127.0.0.1:"
        if not first.startswith(lead):
            print(f"the server did not start: {first!r}")
            return 1
        port = first[len(lead):].strip()
        lines = [
            f"'C' ⎕WI 'New' 'APL' ('background' 1) ('host' '127.0.0.1') ('port' {port})",
            "'C' ⎕WI 'onExecute' 'X←⎕WARG'",
            "'C' ⎕WI 'host'",
            "'C' ⎕WI 'open'",
            "Z←⎕DL 0.5",
            "'C' ⎕WI 'status'",
            "'C' ⎕WI 'execute' '⍴''remote'''",
            "Z←⎕DL 0.5",
            "⎕WE 0",
            "X",
            "'C' ⎕WI 'Delete'",
        ]
        front = subprocess.run([kova], input="\n".join(lines) + "\n", capture_output=True, text=True, timeout=60)
        shown = [line.rstrip() for line in front.stdout.splitlines() if line.strip()]
        expected = ["CLEAR WS", "127.0.0.1", "1", "⍴'remote'"]
        if shown != expected:
            print("expected:", expected)
            print("actual:  ", shown)
            print(front.stderr)
            return 1
        print("the remote child took its line over the link")
        return 0
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
