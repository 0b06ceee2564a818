#!/usr/bin/env python3
"""A scripted POP3 server on 127.0.0.1 for the mail retriever's tests.

It serves the messages given as files (in order, message 1 first) and
appends every command it receives, one a line, to the log file; a session's
deletions take effect at QUIT. Options:
  --refuse CMD   answer -ERR to every command CMD (LIST, TOP, RETR, ...)
  --stls CERT KEY  list STLS in CAPA and go on under TLS with that certificate
  --port N       listen on port N (a free one unless given)
It prints its port on the first line of standard output and stops when
standard input closes, or after 120 seconds at most.

usage: scripted_pop3.py LOG [--refuse CMD]... [--stls CERT KEY] [--port N] [MESSAGE_FILE]...
"""
import socket
import socketserver
import ssl
import sys
import threading
import time

args = sys.argv[1:]
log_path = args.pop(0)
refused = set()
tls = None
port = 0
files = []
while args:
    a = args.pop(0)
    if a == "--refuse":
        refused.add(args.pop(0).upper())
    elif a == "--port":
        port = int(args.pop(0))
    elif a == "--stls":
        cert, key = args.pop(0), args.pop(0)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
    else:
        files.append(a)

lock = threading.Lock()
mailbox = []
for f in files:
    with open(f, "rb") as h:
        mailbox.append(h.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
gone = set()


def record(line):
    with lock, open(log_path, "a", encoding="latin-1") as h:
        h.write(line + "\n")


def stuffed(text):
    out = []
    for line in text.split(b"\r\n"):
        out.append(b"." + line if line.startswith(b".") else line)
    body = b"\r\n".join(out)
    if not body.endswith(b"\r\n"):
        body += b"\r\n"
    return body + b".\r\n"


class Handler(socketserver.StreamRequestHandler):
    def handle(self):
        sock = self.request
        sock.settimeout(20)
        reader = sock.makefile("rb")
        deleted = set()

        def send(data):
            sock.sendall(data)

        send(b"+OK ready\r\n")
        while True:
            try:
                raw = reader.readline()
            except (OSError, ssl.SSLError):
                return
            if not raw:
                return
            line = raw.rstrip(b"\r\n").decode("latin-1")
            record(line)
            word, _, rest = line.partition(" ")
            word = word.upper()
            live = [k for k in range(len(mailbox)) if k not in gone and k not in deleted]

            def message(text):
                try:
                    k = int(text) - 1
                except ValueError:
                    return None
                return k if k in live else None

            if word in refused:
                send(b"-ERR refused\r\n")
            elif word == "CAPA":
                send(b"+OK\r\nUSER\r\nUIDL\r\nTOP\r\n" + (b"STLS\r\n" if tls else b"") + b".\r\n")
            elif word == "STLS" and tls:
                send(b"+OK begin\r\n")
                try:
                    sock = tls.wrap_socket(sock, server_side=True)
                except (OSError, ssl.SSLError):
                    return  # a client that does not trust the certificate
                sock.settimeout(20)
                reader = sock.makefile("rb")
            elif word in ("USER", "PASS", "NOOP"):
                send(b"+OK\r\n")
            elif word == "LIST" and not rest:
                listing = b"".join(b"%d %d\r\n" % (k + 1, len(mailbox[k])) for k in live)
                send(b"+OK\r\n" + listing + b".\r\n")
            elif word in ("LIST", "UIDL", "TOP", "RETR", "DELE"):
                k = message(rest.split(" ")[0])
                if k is None:
                    send(b"-ERR no such message\r\n")
                elif word == "LIST":
                    send(b"+OK %d %d\r\n" % (k + 1, len(mailbox[k])))
                elif word == "UIDL":
                    send(b"+OK %d uid-%d\r\n" % (k + 1, k + 1))
                elif word == "TOP":
                    head = mailbox[k].split(b"\r\n\r\n", 1)[0] + b"\r\n\r\n"
                    send(b"+OK\r\n" + stuffed(head))
                elif word == "RETR":
                    send(b"+OK\r\n" + stuffed(mailbox[k]))
                else:
                    deleted.add(k)
                    send(b"+OK deleted\r\n")
            elif word == "RSET":
                deleted.clear()
                send(b"+OK\r\n")
            elif word == "QUIT":
                with lock:
                    gone.update(deleted)
                send(b"+OK bye\r\n")
                return
            else:
                send(b"-ERR unknown\r\n")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", port), Handler)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
deadline = time.time() + 120
while time.time() < deadline:
    if not sys.stdin.buffer.read(1):
        break
server.shutdown()
