#!/usr/bin/env python3
"""Random-line session fuzzer: feeds kova sessions of random lines and
reports the faults among the results.

Lines are drawn from a grammar of the primitives the interpreter has, with
edge numbers, huge shapes and ranks, nested strands, deep parentheses,
assignments, statement separators, stray tokens and bytes that are not
UTF-8 (or not in the character set). An APL error is an ordinary result. A
fault is a sanitizer report, a session ended by a signal or with a status
other than 0, a "SYSTEM ERROR" report, or a session that gives no output for
the timeout. A faulting session is cut down to the fewest lines that still
give the same fault, and those are printed.

The seed is fixed unless given, so that a run is repeated exactly; session
i of a run uses seed + i.

usage: session_fuzz.py [--seed N] [--sessions N] [--lines N] [--timeout S] KOVA
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

# ---------------------------------------------------------------------------
# The grammar. Add each primitive here as it is built.

MONADIC = "+-×÷⌈⌊|*⍟○!?⍴⍳,~⍉⌽⊖⊂⊃≡∊⍋⍒⌹↑⍕⍎"
DYADIC = "+-×÷⌈⌊|*⍟○!?<≤=≥>≠∧∨⍲⍱⍴⊤⊥~⍉⌽⊖↑↓⊂≡∊⍋⍒⌹⍷⍳,⊃⌷⍕⍺"
AXIS = "+-×÷⌈⌊|*⍟○!<≤=≥>≠∧∨⍲⍱"  # dyadic functions that take [axis]
NOT_YET = "∪∩⊣⊢≢/\\"  # each gives an error for now; still fuzzed
SELECTIONS = ["2↑", "¯2↑", "1↓", "⌽", "⍉", ",", "↑", "⊃", "∊", "2⊃", "(2 1)⊃", "(⊂1 1)⊃", "⍬⊃", "(1+1)⊃",
              "1 0 1/", "2 2⍴", "-", "⍋", "↑⊂", ",↑", "2↑∊", "1⌽", "7↑"]
SYSTEM_NAMES = ["⎕IO", "⎕CT", "⎕PP", "⎕PW", "⎕RL", "⎕WA", "⎕AV", "⎕TS", "⎕A", "⎕D", "⎕LC", "⎕EM", "⎕ET",
                "⎕HT", "⎕FC", "⎕PR", "⎕CS", "⎕LX", "⎕AI", "⎕W", "⎕M", "⎕C", "⎕TC", "⎕WSSIZE", "⎕SYMB", "⎕ERM",
                "⎕LER", "⎕CL", "⎕TIME", "⎕UL", "⎕EV", "⎕NULL", "⎕THIS", "⎕CLASSES", "⎕BASE", "⎕PARENT",
                "⎕HANDLE", "⎕OID", "⎕CHILDREN", "⎕DS", "⎕MEMBERS", "⎕CLASSNAME", "⎕CLASSREF"]
# Targets of assignment besides names: the system variables (each checks
# its value) and quad output.
ASSIGNED = ["⎕IO", "⎕CT", "⎕PP", "⎕PW", "⎕RL", "⎕HT", "⎕FC", "⎕PR", "⎕CS", "⎕LX", "⎕", "⍞"]

EDGE_NUMBERS = [
    "0", "1", "¯1", "2", "0.5", "¯0.5", "¯0", "0.0", ".5", "1e5", "1E¯13", "1E¯300", "4.9E¯324", "2.2E¯308",
    "1E308", "¯1E308", "1.7976931348623157E308", "1E16", "9007199254740993", "255", "256", "32767", "32768",
    "65535", "65536", "2147483647", "2147483648", "¯2147483648", "¯2147483649", "4294967295", "4294967296",
    "1E10", "1E15", "1E19", "18446744073709551616", "3.14159", "1E999", "1E¯999", "00012", "1.5E¯5", "170",
    "171", "¯170.5", "1E6", "100",
]
BAD_NUMBERS = ["1E", "1.2.3", "¯", "¯¯1", "1E¯", ".", "1..2", "0x1F", "1E1.5", "1J2", "1_000"]
HUGE = ["1E9", "2147483647", "2147483648", "1E10", "4294967296", "65536 65536", "1E5 1E5", "(64⍴2)",
        "(100⍴1)", "(31⍴2)", "0 2147483647", "2147483647 0", "¯1", "0.5", "1E308", "(2*31)"]
CHARS = ["'a'", "'abc'", "''", "''''", "' '", "'⍺⍵'", "'a''b'", "'a'", "'xyz'", "'" + "x" * 300 + "'",
         "'I4 lib|Ext I4'", "'lib|Nil'", "'caption'"]
# Arrays of rank 0 to 3, empty ones among them, and deep nesting.
ARRAYS = ["(2 3⍴⍳6)", "(0 3⍴0)", "(3 0⍴'')", "(1 1⍴5)", "(2 2 2⍴⍳8)", "(2 2⍴'ab')", "(0⍴0)", "(0⍴'')",
          "(1⍴1E308)", "(3 1⍴¯1 0 1)", "(⍬ ⍬)", "('' '')", "(1 (2 (3 (4 (5 6)))))", "((1 2)(3 4))",
          "(2 2⍴(1 2)(3 4 5) 'x' 6)", "(1 0 1 1)", "(0 0 0)"]
NAMES = ["X", "Y", "A", "B", "Z9", "∆", "⍙q", "_x"]
# The definition editor: headers, line-bracket commands, closing marks.
DEFINITION = ["∇F", "∇R←A F B;X;⎕IO", "∇R←(F OP G) B", "∇F X", "∇F[⎕]", "∇G[⎕]∇", "[⎕]", "[⎕2]", "[2⎕]", "[0⎕]",
              "[2.5]X←1", "[∆1]", "[∆2][∆3]", "[1⎕3]", "[0]R←H", "[9999.99999]Y", "[3]", "∇", "⍫", "[⎕]⍫",
              "L:X ⋄ →L", ":If X ⋄ Y ⋄ :EndIf", ":If X", ":EndIf", "[12345]", "[⎕]X", "[1)",
              ":For X :In ⍳3 ⋄ X ⋄ :EndFor", ":While X ⋄ :Leave ⋄ :EndWhile", ":Repeat 2 ⋄ :Continue ⋄ :EndRepeat",
              ":Select X ⋄ :Case 1 ⋄ :CaseList 2 3 ⋄ :Else ⋄ :EndSelect", ":Try ⋄ :CatchAll ⋄ :EndTry", ":Leave",
              ":Until X", ":Else", ":ElseIf X", ":AndIf X", ":OrIf X", ":CaseList X", ":In X", ":For X :In",
              ":Repeat X ⋄ :Until X"]
# Defined functions, each defined whole (header, lines, closing) and called
# by name: arguments, results, locals, an error that suspends, a locked
# function, runaway recursion.
DEFINED = ["∇R←FA X\nR←X+1\n∇", "∇R←(F OP G) B\nR←(F B) G B\n∇", "∇R←A FB B;⎕IO;T\n⎕IO←0\nT←A+B\nR←T÷A\n∇", "∇R←FC\nR←⍳3\n∇",
           "∇R←FR X\nR←FR X\n∇", "∇FL X\nX⍴⍳\n⍫", "∇FN;X;⎕PP\nX←1\n∇",
           "∇R←FG X\nL:X←X-1 ⋄ →(X>0)/L\nR←⎕EC '1÷X'\n∇", "∇FQ X\n'm' ⎕ES X\n:GoTo 0\n∇",
           "∇R←FE X\nR←'0' ⎕EA '⍎X'\n:Return\n∇",
           "∇R←FS X;I\nR←0\n:For I :In ⍳X\n:If I>2 ⋄ :Leave ⋄ :EndIf\nR←R+I\n:EndFor\n∇",
           "∇R←FT X\n:Try\nR←÷X\n:CatchIf 5 4≡⎕ET\nR←0\n:CatchAll\nR←1\n:EndTry\n∇"]
# (Ext and Nil are defined by ⎕NA from the texts above: external functions
# of a library that does not exist, whose calls answer LOGICAL UNIT NOT FOUND;
# no text names a real library, so nothing outside is ever called.)
CALLED = {False: ["FA", "FR", "FL", "FC", "FG", "FQ", "FE", "FS", "FT", "(-OP×)", "(FA OP +)", "Ext", "Nil"],
          True: ["FB"]}
# (Never ⎕HOST, which runs what it is given, nor ⎕DL, which can wait for days.)
SYSTEM_FUNCTIONS = {False: ["⎕NL", "⎕NC", "⎕CR", "⎕UCS", "⎕AF", "⎕BOX", "⎕VI", "⎕FI", "⎕DBR", "⎕STOP", "⎕TRACE",
                           "⎕DR", "⎕MOUNT", "⎕LIB", "⎕FX", "⎕EX", "⎕SS", "⎕SVO", "⎕SVR", "⎕SVC", "⎕SVQ",
                           "⎕DISPLAY", "⎕PFKEY", "⎕SQL", "⎕EDIT", "⎕CHART", "⎕HC", "⎕CC", "⎕NA", "⎕WI", "⎕WE",
                           "⎕CLASS", "⎕DF", "⎕STATE", "⎕CLONE", "⎕INSTANCES", "⎕GETCLASS"],
                    True: ["⎕NL", "⎕AT", "⎕CR", "⎕BOX", "⎕DBR", "⎕STOP", "⎕TRACE", "⎕LIB", "⎕DR", "⎕FX", "⎕SS",
                           "⎕SVO", "⎕SVC", "⎕PFKEY", "⎕TR", "⎕CONF", "⎕SQL", "⎕EDIT", "⎕CHART", "⎕NA", "⎕WI", "⎕WE",
                          "⎕IC", "⎕INSTANCES", "⎕REPARENT", "⎕RECLASS", "⎕GETCLASS"]}
# The file primitives: logical units 0 to 9 (the shared file of a library:
# every session runs in a folder of its own, which is library 0's), the host
# channel 1000 and axes they refuse. No unit whose folder lies elsewhere
# (99, 999, 10 and above) is drawn.
FILE_MONADIC = "⍇⍐⍗"
FILE_DYADIC = "⍇⍈⍐⍗"
FILE_UNITS = ["", "", "", "[0]", "[1]", "[5]", "[9]", "[1000]", "[¯1]", "[2.5]", "[1 2]", "[⍬]", "['a']"]
STRAY = [")", "(", "]", "[", "←", "⋄", "'", "⍝ note", "[;]", "[1;2]", "⎕", "⍞", "→", "∇", "∘.", ".", "()", "[]"]
# Bytes that are not UTF-8, and characters outside the APL set.
RAW = [b"\xff", b"\xc3", b"\xe2\x8d", b"\xc0\xaf", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\x00", b"\x7f",
       b"\x1b[A", b"\t", b"\r", "☃".encode(), "é".encode(), "⍨".encode(), "\u200b".encode()]


class Grammar:
    def __init__(self, rng):
        self.r = rng
        self.depth = 0
        self.n = 1  # the length of the line's strands: arguments mostly agree

    def pick(self, seq):
        return self.r.choice(seq)

    def number(self):
        r = self.r.random()
        if r < 0.3:
            return self.pick(EDGE_NUMBERS)
        if r < 0.9:
            return str(self.r.randint(0, 20))
        if r < 0.98:
            return f"{self.r.uniform(-1e6, 1e6):.6g}".replace("-", "¯")
        return self.pick(BAD_NUMBERS)

    def strand(self):
        n = self.n if self.r.random() < 0.7 else self.r.choice([1, self.r.randint(1, 8)])
        return " ".join(self.number() for _ in range(n))

    def atom(self):
        """A value: a number or strand, a character literal, a name, a
        system name, or a parenthesised or nested expression."""
        r = self.r.random()
        if self.depth > 6:
            r *= 0.6
        if r < 0.4:
            return self.strand()
        if r < 0.45:
            return self.pick(CHARS)
        if r < 0.57:
            return self.pick(NAMES)
        if r < 0.59:
            return self.pick(SYSTEM_NAMES)
        if r < 0.61:
            return "⍬"
        if r < 0.7:
            return self.pick(ARRAYS)
        if r < 0.8:
            return "(" + self.expr() + ")"
        # nested strand of parenthesised items and scalars
        items = [self.r.choice([self.number, lambda: "(" + self.expr() + ")", lambda: self.pick(CHARS)])()
                 for _ in range(self.r.randint(2, 4))]
        return " ".join(items)

    def function(self, dyadic):
        r = self.r.random()
        if r < 0.04:
            return " " + self.pick(CALLED[dyadic]) + " "
        if r < 0.06:
            return " " + self.pick(SYSTEM_FUNCTIONS[dyadic]) + " "
        if r < 0.02:
            return self.pick(NOT_YET)
        if r < 0.075:
            return self.pick(FILE_DYADIC if dyadic else FILE_MONADIC) + self.pick(FILE_UNITS)
        if dyadic and r < 0.2:
            return self.pick(AXIS) + "[" + self.pick(["1", "2", "0", "3", "0.5", "1.5", "¯1", "⍳2", "''", ""]) + "]"
        if dyadic and r < 0.24:  # inner product
            return self.pick(DYADIC) + "." + self.pick(DYADIC)
        if r < 0.3:  # reduce, N-wise reduce and scan
            return self.pick(DYADIC) + self.pick("/⌿\\⍀") + self.pick(["", "", "[1]", "[2]"])
        if r < 0.36:  # each, and outer product
            if dyadic and self.r.random() < 0.5:
                return "∘." + self.pick(DYADIC + "¨")
            return self.pick(DYADIC if dyadic else MONADIC) + self.pick(["¨", "¨", "/¨", "¨¨"])
        return self.pick(DYADIC if dyadic else MONADIC)

    def file_line(self):
        """A line of the file primitives with mostly sound arguments: file,
        component, user and lock numbers that the files hold."""
        unit = self.pick(FILE_UNITS[:7] + ["[1000]"])
        small = lambda: self.pick(["0", "1", "2", "3", "3", "4", "7", "1.5", "0.5", "2.5", "¯1", "1000", "1001", "42"])
        req = " ".join(small() for _ in range(self.r.choice([1, 2, 2, 2, 3, 4])))
        k = self.r.random()
        if k < 0.3:
            return self.pick([self.atom(), self.pick(ARRAYS), self.pick(CHARS)]) + " ⍈" + unit + " " + req
        if k < 0.5:
            return "⍇" + unit + " " + req
        if k < 0.65:
            return self.pick(["1", "2", "3", "5", "6", "7", "0", "4", "9"]) + " ⍇" + unit + " " + req
        if k < 0.75:
            return self.pick(["0", "1", "2", "0 0", "1 0", "2 0"]) + " ⍐" + unit + " " + req
        if k < 0.8:
            return "⍐" + unit + " " + req
        if k < 0.9:
            return self.pick(["⍗", "1000 ⍗", "1001 ⍗"]) + unit + " " + req
        if k < 0.95:
            return "(" + self.pick(["0 ¯1", "1000 ¯1", "2 2⍴0 ¯1 1000 1", "1 2 3"]) + ") ⍈" + unit + " ¯" + req
        n = " ".join(small() for _ in range(self.r.choice([2, 4])))
        return n + " ⍇" + unit + " " + req

    def index(self):
        """The brackets of an index: elided axes, any number of them."""
        parts = [self.pick(["", "", self.number(), self.strand(), "⍬", "'a'", "(2 2⍴1)", "(⊂1 2)", "(1=1)"])
                 for _ in range(self.r.choice([1, 1, 2, 2, 3]))]
        return "[" + ";".join(parts) + "]"

    def expr(self):
        self.depth += 1
        try:
            # Deeper, more likely a plain value: most lines stay short.
            r = self.r.random()
            if self.depth > 6 or r < 0.25 + 0.12 * self.depth:
                return self.atom()
            if r < 0.45:
                return self.function(False) + self.expr()
            if r < 0.8:
                return self.atom() + self.function(True) + self.expr()
            if r < 0.88:  # huge shapes and arguments, kept away from the display
                f = self.pick(["⍴", "⍳", "?", "⊤", "⊥"])
                big = self.pick(HUGE)
                if f == "⍴":
                    return "⍴" + big + "⍴" + self.atom()
                if f == "⍳":
                    return "⍴⍳" + big
                if f == "?":
                    return "⍴" + self.pick([big + "?" + big, "?" + big, "3?" + big])
                return big + f + self.atom()
            if r < 0.92:  # bracket indexing, indexed assignment, squad with an axis
                k = self.r.random()
                if k < 0.4:
                    return self.atom() + self.index()
                if k < 0.8:
                    return self.pick(NAMES) + self.index() + "←" + self.expr()
                return self.atom() + "⌷[" + self.pick(["1", "2", "1 2", "3", ""]) + "]" + self.expr()
            if r < 0.94:
                return self.pick(NAMES) + "←" + self.expr()
            if r < 0.955:
                return self.pick(ASSIGNED) + "←" + self.expr()
            if r < 0.975:
                return "(" + " ".join(self.pick(NAMES[:4]) for _ in range(self.r.randint(1, 3))) + ")←" + self.expr()
            # selective and pick assignment
            return "(" + self.pick(SELECTIONS) + self.pick(NAMES[:4]) + ")←" + self.expr()
        finally:
            self.depth -= 1

    def line(self):
        """One session line, as bytes."""
        self.n = self.r.choice([1, 1, 2, 3, 5])
        r = self.r.random()
        if r < 0.04:
            n = self.r.randint(50, 400)
            text = "(" * n + self.number() + ")" * self.r.choice([n, n - 1, n + 1])
        elif r < 0.1:
            text = " ⋄ ".join(self.expr() for _ in range(self.r.randint(2, 4)))
        elif r < 0.12:  # long lines: beyond what a token line or the display holds
            n = self.r.randint(100, 600) if self.r.random() < 0.8 else self.r.randint(1000, 4000)
            sep = self.pick(["+", " ", "⋄", ")(", "-"])
            text = sep.join(self.number() for _ in range(n))
        elif r < 0.16:  # a value that grows with each repetition
            n = self.pick(NAMES[:4])
            text = self.pick([f"{n}←{n} {n}", f"{n}←({n})({n})", f"{n}←{n},{n}", f"{n}←{n}+{n}", f"{n}←2 2⍴{n}"])
        elif r < 0.19:
            text = self.pick(DEFINED)
        elif r < 0.22:
            text = self.pick(DEFINITION)
            if self.r.random() < 0.3:
                text += self.expr()
        elif r < 0.29:
            text = self.file_line()
        elif r < 0.31:
            text = self.pick([")CLEAR", ")SI", ")WSID", ")FNS", ")VARS", ")", ")X Y", "]BOX", ")ERASE X", ")ERASE (X) FA", ")GROUP G X FA", ")GRP G", ")ERASE G"])
        else:
            text = self.expr()
        data = text.encode("utf-8")
        if self.r.random() < 0.08:  # mutate: stray tokens, raw bytes, a cut
            for _ in range(self.r.randint(1, 3)):
                pos = self.r.randint(0, len(data))
                m = self.r.random()
                if m < 0.4:
                    ins = self.pick(STRAY).encode("utf-8")
                elif m < 0.8:
                    ins = self.pick(RAW)
                else:
                    data = data[:pos]
                    continue
                data = data[:pos] + ins + data[pos:]
        return data.replace(b"\n", b" ")


# ---------------------------------------------------------------------------
# Running and judging.

SANITIZER_MARKS = ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:",
                   "MemorySanitizer", "ThreadSanitizer")


def run(kova, lines, timeout):
    """Runs one session; returns (fault or None, stdout, stderr)."""
    data = b"".join(l + b"\n" for l in lines)
    env = dict(os.environ)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0")
    # The session's home and working folder are a temporary folder of its
    # own: library 0, and every relative ⎕MOUNT row, lie inside it, so the
    # files that ⍈ and ⍐ make are removed with it.
    with tempfile.TemporaryDirectory(prefix="kova_fuzz_") as home:
        env["HOME"] = home
        env["XDG_CONFIG_HOME"] = os.path.join(home, "config")
        try:
            p = subprocess.run([kova, "--echo"], input=data, capture_output=True, timeout=timeout, env=env, cwd=home)
        except subprocess.TimeoutExpired as e:
            return "hang", e.stdout or b"", e.stderr or b""
    err = p.stderr.decode("utf-8", errors="replace")
    out = p.stdout.decode("utf-8", errors="replace")
    for mark in SANITIZER_MARKS:
        if mark in err:
            return "sanitizer: " + mark, p.stdout, p.stderr
    if p.returncode < 0:
        return f"signal {-p.returncode}", p.stdout, p.stderr
    if p.returncode != 0:
        return f"status {p.returncode}", p.stdout, p.stderr
    if "SYSTEM ERROR" in out:
        return "SYSTEM ERROR", p.stdout, p.stderr
    return None, p.stdout, p.stderr


def shrink(kova, lines, fault, timeout, budget=150):
    """The fewest lines (in order) that still give the same fault."""
    runs = 0

    def same(ls):
        nonlocal runs
        runs += 1
        return run(kova, ls, timeout)[0] == fault

    # Shortest prefix (a fault usually comes at one line, after what set it up).
    lo, hi = 1, len(lines)
    while lo < hi and runs < budget:
        mid = (lo + hi) // 2
        if same(lines[:mid]):
            hi = mid
        else:
            lo = mid + 1
    lines = lines[:hi]
    # Then drop the earlier lines one at a time.
    i = len(lines) - 2
    while i >= 0 and runs < budget:
        trial = lines[:i] + lines[i + 1:]
        if same(trial):
            lines = trial
        i -= 1
    return lines


def main():
    ap = argparse.ArgumentParser(description="Random-line session fuzzer for kova.")
    ap.add_argument("kova")
    ap.add_argument("--seed", type=int, default=20240611)
    ap.add_argument("--sessions", type=int, default=6)
    ap.add_argument("--lines", type=int, default=120, help="lines per session")
    ap.add_argument("--timeout", type=float, default=60, help="seconds a session may take")
    ap.add_argument("--print", action="store_true", help="print the lines of the first session and stop")
    a = ap.parse_args()

    if a.print:
        g = Grammar(random.Random(a.seed))
        for _ in range(a.lines):
            sys.stdout.buffer.write(g.line() + b"\n")
        return 0

    def session_lines(i):
        g = Grammar(random.Random(a.seed + i))
        return [g.line() for _ in range(a.lines)]

    return fuzz(a.kova, session_lines, a.sessions, a.lines, a.seed, a.timeout, "fuzz", "kova-fuzz-")


def fuzz(kova, session_lines, sessions, lines_each, seed, timeout, name, prefix):
    """Runs `sessions` sessions, session i of the lines session_lines(i); each
    fault is shrunk, kept in a file and printed. Returns the exit status."""
    kova = os.path.abspath(kova)  # sessions run in folders of their own
    if not os.access(kova, os.X_OK):
        print(f"{name}: cannot run {kova}", file=sys.stderr)
        return 2
    start = time.monotonic()
    faults = 0
    for i in range(sessions):
        lines = session_lines(i)
        fault, out, err = run(kova, lines, timeout)
        if fault is None:
            continue
        faults += 1
        small = shrink(kova, lines, fault, timeout)
        _, out, err = run(kova, small, timeout)
        with tempfile.NamedTemporaryFile("wb", prefix=prefix, suffix=".txt", delete=False) as f:
            f.write(b"".join(l + b"\n" for l in small))
        print(f"FAULT ({fault}) in session {i} of seed {seed} (--seed {seed + i} --sessions 1);"
              f" {len(small)} line(s) give it (kova --echo < {f.name}):")
        for l in small:
            print("    " + l.decode("utf-8", errors="backslashreplace"))
        tail = err.decode("utf-8", errors="replace").strip().splitlines()[-12:]
        tail += [l for l in out.decode("utf-8", errors="replace").splitlines() if "SYSTEM ERROR" in l][:3]
        for l in tail:
            print("  | " + l)
    print(f"{sessions} sessions of {lines_each} lines, seed {seed}, {time.monotonic() - start:.1f} s")
    print(f"{name}: {sessions - faults} passed, {faults} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
