// The text a function editor opens with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_text.h"
#include "host/charset.h"
#include "ide/editors/function_editor_open.h"

namespace kova {
namespace {

using editor_testing::display;

// Internal text of UTF-8 lines joined by CR.
std::string definition(const std::vector<std::string>& lines, bool final_cr) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // These are internal codes, not display bytes; open_text does that conversion, which is why
    // the expected lines go through display().
    for (uint8_t c : utf8_to_internal(lines[i]).text) out += static_cast<char>(c);
    if (i + 1 < lines.size() || final_cr) out += '\r';
  }
  return out;
}

TEST(FunctionEditor, NewObjectsOpenWithTheirName) {
  // With no stored text the editor gets the name as its header and an empty line below it, where
  // the caret waits.
  opened_text t = open_text("FOO", 0, "", 0, 0, false);
  EXPECT_EQ(t.result, 0);
  EXPECT_EQ(t.lines, (std::vector<std::string>{"FOO", ""}));
  EXPECT_EQ(t.caret_line, 1);
  EXPECT_EQ(t.edit_kind, 0);

  // The class part is cut from the header line, and the dot turns the kind 0 passed in into 3.
  t = open_text("C.M", 0, "", 0, 0, false);
  EXPECT_EQ(t.lines, (std::vector<std::string>{"M", ""}));
  EXPECT_EQ(t.edit_kind, 3);
  EXPECT_TRUE(is_function_text(t.edit_kind));

  // A requested kind of 4 is kept, and unlike a method the object starts without any line, not
  // even its name.
  t = open_text("C.P", 0, "", 0, 4, false);
  EXPECT_EQ(t.edit_kind, 4);
  EXPECT_TRUE(t.lines.empty());

  // The -1 in place of a kind reports a name that cannot be opened; the message repeats the name
  // as given.
  t = open_text("1X", -1, "", 0, 0, false);
  EXPECT_EQ(t.result, open_invalid_name);
  EXPECT_EQ(t.message, "Could not open 1X - invalid name or locked function");
}

TEST(FunctionEditor, StoredDefinitionsBecomeLines) {
  std::string text = definition({"Z←F X", "", "Z←X⍴0"}, true);
  // The CR at the end closes the third line and does not start a fourth, and the empty line in the
  // middle becomes a single blank.
  opened_text t = open_text("F", 0, text.data(), static_cast<int>(text.size()), 0, false);
  EXPECT_EQ(t.lines, (std::vector<std::string>{display("Z←F X"), " ", display("Z←X⍴0")}));
  EXPECT_EQ(t.caret_line, 0);

  text = definition({"Z←F", "Z←1"}, false);
  t = open_text("F", 0, text.data(), static_cast<int>(text.size()), 0, false);
  EXPECT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.caret_line, 1);

  // Not function text: line 0 goes; a packaged application shows no function text.
  text = definition({"V", "1 2 3"}, false);
  t = open_text("V", 1, text.data(), static_cast<int>(text.size()), 0, false);
  EXPECT_EQ(t.lines, (std::vector<std::string>{"1 2 3"}));
  EXPECT_EQ(t.caret_line, 0);
  text = definition({"Z←F", "Z←1"}, false);
  // The final argument marks the packaged case: kind 0 goes in and kind 1 comes out.
  t = open_text("F", 0, text.data(), static_cast<int>(text.size()), 0, true);
  EXPECT_EQ(t.edit_kind, 1);
}

TEST(FunctionEditor, LinesOf2000CharactersAreTooWide) {
  for (size_t width : {size_t{1999}, size_t{2000}}) {
    const std::string text = definition({"F", std::string(width, 'A')}, false);
    const opened_text t = open_text("F", 0, text.data(), static_cast<int>(text.size()), 0, false);
    // The limit is the first width refused: 1999 characters still open and 2000 do not. One such
    // line refuses the whole text, so even the short header is not handed over.
    if (width < open_line_limit) {
      EXPECT_EQ(t.result, 0);
      EXPECT_EQ(t.lines.at(1).size(), width);
    } else {
      EXPECT_EQ(t.result, open_line_too_wide);
      EXPECT_EQ(t.message, "Could not open F - line too wide");
      EXPECT_TRUE(t.lines.empty());
    }
  }
}

}  // namespace
}  // namespace kova
