// The array editor's working copy: addressing, storing and widening, compacting,
// rows and columns, undo and the text of character arrays.
#include "ide/editors/array_working_copy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "host/charset.h"
#include "marshal/marshal.h"

namespace kova::ide {
namespace {

using Block = std::vector<uint8_t>;

// Writes type, rank, axes and total length over a zero-filled block and leaves the data to the
// caller. The rank is stored times four, so a scalar has 0 and a matrix 8. The length includes the
// 12 fixed bytes and the axes: a vector of two references is 12 + 4 + 8 = 24 bytes.
Block header(uint8_t type, const std::vector<uint32_t>& shape, size_t data) {
  Block b(12 + 4 * shape.size() + data, 0);
  b[blk::type] = type;
  uint16_t r4 = static_cast<uint16_t>(shape.size() * 4);
  std::memcpy(b.data() + blk::rank4, &r4, 2);
  for (size_t k = 0; k < shape.size(); ++k) set_block_word(b.data(), blk::shape + 4 * k, shape[k]);
  set_block_word(b.data(), blk::length, static_cast<uint32_t>(b.size()));
  return b;
}

// A scalar has no axes and counts 1; a zero axis, as in 3x0, makes the count 0.
uint32_t count_of(const std::vector<uint32_t>& shape) {
  uint32_t n = 1;
  for (uint32_t a : shape) n *= a;
  return n;
}

// The list is repeated as often as the shape needs, so {3} fills a vector of ten with threes, and
// an empty list gives zeros. Booleans are packed into whole 32-bit words: 40 of them take two
// words.
Block numbers(uint8_t type, const std::vector<uint32_t>& shape, const std::vector<double>& values) {
  uint32_t n = count_of(shape);
  size_t data = type == ty::boolean ? 4 * ((n + 31) / 32) : type == ty::floating ? 8 * n : 4 * n;
  Block b = header(type, shape, data);
  uint8_t* d = block_data(b.data());
  for (uint32_t i = 0; i < n; ++i) {
    // The empty list is tested first, since a remainder by its size would divide by zero.
    double v = values.empty() ? 0 : values[i % values.size()];
    if (type == ty::boolean) {
      put_bit(d, i, v != 0);
    } else if (type == ty::floating) {
      std::memcpy(d + 8 * i, &v, 8);
    } else {
      auto x = static_cast<int32_t>(v);
      std::memcpy(d + 4 * i, &x, 4);
    }
  }
  return b;
}

// A character array of a display-font text.
Block chars(const std::vector<uint32_t>& shape, const std::string& text) {
  uint32_t n = count_of(shape);
  Block b = header(ty::character, shape, (n + 3) & ~3u);
  // Text longer than the shape is cut and shorter text leaves zero bytes, so a test can ask for
  // 300 characters with an empty string.
  for (size_t i = 0; i < std::min<size_t>(n, text.size()); ++i)
    block_data(b.data())[i] = fontin(static_cast<uint8_t>(text[i]));
  return b;
}

// Places the items end to end behind the slot table, each slot holding an offset from the start of
// the outer block. This is the layout that expect_compact demands of a rebuilt copy, so a block
// built here can serve as the expected bytes. One item is needed per element of the shape.
Block nested(const std::vector<uint32_t>& shape, const std::vector<Block>& items) {
  uint32_t n = count_of(shape);
  size_t data = 4 * n;
  for (const Block& it : items) data += it.size();
  Block b = header(ty::nested, shape, data);
  size_t at = 12 + 4 * shape.size() + 4 * n;
  for (uint32_t i = 0; i < n; ++i) {
    set_block_word(block_data(b.data()), 4 * i, static_cast<uint32_t>(at));
    std::memcpy(b.data() + at, items[i].data(), items[i].size());
    at += items[i].size();
  }
  return b;
}

Block int_scalar(int32_t v) { return numbers(ty::integer, {}, {static_cast<double>(v)}); }

// Reads a number as double whatever numeric type the block has, so the same check works before and
// after a widening.
double element(const uint8_t* a, uint32_t i) {
  uint8_t failed = 0;
  return get_nth_float(i, a, &failed);
}

// The window's messages, recorded.
struct Copy : ArrayWorkingCopy {
  std::vector<std::string> messages;
  void ShowError(const std::string& text) override { messages.push_back(text); }
};

// Every slot of a nested copy lies inside it and the items fill it exactly.
void expect_compact(const uint8_t* a) {
  // A failed ASSERT here leaves this helper but not the test that called it.
  ASSERT_EQ(block_type(a), ty::nested);
  uint32_t n = block_count(a);
  // Starts right behind the slot table and moves on by each item's length, so a gap, an overlap or
  // a tagged slot shows as a mismatch. A vector of two 16-byte items must have slots 24 and 40 and
  // length 56.
  size_t at = header_bytes(block_rank(a)) + 4 * n;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t slot = block_word(block_data(a), 4 * i);
    EXPECT_EQ(slot, at) << "item " << i;
    at += block_word(a + slot, blk::length);
  }
  EXPECT_EQ(block_word(a, blk::length), at);
}

TEST(WorkingCopy, LinearIndexOverPlanesAndFixedCells) {
  Copy c;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {2, 3, 4, 5}, {0}).data()));
  // A plane holds 4 x 5 = 20 elements, and plane indexes 1 and 2 select plane 1 x 3 + 2 = 5, which
  // starts at 100. Grid cells count from 1 because of the fixed row and column, so cell 3, 2 adds
  // 2 x 5 + 1.
  c.mPlaneIndex[0] = 1;
  c.mPlaneIndex[1] = 2;
  EXPECT_EQ(c.GetLinearIndex(1, 1), 100);
  EXPECT_EQ(c.GetLinearIndex(3, 2), 100 + 2 * 5 + 1);
  EXPECT_EQ(c.PlaneStart(), 100u);
  long row = 0, col = 0;
  // The plane is reset first, to show that CellOfIndex sets the plane indexes itself besides
  // returning the row and column.
  c.mPlaneIndex[0] = c.mPlaneIndex[1] = 0;
  ASSERT_TRUE(c.CellOfIndex(100 + 2 * 5 + 1, row, col));
  EXPECT_EQ(c.mPlaneIndex[0], 1);
  EXPECT_EQ(c.mPlaneIndex[1], 2);
  EXPECT_EQ(c.GetLinearIndex(row, col), 111);
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {7}, {0}).data()));
  EXPECT_EQ(c.GetLinearIndex(0, 4), 3);  // a vector ignores the row
  EXPECT_EQ(c.GetLinearIndex(9, 4), 3);
  ASSERT_TRUE(c.TakeCopy(int_scalar(5).data()));
  // A scalar has one element, so its index is 0 whatever cell is given.
  EXPECT_EQ(c.GetLinearIndex(4, 4), 0);
}

// Bits are numbered from the top of each word: element 35 is the fourth bit of the second word,
// which is bit 31 - 3 = 28. The value 1 fits a boolean, so the array must not be widened.
TEST(WorkingCopy, BooleanElementIsOneBitOfItsWord) {
  Copy c;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::boolean, {40}, {0}).data()));
  ASSERT_EQ(c.PokeNumericValue(1, 35, false), 0);
  ASSERT_EQ(block_type(c.mWorkArray), ty::boolean);
  const uint8_t* d = block_data(c.mWorkArray);
  EXPECT_EQ(block_word(d, 0), 0u);
  EXPECT_EQ(block_word(d, 4), 1u << 28);
}

// Maps an element of the new shape back to the old array, or gives -1 where the old one has
// nothing. In the new 3x4 shape offset 5 is row 1, column 1, which was 1 x 3 + 1 = 4 in the old
// 2x3. A vector counts as the first row, and a scalar as the first element.
TEST(WorkingCopy, OldOffsetFromNewOffset) {
  Block old = numbers(ty::integer, {2, 3}, {0});
  uint32_t shape[] = {3, 4};
  EXPECT_EQ(ArrayWorkingCopy::old_offset_from_new_offset(5, 2, shape, old.data()), 4);   // [1;1]
  EXPECT_EQ(ArrayWorkingCopy::old_offset_from_new_offset(3, 2, shape, old.data()), -1);  // [0;3]
  EXPECT_EQ(ArrayWorkingCopy::old_offset_from_new_offset(8, 2, shape, old.data()), -1);  // [2;0]
  Block vec = numbers(ty::integer, {3}, {0});
  EXPECT_EQ(ArrayWorkingCopy::old_offset_from_new_offset(2, 2, shape, vec.data()), 2);
  EXPECT_EQ(ArrayWorkingCopy::old_offset_from_new_offset(4, 2, shape, vec.data()), -1);
  Block scalar = int_scalar(1);
  EXPECT_EQ(ArrayWorkingCopy::old_offset_from_new_offset(0, 2, shape, scalar.data()), 0);
  EXPECT_EQ(ArrayWorkingCopy::old_offset_from_new_offset(1, 2, shape, scalar.data()), -1);
}

// A typed value widens the array just as far as needed. 3000000000 is a whole number but exceeds
// 2147483647, the largest 32-bit integer, so it takes float, while 1E3 is stored as the integer
// 1000. Empty text stores 0.
TEST(StoreValue, WideningByTypedValue) {
  struct Case {
    const char* text;
    uint8_t type;
    double stored;
  } cases[] = {
      {"1", ty::boolean, 1},         {"2", ty::integer, 2},     {"2.5", ty::floating, 2.5},
      {"3000000000", ty::floating, 3e9}, {"\xaf" "3.5", ty::floating, -3.5}, {"1E3", ty::integer, 1000},
      {"", ty::boolean, 0},
  };
  for (const Case& k : cases) {
    Copy c;
    std::vector<double> bits(40);
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = i % 3 == 0;
    // The pattern would leave 0 here, as 5 % 3 is 2. With a 1 in place, the empty text has to
    // clear it to pass.
    bits[5] = 1;
    ASSERT_TRUE(c.TakeCopy(numbers(ty::boolean, {40}, bits).data()));
    std::string text = k.text;
    // The display font's high minus, whatever its byte.
    if (!text.empty() && text[0] == '\xaf') text[0] = static_cast<char>(fontout(ch::high_minus));
    EXPECT_TRUE(c.StoreCellText(5, text)) << k.text;
    EXPECT_EQ(block_type(c.mWorkArray), k.type) << k.text;
    EXPECT_EQ(element(c.mWorkArray, 5), k.stored) << k.text;
    // These elements lie in the second word of the packed booleans, so a widening that converted
    // only the first word would fail here.
    for (uint32_t i = 32; i < 40; ++i) EXPECT_EQ(element(c.mWorkArray, i), bits[i]) << k.text << " " << i;
    // Typing 1 over an element that is already 1 sets the flag too.
    EXPECT_TRUE(c.mArrayModified);
    EXPECT_TRUE(c.messages.empty());
  }
}

// A refused request returns 12 and leaves the bytes as they were. References take no number and
// cannot be promoted to float, and promoting integers to integer is refused as well, because it
// would not widen anything.
TEST(StoreValue, FaultyRequestsChangeNothing) {
  Copy c;
  Block refs = header(ty::object_ref, {2}, 8);
  set_block_word(block_data(refs.data()), 0, 7);
  ASSERT_TRUE(c.TakeCopy(refs.data()));
  EXPECT_EQ(c.PokeNumericValue(3, 0, false), 12);
  EXPECT_EQ(c.PromoteArrayType(ty::floating), 12);
  EXPECT_EQ(std::memcmp(c.mWorkArray, refs.data(), refs.size()), 0);
  EXPECT_FALSE(c.CanUndo());
  Block ints = numbers(ty::integer, {3}, {1, 2, 3});
  ASSERT_TRUE(c.TakeCopy(ints.data()));
  EXPECT_EQ(c.PromoteArrayType(ty::integer), 12);
  EXPECT_EQ(std::memcmp(c.mWorkArray, ints.data(), ints.size()), 0);
}

TEST(StoreValue, ConvertToNestGivesIntegerItems) {
  Copy c;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::boolean, {3}, {1, 0, 1}).data()));
  uint8_t* old = c.mWorkArray;
  // The record is made before the conversion because ConvertToNest puts a new block in place of
  // the old one without freeing it. The record keeps the old block, which also makes the address
  // comparison below meaningful.
  c.CreateGridUndo(GridUndoRecord::whole_array, 0);
  ASSERT_EQ(c.ConvertToNest(), 0);
  EXPECT_NE(c.mWorkArray, old);
  expect_compact(c.mWorkArray);
  for (uint32_t i = 0; i < 3; ++i) {
    // The items of a boolean array become integer scalars, not boolean ones.
    EXPECT_EQ(block_type(c.ItemAt(i)), ty::integer);
    EXPECT_EQ(element(c.ItemAt(i), 0), i != 1);
  }
}

// A simple numeric array takes neither letters nor the 49-digit number. The whole block is
// compared, so a refused text may not even widen the element type.
TEST(CellEdit, RefusedTexts) {
  const std::string refusal =
      "Not a valid numeric scalar.\r\n(Use 'Restructure..' or 'Edit Element..' to change the array to nested/mixed)";
  const std::string longNumber = "1" + std::string(48, '0');
  for (const std::string& text : {std::string("abc"), longNumber}) {
    Copy c;
    Block f = numbers(ty::floating, {2}, {1.5, 2.5});
    ASSERT_TRUE(c.TakeCopy(f.data()));
    EXPECT_FALSE(c.StoreCellText(0, text));
    ASSERT_EQ(c.messages.size(), 1u);
    EXPECT_EQ(c.messages[0], refusal);
    EXPECT_EQ(std::memcmp(c.mWorkArray, f.data(), f.size()), 0);
    EXPECT_FALSE(c.mArrayModified);
  }
  Copy refs;
  ASSERT_TRUE(refs.TakeCopy(header(ty::object_ref, {1}, 4).data()));
  // The call returns true although nothing is stored; the message and the clear modified flag are
  // what show the refusal.
  EXPECT_TRUE(refs.StoreCellText(0, "5"));
  EXPECT_EQ(refs.messages.at(0), "Press the 'Edit Element..' button if you want to change this element");
  EXPECT_FALSE(refs.mArrayModified);
}

// In a nested array the typed text and the old item together decide the new item's type and rank,
// and text that is no acceptable number is kept as characters instead of being refused. The 49
// digits that a numeric array turns down become a character vector of length 49.
TEST(CellEdit, NestedItemsByTypedText) {
  const std::string longNumber = "1" + std::string(48, '0');
  Copy c;
  ASSERT_TRUE(c.TakeCopy(nested({4}, {chars({}, "a"), chars({}, "b"), int_scalar(9), chars({2}, "xy")}).data()));
  EXPECT_TRUE(c.StoreCellText(0, "5"));  // a digit over a character: the integer
  EXPECT_TRUE(c.StoreCellText(1, "q"));  // a letter over a character: still a scalar
  EXPECT_TRUE(c.StoreCellText(2, "z"));  // a letter over a number: a one-character vector
  EXPECT_TRUE(c.StoreCellText(3, longNumber));
  EXPECT_TRUE(c.messages.empty());
  EXPECT_EQ(block_type(c.ItemAt(0)), ty::integer);
  EXPECT_EQ(element(c.ItemAt(0), 0), 5);
  EXPECT_EQ(block_rank(c.ItemAt(1)), 0);
  EXPECT_EQ(c.CellEditText(1), "q");
  EXPECT_EQ(block_rank(c.ItemAt(2)), 1);
  EXPECT_EQ(c.CellEditText(2), "z");
  EXPECT_EQ(block_axis(c.ItemAt(3), 0), 49u);
  EXPECT_EQ(c.CellEditText(3), longNumber);
  EXPECT_TRUE(c.mNestDirty);
  // The long vector does not fit where the two characters were, so the copy has an item apart.
  // RebuildNest brings it back inside, and the text must read the same afterwards.
  ASSERT_EQ(c.RebuildNest(), 0);
  expect_compact(c.mWorkArray);
  EXPECT_EQ(c.CellEditText(3), longNumber);
}

// A nested array whose items are scalars of one kind, numbers or characters, is turned into a
// simple array. Booleans become integers, and an integer beside a float gives float. A character
// beside a number, or a vector item, keeps it nested. An empty nested array becomes integer and
// keeps its shape.
TEST(RebuildNest, SimplifiesOrStaysNested) {
  struct Case {
    const char* what;
    Block value;
    uint8_t type;
  } cases[] = {
      {"scalar booleans", nested({2}, {numbers(ty::boolean, {}, {1}), numbers(ty::boolean, {}, {0})}), ty::integer},
      {"an integer and a float", nested({2}, {int_scalar(2), numbers(ty::floating, {}, {0.5})}), ty::floating},
      {"characters", nested({2}, {chars({}, "a"), chars({}, "b")}), ty::character},
      {"a character and a number", nested({2}, {chars({}, "a"), int_scalar(1)}), ty::nested},
      {"a vector item", nested({2}, {int_scalar(1), numbers(ty::integer, {2}, {1, 2})}), ty::nested},
      {"empty", header(ty::nested, {3, 0}, 0), ty::integer},
  };
  for (Case& k : cases) {
    Copy c;
    ASSERT_TRUE(c.TakeCopy(k.value.data()));
    uint8_t* before = c.mWorkArray;
    ASSERT_EQ(c.RebuildNest(), 0);
    EXPECT_EQ(block_type(c.mWorkArray), k.type) << k.what;
    if (k.type == ty::nested) {
      // The same address means that the block was not rebuilt.
      EXPECT_EQ(c.mWorkArray, before) << k.what << ": not dirty, left alone";
    }
    if (k.type == ty::character) {
      // The length word of the result counts the two characters without padding: 12 + 4 + 2 = 18.
      EXPECT_EQ(block_word(c.mWorkArray, blk::length), 12u + 4 + 2);
    }
    if (k.type == ty::integer && block_count(c.mWorkArray) > 0) {
      EXPECT_EQ(element(c.mWorkArray, 0), 1);
    }
    if (std::string(k.what) == "empty") {
      EXPECT_EQ(block_rank(c.mWorkArray), 2);
      EXPECT_EQ(block_axis(c.mWorkArray, 0), 3u);
    }
  }
}

// The first item shrinks from 32 to 24 bytes and stays in its place; the second grows from 16 to
// 56 and is held apart, which its slot shows by apart_tag. The compact size is 16 + 12 + 24 + 56 +
// 20 = 128.
TEST(RebuildNest, ShrinkInPlaceAndGrowthApartCompactExactly) {
  Copy c;
  ASSERT_TRUE(c.TakeCopy(nested({3}, {numbers(ty::integer, {4}, {1, 2, 3, 4}), int_scalar(7), chars({1}, "k")}).data()));
  Block two = numbers(ty::integer, {2}, {8, 9});
  Block ten = numbers(ty::integer, {10}, {3});
  ASSERT_TRUE(c.ReplaceItem(0, two.data()));
  ASSERT_TRUE(c.ReplaceItem(1, ten.data()));
  EXPECT_NE(block_word(block_data(c.mWorkArray), 4) & apart_tag, 0u);
  uint32_t expected = 12 + 4 + 12 + static_cast<uint32_t>(two.size() + ten.size()) + 20;
  // The length word already states the compact size before the rebuild, although the items do not
  // yet lie end to end.
  EXPECT_EQ(block_word(c.mWorkArray, blk::length), expected);
  ASSERT_EQ(c.RebuildNest(), 0);
  EXPECT_EQ(block_word(c.mWorkArray, blk::length), expected);
  // The rebuilt block is allocated exactly, with no spare room behind the items.
  EXPECT_EQ(c.mWorkArraySize, expected);
  EXPECT_FALSE(c.mNestDirty);
  expect_compact(c.mWorkArray);
  EXPECT_EQ(std::memcmp(c.ItemAt(0), two.data(), two.size()), 0);
  EXPECT_EQ(std::memcmp(c.ItemAt(1), ten.data(), ten.size()), 0);
}

// Items that lie end to end where they are go over together; every way a stretch of them
// is broken (an item left inside, padding after an odd-length item in a chunk, a block of
// its own, an item shrunk in place, items apart in reverse order, a stretch longer than
// one copy) must give the same bytes as building the compacted block item by item.
TEST(RebuildNest, StretchesOfAdjacentItemsCompactByteForByte) {
  // Replacing from the last item to the first makes the items lie apart in the opposite order to
  // their slots.
  for (bool backwards : {false, true}) {
    const uint32_t n = 300;
    std::vector<Block> start, want;
    for (uint32_t i = 0; i < n; ++i) start.push_back(int_scalar(static_cast<int32_t>(i)));
    want = start;
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t i = backwards ? n - 1 - k : k;
      if (i % 7 == 3) continue;  // left inside
      // The five-character items interrupt the runs of equal integer vectors, at 5, 16, 27 and so
      // on.
      if (i % 11 == 5) want[i] = chars({5}, "abcde");  // 21 bytes: padded in its chunk
      else if (i == 150) want[i] = numbers(ty::integer, {400}, {static_cast<double>(i)});  // a block of its own
      else want[i] = numbers(ty::integer, {2}, {static_cast<double>(i), 1});
    }
    // The loop skipped index 3, as 3 % 7 is 3, so this is the one place where it changes.
    want[3] = chars({}, "z");  // shrunk in place: 13 bytes over 16
    Copy c;
    ASSERT_TRUE(c.TakeCopy(nested({n}, start).data()));
    for (uint32_t k = 0; k < n; ++k) {
      uint32_t i = backwards ? n - 1 - k : k;
      // Uses the same order as the loop above. The items that were skipped there are replaced too,
      // by an equal value.
      ASSERT_TRUE(c.ReplaceItem(i, want[i].data()));
    }
    ASSERT_EQ(c.RebuildNest(), 0);
    // The helper writes the compact layout directly from the wanted items, so the comparison
    // covers header, slots and items at once.
    Block expected = nested({n}, want);
    ASSERT_EQ(block_word(c.mWorkArray, blk::length), expected.size()) << "backwards " << backwards;
    EXPECT_EQ(std::memcmp(c.mWorkArray, expected.data(), expected.size()), 0) << "backwards " << backwards;
    EXPECT_EQ(c.mWorkArraySize, expected.size());
  }
}

TEST(InsertDeleteRows, InsertCases) {
  Copy c;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {2, 3}, {1, 2, 3, 4, 5, 6}).data()));
  // An operation that changes the shape puts a new block in place. The whole-array record is made
  // beforehand so that it holds the old one.
  c.CreateGridUndo(GridUndoRecord::whole_array, 0);
  // The arguments are row position and count, then column position and count. One row at position
  // 0 puts three zeros in front.
  ASSERT_EQ(c.InsertRowsCols(0, 1, 0, 0), 0);
  ASSERT_EQ(block_axis(c.mWorkArray, 0), 3u);
  std::vector<double> want = {0, 0, 0, 1, 2, 3, 4, 5, 6};
  for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(element(c.mWorkArray, i), want[i]);

  Copy f;
  ASSERT_TRUE(f.TakeCopy(numbers(ty::floating, {4}, {1.5, 2.5, 3.5, 4.5}).data()));
  f.CreateGridUndo(GridUndoRecord::whole_array, 0);
  // No rows and two columns at position 4: the vector becomes a 1x6 matrix, with zeros behind 4.5.
  ASSERT_EQ(f.InsertRowsCols(1, 0, 4, 2), 0);
  EXPECT_EQ(block_rank(f.mWorkArray), 2);
  EXPECT_EQ(block_axis(f.mWorkArray, 0), 1u);
  EXPECT_EQ(block_axis(f.mWorkArray, 1), 6u);
  EXPECT_EQ(element(f.mWorkArray, 3), 4.5);
  EXPECT_EQ(element(f.mWorkArray, 4), 0.0);
  EXPECT_EQ(element(f.mWorkArray, 5), 0.0);

  Copy n;
  ASSERT_TRUE(n.TakeCopy(nested({1, 2}, {int_scalar(1), chars({3}, "abc")}).data()));
  Block grown = numbers(ty::integer, {6}, {2});
  ASSERT_TRUE(n.ReplaceItem(0, grown.data()));  // one item apart
  n.CreateGridUndo(GridUndoRecord::whole_array, 0);
  // Two rows behind the only one make 3x2, so items 2 to 5 are new, and each is an empty character
  // vector. The item held apart is brought inside by the same step.
  ASSERT_EQ(n.InsertRowsCols(1, 2, 0, 0), 0);
  expect_compact(n.mWorkArray);
  EXPECT_EQ(n.mWorkArraySize, block_word(n.mWorkArray, blk::length));
  EXPECT_EQ(std::memcmp(n.ItemAt(0), grown.data(), grown.size()), 0);
  for (uint32_t i = 2; i < 6; ++i) {
    EXPECT_EQ(block_type(n.ItemAt(i)), ty::character);
    EXPECT_EQ(block_axis(n.ItemAt(i), 0), 0u);
  }

  Copy r;
  Block refs = header(ty::object_ref, {2, 2}, 16);
  set_block_word(block_data(refs.data()), 0, 5);
  ASSERT_TRUE(r.TakeCopy(refs.data()));
  // Rows of references can be inserted but not deleted; the deletion answers 24 and leaves the
  // bytes alone.
  EXPECT_EQ(r.DeleteRowsOrCols(0, 1, false), 24);
  EXPECT_EQ(std::memcmp(r.mWorkArray, refs.data(), refs.size()), 0);
  r.CreateGridUndo(GridUndoRecord::whole_array, 0);
  ASSERT_EQ(r.InsertRowsCols(2, 1, 0, 0), 0);
  EXPECT_EQ(block_word(block_data(r.mWorkArray), 0), 5u);
  // Byte 16 is element 4, the first of the new row; a new reference is 0.
  EXPECT_EQ(block_word(block_data(r.mWorkArray), 16), 0u);

  Copy high;
  ASSERT_TRUE(high.TakeCopy(numbers(ty::integer, {2, 2, 2}, {1}).data()));
  EXPECT_EQ(high.InsertRowsCols(0, 1, 0, 0), 16);
  EXPECT_EQ(high.DeleteRowsOrCols(0, 1, true), 16);
  // The array still has rank 3, yet the answer is 24 and not 16: a negative count is refused
  // before the rank is looked at.
  EXPECT_EQ(high.InsertRowsCols(0, -1, 0, 0), 24);
}

TEST(InsertDeleteRows, DeleteKeepsEveryBitAndItem) {
  Copy c;
  std::vector<double> bits(80);
  // The pattern repeats every 5 elements, so data shifted by the wrong amount, such as the 4
  // deleted elements, does not match it by chance.
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = (i * 7) % 5 < 2;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::boolean, {40, 2}, bits).data()));
  c.CreateGridUndo(GridUndoRecord::whole_array, 0);
  ASSERT_EQ(c.DeleteRowsOrCols(10, 2, false), 0);
  ASSERT_EQ(block_axis(c.mWorkArray, 0), 38u);
  // Rows 10 and 11 of two columns are elements 20 to 23. What follows moves up by 4, across the
  // word boundaries of the packed bits.
  for (uint32_t i = 0; i < 76; ++i) EXPECT_EQ(element(c.mWorkArray, i), bits[i < 20 ? i : i + 4]) << i;

  Copy one;
  ASSERT_TRUE(one.TakeCopy(numbers(ty::integer, {3, 1}, {1, 2, 3}).data()));
  one.CreateGridUndo(GridUndoRecord::whole_array, 0);
  // Deleting the last column leaves 3x0: the row count is kept although no element remains.
  ASSERT_EQ(one.DeleteRowsOrCols(0, 1, true), 0);
  EXPECT_EQ(block_axis(one.mWorkArray, 0), 3u);
  EXPECT_EQ(block_axis(one.mWorkArray, 1), 0u);

  Copy n;
  ASSERT_TRUE(n.TakeCopy(nested({2, 2}, {int_scalar(1), chars({3}, "abc"), int_scalar(3), chars({1}, "d")}).data()));
  n.CreateGridUndo(GridUndoRecord::whole_array, 0);
  ASSERT_EQ(n.DeleteRowsOrCols(0, 1, true), 0);
  expect_compact(n.mWorkArray);
  EXPECT_EQ(n.CellEditText(0), "abc");
  EXPECT_EQ(n.CellEditText(1), "d");
}

TEST(InsertDeleteRows, ExpandToNoLargerShapeMakesAMatrix) {
  Copy c;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {3}, {4, 5, 6}).data()));
  c.CreateGridUndo(GridUndoRecord::whole_array, 0);
  // A row count of 1 and a column count of 2 are less than the vector has, so nothing is cut off:
  // the result is 1x3 with its elements kept.
  ASSERT_EQ(c.ExpandArray(1, 2), 0);
  EXPECT_EQ(block_rank(c.mWorkArray), 2);
  EXPECT_EQ(block_axis(c.mWorkArray, 1), 3u);
  EXPECT_EQ(element(c.mWorkArray, 2), 6);
  // Each expansion replaces the block, so each needs its own record beforehand.
  c.CreateGridUndo(GridUndoRecord::whole_array, 0);
  ASSERT_EQ(c.ExpandArray(2, 4), 0);
  EXPECT_EQ(block_count(c.mWorkArray), 8u);
}

TEST(InsertDeleteRows, ExpandingANestedVectorWithItemsApartSharesNoneWithTheUndoRecord) {
  Copy n;
  ASSERT_TRUE(n.TakeCopy(nested({2}, {chars({1}, "a"), chars({1}, "b")}).data()));
  ASSERT_TRUE(n.StoreCellText(0, "a much longer text than the one before"));  // held apart
  n.CreateGridUndo(GridUndoRecord::whole_array, 0);
  // The undo record owns the old block and its item apart. The expanded copy must therefore have
  // its own bytes for that item, or freeing one of the two would destroy the other's text.
  ASSERT_EQ(n.ExpandArray(1, 2), 0);
  EXPECT_EQ(block_rank(n.mWorkArray), 2);
  expect_compact(n.mWorkArray);
  EXPECT_EQ(n.CellEditText(0), "a much longer text than the one before");
  // The undo frees the expanded copy; the copy it brings back still has its own items.
  EXPECT_EQ(n.UndoGridChange(), 0);
  EXPECT_EQ(block_rank(n.mWorkArray), 1);
  EXPECT_EQ(n.CellEditText(0), "a much longer text than the one before");
  EXPECT_EQ(n.CellEditText(1), "b");
}

TEST(ArrayUndo, ChangesUndoneNewestFirst) {
  Copy c;
  Block start = numbers(ty::integer, {2, 2}, {1, 2, 3, 4});
  ASSERT_TRUE(c.TakeCopy(start.data()));
  ASSERT_TRUE(c.StoreCellText(0, "10"));
  ASSERT_TRUE(c.StoreCellText(3, "2.5"));  // widens to float
  ASSERT_TRUE(c.StoreCellText(1, "30"));
  EXPECT_EQ(c.UndoGridChange(), 1);
  EXPECT_EQ(element(c.mWorkArray, 1), 2);
  EXPECT_TRUE(c.mArrayModified);
  long row = 0, col = 0;
  // Index 3 in a 2x2 array is row 1, column 1; the fixed row and column make it grid cell 2, 2.
  ASSERT_TRUE(c.CellOfIndex(3, row, col));  // the cell Undo reselects
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(c.UndoGridChange(), 3);
  EXPECT_EQ(element(c.mWorkArray, 3), 4);
  EXPECT_EQ(block_type(c.mWorkArray), ty::floating);  // the widening stays
  EXPECT_EQ(c.UndoGridChange(), 0);
  EXPECT_EQ(element(c.mWorkArray, 0), 1);
  EXPECT_FALSE(c.mArrayModified);
  EXPECT_FALSE(c.CanUndo());
  EXPECT_EQ(c.UndoGridChange(), -1);
}

// The record for element 35 is made while the array is still boolean and undone when it is
// integer. Restoring must write the old 1 in the present type, and the other elements must have
// survived the widening.
TEST(ArrayUndo, WideningUndoneKeepsTheWiderType) {
  Copy c;
  std::vector<double> bits(40, 0);
  bits[35] = 1;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::boolean, {40}, bits).data()));
  ASSERT_TRUE(c.StoreCellText(35, "2"));
  ASSERT_TRUE(c.StoreCellText(34, "1"));
  EXPECT_EQ(c.UndoGridChange(), 34);
  EXPECT_EQ(c.UndoGridChange(), 35);
  EXPECT_EQ(block_type(c.mWorkArray), ty::integer);
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(element(c.mWorkArray, i), bits[i]) << i;
}

TEST(ArrayUndo, NestedItemsComeBackCompactable) {
  Copy c;
  Block vec = numbers(ty::integer, {4}, {1, 2, 3, 4});
  ASSERT_TRUE(c.TakeCopy(nested({2}, {vec, int_scalar(5)}).data()));
  // Header and slots take 24 bytes, the vector 32 and the scalar 16, so the compact length is 72.
  // The changes and their undoing have to arrive back at this number.
  uint32_t compact = block_word(c.mWorkArray, blk::length);
  ASSERT_TRUE(c.StoreCellText(0, "7"));                      // shorter, in place
  ASSERT_TRUE(c.StoreCellText(1, "a much longer text"));     // longer, apart
  ASSERT_TRUE(c.StoreCellText(1, "again a much longer text"));  // the apart item replaced
  EXPECT_EQ(c.UndoGridChange(), 1);
  EXPECT_EQ(c.UndoGridChange(), 1);
  EXPECT_EQ(element(c.ItemAt(1), 0), 5);
  // The last undo returns index 0, since the records come back in reverse order: twice element 1,
  // then element 0.
  EXPECT_EQ(c.UndoGridChange(), 0);  // the longer vector back, apart
  EXPECT_EQ(std::memcmp(c.ItemAt(0), vec.data(), vec.size()), 0);
  // The length is right before the rebuild, even with the vector held apart, because it states the
  // compact size at each point.
  EXPECT_EQ(block_word(c.mWorkArray, blk::length), compact);
  ASSERT_EQ(c.RebuildNest(), 0);
  expect_compact(c.mWorkArray);
  EXPECT_EQ(block_word(c.mWorkArray, blk::length), compact);
}

// Records for a number, an item and a whole array are stacked and undone in turn. Undoing the item
// text returns 1, and undoing the conversion returns the 0 given to its record and puts the
// integer block back. The first number record stays on the stack.
TEST(ArrayUndo, WholeArrayRecordsAndMismatches) {
  Copy c;
  Block start = numbers(ty::integer, {2}, {1, 2});
  ASSERT_TRUE(c.TakeCopy(start.data()));
  ASSERT_TRUE(c.StoreCellText(0, "5"));
  c.CreateGridUndo(GridUndoRecord::whole_array, 0);
  ASSERT_EQ(c.ConvertToNest(), 0);
  ASSERT_TRUE(c.StoreCellText(1, "text"));
  EXPECT_EQ(c.UndoGridChange(), 1);
  EXPECT_EQ(c.UndoGridChange(), 0);  // back to the integer vector
  EXPECT_EQ(block_type(c.mWorkArray), ty::integer);
  EXPECT_EQ(element(c.mWorkArray, 0), 5);
  // A number record cannot be undone on a nested copy: kept, with a message.
  ASSERT_TRUE(c.StoreCellText(1, "6"));
  uint8_t* old = c.mWorkArray;
  ASSERT_EQ(c.ConvertToNest(), 0);  // without its record
  // ConvertToNest leaves the old block to its undo record. None was made here, so the test frees
  // the block itself.
  std::free(old);
  // The newest record holds a number, but the copy is nested now. Undo answers -1, as it does with
  // nothing to undo, so the message is what tells the two apart.
  EXPECT_EQ(c.UndoGridChange(), -1);
  EXPECT_EQ(c.messages.at(0), "Cannot undo - Internal error 'Expecting numeric array type'");
  EXPECT_TRUE(c.CanUndo());
  c.ClearGridUndo();
  EXPECT_FALSE(c.CanUndo());
  // An operation that fails after pushing its whole-array record drops it, keeping the copy.
  c.CreateGridUndo(GridUndoRecord::whole_array, 0);
  // The negative count is refused with 24 after the record was pushed. DropGridUndo then takes the
  // record away and leaves the present copy in place, still nested.
  EXPECT_EQ(c.DeleteRowsOrCols(0, -1, false), 24);
  c.DropGridUndo();
  EXPECT_FALSE(c.CanUndo());
  EXPECT_EQ(block_type(c.mWorkArray), ty::nested);
}

// A scalar stays one for a single character and otherwise becomes a vector. In a vector CR LF
// becomes one CR, a lone LF stays, and a CR at the end is dropped. A matrix gets a row per line,
// padded with blanks to the longest: "ab", "cdefg" and an empty line give 3x5.
TEST(ArrayTextMode, CommitByRank) {
  struct Case {
    const char* what;
    Block value;
    std::string text;
    std::vector<uint32_t> shape;
    std::string stored;
  } cases[] = {
      {"scalar to two", chars({}, "x"), "AB", {2}, "AB"},
      {"scalar kept", chars({}, "x"), "Q", {}, "Q"},
      {"scalar to empty", chars({}, "x"), "", {0}, ""},
      {"vector with line ends", chars({2}, "ab"), "a\r\nb\nc\r", {5}, "a\rb\nc"},
      {"matrix padded", chars({1, 1}, "z"), "ab\rcdefg\r\r", {3, 5}, "ab   cdefg     "},
      {"matrix shape 2x7", chars({1, 1}, "z"), "abc\rdefghij", {2, 7}, "abc    defghij"},
  };
  for (Case& k : cases) {
    Copy c;
    ASSERT_TRUE(c.TakeCopy(k.value.data()));
    ASSERT_TRUE(c.CommitText(k.text)) << k.what;
    const uint8_t* a = c.mWorkArray;
    ASSERT_EQ(block_rank(a), static_cast<int>(k.shape.size())) << k.what;
    for (size_t j = 0; j < k.shape.size(); ++j) EXPECT_EQ(block_axis(a, static_cast<int>(j)), k.shape[j]) << k.what;
    std::string got;
    for (uint32_t i = 0; i < block_count(a); ++i) got.push_back(static_cast<char>(fontout(block_data(a)[i])));
    EXPECT_EQ(got, k.stored) << k.what;
    EXPECT_TRUE(c.mArrayModified);
  }
}

// Above rank 2 the text may not change the shape. The plane is 2x3, so WXYZ is cut to WXY, V is
// padded with blanks, and the third line is dropped.
TEST(ArrayTextMode, HigherRankKeepsItsShapePlaneByPlane) {
  Copy c;
  ASSERT_TRUE(c.TakeCopy(chars({2, 2, 3}, "abcdefghijkl").data()));
  c.mPlaneIndex[0] = 1;
  // CommitText writes to the plane the text was taken from, so its start, here element 6, has to
  // be set first. The elements before it keep abcdef.
  c.mTextPlaneStart = c.PlaneStart();
  ASSERT_TRUE(c.CommitText("WXYZ\rV\rextra"));
  EXPECT_EQ(block_count(c.mWorkArray), 12u);
  std::string got;
  for (uint32_t i = 0; i < 12; ++i) got.push_back(static_cast<char>(fontout(block_data(c.mWorkArray)[i])));
  EXPECT_EQ(got, "abcdefWXYV  ");
}


// The labels depend on type, rank and shape alone. Editing an element is offered for nested,
// reference and higher-rank data but not for a simple number; inserting and deleting stop above
// rank 2; with no data both are off.
TEST(ArrayEditorOpen, LabelsOfTheValue) {
  struct Case {
    const char* what;
    Block value;
    bool noValue;
    const char* type;
    const char* rank;
    const char* shapeLabel;
    const char* shape;
    const char* noData;
    bool elementEdit;
    bool insertDelete;
  } cases[] = {
      {"2 3⍴⍳6", numbers(ty::integer, {2, 3}, {1, 2, 3, 4, 5, 6}), false, "Numeric", "2 (Matrix)", "Shape:", "2x3", "",
       true, true},
      {"3 0⍴0", numbers(ty::integer, {3, 0}, {}), false, "Numeric", "2 (Matrix)", "Shape:", "3x0",
       "There is no data to display because one or more dimensions have zero length", false, false},
      {"no value", Block{}, true, "Numeric", "1 (Vector)", "Length:", "0",
       "There is no data to display (no value assigned to name)", false, false},
      {"rank 3 text", chars({2, 3, 4}, ""), false, "Character", "3", "Shape:", "2x3x4", "", true, false},
      {"a number", int_scalar(3), false, "Numeric", "0 (Scalar)", "", "", "", false, true},
      {"a nested scalar", nested({}, {numbers(ty::integer, {2}, {1, 2})}), false, "Nested/Mixed", "0 (Scalar)", "", "",
       "", true, true},
      {"references", header(ty::object_ref, {2}, 8), false, "Object ref", "1 (Vector)", "Length:", "2", "", true, true},
  };
  for (Case& k : cases) {
    Copy c;
    // A name without a value opens as an empty numeric vector, but its no-data text differs from
    // that of an array with a zero axis.
    ASSERT_TRUE(k.noValue ? c.TakeEmptyVector() : c.TakeCopy(k.value.data()));
    EXPECT_EQ(c.TypeText(), k.type) << k.what;
    EXPECT_EQ(c.RankText(), k.rank) << k.what;
    EXPECT_EQ(c.ShapeLabel(), k.shapeLabel) << k.what;
    EXPECT_EQ(c.ShapeText(), k.shape) << k.what;
    EXPECT_EQ(c.NoDataText(), k.noData) << k.what;
    EXPECT_EQ(c.ElementEditEnabled(), k.elementEdit) << k.what;
    EXPECT_EQ(c.InsertDeleteEnabled(), k.insertDelete) << k.what;
    EXPECT_EQ(c.CheckRank("M"), 0);
  }
  Copy deep;
  // Two elements in six axes: the limit concerns the rank and not the size. The refusal gives 104,
  // and the message names the variable.
  ASSERT_TRUE(deep.TakeCopy(numbers(ty::integer, {1, 1, 1, 1, 1, 2}, {0}).data()));
  EXPECT_EQ(deep.CheckRank("DEEP"), 104);
  EXPECT_EQ(deep.messages.at(0), "Could not open DEEP - rank is greater than 5");
}

// Element names and the status text add the index origin to positions counted from 0, while grid
// cells count from 1. Cell 1, 1 is therefore [1;1] with origin 1 and [0;0] with origin 0.
TEST(ArrayGrid, IndexTextsAndElementNames) {
  Copy c;
  c.mName = "M";
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {2, 3}, {0}).data()));
  EXPECT_EQ(c.MakeUpNameForElement(2, 3, false, 100), "M[2;3]");
  EXPECT_EQ(c.MakeUpNameForElement(2, 3, true, 100), "M:[2;3]");
  // M[2;3] is six characters long, and a limit of 6 already refuses it, so a name must be shorter
  // than the limit.
  EXPECT_EQ(c.MakeUpNameForElement(2, 3, false, 6), "Element");
  c.mIndexOrigin = 0;
  EXPECT_EQ(c.MakeUpNameForElement(1, 1, false, 100), "M[0;0]");
  EXPECT_EQ(c.StatusIndexText(2, 3), "[1;2]");
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {2, 3, 4}, {0}).data()));
  c.mIndexOrigin = 1;
  c.mPlaneIndex[0] = 1;
  // The plane index counts from 0, so plane 1 shows as 2 with origin 1.
  EXPECT_EQ(c.StatusIndexText(1, 1), "[2;1;1]");
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {4}, {0}).data()));
  // A vector shows its column alone; the row of the cell is not used.
  EXPECT_EQ(c.StatusIndexText(1, 2), "[2]");
  ASSERT_TRUE(c.TakeCopy(int_scalar(1).data()));
  EXPECT_EQ(c.StatusIndexText(0, 0), "");
}

// Decides how an element may be edited. Scalars and a short vector are typed in the cell. A vector
// of 300, one containing a line feed, and a matrix are not, though their labels still give the
// size.
TEST(CellEdit, ElementKinds) {
  Block refItem = header(ty::object_ref, {}, 4);
  // The reference is not zero, so the item names an object and can be edited as an instance.
  set_block_word(block_data(refItem.data()), 0, 9);
  Copy c;
  ASSERT_TRUE(c.TakeCopy(nested({7}, {int_scalar(1), chars({}, "a"), chars({3}, "abc"), chars({300}, ""),
                                      chars({2}, "a\n"), refItem, numbers(ty::integer, {2, 3}, {0})})
                             .data()));
  struct Want {
    bool inPlace;
    bool instance;
    const char* label;
  } want[] = {
      {true, false, "Numeric Scalar"},
      {true, false, "Character Scalar"},
      {true, false, "Character Vector, length = 3"},
      {false, false, "Character Vector, length = 300"},
      {false, false, "Character Vector, length = 2"},
      {false, true, "Object ref, Scalar"},
      {false, false, "Numeric Matrix, 2 x 3"},
  };
  for (long i = 0; i < 7; ++i) {
    ArrayWorkingCopy::ElementKind k = c.DescribeElement(i);
    EXPECT_EQ(k.inPlace, want[i].inPlace) << i;
    EXPECT_EQ(k.instanceEdit, want[i].instance) << i;
    EXPECT_EQ(k.label, want[i].label) << i;
  }
  Block refs = header(ty::object_ref, {2}, 8);
  set_block_word(block_data(refs.data()), 4, 3);
  ASSERT_TRUE(c.TakeCopy(refs.data()));
  EXPECT_FALSE(c.DescribeElement(0).inPlace);
  // Element 0 holds a zero reference, for which there is no instance to edit; element 1 holds 3
  // and can be edited.
  EXPECT_FALSE(c.DescribeElement(0).instanceEdit);
  EXPECT_TRUE(c.DescribeElement(1).instanceEdit);
  EXPECT_EQ(c.DescribeElement(1).label, "Object ref");
}

// The kind tells how a cell is drawn, and the text is filled in for it. A zero reference is told
// apart from one to an object. An empty character vector is still text, while one with a CR in it
// is drawn as another kind.
TEST(CellDrawing, TextsByKind) {
  Copy c;
  Block refs = header(ty::object_ref, {2}, 8);
  set_block_word(block_data(refs.data()), 4, 3);
  ASSERT_TRUE(c.TakeCopy(refs.data()));
  std::string text;
  EXPECT_EQ(c.CellDrawKind(0, text), ArrayWorkingCopy::CellKind::reference);
  EXPECT_EQ(text, "[Null Object]");
  EXPECT_EQ(c.CellDrawKind(1, text), ArrayWorkingCopy::CellKind::reference);
  EXPECT_EQ(text, "[Object]");
  ASSERT_TRUE(c.TakeCopy(nested({3}, {chars({0}, ""), numbers(ty::floating, {}, {2.5}), chars({2}, "a\r")}).data()));
  EXPECT_EQ(c.CellDrawKind(0, text), ArrayWorkingCopy::CellKind::text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(c.CellDrawKind(1, text), ArrayWorkingCopy::CellKind::number);
  EXPECT_EQ(text, "2.5");
  EXPECT_EQ(c.CellDrawKind(2, text), ArrayWorkingCopy::CellKind::other);
}

TEST(CellDrawing, NumberShortenedWithinTenRounds) {
  // Seven units per character: the full number needs 70. A width of 60 takes the 8 characters of
  // 3.141... at 56, and 53 takes 7 at 49. At 20 the result is 3... although it needs 28, so one
  // character is kept in front of the dots.
  auto measure = [](const std::string& t) { return static_cast<int>(t.size()) * 7; };
  struct Case {
    int width;
    const char* shown;
  } cases[] = {{200, "3.14159265"}, {60, "3.141..."}, {53, "3.14..."}, {20, "3..."}};
  for (const Case& k : cases) EXPECT_EQ(ArrayWorkingCopy::ShortenToFit("3.14159265", k.width, measure), k.shown) << k.width;
  int rounds = 0;
  auto counting = [&](const std::string& t) {
    // Counts the measurements of shortened text; the first one, of the full number, has no dots.
    rounds += t.size() >= 3 && t.compare(t.size() - 3, 3, "...") == 0;
    return 1000;
  };
  std::string longest = ArrayWorkingCopy::ShortenToFit(std::string(40, '9'), 10, counting);
  EXPECT_EQ(rounds, 10);
  // Each round makes the text one shorter, and after ten it is returned although it still does not
  // fit: 40 - 10 = 30.
  EXPECT_EQ(longest.size(), 40u - 10u);
}


// A failed assignment keeps the modified flag and the undo steps, so the user can try again;
// success clears both. The return code is passed on in each case.
TEST(ArrayFix, AssignmentResults) {
  struct Case {
    int rc;
    const char* message;
  } cases[] = {{4, "Cannot assign variable in workspace - WS FULL"},
               {112, "Cannot assign variable in workspace - APL is in del editor"},
               {12, "Cannot assign variable in workspace - DOMAIN ERROR"},
               {0, nullptr}};
  for (const Case& k : cases) {
    Copy c;
    ASSERT_TRUE(c.TakeCopy(nested({2}, {int_scalar(1), chars({1}, "a")}).data()));
    ASSERT_TRUE(c.StoreCellText(0, "a long text placed apart"));
    Block handed;
    int got = c.FixWorkingCopy(true, [&](const uint8_t* block) {
      // The bytes are copied out during the call, using the block's own length word, so they can
      // be checked after FixWorkingCopy has returned.
      handed.assign(block, block + block_word(block, blk::length));
      return k.rc;
    });
    EXPECT_EQ(got, k.rc);
    expect_compact(handed.data());  // no tag reaches the task
    if (k.message != nullptr) {
      EXPECT_EQ(c.messages.at(0), k.message);
      EXPECT_TRUE(c.mArrayModified);
      EXPECT_TRUE(c.CanUndo());
    } else {
      EXPECT_TRUE(c.messages.empty());
      EXPECT_FALSE(c.mArrayModified);
      EXPECT_FALSE(c.CanUndo());  // Undo disabled after a fix
    }
  }
}

TEST(ArrayFix, BusyTaskAndClosing) {
  Copy c;
  c.mName = "V";
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {2}, {1, 2}).data()));
  int assigned = 0;
  // Counts the calls and returns 0, so `assigned` shows whether the value reached the task.
  auto assign = [&](const uint8_t*) { return ++assigned, 0; };
  std::vector<int> questions;
  int answer = 0;
  auto ask = [&](const std::string&, int flags) { return questions.push_back(flags), answer; };
  int fixRc = 0;
  auto fix = [&] { return fixRc; };
  EXPECT_TRUE(c.CloseQuery(false, true, ask, fix));  // unchanged: nothing asked
  EXPECT_TRUE(questions.empty());
  ASSERT_TRUE(c.StoreCellText(0, "9"));
  // The first argument says whether the task is free. When it is not, the result is -1 and the
  // assignment is not even attempted.
  EXPECT_EQ(c.FixWorkingCopy(false, assign), -1);
  EXPECT_EQ(c.messages.at(0), "Error fixing object - function executing");
  EXPECT_EQ(assigned, 0);
  EXPECT_TRUE(c.mArrayModified);
  answer = 7;  // No: closes, changes lost
  EXPECT_TRUE(c.CloseQuery(false, true, ask, fix));
  // The answer 2 keeps the window open without a fix being tried.
  answer = 2;
  EXPECT_FALSE(c.CloseQuery(false, true, ask, fix));
  answer = 6;
  fixRc = 4;  // Yes with a failing fix stays open
  // Closing depends on the result of the fix: with 4 the window stays open and the changes are
  // kept, with 0 it closes.
  EXPECT_FALSE(c.CloseQuery(false, true, ask, fix));
  fixRc = 0;
  EXPECT_TRUE(c.CloseQuery(false, true, ask, fix));
  EXPECT_EQ(questions, (std::vector<int>{136, 136, 136, 136}));
  answer = 2;
  // With the second argument false no fix is possible, so the question has other flags, 130
  // instead of 136.
  EXPECT_FALSE(c.CloseQuery(false, false, ask, fix));  // busy: OK or Cancel
  EXPECT_EQ(questions.back(), 130);
  EXPECT_TRUE(c.CloseQuery(true, true, ask, fix));  // quitting: nothing asked
  // Four questions with a free task and one with a busy one. The unchanged copy and the quitting
  // call added none.
  EXPECT_EQ(questions.size(), 5u);
  // With mOpenedModal set the same call is no longer refused for a busy task, and the assignment
  // takes place.
  c.mOpenedModal = true;
  EXPECT_EQ(c.FixWorkingCopy(false, assign), 0);
  EXPECT_EQ(assigned, 1);
}

TEST(ArrayExport, CodesAndRefusals) {
  // The filter list counts from 1, so filter i has entry i - 1. Filters 7 and 8 share code 4.
  int codes[] = {5, 6, 7, 1, 2, 0, 4, 4};
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(ArrayWorkingCopy::ExportCodeForFilter(i), codes[i - 1]) << i;
  Copy c;
  ASSERT_TRUE(c.TakeCopy(numbers(ty::integer, {2}, {1, 2}).data()));
  int seenCode = -1;
  std::string written;
  auto write = [&](const std::string& bytes) { return written = bytes, true; };
  // Filter 5 must reach the converter as code 2, and the bytes the converter returns go to the
  // writer unchanged.
  EXPECT_EQ(c.ExportWorkingCopy(5, [&](const uint8_t*, int code, std::string& bytes, std::string&) {
    seenCode = code;
    bytes = "1\t2\r";
    return 0;
  }, write), 0);
  EXPECT_EQ(seenCode, 2);
  EXPECT_EQ(written, "1\t2\r");
  std::string internal;
  // The converter reports its error in the array's character codes, so the text is encoded here
  // and must be readable again in the message.
  for (char ch : std::string("RANK ERROR")) internal.push_back(static_cast<char>(fontin(static_cast<uint8_t>(ch))));
  // The converter's code is returned as it is, whereas a failed write gives -1.
  EXPECT_EQ(c.ExportWorkingCopy(1, [&](const uint8_t*, int, std::string&, std::string& error) {
    error = internal;
    return 16;
  }, write), 16);
  EXPECT_EQ(c.messages.at(0), "Could not convert array - RANK ERROR");
  EXPECT_EQ(c.ExportWorkingCopy(1, [](const uint8_t*, int, std::string&, std::string&) { return 0; },
                                [](const std::string&) { return false; }), -1);
  EXPECT_EQ(c.messages.at(1), "Could not write out file - I/O error");
}

}  // namespace
}  // namespace kova::ide
