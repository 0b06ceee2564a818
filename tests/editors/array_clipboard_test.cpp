// The array editor's clipboard and imports on the layer's in-memory clipboard: the
// selected cells go out as a float or nested matrix with their tab-separated text, and
// come back placed at the selected cell, growing the copy, turning it nested, clipped to
// a higher rank's plane or refused; an import the converter rejects changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "array_blocks.h"
#include "ide/editors/array_clipboard.h"
#include "platform/clipboard.h"
#include "wi/host/host_clipboard.h"

namespace kova::ide {
namespace {

class ArrayClipboard : public testing::HostedGrid {
 protected:
  void SetUp() override {
    HostedGrid::SetUp();
    UScrap::SetStore(&store);
  }
  void TearDown() override {
    UScrap::SetStore(nullptr);
    HostedGrid::TearDown();
  }
  // Selects grid cells (col, row) to (col2, row2), grid numbers.
  void select(int col, int row, int col2, int row2) { grid()->Selection = TGridRect{col, row, row2, col2}; }
  std::string clipboard_text() {
    std::vector<uint8_t> text;
    UScrap::GetData(flavour_text, &text);
    return std::string(text.begin(), text.end());
  }
  // The elements of a float matrix; empty for any other array.
  static std::vector<double> floats(const uint8_t* a) {
    std::vector<double> v;
    if (block_type(a) != ty::floating || block_rank(a) != 2) return v;
    v.resize(block_count(a));
    std::memcpy(v.data(), block_data(a), 8 * v.size());
    return v;
  }
  std::string dump() {
    std::string out;
    const uint8_t* a = host->mWorkArray;
    out += "type " + std::to_string(block_type(a)) + " rank " + std::to_string(block_rank(a)) + " n " + std::to_string(block_count(a));
    if (block_type(a) == ty::nested)
      for (uint32_t i = 0; i < block_count(a); ++i) out += " [" + std::to_string(block_type(host->ItemAt(i))) + "/" + std::to_string(block_rank(host->ItemAt(i))) + "]";
    return out;
  }
  LMemoryClipboard store;
};

TEST_F(ArrayClipboard, ASelectionGoesOutAsAMatrixAndComesBackInTheCopysType) {
  run("M←3 4⍴⍳12");
  open("M");
  select(2, 1, 4, 2);  // rows 1-2, columns 2-4
  host->CopyGridSelection(&task);
  array_image back;
  ASSERT_EQ(get_array_from_clipboard(back), 0);
  EXPECT_EQ(floats(back.get()), (std::vector<double>{2, 3, 4, 6, 7, 8}));
  EXPECT_EQ(block_axis(back.get(), 0), 2u);
  EXPECT_EQ(block_axis(back.get(), 1), 3u);
  EXPECT_EQ(clipboard_text().substr(0, 5), "2\t3\t4");
  // Pasted back at the first cell: whole numbers stay integers.
  select(1, 1, 1, 1);
  host->PasteIntoGrid();
  EXPECT_TRUE(holds("3 4⍴2 3 4 4 6 7 8 8 9 10 11 12"));
  EXPECT_EQ(block_type(host->mWorkArray), ty::integer);
  EXPECT_TRUE((grid()->Selection == TGridRect{1, 1, 2, 3}));

  // One cell of a vector is a 1 × 1 matrix.
  run("V←5 6 7");
  open("V");
  select(1, 1, 1, 1);
  host->CopyGridSelection(&task);
  ASSERT_EQ(get_array_from_clipboard(back), 0);
  EXPECT_EQ(floats(back.get()), std::vector<double>{6});
  EXPECT_EQ(block_rank(back.get()), 2);
}

TEST_F(ArrayClipboard, PlacingGrowsNestsClipsOrRefuses) {
  struct place_case {
    const char* copy;
    const char* source;
    int col, row;  // the selected grid cell
    const char* after;
    const char* message;
    const char* type;
  };
  const place_case cases[] = {
      {"2 2⍴1 2 3 4", "3 4⍴10×⍳12", 2, 2, "4 5⍴1 2 0 0 0 3 10 20 30 40 0 50 60 70 80 0 90 100 110 120", "",
       "Numeric"},
      {"3 2⍴⍳6", "3 2⍴'abcdef'", 2, 1, "3 2⍴1 'ab' 3 'cd' 5 'ef'", "", "Nested/Mixed"},
      {"1 2 3", "2 2 2⍴1", 1, 1, "1 2 3", "Cannot insert array into grid - rank is more than 2", "Numeric"},
      {"2 2 2⍴⍳8", "3 3⍴9", 1, 1, "2 2 2⍴9 9 9 9 5 6 7 8",
       "Array is too large to insert into current array at current position - extra data will be ignored", "Numeric"},
      {"1 2", "'hello'", 1, 1, "1 'hello'", "", "Nested/Mixed"},
  };
  for (const place_case& c : cases) {
    SCOPED_TRACE(std::string(c.copy) + " ← " + c.source);
    run(std::string("W←") + c.copy);
    run(std::string("S←") + c.source);
    open("W");
    host->messages.clear();
    select(c.col, c.row, c.col, c.row);
    host->InsertArrayIntoGrid(value("S"));
    if (*c.after) {
      EXPECT_TRUE(holds(c.after)) << dump();
    }
    if (*c.message) {
      ASSERT_EQ(host->messages.size(), 1u);
      EXPECT_EQ(host->messages[0], c.message);
    } else {
      EXPECT_TRUE(host->messages.empty()) << host->messages[0];
    }
    EXPECT_EQ(host->TypeText(), c.type);
    if (std::string(c.source) == "3 4⍴10×⍳12") {
      EXPECT_EQ(host->ShapeText(), "4x5");
      // The placed block is selected.
      const TGridRect s = grid()->Selection;
      EXPECT_TRUE((s == TGridRect{2, 2, 4, 5})) << s.Left << " " << s.Top << " " << s.Bottom << " " << s.Right;
    }
    // A refused paste leaves nothing to undo; any other is one step back to the start.
    if (std::string(c.message).rfind("Cannot insert", 0) == 0) {
      EXPECT_FALSE(host->CanUndo());
    } else {
      host->EditUndoItemClick();
      EXPECT_TRUE(holds(c.copy));
      EXPECT_EQ(host->GetLinearIndex(grid()->Row, grid()->Col),
                host->GetLinearIndex(c.row, c.col));
    }
  }
}

TEST_F(ArrayClipboard, NumbersIntoObjectReferencesTurnTheCopyNestedFirst) {
  // Two references, as an object-reference vector holds them.
  std::vector<uint8_t> refs(24);
  set_block_word(refs.data(), blk::length, 24);
  refs[blk::type] = ty::object_ref;
  refs[blk::rank4] = 4;
  set_block_word(refs.data(), blk::shape, 2);
  set_block_word(refs.data(), 16, 5);
  set_block_word(refs.data(), 20, 6);
  ASSERT_TRUE(host->TakeCopy(refs.data()));
  host->SetupGrid();
  run("S←42");
  select(1, 1, 1, 1);
  host->InsertArrayIntoGrid(value("S"));
  ASSERT_EQ(block_type(host->mWorkArray), ty::nested);
  const uint8_t* first = host->ItemAt(0);
  EXPECT_EQ(block_type(first), ty::object_ref);
  EXPECT_EQ(block_word(block_data(first), 0), 5u);
  EXPECT_TRUE(testing::same_value(host->ItemAt(1), value("S")));
}

class ArrayImport : public testing::HostedGrid {};

TEST_F(ArrayImport, AnImportedTableIsPlacedAndARejectedOneChangesNothing) {
  run("M←2 2⍴0");
  open("M");
  grid()->Selection = TGridRect{1, 1, 1, 1};
  const std::string table = "1,2,3\r4,5,6\r";
  host->ImportIntoGrid(table.data(), table.size(), ImportCodeForFilter(1));
  EXPECT_TRUE(holds("2 3⍴1 2 3 4 5 6"));
  const int undoable = host->CanUndo();
  // A SYLK text that is none.
  host->messages.clear();
  const std::string bad = "this is no sylk";
  host->ImportIntoGrid(bad.data(), bad.size(), ImportCodeForFilter(3));
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0].rfind("Could not import data - ", 0), 0u) << host->messages[0];
  EXPECT_GT(host->messages[0].size(), std::string("Could not import data - ").size());
  EXPECT_TRUE(holds("2 3⍴1 2 3 4 5 6"));
  EXPECT_EQ(host->CanUndo(), bool(undoable));
}

}  // namespace
}  // namespace kova::ide
