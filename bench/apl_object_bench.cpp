// An APL object's open to its local child's first onReady: the child's task and
// workspace made, its interpreter started and its first wait for a line.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/workspace.h"
#include "session/immediate.h"
#include "host/settings.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "task/session_entry.h"
#include "wi/controls/qwi_controls.h"
#include "wi/net/qwi_apl_task.h"
#include "interpreter_bench_main.h"

namespace {

using namespace kova;

// Background children over the interpreter, as the terminal makes them.
struct background_children final : apl_child_frontend {
  std::unique_ptr<apl_task> make_local_task() override {
    // Each child gets the address of this object's one entry, so the frontend must outlive the
    // children it makes.
    return std::make_unique<apl_task_local>(nullptr, &entry, start_settings_from_prefs());
  }
  // Accepts a child only when it is a background one, which is why the benchmark sets that
  // property to 1 before it opens the child.
  bool attach_session(apl_task*, bool background, const child_place&) override { return background; }
  void begin(apl_task* child, bool) override {
    auto* local = dynamic_cast<apl_task_local*>(child);
    // The child's workspace context owns its session_lines through the unique_ptr, so no two
    // children share one.
    context_of(local->GetWSBase()).lines = std::make_unique<session_lines>();
  }
  void detach_session(apl_task*) override {}
  session_entry entry;
};

void BM_OpenToTheChildsFirstReady(benchmark::State& state) {
  initialise_default_resources();
  install_window_objects();
  install_window_controls();
  install_apl_task_objects();
  background_children front;
  // Registered by address, so the pointer is cleared again at the end, before front goes out of
  // scope.
  set_apl_child_frontend(&front);
  const std::vector<uint8_t> cls = qwi::nested_image({qwi::text_image(qwi::display_to_internal("APL"))}, {1});
  const std::vector<uint8_t> yes = qwi::ints_image({1}, {});
  const std::vector<uint8_t> handler = qwi::text_image(qwi::display_to_internal("R←1"));
  const std::string name = qwi::display_to_internal("C");
  uint8_t out[64];
  for (auto _ : state) {
    state.PauseTiming();
    QwiSystem sys{nullptr};
    sys.QwiNew(name.c_str(), "", cls.data());
    auto* c = dynamic_cast<QwiAPLTask*>(sys.child(name.c_str()));
    c->SetProperty(qwi::find_property_id("background"), yes.data());
    c->AddCallback(qwi::find_event_id("onReady"), handler.data());
    state.ResumeTiming();
    // Reading this property opens the child. The loop after it spends time on tasks until sys has
    // an event queued, the child's onReady being the one with a handler, and that ends the timed
    // part.
    c->GetProperty(qwi::find_property_id("open"), out, sizeof out);
    while (sys.queued() == 0) apl_task::spend_time();
    state.PauseTiming();
    c->GetProperty(qwi::find_property_id("wssize"), out, sizeof out);
    int32_t bytes = 0;
    get_one_integer(out, &bytes);
    // Set anew each round, so the last child's size is reported: 1048576 bytes give 1024.
    state.counters["child_ws_kb"] = bytes / 1024.0;
    release_children();
    state.ResumeTiming();
  }
  set_apl_child_frontend(nullptr);
}
BENCHMARK(BM_OpenToTheChildsFirstReady)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

KOVA_BENCHMARK_MAIN();
