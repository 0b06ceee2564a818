#!/usr/bin/env python3
"""kova's windows come from a module loaded on the first request that needs
them: kova itself links no Qt; the module binds to kova's own window objects
and host layer (it defines nothing kova defines, and kova exports all it
needs); the objects' widgets are real ones, read back from the widget
framework, and on an X display they are windows that show and go; after a window is made (offscreen) the
session goes on under the windows' event loop, its input read line by line
from a pipe and through the line editor on a terminal (editing, recall,
Ctrl-C), ⎕DL and ⎕WE still work, and the end of the input ends the session
with the window still open; a platform that cannot be had falls back to
offscreen. Without the module, or with a broken one, the
request answers NONCE ERROR with a message saying why, and the session goes
on without windows."""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time

from pty_screen import pty_session, screen_text

kova = os.path.abspath(sys.argv[1])
module = os.path.join(os.path.dirname(kova), "lib", "kova_gui.so")
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
failures = []


def fail(text):
    failures.append(text)


# --- kova needs no Qt to start -------------------------------------------------------
needed = subprocess.run(["readelf", "-d", kova], capture_output=True, text=True, check=True).stdout
libraries = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", needed)
if not libraries:
    fail(f"no NEEDED entries read from {kova}")
if any("Qt" in name or "qt" in name for name in libraries):
    fail(f"kova links Qt: {libraries}")
if not os.path.exists(module):
    fail(f"no module at {module}")


# --- One copy of each: the module takes kova's window objects and host layer -------------
def symbols(path, *options):
    out = subprocess.run(["nm", *options, path], capture_output=True, text=True, check=True).stdout
    return {line.split()[-1].split("@")[0] for line in out.splitlines() if line.split()}


if os.path.exists(module):
    # Global code and data of our own found in both: a second copy of an object file; weak
    # and unique data too (an inline variable, a function's static), each a second state. An
    # inline function left out of line (an unoptimised build), a class's type information and
    # virtual table hold no state: not counted. What the C++ runtime's headers instantiate in
    # every binary is not ours.
    def defined(path):
        out = subprocess.run(["nm", "--defined-only", path], capture_output=True, text=True, check=True).stdout
        return {f[2] for f in (line.split() for line in out.splitlines())
                if len(f) == 3 and f[1] in "TDBRVu" and f[2].startswith("_Z")
                and not f[2].startswith(("_ZTI", "_ZTS", "_ZTV"))
                and not re.match(r"_Z(N|NK|ZN|ZNK)?(St|Sa|Ss|9__gnu|N9__gnu|NSt)", f[2])}
    twice = defined(kova) & defined(module)
    if twice:
        fail(f"the module and kova both define {len(twice)} symbols, e.g. {sorted(twice)[:5]}")
    # Every symbol the module leaves to the loader: kova exports it, or a library it needs has it.
    libraries_of_module = re.findall(r"=> (\S+) \(", subprocess.run(["ldd", module], capture_output=True,
                                                                    text=True).stdout)
    offered = symbols(kova, "-D", "--defined-only")
    for library in libraries_of_module:
        offered |= symbols(library, "-D", "--defined-only")
    wanted = symbols(module, "-D", "--undefined-only")
    missing = {name for name in wanted - offered if not name.startswith(("_ITM_", "__gmon_start__", "__cxa_finalize"))}
    if missing:
        fail(f"the module needs symbols kova does not export (src/app/gui_exports.list): {sorted(missing)}")


def maps_module(pid):
    with open(f"/proc/{pid}/maps") as f:
        return "kova_gui.so" in f.read()


# --- A pipe: lines in, one at a time --------------------------------------------------
class piped:
    def __init__(self, program, environment):
        self.p = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=environment)
        self.out = b""
        os.set_blocking(self.p.stdout.fileno(), False)

    def send(self, lines, answer, seconds=60):
        """Sends lines, then a marker line, and reads up to the marker's
        output: what came before it must match `answer`."""
        self.count = getattr(self, "count", 0) + 1
        marker = f"@@{self.count}\n"
        before = len(self.out)
        self.p.stdin.write((lines + f"\n'@@',⍕{self.count}\n").encode())
        self.p.stdin.flush()
        end = time.time() + seconds
        while time.time() < end and marker.encode() not in self.out[before:]:
            r, _, _ = select.select([self.p.stdout], [], [], 0.1)
            if r:
                data = self.p.stdout.read()
                if not data:
                    break
                self.out += data
        got = self.out[before:].decode(errors="replace")
        if marker not in got or not re.fullmatch(answer, got[:got.index(marker)]):
            fail(f"after {lines!r}: not {answer!r} but {got!r}")
            return False
        return True

    def end(self):
        self.p.stdin.close()
        try:
            status = self.p.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.p.kill()
            fail("the session did not end with its input")
            return None, b""
        rest = self.p.stdout.read() or b""
        self.out += rest
        return status, self.p.stderr.read()


s = piped(kova, env)
s.send("1+1", r"CLEAR WS\n2\n")
if maps_module(s.p.pid):
    fail("the module was loaded before a window was asked for")
s.send("'F' ⎕WI 'New' 'Form' ('caption' 'Hosted')", r"")
s.send("'F.B' ⎕WI 'New' 'Button' ('onClick' 'HIT←HIT+1')", r"")
s.send("'F' ⎕WI 'caption'", r"Hosted\n")
if not maps_module(s.p.pid):
    fail("no window module loaded after a window was made")
s.send("HIT←0", r"")
s.send("'F.B' ⎕WI 'click'", r"")
s.send("⎕WE 0", r"\n?")
s.send("HIT", r"1\n")
s.send("0.15≤⎕DL 0.2", r"1\n")
s.send("⍞\nread by ⍞", r"read by ⍞\n")
s.send("2 3⍴⍳6", r"1 2 3\n4 5 6\n")
status, err = s.end()
if status != 0:
    fail(f"the hosted session ended with status {status}: {err[-500:]!r}")

# The objects' widgets are real: a Form with a Button, a Check and a Label, their captions
# and the Check's state written to the widgets and read back from them; a Label sizes itself
# to a new caption, which only its widget can measure; a closed window is shut.
s = piped(kova, env)
s.send("'F' ⎕WI 'New' 'Form' ('caption' 'Real') ('where' 5 5 20 40)", r"CLEAR WS\n")
for line, answer in [
        ("'F.B' ⎕WI 'New' 'Button' ('caption' 'Press') ('where' 1 1 2 10)", r""),
        ("'F.C' ⎕WI 'New' 'Check' ('caption' 'Tick') ('where' 4 1 2 10) ('value' 1)", r""),
        ("'F.L' ⎕WI 'New' 'Label' ('caption' 'A label') ('where' 7 1 2 3)", r""),
        ("'F.B' ⎕WI 'caption' 'Pressed &&'", r""),
        ("'F.B' ⎕WI 'caption'", r"Pressed &\n"),
        ("'F.C' ⎕WI 'value'", r"1\n"),
        ("'F.C' ⎕WI 'value' 0", r""),
        ("'F.C' ⎕WI 'value'", r"0\n"),
        ("'F.L' ⎕WI 'size'", r"2 3\n"),
        ("'F.L' ⎕WI 'caption' (40⍴'A much longer label ')", r""),
        # Its height a line of text, its width the text's: neither the 2 nor the 3 it was given.
        ("(('F.L' ⎕WI 'size')≠2 3),10<1⊃⌽'F.L' ⎕WI 'size'", r"1 1 1\n"),
        ("'F' ⎕WI 'caption'", r"Real\n"),
        # The screen the widgets stand on, in the System object's cells of 16 by 8 pixels.
        ("(2=⍴S)∧∧/0<S←'#' ⎕WI 'size'", r"1\n"),
        ("'F' ⎕WI 'Close'", r""),
        ("'F' ⎕WI 'opened'", r"0\n")]:
    s.send(line, answer)
status, err = s.end()
if status != 0:
    fail(f"the widgets' session ended with status {status}: {err[-500:]!r}")


# --- On an X display: the window shows, painted, takes a new title and goes -----------------
def x_screen(display, path):
    """The root window's pixels as (width, height, rows of RGB bytes), also written to `path`
    as a PNG."""
    import ctypes
    import struct
    import zlib

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                    ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                    ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

    x = ctypes.CDLL("libX11.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XCloseDisplay.argtypes = [ctypes.c_void_p]
    d = x.XOpenDisplay(display.encode())
    if not d:
        return None
    try:
        w, h = 800, 600
        image = x.XGetImage(d, x.XDefaultRootWindow(d), 0, 0, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image or image.contents.bits_per_pixel != 32:
            return None
        i = image.contents
        raw = ctypes.string_at(i.data, i.bytes_per_line * h)
        rows = [b"".join(raw[y * i.bytes_per_line + 4 * c:y * i.bytes_per_line + 4 * c + 3][::-1] for c in range(w))
                for y in range(h)]
    finally:
        x.XCloseDisplay(d)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(b"".join(b"\0" + r for r in rows))) + chunk(b"IEND", b""))
    return w, h, rows


def x_window(display, title):
    """The window of that title: (mapped, left, top, width, height), or None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", title], capture_output=True, text=True).stdout
    if "Map State" not in out:
        return None
    number = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
    return ("IsViewable" in out, number("Absolute upper-left X"), number("Absolute upper-left Y"),
            number("Width"), number("Height"))


def x_click(display, x, y):
    """A press and release of the first mouse button at (x, y) on the screen, as the X
    server's test extension makes them; False when it cannot."""
    import ctypes
    try:
        xlib, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
    except OSError:
        return False
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XFlush.argtypes = xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    d = xlib.XOpenDisplay(display.encode())
    if not d:
        return False
    xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
    xlib.XFlush(d)
    time.sleep(0.2)
    xtst.XTestFakeButtonEvent(d, 1, 1, 0)
    xlib.XFlush(d)
    time.sleep(0.1)
    xtst.XTestFakeButtonEvent(d, 1, 0, 0)
    xlib.XFlush(d)
    xlib.XCloseDisplay(d)
    return True


if shutil.which("Xvfb") and shutil.which("xwininfo"):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    while not number.endswith(b"\n"):
        r, _, _ = select.select([read_end], [], [], 30)
        piece = os.read(read_end, 16) if r else b""
        if not piece:
            break
        number += piece
    os.close(read_end)
    display = ":" + number.decode().strip()
    folder = tempfile.mkdtemp()
    try:
        s = piped(kova, {**env, "DISPLAY": display})
        s.send("'F' ⎕WI 'New' 'Form' ('caption' 'Shown') ('where' 4 6 14 40)", r"CLEAR WS\n")
        s.send("'F.B' ⎕WI 'New' 'Button' ('caption' 'Press') ('where' 1 2 2 12) ('onClick' 'HIT←1')", r"")
        s.send("'F.C' ⎕WI 'New' 'Check' ('caption' 'Tick') ('where' 4 2 2 12) ('value' 1)", r"")
        s.send("'F.L' ⎕WI 'New' 'Label' ('caption' 'A label on a real window') ('where' 7 2 2 30)", r"")
        time.sleep(1)
        shown = x_window(display, "Shown")
        if not shown or not shown[0]:
            fail(f"on X: no window \"Shown\" mapped: {shown}")
        else:
            # Its client area drawn: the root is black, a form with its controls and their
            # texts shows many colours (KOVA_SCREENSHOT=FILE keeps the screen as a PNG).
            picture = os.environ.get("KOVA_SCREENSHOT") or os.path.join(folder, "screen.png")
            screen = x_screen(display, picture)
            if screen is None:
                fail("on X: the screen cannot be read")
            else:
                _, left, top, width, height = shown
                colours = {row[3 * c:3 * c + 3] for row in screen[2][top:top + height]
                           for c in range(left, left + width)}
                if len(colours) < 3:
                    fail(f"on X: the window shows {len(colours)} colours")
            # A click of the mouse at the Button's centre (16 + 16, 16 + 48 within the form)
            # is the Button's click: ⎕WE runs its handler.
            if x_click(display, left + 16 + 48, top + 16 + 16):
                time.sleep(0.5)
                s.send("HIT←0 ⋄ ⎕WE 0 ⋄ HIT", r"\n?1\n")
        # The screen is the server's, 600 by 800 pixels.
        s.send("'#' ⎕WI 'size'", r"37.5 100\n")
        s.send("'F' ⎕WI 'caption' 'Renamed'", r"")

        time.sleep(0.5)
        if not x_window(display, "Renamed"):
            fail("on X: the window did not take its new title")
        s.send("'F' ⎕WI 'Close'", r"")
        time.sleep(0.5)
        closed = x_window(display, "Renamed")
        if closed and closed[0]:
            fail("on X: the closed window still shows")
        status, err = s.end()
        if status != 0:
            fail(f"on X: the session ended with status {status}: {err[-500:]!r}")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(folder)

# A platform that cannot be had: the windows go offscreen, the session goes on.
s = piped(kova, {**env, "QT_QPA_PLATFORM": "no-such-platform", "DISPLAY": ":9999"})
s.send("'F' ⎕WI 'New' 'Form'", r"CLEAR WS\n")
s.send("'F' ⎕WI 'opened'", r"1\n")
status, err = s.end()
if status != 0:
    fail(f"an unknown platform: status {status}: {err[-500:]!r}")

# --- A terminal: the line editor under the event loop -----------------------------------


class terminal(pty_session):
    def __init__(self):
        super().__init__([kova], {**env, "TERM": "xterm", "LANG": "C.UTF-8"})

    def type(self, keys, answer):
        if not self.editor_holds_terminal():
            fail(f"the line editor never took the terminal before {keys!r}")
            return False
        before = len(self.text())
        os.write(self.fd, keys.encode())
        if not self.wait_for(answer, before):
            fail(f"terminal: after {keys!r} no {answer!r} in {self.text()[before:]!r}")
            return False
        return True


t = terminal()
if not t.wait_for(r"\n      $", 0):
    fail(f"terminal: no first prompt: {t.text()!r}")
else:
    t.type("'F' ⎕WI 'New' 'Form'\r", r"\n      $")
    if not maps_module(t.pid):
        fail("terminal: no window module loaded after a window was made")
    t.type("2+3\r", r"\n5\n      $")
    # Recall (up arrow) and editing (back, then a digit typed in front of the 3).
    t.type("\x1b[A\r", r"\n5\n      $")
    t.type("\x1b[A\x1b[D7\r", r"\n75\n      $")
    # A function line put back for editing: the editor starts with it, the cursor at column 8.
    for keys, answer in [("∇Z←G\r", r"\[1\]"), ("Z←1+2\r", r"\[2\]"), ("[1⎕8]\r", r"\[1\]   Z←1\+2"),
                         ("10×\r", r"\[2\]"), ("∇\r", r"\n      $"), ("G\r", r"\n30\n      $")]:
        t.type(keys, answer)
    # An interrupt of a line that runs, then one of the line being typed.
    t.type("⎕DL 30\r", r"⎕DL 30\n")
    time.sleep(0.5)
    before = len(t.text())
    os.kill(t.pid, signal.SIGINT)
    if not t.wait_for(r"INTERRUPT", before, 20):
        fail(f"terminal: no INTERRUPT of ⎕DL 30: {t.text()[before:]!r}")
    t.type("1 2", r"1 2")
    os.kill(t.pid, signal.SIGINT)
    time.sleep(0.5)
    t.type("10×4\r", r"\n40\n      $")
    # Ctrl-D ends the session, the window still open.
    os.write(t.fd, b"\x04")
    end = time.time() + 60
    while time.time() < end and t.read_some(0.1):
        pass
    _, status = os.waitpid(t.pid, 0)
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        fail(f"terminal: the session ended with {status}: {t.text()[-300:]!r}")

# --- Without the module, and with a broken one ---------------------------------------------
with tempfile.TemporaryDirectory() as folder:
    alone = os.path.join(folder, "kova")
    shutil.copy(kova, alone)
    for case, make in [("missing", None), ("broken", b"not a library\n")]:
        if make is not None:
            os.makedirs(os.path.join(folder, "lib"), exist_ok=True)
            with open(os.path.join(folder, "lib", "kova_gui.so"), "wb") as f:
                f.write(make)
        s = piped(alone, env)
        s.send("'F' ⎕WI 'New' 'Form'", r"CLEAR WS\nNONCE ERROR\n.*\n.*\n")
        s.send("'G' ⎕WI 'New' 'Form'", r"NONCE ERROR\n.*\n.*\n")
        s.send("1+1", r"2\n")
        status, err = s.end()
        text = err.decode(errors="replace")
        if status != 0:
            fail(f"{case} module: status {status}")
        why = {"missing": "is missing", "broken": "does not load"}[case]
        if text.count("kova: windows cannot be shown: ") != 1 or why not in text:
            fail(f"{case} module: the message once, saying it {why}: {text!r}")

if failures:
    sys.exit("\n".join(failures))
