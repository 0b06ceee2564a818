// Row and column moves of the array editor: the working copy follows the grid's drag,
// for every element width, nested items wherever they lie, the plane on view of a higher
// rank; each move one undo step; a move that cannot record its undo step changes nothing.
#include <gtest/gtest.h>

#include "array_blocks.h"
#include "ide/editors/array_moves.h"
#include "marshal/marshal.h"

namespace kova::ide {
namespace {

class RowColumnMove : public testing::HostedGrid {};

TEST_F(RowColumnMove, TheCopyFollowsTheMovedLine) {
  struct move_case {
    const char* value;
    bool column;
    int from, to;  // grid numbers
    const char* after;
  };
  const move_case cases[] = {
      {"3 2⍴⍳6", false, 1, 3, "3 2⍴3 4 5 6 1 2"},
      {"3 2⍴3 4 5 6 1 2", false, 3, 1, "3 2⍴⍳6"},
      {"1 2 3", true, 2, 0, "3 1 2"},
      {"2 3⍴1.5 2.5 3.5 4.5 5.5 6.5", true, 1, 3, "2 3⍴2.5 3.5 1.5 5.5 6.5 4.5"},
      {"2 40⍴80⍴1 0 0 1 1 0 1", true, 1, 40, "(2 40⍴80⍴1 0 0 1 1 0 1)[;(1↓⍳40),1]"},
      {"2 40⍴80⍴1 0 0 1 1 0 1", false, 2, 1, "⊖2 40⍴80⍴1 0 0 1 1 0 1"},
      {"3 2⍴'ab' (1 2 3) 'c' (⍳4) 'xyz' 5", false, 1, 3, "3 2⍴'c' (⍳4) 'xyz' 5 'ab' (1 2 3)"},
  };
  for (const move_case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + (c.column ? " column " : " row ") + std::to_string(c.from));
    run(std::string("V←") + c.value);
    open("V");
    auto handler = c.column ? &ArrayGridHost::OnColMovedHandler : &ArrayGridHost::OnRowMovedHandler;
    (host->*handler)(nullptr, c.from, c.to);
    EXPECT_TRUE(host->mArrayModified);
    EXPECT_TRUE(holds(c.after));
    // Undone in one step.
    EXPECT_GE(host->UndoGridChange(), 0);
    EXPECT_FALSE(host->CanUndo());
    EXPECT_TRUE(holds(c.value));
    EXPECT_TRUE(host->messages.empty());
  }
}

TEST_F(RowColumnMove, ANestedCopyWithItemsApartEndsWithAllItsItemsInside) {
  run("N←3 2⍴'ab' 1 'c' 2 'xyz' 3");
  open("N");
  std::vector<uint8_t> longer(64);
  return_translated_text(longer.data(), "a longer text than any", uint32_t(longer.size()));
  ASSERT_TRUE(host->ReplaceItem(0, longer.data()));
  ASSERT_TRUE(host->ReplaceItem(5, longer.data()));
  ASSERT_TRUE(host->mNestDirty);
  // The grid's own drag: row 1 to the end.
  grid()->MoveRow(2, 5);
  EXPECT_FALSE(host->mNestDirty);
  // Every item lies inside the block, behind the slots.
  const uint8_t* a = host->mWorkArray;
  for (uint32_t i = 0; i < 6; ++i) EXPECT_LT(block_word(block_data(a), 4 * i), block_word(a, blk::length));
  const char* moved = "3 2⍴'c' 2 'xyz' 'a longer text than any' 'a longer text than any' 1";
  EXPECT_TRUE(holds(moved));
}

TEST_F(RowColumnMove, ARank3ArrayChangesOnlyThePlaneOnView) {
  run("C←2 2 3⍴⍳12");
  open("C");
  host->mPlaneIndex[0] = 1;
  host->OnColMovedHandler(nullptr, 3, 1);
  EXPECT_TRUE(holds("2 2 3⍴1 2 3 4 5 6 9 7 8 12 10 11"));
}

TEST_F(RowColumnMove, AMoveWithoutItsUndoRecordChangesNothing) {
  run("M←3 2⍴⍳6");
  open("M");
  host->refuseUndo = true;
  grid()->MoveRow(2, 5);
  ASSERT_EQ(host->messages.size(), 1u);
  EXPECT_EQ(host->messages[0], "Out of memory - Cannot move row - error creating Undo record");
  EXPECT_FALSE(host->mArrayModified);
  EXPECT_TRUE(holds("3 2⍴⍳6"));
  // The grid draws the unchanged copy: the first row first.
  EXPECT_EQ(grid()->LookOfCell(1, 1).text, "1");
  EXPECT_EQ(grid()->LookOfCell(2, 3).text, "6");
}

}  // namespace
}  // namespace kova::ide
