#!/usr/bin/env python3
"""Writes tools/hot_functions.txt, the order in which the linker places the functions that
the interpreter's busiest paths run, so that those paths share as few instruction cache
lines and pages as they can.

    tools/hot_functions.py BUILD

runs each benchmark case of CASES from BUILD/bench under callgrind (only inside its counted
loops, bench/instruction_count.h) and lists, case after case, the functions that take at
least THRESHOLD of the case's own instructions, the heaviest first, each once. The names are
the linker's (mangled). lld places them first, in that order (--symbol-ordering-file); a
name the program does not have is passed over, so a list made before a function was renamed
still serves, less well: run this again after the busy paths have changed (a source check,
tools/check_build_rules.py hot-functions, fails once a tenth of the names are gone). The
build links the programs again with a new list.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from callgrind_counts import counted_runs, self_costs  # noqa: E402

# (program, benchmark filter): the window objects' round trips and clicks, then calls of a
# defined function.
CASES = [
    ("bench_wi", "apl_caption_trips"),
    ("bench_wi", "apl_queued_clicks"),
    ("bench_call", "BM_defined_call"),
]
THRESHOLD = 0.0002


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    build = argv[1]
    order, seen = [], set()
    env = dict(os.environ)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    for program, pattern in CASES:
        with tempfile.TemporaryDirectory() as tmp:
            out = os.path.join(tmp, "cg.out")
            cmd = ["valgrind", "--tool=callgrind", "--demangle=no", "--collect-atstart=no",
                   "--callgrind-out-file=" + out, os.path.join(build, "bench", program),
                   "--benchmark_filter=" + pattern, "--benchmark_min_time=0.05"]
            run = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if run.returncode != 0:
                sys.stderr.write(run.stderr)
                return run.returncode
            # Only what the program itself defines: shared libraries' functions are not the
            # linker's to place.
            defined = set(subprocess.run(["nm", "--defined-only", "--format=just-symbols",
                                          os.path.join(build, "bench", program)],
                                         capture_output=True, text=True, check=True).stdout.split())
            for _, _, path in counted_runs(out).values():
                costs = self_costs(path)
                total = sum(costs.values()) or 1
                for name, cost in costs.most_common():
                    if cost < THRESHOLD * total:
                        break
                    if name not in defined or name in seen:
                        continue
                    seen.add(name)
                    order.append(name)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hot_functions.txt")
    with open(target, "w") as f:
        f.write("# Written by tools/hot_functions.py: the functions of the busiest paths, in the order\n"
                "# the linker places them first.\n")
        f.write("\n".join(order) + "\n")
    print(f"{len(order)} functions in {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
