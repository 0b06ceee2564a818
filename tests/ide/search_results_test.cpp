// The workspace search in the application as kova-ide runs it: the functions and methods
// searched, the items and the count, the occurrence shown and replaced, the positions that
// follow the edits, the question when another function is chosen, and the search's
// failures; then the dialog that starts it from a text window's Search Workspace command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_window_fixture.h"
#include "host/regex.h"
#include "ide/editors/function_editor_stops.h"
#include "ide/shell/find_dialog.h"
#include "ide/tools/search_dialog.h"
#include "ide/tools/search_results.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/splitter.h"

namespace {

std::string Display(const std::string& utf8) {
  std::string out;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) out += char(kova::fontout(c));
  return out;
}

class SearchResultsTest : public edit_window_fixture<TAPLEditWin> {
 protected:
  SearchResultsTest() : edit_window_fixture(RegisterFunctionEditor) {}

  // A results window of the session's shell after a search for `utf8`.
  TAPLSearchResults* Search(const std::string& utf8, bool matchCase = false, bool wholeWord = false,
                            bool regex = false) {
    auto* w = new TAPLSearchResults(app.SessionWindow());
    w->Show();
    mGeneration = w->GetGeneration();
    w->DoSearch(Display(utf8).c_str(), matchCase, wholeWord, regex);
    app.ProcessMessages();
    return w;
  }
  bool Open() const { return TForm::FormIsLive(mGeneration); }
  static std::vector<std::string> Items(TAPLSearchResults* w) {
    std::vector<std::string> out;
    for (int i = 0; i < int(w->ListBoxResults->Items->Count); ++i)
      out.push_back(w->ListBoxResults->Items->GetProperty_StringByIndex(i).c_str());
    return out;
  }
  static std::vector<int> Positions(TAPLSearchResults* w) {
    std::vector<int> out;
    for (int i = 0; i < w->Hits.count(); ++i) out.push_back(w->Hits[i].position);
    return out;
  }
  static std::string Selection(TAPLSearchResults* w) {
    return std::string(w->Contents->GetPointerToText() + w->Contents->SelStart, size_t(w->Contents->SelLength));
  }
  // A function from its lines (UTF-8), through the session.
  void Define(const std::vector<std::string>& lines) {
    std::string line = "⎕FX";
    for (const std::string& l : lines) {
      std::string quoted;
      for (char c : l) quoted += c == '\'' ? std::string("''") : std::string(1, c);
      line += " '" + quoted + "'";
    }
    Run(line);
  }
  void CloseAll() {
    if (Open()) {
      answer = 7;
      for (TAPLEditWin* e : Editors()) e->Close();
    }
  }
  uint64_t mGeneration = 0;
};

TEST_F(SearchResultsTest, WholeWordsCaseAndTheItemsListed) {
  Define({"R←F", "X←1", "⎕IO+X", "XY←AX←X_1←2", "abc←ABC"});
  Define({"G", "⍝ X IO", "∆a←⍙a←3"});
  struct Case {
    const char* text;
    bool matchCase, wholeWord;
    std::vector<std::string> items;
  } const cases[] = {
      {"X", false, true, {"F [1] X←1", "F [2] ⎕IO+X", "G [1] ⍝ X IO"}},
      {"IO", false, false, {"F [2] ⎕IO+X", "G [1] ⍝ X IO"}},
      {"abc", false, false, {"F [4] abc←ABC", "F [4] abc←ABC"}},
      {"abc", true, false, {"F [4] abc←ABC"}},
      // Symbols from 128 up match only themselves.
      {"∆A", false, false, {"G [2] ∆a←⍙a←3"}},
      {"⍙A", false, false, {"G [2] ∆a←⍙a←3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TAPLSearchResults* w = Search(c.text, c.matchCase, c.wholeWord);
    std::vector<std::string> expected;
    for (const std::string& item : c.items) expected.push_back(Display(item));
    EXPECT_EQ(Items(w), expected);
    EXPECT_EQ(w->Hits.count(), int(expected.size()));
    EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::SearchResults));
    w->Close();
  }
  TAPLSearchResults* w = Search("IO");
  EXPECT_STREQ(w->LabelMatches->Caption.c_str(), "2 matches: \"IO\"");
  EXPECT_STREQ(w->GetWindowTitle(), "Search results: IO");
  // The first occurrence is shown, selected in its function.
  EXPECT_EQ(w->ListBoxResults->ItemIndex, 0);
  EXPECT_STREQ(w->mName, "F");
  EXPECT_EQ(Selection(w), "IO");
  EXPECT_TRUE(bool(w->ButtonReplace->Enabled));
  EXPECT_FALSE(bool(w->ButtonUp->Enabled));
  EXPECT_TRUE(bool(w->ButtonDown->Enabled));
  // Down goes to G's.
  w->ButtonDownClick(nullptr);
  EXPECT_STREQ(w->mName, "G");
  EXPECT_EQ(Selection(w), "IO");
  EXPECT_TRUE(bool(w->ButtonUp->Enabled));
  EXPECT_FALSE(bool(w->ButtonDown->Enabled));
  CloseAll();
}

TEST_F(SearchResultsTest, LongSearchTextsLeaveTheTextOutOfTheLabelAndTheTitleAlone) {
  Define({"F", "1"});
  const std::string t81(81, 'Q'), t80(80, 'Q'), t50(50, 'Q'), t49(49, 'Q');
  struct Case {
    std::string text, label, title;
  } const cases[] = {
      {t81, "0 matches", "Search results"},
      {t80, "0 matches: \"" + t80 + "\"", "Search results"},
      {t50, "0 matches: \"" + t50 + "\"", "Search results"},
      {t49, "0 matches: \"" + t49 + "\"", "Search results: " + t49},
      {"⍳", "0 matches: \"" + Display("⍳") + "\"", "Search results"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TAPLSearchResults* w = Search(c.text);
    EXPECT_EQ(std::string(w->LabelMatches->Caption.c_str()), c.label);
    // A long title is shown shortened: its start tells.
    EXPECT_EQ(std::string(w->GetWindowTitle()).substr(0, 20), c.title.substr(0, 20));
    EXPECT_FALSE(bool(w->ButtonDown->Enabled));
    EXPECT_FALSE(w->Contents->IsVisible());
    w->Close();
  }
}

TEST_F(SearchResultsTest, LockedFunctionsExternalAndInheritedMethodsAreNotSearched) {
  Define({"OPEN", "KEY←1"});
  Run("∇SHUT");
  Run("KEY←2");
  Run("⍫");
  ASSERT_EQ(app.FirstTask()->CreateEmptyClass("C", ""), 0);
  ASSERT_EQ(app.FirstTask()->CreateEmptyClass("D", "C"), 0);
  int line = 0;
  std::string method = kova::fix_text(Display("M\rKEY←3"));
  ASSERT_EQ(app.FirstTask()->PutObject("C.M", 3, &line, method.data()), 0);
  // An external method: a function made by ⎕NA, whose text names KEY, made a class's member.
  Run("'KEYX' ⎕NA 'lib|KEY'");
  Run("'E' ⎕IC 1 4⍴'KEYX'");
  TAPLSearchResults* w = Search("KEY");
  EXPECT_EQ(Items(w), (std::vector<std::string>{Display("C.M [1] KEY←3"), Display("OPEN [1] KEY←1")}));
  // The method's occurrence opens its method.
  EXPECT_STREQ(w->mName, "C.M");
  EXPECT_EQ(Selection(w), "KEY");
  CloseAll();
}

TEST_F(SearchResultsTest, AReplacementGreysItsHitAndMovesTheLaterOnes) {
  Define({"F", "AB←AB+AB", "AB"});
  Define({"G", "AB"});
  TAPLSearchResults* w = Search("AB");
  ASSERT_EQ(w->Hits.count(), 5);
  const std::vector<int> before = Positions(w);
  w->EditReplace->SetText("LONGER");
  w->ButtonReplaceClick(nullptr);
  // The first is replaced and changed; the others of F move by 4; G's stays.
  EXPECT_EQ(w->Hits[0].changed, 1);
  EXPECT_EQ(w->Hits[0].position, before[0]);
  EXPECT_EQ(Positions(w), (std::vector<int>{before[0], before[1] + 4, before[2] + 4, before[3] + 4, before[4]}));
  EXPECT_EQ(w->ListBoxResults->ItemIndex, 1);
  EXPECT_EQ(Selection(w), "AB");
  EXPECT_TRUE(w->GetModifiedState());
  // Shown again, the changed one cannot be replaced.
  w->SelectItem(0);
  EXPECT_FALSE(bool(w->ButtonReplace->Enabled));
  // Another function's occurrence asks; No puts positions and marks back as loaded.
  answer = 7;
  w->SelectItem(4);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().text, "Save changes to F?");
  EXPECT_EQ(alerts.back().flags, 132);
  EXPECT_EQ(Positions(w), before);
  EXPECT_EQ(w->Hits[0].changed, 0);
  EXPECT_STREQ(w->mName, "G");
  // Back to F: its text is the workspace's, unchanged, and the occurrences are where they were.
  answer = 0;
  w->SelectItem(2);
  EXPECT_STREQ(w->mName, "F");
  EXPECT_EQ(Selection(w), "AB");
  EXPECT_TRUE(bool(w->ButtonReplace->Enabled));
  // Yes fixes the function and keeps the new positions.
  w->ButtonReplaceClick(nullptr);
  answer = 6;
  alerts.clear();
  w->SelectItem(4);
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.front().text, "Save changes to F?");
  char* text = nullptr;
  int length = 0;
  kova::calendar_time time{};
  app.FirstTask()->GetObject("F", 0, &text, &length, &time);
  std::string fixed;
  for (int i = 0; i < length; ++i) fixed += text[i] == '\r' ? '\n' : char(kova::fontout(uint8_t(text[i])));
  EXPECT_EQ(fixed, Display("F\nAB←AB+LONGER\nAB"));
  EXPECT_EQ(w->Hits[2].saved_changed, 1);
  // Replace on the last occurrence replaces it and stays there.
  answer = 0;
  w->ButtonReplaceClick(nullptr);
  EXPECT_EQ(w->ListBoxResults->ItemIndex, 4);
  EXPECT_EQ(w->Hits[4].changed, 1);
  CloseAll();
}

TEST_F(SearchResultsTest, EditsAreNotSavedWhileTheWorkspaceIsBusyAndTheOccurrenceStays) {
  Define({"F", "AB", "AB"});
  Define({"G", "AB"});
  TAPLSearchResults* w = Search("AB");
  ASSERT_EQ(w->Hits.count(), 3);
  w->EditReplace->SetText("CD");
  w->ButtonReplaceClick(nullptr);
  ASSERT_TRUE(w->GetModifiedState());
  // A program runs (the executing bit of the workspace's state).
  kova::ws* ws = app.FirstTask()->GetWSBase();
  ws->state = uint16_t(ws->state | 0x2000);
  alerts.clear();
  w->SelectItem(2);
  ws->state = uint16_t(ws->state & ~0x2000);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "F not saved\r\n\r\nF cannot be saved while APL is executing.");
  EXPECT_EQ(alerts[0].flags, 129);
  EXPECT_STREQ(w->mName, "F");
  EXPECT_TRUE(w->GetModifiedState());
  EXPECT_EQ(w->Hits[0].changed, 1);
  CloseAll();
}

TEST_F(SearchResultsTest, RegularExpressionsReplaceWithTheirSubstringsAndStepOverEmptyMatches) {
  Define({"F", "abc←1", "abd←2", "axxb"});
  // A pattern that matches the empty text ends: the empty match at the start, the x's,
  // the empty match after them.
  TAPLSearchResults* w = Search("x*", false, false, true);
  EXPECT_TRUE(Open());
  EXPECT_EQ(Positions(w), (std::vector<int>{0, 15, 17}));
  w->Close();
  w = Search("a(b)([cd])", false, false, true);
  ASSERT_EQ(w->Hits.count(), 2);
  EXPECT_EQ(Selection(w), "abc");
  w->EditReplace->SetText("\\1-\\0");
  w->ButtonReplaceClick(nullptr);
  EXPECT_EQ(w->LineText(1), "b-abc" + Display("←1"));
  EXPECT_EQ(Selection(w), "abd");
  EXPECT_TRUE(bool(w->ButtonReplace->Enabled));
  CloseAll();
  // An expression that does not compile is reported and leaves the window empty.
  alerts.clear();
  w = Search("a(", false, false, true);
  EXPECT_TRUE(Open());
  EXPECT_EQ(w->Hits.count(), 0);
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().text.find("Error in regular expression at position"), std::string::npos);
  w->Close();
}

TEST_F(SearchResultsTest, AFunctionWithALineTooWideClosesTheWindow) {
  // A 2000-character line after a function that is searched.
  Define({"E", "A←1"});
  Run("⎕FX (,'F') ('A←''',(1996⍴'x'),'''')");
  Search("A");
  app.ProcessMessages();
  EXPECT_FALSE(Open());
  ASSERT_FALSE(alerts.empty());
  EXPECT_EQ(alerts.back().text, "Could not open F - line too wide");
  EXPECT_EQ(alerts.back().flags, 65);
}

TEST_F(SearchResultsTest, BusyAndAwaitingInputDisableAndEnableTheList) {
  Define({"F", "Q", "Q"});
  TAPLSearchResults* w = Search("Q");
  w->AcceptMsg(int(ShellMessage::TaskBusy), 0, nullptr);
  EXPECT_FALSE(bool(w->ListBoxResults->Enabled));
  EXPECT_FALSE(bool(w->ButtonDown->Enabled));
  w->AcceptMsg(int(ShellMessage::AwaitingInput), 0, nullptr);
  EXPECT_TRUE(bool(w->ListBoxResults->Enabled));
  EXPECT_TRUE(bool(w->ButtonDown->Enabled));
  EXPECT_FALSE(bool(w->ButtonUp->Enabled));
  CloseAll();
}

TEST_F(SearchResultsTest, TheBarUnderTheListSharesTheHeightWithTheText) {
  Define({"F", "Q"});
  TAPLSearchResults* w = Search("Q");
  ASSERT_NE(w->ListResizeHandle, nullptr);
  EXPECT_EQ(w->FindPaneByID(kResultsResizePane), static_cast<LPane*>(w->ListResizeHandle));
  auto height = [](LPane* p) {
    SDimension16 size;
    p->GetFrameSize(size);
    return int(size.height);
  };
  auto top = [](LPane* p) {
    SPoint32 at;
    p->GetFrameLocation(at);
    return int(at.v);
  };
  const int list = height(w->ListBoxResults), text = height(w->FramePane), textTop = top(w->FramePane);
  const int button = top(w->ButtonReplace);
  w->ListResizeHandle->MoveAllPanesBy(0, 30);
  w->ListenToMessage(CResizeHandle::msg_Resized, nullptr);
  EXPECT_EQ(height(w->ListBoxResults), list + 30);
  EXPECT_EQ(height(w->FramePane), text - 30);
  EXPECT_EQ(top(w->FramePane), textTop + 30);
  EXPECT_EQ(top(w->ButtonReplace), button + 30);
  // A new layout (the window resized) keeps the list's new height.
  w->LayoutPanes();
  EXPECT_EQ(height(w->ListBoxResults), list + 30);
  EXPECT_EQ(top(w->FramePane), textTop + 30);
  CloseAll();
}

// --- The dialog -----------------------------------------------------------------------------------

class SearchDialogTest : public SearchResultsTest {
 protected:
  void TearDown() override {
    // The dialog is the application's: it goes with the application of the test.
    delete APLSearchDialog;
    APLSearchDialog = nullptr;
    SearchResultsTest::TearDown();
  }
};

TEST_F(SearchDialogTest, TheSearchCommandRunsTheDialogAndItsSearch) {
  Define({"F", "HIT←1"});
  RegisterWorkspaceSearch();
  TAPLSessionWin* session = app.SessionWindow();
  int passes = 0;
  TestIdler idler([&](int pass) {
    passes = pass;
    if (pass != 3 || !APLSearchDialog) return;
    EXPECT_EQ(TAPLFindDialog::mTarget, static_cast<TAPLShellText*>(session));
    APLSearchDialog->SetFindText("hit");
    APLSearchDialog->WholeWordBox->Checked = true;
    APLSearchDialog->FormActivate(nullptr);
    APLSearchDialog->OKBtnClick(nullptr);
  });
  // The Search Workspace command, as the menu gives it.
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  session->FindCommandStatus(CommandT(ShellTextCommand::SearchWorkspace), enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  session->ObeyCommand(CommandT(ShellTextCommand::SearchWorkspace));
  ASSERT_NE(APLSearchDialog, nullptr);
  EXPECT_EQ(APLSearchDialog->ModalResult, 1);
  EXPECT_STREQ(APLSearchDialog->GetOKButton()->Caption.c_str(), "Search");
  TAPLSearchResults* w = APLSearchDialog->mLastResults;
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->mShell, app.FirstShell());
  EXPECT_EQ(w->Owner, static_cast<TComponent*>(session));
  EXPECT_TRUE(w->WholeWord);
  EXPECT_FALSE(w->MatchCase);
  EXPECT_EQ(Items(w), std::vector<std::string>{Display("F [1] HIT←1")});
  mGeneration = w->GetGeneration();
  CloseAll();
}

TEST_F(SearchDialogTest, CancelEndsTheDialogWithoutASearch) {
  RegisterWorkspaceSearch();
  TAPLSessionWin* session = app.SessionWindow();
  TestIdler idler([&](int pass) {
    if (pass == 3 && APLSearchDialog) APLSearchDialog->CancelBtnClick(nullptr);
  });
  session->SearchMenuItemClick(session);
  ASSERT_NE(APLSearchDialog, nullptr);
  EXPECT_NE(APLSearchDialog->ModalResult, 1);
  EXPECT_EQ(APLSearchDialog->mLastResults, nullptr);
}

}  // namespace
