// The header and labels of an edited function.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "display_text.h"
#include "host/charset.h"
#include "ide/shell/apl_lexer.h"
#include "ide/editors/function_editor_header.h"

namespace kova {
namespace {

using editor_testing::display;

// Checks how edit_header takes a function's header line apart into name slots and collects the
// labels of its lines, and what is then built on them. ParseFunctionHeader fills the slots,
// ParseLabels reads the text through the callbacks of edit_lines, StatusCaption shows the header,
// and ReClassifyFromHeader looks a name up in slots and labels. The printing helper writes an
// absent slot as "null" and the CR between listed names as a bar, so expectations can be written
// as plain text.
std::string readable(const std::optional<std::string>& s) {
  if (!s) return "null";
  std::vector<uint8_t> codes;
  for (char b : *s) codes.push_back(b == '\r' ? '|' : fontin(static_cast<uint8_t>(b)));
  std::string out;
  for (uint8_t c : codes) out += c == '|' ? std::string("|") : internal_to_utf8(std::vector<uint8_t>{c});
  return out;
}

edit_lines lines_of(const std::vector<std::string>& utf8) {
  // Both returned callbacks share ownership of this vector, because they are called after lines_of
  // has returned.
  auto text = std::make_shared<std::vector<std::string>>();
  for (const std::string& l : utf8) text->push_back(display(l));
  return {[text] { return static_cast<int>(text->size()); }, [text](int n) { return text->at(n); }};
}

TEST(HeaderParse, SlotsGiveTheNames) {
  struct row {
    std::string header;
    int result;
    // result, left, left operand, name, right operand, right, locals
    std::vector<std::string> fields;
  } rows[] = {
      {"F", 0, {"null", "null", "null", "F", "null", "null", "null"}},
      {"Z←F R", 0, {"Z", "null", "null", "F", "null", "R", "null"}},
      {"L F R", 0, {"null", "L", "null", "F", "null", "R", "null"}},
      {"Z←L F R", 0, {"Z", "L", "null", "F", "null", "R", "null"}},
      {"F R", 0, {"null", "null", "null", "F", "null", "R", "null"}},
      {"Z←F", 0, {"Z", "null", "null", "F", "null", "null", "null"}},
      {"Z←L (F OP G) R", 0, {"Z", "L", "F", "OP", "G", "R", "null"}},
      {"Z←(F OP) R", 0, {"Z", "null", "F", "OP", "null", "R", "null"}},
      {"(F OP G)R", 0, {"null", "null", "F", "OP", "G", "R", "null"}},
      {"(F OP)", 0, {"null", "null", "F", "OP", "null", "", "null"}},
      {"Z←F;A;B", 0, {"Z", "null", "null", "F", "null", "null", "|A|B|"}},
      {"F;A;⎕IO", 0, {"null", "null", "null", "F", "null", "null", "|A|⎕IO|"}},
      {"R←F X ; A ;B ⍝ note", 0, {"R", "null", "null", "F", "null", "X", "|A|B|"}},
      {"F ⍝ note", 0, {"null", "null", "null", "F", "null", "null", "null"}},
      {"", 0, {"null", "null", "null", "", "null", "null", "null"}},
      {"⍝ only a comment", 0, {"null", "null", "null", "", "null", "null", "null"}},
      {"Z←(", 0, {"Z", "null", "null", "null", "null", "null", "null"}},
      {"A←B←F", header_malformed, {"null", "null", "null", "null", "null", "null", "null"}},
      {"L F R X", header_malformed, {"null", "null", "null", "null", "null", "null", "null"}},
      {"(F OP", header_malformed, {"null", "null", "null", "null", "null", "null", "null"}},
      {"Z←L (F) R", header_malformed, {"null", "null", "null", "null", "null", "null", "null"}},
      {"F 1", header_malformed, {"null", "null", "null", "null", "null", "null", "null"}},
      {"L (F OP) (R)", header_malformed, {"null", "null", "null", "null", "null", "null", "null"}},
  };
  // An absent slot and an empty one differ: "F" has a null right argument, while "(F OP)" gives an
  // empty one. In "Z←L (F OP G) R" the name slot takes OP, and F and G become the operands. Every
  // malformed row leaves all slots null, even when names were read before the error.
  for (const row& r : rows) {
    edit_header h;
    // The old value must be gone after parsing; a header without locals, or a malformed one, would
    // otherwise keep the locals of the text before it.
    h.mLocalNames = display("stale");
    EXPECT_EQ(h.ParseFunctionHeader(display(r.header)), r.result) << r.header;
    const std::vector<std::string> got = {readable(h.mResultName),      readable(h.mLeftArgName),
                                          readable(h.mLeftOperandName), readable(h.mFunctionName),
                                          readable(h.mRightOperandName), readable(h.mRightArgName),
                                          readable(h.mLocalNames)};
    EXPECT_EQ(got, r.fields) << r.header;
  }
}

TEST(HeaderParse, StatusLineShowsTheHeader) {
  struct row {
    std::string header, caption;
    bool red;
  } rows[] = {
      {"Z←L (F OP G) R", "Op: Z←L (F OP G) R", false},
      {"FOO", "Fn: FOO", false},
      {"Z←A F B;L", "Fn: Z←A F B", false},
      {"", "Fn: ", false},
      {"A←B←F", "Fn?? (Header invalid)", true},
  };
  for (const row& r : rows) {
    edit_header h;
    h.ParseFunctionHeader(display(r.header));
    // Starting from the opposite value makes the row fail if StatusCaption does not set the flag.
    bool red = !r.red;
    EXPECT_EQ(readable(h.StatusCaption(80, &red)), r.caption) << r.header;
    EXPECT_EQ(red, r.red) << r.header;
  }
  edit_header h;
  h.ParseFunctionHeader(display("Z←LEFT LONGNAME RIGHT"));
  bool red = false;
  // The width counts the prefix and the dots: "Fn: Z←L" is 7 characters, and with three dots it
  // fills the 10 exactly.
  EXPECT_EQ(readable(h.StatusCaption(10, &red)), "Fn: Z←L...");
  // A width too small for the dots still gives all three of them, and so does the very large width
  // of 500.
  EXPECT_EQ(h.StatusCaption(2, &red), "...");
  EXPECT_EQ(h.StatusCaption(500, &red), "...");
}

TEST(HeaderParse, LabelsStartTheirLines) {
  edit_header h;
  // Blanks and tabs may stand before a label, but its colon must follow the name directly, so
  // "LOOP :" gives none. X comes after a statement separator, ":If" has no name before its colon,
  // and "3" does not start like a name.
  h.ParseLabels(lines_of({"F", "L1:A←1", "  \tL_2:→L1", "A←1 ⋄ X:", ":If A", "3:X", "LOOP :", "END:"}));
  EXPECT_EQ(readable(h.mLabelNames), "|L1|L_2|END|");
  // Parsing again replaces the old list, and a text without labels leaves null instead of an empty
  // list.
  h.ParseLabels(lines_of({"F", "A←1"}));
  EXPECT_EQ(readable(h.mLabelNames), "null");
}

TEST(HeaderParse, LongLabelListsAreKeptInBlocks) {
  std::vector<std::string> text{"F"};
  for (int n = 0; n < 200; ++n) text.push_back("LABEL" + std::to_string(n) + ":0");
  edit_header h;
  h.ParseLabels(lines_of(text));
  ASSERT_TRUE(h.mLabelNames);
  // The numbers cover both ends of the list and the entries around the hundredth. A label missing
  // from the list would come back with the 15 passed in.
  for (int n : {0, 98, 99, 100, 199})
    EXPECT_EQ(h.ReClassifyFromHeader(display("LABEL" + std::to_string(n)), 15), syntax_code::label) << n;
}

TEST(HeaderParse, HeaderNamesColourBeforeTheWorkspace) {
  edit_header h;
  h.ParseFunctionHeader(display("Z←L (F OP G) R;Z;A;C"));
  h.ParseLabels(lines_of({"Z←L (F OP G) R;Z;A;C", "A:", "LAB:"}));
  struct row {
    std::string name;
    int code;
  } rows[] = {
      {"Z", syntax_code::result},   {"L", syntax_code::argument},  {"R", syntax_code::argument},
      {"F", syntax_code::argument}, {"G", syntax_code::argument},  {"OP", syntax_code::function},
      {"A", syntax_code::local_var}, {"C", syntax_code::local_var}, {"LAB", syntax_code::label},
      {"X", syntax_code::global_var}, {"LA", syntax_code::global_var},
  };
  // Z is both result and local, and the result wins; A is both local and label, and the local
  // wins. LA only begins like LAB, so it keeps the code passed in: whole names are compared.
  for (const row& r : rows) EXPECT_EQ(h.ReClassifyFromHeader(display(r.name), syntax_code::global_var), r.code) << r.name;
  h.mIsClassMember = true;
  EXPECT_EQ(h.ReClassifyFromHeader(display("OP"), 5), syntax_code::method);
  EXPECT_EQ(h.ReClassifyFromHeader(std::string(101, 'A'), 5), 5);
}

}  // namespace
}  // namespace kova
