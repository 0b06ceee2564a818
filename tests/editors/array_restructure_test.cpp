// Restructuring the working copy (type, rank, shape and fill), and the working-copy side
// of the Insert and Delete buttons: where the rows and columns go, how many a deletion
// takes, the cell current afterwards, and the undo step of each.
#include "ide/editors/array_restructure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "host/charset.h"
#include "ide/editors/array_insert_delete.h"
#include "marshal/marshal.h"

namespace kova::ide {
namespace {

using Block = std::vector<uint8_t>;

// Lays out an array block by hand: 12 fixed bytes, one 32-bit word per axis, then zeroed data for
// the caller to fill. The rank field holds four times the rank, so a matrix stores 8, and the
// length word counts the whole block, header included. A 2x3 integer block is 12 + 8 + 24 = 44
// bytes.
Block Header(uint8_t type, const std::vector<uint32_t>& shape, size_t data) {
  Block b(12 + 4 * shape.size() + data, 0);
  b[blk::type] = type;
  const auto r4 = static_cast<uint16_t>(shape.size() * 4);
  std::memcpy(b.data() + blk::rank4, &r4, 2);
  for (size_t k = 0; k < shape.size(); ++k) set_block_word(b.data(), blk::shape + 4 * k, shape[k]);
  set_block_word(b.data(), blk::length, static_cast<uint32_t>(b.size()));
  return b;
}

// With no axes the product stays 1, which gives a scalar its single element; one zero axis makes
// the count 0. The product is kept in 32 bits, which is enough for the small shapes built here.
uint32_t CountOf(const std::vector<uint32_t>& shape) {
  uint32_t n = 1;
  for (uint32_t a : shape) n *= a;
  return n;
}

// Booleans are packed into whole 32-bit words, so 3 of them take 4 bytes and 40 take 8; floats
// take 8 bytes each and the other types 4. The list is read at each index below the element count,
// so it must hold at least that many numbers.
Block Numbers(uint8_t type, const std::vector<uint32_t>& shape, const std::vector<double>& values) {
  const uint32_t n = CountOf(shape);
  const size_t data = type == ty::boolean ? 4 * ((n + 31) / 32) : type == ty::floating ? 8 * n : 4 * n;
  Block b = Header(type, shape, data);
  uint8_t* d = block_data(b.data());
  for (uint32_t i = 0; i < n; ++i) {
    const double v = values[i];
    if (type == ty::boolean) {
      put_bit(d, i, v != 0);
    } else if (type == ty::floating) {
      std::memcpy(d + 8 * i, &v, 8);
    } else {
      // The cast drops a fraction, so integer and reference blocks should be given whole values.
      const auto x = static_cast<int32_t>(v);
      std::memcpy(d + 4 * i, &x, 4);
    }
  }
  return b;
}

Block Ints(const std::vector<uint32_t>& shape, const std::vector<double>& values) {
  return Numbers(ty::integer, shape, values);
}

// Characters of a display text.
Block Chars(const std::vector<uint32_t>& shape, const std::string& text) {
  const uint32_t n = CountOf(shape);
  // The data is rounded up to a multiple of four bytes: 5 characters take 8. The padding stays
  // zero, and the number of characters still comes from the shape.
  Block b = Header(ty::character, shape, (n + 3) & ~3u);
  // fontin turns a display byte into the array's own character code. Show goes back through
  // fontout, so the expected strings can be written as plain text.
  for (uint32_t i = 0; i < n; ++i) block_data(b.data())[i] = fontin(static_cast<uint8_t>(text[i]));
  return b;
}

// Builds a compact nested block: the slot table first, then the items in order with nothing
// between them. A slot is the item's offset from the start of the outer block, not from the table:
// in a vector of two the table begins at 16 and the first item at 16 + 8 = 24. Each item is a
// whole block with its own header.
Block Nested(const std::vector<uint32_t>& shape, const std::vector<Block>& items) {
  const uint32_t n = CountOf(shape);
  size_t data = 4 * n;
  for (const Block& it : items) data += it.size();
  Block b = Header(ty::nested, shape, data);
  size_t at = 12 + 4 * shape.size() + 4 * n;
  for (uint32_t i = 0; i < n; ++i) {
    set_block_word(block_data(b.data()), 4 * i, static_cast<uint32_t>(at));
    std::memcpy(b.data() + at, items[i].data(), items[i].size());
    at += items[i].size();
  }
  return b;
}

// References are laid out like integers, one 32-bit word each, so changing the type byte is enough
// to turn one into the other.
Block References(const std::vector<uint32_t>& shape, const std::vector<double>& refs) {
  Block b = Ints(shape, refs);
  b[blk::type] = ty::object_ref;
  return b;
}

// An array as text: its type, shape and elements, items in parentheses (found through
// `item` at the top, which may know of items held apart).
std::string Show(const uint8_t* a, const std::function<const uint8_t*(uint32_t)>& item = nullptr) {
  // Indexed by the block's type code: 5 is bool, 7 int, 9 float, 11 char, 14 ref and 15 nest. The
  // code must not exceed 15, and a new element type needs its entry here.
  static const char* const kNames[] = {"", "", "", "", "", "bool", "", "int", "", "float", "", "char", "", "", "ref",
                                       "nest"};
  std::string out = kNames[block_type(a)];
  out += "[";
  for (int k = 0; k < block_rank(a); ++k) out += (k ? " " : "") + std::to_string(block_axis(a, k));
  out += "]";
  const uint32_t n = block_count(a);
  const uint8_t* d = block_data(a);
  // Characters come out as one quoted run, so that blanks and an empty array stay visible in a
  // failure: an empty vector shows as char[0] ''.
  if (block_type(a) == ty::character) {
    out += " '";
    for (uint32_t i = 0; i < n; ++i) out += static_cast<char>(fontout(d[i]));
    return out + "'";
  }
  for (uint32_t i = 0; i < n; ++i) {
    char text[32];
    switch (block_type(a)) {
      case ty::boolean: std::snprintf(text, sizeof text, "%d", get_bit(d, i) ? 1 : 0); break;
      case ty::floating: {
        double v;
        std::memcpy(&v, d + 8 * i, 8);
        // %g prints 0.0 as 0 and 5.0 as 5, so the type name in front is what tells a float result
        // from an integer one.
        std::snprintf(text, sizeof text, "%g", v);
        break;
      }
      case ty::nested:
        // Without a lookup the slot is followed as an offset inside the block, which holds for a
        // compact one. The slot of an item held apart is no such offset, so the caller then has to
        // pass a lookup such as ItemAt. The lookup serves the outer level; the recursion goes on
        // without it.
        out += " (" + Show(item ? item(i) : a + block_word(d, 4 * i)) + ")";
        // The item has already written its own text, so the common append below is skipped; `text`
        // holds nothing yet on this path.
        continue;
      default: {
        int32_t v;
        std::memcpy(&v, d + 4 * i, 4);
        std::snprintf(text, sizeof text, "%d", v);
      }
    }
    out += std::string(" ") + text;
  }
  return out;
}

// The bytes a compacted nested array takes (its items' own length words).
uint32_t CompactSize(const uint8_t* a) {
  // Adds up the header, the slot table and the items' own lengths. The slots are followed as
  // offsets, so this is for a copy that has no items apart. When the sum equals the block's length
  // word, no gap or leftover of an old item is counted in it.
  uint32_t size = static_cast<uint32_t>(header_bytes(block_rank(a))) + 4 * block_count(a);
  for (uint32_t i = 0; i < block_count(a); ++i)
    size += block_word(a + block_word(block_data(a), 4 * i), blk::length);
  return size;
}

// Keeps the messages in a list where the window would show them. Out-of-memory reports arrive
// through a separate override, which adds its prefix here, so tests can compare the complete text.
class RecordingCopy : public ArrayWorkingCopy {
 public:
  void ShowError(const std::string& text) override { messages.push_back(text); }
  void OutOfMemory(const std::string& text) override { messages.push_back("Out of memory - " + text); }
  std::vector<std::string> messages;
};

// The rank is the number of axes given, so an empty list asks for a scalar. Axes beyond the rank
// keep the defaults of RestructureChoice.
RestructureChoice Choose(int type, std::vector<uint32_t> shape, int fill) {
  RestructureChoice c;
  c.type = type;
  c.rank = static_cast<int>(shape.size());
  for (size_t k = 0; k < shape.size(); ++k) c.shape[k] = shape[k];
  c.fill = fill;
  return c;
}

using namespace restructure;

// GoogleTest builds a new fixture for each test, so no copy or undo history passes from one test
// to the next. The rows of a table inside one test do share `copy`.
class Restructure : public ::testing::Test {
 protected:
  RecordingCopy copy;
};

// Take keeps an element at its row and column and fills the rest: 2x3 to 3x4 gives 1 2 3 0, then 4
// 5 6 0, then zeros. Reshape runs through the old elements in order and starts over, so the same
// request gives 1 to 6 twice. An element that has no value in the new type becomes its fill: 0, a
// blank or an empty string. Reshaping an empty array has nothing to repeat and gives fill too.
TEST_F(Restructure, ElementsAreCarriedOverByPositionAndConvertedByType) {
  const Block m23 = Ints({2, 3}, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* what;
    Block old;
    RestructureChoice choice;
    const char* result;
  } const cases[] = {
      {"2x3 to 3x4 by take", m23, Choose(numeric, {3, 4}, take), "int[3 4] 1 2 3 0 4 5 6 0 0 0 0 0"},
      {"2x3 to 3x4 by reshape", m23, Choose(numeric, {3, 4}, reshape), "int[3 4] 1 2 3 4 5 6 1 2 3 4 5 6"},
      {"vector to 2x5 by take", Ints({3}, {1, 2, 3}), Choose(numeric, {2, 5}, take), "int[2 5] 1 2 3 0 0 0 0 0 0 0"},
      {"2x3 to a vector of 5 by take", m23, Choose(numeric, {5}, take), "int[5] 1 2 3 0 0"},
      {"2x3 to a scalar by take", m23, Choose(numeric, {}, take), "int[] 1"},
      {"scalar to a vector of 4 by take", Ints({}, {7}), Choose(numeric, {4}, take), "int[4] 7 0 0 0"},
      {"scalar to a vector of 3 by reshape", Ints({}, {7}), Choose(numeric, {3}, reshape), "int[3] 7 7 7"},
      {"empty vector to a scalar by take", Ints({0}, {}), Choose(numeric, {}, take), "int[] 0"},
      {"empty vector to a scalar by reshape", Ints({0}, {}), Choose(numeric, {}, reshape), "int[] 0"},
      {"empty vector to a nested 3-vector by reshape", Ints({0}, {}), Choose(nested, {3}, reshape),
       "nest[3] (char[0] '') (char[0] '') (char[0] '')"},
      {"numbers to characters by take", m23, Choose(character, {2, 3}, take), "char[2 3] '      '"},
      {"characters to numbers by take", Chars({2, 2}, "abcd"), Choose(numeric, {2, 2}, take),
       "float[2 2] 0 0 0 0"},
      {"character matrix to nested by take", Chars({2, 2}, "abcd"), Choose(nested, {2, 2}, take),
       "nest[2 2] (char[] 'a') (char[] 'b') (char[] 'c') (char[] 'd')"},
      {"floats with all zeroes", Numbers(ty::floating, {2}, {1.5, 2.5}), Choose(numeric, {2}, all_fill),
       "int[2] 0 0"},
      {"floats by take stay floats", Numbers(ty::floating, {2}, {1.5, 2.5}), Choose(numeric, {3}, take),
       "float[3] 1.5 2.5 0"},
      {"booleans by reshape stay booleans", Numbers(ty::boolean, {3}, {1, 0, 1}), Choose(numeric, {2, 20}, reshape),
       "bool[2 20] 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1 0 1 1"},
      {"a, bc, 5 to characters by take", Nested({3}, {Chars({}, "a"), Chars({2}, "bc"), Ints({}, {5})}),
       Choose(character, {3}, take), "char[3] 'a  '"},
      {"a one-character vector and a 1x1 matrix are characters",
       Nested({2}, {Chars({1}, "x"), Chars({1, 1}, "y")}), Choose(character, {2}, take), "char[2] 'xy'"},
      {"nested to numbers: the first of a numeric vector, else 0",
       Nested({3}, {Ints({}, {5}), Chars({}, "a"), Numbers(ty::floating, {2}, {2.5, 9})}),
       Choose(numeric, {3}, take), "float[3] 5 0 2.5"},
      {"nested to references: reference scalars only",
       Nested({3}, {References({}, {42}), Ints({}, {7}), References({1}, {9})}), Choose(object_ref, {3}, take),
       "ref[3] 42 0 0"},
      {"numbers to references", m23, Choose(object_ref, {2}, take), "ref[2] 0 0"},
      {"references by take", References({2}, {11, 12}), Choose(object_ref, {3}, take), "ref[3] 11 12 0"},
      {"numbers of each type to nested items", Numbers(ty::boolean, {2}, {1, 0}), Choose(nested, {3}, take),
       "nest[3] (bool[] 1) (bool[] 0) (char[0] '')"},
      {"floats to nested items", Numbers(ty::floating, {2}, {1.5, 2.5}), Choose(nested, {3}, take),
       "nest[3] (float[] 1.5) (float[] 2.5) (char[0] '')"},
      {"references to nested items", References({1}, {8}), Choose(nested, {2}, take),
       "nest[2] (ref[] 8) (char[0] '')"},
      {"nested by take keeps its items", Nested({2}, {Ints({2}, {1, 2}), Chars({2}, "ab")}),
       Choose(nested, {2, 2}, take), "nest[2 2] (int[2] 1 2) (char[2] 'ab') (char[0] '') (char[0] '')"},
      {"nested by reshape repeats its items", Nested({2}, {Ints({2}, {1, 2}), Chars({2}, "ab")}),
       Choose(nested, {3}, reshape), "nest[3] (int[2] 1 2) (char[2] 'ab') (int[2] 1 2)"},
      {"nested with all empty strings", Nested({1}, {Ints({2}, {1, 2})}), Choose(nested, {2}, all_fill),
       "nest[2] (char[0] '') (char[0] '')"},
      {"a rank-3 array to a matrix takes its first plane", Ints({2, 2, 2}, {1, 2, 3, 4, 5, 6, 7, 8}),
       Choose(numeric, {2, 2}, take), "int[2 2] 1 2 3 4"},
      {"a shape with a zero axis", m23, Choose(numeric, {0, 3}, take), "int[0 3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each row from its own array; otherwise a row would restructure the result of the one
    // before.
    ASSERT_TRUE(copy.TakeCopy(c.old.data()));
    ASSERT_TRUE(RestructureWorkingCopy(copy, c.choice));
    EXPECT_EQ(Show(copy.mWorkArray), c.result);
    EXPECT_TRUE(copy.mArrayModified);
    // The result may hold no item apart, whatever the old copy held, so Show can follow its slots
    // as plain offsets.
    EXPECT_FALSE(copy.mNestDirty);
    // The room allocated may exceed the length the block states but must not fall short of it.
    EXPECT_GE(copy.mWorkArraySize, block_word(copy.mWorkArray, blk::length));
    if (block_type(copy.mWorkArray) == ty::nested) {
      EXPECT_EQ(block_word(copy.mWorkArray, blk::length), CompactSize(copy.mWorkArray));
    }
    EXPECT_TRUE(copy.messages.empty());
  }
}

// The text block takes 12 + 4 + 8 = 24 bytes and the integer scalar it replaces 16, so it cannot
// go into the old place and is held apart. Restructuring must therefore fetch each item from where
// it now lies; the block itself has no room for the new text.
TEST_F(Restructure, ItemsHeldApartAreCarriedOverAsTheyNowAre) {
  const Block v = Nested({2}, {Ints({}, {1}), Ints({}, {2})});
  ASSERT_TRUE(copy.TakeCopy(v.data()));
  const Block longer = Chars({5}, "hello");
  ASSERT_TRUE(copy.ReplaceItem(1, longer.data()));
  ASSERT_TRUE(copy.mNestDirty);
  ASSERT_TRUE(RestructureWorkingCopy(copy, Choose(nested, {3}, reshape)));
  EXPECT_EQ(Show(copy.mWorkArray), "nest[3] (int[] 1) (char[5] 'hello') (int[] 1)");
  // The repeated integer has bytes of its own: header 16, slots 12, items 16 + 24 + 16, together
  // 84.
  EXPECT_EQ(block_word(copy.mWorkArray, blk::length), CompactSize(copy.mWorkArray));
  // Undo brings back the copy with its item apart.
  EXPECT_EQ(copy.UndoGridChange(), 0);
  // The restored copy has its second item outside the block again, so Show needs ItemAt to find
  // it.
  EXPECT_EQ(Show(copy.mWorkArray, [&](uint32_t i) { return copy.ItemAt(i); }), "nest[2] (int[] 1) (char[5] 'hello')");
  EXPECT_TRUE(copy.mNestDirty);
}

// Text has no numeric value, so the first change turns abcd into five float zeros, and the second
// keeps one of them as a nested item. The characters cannot be computed back from that: undo has
// to restore the old blocks, newest first.
TEST_F(Restructure, IsOneUndoStepThatBringsTheOldTypeShapeAndDataBack) {
  const Block m = Chars({2, 2}, "abcd");
  ASSERT_TRUE(copy.TakeCopy(m.data()));
  ASSERT_TRUE(RestructureWorkingCopy(copy, Choose(numeric, {5}, reshape)));
  ASSERT_TRUE(RestructureWorkingCopy(copy, Choose(nested, {1}, take)));
  EXPECT_EQ(Show(copy.mWorkArray), "nest[1] (float[] 0)");
  EXPECT_EQ(copy.UndoGridChange(), 0);
  EXPECT_EQ(Show(copy.mWorkArray), "float[5] 0 0 0 0 0");
  // The flag stays set while an earlier change remains, and clears when the last one is undone.
  EXPECT_TRUE(copy.mArrayModified);
  EXPECT_EQ(copy.UndoGridChange(), 0);
  EXPECT_EQ(Show(copy.mWorkArray), "char[2 2] 'abcd'");
  EXPECT_FALSE(copy.mArrayModified);
  EXPECT_FALSE(copy.CanUndo());
}

// An unchecked 32-bit product would make these requests look small: 65536 x 65536 wraps to 0, and
// 2147483647 x 2147483647 x 8 wraps to 8. In the last row 300000000 items of 16 bytes, each with a
// 4-byte slot, need 6000000000 bytes, more than a 32-bit length word can state.
TEST_F(Restructure, ASizeThatCannotBeHadChangesNothing) {
  const Block m = Ints({2}, {1, 2});
  struct Case {
    const char* what;
    RestructureChoice choice;
  } const cases[] = {
      {"more elements than a block can hold", Choose(numeric, {65536, 65536}, take)},
      {"too many axes of the largest length", Choose(character, {2147483647, 2147483647, 2, 2, 2}, all_fill)},
      {"floats past the largest block", Choose(nested, {300000000}, take)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(copy.TakeCopy(m.data()));
    // The copy outlives the row, so without this the second row would find two messages in the
    // list.
    copy.messages.clear();
    EXPECT_FALSE(RestructureWorkingCopy(copy, c.choice));
    EXPECT_EQ(copy.messages, std::vector<std::string>{"Out of memory - Cannot allocate memory for new array"});
    EXPECT_EQ(Show(copy.mWorkArray), "int[2] 1 2");
    EXPECT_FALSE(copy.CanUndo());
    EXPECT_FALSE(copy.mArrayModified);
  }
}

// The numeric choice covers three element types. Filled entirely, the result holds zeros and
// becomes integer. Otherwise a numeric array keeps its type, and a non-numeric one becomes float,
// which can hold whatever number an item yields. The other choices name the new type directly.
TEST_F(Restructure, TheNewTypeFollowsTheTypeListAndTheFill) {
  struct Case {
    uint8_t old;
    int type, fill;
    uint8_t result;
  } const cases[] = {
      {ty::floating, numeric, all_fill, ty::integer}, {ty::boolean, numeric, take, ty::boolean},
      {ty::integer, numeric, reshape, ty::integer},   {ty::floating, numeric, take, ty::floating},
      {ty::character, numeric, take, ty::floating},   {ty::nested, numeric, reshape, ty::floating},
      {ty::object_ref, numeric, take, ty::floating},  {ty::integer, character, take, ty::character},
      {ty::integer, object_ref, take, ty::object_ref}, {ty::character, nested, all_fill, ty::nested},
  };
  for (const Case& c : cases) {
    RestructureChoice choice = Choose(c.type, {1}, c.fill);
    // The conversion prints the type code as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(RestructuredType(c.old, choice), c.result) << int(c.old) << " " << c.type << " " << c.fill;
  }
}

// --- Insert and delete ---------------------------------------------------------------------------

// A matrix grid: one fixed row and column, the current cell (col, row) selected.
GridPlace MatrixGrid(int rows, int cols, int col, int row) {
  GridPlace g;
  g.selection = TGridRect{col, row, row, col};
  g.fixedRows = g.fixedCols = 1;
  // The fixed row and column are counted in the grid's totals, so a 3x2 matrix has 4 grid rows and
  // 3 grid columns, and its first element is at grid cell 1, 1.
  g.rowCount = rows + 1;
  g.colCount = cols + 1;
  return g;
}

class InsertDeleteButtons : public ::testing::Test {
 protected:
  RecordingCopy copy;
};

// An insertion before the selection goes in at the selected line, one after it at the next. With
// column 2 selected, a column before it turns the rows 1 2, 3 4, 5 6 into 1 0 2, 3 0 4, 5 0 6.
TEST_F(InsertDeleteButtons, InsertsGoBeforeOrAfterTheSelection) {
  const Block m32 = Ints({3, 2}, {1, 2, 3, 4, 5, 6});
  struct Case {
    const char* what;
    GridPlace grid;
    int count;
    bool columns, after;
    const char* result;
  } const cases[] = {
      {"2 rows before the first", MatrixGrid(3, 2, 1, 1), 2, false, false, "int[5 2] 0 0 0 0 1 2 3 4 5 6"},
      {"a row after the last", MatrixGrid(3, 2, 1, 3), 1, false, true, "int[4 2] 1 2 3 4 5 6 0 0"},
      {"a column before the second", MatrixGrid(3, 2, 2, 1), 1, true, false, "int[3 3] 1 0 2 3 0 4 5 0 6"},
      {"2 columns after the second", MatrixGrid(3, 2, 2, 2), 2, true, true,
       "int[3 4] 1 2 0 0 3 4 0 0 5 6 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(copy.TakeCopy(m32.data()));
    const InsertPlan plan = PlanInsert(c.grid, c.count, c.columns, c.after);
    // The last argument is an element index kept with the undo step. UndoGridChange returns it,
    // which tells the caller the cell to make current again.
    EXPECT_EQ(InsertIntoWorkingCopy(copy, plan, 0), wcode::ok);
    EXPECT_EQ(Show(copy.mWorkArray), c.result);
    EXPECT_TRUE(copy.CanUndo());
  }
}

// From grid row 4, which is array row 3, five rows are asked for but one is left, so the plan
// takes 1. The limit is applied in the plan, before the deletion sees the count. Grid row 4 no
// longer exists afterwards, so row 3 becomes current.
TEST_F(InsertDeleteButtons, DeletesStopAtTheLastRowOrColumn) {
  const Block m42 = Ints({4, 2}, {1, 2, 3, 4, 5, 6, 7, 8});
  struct Case {
    const char* what;
    GridPlace grid;
    int count;
    bool columns;
    int start, taken;
    const char* result;
    long row, col;  // the cell current afterwards, in the grid
  } const cases[] = {
      {"5 rows from the last row", MatrixGrid(4, 2, 1, 4), 5, false, 3, 1, "int[3 2] 1 2 3 4 5 6", 3, 1},
      {"2 rows from the second", MatrixGrid(4, 2, 2, 2), 2, false, 1, 2, "int[2 2] 1 2 7 8", 2, 2},
      {"3 columns from the first", MatrixGrid(4, 2, 1, 3), 3, true, 0, 2, "int[4 0]", 2, 0},
      {"the last column", MatrixGrid(4, 2, 2, 1), 1, true, 1, 1, "int[4 1] 1 3 5 7", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(copy.TakeCopy(m42.data()));
    const DeletePlan plan = PlanDelete(c.grid, c.count, c.columns);
    EXPECT_EQ(plan.start, c.start);
    EXPECT_EQ(plan.count, c.taken);
    EXPECT_EQ(DeleteFromWorkingCopy(copy, plan, 0), wcode::ok);
    EXPECT_EQ(Show(copy.mWorkArray), c.result);
    const uint32_t rows = block_axis(copy.mWorkArray, 0), cols = block_axis(copy.mWorkArray, 1);
    GridPlace after = MatrixGrid(int(rows), int(cols), 0, 0);
    // Taking both columns leaves a 4x0 array with no cell to show, so the grid is described by a
    // default GridPlace. The old cell at row 3, column 1 is then expected at 2, 0.
    if (rows == 0 || cols == 0) after = GridPlace{};
    // No row expects -1, so an output that was left unset is noticed.
    long row = -1, col = -1;
    CellAfterDelete(plan, c.grid, after, row, col);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(col, c.col);
  }
}

// This grid has no fixed column, so grid column 1 is already element 1, the second. A row inserted
// after the vector gives 2x3 with zeros below. Nine columns deleted from element 1 come down to
// the two that remain, and the result is a 1x1 matrix.
TEST_F(InsertDeleteButtons, AVectorGainsRowsAndLosesColumnsAsAMatrix) {
  const Block v = Numbers(ty::floating, {3}, {1.5, 2.5, 3.5});
  GridPlace vector;  // one fixed row of indices, no fixed column
  vector.selection = TGridRect{1, 1, 1, 1};
  vector.fixedRows = 1;
  vector.rowCount = 2;
  vector.colCount = 3;
  ASSERT_TRUE(copy.TakeCopy(v.data()));
  EXPECT_EQ(InsertIntoWorkingCopy(copy, PlanInsert(vector, 1, false, true), 1), wcode::ok);
  EXPECT_EQ(Show(copy.mWorkArray), "float[2 3] 1.5 2.5 3.5 0 0 0");
  // Taken anew, because the insertion has turned the first copy into a matrix.
  ASSERT_TRUE(copy.TakeCopy(v.data()));
  const DeletePlan plan = PlanDelete(vector, 9, true);
  EXPECT_EQ(plan.count, 2);
  EXPECT_EQ(DeleteFromWorkingCopy(copy, plan, 1), wcode::ok);
  EXPECT_EQ(Show(copy.mWorkArray), "float[1 1] 1.5");
  // The matrix has a fixed column now: the cell is the one left at the start.
  long row = -1, col = -1;
  // One column is left, element 0. The grid passed as the new one has a fixed column in front,
  // which puts that element in grid column 1.
  CellAfterDelete(plan, vector, MatrixGrid(1, 1, 1, 1), row, col);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
}

// The plans are written by hand, so the refusal comes from the change itself and not from the
// planning. A step left behind by a refused change would give the user an Undo that does nothing
// visible.
TEST_F(InsertDeleteButtons, AFailedChangeLeavesNoUndoRecord) {
  struct Case {
    const char* what;
    Block old;
    bool insert;
    int code;
  } const cases[] = {
      {"insert into rank 3", Ints({1, 1, 2}, {1, 2}), true, wcode::rank},
      {"delete from rank 3", Ints({1, 1, 2}, {1, 2}), false, wcode::rank},
      {"delete rows of references", References({2, 1}, {1, 2}), false, wcode::unsupported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(copy.TakeCopy(c.old.data()));
    // The text holds type, shape and values, so the comparison below notices a change in each of
    // these.
    const std::string before = Show(copy.mWorkArray);
    const int rc = c.insert ? InsertIntoWorkingCopy(copy, InsertPlan{0, 1, 0, 0}, 0)
                            : DeleteFromWorkingCopy(copy, DeletePlan{0, 1, false}, 0);
    EXPECT_EQ(rc, c.code);
    EXPECT_EQ(Show(copy.mWorkArray), before);
    EXPECT_FALSE(copy.CanUndo());
  }
}

// The insertion is given index 3 and the deletion index 1, and each undo must hand back the index
// of its own step. New nested cells hold an empty character vector, not a number.
TEST_F(InsertDeleteButtons, UndoRestoresTheArrayAndTheCellThatWasCurrent) {
  const Block m = Nested({2, 2}, {Ints({}, {1}), Chars({2}, "ab"), Ints({}, {3}), Ints({}, {4})});
  ASSERT_TRUE(copy.TakeCopy(m.data()));
  ASSERT_EQ(InsertIntoWorkingCopy(copy, PlanInsert(MatrixGrid(2, 2, 2, 2), 1, true, false), 3), wcode::ok);
  EXPECT_EQ(Show(copy.mWorkArray),
            "nest[2 3] (int[] 1) (char[0] '') (char[2] 'ab') (int[] 3) (char[0] '') (int[] 4)");
  // This removes three items, among them 'ab', whose contents are then nowhere in the copy; the
  // undo below has to bring them back from its record.
  ASSERT_EQ(DeleteFromWorkingCopy(copy, PlanDelete(MatrixGrid(2, 3, 1, 1), 1, false), 1), wcode::ok);
  EXPECT_EQ(Show(copy.mWorkArray), "nest[1 3] (int[] 3) (char[0] '') (int[] 4)");
  EXPECT_EQ(copy.UndoGridChange(), 1);
  EXPECT_EQ(Show(copy.mWorkArray),
            "nest[2 3] (int[] 1) (char[0] '') (char[2] 'ab') (int[] 3) (char[0] '') (int[] 4)");
  EXPECT_EQ(copy.UndoGridChange(), 3);
  EXPECT_EQ(Show(copy.mWorkArray), "nest[2 2] (int[] 1) (char[2] 'ab') (int[] 3) (int[] 4)");
  EXPECT_FALSE(copy.CanUndo());
}

}  // namespace
}  // namespace kova::ide
