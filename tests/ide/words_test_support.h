// A desktop session for the tests of the word tools: the session and editor windows
// of the real application, the general editor and the properties window registered,
// text put into a window as a paste would put it, and the mouse pressed on a character
// of a window's text through the layer's queue.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "edit_window_fixture.h"
#include "ide/editors/function_edit_window.h"
#include "ide/editors/general_edit_window.h"
#include "ide/editors/properties_window.h"
#include "ide/shell/menu_bars.h"
#include "ide/shell/shell_popup.h"
#include "platform/menu_model.h"

// Time passes as it is read: one tick for every look at the clock.
inline uint32_t RunningTicks() { return ++gTestTicks; }

inline void RegisterWordTools() {
  RegisterGeneralEditor();
  RegisterPropertiesWindow();
}

class words_fixture : public edit_window_fixture<TAPLEditWindowBase> {
 protected:
  words_fixture() : edit_window_fixture(RegisterWordTools) {}

  void SetUp() override {
    // The menus the application's run adds (the pop-up's among them).
    static const bool added = (kova::AddKOVAMenuResources(), true);
    (void)added;
    edit_window_fixture::SetUp();
  }

  void TearDown() override {
    SetPopUpChooser(nullptr);
    SetTickSource(TestTicks);
    UEventQueue::sButtonDown = false;
    UEventQueue::sKeyModifiers = 0;
    edit_window_fixture::TearDown();
  }

  static std::string Display(const std::string& utf8) {
    std::string out;
    for (uint8_t c : kova::utf8_to_internal(utf8).text) out += c == 13 ? '\r' : char(kova::fontout(c));
    return out;
  }
  static std::string Utf8(const std::string& display) {
    std::vector<uint8_t> internal;
    for (char c : display) internal.push_back(c == '\r' ? uint8_t(13) : kova::fontin(uint8_t(c)));
    return kova::internal_to_utf8(internal);
  }
  // The whole text of the window becomes `utf8` (lines joined by "\n").
  static void Put(TAPLShellText* w, const std::string& utf8) {
    std::string text = Display(utf8);
    for (char& c : text)
      if (c == '\n') c = '\r';
    w->Contents->ProtectText(false);
    w->Contents->SelectAll();
    w->Contents->SetSelTextBuf(text.data());
    w->Contents->ProtectText(true);
    w->Contents->SetSelectionRange(0, 0);
  }
  // The global point inside the character at `pos` of the window's text.
  static Point GlobalOfChar(TAPLShellText* w, int pos) {
    const TPoint local = w->Contents->PointFromChar(pos);
    Point p{int16_t(local.y + 4), int16_t(local.x + 2)};
    w->Contents->LocalToPortPoint(p);
    w->Contents->PortToGlobalPoint(p);
    return p;
  }
  // The pop-up considered for the character at `pos`, as a right-click would ask.
  kova::APLShellPopUp& Consider(TAPLShellText* w, int pos) {
    UEventQueue::sMouse = GlobalOfChar(w, pos);
    w->mPopUp->ConsiderValidOptions(w->Contents, w->mWindowKind);
    return *w->mPopUp;
  }
  // The task runs a long delay: true once it no longer awaits input.
  bool Busy() {
    SetTickSource(RunningTicks);
    TypeLine(app, "⎕DL 1");
    for (int i = 0; i < 200 && app.FirstTask()->IsAwaitingInput(); ++i) app.ProcessNextEvent();
    return !app.FirstTask()->IsAwaitingInput();
  }
  // ... and is back at its prompt, the test's clock standing again.
  bool Idle() {
    const bool back = PumpToPrompt(app);
    SetTickSource(TestTicks);
    return back;
  }
  void Type(const std::string& line) {
    TypeLine(app, line);
    ASSERT_TRUE(PumpToPrompt(app));
  }
};
