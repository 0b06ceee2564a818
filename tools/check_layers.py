#!/usr/bin/env python3
"""Checks that the interpreter's libraries link one way.

Every symbol a library uses must be defined in the library itself or in a
library below it (as src/CMakeLists.txt links them), or come from outside
the project (the C++ runtime, libedit, Qt). A use of a symbol that only a
library above defines is a call up the layers: it must go through a hook
instead.

usage: check_layers.py BUILD_DIR
"""
import subprocess
import sys
from pathlib import Path

# Each library and the libraries directly below it.
BELOW = {
    "host": [],
    "core": ["host"],
    "marshal": ["core", "host"],
    "processors": ["core", "host", "marshal"],
    "scalar": ["core"],
    "structural": ["core", "scalar"],
    "commands": ["core"],
    "files": ["core", "scalar", "structural", "format", "commands", "marshal"],
    "sysfn": ["core", "scalar", "structural", "format", "commands", "files"],
    "format": ["core", "scalar", "commands"],
    "eval": ["core", "scalar", "structural", "format", "sysfn", "commands", "files", "processors"],
    "task": ["eval", "marshal", "core", "host"],
    "link": ["task", "eval", "files", "marshal", "commands", "core", "host"],
    "wi_core": ["task", "marshal", "core", "host"],
    "wi_controls": ["wi_core"],
    "wi_qt": ["wi_controls"],
}

# Libraries of a folder of their own below src/ (the rest: src/<name>/).
FOLDER = {"wi_core": "wi", "wi_controls": "wi", "wi_qt": "wi/qt"}


def closure(name):
    seen, todo = set(), [name]
    while todo:
        n = todo.pop()
        if n not in seen:
            seen.add(n)
            todo.extend(BELOW[n])
    return seen


def symbols(archive):
    out = subprocess.run(["nm", "-C", "--defined-only", "-g", str(archive)],
                         capture_output=True, text=True, check=True).stdout
    defined = {line.split(" ", 2)[2] for line in out.splitlines()
               if line.count(" ") >= 2 and line.split(" ")[1] not in "UwvV"}
    out = subprocess.run(["nm", "-C", "-u", str(archive)],
                         capture_output=True, text=True, check=True).stdout
    used = {line.strip().split(" ", 1)[1] for line in out.splitlines() if line.strip().startswith("U ")}
    return defined, used


def main():
    build = Path(sys.argv[1])
    libs = {n: build / "src" / FOLDER.get(n, n) / f"libkova_{n}.a" for n in BELOW}
    table = {}
    for n, path in libs.items():
        if not path.exists():
            print(f"missing {path}")
            return 1
        table[n] = symbols(path)
    owner = {}
    for n, (defined, _) in table.items():
        for s in defined:
            owner.setdefault(s, set()).add(n)
    faults = 0
    for n, (defined, used) in table.items():
        allowed = closure(n)
        for s in sorted(used - defined):
            where = owner.get(s)
            if where and not (where & allowed):
                print(f"kova_{n} uses {s}, defined in {', '.join('kova_' + w for w in sorted(where))}")
                faults += 1
    if faults:
        print(f"{faults} calls up the layers")
        return 1
    print(f"{len(table)} libraries link one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
