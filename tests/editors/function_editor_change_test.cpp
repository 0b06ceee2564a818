// What a header or label change means for the colouring and the window's name.
#include <gtest/gtest.h>

#include <string>

#include "display_text.h"
#include "host/charset.h"
#include "ide/editors/function_editor_change.h"
#include "ide/editors/function_editor_header.h"

namespace kova {
namespace {

using editor_testing::display;

// Compares two versions of a function's header or labels and checks which single rename is
// reported, then what the window is called afterwards. Header texts are encoded by display() and
// parsed into two edit_header objects for header_change_pair, while label_change_pair takes its
// CR-delimited lists directly. pair_of flattens each answer to text, "none" for no pair and "null"
// for an absent side, so that rows compare as plain strings.
std::string pair_of(const renamed_pair& p) {
  if (!p.found) return "none";
  return p.old_name.value_or("null") + ">" + p.new_name.value_or("null");
}

TEST(EditorChange, HeaderChangeNamesTheRenamedName) {
  struct row {
    std::string before, after, pair;
  } rows[] = {
      {"Z←A F B", "Z←A F C", "B>C"},
      {"Z←A F B", "Z←A F B", "none"},
      {"Z←A F B", "R←C F B", "none"},
      {"F;A;B;C", "F;A;X;C", "B>X"},
      {"F;A;B", "F;X;Y", "none"},
      {"F;A;B", "F;A;B;C", "none"},
      {"F;A", "F", "none"},
      {"Z←A F B;L", "Z←A F C;M", "none"},
      {"F B", "F", "B>null"},
      {"FOO", "GOO", "FOO>GOO"},
  };
  for (const row& r : rows) {
    edit_header before, after;
    before.ParseFunctionHeader(display(r.before));
    after.ParseFunctionHeader(display(r.after));
    EXPECT_EQ(pair_of(header_change_pair(before, after)), r.pair) << r.before << " → " << r.after;
  }
  edit_header before, after;
  before.ParseFunctionHeader(display("Z←A F B"));
  after.ParseFunctionHeader(display("Z←A F C"));
  // The rename of B to C alone would give a pair, as in the first row; a label list on one side
  // only is enough to turn it into "none".
  after.mLabelNames = "\rL\r";
  EXPECT_EQ(pair_of(header_change_pair(before, after)), "none");
}

TEST(EditorChange, LabelChanges) {
  bool changed = false;
  EXPECT_EQ(pair_of(label_change_pair(std::string("\rA\rB\r"), std::string("\rA\rC\r"), &changed)), "B>C");
  EXPECT_TRUE(changed);
  // The flag and the pair are separate answers: a first label sets changed although there is no
  // old name to pair it with.
  EXPECT_EQ(pair_of(label_change_pair(std::nullopt, std::string("\rA\r"), &changed)), "none");
  EXPECT_TRUE(changed);
  EXPECT_EQ(pair_of(label_change_pair(std::string("\rA\r"), std::string("\rA\r"), &changed)), "none");
  EXPECT_FALSE(changed);
}

TEST(EditorChange, RenameInTheHeaderRetitles) {
  EXPECT_EQ(renamed_object_name("FOO", 0, "GOO"), "GOO");
  EXPECT_EQ(renamed_object_name("C.M", 3, "N"), "C.N");
  EXPECT_EQ(renamed_object_name("C.P", 4, "Q"), "C.P");
  EXPECT_EQ(edit_window_title("CLEAR WS", renamed_object_name("FOO", 0, "GOO")), "Edit CLEAR WS: GOO");
}

}  // namespace
}  // namespace kova
