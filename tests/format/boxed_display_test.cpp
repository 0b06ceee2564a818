// The boxed picture of arrays, character for character: simple arrays of
// each rank, empty ones, mixed and nested ones, and the failures.
#include "format/boxed_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../structural/structural_fixture.h"
#include "../support/piped_session.h"
#include "format/display_nested.h"
#include "host/charset.h"

namespace kova::test {
namespace {

using testing_support::piped_session;

// The length is taken after conversion to the internal character set, so a character of several
// UTF-8 bytes counts once. An empty string gives a vector of length 0, not a scalar.
node text(const std::string& utf8) {
  node n{ty::character, {}, {}, {}, {}};
  for (uint8_t c : utf8_to_internal(utf8).text) n.v.push_back(c);
  n.shape = {static_cast<uint32_t>(n.v.size())};
  return n;
}
// Only the shape changes; the caller keeps the number of values equal to the product of the axes.
// An empty shape turns a one-element array into a scalar.
node shaped(std::vector<uint32_t> shape, node n) {
  n.shape = std::move(shape);
  return n;
}
node I(double v) { return scalar(ty::integer, v); }
// There are no items, only the prototype, which is what the display has to draw instead.
node empty_of(node prototype) {
  node n{ty::nested, {0}, {}, {}, {}};
  n.prototype.push_back(std::move(prototype));
  return n;
}

// Checks the picture's header before reading its characters. The length word covers the 20 header
// bytes and one byte per character, rounded up to a multiple of 4: a picture of 3 rows by 7
// columns has 20 + 21 = 41 and must say 44. Rows follow each other without separators.
std::vector<std::string> lines_of(const uint8_t* pic) {
  EXPECT_EQ(rd32(pic), 0u);
  EXPECT_EQ(rd32(pic + 8), 0x0008000Bu);
  const uint32_t rows = rd32(pic + 12), cols = rd32(pic + 16);
  EXPECT_EQ(rd32(pic + 4), (20 + rows * cols + 3) & ~3u);
  std::vector<std::string> lines;
  for (uint32_t r = 0; r < rows; ++r) lines.push_back(internal_to_utf8({pic + 20 + r * cols, cols}));
  return lines;
}

// The picture of an array, checked to leave the workspace as it found it.
std::vector<std::string> boxed(const node& n) {
  piped_session s;
  const uint32_t top = s.w->heap_top;
  const std::vector<uint8_t> bytes = encode(n);
  // Starts at a value that is not success, so the call has to store 0 itself.
  int error = -1;
  uint8_t* pic = apl_display(bytes.data(), &error, s.w);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(s.w->heap_top, top);
  // Both flags must be clear after the call, or later output of the session would be affected.
  EXPECT_FALSE(s.w->cmd_flags & (cmdb::compact | cmdb::suppress_control));
  if (!pic) return {};
  std::vector<std::string> lines = lines_of(pic);
  // The caller owns the picture, which lies outside the workspace and is released with free.
  std::free(pic);
  return lines;
}

using picture = std::vector<std::string>;

// The frame tells the structure. The top edge has → for the last axis, or ⊖ when it is empty; the
// left edge has ↓ for a further axis, or ⌽ when that is empty. The bottom edge has ~ for numbers,
// - for characters and + for a mixture. An empty array shows a row of fill elements: shape 0 3
// gives 0 0 0. A simple scalar has no frame but still takes three lines.
TEST(BoxedDisplay, SimpleArrays) {
  const struct {
    const char* what;
    node array;
    picture expected;
  } cases[] = {
      {"a vector", ints({1, 2, 3}), {"∘→----∘", "|1 2 3|", "∘~----∘"}},
      {"a character vector", text("abc"), {"∘→--∘", "|abc|", "∘---∘"}},
      {"a matrix", shaped({2, 3}, ints({1, 2, 3, 4, 5, 6})), {"∘→----∘", "↓1 2 3|", "|4 5 6|", "∘~----∘"}},
      {"rank 3", shaped({2, 2, 2}, ints({1, 2, 3, 4, 5, 6, 7, 8})),
       {"∘∘→--∘", "↓↓1 2|", "||3 4|", "||   |", "||5 6|", "||7 8|", "∘∘~--∘"}},
      {"an empty vector", ints({}), {"∘⊖∘", "|0|", "∘~∘"}},
      {"an empty character vector", text(""), {"∘⊖∘", "| |", "∘-∘"}},
      {"an empty first axis", shaped({0, 3}, ints({})), {"∘→----∘", "⌽0 0 0|", "∘~----∘"}},
      {"mixed scalars", nest({I(1), shaped({}, text("a"))}), {"∘→---∘", "|1 a |", "∘+---∘"}},
      {"a simple scalar", I(5), {"   ", " 5 ", "   "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(boxed(c.array), c.expected);
  }
}

// ∊ on the bottom edge marks a nested array. Items of unequal height are filled with blanks below,
// so the outer frame stays rectangular. An unboxed scalar keeps its three-line picture, which is
// why the 1 in the last case stands beside the second line of the five-line box next to it.
TEST(BoxedDisplay, NestedArraysBoxEveryItem) {
  EXPECT_EQ(boxed(nest({ints({1, 2}), ints({3, 4})})),
            (picture{"∘→------------∘", "| ∘→--∘ ∘→--∘ |", "| |1 2| |3 4| |", "| ∘~--∘ ∘~--∘ |", "∘∊------------∘"}));
  EXPECT_EQ(boxed(nest({ints({1, 2}), shaped({2, 2}, text("abcd"))})),
            (picture{"∘→-----------∘", "| ∘→--∘ ∘→-∘ |", "| |1 2| ↓ab| |", "| ∘~--∘ |cd| |", "|       ∘--∘ |",
                     "∘∊-----------∘"}));
  EXPECT_EQ(boxed(shaped({}, nest({ints({1, 2, 3})}))),  // a nested scalar
            (picture{"∘---------∘", "| ∘→----∘ |", "| |1 2 3| |", "| ∘~----∘ |", "∘∊--------∘"}));
  // A matrix: rows follow each other with no blank line, a scalar item
  // stands unboxed on the middle line of its row.
  EXPECT_EQ(boxed(nest({ints({1, 2}), I(3), text("ab"), shaped({2, 2}, ints({1, 2, 3, 4}))}, {2, 2})),
            (picture{"∘→------------∘", "↓ ∘→--∘       |", "| |1 2| 3     |", "| ∘~--∘       |",
                     "| ∘→-∘  ∘→--∘ |", "| |ab|  ↓1 2| |", "| ∘--∘  |3 4| |", "|       ∘~--∘ |",
                     "∘∊------------∘"}));
  // Three levels, (1 (2 'cd')): pictures are aligned at the top.
  EXPECT_EQ(boxed(nest({I(1), nest({I(2), text("cd")})})),
            (picture{"∘→-------------∘", "|   ∘→-------∘ |", "| 1 |   ∘→-∘ | |", "|   | 2 |cd| | |",
                     "|   |   ∘--∘ | |", "|   ∘∊-------∘ |", "∘∊-------------∘"}));
}

TEST(BoxedDisplay, EmptyNestedArrayShowsItsPrototype) {
  EXPECT_EQ(boxed(empty_of(ints({0, 0}))), (picture{"∘⊖------∘", "| ∘→--∘ |", "| |0 0| |", "| ∘~--∘ |", "∘∊------∘"}));
}

TEST(BoxedDisplay, MalformedPrototypeIsRefusedAndNothingIsKept) {
  piped_session s;
  std::vector<uint8_t> bytes = encode(empty_of(ints({1, 2})));
  // The prototype starts after the 12 fixed header bytes and the single 4-byte axis of the outer
  // array. Its rank field, at offset 10, counts 4 for each axis, so 2 is impossible.
  wr16(&bytes[12 + 4 + 10], 2);  // the prototype's rank field is not a whole number of axes
  int error = 0;
  EXPECT_EQ(apl_display(bytes.data(), &error, s.w), nullptr);
  EXPECT_EQ(error, boxed::malformed);
  // Encoded afresh, so that the length is the only damage in the second case.
  bytes = encode(empty_of(ints({1, 2})));
  wr32(&bytes[12 + 4 + 4], 4096);  // the prototype runs past its array
  EXPECT_EQ(apl_display(bytes.data(), &error, s.w), nullptr);
  EXPECT_EQ(error, boxed::malformed);
}

// A full workspace is raised as an error rather than returned through the error argument, so the
// normal return path is never reached. The heap top must still be back where it was before the
// call.
TEST(BoxedDisplay, WorkspaceFullInsideReleasesItsBlock) {
  piped_session s;
  std::vector<double> v(200000, 7);
  const std::vector<uint8_t> bytes = encode(ints(v));  // 200 000 numbers fill most of a 1 MB workspace
  const uint32_t top = s.w->heap_top;
  int error = 0;
  EXPECT_EQ(testing_support::error_of([&] { apl_display(bytes.data(), &error, s.w); }), err::ws_full);
  EXPECT_EQ(s.w->heap_top, top);
}

}  // namespace
}  // namespace kova::test
