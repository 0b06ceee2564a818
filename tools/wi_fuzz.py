#!/usr/bin/env python3
"""Random-line fuzzer of the window objects, through kova (offscreen).

Each session makes a few windows and objects of every class that needs no
network, printer or modal dialog, then runs lines drawn from the objects'
names, classes, properties, methods and events with values of every kind:
sets, reads, method calls, handlers that count or delete, moves of objects
between parents, ⎕WE 0 and resets. A fault is what session_fuzz.py calls one
(a sanitizer report, a signal, a status, SYSTEM ERROR, a hang); each is shrunk
to the fewest lines that still give it.

    tools/wi_fuzz.py build-asan/kova --sessions 20 --lines 200
"""
import argparse
import os
import random
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import session_fuzz  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
CORE = os.path.join(HERE, "..", "src", "wi", "core")

# Classes that wait for a user (the modal dialogs), reach outside (network,
# printer, media) or start other interpreters are left out.
LEFT_OUT_CLASSES = {"MsgBox", "OpenFile", "SaveFile", "ChooseDir", "ChooseFont", "ChooseColor", "ChooseColour",
                    "Printer", "Movie", "Media", "Browser", "Socket", "Getmail", "Sendmail", "HTTPClient",
                    "OLEContainer", "APL", "System"}
# Methods that wait for a user or for the session's end, or reach a printer.
LEFT_OUT_METHODS = {"wait", "popup", "print", "setup", "pagesetup", "preview", "poster", "job", "play",
                    "showaboutbox", "showproperties", "doverb", "listen", "accept", "receive", "get", "post",
                    "head", "send", "getmessage", "getsummary", "sendmessage", "deletemessage", "interrupt",
                    "execute", "signal", "abort", "closedocument", "forward", "back", "refresh", "eject"}


def table(name, macro):
    with open(os.path.join(CORE, name), encoding="utf-8") as f:
        return [(m.group(1), int(m.group(2))) for m in re.finditer(macro + r'\("([^"]+)", (\d+)\)', f.read())]


CLASSES = [c for c, _ in table("qwi_classes.def", "QWI_CLASS") if c not in LEFT_OUT_CLASSES]
PROPERTIES = [p for p, i in table("qwi_properties.def", "QWI_PROPERTY") if i < 263]
METHODS = [p for p, i in table("qwi_properties.def", "QWI_PROPERTY") if i >= 263 and p not in LEFT_OUT_METHODS]
EVENTS = [e for e, _ in table("qwi_events.def", "QWI_EVENT")]

# The names the session starts with come most often.
NAMES = ["F", "F.A", "F.B", "F.C", "G", "G.A"] * 4 + ["F.A.X", "F.B.Y", "F.A.X.Z", "#", "F.Q", "G.B.C", "F.C.D"]
WINDOWS = ["F", "G"]
VALUES = ["0", "1", "¯1", "2", "3", "7", "8", "255", "256", "¯3", "1E9", "¯1E9", "0.5", "''", "'abc'", "'Go'",
          "⍬", "(⍳5)", "(2 2⍴⍳4)", "(1 2 3)", "('a' 'bc')", "(⊂'abc')", "(0 0)", "(10 20)", "(10 20 30 40)",
          "(¯5 ¯5 100 100)", "((1 2)(3 4))", "(1000 1000)", "(0⍴⊂'')", "'Form'", "'F'", "'#'",
          "(3 3⍴'abcdefghi')", "(300⍴'x')", "(5000⍴'y ')", "(100 100⍴0)", "(2 3 4⍴1)", "(0 0⍴0)", "(1 1⍴255)",
          "('caption' 'Go')", "('&&x')", "'N←N+1'", "(⊂⍬)", "(¯2 ¯2)", "(255 0 0)", "(1 2⍴'ab')", "(⍳0)",
          "('a' 1 (2 3))", "'.'", "'F.A'", "(65536)", "(¯65536)", "(1.5 2.5)", "('one' 'two' 'three')",
          "(3⍴⊂'xy')", "(2 2⍴'ab' 'cd' 'ef' 'gh')", "'0 0'", "(1 0 1)", "(50 50 50)", "'Arial'",
          "('Arial' 12)", "('Arial' 12 1)"]
HANDLERS = ["'N←N+1'", "'''F.A'' ⎕WI ''Delete'''", "'⎕WSELF ⎕WI ''Delete'''", "''", "'÷0'", "'X←⎕WARG'",
            "'X←⎕EVT'", "'''#'' ⎕WI ''reset'''", "'⎕EX ''N'''", "'''F.B'' ⎕WI ''New'' ''Button'''",
            "'X←⎕WSELF ⎕WI ''children'''"]


class Lines:
    def __init__(self, rng):
        self.r = rng

    def pick(self, seq):
        return self.r.choice(seq)

    def value(self):
        return self.pick(VALUES)

    def line(self):
        r = self.r.random()
        name = self.pick(NAMES)
        # Most lines take a name the object lists (the helpers PR, MR and ER
        # pick one at random); the rest any name of the tables.
        if self.r.random() < 0.7:
            prop, method, event = f"(PR '{name}')", f"(MR '{name}')", f"(ER '{name}')"
        else:
            prop, method, event = f"'{self.pick(PROPERTIES)}'", f"'{self.pick(METHODS)}'", f"'{self.pick(EVENTS)}'"
        if r < 0.06:
            # The objects the session started with, made again where they are gone.
            made = [f"'{w}' ⎕WI 'New' 'Form'" for w in WINDOWS]
            return "\n".join(made + [f"'{n}' ⎕WI 'New' '{self.pick(CLASSES)}'" for n in ["F.A", "F.B", "F.C", "G.A"]])
        if r < 0.18:
            verb = self.pick(["New", "New", "new", "Create", "create"])
            extra = ""
            if self.r.random() < 0.4:
                extra = f" ('{self.pick(PROPERTIES)}' {self.value()})"
            return f"'{name}' ⎕WI '{verb}' '{self.pick(CLASSES)}'{extra}"
        if r < 0.40:
            return f"'{name}' ⎕WI {prop} {self.value()}"
        if r < 0.60:
            return f"X←'{name}' ⎕WI {prop}"
        if r < 0.72:
            args = " ".join(self.value() for _ in range(self.r.randint(0, 3)))
            return f"'{name}' ⎕WI {method} {args}".rstrip()
        if r < 0.80:
            return f"'{name}' ⎕WI {event} {self.pick(HANDLERS)}"
        if r < 0.86:
            return self.pick(["⎕WE 0", "X←⎕EV", "⎕WE 0", "X←'#' ⎕WI 'children'", "X←'F' ⎕WI 'children'"])
        if r < 0.90:
            return f"'{name}' ⎕WI 'Delete'"
        if r < 0.93:
            return f"'{name}' ⎕WI 'name' '{self.pick(NAMES)}'"
        if r < 0.95:
            return f"'{name}' ⎕WI 'set' ('{self.pick(PROPERTIES)}' {self.value()}) ('{self.pick(PROPERTIES)}' {self.value()})"
        if r < 0.97:
            return f"'{name}' ⎕WI 'trigger' '{self.pick(EVENTS)}'"
        if r < 0.975:
            return ")RESET"
        if r < 0.985:
            return "'#' ⎕WI 'reset' ⋄ 'F' ⎕WI 'Create' 'Form' ⋄ 'F.A' ⎕WI 'New' '" + self.pick(CLASSES) + "'"
        return f"'{self.pick(WINDOWS)}' ⎕WI 'Create' 'Form'"

    def session(self, n):
        lines = [f"⎕RL←{self.r.randint(1, 2**31 - 2)}"]
        # A name the object lists, at random; methods are those it lists that
        # neither wait nor reach outside.
        for fn, kind, out in (("PR", "properties", set()), ("MR", "methods", LEFT_OUT_METHODS), ("ER", "events", set())):
            # (Listings give methods with a capital first letter.)
            keep = "" if not out else "L←L~" + " ".join(f"'{m.capitalize()}'" for m in sorted(out)) + " ⋄ "
            lines += [f"∇R←{fn} O;L", f"L←O ⎕WI '{kind}'", f"{keep}R←'caption' ⋄ →(0=⍴L)/0", "R←(?⍴L)⊃L", "∇"]
        lines += ["N←0", "'F' ⎕WI 'Create' 'Form'", "'G' ⎕WI 'Create' 'Form'"]
        for nm in ["F.A", "F.B", "F.C", "G.A"]:
            lines.append(f"'{nm}' ⎕WI 'New' '{self.pick(CLASSES)}'")
        for _ in range(n):
            lines += self.line().split("\n")
        lines.append("⎕WE 0")
        return [l.encode() for l in lines]


def main():
    ap = argparse.ArgumentParser(description="Random-line fuzzer of the window objects.")
    ap.add_argument("kova")
    ap.add_argument("--seed", type=int, default=20261220)
    ap.add_argument("--sessions", type=int, default=6)
    ap.add_argument("--lines", type=int, default=150, help="lines per session")
    ap.add_argument("--timeout", type=float, default=90, help="seconds a session may take")
    ap.add_argument("--print", action="store_true", help="print the lines of the first session and stop")
    a = ap.parse_args()
    os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")
    if a.print:
        for l in Lines(random.Random(a.seed)).session(a.lines):
            sys.stdout.buffer.write(l + b"\n")
        return 0
    return session_fuzz.fuzz(a.kova, lambda i: Lines(random.Random(a.seed + i)).session(a.lines), a.sessions, a.lines,
                             a.seed, a.timeout, "wi fuzz", "kova-wi-fuzz-")


if __name__ == "__main__":
    sys.exit(main())
