#!/usr/bin/env python3
"""Runs a transcript of the Sendmail object against the scripted mail server
on port 25, in a network namespace of its own (so that port 25 is free and
nothing leaves the machine).

Every @RECORD@ of the transcript becomes the file where the server records
what it receives, and @DIR@ a folder of files to attach (a.txt, empty).

usage: run_mail_transcript.py KOVA TRANSCRIPT
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
runner = os.path.join(here, "..", "..", "tools", "run_transcript.py")


def inside(kova, transcript):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with tempfile.TemporaryDirectory() as folder:
        record = os.path.join(folder, "record")
        files = os.path.join(folder, "files")
        os.mkdir(files)
        with open(os.path.join(files, "a.txt"), "wb") as f:
            f.write(b"alpha")
        open(os.path.join(files, "empty"), "wb").close()
        server = subprocess.Popen([sys.executable, os.path.join(here, "scripted_mail.py"), record, "port=25"],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            if not server.stdout.readline().strip():
                print("the scripted mail server did not start")
                return 1
            with open(transcript, encoding="utf-8") as f:
                text = f.read().replace("@RECORD@", record).replace("@DIR@", files)
            copy = os.path.join(folder, os.path.basename(transcript))
            with open(copy, "w", encoding="utf-8") as f:
                f.write(text)
            return subprocess.run([sys.executable, runner, kova, copy]).returncode
        finally:
            server.stdin.close()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()


def main():
    kova, transcript = sys.argv[1], sys.argv[2]
    if os.environ.get("KOVA_MAIL_NAMESPACE") == "1":
        return inside(kova, transcript)
    env = dict(os.environ, KOVA_MAIL_NAMESPACE="1")
    return subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(__file__), kova, transcript],
                          env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
