#!/usr/bin/env python3
"""Runs a transcript of a mail object against a scripted server, in a network
namespace of its own (so that the server's port is free and nothing leaves the
machine):
  smtp: the Sendmail object against the scripted mail server on port 25; @DIR@
        is a folder of files to attach (a.txt, empty);
  pop3: the Getmail object against the scripted POP3 server on port 110, which
        holds two messages, a plain one and one with an attachment (f.bin, the
        bytes 0 1 2); @DIR@ is an empty folder for attachments.
Every @RECORD@ of the transcript becomes the file where the server records
what it receives.

usage: run_mail_transcript.py KOVA TRANSCRIPT smtp|pop3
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


def server_command(kind, folder, record, files):
    """The scripted server's command line, its folder filled first."""
    if kind == "smtp":
        with open(os.path.join(files, "a.txt"), "wb") as f:
            f.write(b"alpha")
        open(os.path.join(files, "empty"), "wb").close()
        return [sys.executable, os.path.join(here, "scripted_mail.py"), record, "port=25"]
    names = []
    for k, m in enumerate(MESSAGES):
        names.append(os.path.join(folder, f"m{k + 1}"))
        with open(names[-1], "wb") as f:
            f.write(m)
    return [sys.executable, os.path.join(here, "scripted_pop3.py"), record, "--port", "110"] + names


def inside(kova, transcript, kind):
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    with tempfile.TemporaryDirectory() as folder:
        record = os.path.join(folder, "record")
        files = os.path.join(folder, "files")
        os.mkdir(files)
        server = subprocess.Popen(server_command(kind, folder, record, files), stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        try:
            if not server.stdout.readline().strip():
                print(f"the scripted {kind} server did not start")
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
    kova, transcript, kind = sys.argv[1], sys.argv[2], sys.argv[3]
    if os.environ.get("KOVA_MAIL_NAMESPACE") == "1":
        return inside(kova, transcript, kind)
    env = dict(os.environ, KOVA_MAIL_NAMESPACE="1")
    return subprocess.run(["unshare", "-n", sys.executable, os.path.abspath(__file__), kova, transcript, kind],
                          env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
