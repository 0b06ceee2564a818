// The terminal's children of APL objects: background interpreters with a
// workspace and session lines of their own, whose output goes nowhere. A child
// with a session window needs the desktop.
#include "app/apl_children.h"

#include <memory>

#include "core/workspace.h"
#include "session/immediate.h"
#include "task/apl_task.h"
#include "task/session_entry.h"
#include "wi/net/qwi_apl_task.h"

namespace kova {

namespace {

class terminal_children final : public apl_child_frontend {
 public:
  std::unique_ptr<apl_task> make_local_task() override {
    return std::make_unique<apl_task_local>(nullptr, &entry_, start_settings_from_prefs());
  }
  bool attach_session(apl_task* /*child*/, bool background, const child_place& /*place*/) override {
    return background;
  }
  void begin(apl_task* child, bool /*show*/) override {
    if (auto* local = dynamic_cast<apl_task_local*>(child); local && local->GetWSBase())
      context_of(local->GetWSBase()).lines = std::make_unique<session_lines>();
  }
  void detach_session(apl_task* /*child*/) override {}

 private:
  session_entry entry_;
};

}  // namespace

void install_terminal_children() {
  static terminal_children children;
  install_apl_task_objects();
  set_apl_child_frontend(&children);
}

}  // namespace kova
