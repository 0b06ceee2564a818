// 10 000 prepared inserts into an SQLite database in memory: through ⎕SQL
// from a defined function (prepare once, 'execute' with two values in a
// :For loop), beside the same loop on the SQLite C API (bind, step, reset).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "../tests/support/function_fixture.h"
#include "quiet_task.h"
#include "core/clear.h"
#include "core/values.h"
#include "session/immediate.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"
#include "sysfn/database_calls.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

// Both benchmarks create their table and prepare the insert before timing, so a timed pass holds
// only the insert loop. The table is not emptied between passes, so rows pile up across
// iterations. The interpreter's side afterwards counts the rows through the same connection, while
// the C side checks each step as it goes.
constexpr int inserts = 10000;

void BM_quad_sql_inserts(benchmark::State& state) {
  install_database_layer();
  ws_context ctx(1 << 24);
  ws* w = ctx.block();
  clear_ws(w);
  bench::quiet_task task;
  task.w = w;
  ctx.task = &task;
  ctx.lines = std::make_unique<session_lines>();
  // The lines from ∇LOOP to the closing ∇ only define the function; it first runs in the timed
  // loop. Its literal 10000 must equal inserts, or the row check and the item rate go wrong.
  const std::vector<std::string> lines = {
      "R←1 ⎕SQL 'connect' '" KOVA_DRIVER_DIR "/kova_sqlite.so' ':memory:'",
      "R←1 ⎕SQL 'do' 'CREATE TABLE t (id INTEGER, name TEXT)'",
      "R←1 ⎕SQL 'prepare' 'ins' 'INSERT INTO t VALUES (?, ?)'",
      "∇LOOP", ":For I :In ⍳10000", "R←1 ⎕SQL 'execute' 'ins' I 'a name of some length'", ":EndFor", "∇"};
  for (const auto& l : lines) test::run_session_line(l, w);
  for (auto _ : state) test::run_session_line("LOOP", w);
  state.SetItemsProcessed(state.iterations() * inserts);
  test::run_session_line("R←1 ⎕SQL 'prepare' 'c' 'SELECT count(*) FROM t' ⋄ R←1 ⎕SQL 'execute' 'c'", w);
  // Three iterations, for example, must leave 30000 rows; OK becomes 1 if the fetched count
  // matches.
  test::run_session_line("OK←(" + std::to_string(inserts * state.iterations()) + ")=⊃3⊃1 ⎕SQL 'fetch' 'c'", w);
  const uint32_t ok = sym_value(w, sym::entry_of_token(test::name_token("OK", w)));
  // A zero value offset is tested first, so that no array is read when OK got no value.
  if (ok == 0 || getint(arr_type(w, ok), w->at(arr_data(w, ok)), w) != 1)
    state.SkipWithError("the table does not hold the rows inserted");
  test::run_session_line("R←1 ⎕SQL 'disconnect'", w);
}

void BM_c_api_inserts(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE t (id INTEGER, name TEXT)", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?)", -1, &st, nullptr);
  const std::string name = "a name of some length";
  for (auto _ : state) {
    for (int i = 1; i <= inserts; ++i) {
      sqlite3_bind_int64(st, 1, i);
      // SQLITE_TRANSIENT makes SQLite copy the text at every bind, so that copy is part of the
      // measured time.
      sqlite3_bind_text(st, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("an insert failed");
      // The statement must be reset before it can take new bindings for the next row.
      sqlite3_reset(st);
    }
  }
  state.SetItemsProcessed(state.iterations() * inserts);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_quad_sql_inserts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_c_api_inserts)->Unit(benchmark::kMillisecond);

KOVA_BENCHMARK_MAIN();
