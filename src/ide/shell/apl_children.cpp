// The desktop's children of APL objects: a local task with a shell of its
// own and, unless it runs in the background, a session window.
#include "ide/shell/apl_children.h"

#include <map>
#include <memory>

#include "core/workspace.h"
#include "session/immediate.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "task/session_entry.h"
#include "wi/core/qwi.h"
#include "wi/net/qwi_apl_task.h"
#include "widgets/controls/form.h"

namespace kova {

namespace {

// Keeps one session for each attached child, keyed by the task's address. attach_session makes it,
// begin links its shell into the chain and may show the window, and detach_session takes it apart;
// the window methods do nothing or return an empty value for a child without a window.
class desktop_children final : public apl_child_frontend {
 public:
  std::unique_ptr<apl_task> make_local_task() override {
    // Every local task gets the address of the same entry_, so this object has to outlive the
    // tasks it makes.
    return std::make_unique<apl_task_local>(nullptr, &entry_, start_settings_from_prefs());
  }

  bool attach_session(apl_task* child, bool background, const child_place& place) override {
    // Built up locally and entered in the map only at the end: if a constructor throws, what was
    // made is freed and no half-made session remains.
    session s;
    try {
      s.shell = std::make_unique<APLShell>(child);
      if (!background) s.window = std::make_unique<TAPLSessionWin>(nullptr);
    } catch (...) {
      return false;
    }
    if (s.window) {
      // The shell gets a plain pointer; the session record keeps the ownership.
      s.shell->mSessionWindow = s.window.get();
      s.shell->AddWindowToShell(s.window.get());
      // Sent once the window belongs to the shell, so that it takes up these settings. The placing
      // follows, so that the requested place has the last word over the default geometry.
      for (ShellMessage msg : {ShellMessage::KeyboardChanged, ShellMessage::FontsChanged,
                               ShellMessage::EditorSettingsChanged, ShellMessage::SessionColoursChanged,
                               ShellMessage::DefaultGeometryChanged})
        s.shell->BroadcastMsg(WindowKind::Any, msg);
      place_window(s.window.get(), place, true);
    }
    s.place = place;
    sessions_[child] = std::move(s);
    return true;
  }

  void begin(apl_task* child, bool show) override {
    // Done before the session is looked up, so a local child with a workspace gets fresh session
    // lines even if it has no session here.
    if (auto* local = dynamic_cast<apl_task_local*>(child); local && local->GetWSBase())
      context_of(local->GetWSBase()).lines = std::make_unique<session_lines>();
    session* s = find(child);
    if (!s) return;
    s->shell->LinkIntoChain();
    if (show && s->window) {
      s->window->Show();
      // Placed again once shown, so that the frame the window manager adds counts alike.
      place_window(s->window.get(), s->place, true);
    }
  }

  void detach_session(apl_task* child) override {
    auto it = sessions_.find(child);
    if (it == sessions_.end()) return;
    // The window leaves its shell and the shell leaves the chain while both still exist; erasing
    // the entry then destroys them.
    session& s = it->second;
    if (s.window) {
      s.window->Hide();
      s.shell->DeleteWindowFromShell(s.window.get());
    }
    s.shell->UnlinkFromChain();
    sessions_.erase(it);
  }

  bool has_window(apl_task* child) override { return window(child) != nullptr; }
  bool window_visible(apl_task* child) override {
    TAPLSessionWin* w = window(child);
    return w && w->Visible;
  }
  void show_window(apl_task* child, bool show, bool focus) override {
    TAPLSessionWin* w = window(child);
    if (!w) return;
    if (!show) {
      w->Hide();
      return;
    }
    w->Show();
    if (focus && w->Enabled && w->Visible) w->SetFocus();
  }
  child_place window_place(apl_task* child) override {
    TAPLSessionWin* w = window(child);
    if (!w) return {};
    // The size is that of the client area, as in place_window, so a place read here can be set
    // again unchanged.
    return child_place{w->Top, w->Left, w->ClientHeight, w->ClientWidth};
  }
  void set_window_place(apl_task* child, const child_place& place, bool sized) override {
    if (TAPLSessionWin* w = window(child)) place_window(w, place, sized);
  }
  std::string window_text(apl_task* child) override {
    TAPLSessionWin* w = window(child);
    if (!w || !w->Contents) return {};
    return qwi::display_to_internal(w->Contents->Text.c_str());
  }
  void set_window_text(apl_task* child, const std::string& internal) override {
    TAPLSessionWin* w = window(child);
    if (!w || !w->Contents) return;
    // Room for one display byte per internal character and the closing zero.
    std::string display(internal.size() + 1, '\0');
    string_internal_to_font(internal.c_str(), display.data(), display.size());
    w->Contents->Text = AnsiString(display.c_str());
  }

 private:
  // Members are destroyed in reverse order, so the window goes before the shell that refers to it.
  struct session {
    std::unique_ptr<APLShell> shell;
    std::unique_ptr<TAPLSessionWin> window;
    child_place place;
  };

  session* find(apl_task* child) {
    auto it = sessions_.find(child);
    return it == sessions_.end() ? nullptr : &it->second;
  }
  TAPLSessionWin* window(apl_task* child) {
    session* s = find(child);
    return s ? s->window.get() : nullptr;
  }
  static void place_window(TAPLSessionWin* w, const child_place& p, bool sized) {
    w->Left = p.left;
    w->Top = p.top;
    if (sized) {
      w->ClientWidth = p.width;
      w->ClientHeight = p.height;
    }
  }

  session_entry entry_;
  std::map<apl_task*, session> sessions_;
};

}  // namespace

void install_desktop_children() {
  // Made on the first call and kept until the program exits, so the pointer handed over below
  // stays valid.
  static desktop_children children;
  install_apl_task_objects();
  set_apl_child_frontend(&children);
}

}  // namespace kova
