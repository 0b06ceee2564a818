#!/usr/bin/env python3
"""Window objects over the link: `kova --serve` with `kova -host` as its
front end. The objects and their queue are the front end's; a click's
handler runs by ⎕WE in the interpreter, and ⎕WSELF and ⎕EV describe the
event.

usage: wi_over_link.py KOVA
"""
import subprocess
import sys

LINES = [
    "'F' ⎕WI 'New' 'Form'",
    "'F.B' ⎕WI 'New' 'Button' ('caption' 'Go')('onClick' 'S←⎕WSELF ⋄ HIT←1')",
    "'F.B' ⎕WI 'caption'",
    "HIT←0",
    "'F.B' ⎕WI 'click'",
    "⎕WE 0",
    "HIT",
    "S",
    "2↑⎕EV",
    ")OFF",
]
EXPECTED = ["Go", "1", "F.B", "10000 24"]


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
        front = subprocess.run([kova, "-host", "127.0.0.1", "-port", port], input="\n".join(LINES) + "\n",
                               capture_output=True, text=True, timeout=60)
        shown = [line.rstrip() for line in front.stdout.splitlines() if line.strip()]
        if shown[1:] != EXPECTED:
            print("expected:", EXPECTED)
            print("actual:  ", shown)
            print(front.stderr)
            return 1
        print("the front end's objects answered over the link")
        return 0
    finally:
        server.kill()
        server.wait()


if __name__ == "__main__":
    sys.exit(main())
