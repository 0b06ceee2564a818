"""What a session on a pseudo-terminal has shown, for the checks that drive
one."""
import os
import pty
import re
import select
import termios
import time


def screen_text(out):
    """The text of the bytes written: a move of the line editor's cursor to
    column n stands for the blanks up to it; other control sequences and
    control characters are dropped."""
    s = out.decode("utf-8", "replace").replace("\r", "")
    lines = [""]
    for chunk in re.split(r"(\x1b\[[0-9;?]*[A-Za-z])", s):
        m = re.fullmatch(r"\x1b\[([0-9]+)G", chunk)
        if m:
            lines[-1] = lines[-1].ljust(int(m.group(1)) - 1)
        elif not chunk.startswith("\x1b"):
            parts = re.sub(r"[\x00-\x09\x0b-\x1f]", "", chunk).split("\n")
            lines[-1] += parts[0]
            lines.extend(parts[1:])
    return "\n".join(lines)


class pty_session:
    """A program on a pseudo-terminal: what it has written, read as it
    comes."""

    def __init__(self, argv, env, cwd=None):
        self.out = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                if cwd:
                    os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)

    def text(self):
        return screen_text(self.out)

    def read_some(self, wait):
        r, _, _ = select.select([self.fd], [], [], wait)
        if r:
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return False
            if not data:
                return False
            self.out += data
        return True

    def wait_for(self, pattern, after, seconds=60):
        """Reads until `pattern` is found in the text from position `after`."""
        end = time.time() + seconds
        while time.time() < end:
            if re.search(pattern, self.text()[after:]):
                return True
            if not self.read_some(0.1):
                break
        return re.search(pattern, self.text()[after:]) is not None

    def editor_holds_terminal(self, seconds=60):
        """Typed text is read by the line editor, not echoed by the terminal."""
        end = time.time() + seconds
        while time.time() < end:
            if not termios.tcgetattr(self.fd)[3] & (termios.ECHO | termios.ICANON):
                return True
            self.read_some(0.01)
        return False
