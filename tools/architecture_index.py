#!/usr/bin/env python3
"""Writes the generated parts of docs/architecture.md from the sources.

Two parts of the document are generated, each after a marker line and up to
the next `<!-- end generated -->`:

    <!-- generated: libraries -->  the table of libraries: folder, library,
                                   what it holds, what it may use (the uses
                                   are tools/check_layers.py's, which the
                                   `layers` test holds the code to)
    <!-- generated: index -->      "where is X": the file of every system
                                   function and variable, system command,
                                   primitive and control keyword, and of the
                                   named features below

The index is read from the lists the code dispatches on: the system names
(src/sysfn/system_names.def) with the function or slot that serves each
handler code, the ten system variables (`sysv::` of
src/core/system_variable_store.h), the command table (src/commands/command_table.cpp)
with the dispatch of its handler codes (src/session/system_commands.cpp), the
primitives (src/core/primitives.def) and the control keywords
(src/core/token_format.cpp). A name's file is the file that defines the
function serving it; a function defined in more than one file, or none, stops
the tool until OVERRIDES says which.

usage: architecture_index.py [--write] SOURCE_DIR
  Compares the document with what the sources give (exit 1 and a diff when
  they differ); with --write rewrites its generated parts instead.
       architecture_index.py --must-show SOURCE_DIR
  Checks that the document's index names the expected file for each of the
  features a newcomer looks for first (MUST_SHOW).
"""
import difflib
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_layers import LIBRARIES, USES  # noqa: E402

DOCUMENT = "docs/architecture.md"
END = "<!-- end generated -->"

# What each library holds, in a line.
HOLDS = {
    "host": "character sets and translation, terminal codes, host files, clock, fonts, settings, regular expressions, library loading",
    "core": "the workspace block and its header, heap, symbol table, value stack, records, errors, the supervisor entry points, the code lists (primitives, symbol kinds, errors, screen codes)",
    "marshal": "reading and building arrays for code outside the evaluator, variable details",
    "processors": "auxiliary processors and shared variables",
    "scalar": "scalar primitives: dispatch, element kernels and loops, extended precision, encode and decode, roll and deal, matrix divide",
    "structural": "structural primitives: shape, enclose, disclose, catenate, compress, search, grade, take and drop, rotate, pick, indexing and indexed assignment",
    "commands": "the system-command table and its line scanning, libraries, sequential files, the workspace file, transfer files, packaged workspaces",
    "format": "display of simple and nested arrays, the session output, ⍕ and format by example, ⎕FMT, picture format, function listing",
    "files": "component files, native files, ⎕F, interchange (CSV, SLK, HTML, text)",
    "sysfn": "the system-name table and its dispatch, and the system functions that need no evaluator",
    "eval": "the evaluator: tokeniser, the line's modes, application, strands, assignment, the operator framework and the binding of operators, calls of defined functions and operators, the state indicator, line ends, control structures, branching, ⍎ and the error handler, system variables; its tables of calls into the libraries above",
    "operators": "each, reduce and N-wise reduce, scan, inner and outer product, identity items",
    "functions": "defining functions and operators: headers, ⎕FX and ⎕EX, the ∇ editor, ⎕OV, naming and erasing, ⎕TF",
    "objects": "classes, instances and ⎕NEW, dot notation, the object system names, ⎕IC, external objects, ⎕WE and the window objects' properties",
    "session": "the session loop, system commands, )COPY, )IN and )OUT, name listings and name commands, ⎕NA and external calls, the host channel, the front end's access, the interpreter's start",
    "task": "interpreter tasks on fibers, the console front end, the session entry both binaries start",
    "link": "the front-end link over TCP: packets, handshake, the remote task and the server",
    "wi_core": "the window-object (⎕WI) model: classes, properties, events, the System object and its queue",
    "wi_controls": "the window-object classes (Form, Button, Label, …)",
    "drivers": "the ⎕SQL drivers (SQLite, PostgreSQL), loaded as modules",
    "net": "the network clients' layer: Base64, connections with polled waits, the HTTP client",
    # Mail.
    "net_mail": "mail: the outgoing message with its MIME parts and attached files, the SMTP sender; the POP3 retriever and the digest of incoming messages with their attachments saved",
    "wi_net": "the network's window objects served on the task's side: HTTPClient, Socket, Sendmail and Getmail, and the sockets' event poll",
    "app": "the `kova` binary: options, settings, the console session, loading the windows' module",
    "wi_charts": "the chart engine, a custom-drawn chart control with its series, scale, layout, axes and painters, and the Chart and Series window objects over it",
    "wi_net": "the window objects that need no widget: the APL object, whose child interpreters run in this process or over the link",
    "wi_draw": "the Draw method's interpreter: drawing commands on a window object's canvas, kept in a retained list with their groups and drawn again at every paint",
    "wi_qt": "the window objects' widgets: the backend on the widget framework behind Form, Dialog, Document, Button, Check, Option and Label",
    "wi_grid": "the ⎕WI Grid: its object class and the string grid whose cells carry numbers, formats and attributes",
    "wi_host": "the host channel's devices on the windowing side: the clipboard's flavours and arrays, and the table the channel reaches them through",
    "gui": "the windows' module `kova` loads when a session first needs windows: the application objects, the hidden main form, the window objects' widgets installed, the event loop that then drives the session",
    "platform": "our layer over Qt 6: panes, views, windows, events, drawing, pictures, printing",
    "widgets_core": "the widget framework's value classes: strings, properties, components, lists, ini files",
    "widgets_controls": "the framework's controls, forms, the application object, list boxes, menus, message box, file dialogs",
    "widgets_text": "the multi-style text engine, the rich-edit control and its gutter, the grids",
    "ide_shell": "the desktop's application object, session and development windows, keys and menus",
    "ide_editors": "the desktop's editors: lexer, function editor, array editor",
    "ide_tools": "the desktop's debugging tools: debug, watch and display windows, stopped and breakpoints dialogs, workspace search, preferences",
    "ide_app": "the `kova-ide` binary",
}
# The Image objects.
HOLDS["wi_image"] = "the Image objects: the image library's binding, loaded by name, and the Image class with its transforms"
HOLDS["wi_browser"] = "the Browser object: the web view over the toolkit's web engine, the control that keeps it over its rectangle, and the Browser class"

# The library names as the build knows them.
TARGET = {"gui": "kova_gui (module in `build/lib/`)", "app": "kova", "ide_app": "kova-ide", "drivers": "kova_sqlite, kova_pg"}

# Features with no row of a list, by the name a newcomer looks for.
FEATURES = [
    ("the tokeniser", "eval/tokeniser.cpp"),
    ("the evaluator (the line's modes)", "eval/evaluator.cpp"),
    ("application of a function", "eval/apply.cpp"),
    ("strands", "eval/strands.cpp"),
    ("assignment", "eval/assignment.cpp"),
    ("selective assignment", "eval/selective_assignment.cpp"),
    ("each (¨)", "operators/each.cpp"),
    ("reduce (/ ⌿)", "operators/reduce.cpp"),
    ("scan (\\ ⍀)", "operators/scan.cpp"),
    ("inner product (f.g)", "operators/inner_product.cpp"),
    ("outer product (∘.f)", "operators/outer_product.cpp"),
    ("the operator framework", "eval/operator_framework.cpp"),
    ("the axis operator ([K])", "eval/axis_operator.cpp"),
    ("defined-function calls", "eval/function_call.cpp"),
    ("defined operators", "eval/user_operators.cpp"),
    ("function headers", "functions/function_header.cpp"),
    ("the state indicator", "eval/state_indicator.cpp"),
    ("branching (→)", "eval/branch.cpp"),
    ("the ∇ editor (definition mode)", "functions/definition_mode.cpp"),
    ("error handling and traps", "eval/error_handler.cpp"),
    ("error messages and the caret line", "eval/error_report.cpp"),
    ("the session loop (immediate execution)", "session/immediate.cpp"),
    ("the interpreter's start and )CLEAR", "session/interpreter_start.cpp"),
    ("the hooks the evaluator fills at start", "eval/eval_hooks.h"),
    ("the evaluator's calls into the libraries above it", "eval/layer_calls.h"),
    ("classes (:Class … :EndClass)", "objects/class_definition.cpp"),
    ("dot notation", "objects/dot_notation.cpp"),
    ("instances and ⎕NEW", "objects/objects.cpp"),
    ("external objects", "objects/external_objects.cpp"),
    ("external calls (⎕NA's call)", "session/external_call.cpp"),
    ("the host channel (logical unit 1000)", "session/host_channel.cpp"),
    ("the workspace header and block", "core/workspace.h"),
    ("the records of the block", "core/records.h"),
    ("the heap", "core/heap.cpp"),
    ("the symbol table", "core/symbol_table.cpp"),
    ("the error codes and messages", "core/errors.def"),
    ("the workspace file (save and load)", "commands/workspace_file.cpp"),
    ("transfer files ()IN, )OUT)", "commands/transfer_file.cpp"),
    ("component files", "files/cf_components.cpp"),
    ("native files", "files/native_functions.cpp"),
    ("the session output", "format/session_output.cpp"),
    ("number display", "format/number_format.cpp"),
    ("the character sets", "host/charset.cpp"),
    ("the settings file", "host/settings.cpp"),
    ("interpreter tasks and fibers", "task/apl_task.cpp"),
    ("the console front end", "task/console_task.cpp"),
    ("the link handshake", "link/link_handshake.cpp"),
    ("the link's packets", "link/link_packet.cpp"),
    ("the server task (kova --serve)", "link/apl_task_server.cpp"),
    ("the remote task (kova -host)", "link/apl_task_remote.cpp"),
    ("window-object classes, properties and events", "wi/core/qwi_classes.def"),
    ("the window-object System object", "wi/core/qwi_system.cpp"),
    ("a list box", "widgets/controls/list_box.cpp"),
    ("a message box", "widgets/controls/message_box.cpp"),
    ("the file dialogs", "widgets/controls/file_dialogs.cpp"),
    ("the rich-edit control", "widgets/text/rich_edit.cpp"),
    ("the string grid", "widgets/text/string_grid.cpp"),
    ("the text engine", "widgets/text/text_model.cpp"),
    ("windows and panes", "platform/window.cpp"),
    ("the desktop's application object", "ide/shell/app.cpp"),
    ("the session window", "ide/shell/session_win.cpp"),
    ("the function editor's lexer", "ide/shell/apl_lexer.cpp"),
]

# The features a newcomer looks for first, and the file the index must name for each.
# (the index's row, the form when the row names one file per form, the file).
MUST_SHOW = [
    ("⎕FREAD", None, "files/quad_f.cpp"),
    (")SAVE", "with argument", "commands/workspace_commands.cpp"),
    (":For", None, "eval/control_structures.cpp"),
    ("⍋", None, "structural/grade.cpp"),
    ("⍕", "dyadic", "format/format_primitive.cpp"),
    ("⎕NEW", None, "objects/objects.cpp"),
    ("the link handshake", None, "link/link_handshake.cpp"),
    ("a list box", None, "widgets/controls/list_box.cpp"),
    ("⎕FX", None, "functions/fix_definition.cpp"),
    ("⎕FMT", None, "format/quad_fmt.cpp"),
    (")COPY", "with argument", "session/copy_command.cpp"),
    ("⎕IO", None, "eval/system_variables.cpp"),
]

# Functions the definition search cannot place by itself: name -> file.
OVERRIDES = {
    "drop": "structural/take_drop.cpp",  # ↓; )DROP is wscmd::drop
}

# Handler codes that are no function of the name (the dispatch answers them).
NO_FUNCTION = {"nonce", "valence", "no_function", "synter"}


class IndexError_(Exception):
    pass


def read(src, rel):
    return (src / "src" / rel).read_text(errors="replace")


# --- Where a function is defined --------------------------------------------------------------

DEFINITION = re.compile(
    r"^(?:template\s*<[^>]*>\s*)?(?:[A-Za-z_][\w:<>,*&\[\]]*\s+)+[*&]*(?:(\w+)::)?(\w+)\s*\(", re.M)


SRC = Path("src")


def definitions(src):
    """name -> set of files (under src/) that define a function of that name at file level."""
    global SRC
    SRC = src / "src"
    out = {}
    for p in sorted((src / "src").rglob("*.cpp")) + sorted((src / "src").rglob("*.h")):
        rel = p.relative_to(src / "src").as_posix()
        text = p.read_text(errors="replace")
        for m in DEFINITION.finditer(text):
            if m.group(0).split()[0] in ("return", "else", "case", "delete", "new", "throw", "using", "typedef"):
                continue
            # A definition: the parameter list closes and a body opens before any `;`.
            depth, i = 1, m.end()
            while i < len(text) and depth:
                depth += {"(": 1, ")": -1}.get(text[i], 0)
                i += 1
            rest = text[i:i + 200]
            body = re.match(r"\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:->\s*[\w:<>]+\s*)?\{", rest)
            if body:
                for name in {m.group(2), f"{m.group(1)}::{m.group(2)}" if m.group(1) else None} - {None}:
                    out.setdefault(name, set()).add(rel)
    # A function of a namespace block is found by its qualified name too.
    for p in sorted((src / "src").rglob("*.cpp")):
        rel = p.relative_to(src / "src").as_posix()
        for ns in re.findall(r"^namespace (?:kova::)?(\w+) \{", p.read_text(errors="replace"), re.M):
            for name, files in list(out.items()):
                if "::" not in name and rel in files:
                    out.setdefault(f"{ns}::{name}", set()).add(rel)
    return out


def file_of(fn, defs):
    if fn in OVERRIDES:
        return OVERRIDES[fn]
    files = defs.get(fn, set())
    cpp = {f for f in files if f.endswith(".cpp")}
    files = cpp or files
    if len(files) > 1:
        # Functions of one name local to several files: the one its file's header declares.
        bare = fn.split("::")[-1]
        declared = {f for f in files if (SRC / f).with_suffix(".h").exists() and
                    re.search(rf"\b{bare}\s*\(", (SRC / f).with_suffix(".h").read_text(errors="replace"))}
        files = declared or files
    if len(files) != 1:
        raise IndexError_(f"`{fn}` is defined in {sorted(files) or 'no file'}: say which in OVERRIDES")
    return next(iter(files))


# --- The lists ----------------------------------------------------------------------------------

def system_names(src, defs):
    """(text, [(form, file)]) of every system function and niladic value of the list."""
    text = read(src, "sysfn/system_names.def")
    fn = {m[0]: m[1] for m in re.findall(r"^KOVA_SF_FN\((\w+),\s*[^,]+,\s*\w+,\s*(\w+)\)", text, re.M)}
    via = {m[0]: m[1] for m in re.findall(r"^KOVA_SF_VIA\((\w+),\s*[^,]+,\s*\w+,\s*([\w.]+)\)", text, re.M)}
    entered = {m[0]: m[1] for m in re.findall(r"^KOVA_SF_ENTERED\((\w+),\s*[^,]+,\s*(\w+)\)", text, re.M)}
    sources = {p.relative_to(src / "src").as_posix(): p.read_text(errors="replace")
               for p in sorted((src / "src").rglob("*.cpp"))}

    def serving(code):
        if code in fn:
            return file_of(fn[code], defs)
        if code in via:
            # The slot is filled where the function that serves it is: `slot = function;`, or
            # a table of calls filled whole (`table = {...}`).
            slot = via[code]
            for rel, t in sources.items():
                m = re.search(rf"(?<![\w.]){re.escape(slot)}\s*=\s*(\w+)\s*;", t)
                if m:
                    return file_of(m.group(1), defs)
            table = slot.split(".")[0]
            for rel, t in sources.items():
                if re.search(rf"(?<![\w.]){re.escape(table)}\s*=\s*\{{", t):
                    return rel
            raise IndexError_(f"no file fills {slot}")
        if code in entered:
            for rel, t in sources.items():
                m = re.search(rf"enter_sf_\w+\(sfh::{code},\s*(\w+|\[[^{{]*\{{[^}}]*\}})", t)
                if m:
                    called = m.group(1)
                    if called.startswith("["):  # a lambda: the handler it calls
                        calls = [c for c in re.findall(r"(\w+)\(", called) if c.startswith("sf")]
                        return file_of(calls[0], defs) if calls else rel
                    return file_of(called, defs)
            raise IndexError_(f"no file enters {code}")
        return None

    out = []
    for name, label, flags, forms in [
            (m[0], m[1], m[2], m[3:]) for m in re.findall(
                r'^KOVA_SYSNAME\((\w+),\s*"([^"]+)",\s*([^,]+),\s*(\w+),\s*(\w+),\s*(\w+)\)', text, re.M)]:
        places = []
        for form, code in zip(("niladic", "monadic", "dyadic"), forms):
            if code in NO_FUNCTION:
                continue
            f = serving(code)
            if f:
                places.append((form, f))
        out.append((label, places))
    return out


def system_variables(src):
    text = read(src, "core/system_variable_store.h")
    names = re.findall(r"^constexpr uint16_t q(\w+) = \d+;", text, re.M)
    return [(f"⎕{n.upper()}", [("", "eval/system_variables.cpp")]) for n in names]


def commands(src, defs):
    table = read(src, "commands/command_table.cpp")
    dispatch = read(src, "session/system_commands.cpp")
    # hc code -> the statement after its case label (up to its break or return).
    statement = {}
    for m in re.finditer(r"((?:case hc::\w+:\s*)+)(.*?)(?=\bcase hc::|\bdefault:|\n\s*\}\n)", dispatch, re.S):
        for code in re.findall(r"case hc::(\w+):", m.group(1)):
            statement.setdefault(code, m.group(2))
    skip = {"kill_syscmd_output", "std::string", "digit_code", "static_cast"}
    out = []
    for m in re.finditer(r'row\("[^"]*",\s*\w+,\s*([\w:]+),\s*([\w:]+),\s*([\w:]+)\),\s*//\s*\d+\s+(\)\w+)', table):
        codes = [c.split("::")[1] for c in m.group(1, 2, 3) if c.startswith("hc::")]
        places = []
        for code in codes:
            # The function whose outcome the case takes; a case that does its work in
            # place is the dispatch's own.
            call = re.search(r"(?:\b[or]\s*=\s*|return\s+)([\w:]+)\(", statement.get(code, ""))
            f = "session/system_commands.cpp"
            if call and call.group(1) not in skip and (call.group(1) in defs or call.group(1) in OVERRIDES):
                f = file_of(call.group(1), defs)
            form = {"no": "without argument", "arg": "with argument", "list": "with a list"}.get(
                code.rsplit("_", 1)[-1], "")
            places.append((form, f))
        out.append((m.group(4), places))
    return out


def primitives(src, defs):
    text = read(src, "core/primitives.def")
    out = []
    for m in re.finditer(r'^KOVA_(PRIMITIVE|SCALAR)\(\w+,\s*[\w:]+,\s*"((?:[^"\\]|\\.)+)",\s*\w+,\s*(\w+),\s*(\w+)',
                         text, re.M):
        kind, glyph, monadic, dyadic = m.groups()
        glyph = glyph.replace("\\\\", "\\")
        if not glyph.strip():
            continue  # a code of the tables with no glyph of its own
        places = []
        for form, h in (("monadic", monadic), ("dyadic", dyadic)):
            if h in NO_FUNCTION:
                continue
            places.append((form, "scalar/dispatch.cpp" if h == "scalar" else file_of(h, defs)))
        if places:
            out.append((glyph, places))
    return out


def keywords(src, defs):
    text = read(src, "core/token_format.cpp")
    out = []
    for kw in re.findall(r"//\s*\d+\s+(:\w+)\s*$", text, re.M):
        own = f"sc_{kw[1:].lower()}"
        f = file_of(own, defs) if own in defs else file_of("sc_keyword", defs)
        out.append((kw, [("", f)]))
    return out


# --- The document -----------------------------------------------------------------------------

def places_text(places):
    files = []
    for _, f in places:
        if f not in files:
            files.append(f)
    if len(files) == 1:
        return f"`src/{files[0]}`"
    return "; ".join(f"{form}: `src/{f}`" for form, f in places)


def library_table():
    rows = ["| folder | library | what it holds | may use |", "|---|---|---|---|"]
    for n, (folder, uses) in LIBRARIES.items():
        target = TARGET.get(n, f"kova_{n}")
        may = ", ".join(f"`{u}`" for u in uses) or "—"
        rows.append(f"| `src/{folder}/` | `{target}` (`{n}`) | {HOLDS[n]} | {may} |")
    return rows


def index(src):
    defs = definitions(src)
    missing = [f for _, f in FEATURES if not (src / "src" / f).exists()]
    if missing:
        raise IndexError_(f"named features in no file: {missing}")
    parts = []

    def table(title, head, rows):
        parts.append(f"### {title}")
        parts.append("")
        parts.append(f"| {head} | file |")
        parts.append("|---|---|")
        for name, places in rows:
            if places:
                parts.append(f"| {name.replace('|', '&#124;')} | {places_text(places)} |")
        parts.append("")

    table("System functions and values", "name", system_names(src, defs))
    table("System variables", "name", system_variables(src))
    table("System commands", "command", commands(src, defs))
    table("Primitive functions", "glyph", primitives(src, defs))
    table("Control keywords", "keyword", keywords(src, defs))
    table("Named features", "feature", [(n, [("", f)]) for n, f in FEATURES])
    return parts[:-1]


def generated(src, kind):
    return library_table() if kind == "libraries" else index(src)


def regenerate(src, text):
    out, lines, i = [], text.split("\n"), 0
    kinds = []
    while i < len(lines):
        out.append(lines[i])
        m = re.match(r"^<!-- generated: (libraries|index) -->$", lines[i])
        i += 1
        if m:
            kinds.append(m.group(1))
            while i < len(lines) and lines[i] != END:
                i += 1
            if i == len(lines):
                raise IndexError_(f"the {m.group(1)} part has no `{END}`")
            out.extend(generated(src, m.group(1)))
    if sorted(kinds) != ["index", "libraries"]:
        raise IndexError_(f"the document needs one libraries part and one index part, has {kinds}")
    return "\n".join(out)


def named_file(cell, form):
    """The file a cell of the index names for `form` (any form: None)."""
    files = re.findall(r"`src/([^`]+)`", cell)
    if len(files) == 1:
        return files[0]
    if form:
        m = re.search(rf"(?:^|; ){re.escape(form)}: `src/([^`]+)`", cell)
        return m.group(1) if m else None
    return None


def must_show(src):
    """Each feature of MUST_SHOW has a row of the document's index, and the row names its
    file (and the file is there)."""
    text = (src / DOCUMENT).read_text()
    rows = {}
    for line in text.split("\n"):
        cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
        if line.startswith("| ") and len(cells) == 2:
            rows.setdefault(cells[0], cells[1])
    faults = []
    for name, form, expected in MUST_SHOW:
        if name not in rows:
            faults.append(f"{name}: no row of the index")
        elif named_file(rows[name], form) != expected:
            faults.append(f"{name}: the index names {rows[name]}, not {expected}")
        elif not (src / "src" / expected).exists():
            faults.append(f"{name}: src/{expected} is no file")
    for f in faults:
        print(f)
    if not faults:
        print(f"the index names the right file for each of {len(MUST_SHOW)} features")
    return 1 if faults else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--must-show":
        return must_show(Path(argv[2]))
    write = "--write" in argv
    args = [a for a in argv[1:] if a != "--write"]
    if len(args) != 1:
        print(__doc__)
        return 2
    src = Path(args[0])
    text = (src / DOCUMENT).read_text()
    try:
        new = regenerate(src, text)
    except IndexError_ as e:
        print(f"architecture index: {e}")
        return 1
    if write:
        (src / DOCUMENT).write_text(new)
        return 0
    if new != text:
        sys.stdout.writelines(difflib.unified_diff(text.splitlines(True), new.splitlines(True),
                                                   DOCUMENT, DOCUMENT + " (generated)"))
        print(f"\n{DOCUMENT} differs from the sources: run tools/architecture_index.py --write .")
        return 1
    print(f"{DOCUMENT} is as the sources give it")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
