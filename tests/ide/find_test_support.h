// The find tests' fixture: a text window holding a text, the find dialog made for it, the
// dialog's settings set as the user would leave them, and the regular-expression alerts
// recorded.
#pragma once

#include <string>
#include <vector>

#include "host/regex.h"
#include "ide/shell/find_dialog.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"

// A UTF-8 text in the display encoding the views hold.
inline std::string DisplayText(const std::string& utf8) {
  std::string out;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
  return out;
}

// The list is a static inside an inline function, so every source file that includes this header
// shares one list. The alert hook is a plain function pointer whose lambda cannot capture the
// fixture, so it reaches the list through this call.
inline std::vector<std::string>& RegexAlerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

class FindFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    AddFindDialogLayout();
    mDialog = new TAPLFindDialog(nullptr, kFindDialogResourceID);
    APLFindDialog = mDialog;
    mWindow = new TAPLShellText(nullptr, kTextWindowID);
    mWindow->mShell = FakeShell();
    // Noted while the window is alive: a test may close the window, and TearDown then asks by this
    // number instead of following a pointer to a deleted object.
    mWindowGeneration = mWindow->GetGeneration();
    RegexAlerts().clear();
    mSavedAlert = kova::regex_alert;
    kova::regex_alert = [](const char* text) { RegexAlerts().push_back(text); };
  }
  void TearDown() override {
    kova::regex_alert = mSavedAlert;
    FlushEvents(everyEvent);
    // The command target is dropped before the deletes, so it cannot be left on the window or one
    // of its controls.
    LCommander::SwitchTarget(nullptr);
    if (TForm::FormIsLive(mWindowGeneration)) delete mWindow;
    delete mDialog;
    APLFindDialog = nullptr;
    TAPLFindDialog::mTarget = nullptr;
    SetTickSource(nullptr);
  }
  // The window's text (display encoding) and its selection.
  void SetText(const std::string& text, int selStart = 0, int selLength = 0) {
    std::string copy = text;
    mWindow->Contents->SetTextBuf(copy.data());
    // The range takes a start and an end, not a length: start 4 with length 3 selects 4 to 7.
    mWindow->Contents->SetSelectionRange(selStart, selStart + selLength);
  }
  std::string Text() { return TextOf(mWindow->Contents); }
  std::string Selected() {
    const int start = mWindow->Contents->SelStart, length = mWindow->Contents->SelLength;
    return Text().substr(size_t(start), size_t(length));
  }
  struct Settings {
    std::string find, replace;
    bool up = false, stop = false, caseSensitive = false, wholeWord = false, regex = false;
  };
  // The defaults search downwards, wrap round, ignore case and take the text literally. Only the
  // chosen button of each pair is set; clearing its partner is left to the controls.
  void Set(const Settings& s) {
    mDialog->SetFindText(s.find);
    mDialog->EditReplace->SetText(s.replace);
    (s.up ? mDialog->RadioButtonUp : mDialog->RadioButtonDown)->Checked = true;
    (s.stop ? mDialog->StopButton : mDialog->WrapButton)->Checked = true;
    mDialog->CaseBox->Checked = s.caseSensitive;
    mDialog->WholeWordBox->Checked = s.wholeWord;
    mDialog->RegexBox->Checked = s.regex;
    TAPLFindDialog::mTarget = mWindow;
  }
  std::string Status() {
    AnsiString caption = mDialog->StatusLabel->Caption;
    return caption.c_str();
  }
  bool StatusEnabled() { return mDialog->StatusLabel->Enabled; }

  TAPLFindDialog* mDialog = nullptr;
  TAPLShellText* mWindow = nullptr;
  uint64_t mWindowGeneration = 0;
  void (*mSavedAlert)(const char*) = nullptr;
  RecordedServices mServices;
};
