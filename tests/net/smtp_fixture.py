#!/usr/bin/env python3
"""The mail tests' SMTP server: aiosmtpd's Controller with its Mailbox
handler, delivering into a Maildir.

usage: smtp_fixture.py start STATE_DIR
       smtp_fixture.py stop STATE_DIR

start runs the server in the background on a free port of 127.0.0.1 and
returns once it answers; STATE_DIR/port then holds its port, STATE_DIR/pid
its process and STATE_DIR/Maildir the mailbox it delivers into. stop ends it
(within 10 s) and leaves the Maildir for a look afterwards.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(state):
    from aiosmtpd.controller import Controller
    from aiosmtpd.handlers import Mailbox
    port = free_port()
    controller = Controller(Mailbox(os.path.join(state, "Maildir")), hostname="127.0.0.1", port=port)
    controller.start()
    with open(os.path.join(state, "port.tmp"), "w") as f:
        f.write(f"{port}\n")
    os.replace(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    while not stop:
        time.sleep(0.1)
    controller.stop()


def start(state):
    stop(state)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    log = open(os.path.join(state, "log"), "w")
    child = subprocess.Popen([sys.executable, __file__, "serve", state], stdout=log, stderr=log,
                             stdin=subprocess.DEVNULL, start_new_session=True)
    with open(os.path.join(state, "pid"), "w") as f:
        f.write(f"{child.pid}\n")
    deadline = time.time() + 20
    while time.time() < deadline:
        if os.path.exists(os.path.join(state, "port")):
            return 0
        if child.poll() is not None:
            break
        time.sleep(0.05)
    print(open(os.path.join(state, "log")).read(), file=sys.stderr)
    return 1


def stop(state):
    try:
        pid = int(open(os.path.join(state, "pid")).read())
    except (OSError, ValueError):
        return 0
    try:
        os.kill(pid, signal.SIGTERM)
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            try:
                os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                pass
            time.sleep(0.05)
        else:
            os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.remove(os.path.join(state, "pid"))
    return 0


if __name__ == "__main__":
    command, state = sys.argv[1], os.path.abspath(sys.argv[2])
    if command == "serve":
        serve(state)
    else:
        sys.exit(start(state) if command == "start" else stop(state))
