// STAND-IN for the development window base (the base of every development
// window, built with the text windows): only what the shell's window
// registry and broadcast reach. When the real base lands, this header goes
// and the registry includes that one instead; the members keep these names.
#pragma once

#include <cstdint>
#include <string>

class APLShell;
namespace kova {
class apl_task;
}

// The kinds of development window (a broadcast to `all_kinds` reaches every
// window; 512, 1024 and 2048 choose menu bars only and are never kinds).
namespace window_kind {
constexpr int session = 1;
constexpr int function_text = 2;
constexpr int other_object = 4;
constexpr int watch = 8;
constexpr int debug = 16;
constexpr int display = 32;
constexpr int chart = 64;
constexpr int search_results = 128;
constexpr int class_editor = 256;
constexpr int keyboard = 4096;
constexpr int all_kinds = 65535;
}  // namespace window_kind

class TAPLShellWindow {
 public:
  virtual ~TAPLShellWindow() = default;

  // A shell message; the base ignores them all.
  virtual void AcceptMsg(int /*msg*/, int /*arg*/, void* /*data*/) {}
  // Show, restore when minimised, focus.
  virtual void Activate() {}
  // The name a kind-2 window's last parsed header gave, or a kind-4
  // window's edited name (empty: none).
  virtual std::string EditedName() const { return {}; }
  // A class or instance editor matches by its edited name whatever its kind.
  virtual bool IsClassOrGeneralEditor() const { return false; }
  // The task field that event dispatch reads (the form's, on the real base).
  virtual void SetTask(kova::apl_task* task) { mTaskField = task; }

  TAPLShellWindow* mNextWindow = nullptr;
  int mWindowKind = window_kind::all_kinds;
  APLShell* mShell = nullptr;
  kova::apl_task* mTaskField = nullptr;
};
