#!/usr/bin/env python3
"""The mail tests' POP3 server: dovecot serving a Maildir over POP3, with
STLS on a certificate made here for localhost.

usage: pop3_fixture.py start STATE_DIR [MAILDIR]
       pop3_fixture.py stop STATE_DIR

start writes a configuration, a passwd-file (user "kova", password
"secret") and a certificate into STATE_DIR, runs `dovecot -F -c conf` in the
background on a free port of 127.0.0.1 and returns once it answers;
STATE_DIR/port then holds its port and STATE_DIR/cert.pem the certificate a
client is to trust. The mailbox is MAILDIR (STATE_DIR/Maildir unless given),
read and written as the user nobody. stop ends it within 10 s.
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

DOVECOT = shutil.which("dovecot") or "/usr/sbin/dovecot"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def open_to_nobody(path):
    # Every folder on the way must let the mail user through.
    os.chmod(path, 0o777)


def start(state, maildir):
    stop(state)
    shutil.rmtree(state, ignore_errors=True)
    os.makedirs(state)
    for sub in ("run", "state", "home"):
        os.makedirs(os.path.join(state, sub))
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    # The folders above the mailbox, the fixtures' own, let the mail user through too.
    above = os.path.dirname(os.path.abspath(maildir))
    for p in (above, os.path.dirname(above)):
        os.chmod(p, os.stat(p).st_mode | 0o755)
    for root, dirs, files in os.walk(maildir):
        open_to_nobody(root)
        for f in files:
            os.chmod(os.path.join(root, f), 0o666)
    for p in (state, os.path.join(state, "home"), os.path.join(state, "state")):
        open_to_nobody(p)
    cert, key = os.path.join(state, "cert.pem"), os.path.join(state, "key.pem")
    made = subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                           "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost",
                           "-keyout", key, "-out", cert], capture_output=True)
    if made.returncode != 0:
        print(made.stderr.decode(), file=sys.stderr)
        return 1
    with open(os.path.join(state, "passwd"), "w") as f:
        f.write("kova:{PLAIN}secret::::::\n")
    port = free_port()
    conf = os.path.join(state, "dovecot.conf")
    with open(conf, "w") as f:
        f.write(f"""base_dir = {state}/run
state_dir = {state}/state
log_path = {state}/log
info_log_path = {state}/log
protocols = pop3
listen = 127.0.0.1
ssl = yes
ssl_cert = <{cert}
ssl_key = <{key}
auth_mechanisms = plain
disable_plaintext_auth = yes
mail_location = maildir:{maildir}
first_valid_uid = 1
pop3_uidl_format = %08Xu%08Xv
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {state}/passwd
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home={state}/home
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {port}
  }}
  inet_listener pop3s {{
    port = 0
  }}
}}
service anvil {{
  chroot =
}}
service stats {{
  unix_listener stats-reader {{
    mode = 0666
  }}
  unix_listener stats-writer {{
    mode = 0666
  }}
}}
""")
    log = open(os.path.join(state, "out"), "w")
    child = subprocess.Popen([DOVECOT, "-F", "-c", conf], stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                             start_new_session=True)
    with open(os.path.join(state, "pid"), "w") as f:
        f.write(f"{child.pid}\n")
    deadline = time.time() + 20
    while time.time() < deadline:
        if child.poll() is not None:
            break
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=1) as s:
                if s.recv(100).startswith(b"+OK"):
                    with open(os.path.join(state, "port"), "w") as f:
                        f.write(f"{port}\n")
                    return 0
        except OSError:
            time.sleep(0.1)
    for name in ("out", "log"):
        p = os.path.join(state, name)
        if os.path.exists(p):
            print(open(p).read(), file=sys.stderr)
    stop(state)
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
                if os.waitpid(pid, os.WNOHANG)[0] == pid:
                    break
            except ChildProcessError:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
            time.sleep(0.05)
        else:
            os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    os.remove(os.path.join(state, "pid"))
    return 0


if __name__ == "__main__":
    command, state = sys.argv[1], os.path.abspath(sys.argv[2])
    if command == "start":
        maildir = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else os.path.join(state, "Maildir")
        sys.exit(start(state, maildir))
    sys.exit(stop(state))
