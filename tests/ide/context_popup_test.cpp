// The context pop-up of the text windows in the application as kova-ide runs it: the
// mouse held in the text (or a Control-click) shows it, the word under the mouse decides
// its entries and their captions, and a chosen entry runs its action.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/clipboard.h"
#include "platform/mouse_polling.h"
#include "ide/shell/help.h"
#include "words_test_support.h"

namespace {

// Time passes as it is read, and the mouse moves away at the tick `gMoveAt`.
uint32_t gMoveAt = 0;
uint32_t MovingTicks() {
  ++gTestTicks;
  if (gTestTicks == gMoveAt) UEventQueue::MoveMouseTo(Point{int16_t(UEventQueue::sMouse.v + 10), UEventQueue::sMouse.h});
  return gTestTicks;
}

class ContextPopUp : public words_fixture {
 protected:
  // The entries of the last menu shown: caption → enabled.
  std::map<std::string, bool> mShown;
  int mPopups = 0;
  std::string mChoice;

  void SetUp() override {
    words_fixture::SetUp();
    SetPopUpChooser([this](const LMenu& menu) {
      ++mPopups;
      mShown.clear();
      for (int16_t i = 1; i <= menu.CountItems(); ++i) mShown[menu.Item(i)->text] = menu.Item(i)->enabled;
      UEventQueue::sButtonDown = false;  // the button comes up on the menu
      return mChoice;
    });
  }
  // The mouse goes down on the character `pos` of the window's text and stays there,
  // the clock the test set running meanwhile.
  void Press(TAPLShellText* w, int pos, uint16_t modifiers = 0) {
    w->Show();
    w->Select();
    app.ProcessMessages();
    gTestTicks += 600;
    UEventQueue::PostMouseDown(GlobalOfChar(w, pos), modifiers);
    app.ProcessMessages();
    UEventQueue::sButtonDown = false;
    UEventQueue::sKeyModifiers = 0;
    SetTickSource(TestTicks);
  }
  std::vector<std::string> Enabled() const {
    std::vector<std::string> out;
    for (auto& [text, on] : mShown)
      if (on && text != "-") out.push_back(text);
    return out;
  }
  // A function editor on F, whose first line uses names of every kind.
  TAPLEditWindowBase* EditorOnF() {
    Type("ABC←1 2 3");
    Type("∇G");
    Type("2");
    Type("⍫");
    Type("⎕FX 'R←F X;L' 'R←UNKNOWN+G+X+ABC'");
    TAPLEditWindowBase* w = Run(")EDIT F");
    EXPECT_NE(w, nullptr);
    if (w) {
      EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::FunctionText));
    }
    return w;
  }
  // The position of the first `utf8` in the window's text.
  static int At(TAPLShellText* w, const std::string& utf8) {
    const std::string text = TextOf(w->Contents);
    const size_t at = text.find(Display(utf8));
    EXPECT_NE(at, std::string::npos) << utf8;
    return int(at);
  }
};

TEST_F(ContextPopUp, HoldingTheMouseStillOrControlShowsIt) {
  TAPLShellText* session = app.SessionWindow();
  Type("ABC←1 2 3");
  Put(session, "ABC");

  SetTickSource(RunningTicks);
  const uint32_t before = gTestTicks + 600;
  Press(session, 1);
  ASSERT_EQ(mPopups, 1);
  EXPECT_GT(gTestTicks - before, 19u);
  // A variable in the session: everything for a variable, no help, locals or stops.
  EXPECT_EQ(Enabled(), (std::vector<std::string>{"Copy Data to Clipboard", "Display as Chart", "Edit Variable 'ABC'",
                                                 "Open Display Window", "Open Watch Window", "Properties"}));
  EXPECT_TRUE(mShown.count("Set Breakpoint"));

  // Released at once, or moved while held: an ordinary click.
  SetTickSource(TestTicks);
  ClickAt(session, 10, 10);
  EXPECT_EQ(mPopups, 1);
  gMoveAt = gTestTicks + 600 + 12;  // inside the hold, whatever the dispatch read before
  SetTickSource(MovingTicks);
  UMousePolling::Script({GlobalOfChar(session, 2)});  // the text view's drag, then the release
  Press(session, 1);
  UMousePolling::ClearScript();
  EXPECT_EQ(mPopups, 1);

  // Control shows it at once: the clock does not move.
  SetTickSource(TestTicks);
  const uint32_t still = gTestTicks + 600;
  Press(session, 1, controlKey);
  EXPECT_EQ(mPopups, 2);
  EXPECT_EQ(gTestTicks, still);
}

TEST_F(ContextPopUp, TheNameUnderTheMouseDecidesTheEntries) {
  TAPLEditWindowBase* w = EditorOnF();
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* word;
    int offset;  // into the word
    bool edit, properties, display, localise, breakpoint;
    int kind;
  } cases[] = {
      {"UNKNOWN", 2, true, true, false, true, true, 15},  // a new name: edit to make it
      {"G+", 0, false, true, false, false, true, 0},      // locked: no editing
      {"ABC", 1, true, true, true, true, true, 3},        // a global variable
      {"X+", 1, false, true, false, false, true, 3},      // the header's argument, the mouse just after it
  };
  for (const Case& c : cases) {
    const int line1 = At(w, "R←UNKNOWN");
    const std::string text = TextOf(w->Contents);
    const int at = int(text.find(Display(c.word), size_t(line1))) + c.offset;
    kova::APLShellPopUp& pop = Consider(w, at);
    EXPECT_EQ(pop.canEdit, c.edit) << c.word;
    EXPECT_EQ(pop.canProperties, c.properties) << c.word;
    EXPECT_EQ(pop.canDisplay, c.display) << c.word;
    EXPECT_EQ(pop.canLocalise, c.localise) << c.word;
    EXPECT_EQ(pop.canBreak, c.breakpoint) << c.word;
    EXPECT_EQ(pop.wordKind, c.kind) << c.word;
    EXPECT_EQ(pop.line, 1) << c.word;
    EXPECT_EQ(Utf8(pop.word), std::string(c.word).substr(0, std::string(c.word).find('+'))) << c.word;
  }
  // The header line: no breakpoint, and Localize is not offered there.
  Press(w, At(w, "L"), controlKey);
  EXPECT_FALSE(mShown["Localize"]);
  EXPECT_FALSE(mShown["Set Breakpoint"]);

  // Captions: the new name, the locked function.
  Press(w, At(w, "UNKNOWN") + 1, controlKey);
  EXPECT_TRUE(mShown["Edit 'UNKNOWN'"]);
  EXPECT_TRUE(mShown["Localize"]);
  EXPECT_TRUE(mShown["Set Breakpoint"]);
  Press(w, At(w, "G+"), controlKey);
  EXPECT_FALSE(mShown["Can't edit"]);
  EXPECT_TRUE(mShown["Properties"]);

  // A stop on the line: the entry clears it; a consideration that ends early forgets it.
  w->ToggleBreakpoint(1);
  Press(w, At(w, "ABC"), controlKey);
  EXPECT_TRUE(mShown.count("Clear Breakpoint"));
  EXPECT_TRUE(w->mPopUp->breakpointSet);
  kova::APLShellPopUp& header = Consider(w, At(w, "F X"));
  EXPECT_EQ(header.line, 0);
  EXPECT_STREQ(header.word, "F");
  EXPECT_TRUE(header.canEdit && header.canProperties);
  EXPECT_FALSE(header.canBreak || header.breakpointSet);

  // While the task runs only help and the breakpoint can be offered.
  ASSERT_TRUE(Busy());
  kova::APLShellPopUp& busy = Consider(w, At(w, "ABC"));
  EXPECT_FALSE(busy.canEdit || busy.canWatch || busy.canDisplay || busy.canChart || busy.canCopy ||
               busy.canProperties || busy.canLocalise);
  EXPECT_TRUE(busy.canBreak);
  ASSERT_TRUE(Idle());

  // The breakpoint and Localize entries act on the editor.
  mChoice = "Clear Breakpoint";
  Press(w, At(w, "ABC"), controlKey);
  EXPECT_FALSE(w->IsBreakpointSet(1));
  mChoice = "Localize";
  Press(w, At(w, "UNKNOWN") + 1, controlKey);
  const std::string text = Utf8(TextOf(w->Contents));
  EXPECT_NE(text.substr(0, text.find('\r')).find("UNKNOWN"), std::string::npos) << text;
}

TEST_F(ContextPopUp, HelpIsAskedAboutWiPropertiesAndCommands) {
  TAPLShellText* session = app.SessionWindow();
  struct Case {
    const char* text;
    const char* under;  // the mouse is on its second character
    const char* word;
    bool help;  // the help index has a topic for it
  } cases[] = {
      {"'F' ⎕wi 'caption'", "caption", "'caption", true},  // a ⎕WI property, any case
      {"'F' ⎕WI 'caption' 'x", "caption", "'caption", true},
      {"X←'caption'", "caption", "caption", false},  // a quoted word without ⎕WI
      {"   )LOAD WS", "LOAD", ")LOAD", true},        // a command after blanks
      {"X )LOAD", "LOAD", "LOAD", false},
      {"A.B+1", "B", "A.B", false},  // the mouse on the + after it
  };
  ASSERT_NE(HelpObj, nullptr);
  for (const Case& c : cases) {
    Put(session, c.text);
    kova::APLShellPopUp& pop = Consider(session, int(TextOf(session->Contents).find(Display(c.under))) + 1);
    EXPECT_EQ(Utf8(pop.word), c.word) << c.text;
    EXPECT_EQ(pop.canHelp, c.help) << c.text;
  }
  // A dotted name the task cannot resolve offers at most help.
  kova::APLShellPopUp& pop = Consider(session, 2);
  EXPECT_FALSE(pop.canEdit || pop.canProperties || pop.canDisplay);
  // An unknown system name offers its properties only.
  Put(session, "⎕XYZ");
  kova::APLShellPopUp& quad = Consider(session, 2);
  EXPECT_STREQ(quad.word, Display("⎕XYZ").c_str());
  EXPECT_EQ(quad.wordKind, 9);
  EXPECT_TRUE(quad.canProperties);
  EXPECT_FALSE(quad.canEdit || quad.canDisplay || quad.canWatch || quad.canCopy);
}

TEST_F(ContextPopUp, AChosenEntryRunsItsAction) {
  TAPLShellText* session = app.SessionWindow();
  Type("ABC←1 2 3");
  Put(session, "ABC");
  // Properties opens the window for the word beside the mouse.
  mChoice = "Properties";
  Press(session, 1, controlKey);
  TAPLPropertiesWindow* properties = nullptr;
  for (TComponent* c : session->Components)
    if (auto* p = dynamic_cast<TAPLPropertiesWindow*>(c)) properties = p;
  ASSERT_NE(properties, nullptr);
  EXPECT_EQ(Utf8(TextOf(properties->Contents)).rfind("ABC Variable: ", 0), 0u) << TextOf(properties->Contents);
  const uint64_t shown = properties->GetGeneration();
  PostKeys("x");
  EXPECT_FALSE(TForm::FormIsLive(shown));
  // Copy puts the variable on the clipboard, as itself and as text.
  LMemoryClipboard clipboard;
  UScrap::SetStore(&clipboard);
  mChoice = "Copy Data to Clipboard";
  Press(session, 1, controlKey);
  std::vector<uint8_t> text;
  UScrap::GetData(FourCC("TEXT"), &text);
  UScrap::SetStore(nullptr);
  EXPECT_TRUE(clipboard.Has(FourCC("KOVA")));
  EXPECT_EQ(std::string(text.begin(), text.end()).substr(0, 5), "1\t2\t3");
  // Open in Editor opens the name's editor.
  mChoice = "Edit Variable 'ABC'";
  Press(session, 1, controlKey);
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_STREQ(Editors()[0]->mName, "ABC");
}

}  // namespace
