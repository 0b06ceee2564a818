#!/usr/bin/env python3
"""Runs the shared ⎕SQL session transcript against one driver.

The transcript is the same for every driver: its `$CONNECT` stands for the
driver's connect arguments, `$DRIVER` for the driver's name. For PostgreSQL the session first reads the
fixture server's password from its private folder into a variable (the
line shows the file's name, never the password) and connects over the
server's Unix socket.

usage: run_sql_transcript.py KOVA TRANSCRIPT sqlite
       run_sql_transcript.py KOVA TRANSCRIPT pg STATE_FILE
"""
import os
import subprocess
import sys
import tempfile

RUNNER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "run_transcript.py")


def main():
    kova, template, driver = sys.argv[1:4]
    with open(template, encoding="utf-8") as f:
        lines = f.read().split("\n")
    prelude = []
    env = dict(os.environ)
    pgpass = None
    if driver == "sqlite":
        connect = "'kova_sqlite' ':memory:'"
        sources = ""
    else:
        with open(sys.argv[4], encoding="utf-8") as f:
            folder = f.read().strip()
        prelude = [
            f"      T←'{folder}/password' ⎕NTIE 0",
            "      PW←⎕NREAD T 8 (⎕NSIZE T) 0 ⋄ ⎕NUNTIE T",
        ]
        connect = f"'kova_pg' 'host={folder} dbname=postgres' 'kova' PW"
        # 'datasources' takes no connection: it reaches the server through
        # libpq's own settings, the password through a password file.
        with open(os.path.join(folder, "password"), encoding="utf-8") as f:
            password = f.read().strip()
        fd, pgpass = tempfile.mkstemp(prefix="kova_pgpass.")
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(f"*:*:*:kova:{password}\n")
        env.update(PGHOST=folder, PGUSER="kova", PGPASSFILE=pgpass)
        env.pop("PGDATABASE", None)
        sources = " postgres"
    text = "\n".join(lines[:1] + prelude + lines[1:]).replace("$CONNECT", connect).replace("$DRIVER", "'kova_" + driver + "'").replace("$SOURCES", sources)
    with tempfile.NamedTemporaryFile("w", suffix=".transcript", encoding="utf-8", delete=False) as out:
        out.write(text)
        path = out.name
    try:
        return subprocess.call([sys.executable, RUNNER, kova, path], env=env)
    finally:
        os.unlink(path)
        if pgpass:
            os.unlink(pgpass)


if __name__ == "__main__":
    sys.exit(main())
