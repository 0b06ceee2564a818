#!/usr/bin/env python3
"""Runs a transcript of the HTTPClient object against a file server.

Starts `python3 -m http.server 0 --bind 127.0.0.1` in a folder of files it
writes (hello.txt, page.html, data.bin), puts the server's port in place
of every @PORT@ of the transcript and runs it through run_transcript.py;
the server stops when the run ends.

usage: run_http_transcript.py KOVA TRANSCRIPT
"""
import os
import re
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
runner = os.path.join(here, "..", "..", "tools", "run_transcript.py")


def main():
    kova, transcript = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        files = os.path.join(folder, "files")
        os.mkdir(files)
        with open(os.path.join(files, "hello.txt"), "wb") as f:
            f.write(b"hello\r\nworld")
        with open(os.path.join(files, "page.html"), "wb") as f:
            f.write(b"<p>hi</p>")
        with open(os.path.join(files, "data.bin"), "wb") as f:
            f.write(bytes(range(8)))
        server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1"],
                                  cwd=files, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            line = server.stdout.readline()
            m = re.search(r"port (\d+)", line)
            if not m:
                print("the file server did not start:", line)
                return 1
            with open(transcript, encoding="utf-8") as f:
                text = f.read().replace("@PORT@", m.group(1))
            copy = os.path.join(folder, os.path.basename(transcript))
            with open(copy, "w", encoding="utf-8") as f:
                f.write(text)
            return subprocess.run([sys.executable, runner, kova, copy]).returncode
        finally:
            server.terminate()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()


if __name__ == "__main__":
    sys.exit(main())
