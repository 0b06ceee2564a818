#!/usr/bin/env python3
"""Finds the functions of the interpreter's libraries that nothing calls.

A function defined in one of the libraries below (a global function symbol of
its archive) has a caller when either

  - an object of the build refers to it (a relocation against it, in code or
    in data: a call, a function pointer in a table, a hook, a vtable), other
    than its own body referring to itself, or a symbol of the export list of
    the windows' module (src/app/gui_exports.list) names it; or
  - its name is used in the sources (a call the optimiser inlined, a use in
    an X-macro list), other than where it is declared or defined.

It is reported when it has neither. A function whose only callers are tests or
benchmarks (objects under tests/ or bench/, and uses in those folders) is
reported as called only by tests: it gets its real caller or goes with its
tests, unless it is a seam that only tests can use. The allow-list
(tools/dead_code_allow.txt) names the functions kept on purpose, each with its
reason; an entry that no longer names such a function is reported too, so that
the list does not outlive its reasons.

usage: find_dead_code.py BUILD_DIR [SOURCE_DIR]
           fails (status 1) on a function without any caller, or called
           only by tests, that the allow-list does not name, and on a stale
           allow-list entry
       find_dead_code.py --self-test
           builds a small tree with a planted function that nothing calls
           and one that only a test calls, and checks that they alone are
           the faults
       find_dead_code.py --list BUILD_DIR [SOURCE_DIR]
           prints every function without a caller, and every function called
           only by tests, allowed or not
"""
import os
import re
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from check_layers import closure  # noqa: E402

# The interpreter's libraries: the link and all it uses, as tools/check_layers.py's table has
# them (each is the folder of its name under src/).
LIBRARIES = sorted(closure("link"))

# Sections whose relocations are no use of a function.
NOT_USES = re.compile(r"^\.(debug|eh_frame|note|comment|gnu|stab)")


def run(args):
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def chunks(items, n=200):
    for i in range(0, len(items), n):
        yield items[i:i + n]


def listings(tool, objects):
    """`objdump TOOL` of the objects, a group at a time, as many groups at once as this
    process may use cores; the listings in the objects' order."""
    groups = list(chunks([str(o) for o in objects]))
    workers = max(1, len(os.sched_getaffinity(0)))
    with ThreadPoolExecutor(max_workers=workers) as pool:
        for i in range(0, len(groups), workers):  # a listing is large: a few in memory at a time
            yield from pool.map(lambda g: run(["objdump", tool, *g]), groups[i:i + workers])


def build_objects(build):
    """The objects the build makes now (build.ninja's outputs; a build folder may keep
    objects of sources since removed)."""
    objects = []
    with open(build / "build.ninja", encoding="utf-8") as f:
        for line in f:
            m = re.match(r"build ([^:|]+?\.o)(?: |:)", line)
            if m:
                path = build / m.group(1).replace("$ ", " ")
                if path.exists():
                    objects.append(path)
    return objects


FILE_LINE = re.compile(r"^(\S.*?):\s+file format ")
SYMBOL_LINE = re.compile(r"^([0-9a-f]+) (.{7}) (\S+)\s+([0-9a-f]+) (?:\.hidden )?(\S+)$")


def symbol_tables(objects):
    """For each object: its function symbols as (section, start, size, binding, name)."""
    tables, current = {}, None
    for listing in listings("-t", objects):
        for line in listing.splitlines():
            m = FILE_LINE.match(line)
            if m:
                current = m.group(1)
                tables[current] = []
                continue
            m = SYMBOL_LINE.match(line)
            if m and current is not None and "F" in m.group(2):
                flags = m.group(2)
                binding = "w" if flags[1] == "w" else ("g" if flags[0] in "gu" else "l")
                tables[current].append((m.group(3), int(m.group(1), 16), int(m.group(4), 16), binding,
                                        m.group(5)))
    return tables


RELOC_HEAD = re.compile(r"^RELOCATION RECORDS FOR \[(.+)\]:$")
RELOC_LINE = re.compile(r"^([0-9a-f]+) (\S+)\s+(\S+?)(?:[-+]0x[0-9a-f]+)?$")


def relocations(objects):
    """For each object: (section, offset, symbol) of every relocation that may be a use."""
    out, current, section = defaultdict(list), None, None
    for listing in listings("-r", objects):
        # The debug sections' relocations are most of the listing: they are passed over
        # line by line without a pattern, up to the next section's head.
        skipping = False
        for line in listing.splitlines():
            if line.startswith("RELOCATION RECORDS FOR ["):
                m = RELOC_HEAD.match(line)
                section = m.group(1) if m else None
                skipping = section is None or bool(NOT_USES.match(section))
                continue
            if "file format " in line:
                m = FILE_LINE.match(line)
                if m:
                    current, section, skipping = m.group(1), None, True
                    continue
            if skipping:
                continue
            m = RELOC_LINE.match(line)
            if m and current and section:
                out[current].append((section, int(m.group(1), 16), m.group(3)))
    return out


def demangle(names):
    names = list(names)
    out = []
    for group in chunks(names, 2000):
        out += subprocess.run(["c++filt"], input="\n".join(group), capture_output=True, text=True,
                              check=True).stdout.splitlines()
    return dict(zip(names, out))


def plain_name(demangled):
    """The name a source file calls the function by: `ns::cls::f(int) const` gives `f`."""
    depth, cut = 0, len(demangled)
    for i, c in enumerate(demangled):
        if c in "<(":
            if depth == 0 and c == "(":
                cut = i
                break
            depth += 1
        elif c in ">)":
            depth -= 1
    head = demangled[:cut]
    head = re.sub(r"\[abi:\w+\]", "", head)
    return re.split(r"::", head)[-1].strip()


def strip_code(text):
    """The text without comments and string or character literals."""
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"'(?:\\.|[^'\\\n])*'", "''", text)
    return text


# An occurrence of a name that declares or defines a function of that name: a type before
# it on its line (no operator, call or member access), a parameter list after it.
DECLARATION_PREFIX = re.compile(
    r"^\s*(?:template\s*<[^;]*>\s*)?(?:\[\[[^\]]*\]\]\s*)?"
    r"(?:(?:static|inline|extern|constexpr|virtual|explicit|friend|const|unsigned|signed|struct|class)\s+)*"
    r"[A-Za-z_][\w:]*(?:\s*<[\w:,\s*&<>]*>)?(?:\s*(?:const\b|\*|&))*\s*[\s*&]\s*(?:[A-Za-z_]\w*::)*$")
NOT_A_TYPE = {"return", "else", "case", "throw", "new", "delete", "co_return", "goto", "do", "sizeof"}


def source_uses(root, folders):
    """For each name: the number of its uses (occurrences that do not declare or define
    it) in the sources under the folders."""
    uses = defaultdict(int)
    word = re.compile(r"[A-Za-z_]\w*")
    for folder in folders:
        base = root / folder
        if not base.exists():
            continue
        for p in base.rglob("*"):
            if p.suffix not in (".cpp", ".h", ".def", ".inc", ".c", ".hpp", ".mm"):
                continue
            for line in strip_code(p.read_text(errors="replace")).split("\n"):
                for m in word.finditer(line):
                    name = m.group(0)
                    after = line[m.end():].lstrip()
                    prefix = line[:m.start()]
                    if after.startswith("(") and DECLARATION_PREFIX.match(prefix):
                        first = prefix.split()
                        if not first or first[0] not in NOT_A_TYPE:
                            continue  # declares or defines it
                    uses[name] += 1
    return uses


def exported(root):
    path = root / "src" / "app" / "gui_exports.list"
    if not path.exists():
        return set()
    return set(re.findall(r"^\s*(_Z\w+|\w+);", strip_code(path.read_text()), re.M))


def read_allow(path):
    """The allow-list: one function a line (its name as `nm -C` prints it, without the
    parameter list, or with it for one overload), `#` and the reason after it."""
    allow = {}
    if not path.exists():
        return allow
    for number, line in enumerate(path.read_text().splitlines(), 1):
        text, _, why = line.partition("#")
        if text.strip():
            allow[text.strip()] = (number, why.strip())
    return allow


def find(build, root):
    objects = build_objects(build)
    symbols = symbol_tables(objects)
    relocs = relocations(objects)
    exports = exported(root)

    def owner(path):
        rel = os.path.relpath(path, build)
        for lib in LIBRARIES:
            if rel.startswith(f"src/{lib}/CMakeFiles/kova_{lib}.dir/"):
                return lib, rel[len(f"src/{lib}/CMakeFiles/kova_{lib}.dir/"):-2]
        return None, rel

    def is_test(path):
        rel = os.path.relpath(path, build)
        return rel.startswith(("tests/", "bench/"))

    # The candidates: the global functions of the libraries' objects, their aliases (a
    # constructor's or destructor's variants share one body) grouped.
    bodies = {}  # (object, section, start) -> [names], size
    for obj, table in symbols.items():
        lib, _ = owner(obj)
        if lib is None:
            continue
        for section, start, size, binding, name in table:
            if binding == "g" and section.startswith(".text"):
                key = (obj, section, start)
                bodies.setdefault(key, [[], size])[0].append(name)

    # Every use of a symbol by an object: by the product or by tests only.
    used_by = defaultdict(set)  # symbol -> {"product", "tests"}
    for obj, records in relocs.items():
        kind = "tests" if is_test(obj) else "product"
        own = defaultdict(list)
        for section, start, size, binding, name in symbols.get(obj, []):
            own[name].append((section, start, start + size))
        for section, offset, name in records:
            if any(s == section and a <= offset < b for s, a, b in own.get(name, [])):
                continue  # the function's own body (a recursive call)
            used_by[name].add(kind)

    names = demangle({n for ns, _ in bodies.values() for n in ns})
    product_text = source_uses(root, ["src"])
    test_text = source_uses(root, ["tests", "bench"])

    dead, test_only = [], []
    for (obj, section, start), (aliases, size) in sorted(bodies.items()):
        kinds = set().union(*(used_by.get(n, set()) for n in aliases))
        if any(n in exports for n in aliases):
            kinds.add("product")
        plain = plain_name(names[aliases[0]])
        # A destructor is never named where it runs: it is used where its class is.
        plain = plain.lstrip("~")
        if product_text.get(plain, 0):
            kinds.add("product")
        if test_text.get(plain, 0):
            kinds.add("tests")
        if "product" in kinds:
            continue
        lib, source = owner(obj)
        entry = (lib, source, names[aliases[0]])
        (test_only if kinds else dead).append(entry)
    return dead, test_only


def allowed(entry, allow):
    full = entry[2]
    short = full.split("(", 1)[0]
    for key in (full, short):
        if key in allow:
            return key
    return None


def check(dead, test_only, allow):
    """The faults of the check: a function without a caller, or called only by tests, that
    the allow-list does not name, and an allow-list entry that names neither."""
    faults, seen = [], set()
    for kind, entries in (("no caller", dead), ("called only by tests", test_only)):
        for lib, source, name in entries:
            key = allowed((lib, source, name), allow)
            if key:
                seen.add(key)
            else:
                faults.append(f"src/{lib}/{source}: {name}: {kind}")
    for key in sorted(set(allow) - seen):
        faults.append(f"tools/dead_code_allow.txt:{allow[key][0]}: {key} has a caller now, "
                      "or is gone: its entry goes")
    return faults


# The small tree of the self-test: a library with a function called from another object,
# one called only through a table, one only inlined into its caller, three whose only
# caller is a test (two of them named by the tree's allow-list), and the planted one that
# nothing calls.
PLANTED = {
    "src/core/a.cpp": """
namespace kova {
int called(int x) { return x + 1; }
int through_table(int x) { return x * 3; }
int inlined(int x) { return x - 1; }
int uses_inlined(int x) { return inlined(x) * 2; }
int for_tests(int x) { return x * 5; }
int seam(int x) { return x * 11; }
int planted(int x) { return x * 7; }
}
""",
    "src/core/b.cpp": """
namespace kova {
int called(int);
int through_table(int);
int uses_inlined(int);
int (*const table[])(int) = {through_table};
int entry(int x) { return called(x) + table[0](x) + uses_inlined(x); }
}
""",
    "tests/t.cpp": """
namespace kova { int for_tests(int); int seam(int); int entry(int); }
int main() { return kova::for_tests(1) + kova::seam(1) + kova::entry(1); }
""",
    "tools/dead_code_allow.txt": """# the tree's allow-list
kova::entry  # the tree's entry point, which only the test's main calls
kova::seam(int)  # the only way to reach the other path in a test
""",
}


def self_test():
    import tempfile
    with tempfile.TemporaryDirectory() as d:
        root = Path(d)
        build = root / "build"
        objects = {"src/core/a.cpp": "src/core/CMakeFiles/kova_core.dir/a.cpp.o",
                   "src/core/b.cpp": "src/core/CMakeFiles/kova_core.dir/b.cpp.o",
                   "tests/t.cpp": "tests/CMakeFiles/t.dir/t.cpp.o"}
        for rel, text in PLANTED.items():
            (root / rel).parent.mkdir(parents=True, exist_ok=True)
            (root / rel).write_text(text)
            if rel not in objects:
                continue
            obj = build / objects[rel]
            obj.parent.mkdir(parents=True, exist_ok=True)
            subprocess.run(["c++", "-O2", "-c", str(root / rel), "-o", str(obj)], check=True)
        (build / "build.ninja").write_text("".join(f"build {o}: CXX_COMPILER {r}\n" for r, o in objects.items()))
        dead, test_only = find(build, root)
        faults = check(dead, test_only, read_allow(root / "tools" / "dead_code_allow.txt"))
    got = (sorted(name for _, _, name in dead), sorted(name for _, _, name in test_only))
    want = (["kova::planted(int)"], ["kova::entry(int)", "kova::for_tests(int)", "kova::seam(int)"])
    if got != want:
        print(f"self-test: expected {want}, found {got}")
        return 1
    want = ["src/core/a.cpp: kova::planted(int): no caller",
            "src/core/a.cpp: kova::for_tests(int): called only by tests"]
    if sorted(faults) != sorted(want):
        print(f"self-test: expected the faults {want}, found {faults}")
        return 1
    print("the planted function without a caller and the one called only by tests that the "
          "allow-list does not name are the faults, and no other")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    listing = len(argv) > 1 and argv[1] == "--list"
    args = argv[2:] if listing else argv[1:]
    if not args:
        sys.exit(__doc__)
    build = Path(args[0]).resolve()
    root = Path(args[1]).resolve() if len(args) > 1 else Path(__file__).resolve().parent.parent
    allow = read_allow(root / "tools" / "dead_code_allow.txt")
    dead, test_only = find(build, root)
    if listing:
        for kind, entries in (("no caller", dead), ("called only by tests", test_only)):
            for lib, source, name in entries:
                key = allowed((lib, source, name), allow)
                print(f"src/{lib}/{source}: {name}: {kind}" + (" (allowed)" if key else ""))
        return 0
    faults = check(dead, test_only, allow)
    for f in faults:
        print(f)
    if faults:
        print(f"{len(faults)} faults: a function without a caller, or called only by tests, goes "
              "(with its tests), gains its caller, or has its reason in tools/dead_code_allow.txt")
        return 1
    print(f"every function of the {len(LIBRARIES)} interpreter libraries has a caller in the product "
          f"({len(allow)} kept on purpose)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
