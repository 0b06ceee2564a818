#!/usr/bin/env python3
"""A small HTTP server on 127.0.0.1 for the HTTP client's tests.

It answers canned replies by resource and keeps the exact bytes of every
request (the resources under /_ excepted): /_count answers how many there
are, /_req/N the bytes of request N (from 1). A request line that names a
full URL (through a proxy) is answered as its path would be. It prints its
port on the first line of standard output and stops when standard input
closes, or after 120 seconds at most.

usage: http_fixture.py
"""
import socket
import socketserver
import sys
import threading
import time

requests = []
lock = threading.Lock()


def reply(code, reason, fields=(), body=b""):
    head = "HTTP/1.0 %d %s\r\n" % (code, reason)
    for name, value in fields:
        head += "%s: %s\r\n" % (name, value)
    return head.encode("latin-1") + b"\r\n" + body


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        data = b""
        sock = self.request
        sock.settimeout(10)
        try:
            while b"\r\n\r\n" not in data:
                chunk = sock.recv(65536)
                if not chunk:
                    return
                data += chunk
            head, _, body = data.partition(b"\r\n\r\n")
            length = 0
            for line in head.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value.strip())
            while len(body) < length:
                chunk = sock.recv(65536)
                if not chunk:
                    break
                body += chunk
        except OSError:
            return
        raw = head + b"\r\n\r\n" + body
        target = head.split(b"\r\n")[0].split(b" ")[1].decode("latin-1")
        if target.startswith("http://"):
            target = "/" + target[7:].partition("/")[2]
        if not target.startswith("/_"):
            with lock:
                requests.append(raw)
        authorized = b"\r\nAuthorization: " in head
        port = self.server.server_address[1]
        out = self.answer(target, body, authorized, port)
        if out is None:
            time.sleep(5)  # the silent resource
            return
        try:
            sock.sendall(out)
        except OSError:
            pass

    def answer(self, target, body, authorized, port):
        if target == "/_count":
            with lock:
                return reply(200, "OK", [("Content-Type", "text/plain")], str(len(requests)).encode())
        if target.startswith("/_req/"):
            with lock:
                return reply(200, "OK", [("Content-Type", "application/octet-stream")],
                             requests[int(target[6:]) - 1])
        if target.startswith("/chain/"):
            k = int(target[7:])
            return reply(302, "Found", [("Location", "http://127.0.0.1:%d/chain/%d" % (port, k + 1))])
        if target == "/noloc":
            return reply(301, "Moved")
        if target == "/basic":
            return reply(401, "Unauthorized", [("WWW-Authenticate", "Basic realm=x")])
        if target == "/digest":
            return reply(401, "Unauthorized", [("WWW-Authenticate", 'Digest realm="x", nonce="1"')])
        if target == "/authaway":
            if not authorized:
                return reply(401, "Unauthorized", [("WWW-Authenticate", "basic realm=x")])
            return reply(302, "Found", [("Location", "http://localhost:%d/x" % port)])
        if target == "/post" or target.startswith("/post?"):
            return reply(200, "OK", [("Content-Type", "text/plain")], body)
        if target == "/cookies":
            return reply(200, "OK", [("Set-Cookie", "first=1"), ("Set-Cookie", "second=2"),
                                     ("Content-Type", "text/plain")], b"c")
        if target == "/html":
            return reply(200, "OK", [("Content-Type", "text/html")], b"<p>\r\nhi</p>")
        if target == "/Html":
            return reply(200, "OK", [("Content-Type", "Text/html")], b"<p>\r\nhi</p>")
        # Replies that give their length: exact, with bytes past it, and cut short.
        if target == "/sized":
            return reply(200, "OK", [("Content-Type", "text/html"), ("Content-Length", "11")], b"<p>\r\nhi</p>")
        if target == "/sizedpng":
            return reply(200, "OK", [("Content-Type", "image/png"), ("Content-Length", "256")], bytes(range(256)))
        if target == "/over":
            return reply(200, "OK", [("Content-Type", "text/plain"), ("Content-Length", "3")], b"abcdef")
        if target == "/under":
            return reply(200, "OK", [("Content-Type", "text/plain"), ("Content-Length", "10")], b"abc")
        if target == "/png":
            return reply(200, "OK", [("Content-Type", "image/png")], bytes(range(256)))
        if target == "/plain":
            return reply(200, "OK", [], b"a\r\nb")
        if target == "/silent":
            return None
        if target == "/slow":
            time.sleep(0.3)
            return reply(200, "OK", [("Content-Type", "text/plain")], b"late")
        return reply(200, "OK", [("Content-Type", "text/plain")], b"hello")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    stop.wait(120)
    server.shutdown()


if __name__ == "__main__":
    main()
