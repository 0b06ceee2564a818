// Instances and their members, each beside what it is compared with:
//   - ⎕NEW of a class with a niladic constructor and two properties;
//   - the method call P.Move 1 beside the same one-line function (Move N:
//     X←X+N) defined outside the class;
//   - the property read Z←P.X beside the variable read Z←V;
//   - the property of 10⁵ objects at once, Z←Ps.X, per element.
// Each is a :For loop of 10⁵ passes in a defined function. One iteration
// times the compared loops one after the other, with an empty loop of as
// many passes beside them, in the thread's CPU time; the counters give each
// pass's time with the empty loop's cost taken off (ns) and the ratios, the
// loop's own cost taken off ("ratio") and left in ("gross"). The medians of
// the repetitions are the figures: the machine may be loaded. Instructions
// per pass, which no load changes: bench/callgrind_counts.py bench_member.
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "instruction_count.h"
#include "quiet_task.h"
#include "core/clear.h"
#include "core/task_io.h"
#include "core/values.h"
#include "session/immediate.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

using bench::quiet_task;

constexpr int64_t passes = 100000;

// A :For loop of `passes` passes named `name` around `body`.
std::vector<std::string> loop(const std::string& name, const std::string& body) {
  std::vector<std::string> l{"∇" + name + ";I", ":For I :In ⍳" + std::to_string(passes)};
  if (!body.empty()) l.push_back(body);
  l.insert(l.end(), {":EndFor", "∇"});
  return l;
}

struct object_workspace {
  test::started_context ctx{64u << 20};
  ws* w = ctx.block();
  quiet_task task;
  std::string fault;

  object_workspace() {
    clear_ws(w);
    task.w = w;
    ctx.task = &task;
    // The session's line hooks: ⎕FX and the definition editor take their
    // lines through them (without them every definition line is refused).
    ctx.lines = std::make_unique<session_lines>();
    std::vector<std::string> lines{"C←⎕FX 'Pt {' 'X←0' 'Y←0' '∇Pt' 'Y←1' '∇' '∇Move N' 'X←X+N' '∇' '}'",
                                   "F←⎕FX 'Move N' 'X←X+N'"};
    for (const auto& part : {loop("LEMPTY", ""), loop("LNEW", "Q←⎕NEW 'Pt'"), loop("LMOVE", "P.Move 1"),
                             loop("LPLAIN", "Move 1"), loop("LREAD", "Z←P.X"), loop("LVAR", "Z←V")})
      lines.insert(lines.end(), part.begin(), part.end());
    lines.insert(lines.end(), {"P←⎕NEW 'Pt'", "X←V←0"});
    for (const auto& l : lines) test::run_session_line(l, w);
    if (!is_true("(C≡'Pt')∧F≡'Move'")) fault = "⎕FX did not fix the class and the function";
    else if (!is_true("P.Y=1")) fault = "the instance or its constructor was not made";
  }

  // The value of a Boolean expression, false when it gives anything else.
  bool is_true(const std::string& expression) {
    test::run_session_line("OK←0", w);
    test::run_session_line("OK←" + expression, w);
    const uint32_t ok = sym_value(w, sym::entry_of_token(test::name_token("OK", w)));
    return ok != 0 && arr_type(w, ok) != ty::object_ref && arr_type(w, ok) != ty::nested &&
           arr_count(w, ok) == 1 && getint(arr_type(w, ok), w->at(arr_data(w, ok)), w) == 1;
  }

  // The thread's CPU time of a session line, in ns. Under callgrind
  // (--collect-atstart=no) the line is counted alone, as `passes`
  // iterations: bench/callgrind_counts.py gives its instructions per pass.
  double cpu_ns(const std::string& line) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
#endif
    test::run_session_line(line, w);
#ifdef KOVA_HAVE_CALLGRIND
    CALLGRIND_TOGGLE_COLLECT;
    const std::string label = line + " iterations=" + std::to_string(passes);
    CALLGRIND_DUMP_STATS_AT(label.c_str());
#endif
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    return static_cast<double>(b.tv_sec - a.tv_sec) * 1e9 + static_cast<double>(b.tv_nsec - a.tv_nsec);
  }
};

object_workspace& shared_workspace() {
  static object_workspace ws;
  return ws;
}

bool ready(benchmark::State& state, object_workspace& o) {
  if (!o.fault.empty()) state.SkipWithError(o.fault.c_str());
  return o.fault.empty();
}

void done(benchmark::State& state, object_workspace& o) {
  if (!si_empty(o.w)) state.SkipWithError("the state indicator is not empty");
}

// The loop `measured` beside `compared` (when given), both less the empty loop.
void pair(benchmark::State& state, const std::string& measured, const std::string& compared) {
  object_workspace& o = shared_workspace();
  if (!ready(state, o)) return;
  double m = 0, c = 0, e = 0;
  for (auto _ : state) {
    e = o.cpu_ns("LEMPTY");
    m = o.cpu_ns(measured);
    if (!compared.empty()) c = o.cpu_ns(compared);
  }
  state.counters["loop_ns"] = e / passes;
  state.counters["ns"] = (m - e) / passes;
  if (!compared.empty()) {
    state.counters["beside_ns"] = (c - e) / passes;
    state.counters["ratio"] = (m - e) / (c - e);
    state.counters["gross"] = m / c;
  }
  done(state, o);
}

void BM_new_instance(benchmark::State& state) {
  pair(state, "LNEW", "");
  if (state.counters.count("ns") && state.counters["ns"] > 0) state.counters["per_second"] = 1e9 / state.counters["ns"];
}

void BM_method_beside_function(benchmark::State& state) {
  pair(state, "LMOVE", "LPLAIN");
  object_workspace& o = shared_workspace();
  if (o.fault.empty() && !o.is_true("(P.X=X)∧X>0")) state.SkipWithError("the method and the function moved apart");
}

void BM_property_beside_variable(benchmark::State& state) { pair(state, "LREAD", "LVAR"); }

void BM_property_of_many(benchmark::State& state) {
  object_workspace& o = shared_workspace();
  if (!ready(state, o)) return;
  if (!o.is_true(std::to_string(passes) + "=⍴Ps")) test::run_session_line("Ps←⎕NEW¨" + std::to_string(passes) + "⍴⊂'Pt'", o.w);
  if (!o.is_true(std::to_string(passes) + "=⍴Ps")) {
    state.SkipWithError("the objects were not made");
    return;
  }
  double t = 0;
  for (auto _ : state) t = o.cpu_ns("Z←Ps.X");
  state.counters["ns_per_element"] = t / passes;
  done(state, o);
  if (!o.is_true("(∧/Z=0)∧" + std::to_string(passes) + "=⍴Z")) state.SkipWithError("Ps.X gave something else");
}

}  // namespace

BENCHMARK(BM_new_instance)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_method_beside_function)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_property_beside_variable)
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_property_of_many)->Iterations(1)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

KOVA_BENCHMARK_MAIN();
