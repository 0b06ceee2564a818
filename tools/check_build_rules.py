#!/usr/bin/env python3
"""Rules of the build and its tests that no compiler checks, one per subcommand:

  test-homes SRC BUILD    every CTest test runs with HOME and the settings folder in a
                          fresh folder of its own (a C++ test program links
                          tests/support/test_home.cpp, a script test runs through
                          tools/test_home.py), and such a test writes nothing into the
                          HOME it was started with, nor leaves its folder behind
  fuzz-targets SRC BUILD  `make fuzz` runs every fuzz target of tests/fuzz, and CTest
                          runs each of them
  packages SRC            tools/debian-packages.txt names each package as every Debian
                          release has it (a library through its -dev package, never a
                          versioned runtime such as libssl3), says why it is there, and
                          each is installed here under that name
  qt-application SRC      the Qt application object is made only as LApplication
                          (src/platform/application.h), which keeps numbers in the C
                          locale
  hot-functions SRC BUILD tools/hot_functions.txt, the order the linker places the busiest
                          functions in, still names functions the build makes: nine in ten
                          at least (else run tools/hot_functions.py again)
  shared-test-binaries SRC BUILD
                          the test files of a folder that share one binary (<folder>_tests)
                          replace none of the libraries' routines: a file that puts a
                          stand-in in place of one would change what its neighbours test
"""
import glob
import json
import mmap
import os
import re
import shutil
import subprocess
import sys
import tempfile

faults = []


def ctest_tests(build):
    out = subprocess.run(["ctest", "--show-only=json-v1"], cwd=build, capture_output=True, check=True).stdout
    return json.loads(out)["tests"]


def links_test_home(path, seen={}):
    if path not in seen:
        try:
            with open(path, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
                seen[path] = m.find(b"kova-test-home-XXXXXX") >= 0
        except (OSError, ValueError):
            seen[path] = False
    return seen[path]


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)


def check_test_homes(src, build):
    launcher = os.path.join(src, "tools", "test_home.py")
    tests = ctest_tests(build)
    for t in tests:
        command = t.get("command") or []
        through_launcher = len(command) > 1 and os.path.abspath(command[1]) == launcher
        if not through_launcher and not (command and links_test_home(command[0])):
            faults.append(f"{t['name']}: runs without a home of its own: {command[:2]}")

    # A test that saves a workspace by a bare name, and a script test that writes into its
    # HOME: the HOME and temporary folder they were started with stay as they were.
    recording = os.path.join(build, "tests", "objlib_tests")
    runs = [[launcher, "sh", "-c", 'echo x > "$HOME/written" && echo y > "$XDG_CONFIG_HOME/written"']]
    if os.path.exists(recording):
        runs.append([recording, "--gtest_filter=recording.sessions_clear_and_load"])
    else:
        faults.append(f"{recording} is missing")
    for command in runs:
        home, tmp = tempfile.mkdtemp(), tempfile.mkdtemp()
        try:
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), TMPDIR=tmp)
            env.pop("KOVA_TEST_HOME", None)  # as CTest starts a test
            if command[0] == launcher:
                command = [sys.executable, *command]
            p = subprocess.run(command, env=env, capture_output=True, timeout=120)
            if p.returncode != 0:
                faults.append(f"{command[-1]}: status {p.returncode}: {p.stdout[-600:]!r} {p.stderr[-600:]!r}")
            if files_under(home):
                faults.append(f"{command[-1]}: wrote into the HOME it was given: {files_under(home)}")
            if os.listdir(tmp):
                faults.append(f"{command[-1]}: left {os.listdir(tmp)} in the temporary folder")
        finally:
            shutil.rmtree(home, ignore_errors=True)
            shutil.rmtree(tmp, ignore_errors=True)
    print(f"{len(tests)} tests, each with a home of its own")


def check_fuzz_targets(src, build):
    sources = sorted(os.path.basename(p)[: -len("_fuzz.cpp")] for p in glob.glob(os.path.join(src, "tests/fuzz/*_fuzz.cpp")))
    made = subprocess.run(["make", "-s", "--no-print-directory", "-C", src, "fuzz-targets"], capture_output=True,
                          text=True, check=True).stdout.split()
    if sorted(made) != sources:
        faults.append(f"make fuzz runs {sorted(made)}, tests/fuzz has {sources}")
    tested = sorted(t["name"][len("fuzz_"):] for t in ctest_tests(build) if re.fullmatch(r"fuzz_\w+", t["name"]))
    if tested != sources:
        faults.append(f"CTest runs the fuzz targets {tested}, tests/fuzz has {sources}")
    ci = open(os.path.join(src, ".ci", "run")).read()
    if not re.search(r"^make fuzz-ci\b", ci, re.M):
        faults.append(".ci/run does not run the fuzz targets (make fuzz-ci)")
    print(f"{len(sources)} fuzz targets, all run")


def check_packages(src):
    path = os.path.join(src, "tools", "debian-packages.txt")
    names = []
    for number, line in enumerate(open(path), 1):
        text, _, why = line.partition("#")
        name = text.strip()
        if not name:
            continue
        names.append(name)
        if not why.strip():
            faults.append(f"line {number}: {name} does not say what needs it")
        # A library's runtime package changes its name between releases (libssl3, then
        # libssl3t64); its -dev package keeps one and brings the runtime in.
        if re.fullmatch(r"lib[a-z0-9.+-]*\d(t64)?", name):
            faults.append(f"line {number}: {name} is a versioned runtime package; name its -dev package")
    if shutil.which("dpkg-query"):
        for name in names:
            p = subprocess.run(["dpkg-query", "-W", "-f=${Status}", name], capture_output=True, text=True)
            if "install ok installed" not in p.stdout:
                faults.append(f"{name} is not installed here under that name (make deps)")
    print(f"{len(names)} packages")


def check_qt_application(src):
    made = re.compile(r"\b(?:new\s+Q(?:Core|Gui)?Application\s*[({]|Q(?:Core|Gui)?Application\s+\w+\s*[({])")
    allowed = os.path.join(src, "src", "platform", "application.cpp")
    files = 0
    for top in ("src", "tests", "bench"):
        for name in glob.glob(os.path.join(src, top, "**", "*.[ch]*"), recursive=True):
            if not name.endswith((".cpp", ".h")) or name == allowed:
                continue
            files += 1
            for number, line in enumerate(open(name, errors="replace"), 1):
                if made.search(line.split("//")[0]):
                    faults.append(f"{os.path.relpath(name, src)}:{number}: a Qt application object made "
                                  f"directly; make an LApplication")
    print(f"{files} files, the application object made only as LApplication")


def defined_globals(paths):
    out = subprocess.run(["nm", "-g", "--defined-only", *paths], capture_output=True, text=True).stdout
    return {f[2] for f in (line.split() for line in out.splitlines()) if len(f) == 3 and f[1] in "TDBR"}


def check_shared_test_binaries(src, build):
    archives = glob.glob(os.path.join(build, "src", "**", "*.a"), recursive=True)
    if not archives:
        faults.append(f"no libraries under {build}/src")
        return
    library = defined_globals(archives)
    # Each shared binary's objects, as the build links them (a folder may keep objects of
    # files since removed).
    shared = {}
    with open(os.path.join(build, "build.ninja"), encoding="utf-8") as f:
        for line in f:
            m = re.match(r"build (tests/\w+_tests) .*?: CXX_EXECUTABLE_LINKER__\w+ (.*?)(?: \||$)", line)
            if m:
                shared[m.group(1)] = [o for o in m.group(2).split() if o.endswith(".o") and "_tests.dir" in o]
    if not shared:
        faults.append(f"no shared test binaries under {build}/tests")
    for binary, objects in sorted(shared.items()):
        for obj in (os.path.join(build, o) for o in objects):
            replaced = sorted(defined_globals([obj]) & library)
            if replaced:
                faults.append(f"{os.path.relpath(obj, build)} replaces library routines {replaced[:5]}: "
                              "give it a binary of its own (tests/CMakeLists.txt, kova_test_folder)")


def check_hot_functions(src, build):
    listed = [line.strip() for line in open(os.path.join(src, "tools", "hot_functions.txt"), encoding="utf-8")
              if line.strip() and not line.startswith("#")]
    binaries = glob.glob(os.path.join(build, "src", "**", "*.a"), recursive=True)
    binaries += [p for p in glob.glob(os.path.join(build, "bench", "bench_*")) if os.access(p, os.X_OK)]
    if not binaries:
        faults.append(f"no libraries under {build}/src")
        return
    out = subprocess.run(["nm", "--defined-only", "--format=just-symbols", *binaries],
                         capture_output=True, text=True).stdout
    defined = set(out.split())
    gone = [name for name in listed if name not in defined]
    if 10 * len(gone) > len(listed):
        faults.append(f"tools/hot_functions.txt: {len(gone)} of its {len(listed)} functions are no longer "
                      f"made ({gone[:3]}...): run tools/hot_functions.py {build}")
    print(f"{len(listed) - len(gone)} of the {len(listed)} hot functions listed are made")


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    what, args = sys.argv[1], sys.argv[2:]
    checks = {"test-homes": check_test_homes, "fuzz-targets": check_fuzz_targets, "packages": check_packages,
              "qt-application": check_qt_application, "hot-functions": check_hot_functions,
              "shared-test-binaries": check_shared_test_binaries}
    if what not in checks:
        sys.exit(__doc__)
    wanted = checks[what].__code__.co_argcount
    checks[what](*[os.path.abspath(a) for a in args[:wanted]])
    if faults:
        sys.exit("\n".join(faults))


if __name__ == "__main__":
    main()
