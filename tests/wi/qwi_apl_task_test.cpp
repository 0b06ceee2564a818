// The APL object's children where APL cannot watch them: a child is busy
// until it first waits for a line, and one let go by its object ends at that
// wait without a word to the object.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/workspace.h"
#include "session/immediate.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "task/session_entry.h"
#include "wi/controls/qwi_controls.h"
#include "wi/net/qwi_apl_task.h"

namespace kova {
namespace {

using qwi::display_to_internal;

// Background children over the interpreter, as the terminal makes them.
struct background_children final : apl_child_frontend {
  std::unique_ptr<apl_task> make_local_task() override {
    return std::make_unique<apl_task_local>(nullptr, &entry, start_settings_from_prefs());
  }
  bool attach_session(apl_task*, bool background, const child_place&) override { return background; }
  void begin(apl_task* child, bool) override {
    auto* local = dynamic_cast<apl_task_local*>(child);
    context_of(local->GetWSBase()).lines = std::make_unique<session_lines>();
  }
  void detach_session(apl_task* child) override { detached.push_back(child); }
  session_entry entry;
  std::vector<apl_task*> detached;
};

std::vector<uint8_t> text(const char* s) { return qwi::text_image(display_to_internal(s)); }

struct QwiAplTaskTest : ::testing::Test {
  void SetUp() override {
    install_window_objects();
    install_window_controls();
    install_apl_task_objects();
    set_apl_child_frontend(&front);
    const std::vector<uint8_t> value = qwi::nested_image({text("APL")}, {1});
    ASSERT_EQ(sys.QwiNew(display_to_internal("C").c_str(), "", value.data()), 0);
    c = dynamic_cast<QwiAPLTask*>(sys.child(display_to_internal("C").c_str()));
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(set("background", qwi::ints_image({1}, {})), 0);
  }
  void TearDown() override {
    release_children();
    set_apl_child_frontend(nullptr);
  }
  int set(const char* name, const std::vector<uint8_t>& v) { return c->SetProperty(qwi::find_property_id(name), v.data()); }
  int32_t status() {
    uint8_t out[64];
    EXPECT_EQ(c->GetProperty(qwi::find_property_id("status"), out, sizeof out), 0);
    int32_t v = 9;
    get_one_integer(out, &v);
    return v;
  }
  int open() {
    uint8_t out[64];
    return c->GetProperty(qwi::find_property_id("open"), out, sizeof out);
  }
  // Turns of the scheduler until `done`, at most a few hundred.
  template <typename Done>
  bool run_until(Done&& done) {
    for (int i = 0; i < 500 && !done(); ++i) apl_task::spend_time();
    return done();
  }

  background_children front;
  QwiSystem sys{nullptr};
  QwiAPLTask* c = nullptr;
};

TEST_F(QwiAplTaskTest, TheChildIsBusyUntilItFirstWaitsForALine) {
  EXPECT_EQ(status(), -1);
  ASSERT_EQ(open(), 0);
  apl_task* child = c->child();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(status(), 0);  // made, not yet run
  ASSERT_TRUE(run_until([&] { return child->IsAwaitingInput(); }));
  EXPECT_EQ(status(), 1);
  EXPECT_EQ(open(), 0);  // a second open keeps the child
  EXPECT_EQ(c->child(), child);
}

TEST_F(QwiAplTaskTest, AChildLetGoEndsAtItsWaitWithoutTellingTheObject) {
  ASSERT_EQ(c->AddCallback(qwi::find_event_id("onClose"), text("CLOSED←1").data()), 0);
  ASSERT_EQ(open(), 0);
  apl_task* child = c->child();
  ASSERT_TRUE(run_until([&] { return child->IsAwaitingInput(); }));
  c->DeleteYourself();
  ASSERT_TRUE(run_until([&] { return child->state() == apl_task::thread_state::finished; }));
  EXPECT_EQ(sys.queued(), 0);  // no onClose for the object that went
  reap_ended_children();
  ASSERT_EQ(front.detached.size(), 1u);
  EXPECT_EQ(front.detached[0], child);
}

TEST_F(QwiAplTaskTest, AFailedStartLeavesNoChild) {
  // A session window where only background children can be had.
  ASSERT_EQ(set("background", qwi::ints_image({0}, {})), 0);
  EXPECT_EQ(open(), qwi::qerr::no_memory);
  EXPECT_EQ(c->child(), nullptr);
  EXPECT_EQ(status(), -1);
}

}  // namespace
}  // namespace kova
