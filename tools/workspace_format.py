#!/usr/bin/env python3
"""Writes the layout tables of docs/workspace-format.md from the declarations.

The header, the records that live in the workspace block and the bits of
their flag bytes are declared once, in src/core/workspace.h and
src/core/records.h: a packed struct per record (each field's trailing
comment starts with its offset) and a namespace of constants per flag byte.
Each table of the document that is generated follows a marker line

    <!-- generated: struct NAME -->     offset, width, name and meaning
    <!-- generated: bits NAMESPACE -->  bit, names and meaning

and runs to the first line that is not a table row. The meaning of a field
is its `///` comment, or else the text of its trailing comment after the
offset; fields named r<offset> (or e<n>, the tag bytes of an entry) without
either are "reserved". The meaning of a bit is the trailing comment of its
constants (constants of one value share a row); constants that are not a
single bit (masks, counts) are left out.

usage: workspace_format.py [--write] SOURCE_DIR
  Compares the document with what the declarations give (exit 1 and a diff
  when they differ); with --write rewrites its generated tables instead.
"""
import difflib
import re
import sys
from pathlib import Path

SOURCES = ["src/core/workspace.h", "src/core/records.h"]
DOCUMENT = "docs/workspace-format.md"

SIZES = {"uint8_t": 1, "int8_t": 1, "uint16_t": 2, "int16_t": 2, "uint32_t": 4, "int32_t": 4,
         "double": 8, "flt80": 10, "stack": 6, "argctl": 44}
SCALAR = {"uint8_t": "u8", "int8_t": "i8", "uint16_t": "u16", "int16_t": "i16", "uint32_t": "u32",
          "int32_t": "i32", "double": "f64", "flt80": "flt80"}
BITS_WIDTH = {"uint8_t": 2, "uint16_t": 4, "uint32_t": 0}

FIELD = re.compile(r"^\s*(\w+)\s+(\w+)(?:\[(\d+)\])?;\s*(?://\s*(\d+)\s*(.*))?$")
MARKER = re.compile(r"^<!-- generated: (struct|bits) (\w+) -->$")


class LayoutError(Exception):
    pass


def structs(text, where):
    """name -> list of (offset, width, field, meaning)."""
    out = {}
    for m in re.finditer(r"struct \[\[gnu::packed\]\] (\w+) \{\n(.*?)\n\};", text, re.S):
        name, rows, offset, doc = m.group(1), [], 0, []
        for line in m.group(2).split("\n"):
            stripped = line.strip()
            if stripped.startswith("///"):
                doc.append(stripped[3:].strip())
                continue
            f = FIELD.match(line)
            if not f:
                doc = []
                continue
            typ, field, dim, declared, note = f.groups()
            if typ not in SIZES:
                raise LayoutError(f"{where}: {name}::{field}: unknown type {typ}")
            if declared is not None and int(declared) != offset:
                raise LayoutError(f"{where}: {name}::{field} is at {offset}, its comment says {declared}")
            count = int(dim) if dim else 1
            if dim is None:
                width = SCALAR.get(typ, f"{SIZES[typ]} bytes")
            elif typ in ("uint8_t", "int8_t"):
                width = f"{count} bytes"
            elif count == 1:
                width = f"{SCALAR[typ]} each"
            else:
                width = f"{count} × {SCALAR[typ]}"
            meaning = " ".join(doc) or (note or "").strip()
            if not meaning and re.fullmatch(r"[re]\d+", field):
                meaning = "reserved"
            rows.append((offset, width, field, meaning))
            offset += SIZES[typ] * count
            doc = []
        out[name] = rows
    return out


def bit_sets(text):
    """namespace -> list of (value, type, constant, meaning)."""
    out = {}
    for m in re.finditer(r"^namespace (?!kova\b)(\w+) \{\n(.*?)^\}  // namespace \1$", text, re.S | re.M):
        rows = []
        for c in re.finditer(r"^constexpr (uint8_t|uint16_t|uint32_t) (\w+) = (0x[0-9A-Fa-f]+)u?;(?:\s*//\s*(.*))?$",
                             m.group(2), re.M):
            value = int(c.group(3), 16)
            if value and value & (value - 1) == 0:
                rows.append((value, c.group(1), c.group(2), (c.group(4) or "").strip()))
        if rows:
            out[m.group(1)] = rows
    return out


def struct_table(rows):
    lines = ["| offset | width | name in code | meaning |", "|---|---|---|---|"]
    for offset, width, field, meaning in rows:
        lines.append(f"| {offset} | {width} | `{field}` | {meaning} |")
    return lines


def bits_table(namespace, rows):
    lines = ["| bit | name in code | meaning |", "|---|---|---|"]
    values = sorted({r[0] for r in rows})
    for v in values:
        same = [r for r in rows if r[0] == v]
        digits = BITS_WIDTH[same[0][1]]
        bit = f"0x{v:0{digits}X}" if digits else f"0x{v:X}"
        names = ", ".join(f"`{namespace}::{r[2]}`" for r in same)
        meaning = "; ".join(r[3] for r in same if r[3])
        lines.append(f"| {bit} | {names} | {meaning} |")
    return lines


def generate(root, document):
    records, bits = {}, {}
    for s in SOURCES:
        t = (root / s).read_text()
        records.update(structs(t, s))
        bits.update(bit_sets(t))
    lines, out, i = document.split("\n"), [], 0
    while i < len(lines):
        out.append(lines[i])
        m = MARKER.match(lines[i])
        i += 1
        if not m:
            continue
        kind, name = m.groups()
        if kind == "struct":
            if name not in records:
                raise LayoutError(f"{DOCUMENT}: no packed struct {name} in {', '.join(SOURCES)}")
            out.extend(struct_table(records[name]))
        else:
            if name not in bits:
                raise LayoutError(f"{DOCUMENT}: no bit namespace {name} in {', '.join(SOURCES)}")
            out.extend(bits_table(name, bits[name]))
        while i < len(lines) and lines[i].startswith("|"):
            i += 1
    return "\n".join(out)


def main(argv):
    write = "--write" in argv
    args = [a for a in argv if a != "--write"]
    if len(args) != 1:
        print(__doc__)
        return 2
    root = Path(args[0])
    path = root / DOCUMENT
    have = path.read_text()
    try:
        want = generate(root, have)
    except LayoutError as e:
        print(e)
        return 2
    if write:
        if want != have:
            path.write_text(want)
            print(f"{DOCUMENT} rewritten")
        return 0
    if want != have:
        sys.stdout.writelines(difflib.unified_diff(have.splitlines(True), want.splitlines(True),
                                                   f"{DOCUMENT} (committed)", f"{DOCUMENT} (from the declarations)"))
        print(f"\n{DOCUMENT} differs from the declarations: run tools/workspace_format.py --write .")
        return 1
    print(f"{DOCUMENT} agrees with the declarations")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
