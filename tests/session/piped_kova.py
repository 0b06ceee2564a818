"""A kova session through pipes, for the checks that interrupt it: its
output read as it comes, and the process's CPU time and pending signals."""
import os
import signal
import subprocess
import threading
import time

ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks  # utime, stime


def interrupt_pending(pid):
    with open(f"/proc/{pid}/status") as f:
        masks = [int(l.split()[1], 16) for l in f if l.startswith(("SigPnd:", "ShdPnd:"))]
    return any(m & (1 << (signal.SIGINT - 1)) for m in masks)


class piped_kova:
    """kova started with `argv`; the output is drained by a thread. Use it in
    a `with`: a session still running at the end is killed."""

    def __init__(self, argv):
        self.p = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._out = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._drain)
        self._reader.start()

    def _drain(self):
        while True:
            b = self.p.stdout.read1(65536)
            if not b:
                return
            with self._lock:
                self._out.append(b)

    def shown(self):
        with self._lock:
            return b"".join(self._out).decode("utf-8", errors="replace")

    def send(self, data):
        self.p.stdin.write(data)
        self.p.stdin.flush()

    def wait_for(self, text, seconds):
        """True once `text` is shown; False when the time is up or kova ended."""
        end = time.time() + seconds
        while text not in self.shown():
            if time.time() > end or self.p.poll() is not None:
                return False
            time.sleep(0.01)
        return True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.p.poll() is None:
            self.p.kill()
        self._reader.join()
        return False
