// Syntax colouring of a line of function text.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "display_text.h"
#include "host/charset.h"
#include "ide/shell/apl_lexer.h"
#include "ide/editors/function_editor_colour.h"
#include "ide/editors/function_editor_header.h"
#include "task/apl_task.h"

namespace kova {
namespace {

using editor_testing::display;
using editor_testing::readable;

// Colours single lines and compares the resulting runs, each a piece of text with its colour code.
// Names get their meaning from the parsed header with its label list, from names_task in place of
// a workspace, and from the dotted map, which colour_line reaches through a callback. A test fills
// these first and then calls colour(), which encodes the line, runs colour_line and turns the runs
// back into UTF-8.
class names_task : public apl_task {
 public:
  std::map<std::vector<uint8_t>, int> kinds;
  // Entry 0 is a filler, because FindSymbol returns 0 for an unknown name; found names therefore
  // start at 1.
  std::vector<std::vector<uint8_t>> entries{{}};
  void add(const std::string& name, int kind) { kinds[utf8_to_internal(name).text] = kind; }
  symbol_ref FindSymbol(const uint8_t* name, size_t length) override {
    std::vector<uint8_t> key(name, name + length);
    if (!kinds.count(key)) return 0;
    // Each successful lookup appends an entry, so one name can have several references, all
    // leading to the same kind.
    entries.push_back(key);
    return static_cast<symbol_ref>(entries.size() - 1);
  }
  int GetSymbolType(symbol_ref entry) override { return kinds.at(entries.at(entry)); }
};

using runs_shown = std::vector<std::pair<std::string, int>>;

class SyntaxColour : public ::testing::Test {
 protected:
  // Must stay above lexer, which is constructed with this object's address.
  names_task task;
  APLShellPopUp lexer{&task};
  edit_header header;
  std::map<std::string, int> dotted;  // UTF-8 dotted name → kind

  runs_shown colour(const std::string& line, int expected_result, bool names_only = false,
                    const char* name1 = nullptr, const char* name2 = nullptr) {
    line_colouring how{lexer, header, nullptr, [this](const std::string& name) {
                         // The callback receives the name in the display encoding, while the keys
                         // of dotted are UTF-8; -1 stands for an unlisted name.
                         auto it = dotted.find(readable(name));
                         return it == dotted.end() ? -1 : it->second;
                       }};
    const std::string bytes = display(line);
    std::vector<colour_run> runs;
    // These copies keep the encoded bytes alive during the call, and a null name stays distinct
    // from an empty one.
    const std::string n1 = name1 ? display(name1) : "", n2 = name2 ? display(name2) : "";
    EXPECT_EQ(colour_line(how, bytes, names_only, name1 ? n1.c_str() : nullptr, name2 ? n2.c_str() : nullptr, runs),
              expected_result)
        << line;
    runs_shown out;
    // Offsets count display bytes, one per character, so the piece is cut out before conversion;
    // in UTF-8 the arrow alone would shift the later positions.
    for (const colour_run& r : runs) out.emplace_back(readable(bytes.substr(r.offset, r.length)), r.code);
    return out;
  }
};

TEST_F(SyntaxColour, HeaderNamesOverGlobals) {
  for (const char* g : {"A", "B", "Z", "G"}) task.add(g, 3);
  header.ParseFunctionHeader(display("Z←A F B"));
  header.mLabelNames = display("\rL1\r");
  // A, B and Z are also workspace names of kind 3, yet only G gets 5: the header is asked first.
  // The A in the comment stays part of the comment run.
  EXPECT_EQ(colour("Z←A+B+G ⋄ →L1 ⍝ A", 1),
            (runs_shown{{"Z", 9}, {"←", 1}, {"A", 8}, {"+", 1}, {"B", 8}, {"+", 1}, {"G", 5}, {" ", 13},
                        {"⋄", 14}, {" ", 13}, {"→", 2}, {"L1", 7}, {" ", 13}, {"⍝ A", 12}}));
  EXPECT_EQ(colour("F 'x'", 1), (runs_shown{{"F", 4}, {" ", 13}, {"'x'", 10}}));
}

TEST_F(SyntaxColour, NamesOnlyTouchesTheNamedTokens) {
  header.ParseFunctionHeader(display("Z←F C"));
  EXPECT_EQ(colour("X←'C' ⋄ C+1 ⍝ C", 0, true, "C", "B"), (runs_shown{{"C", 8}, {"1", 11}}));
  EXPECT_EQ(colour("X←1+Y", 0, true, "C", "B"), runs_shown{});
  EXPECT_EQ(colour("X←'C'", 0, true), (runs_shown{{"X", 15}}));
  EXPECT_EQ(colour(":If C", 1, true), (runs_shown{{":If", 2}, {"C", 8}}));
}

TEST_F(SyntaxColour, DottedNamesOfAClass) {
  task.add("C", 16);
  task.add("V", 3);
  dotted = {{"C.M", 2}, {"C.P", 3}, {"C.M.X", 3}, {"C.Q", 8}};
  EXPECT_EQ(colour("C.M", 1), (runs_shown{{"C", 18}, {".M", 16}}));
  EXPECT_EQ(colour("C.P+1", 1), (runs_shown{{"C", 18}, {".P", 17}, {"+", 1}, {"1", 11}}));
  // C.M.X has kind 3 just like C.P, but behind the method C.M its last part gets 15 instead of 17.
  EXPECT_EQ(colour("C.M.X", 1), (runs_shown{{"C", 18}, {".M", 16}, {".X", 15}}));
  EXPECT_EQ(colour("C.Q", 1), (runs_shown{{"C", 18}, {".Q", 15}}));
  EXPECT_EQ(colour("C.N", 1), (runs_shown{{"C", 18}, {".N", 18}}));
  EXPECT_EQ(colour("V.X", 1), (runs_shown{{"V", 5}, {".X", 5}}));
  EXPECT_EQ(colour("V.5", 1), (runs_shown{{"V", 5}, {".", 1}, {"5", 11}}));
}

}  // namespace
}  // namespace kova
