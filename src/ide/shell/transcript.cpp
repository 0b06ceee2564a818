#include "ide/shell/transcript.h"
#include "widgets/controls/form.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "host/charset.h"
#include "ide/shell/app.h"
#include "ide/shell/key_translation.h"
#include "ide/shell/session_win.h"
#include "platform/events.h"
#include "platform/menu_model.h"
#include "platform/periodical.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/timer.h"

namespace {

// A key code that no keymap reads: the character goes through as it stands.
constexpr uint8_t no_keymap_key = 255;

// Posts the key that types internal character `c` through the keymap in force, or,
// when no key types it, the character's display form itself.
void post_character(uint8_t c) {
  if (std::optional<kova::key_stroke> key = kova::key_for_character(c))
    UEventQueue::PostKey(keyDown, kova::fontout(c), static_cast<uint8_t>(key->key_code), key->modifiers);
  else
    UEventQueue::PostKey(keyDown, kova::fontout(c), no_keymap_key, 0);
}

struct named_key {
  const char* name;
  uint8_t character;
  uint8_t key_code;
};
constexpr named_key kNamedKeys[] = {
    {"return", char_Return, 36},      {"tab", char_Tab, 48},           {"escape", char_Escape, 53},
    {"backspace", char_Backspace, 51}, {"left", char_LeftArrow, 123},   {"right", char_RightArrow, 124},
    {"up", char_UpArrow, 126},         {"down", char_DownArrow, 125},
    // The keys the dialogs and keyboard windows take.
    {"home", char_Home, vkey_Home},    {"end", char_End, vkey_End},     {"pageup", char_PageUp, vkey_PageUp},
    {"pagedown", char_PageDown, vkey_PageDown}, {"enter", char_Enter, vkey_KeypadEnter},
    {"delete", char_FwdDelete, vkey_FwdDelete},
};

// "key fN", N from 1 to 20: F1 to F15 are keys of their own; F16 to F20 are typed, as the
// program counts them, as Shift with F1 to F5.
constexpr uint8_t kFunctionKeyCodes[15] = {vkey_F1, vkey_F2,  vkey_F3,  vkey_F4,  vkey_F5,
                                           vkey_F6, vkey_F7,  vkey_F8,  vkey_F9,  vkey_F10,
                                           vkey_F11, vkey_F12, vkey_F13, vkey_F14, vkey_F15};
bool post_function_key(const std::string& name, uint16_t modifiers) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return false;
  int number = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    number = number * 10 + (name[i] - '0');
  }
  if (number < 1 || number > 20 || name[1] == '0') return false;
  if (number > 15) {
    number -= 15;
    modifiers |= shiftKey;
  }
  UEventQueue::PostKey(keyDown, char_FunctionKey, kFunctionKeyCodes[number - 1], modifiers);
  return true;
}

struct named_modifier {
  const char* prefix;
  uint16_t bit;
};
constexpr named_modifier kNamedModifiers[] = {
    {"shift+", shiftKey}, {"cmd+", cmdKey}, {"ctrl+", controlKey}, {"opt+", optionKey}};

// "key NAME": the prefixes, then a name of the table. False for a name it lacks.
bool post_named_key(std::string what) {
  uint16_t modifiers = 0;
  for (bool more = true; more;) {
    more = false;
    for (const named_modifier& m : kNamedModifiers)
      if (what.rfind(m.prefix, 0) == 0) {
        modifiers |= m.bit;
        what.erase(0, std::string(m.prefix).size());
        more = true;
      }
  }
  for (const named_key& k : kNamedKeys)
    if (what == k.name) {
      UEventQueue::PostKey(keyDown, k.character, k.key_code, modifiers);
      return true;
    }
  return post_function_key(what, modifiers);
}

// "cmd N": the menus brought up to date as opening the menu bar does (the front window's
// handlers first), then the command to the target if it is enabled.
void obey_command(DEVID& app, CommandT command) {
  if (TForm* front = app.GetFrontForm()) front->UpdateMenuItems();
  app.UpdateMenus();
  LCommander* target = LCommander::GetTarget();
  if (!target) target = &app;
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  target->ProcessCommandStatus(command, enabled, usesMark, mark, name);
  if (enabled) target->ProcessCommand(command, nullptr);
}

// "click ID", "text ID TEXT" and "choose ID N" act on the frontmost shown window that
// holds the pane, brought forward; null when none does.
LPane* front_pane(PaneIDT id) {
  // While a modal dialog is up the user reaches it alone, whichever window the window
  // system has brought forward yet.
  for (int pass = 0; pass < 2; ++pass)
    for (int n = 1; n <= LWindow::CountWindows(); ++n) {
      LWindow* w = LWindow::FindNthWindow(n);
      if (!w || !w->IsVisible()) continue;
      auto* form = dynamic_cast<TForm*>(w);
      if (pass == 0 && !(form && form->IsModal() && form->ModalResult == 0)) continue;
      if (LPane* pane = w->FindPaneByID(id)) {
        w->Select();
        return pane;
      }
    }
  return nullptr;
}

// "click ID": the frontmost window holding the pane comes forward and the pane's centre
// is clicked. False when no window holds it.
bool click_pane(PaneIDT id) {
  LPane* pane = front_pane(id);
  if (!pane) return false;
  // A tab sheet: its tab is clicked, which brings its page forward.
  if (auto* sheet = dynamic_cast<TTabSheet*>(pane); sheet && sheet->mPageControl) {
    TPageControl* pages = sheet->mPageControl;
    const Rect tab = pages->GetTabRect(int16_t(int32_t(sheet->PageIndex) + 1));
    Point centre{int16_t((tab.top + tab.bottom) / 2), int16_t((tab.left + tab.right) / 2)};
    pages->LocalToPortPoint(centre);
    pages->PortToGlobalPoint(centre);
    UEventQueue::PostMouseDown(centre);
    UEventQueue::PostMouseUp(centre);
    return true;
  }
  post_centre_click(pane);
  return true;
}

// "text ID TEXT": the edit gets the focus as a click gives it (the field left first hears
// that it was left), its whole text is selected, and `type` posts the keys over it (an
// empty TEXT: Backspace, which clears the field).
template <class Type>
bool text_into(PaneIDT id, const std::string& text, Type const& type) {
  auto* edit = dynamic_cast<TEdit*>(front_pane(id));
  if (!edit || !edit->IsVisible() || !edit->IsEnabled()) return false;
  TComponent* previous = TComponent::GetActiveControl();
  TComponent::SetActiveControl(edit);
  if (previous && previous != edit && !previous->OnExit.IsEmpty()) previous->EvtExit();
  if (TComponent::GetActiveControl() == edit) {
    LCommander::SwitchTarget(edit);
    edit->EvtEnter();
  }
  edit->SelectAll();
  if (text.empty())
    post_named_key("backspace");
  else
    type(text);
  return true;
}

// The pop-up item the next "choose" of a combo picks (from 1; 0: none pending), and
// whether our chooser stands in for the pop-up menu.
int32_t pending_choice = 0;
bool chooser_installed = false;

// "choose ID N": a combo's menu pops up under a click and item N is picked from it; a
// list's row N is clicked (scrolled into view first).
bool choose_item(PaneIDT id, long n) {
  LPane* pane = front_pane(id);
  if (!pane || n < 1 || !pane->IsVisible()) return false;
  if (auto* combo = dynamic_cast<TComboBox*>(pane)) {
    if (n > combo->CountMenuItems()) return false;
    pending_choice = int32_t(n);
    if (!chooser_installed) {
      SetPopUpChooser([](const LMenu& menu) {
        const SMenuItem* item = menu.Item(std::exchange(pending_choice, 0));
        return item ? item->text : std::string();
      });
      chooser_installed = true;
    }
    post_centre_click(pane);
    return true;
  }
  if (auto* list = dynamic_cast<TListBox*>(pane)) {
    if (n > list->Items->Count) return false;
    STableCell cell;
    list->GetCellFromIndex(int(n - 1), cell);
    list->ScrollCellIntoFrame(cell);
    Rect r;
    if (!list->GetLocalCellRect(cell, r)) return false;
    Point at{int16_t((r.top + r.bottom) / 2), int16_t(r.left + 4)};
    list->LocalToPortPoint(at);
    list->PortToGlobalPoint(at);
    UEventQueue::PostMouseDown(at);
    UEventQueue::PostMouseUp(at);
    return true;
  }
  return false;
}

// A "number text" argument: the number and the text after one blank.
bool number_then(const std::string& args, long& number, std::string* rest) {
  char* end = nullptr;
  number = std::strtol(args.c_str(), &end, 10);
  if (!end || end == args.c_str()) return false;
  if (!rest) return *end == 0;
  if (*end != ' ') return false;
  *rest = end + 1;
  return true;
}

// A modal dialog is up and not on its way out (an answered one ends at its loop's next turn).
bool modal_dialog_up() {
  for (int n = 1; n <= LWindow::CountWindows(); ++n)
    if (auto* form = dynamic_cast<TForm*>(LWindow::FindNthWindow(n));
        form && form->IsModal() && form->IsVisible() && form->ModalResult == 0)
      return true;
  return false;
}

class modal_steps final : public LPeriodical {
 public:
  explicit modal_steps(DEVID& app) : mApp(app) { StartIdling(); }
  void SpendTime(const EventRecord&) override {
    // A dialog the session's line opened (a question of ⎕EDIT) takes the steps as one
    // a step opened does.
    if (mInside || !mApp.mStep || UEventQueue::Count() > 0 || !modal_dialog_up()) return;
    if (!mApp.FirstTask()) return;
    mInside = true;
    mApp.mStep(mApp);
    mInside = false;
  }

 private:
  DEVID& mApp;
  bool mInside = false;
};

}  // namespace

std::unique_ptr<LPeriodical> steps_inside_modal_dialogs(DEVID& app) { return std::make_unique<modal_steps>(app); }

void post_centre_click(LPane* pane) {
  Rect frame;
  pane->CalcPortFrameRect(frame);
  Point centre{int16_t((frame.top + frame.bottom) / 2), int16_t((frame.left + frame.right) / 2)};
  pane->PortToGlobalPoint(centre);
  UEventQueue::PostMouseDown(centre);
  UEventQueue::PostMouseUp(centre);
}

std::vector<std::string> ide_transcript::split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

bool ide_transcript::step(DEVID& app) {
  // A scripted run does not wait for the splash: it goes before the first step.
  if (MainForm && MainForm->Timer && MainForm->Timer->GetProperty_TimerEnabled()) MainForm->TimerTimer(nullptr);
  TAPLSessionWin* session = app.SessionWindow();
  if (mNext >= mLines.size() || !session) return false;
  // The pop-up chooser of the last "choose" goes once its click was handled.
  if (chooser_installed && pending_choice == 0) {
    SetPopUpChooser(nullptr);
    chooser_installed = false;
  }
  const std::string& line = mLines[mNext++];
  static const std::string directive = "\xE2\x8D\x9D\xE2\x8D\x9D ";  // "⍝⍝ "
  // Each character is posted as the key that types it; the event loop hands the keys
  // to the session window.
  auto type = [](const std::string& utf8) {
    for (uint8_t c : kova::utf8_to_internal(utf8).text) post_character(c);
  };
  auto press_return = [] { UEventQueue::PostKey(keyDown, char_Return, no_keymap_key, 0); };
  if (line.rfind(directive, 0) != 0) {
    type(line);
    press_return();
    return true;
  }
  const std::string what = line.substr(directive.size());
  bool understood = true;
  if (what.rfind("type ", 0) == 0) {
    type(what.substr(5));
  } else if (what.rfind("key ", 0) == 0) {
    understood = post_named_key(what.substr(4));
  } else if (what.rfind("cmd ", 0) == 0) {
    char* end = nullptr;
    const long number = std::strtol(what.c_str() + 4, &end, 10);
    understood = end && *end == 0 && end != what.c_str() + 4;
    if (understood) obey_command(app, CommandT(number));
  } else if (what.rfind("click ", 0) == 0) {
    char* end = nullptr;
    const long id = std::strtol(what.c_str() + 6, &end, 10);
    understood = end && *end == 0 && end != what.c_str() + 6 && click_pane(PaneIDT(id));
  } else if (what.rfind("text ", 0) == 0) {
    long id = 0;
    std::string text;
    understood = number_then(what.substr(5), id, &text) && text_into(PaneIDT(id), text, type);
  } else if (what.rfind("choose ", 0) == 0) {
    std::string rest;
    long id = 0, n = 0;
    understood = number_then(what.substr(7), id, &rest) && number_then(rest, n, nullptr) &&
                 choose_item(PaneIDT(id), n);
  } else if (what == "session") {
    session->Select();
    LCommander::SwitchTarget(session->Contents);
  } else {
    understood = false;
  }
  if (!understood) std::fprintf(stderr, "kova-ide: transcript step not understood: %s\n", what.c_str());
  return true;
}
