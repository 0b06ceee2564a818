#!/usr/bin/env python3
"""Instructions per iteration of a benchmark program's counted loops (bench/instruction_count.h).

    bench/callgrind_counts.py build-bench/bench/bench_text_engine --benchmark_filter=Shown

runs the program under callgrind, collecting only inside the counted loops, and prints one
line per case: the instructions of its longest run divided by that run's iterations. Those
counts do not depend on the machine's load, unlike the times beside them.
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        env = dict(os.environ)
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
        cmd = ["valgrind", "--tool=callgrind", "--collect-atstart=no", "--callgrind-out-file=" + out]
        cmd += argv[1:]
        if not any(a.startswith("--benchmark_min_time") for a in argv):
            cmd.append("--benchmark_min_time=0.05")
        run = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        if run.returncode != 0:
            sys.stderr.write(run.stderr)
            return run.returncode
        instructions = collections.OrderedDict()
        iterations = collections.Counter()
        for path in sorted(glob.glob(out + "*"), key=lambda p: [int(x) if x.isdigit() else x for x in re.split(r"(\d+)", p)]):
            label = total = None
            with open(path, errors="replace") as f:
                for line in f:
                    m = re.match(r"desc: Trigger: Client Request: (.*) iterations=(\d+)$", line.rstrip("\n"))
                    if m:
                        label = (m.group(1), int(m.group(2)))
                    m = re.match(r"(?:summary|totals): (\d+)", line)
                    if m:
                        total = int(m.group(1))
            if label is None or total is None:
                continue
            # The longest run of each case: the short first runs carry one-time costs.
            if label[1] >= iterations[label[0]]:
                instructions[label[0]] = total
                iterations[label[0]] = label[1]
        for name, total in instructions.items():
            n = iterations[name]
            print(f"{name:48s} {total / n:16.0f} instructions/iteration  ({n} iterations)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
