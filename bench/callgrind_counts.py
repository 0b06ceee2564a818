#!/usr/bin/env python3
"""Instructions per iteration of a benchmark program's counted loops (bench/instruction_count.h).

    bench/callgrind_counts.py build-bench/bench/bench_text_engine --benchmark_filter=Shown

runs the program under callgrind, collecting only inside the counted loops, and prints one
line per case: the instructions of its longest run divided by that run's iterations. Those
counts do not depend on the machine's load, unlike the times beside them.

    --per=N     divides once more, by N: an iteration that runs a loop of N passes gives the
                instructions of one pass
    --top=K     adds, under each case, the K functions of most own instructions
    --phases    adds, under each case, its instructions by phase of the evaluator: each
                function's own instructions go to the phase of the first pattern of PHASES
                that its name matches (heap, frame push, frame pop, localisation, header,
                line fetch, name lookup, attention, control, result, token walk, calls, other)
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile


# The phase of a function's own instructions: the first pattern its name matches.
PHASES = [
    ("heap", r"heap_alloc|mgarb|set_owner|heap_free|free_block|take_free|\bgcol|collect"),
    ("frame push", r"build_si_entry|quadsu\b"),
    ("frame pop", r"quadus|leave_level|xfnclr|leave_function|unlcl"),
    ("localisation", r"\blocal\b|kova::local\(|locala|actarg|actop|bind_operand|xfarg"),
    ("header", r"ftchdr|decode_header|function_token|method_header|current_header|call_defined|"
               r"begin_named_call|do_xmnfn|do_xdyfn|call_method|operator_header|read_header_names"),
    ("line fetch", r"eolfnx|xffndl|adopt_line|eolck|next_statement|\beol\b|kova::eol\(|first_token_of_statement"),
    ("name lookup", r"symbol_entry|find_ws_entry|find_current_class_member|find_class_member|sym_value|sym_kind"),
    ("attention", r"atntrp|check_event_attention|check_attention"),
    ("control", r"kova::sc_|in_assign|in_replace|in_get_next|loop_back|loop_end|pass_end|setup_record|"
                r"open_record|line_record|segment_at|skipsl|condition|do_xbrnch|xbrn|branch"),
    ("result", r"do_xmnopd|xdyop_common|xmnop_common|oprslt|do_xasgn|assign|scalar|dyadic|monadic|"
               r"xopafx|cursor|popst|clrstk|xrsltp"),
    ("token walk", r"get_token|shift_token|shift_default|reduce_decision|reduce_by|statement_end_test|"
                   r"kova::syntax|xpushx|pushst|push_fake|xconfx|is_primer"),
    ("calls", r"do_xeach|each|x_do_next_opr|xmn_derfn|xdy_derfn|call_function"),
]


def self_costs(path):
    """Each function's own instructions in one callgrind profile."""
    names = {}
    costs = collections.Counter()
    fn = None
    skip_next = False
    with open(path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            m = re.match(r"fn=\((\d+)\)(?: (.*))?$", line)
            if m:
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                fn = names.get(m.group(1), m.group(1))
                continue
            m = re.match(r"c?fn=(.*)$", line)
            if m and not line.startswith("cfn="):
                fn = m.group(1)
                continue
            m = re.match(r"cfn=\((\d+)\) (.*)$", line)
            if m:
                names[m.group(1)] = m.group(2)
                continue
            if line.startswith("calls="):
                skip_next = True
                continue
            if fn and re.match(r"[+\-*0-9]", line):
                if skip_next:
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) >= 2 and parts[1].isdigit():
                    costs[fn] += int(parts[1])
    return costs


def counted_runs(out):
    """The longest run of each counted case among the dumps of the callgrind output `out`
    (the short first runs carry one-time costs), in the order the cases first come:
    case -> (iterations, instructions, profile path)."""
    runs = collections.OrderedDict()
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
        if label[1] >= runs.get(label[0], (0,))[0]:
            runs[label[0]] = (label[1], total, path)
    return runs


def by_phase(costs):
    phases = collections.Counter()
    for name, cost in costs.items():
        phase = "other"
        for label, pattern in PHASES:
            if re.search(pattern, name):
                phase = label
                break
        phases[phase] += cost
    return phases


def main(argv):
    per = 1
    phases_wanted = False
    top = 0
    rest = []
    for a in argv[1:]:
        if a.startswith("--per="):
            per = int(a.split("=", 1)[1])
        elif a.startswith("--top="):
            top = int(a.split("=", 1)[1])
        elif a == "--phases":
            phases_wanted = True
        else:
            rest.append(a)
    argv = [argv[0]] + rest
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
        for name, (iterations, total, path) in counted_runs(out).items():
            n = iterations * per
            print(f"{name:48s} {total / n:16.0f} instructions/iteration  ({iterations} iterations)")
            if phases_wanted or top:
                own = self_costs(path)
                phases, heaviest = by_phase(own) if phases_wanted else {}, own.most_common(top)
                for label, cost in sorted(phases.items(), key=lambda kv: -kv[1]):
                    print(f"    {label:44s} {cost / n:16.0f}")
                for function, cost in heaviest:
                    print(f"    {function[:60]:60s} {cost / n:8.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
