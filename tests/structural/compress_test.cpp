// Compress, replicate, expand and partition, called with their arguments on
// the value stack: element types, fills, axes, the boolean fast path
// against the general one, and the errors and their order.
#include "structural_fixture.h"

#include <random>

#include "core/errors.h"
#include "host/charset_codes.h"
#include "structural/compress.h"
#include "structural/partition.h"

namespace kova::test {
namespace {

node bools(std::vector<double> v) { return {ty::boolean, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
node floats(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
node matrix(uint8_t type, uint32_t rows, uint32_t cols, std::vector<double> v) { return {type, {rows, cols}, v, {}, {}}; }

// A bracket axis (from 1) in byte 4 of the function entry.
constexpr uint16_t axis1 = 1, axis2 = 2;

// Sets up the stack, entry flags and cursors for a direct call of a structural function. The
// methods run and error each make a workspace of their own and point w at it, so w must not be
// used after they return.
class compress : public structural_fixture {
 public:
  // L f[axis] R, with the axis in the function entry as the evaluator
  // leaves it.
  void call(dyadic_structural* f, uint8_t code, const node& left, const node& right, uint16_t axis = 0) {
    // Pushed right, function, left, which puts the left at sp and the right 12 bytes above it,
    // where the cursors are opened.
    push(right);
    const uint32_t fn = push_primitive(w, code, 0, axis);
    push(left);
    const uint32_t flags = _opflg[code];
    w->call_flags = flags;
    // The code is stored here times four, while _opflg is indexed by the plain code.
    w->prim_code = 4u * code;
    xopafx(mask_left, &w->left, w->sp, w);
    xopafx(mask_right, &w->right, w->sp + 12, w);
    // The two pointers lie 8 bytes into the arguments' blocks. They are found through the cursors,
    // so both xopafx calls have to come first.
    f(w->at(cursor_block(&w->left, w) + 8), w->at(cursor_block(&w->right, w) + 8), fn, flags, w);
  }
  std::string run(dyadic_structural* f, uint8_t code, const node& left, const node& right, uint16_t axis = 0) {
    test_ws t;
    w = t.w;
    call(f, code, left, right, axis);
    // Checked before the result is read. The text is returned by value and so outlives the
    // workspace.
    EXPECT_EQ(check_integrity(w), integrity::sound);
    return result();
  }
  uint16_t error(dyadic_structural* f, uint8_t code, const node& left, const node& right, uint16_t axis = 0) {
    test_ws t;
    w = t.w;
    return error_of([&] { call(f, code, left, right, axis); });
  }
};

// The function is called directly, so code does not choose it; code sets the flags and tells
// variants apart. With ch::slash_bar, cmprs works along the first axis without a bracket.
struct result_row {
  const char* what;
  dyadic_structural* f;
  uint8_t code;
  node left, right;
  uint16_t axis;
  std::string want;
};

// Fills take the right argument's type: 0, a blank, a boolean 0, a null
// reference, or the prototype of an item (with its own types).
TEST_F(compress, results_by_type_and_fill) {
  // The third item is itself nested, with a float and a character vector inside, so a fill made
  // from it must keep that structure: a boolean 0 and a blank in their places.
  const node items = nest({ints({1, 2}), chars("ab"), nest({floats({2.5}), chars("c")})});
  node empty_items = nest({}, {0});
  empty_items.prototype = {ints({0, 0})};
  const node refs{ty::object_ref, {3}, {7, 8, 9}, {}, {}};
  // In mode A the left is as long as the axis and each count belongs to its own item, so 1 ¯2/5 6
  // gives 5 and then two fills in place of the 6. In mode B only zeros and positive counts use up
  // items and negative ones insert fills: 1 ¯2 1 on two items puts two fills between them.
  const result_row rows[] = {
      {"1 ¯2/5 6", cmprs, ch::slash, ints({1, -2}), ints({5, 6}), 0, "i 5 0 0"},
      {"3 ¯2/2.5 1", cmprs, ch::slash, ints({3, -2}), floats({2.5, 1}), 0, "f 2.5 2.5 2.5 0 0"},
      {"1 ¯1 1/'abc'", cmprs, ch::slash, ints({1, -1, 1}), chars("abc"), 0, "c a   c"},
      {"1 ¯2 1/1 0 (boolean fills in mode B)", cmprs, ch::slash, ints({1, -2, 1}), bools({1, 1}), 0, "b 1 0 0 1"},
      {"2/1 0 1 (replicated bits)", cmprs, ch::slash, scalar(ty::integer, 2), bools({1, 0, 1}), 0, "b 1 1 0 0 1 1"},
      {"1 ¯1 1/references", cmprs, ch::slash, ints({1, -1, 1}), refs, 0, "? 7 0 9"},
      {"mode A: a negative count fills with its own item's prototype", cmprs, ch::slash, ints({1, 1, -2}), items, 0,
       "(i 1 2 c a b (b 0 c  ) (b 0 c  ))"},
      {"mode B: the fill is the prototype of the row's first item", cmprs, ch::slash, ints({-1, 1, 0, 1}), items, 0,
       "(b 0 0 i 1 2 (f 2.5 c c))"},
      {"¯2/empty nested: its stored prototype", cmprs, ch::slash, scalar(ty::integer, -2), empty_items, 0,
       "(i 0 0 i 0 0)"},
      {"0/nested: an empty result keeps the first item's prototype", cmprs, ch::slash, scalar(ty::integer, 0), items,
       0, "(proto b 0 0)"},
      {"1 0 1/1 'a' 2 collapses to a simple vector", cmprs, ch::slash, ints({1, 0, 1}),
       nest({scalar(ty::integer, 1), scalar(ty::character, 'a'), scalar(ty::integer, 2)}), 0, "i 1 2"},
      {"1 ¯1/[1] of a matrix: fill rows", cmprs, ch::slash, ints({1, -1}), matrix(ty::integer, 2, 2, {1, 2, 3, 4}),
       axis1, "[2 2]i 1 2 0 0"},
      {"¯1 1⌿ of a character matrix (mode B inserts a row)", cmprs, ch::slash_bar, ints({-1, 1, 1}),
       matrix(ty::character, 2, 2, {'a', 'b', 'c', 'd'}), 0, "[3 2]c     a b c d"},
      {"1 2/2 1⍴1 0 (bits extended along the axis)", cmprs, ch::slash, ints({1, 2}), matrix(ty::boolean, 2, 1, {1, 0}),
       0, "[2 3]b 1 1 1 0 0 0"},
      {"1 0 1\\2.5 1", expnd, ch::slope, ints({1, 0, 1}), floats({2.5, 1}), 0, "f 2.5 0 1"},
      {"1 0 ¯2 1\\'ab'", expnd, ch::slope, ints({1, 0, -2, 1}), chars("ab"), 0, "c a       b"},
      {"1 0 1\\1 1 (bits)", expnd, ch::slope, ints({1, 0, 1}), bools({1, 1}), 0, "b 1 0 1"},
      {"1 0 1\\nested: the row's first item's prototype", expnd, ch::slope, ints({1, 0, 1}),
       nest({chars("ab"), ints({1, 2})}), 0, "(c a b c     i 1 2)"},
      {"0 0\\empty nested: its stored prototype", expnd, ch::slope, ints({0, 0}), empty_items, 0, "(i 0 0 i 0 0)"},
      {"1 0 1⍀2 2⍴1 0 0 1", expnd, ch::slope_bar, ints({1, 0, 1}), matrix(ty::boolean, 2, 2, {1, 0, 0, 1}), 0,
       "[3 2]b 1 0 0 0 0 1"},
      {"2 ¯1 1\\[2] of a matrix", expnd, ch::slope, ints({2, -1, 1}), matrix(ty::integer, 2, 2, {1, 2, 3, 4}), axis2,
       "[2 4]i 1 1 0 2 3 3 0 4"},
  };
  // Expand inserts one fill for a zero and as many as the count says for a negative one: 1 0 ¯2 1
  // on 'ab' gives a, three blanks and b, five elements in all.
  for (const result_row& r : rows) EXPECT_EQ(run(r.f, r.code, r.left, r.right, r.axis), r.want) << r.what;
}

// The boolean fast path (a boolean vector as long as the axis of a vector
// or matrix) gives what the same counts give on the general path, for
// every element type, along either axis, across word boundaries.
TEST_F(compress, boolean_fast_path_matches_general_path) {
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937 gen(7);
  auto random_values = [&](uint8_t type, uint32_t n) {
    std::vector<double> v(n);
    for (double& x : v) {
      const uint32_t k = gen() % 1000;
      // Floats are multiples of one eighth, which binary holds exactly, so the comparison as text
      // is not disturbed by rounding.
      x = type == ty::boolean ? k % 2 : type == ty::floating ? k / 8.0 : type == ty::character ? 97 + k % 26 : k;
    }
    return v;
  };
  struct shape_case {
    std::vector<uint32_t> shape;
    uint16_t axis;
  };
  // 70 bits pass two word boundaries. The rows of 37 start in the middle of words, and the shapes
  // with axis1 have whole rows picked instead of columns.
  const shape_case shapes[] = {{{70}, 0}, {{3, 37}, 0}, {{37, 3}, axis1}, {{1, 33}, 0}, {{33, 1}, axis1}};
  for (uint8_t type : {ty::boolean, ty::integer, ty::floating, ty::character, ty::nested}) {
    for (const shape_case& s : shapes) {
      uint32_t count = 1;
      for (uint32_t x : s.shape) count *= x;
      node right{type, s.shape, {}, {}, {}};
      if (type == ty::nested) {
        // Item lengths cycle through 1, 2 and 3, so an item taken from the wrong place usually
        // shows by its length as well.
        for (uint32_t i = 0; i < count; ++i) right.items.push_back(ints(random_values(ty::integer, 1 + i % 3)));
      } else {
        right.v = random_values(type, count);
      }
      // The left must be as long as the chosen axis: the first for axis1, otherwise the last.
      // Shape 37 3 with axis1 needs 37 counts.
      const uint32_t length = s.shape[s.axis == axis1 ? 0 : s.shape.size() - 1];
      std::vector<double> picks = random_values(ty::boolean, length);
      // At least one element is kept, so the two paths are never compared on an empty result.
      picks[0] = 1;
      const std::string fast = run(cmprs, ch::slash, bools(picks), right, s.axis);
      // The same zeros and ones as integers: only the type of the left differs between the two
      // runs, and that keeps this one off the fast path.
      const std::string general = run(cmprs, ch::slash, ints(picks), right, s.axis);
      EXPECT_EQ(fast, general) << "type " << int{type} << " shape " << s.shape[0];
    }
  }
}

TEST_F(compress, partition_results) {
  // A new item starts where the count is higher than the one before, and a zero drops its element.
  // So 1 1 2 2 2 3 cuts 'abcdef' into ab, cde and f, 2 1 stays one item because a fall does not
  // cut, and in 1 1 0 1 the last element starts afresh after the zero.
  const result_row rows[] = {
      {"1 1 2 2 2 3⊂'abcdef'", partition, ch::left_shoe, ints({1, 1, 2, 2, 2, 3}), chars("abcdef"), 0,
       "(c a b c c d e c f)"},
      {"1 1 0 1⊂ bits", partition, ch::left_shoe, ints({1, 1, 0, 1}), bools({1, 0, 1, 1}), 0, "(b 1 0 b 1)"},
      {"1 1⊂[1] of a boolean matrix: the columns, stepping", partition, ch::left_shoe, ints({1, 1}),
       matrix(ty::boolean, 2, 3, {1, 0, 1, 1, 1, 0}), axis1, "[1 3](b 1 1 b 0 1 b 1 0)"},
      {"2 1⊂ floats (a fall continues)", partition, ch::left_shoe, ints({2, 1}), floats({2.5, 1}), 0, "(f 2.5 1)"},
      {"1 1 2⊂ nested: items copied", partition, ch::left_shoe, ints({1, 1, 2}),
       nest({ints({1, 2}), chars("ab"), ints({3})}), 0, "((i 1 2 c a b) (i 3))"},
      {"1 0 1⊂1 'a' 2: items of simple scalars collapse", partition, ch::left_shoe, ints({1, 0, 1}),
       nest({scalar(ty::integer, 1), scalar(ty::character, 'a'), scalar(ty::integer, 2)}), 0, "(i 1 i 2)"},
      {"0 0⊂'ab': a blank prototype", partition, ch::left_shoe, ints({0, 0}), chars("ab"), 0, "(proto []c  )"},
      {"0 0⊂1 2: a boolean 0 prototype", partition, ch::left_shoe, ints({0, 0}), ints({1, 2}), 0, "(proto []b 0)"},
      {"1⊂⍳0: one empty item", partition, ch::left_shoe, scalar(ty::integer, 1), ints({}), 0, "(i)"},
      {"1⊂[2] of a 2 0 matrix: an empty item per row", partition, ch::left_shoe, scalar(ty::integer, 1),
       matrix(ty::integer, 2, 0, {}), axis2, "[2 1](i i)"},
  };
  for (const result_row& r : rows) EXPECT_EQ(run(r.f, r.code, r.left, r.right, r.axis), r.want) << r.what;
}

// The checks come in their order: a nested left before the axis, the
// counts before the rank and length of the left, the rank of the right
// before everything in partition.
TEST_F(compress, errors_and_their_order) {
  struct row {
    const char* what;
    dyadic_structural* f;
    uint8_t code;
    node left, right;
    uint16_t axis, error;
  };
  const node pair = nest({ints({1, 2}), ints({3})});
  const node m{ty::integer, {2, 2}, {1, 1, 1, 1}, {}, {}};
  // Several rows break two rules at once, and the error expected is that of the check that comes
  // first. The nested left with axis 5 on a vector gives DOMAIN and not AXIS, and 1.5 0 0 against
  // two elements gives DOMAIN and not LENGTH. Reordering the checks changes these answers even if
  // each check stays right.
  const row rows[] = {
      {"(1 2)(3)/[5]1 2: nested left first", cmprs, ch::slash, pair, ints({1, 2}), 5, err::domain},
      {"1 0/[3] of a vector", cmprs, ch::slash, ints({1, 0}), ints({1, 2}), 3, err::axis},
      {"1.5 0 0/1 2: counts before the length", cmprs, ch::slash, floats({1.5, 0, 0}), ints({1, 2}), 0, err::domain},
      {"(2 2⍴1)/1 2 3: rank before length", cmprs, ch::slash, m, ints({1, 2, 3}), 0, err::rank},
      {"(0 0⍴0)/⍳0: an empty matrix left", cmprs, ch::slash, {ty::integer, {0, 0}, {}, {}, {}}, ints({}), 0,
       err::rank},
      {"1 ¯1 1/1 2: P+Z is not N and N is not 1", cmprs, ch::slash, ints({1, -1, 1}), ints({5, 6, 7, 8}), 0,
       err::length},
      {"¯2/empty nested without prototype", cmprs, ch::slash, scalar(ty::integer, -2), nest({}, {0}), 0, err::nonce},
      {"2147483647 1/1 2: the sum passes 2^31-1", cmprs, ch::slash, ints({2147483647, 1}), ints({1, 2}), 0,
       err::ws_full},
      {"(2 2⍴1)\\1 2 3 4: rank before length", expnd, ch::slope, m, ints({1, 2, 3}), 0, err::rank},
      {"1 1\\1 2 3", expnd, ch::slope, ints({1, 1}), ints({1, 2, 3}), 0, err::length},
      {"2147483647 0\\1: the sum and the zeros pass 2^31-1", expnd, ch::slope, ints({2147483647, 0}), ints({1}),
       0, err::ws_full},
      {"1⊂[2]5: a scalar right before the axis", partition, ch::left_shoe, scalar(ty::integer, 1),
       scalar(ty::integer, 5), 2, err::rank},
      {"¯1 1 1⊂1 2: a negative count before the length", partition, ch::left_shoe, ints({-1, 1, 1}), ints({1, 2}), 0,
       err::domain},
      {"(1 2)(3)⊂1 2: a nested left", partition, ch::left_shoe, pair, ints({1, 2}), 0, err::domain},
      {"1 1⊂[3] of a matrix", partition, ch::left_shoe, ints({1, 1}), m, 3, err::axis},
  };
  for (const row& r : rows) EXPECT_EQ(error(r.f, r.code, r.left, r.right, r.axis), r.error) << r.what;
}

// A counted left is walked once for its sums and rewound.
TEST_F(compress, counting_pass) {
  struct row {
    node left;
    // The total adds the counts without their signs: 1 ¯2 0 3 gives 6, with one zero and two
    // positives. Negative counts are in neither of the other two numbers.
    uint32_t total, zeros, positives;
  };
  std::vector<double> many(100);
  // Ones at 0, 3 and so on up to 99 make 34 ones and 66 zeros, spread over more than one word of
  // bits.
  for (size_t i = 0; i < many.size(); ++i) many[i] = i % 3 == 0;
  const row rows[] = {
      {ints({1, -2, 0, 3}), 6, 1, 2},
      {bools(many), 34, 66, 34},
      {floats({2.0, -1.0}), 3, 0, 1},
      {chars(""), 0, 0, 0},
      {scalar(ty::integer, -5), 5, 0, 0},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    push(r.left);
    xopafx(0, &w->left, w->sp, w);
    const uint32_t first = w->left.next;
    // Left unset on purpose: compress_count_sum has to write both, also for the empty left, where
    // the loop over the counts has nothing to do.
    uint32_t zeros, positives;
    EXPECT_EQ(compress_count_sum(zeros, positives, w), r.total);
    EXPECT_EQ(zeros, r.zeros);
    EXPECT_EQ(positives, r.positives);
    // The cursor must be back at the first count, because the counts are read again after the sums
    // are known.
    EXPECT_EQ(w->left.next, first);
  }
}

}  // namespace
}  // namespace kova::test
