// Automatic indentation of function text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_text.h"
#include "host/charset.h"
#include "ide/shell/apl_lexer.h"
#include "ide/editors/function_editor_indent.h"

namespace kova {
namespace {

using editor_testing::display;
using editor_testing::readable;

// The lines of a text, with every change counted.
struct lines_text : indent_text {
  std::vector<std::string> lines;
  // Counts calls, not differences, so an edit that leaves the text as it was would still show up.
  int changes = 0;
  explicit lines_text(const std::vector<std::string>& utf8) {
    for (const std::string& l : utf8) lines.push_back(display(l));
  }
  int LineCount() override { return static_cast<int>(lines.size()); }
  std::string Line(int n) override { return lines.at(n); }
  void DeleteAtLineStart(int n, int count) override {
    // Removes count bytes whatever they are; the caller must pass no more than the line's leading
    // blanks, or code is lost.
    lines.at(n).erase(0, count);
    ++changes;
  }
  void InsertBlanksAtLineStart(int n, int count) override {
    lines.at(n).insert(0, count, ' ');
    ++changes;
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const std::string& l : lines) out.push_back(readable(l));
    return out;
  }
};

class AutoIndent : public ::testing::Test {
 protected:
  // The lexer gets no task here, so there is no workspace behind the names in these lines.
  APLShellPopUp lexer{nullptr};
};

TEST_F(AutoIndent, CleanUpIndentsTheBodies) {
  struct row {
    std::vector<std::string> before, after;
    std::string warning;
  } rows[] = {
      {{"  F", ":If X>0", "A←1", ":Else", "A←2", ":EndIf"},
       {"F", ":If X>0", "  A←1", ":Else", "  A←2", ":EndIf"}, ""},
      {{"F", ":EndIf", "A←1"}, {"F", ":EndIf", "A←1"}, "Unexpected structured-control keyword at line 1"},
      {{"F", ":If X", "A←1"}, {"F", ":If X", "  A←1"}, "Function ends with unterminated control structure"},
      {{"F", "  :If C ⋄ R←1 ⋄ :EndIf", "B"}, {"F", ":If C ⋄ R←1 ⋄ :EndIf", "B"}, ""},
      {{"F", ":Repeat", "A←1", "  :Until X", "B←2"}, {"F", ":Repeat", "  A←1", ":Until X", "B←2"}, ""},
      {{"F", ":For I :In X", ":If I", ":Leave", ":EndIf", ":EndFor"},
       {"F", ":For I :In X", "  :If I", "    :Leave", "  :EndIf", ":EndFor"}, ""},
      {{"F", ":If X", "   ", "A", ":EndIf"}, {"F", ":If X", "   ", "  A", ":EndIf"}, ""},
      {{"F", ":Select X", ":Case 1", "A", ":EndSelect"}, {"F", ":Select X", ":Case 1", "  A", ":EndSelect"}, ""},
  };
  for (const row& r : rows) {
    lines_text text(r.before);
    function_indenter indenter(lexer, text);
    EXPECT_EQ(indenter.RethinkIndents(), r.warning) << r.before[1];
    // The text is compared for rows with a warning too: in the unterminated :If row the body is
    // still moved to column 2.
    EXPECT_EQ(text.shown(), r.after) << r.before[1];
  }
}

TEST_F(AutoIndent, ReturnIndentsTheNewLine) {
  struct row {
    std::vector<std::string> before, after;
    int line, column;
  } rows[] = {
      {{"F", ":If X>0", ""}, {"F", ":If X>0", "  "}, 2, 2},
      {{"F", ":If X>0", "  A", "  :Else", ""}, {"F", ":If X>0", "  A", ":Else", "  "}, 4, 2},
      {{"F", ":If X", "  A←1", "  :EndIf", ""}, {"F", ":If X", "  A←1", ":EndIf", ""}, 4, 0},
      {{"F", ":If X", "", "  B"}, {"F", ":If X", "", "  B"}, 3, 2},
      {{"F", "A←1", "B←2"}, {"F", "A←1", "B←2"}, 2, 0},
      {{"F", ""}, {"F", ""}, 1, 0},
  };
  for (const row& r : rows) {
    lines_text text(r.before);
    function_indenter indenter(lexer, text);
    // The argument is the new line, and the result is the caret column in it. The line above may
    // move as well: in the second row :Else goes back from 2 to 0, and the new line below it gets
    // 2 blanks.
    EXPECT_EQ(indenter.IndentNewLine(r.line), r.column) << r.before[1];
    EXPECT_EQ(text.shown(), r.after) << r.before[1];
  }
}

TEST_F(AutoIndent, EffectOfALine) {
  lines_text text({"", " \t ", "  :If A", ":If A ⋄ :EndIf", "  :EndIf ⍝ :If", "X←':If'"});
  function_indenter indenter(lexer, text);
  struct row {
    int line, indent, this_line, after;
  } rows[] = {{0, -1, 0, 0}, {1, -1, 0, 0}, {2, 2, 0, 2}, {3, 0, 0, 0}, {4, 2, -2, 0}, {5, 0, 0, 0}};
  for (const row& r : rows) {
    // No row expects 99, so an output left unset is noticed.
    int indent = 99, t = 99, a = 99;
    indenter.GetIndentEffect(r.line, &indent, &t, &a);
    EXPECT_EQ(indent, r.indent) << r.line;
    EXPECT_EQ(t, r.this_line) << r.line;
    EXPECT_EQ(a, r.after) << r.line;
  }
  indenter.SetIndent(2, -3);
  indenter.SetIndent(3, 0);
  EXPECT_EQ(text.shown()[2], ":If A");
  EXPECT_EQ(text.changes, 1);
}

}  // namespace
}  // namespace kova
