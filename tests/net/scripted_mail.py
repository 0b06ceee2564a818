#!/usr/bin/env python3
"""A scripted mail server for the tests: gives the replies real servers will
not give (a refused DATA, silence) and records every byte it receives.

usage: scripted_mail.py RECORD [VERB=REPLY ...] [silent] [norecord] [port=N]

Listens on an ephemeral port of 127.0.0.1 (or port N) and prints it on
stdout. SMTP
replies by default: 220 greeting, 250 to HELO, RSET, MAIL, RCPT and the
message's end, 354 to DATA, 221 to QUIT. VERB=REPLY replaces the reply to
that verb ("DATA=554 no recipients", "GREETING=...", "END=..." for the
message's end). "silent" answers nothing at all. Everything received is
appended to RECORD as it arrives, and each command line (the message text
left out) to RECORD.commands; "norecord" keeps nothing (the bench's large
messages). Ends when stdin closes.
"""
import socketserver
import sys
import threading

RECORD = sys.argv[1]
SILENT = "silent" in sys.argv[2:]
NORECORD = "norecord" in sys.argv[2:]
PORT = 0
REPLIES = {"GREETING": "220 scripted ready", "HELO": "250 hello", "EHLO": "250 hello", "RSET": "250 reset",
           "MAIL": "250 sender ok", "RCPT": "250 recipient ok", "DATA": "354 go ahead", "END": "250 queued",
           "QUIT": "221 bye", "NOOP": "250 ok"}
for arg in sys.argv[2:]:
    if arg.startswith("port="):
        PORT = int(arg[5:])
    elif "=" in arg:
        verb, reply = arg.split("=", 1)
        REPLIES[verb.upper()] = reply
LOCK = threading.Lock()


def record(data, command=False):
    if NORECORD:
        return
    with LOCK:
        with open(RECORD, "ab") as f:
            f.write(data)
        if command:
            with open(RECORD + ".commands", "ab") as f:
                f.write(data)


class Session(socketserver.StreamRequestHandler):
    def send(self, reply):
        self.wfile.write(reply.encode() + b"\r\n")
        self.wfile.flush()

    def handle(self):
        if SILENT:
            while True:
                data = self.request.recv(65536)
                if not data:
                    return
                record(data)
        self.send(REPLIES["GREETING"])
        in_data = False
        while True:
            line = self.rfile.readline()
            if not line:
                return
            record(line, command=not in_data)
            if in_data:
                if line == b".\r\n":
                    in_data = False
                    self.send(REPLIES["END"])
                continue
            verb = line.decode("latin-1").strip().split(" ")[0].split(":")[0].upper()
            reply = REPLIES.get(verb, "500 unknown")
            self.send(reply)
            if verb == "DATA" and reply.startswith("354"):
                in_data = True
            if verb == "QUIT":
                return


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", PORT), Session)
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
