#!/usr/bin/env python3
"""Six processes append to one component file through shared ties at the
same time, 1000 components each, with no hold, while a seventh party keeps
the file as busy as a slow disk does: it takes the file's operation lock
for 2 ms at a time with 0.1 ms between. The writers wait for the lock in
turn, so every append is acknowledged (none answers FILE OR COMPONENT
HELD), and the file then holds all 6000 components, each process's in the
order it appended them. A file that is truly held for 5 s still answers
FILE OR COMPONENT HELD, after those 5 s."""
import fcntl
import os
import subprocess
import sys
import tempfile
import threading
import time

kova = os.path.abspath(sys.argv[1])
WRITERS = 6
EACH = 1000
LOCK_RANGE = 0xFFFFFFFF
faults = []

WRITER = """'LOG' ⎕FSTIE 1
∇R←RUN P;I
R←0
:For I :In ⍳{each}
  R←R+0<(P I) ⎕FAPPEND 1
:EndFor
∇
'acknowledged',RUN {p}
⎕FUNTIE 1
"""

CHECK = """'LOG' ⎕FTIE 1
(⎕FSIZE 1)[1 2]
M←⊃⎕FREAD¨1,¨⍳{total}
∇R←CHECK;P
R←⍬
:For P :In ⍳{writers}
  R←R,(⍳{each})≡(M[;1]=P)/M[;2]
:EndFor
∇
CHECK
"""

HELD = """T←⎕AI[3]
'LOG' ⎕FSTIE 1
W←⎕AI[3]-T
'waited',(W≥4500)∧W<7000
"""


def start(text, folder):
    env = dict(os.environ, HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"))
    p = subprocess.Popen([kova], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=env, cwd=folder)
    p.stdin.write(text.encode())
    p.stdin.close()
    return p


def finish(p, until):
    try:
        p.wait(timeout=max(1, until - time.time()))
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        faults.append("a session did not finish in time")
    return [line for line in p.stdout.read().decode("utf-8", errors="replace").split("\n") if line]


def keep_busy(fd, done):
    while not done.is_set():
        fcntl.lockf(fd, fcntl.LOCK_EX, LOCK_RANGE, 0)
        time.sleep(0.002)
        fcntl.lockf(fd, fcntl.LOCK_UN, LOCK_RANGE, 0)
        time.sleep(0.0001)


# Memory-backed where the machine has it: the test is of the lock, not of
# the disk's syncs (several per append).
base = "/dev/shm" if os.access("/dev/shm", os.W_OK) else None
with tempfile.TemporaryDirectory(prefix="kova_appends_", dir=base) as folder:
    until = time.time() + 50
    finish(start("'LOG' ⎕FCREATE 1\n⎕FUNTIE 1\n", folder), until)
    fd = os.open(os.path.join(folder, "LOG.aqf"), os.O_RDWR)
    done = threading.Event()
    busy = threading.Thread(target=keep_busy, args=(fd, done))
    busy.start()
    writers = [start(WRITER.format(each=EACH, p=p + 1), folder) for p in range(WRITERS)]
    for p, w in enumerate(writers):
        out = finish(w, until)
        if f"acknowledged {EACH}" not in out or any("HELD" in line for line in out):
            faults.append(f"writer {p + 1}: {out[:8]!r}")
    done.set()
    busy.join()
    total = WRITERS * EACH
    out = finish(start(CHECK.format(total=total, writers=WRITERS, each=EACH), folder), until)
    if f"1 {total + 1}" not in out or " ".join(["1"] * WRITERS) not in out:
        faults.append(f"the file afterwards: {out[:8]!r}")

    # Held for 7 s: the tie, which reads the file, gives up after 5.
    fcntl.lockf(fd, fcntl.LOCK_EX, LOCK_RANGE, 0)
    held = start(HELD, folder)
    time.sleep(7)
    fcntl.lockf(fd, fcntl.LOCK_UN, LOCK_RANGE, 0)
    out = finish(held, time.time() + 20)
    if "FILE OR COMPONENT HELD" not in out or "waited 1" not in out:
        faults.append(f"a held file: {out[:8]!r}")
    os.close(fd)

for f in faults:
    print(f)
sys.exit(1 if faults else 0)
