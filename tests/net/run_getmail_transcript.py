#!/usr/bin/env python3
"""Runs a transcript of the Getmail object against the scripted POP3 server
on port 110, in a network namespace of its own (so that port 110 is free and
nothing leaves the machine).

The server holds two messages: a plain one, and one with an attachment
(f.bin, the bytes 0 1 2). Every @RECORD@ of the transcript becomes the file
where the server logs the commands it receives, and @DIR@ an empty folder
for attachments.

usage: run_getmail_transcript.py KOVA TRANSCRIPT
"""
import os
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
runner = os.path.join(here, "..", "..", "tools", "run_transcript.py")

MESSAGES = [
    b"From: a@kova.test\r\nTo: b@kova.test\r\nSubject: Plain\r\nDate: Sun, 20 Dec 2026 03:00:00 +0100\r\n"
    b"reply-to: no@kova.test\r\nREPLYTO: yes@kova.test\r\n\r\nFirst line\r\n..second line\r\n",
    b"From: c@kova.test\r\nSubject: With a file\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n"
    b"--XX\r\n\r\nthe text\r\n--XX\r\nContent-Type: application/octet-stream\r\n"
    b"Content-Disposition: attachment; filename=\"f.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAEC\r\n--XX--\r\n",
]


def inside(kova, transcript):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with tempfile.TemporaryDirectory() as folder:
        record = os.path.join(folder, "record")
        files = os.path.join(folder, "files")
        os.mkdir(files)
        names = []
        for k, m in enumerate(MESSAGES):
            names.append(os.path.join(folder, f"m{k + 1}"))
            with open(names[-1], "wb") as f:
                f.write(m)
        server = subprocess.Popen([sys.executable, os.path.join(here, "scripted_pop3.py"), record, "--port", "110"]
                                  + names, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        try:
            if not server.stdout.readline().strip():
                print("the scripted POP3 server did not start")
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
