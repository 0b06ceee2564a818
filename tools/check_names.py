#!/usr/bin/env python3
"""Checks that offsets, flag bits and codes are used by their declared names.

The header and the records of the workspace block are declared once
(src/core/workspace.h, src/core/records.h), with named bits for every flag
byte; the code spaces (system names, continuation codes, symbol kinds,
error codes, screen control codes) have their enums. This reports, in the
sources under src/:

  offset   `->at(<number>)` outside core/workspace.*: a header field by its
           offset instead of its name (`->at(0)`, the block base, is not one);
  flag     a flag constant outside the layout headers: a constant with a
           literal value that is named like a header flag bit or tested or
           set on one of the header's flag bytes or a stack entry's flags;
  case     `case <number>:` in a file that switches on a code space (the
           files are listed below);
  field    a field of a declared record read or written at
           `base + <number>` (the records and the names their bases go by
           are listed below).

Numbers of other domains stay numbers; ALLOWED lists them.

usage: check_names.py SOURCE_DIR [FILE...]
  With FILE arguments only those files (paths under SOURCE_DIR) are checked.
       check_names.py --self-test
  Runs every rule over planted faults and their named forms.
"""
import re
import sys
from pathlib import Path

# The headers that declare layouts and flag bits.
LAYOUT_HEADERS = {"src/core/workspace.h", "src/core/records.h"}

# Files that switch on one of the code spaces: in them every `case` names
# its code.
CODE_SPACE_FILES = {
    "src/eval/apply.cpp": "continuation codes",
    "src/sysfn/system_names.cpp": "system names",
    "src/sysfn/sysfn_dispatch.cpp": "system names",
    "src/objects/dot_notation.cpp": "symbol kinds",
    "src/link/apl_task_remote.cpp": "error codes",
    "src/files/native_functions.cpp": "error codes",
    "src/sysfn/host_results.cpp": "error codes",
    "src/task/console_task.cpp": "screen control codes",
    "src/task/apl_task_gui.cpp": "screen control codes",
}

# Numbers of other domains, which a `case` may name as they are: each entry
# is a file, a pattern the expression of the enclosing `switch` matches, and
# why.
ALLOWED = [
    # ○'s left argument: the circle-function numbers are the function.
    ("*", r"\bcircle|\bfn_number\b", "○ function numbers"),
    # ⎕DR's representation codes are the values the user writes.
    ("*", r"\bdr_code\b|\brepresentation\b", "⎕DR codes"),
    # Characters of a code page are their points.
    ("*", r"\bcode_point\b|\bcodepoint\b|\bch\b|\bc\b", "code-page points"),
]

# Records with a declaration, the files that walk them and the names their
# base offsets go by there: a read or write at `base + <number>` names the
# field instead. Numbers below `first` (a heap block's own header) are the
# block's, not the record's.
RECORDS = [
    ("control record (ctl::)", r"src/eval/control_structures\.cpp", r"r", 0),
    ("state-indicator frame (sif::)", r"src/eval/state_indicator\.cpp", r"base|frame|b", 0),
    ("state-indicator frame (sif::)", r"src/(eval/(quad_io|system_variable_locals)|session/system_commands)\.cpp", r"base|frame", 0),
    ("operator control block (opc::)", r"src/(eval|operators)/.*\.cpp", r"K", 0),
    ("object record (objrec::)", r"src/(core/object_\w+|objects/(classes|objects|object_functions))\.cpp",
     r"rec|record|object|cls", 8),
    ("object pool (objpool::)", r"src/core/object_\w+\.cpp", r"pool", 8),
]

HEADER_FLAG_FIELDS = r"state|cmd_flags|input_kind|out_flags|err_flags|eval_flags|exec_flags|call_flags|trap_word"
CONSTANT = re.compile(
    r"^\s*(?:static\s+)?constexpr\s+(?:uint8_t|uint16_t|uint32_t|int8_t|int16_t|int32_t|int|unsigned)\s+(\w+)\s*=\s*"
    r"([0-9xXa-fA-FuU\s|&<>~()]+);")
AT_LITERAL = re.compile(r"->at\(\s*(0x[0-9a-fA-F]+|[0-9]+)\s*[-+)]")
CASE_NUMBER = re.compile(r"\bcase\s+(-?(?:0x[0-9a-fA-F]+|[0-9]+))[uU]?\s*(?:\.\.\.\s*\S+\s*)?:")
SWITCH = re.compile(r"\bswitch\s*\((.*)\)\s*\{?")


def strip_comments(line, in_block):
    """The line without comments and string literals (block comments carried over)."""
    out, i = [], 0
    while i < len(line):
        if in_block:
            j = line.find("*/", i)
            if j < 0:
                return "".join(out), True
            i, in_block = j + 2, False
        elif line.startswith("//", i):
            break
        elif line.startswith("/*", i):
            in_block, i = True, i + 2
        elif line[i] in "\"'":
            q, j = line[i], i + 1
            while j < len(line) and line[j] != q:
                j += 2 if line[j] == "\\" else 1
            out.append(q + q)
            i = j + 1
        else:
            out.append(line[i])
            i += 1
    return "".join(out), in_block


def code_lines(text):
    in_block, out = False, []
    for line in text.split("\n"):
        code, in_block = strip_comments(line, in_block)
        out.append(code)
    return out


def allowed_case(path, switch_expr):
    for where, pattern, _ in ALLOWED:
        if (where == "*" or where == path) and switch_expr and re.search(pattern, switch_expr):
            return True
    return False


def operand(code, start, comma=False):
    """The expression that starts at `start`: up to a `;`, a logical operator or an unmatched bracket."""
    depth, i = 0, start
    while i < len(code):
        c = code[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == ";" or (comma and c == "," and depth == 0) or (depth == 0 and code.startswith(("&&", "||", "?"), i)):
            break
        i += 1
    return code[start:i]


def check_file(path, text, constants, flagged):
    faults = []
    lines = code_lines(text)
    layout = path in LAYOUT_HEADERS

    # offset
    if not re.match(r"src/core/workspace\.(h|cpp)$", path):
        for n, code in enumerate(lines, 1):
            for m in AT_LITERAL.finditer(code):
                if int(m.group(1), 0) != 0:
                    faults.append((n, "offset", f"->at({m.group(1)}): name the header field"))

    # flag
    if not layout:
        entries = set(re.findall(r"\bstack\s*&?\s*(\w+)\s*[=;{(),]", "\n".join(lines))) | {"result"}
        flag_byte = re.compile(r"(?:->(?:%s)\b|\btrap_flags\(\)|\b(?:%s)\.flags\b|->at\([^()]*\b(?:sp|entry|holder)\b[^()]*\)\[1\])"
                               r"\s*(?:[&|^]=?|=)\s*" % (HEADER_FLAG_FIELDS, "|".join(sorted(entries))))
        entry_made = re.compile(r"\bstack\{[^,{}]+,")
        for n, code in enumerate(lines, 1):
            operands = [operand(code, m.end()) for m in flag_byte.finditer(code)]
            operands += [operand(code, m.end(), comma=True) for m in entry_made.finditer(code)]
            for expr in operands:
                for name in re.findall(r"(?<![\w:.>])((?:[a-z]\w*::)?[a-z]\w*)\b", expr):
                    if name in constants and (constants[name][0] == path or constants[name][0].endswith(".h")):
                        flagged.setdefault(constants[name], name)
    # case
    if path in CODE_SPACE_FILES:
        switches = []
        depth = 0
        for n, code in enumerate(lines, 1):
            s = SWITCH.search(code)
            if s:
                switches.append((depth, s.group(1)))
            m = CASE_NUMBER.search(code)
            if m:
                expr = switches[-1][1] if switches else ""
                if not allowed_case(path, expr):
                    faults.append((n, "case", f"case {m.group(1)}: name the code ({CODE_SPACE_FILES[path]})"))
            depth += code.count("{") - code.count("}")
            while switches and depth <= switches[-1][0] and "}" in code:
                switches.pop()

    # field
    for record, files, bases, first in RECORDS:
        if not re.fullmatch(files, path):
            continue
        access = re.compile(
            r"(?:\b(?:rd|wr)\w*\(\s*(?:\w+->at\()?|\*\s*\w+->at\(|\w+->at\()\s*(?:%s)\s*\+\s*([0-9]+)\s*\)" % bases)
        getter = re.compile(r"\bopc_(?:get|set)\(\s*\w+\s*,\s*(?:%s)\s*,\s*([0-9]+)\b" % bases)
        for n, code in enumerate(lines, 1):
            for m in list(access.finditer(code)) + list(getter.finditer(code)):
                if re.search(r"\bmem(?:set|cpy|move)\(\s*$", code[:m.start()]):
                    continue  # a stretch of the record, not a field
                if int(m.group(1)) >= first:
                    faults.append((n, "field", f"+ {m.group(1)} of the {record}: name the field"))
    return faults


# Planted sources: (path, text, the kinds the checker must report).
PLANTED = [
    ("src/eval/x.cpp", "void f(ws* w) { wr32(w->at(256), 0); }\n", ["offset"]),
    ("src/eval/x.cpp", "void f(ws* w) { w->wsid_aux = 0; std::memcpy(w->at(0), p, 4); }\n", []),
    ("src/objects/dot_notation.cpp", "int f(int k) {\n  switch (k) {\n    case 3: return 1;\n  }\n}\n", ["case"]),
    ("src/objects/dot_notation.cpp", "int f(int k) {\n  switch (k) {\n    case sym::variable: return 1;\n  }\n}\n", []),
    ("src/objects/dot_notation.cpp", "int f(int circle) {\n  switch (circle) {\n    case 3: return 1;\n  }\n}\n", []),
    ("src/eval/x.cpp", "constexpr uint8_t exec_selective = 0x01;\nbool f(ws* w) { return w->exec_flags & exec_selective; }\n",
     ["flag"]),
    ("src/eval/x.cpp", "constexpr uint8_t seen = 0x02;\nvoid f(stack& e) { e.flags |= seen; }\n", ["flag"]),
    ("src/eval/x.cpp", "bool f(ws* w) { return w->exec_flags & exb::selective; }\n", []),
    ("src/eval/control_structures.cpp", "uint32_t f(ws* w, uint32_t r) { return rd32(w->at(r + 8)); }\n", ["field"]),
    ("src/eval/control_structures.cpp", "uint32_t f(ws* w, uint32_t r) { return rd32(w->at(r + ctl::state)); }\n", []),
]


def self_test():
    bad = 0
    for path, text, want in PLANTED:
        constants = {}
        for n, code in enumerate(code_lines(text), 1):
            m = CONSTANT.match(code)
            if m and "0x" in m.group(2):
                constants[m.group(1)] = (path, n)
        flagged = {}
        got = [kind for _, kind, _ in check_file(path, text, constants, flagged)] + ["flag"] * len(flagged)
        if sorted(got) != sorted(want):
            print(f"{path}: {text!r}: reported {got}, expected {want}")
            bad += 1
    print(f"{len(PLANTED) - bad} of {len(PLANTED)} planted sources reported as expected")
    return 1 if bad else 0


def main(argv):
    if argv == ["--self-test"]:
        return self_test()
    if not argv:
        print(__doc__)
        return 2
    root = Path(argv[0])
    if len(argv) > 1:
        files = [root / a for a in argv[1:]]
    else:
        files = sorted(p for p in (root / "src").rglob("*") if p.suffix in (".h", ".cpp"))
    texts = {p.relative_to(root).as_posix(): p.read_text(errors="replace") for p in files}
    if len(argv) > 1:  # the headers the files include may declare constants too
        for h in (root / "src").rglob("*.h"):
            texts.setdefault(h.relative_to(root).as_posix(), None)
    constants = {}
    for rel, text in texts.items():
        if rel in LAYOUT_HEADERS:
            continue
        text = text if text is not None else (root / rel).read_text(errors="replace")
        spaces = []
        for n, code in enumerate(code_lines(text), 1):
            o = re.match(r"\s*namespace\s+(\w+)\s*\{", code)
            if o:
                spaces.append(o.group(1))
            elif re.match(r"\}\s*$", code) and spaces and text.split("\n")[n - 1].startswith("}  // namespace"):
                spaces.pop()
            m = CONSTANT.match(code)
            if m and "0x" in m.group(2):
                inner = [x for x in spaces if x != "kova"]
                key = f"{inner[-1]}::{m.group(1)}" if inner else m.group(1)
                constants.setdefault(key, (rel, n))
    found, flagged = [], {}
    for rel, text in texts.items():
        if text is not None:
            found += [(rel, n, kind, what) for n, kind, what in check_file(rel, text, constants, flagged)]
    for (rel, n), name in flagged.items():
        found.append((rel, n, "flag", f"{name}: a flag bit is declared in core/workspace.h or core/records.h"))
    total, kinds = 0, {}
    for rel, n, kind, what in sorted(found):
        print(f"{rel}:{n}: {kind}: {what}")
        total += 1
        kinds[kind] = kinds.get(kind, 0) + 1
    if total:
        print(f"{total} numbers where names belong ({', '.join(f'{k} {v}' for k, v in sorted(kinds.items()))})")
        return 1
    print(f"{len(files)} files use offsets, flag bits and codes by name")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
