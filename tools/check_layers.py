#!/usr/bin/env python3
"""Checks that the libraries of src/ use one another one way.

Each library may use itself and the libraries below it, as the build links
them (USES below, the same table as docs/architecture.md's). Two checks:

  includes  every `#include "dir/.../file.h"` of a source file under src/
            names a header of the file's own library or of one it may use;
  symbols   every symbol a library's archive uses is defined in the library
            itself or in one it may use, or comes from outside the project
            (the C++ runtime, libedit, Qt): a use of a symbol that only a
            library above defines is a call up the layers, and must go
            through a hook instead.

usage: check_layers.py BUILD_DIR [SOURCE_DIR]
           both checks (SOURCE_DIR: the tree this script is in)
       check_layers.py --includes SOURCE_DIR
           the include check only
       check_layers.py --self-test
           plants an upward include in a small tree and checks it is found
"""
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# Each library, the folder under src/ that is exactly its sources, and the libraries it
# uses directly. `app` and `ide_app` are the two binaries (kova, kova-ide); `drivers` is
# the database drivers' support library and modules.
# `gui` is the windows' module kova loads when a session first needs windows.
LIBRARIES = {
    # name: (folder, what it uses directly)
    "host": ("host", []),
    "core": ("core", ["host"]),
    "marshal": ("marshal", ["core", "host"]),
    "processors": ("processors", ["core", "host", "marshal"]),
    "scalar": ("scalar", ["core"]),
    "structural": ("structural", ["core", "scalar"]),
    "commands": ("commands", ["core"]),
    "format": ("format", ["core", "scalar", "commands"]),
    "files": ("files", ["core", "scalar", "structural", "format", "commands", "marshal"]),
    "sysfn": ("sysfn", ["core", "scalar", "structural", "format", "commands", "files"]),
    "eval": ("eval", ["core", "scalar", "structural", "format", "sysfn", "commands", "files", "processors",
                      "marshal"]),
    # The evaluator's libraries above it reach down; it calls up through its tables of calls.
    "operators": ("operators", ["eval"]),
    "functions": ("functions", ["operators", "eval"]),
    "objects": ("objects", ["functions", "operators", "eval"]),
    "session": ("session", ["objects", "functions", "operators", "eval"]),
    "task": ("task", ["session", "marshal", "core", "host"]),
    "link": ("link", ["task", "session", "files", "marshal", "commands", "core", "host"]),
    "wi_core": ("wi/core", ["task", "marshal", "core", "host"]),
    "wi_controls": ("wi/controls", ["wi_core"]),
    "wi_draw": ("wi/draw", ["wi_controls", "marshal", "widgets_controls", "widgets_core", "platform"]),
    "wi_charts": ("wi/charts", ["wi_qt", "wi_draw", "wi_controls", "marshal", "widgets_controls", "widgets_core", "platform"]),
    "wi_qt": ("wi/qt", ["wi_draw", "wi_controls", "widgets_text", "widgets_controls", "widgets_core", "platform"]),
    # The ⎕WI Grid and its string grid, on the widgets' side.
    "wi_grid": ("wi/grid", ["wi_qt", "wi_controls", "marshal", "widgets_text", "widgets_controls", "widgets_core",
                            "platform"]),
    "drivers": ("drivers", []),
    # The network clients and the network's window objects.
    "net": ("net", []),
    # Mail on the network clients, reading attached files through the host layer.
    "net_mail": ("net/mail", ["net", "host"]),
    "wi_net": ("wi/net", ["wi_controls", "wi_core", "net", "net_mail", "link", "marshal", "task", "core", "host"]),
    "app": ("app", ["session", "task", "link", "wi_controls", "wi_net"]),
    "platform": ("platform", ["host"]),
    "widgets_core": ("widgets/core", ["host", "platform"]),
    "widgets_controls": ("widgets/controls", ["widgets_core", "platform"]),
    "widgets_text": ("widgets/text", ["widgets_controls", "platform"]),
    "wi_host": ("wi/host", ["task", "sysfn", "files", "session", "wi_qt", "platform", "core", "host"]),
    "gui": ("gui", ["wi_charts", "wi_grid", "wi_qt", "wi_host", "widgets_controls", "platform", "host"]),
    "ide_shell": ("ide/shell", ["widgets_text", "widgets_controls", "platform", "host", "session", "task", "link",
                                "wi_controls", "wi_qt", "wi_grid", "wi_host", "wi_charts", "wi_net"]),
    "ide_editors": ("ide/editors", ["ide_shell", "marshal"]),
    "ide_tools": ("ide/tools", ["ide_editors", "marshal", "wi_charts"]),
    "ide_app": ("ide", ["ide_shell", "ide_editors", "ide_tools"]),
}

# The Image objects over the image library, on the windows' side.
LIBRARIES["wi_image"] = ("wi/image", ["wi_draw", "wi_controls", "wi_core", "widgets_controls", "widgets_core",
                                      "platform", "marshal", "core", "host"])
for _user in ("gui", "ide_shell"):
    LIBRARIES[_user][1].append("wi_image")

# The Browser object over the web engine, on the windows' side.
LIBRARIES["wi_browser"] = ("wi/browser", ["wi_qt", "wi_controls", "wi_core", "widgets_controls", "widgets_core",
                                          "platform", "marshal", "core", "host"])
for _user in ("gui", "ide_shell"):
    LIBRARIES[_user][1].append("wi_browser")

# The libraries whose archives the symbol check reads (the binaries and the driver
# modules have none of their own).
ARCHIVES = [n for n in LIBRARIES if n not in ("app", "ide_app", "drivers", "gui")]

USES = {n: uses for n, (_, uses) in LIBRARIES.items()}

# Headers that need nothing of their library, which any library may include.
HEADER_ONLY = {"core/byte_order.h", "gui/gui_module.h"}

# Includes up the layers that stand: the commands' checks of a saved image read the
# evaluator's record constants and walk its state indicator with the evaluator's own inline
# walk (the defined function's header and flags, the frames, the token line's codes, the
# count of system names), so that a loaded image is judged by the very layout the
# evaluator runs on. They are headers only: the symbol check holds for them. Each is a
# file and the header it includes; any other upward include is a fault.
KNOWN = {
    ("commands/workspace_checks.cpp", "functions/definition_mode.h"),
    ("commands/workspace_checks.cpp", "eval/function_call.h"),
    ("commands/workspace_checks.cpp", "eval/state_indicator.h"),
    ("commands/workspace_checks.cpp", "eval/tokeniser.h"),
    ("commands/workspace_checks.cpp", "sysfn/system_names.h"),
}


def closure(name, uses=USES):
    seen, todo = set(), [name]
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(uses[n])
    return seen


def library_of(rel, libraries=LIBRARIES):
    """The library of a path under src/ (as a posix string): the longest folder that holds
    the file itself (not a subfolder of it, which is a library of its own)."""
    folder = rel.rsplit("/", 1)[0] if "/" in rel else ""
    for n, (f, _) in libraries.items():
        if f == folder:
            return n
    return None


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def check_includes(src_root, libraries=LIBRARIES, known=KNOWN):
    """The faults of the include check over SOURCE_DIR/src, one line each."""
    src = Path(src_root) / "src"
    uses = {n: u for n, (_, u) in libraries.items()}
    faults, seen = [], set()
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp", ".def"))
    for p in files:
        rel = p.relative_to(src).as_posix()
        lib = library_of(rel, libraries)
        if lib is None:
            faults.append(f"src/{rel}: in no library's folder")
            continue
        allowed = closure(lib, uses)
        for m in INCLUDE.finditer(p.read_text(errors="replace")):
            target = m.group(1)
            if "/" not in target or not (src / target).exists():
                continue  # a file of the same folder, or a header from outside src/
            if target in HEADER_ONLY or (rel, target) in known:
                seen.add((rel, target))
                continue
            to = library_of(target, libraries)
            if to is not None and to not in allowed:
                line = p.read_text(errors="replace").count("\n", 0, m.start()) + 1
                faults.append(f"src/{rel}:{line}: kova_{lib} includes {target} of kova_{to}")
    for rel, target in sorted(set(known) - seen):
        faults.append(f"src/{rel} no longer includes {target}: its exception goes")
    return faults, len(files)


def symbols(archive):
    out = subprocess.run(["nm", "-C", "--defined-only", "-g", str(archive)],
                         capture_output=True, text=True, check=True).stdout
    defined = {line.split(" ", 2)[2] for line in out.splitlines()
               if line.count(" ") >= 2 and line.split(" ")[1] not in "UwvV"}
    out = subprocess.run(["nm", "-C", "-u", str(archive)],
                         capture_output=True, text=True, check=True).stdout
    used = {line.strip().split(" ", 1)[1] for line in out.splitlines() if line.strip().startswith("U ")}
    return defined, used


def check_symbols(build):
    build = Path(build)
    table, faults = {}, []
    for n in ARCHIVES:
        # Where the build puts it: the folder's, or its parent's (src/wi/ builds both of its
        # folders' libraries).
        found = sorted((build / "src").rglob(f"libkova_{n}.a"))
        if len(found) != 1:
            faults.append(f"libkova_{n}.a: {len(found)} archives under {build / 'src'}")
            continue
        table[n] = symbols(found[0])
    owner = {}
    for n, (defined, _) in table.items():
        for s in defined:
            owner.setdefault(s, set()).add(n)
    for n, (defined, used) in table.items():
        allowed = closure(n)
        for s in sorted(used - defined):
            where = owner.get(s)
            if where and not (where & allowed):
                faults.append(f"kova_{n} uses {s}, defined in {', '.join('kova_' + w for w in sorted(where))}")
    return faults, len(table)


def self_test():
    """An upward include, a sideways one and a file outside every library's folder are
    found in a small tree; the same tree without them passes."""
    libraries = {
        "low": ("low", []),
        "mid": ("mid", ["low"]),
        "side": ("side", ["low"]),
        "top": ("top/inner", ["mid"]),
    }
    sound = {
        "src/low/a.h": "#pragma once\n",
        "src/low/a.cpp": '#include "low/a.h"\n#include <vector>\n',
        "src/mid/b.h": '#pragma once\n#include "low/a.h"\n',
        "src/mid/b.cpp": '#include "b.h"\n#include "mid/b.h"\n',
        "src/side/c.h": "#pragma once\n",
        "src/top/inner/d.cpp": '#include "mid/b.h"\n#include "low/a.h"\n',
    }
    planted = {
        "src/low/a.cpp": '#include "low/a.h"\n#include "mid/b.h"\n',  # up
        "src/mid/b.cpp": '#include "side/c.h"\n',  # sideways
        "src/top/stray.cpp": "",  # in no library's folder
    }
    expected = [
        "src/low/a.cpp:2: kova_low includes mid/b.h of kova_mid",
        "src/mid/b.cpp:1: kova_mid includes side/c.h of kova_side",
        "src/top/stray.cpp: in no library's folder",
    ]
    ok = True
    for files, want in ((sound, []), ({**sound, **planted}, expected)):
        with tempfile.TemporaryDirectory() as d:
            for rel, text in files.items():
                (Path(d) / rel).parent.mkdir(parents=True, exist_ok=True)
                (Path(d) / rel).write_text(text)
            got, _ = check_includes(d, libraries, known=set())
        if sorted(got) != sorted(want):
            print(f"self-test: expected {want}, got {got}")
            ok = False
    # Every library uses only libraries of the table, and no library uses itself again
    # through the others.
    for n, (_, uses) in LIBRARIES.items():
        for u in uses:
            if u not in LIBRARIES:
                print(f"self-test: {n} uses {u}, which is no library")
                ok = False
            elif n in closure(u):
                print(f"self-test: {n} and {u} use each other")
                ok = False
    if ok:
        print("the include check finds the planted faults")
    return 0 if ok else 1


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) == 3 and argv[1] == "--includes":
        faults, count = check_includes(argv[2])
        done = f"{count} files include one way"
    else:
        source = argv[2] if len(argv) > 2 else Path(__file__).resolve().parent.parent
        faults, count = check_includes(source)
        symbol_faults, libs = check_symbols(argv[1])
        faults += symbol_faults
        done = f"{count} files include one way; {libs} libraries link one way"
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} uses up the layers")
        return 1
    print(done)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
