// The word rules of the text windows in the application as kova-ide runs it: the word
// before a position, the selection recognised as a name the task can edit, and the Edit
// menu's Edit Function/Variable/Class opening that name.
#include <gtest/gtest.h>

#include <string>

#include "ide/shell/words_under_caret.h"
#include "words_test_support.h"

namespace {

class WordsUnderCaret : public words_fixture {
 protected:
  std::string WordBefore(const std::string& utf8, int pos) {
    TAPLShellText* w = app.SessionWindow();
    Put(w, utf8);
    char out[300];
    w->GetWordBeforePos(pos, out, sizeof out);
    return Utf8(out);
  }
  // Selects the whole of `utf8` (the window's only text) and asks.
  bool Editable(const std::string& utf8, bool variablesOnly, int* kind, std::string* name = nullptr,
                bool* chart = nullptr) {
    TAPLShellText* w = app.SessionWindow();
    Put(w, utf8);
    w->Contents->SetSelectionRange(0, w->Contents->GetTextLen());
    char found[256];
    bool canChart = false;
    const bool r = w->SelectionIsEditableObject(found, variablesOnly, kind, &canChart);
    if (name) *name = Utf8(found);
    if (chart) *chart = canChart;
    return r;
  }
};

TEST_F(WordsUnderCaret, TheWordBeforeAPosition) {
  struct Case {
    const char* text;
    int pos;
    const char* word;
  } cases[] = {
      {"⍴X", 1, "⍴"},                  // a symbol just before the caret
      {"ABC", 1, "ABC"},               // inside a name: all of it
      {"A.B.C", 5, "A.B.C"},           // a dotted name is one word backwards
      {"A.B.C", 1, "A"},               // ... but the full stop ends it forwards
      {"A⎕IO", 4, "⎕IO"},              // a letter before ⎕ breaks
      {" :If", 4, ":If"},              // a control keyword after a blank
      {"X:If", 4, "If"},               // a colon after a name breaks
      {":If", 3, "If"},                // and so does a colon that begins the text
      {"X 'Caption' Y", 5, "'Caption'"},  // a quoted name keeps its quotes
      {"  )LOAD WS", 5, ")LOAD"},      // a command after blanks keeps its parenthesis
      {"X )LOAD", 5, "LOAD"},          // after other text it does not
      {"ABC", 0, "A"},                 // nothing before the caret: the first character
      {"AB+CD", 3, "+"},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WordBefore(c.text, c.pos), c.word) << c.text << " at " << c.pos;

  // The copy is cut to the room given.
  Put(app.SessionWindow(), "LONGNAME");
  char small[5];
  app.SessionWindow()->GetWordBeforePos(8, small, sizeof small);
  EXPECT_STREQ(small, "LONG");
}

TEST_F(WordsUnderCaret, TheSelectionNamesAnObjectTheTaskCanEdit) {
  Type("ABC←1 2 3");
  Type("⎕FX 'R←A PLUS B' 'R←A+B'");
  Type("∇G");
  Type("2");
  Type("⍫");
  // Selections of 100 and 101 characters that begin with a name.
  const std::string longest = "ABC" + std::string(97, ' '), tooLong = "ABC" + std::string(98, ' ');
  struct Case {
    std::string text;
    bool variablesOnly;
    bool editable;
    int kind;
  } cases[] = {
      {"ABC", false, true, 2},    {"ABC", true, true, 2},
      {"  ABC", false, true, 2},  // leading blanks are skipped
      {"ABC more", false, true, 2},  // the name ends at a blank
      {"PLUS", false, true, 3},   {"PLUS", true, false, 3},
      {"FOO", false, true, 0},    {"FOO", true, false, 0},  // not defined: a new function
      {"G", false, false, 3},     // locked
      {" 1ABC", false, false, 0}, {"AB+C", false, false, 0},
      {longest, false, true, 2},  {tooLong, false, false, 0},
  };
  for (const Case& c : cases) {
    int kind = -7;
    EXPECT_EQ(Editable(c.text, c.variablesOnly, &kind), c.editable) << c.text << " " << c.variablesOnly;
    EXPECT_EQ(kind, c.kind) << c.text;
  }
  std::string name;
  int kind = 0;
  bool chart = false;
  ASSERT_TRUE(Editable("  ABC", false, &kind, &name, &chart));
  EXPECT_EQ(name, "ABC");
  EXPECT_TRUE(chart);

  // Nothing selected, or a busy task: no object.
  TAPLShellText* w = app.SessionWindow();
  Put(w, "ABC");
  char found[256];
  bool canChart = false;
  EXPECT_FALSE(w->SelectionIsEditableObject(found, false, &kind, &canChart));
  ASSERT_TRUE(Busy());
  Put(w, "ABC");
  w->Contents->SetSelectionRange(0, 3);
  EXPECT_FALSE(w->SelectionIsEditableObject(found, false, &kind, &canChart));
  ASSERT_TRUE(Idle());
}

TEST_F(WordsUnderCaret, EditFunctionVariableClassOpensTheSelectedName) {
  Type("ABC←1 2 3");
  int dialogs = 0;
  static int* sDialogs = nullptr;
  sDialogs = &dialogs;
  auto* savedDialog = TAPLShellText::sShowEditDialog;
  TAPLShellText::sShowEditDialog = [](TAPLShellText*) { ++*sDialogs; };
  TAPLShellText* session = app.SessionWindow();
  auto chooseOn = [&](const std::string& text) {
    Put(session, text);
    session->Contents->SetSelectionRange(0, session->Contents->GetTextLen());
    session->ObeyCommand(CommandT(ShellTextCommand::OpenEdit));
    app.ProcessMessages();
  };
  chooseOn("ABC");
  ASSERT_EQ(Editors().size(), 1u);
  EXPECT_STREQ(Editors()[0]->mName, "ABC");
  EXPECT_EQ(Editors()[0]->mWindowKind, int32_t(WindowKind::OtherObject));
  // Again: the open editor comes forward, no second one.
  chooseOn("ABC");
  EXPECT_EQ(Editors().size(), 1u);
  EXPECT_EQ(dialogs, 0);
  // No name selected: the edit dialog asks for one.
  chooseOn("1X");
  EXPECT_EQ(Editors().size(), 1u);
  EXPECT_EQ(dialogs, 1);
  TAPLShellText::sShowEditDialog = savedDialog;
}

}  // namespace
