// Catenate and laminate, called with their arguments on the value stack:
// result types and prototypes, booleans packed across word boundaries, the
// selective-assignment guard.
#include "structural_fixture.h"

#include "core/errors.h"
#include "structural/catenate.h"

namespace kova::test {
namespace {

class catenate : public structural_fixture {
 public:
  // L f[K] R with the axis bytes in the function entry.
  void with_axis(uint32_t code, const node& left, const node& right, uint16_t axis) {
    // The right argument goes on first, then the function, then the left, so the left is at sp and
    // the right 12 bytes above it. The cursors opened below rely on this order.
    push(right);
    const uint32_t fn = push_primitive(w, code, 0, axis);
    push(left);
    w->call_flags = _opflg[code];
    xopafx(mask_left, &w->left, w->sp, w);
    xopafx(mask_right, &w->right, w->sp + 12, w);
    // Both leading pointers are null here: catd gets its arguments through the cursors in w and
    // its axis through the entry at fn.
    catd(nullptr, nullptr, fn, _opflg[code], w);
  }
};

constexpr uint8_t model_mark = 0x02;        // stack-entry flag: the model of a selective assignment
constexpr uint8_t selective_target = 0x01;  // exec_flags: that model is being evaluated

node bools(std::vector<double> v, std::vector<uint32_t> shape = {}) {
  // An empty shape means a vector as long as v, so this helper cannot make a scalar; the tests use
  // scalar for that.
  if (shape.empty()) shape = {static_cast<uint32_t>(v.size())};
  return {ty::boolean, shape, v, {}, {}};
}
node floats(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
// An empty nested vector has no items to show its type, so the type is carried by the prototype
// alone.
node empty_of(node item) {
  node n = nest({}, {0});
  n.prototype = {std::move(item)};
  return n;
}

TEST_F(catenate, result_types_and_prototypes) {
  struct row {
    const char* what;
    node left, right;
    // The notation gives a type letter and then the values. A shape in brackets comes before
    // anything but a vector, [] marks a scalar item, parentheses a nested array, and proto the
    // prototype of an empty one.
    std::string want;
  };
  // An empty simple vector does not affect the type when the other side has elements, and numbers
  // joined to characters give a nested vector of scalars. When both sides are empty, the nested
  // vectors take the right's prototype but the matrices keep the left's type or prototype.
  const row rows[] = {
      {"1 2,3.5", ints({1, 2}), scalar(ty::floating, 3.5), "f 1 2 3.5"},
      {"1,2.5 (boolean)", scalar(ty::boolean, 1), floats({2.5}), "f 1 2.5"},
      {"1 0 1,2", bools({1, 0, 1}), scalar(ty::integer, 2), "i 1 0 1 2"},
      {"1 0,1", bools({1, 0}), scalar(ty::boolean, 1), "b 1 0 1"},
      {"⍬,'abc'", ints({}), chars("abc"), "c a b c"},
      {"1 2 3,''", ints({1, 2, 3}), chars(""), "i 1 2 3"},
      {"'ab',1", chars("ab"), scalar(ty::integer, 1), "([]c a []c b []i 1)"},
      {"1,'a' (boolean)", scalar(ty::boolean, 1), chars("a"), "([]b 1 []c a)"},
      {"(1 2)(3 4),5", nest({ints({1, 2}), ints({3, 4})}), scalar(ty::integer, 5), "(i 1 2 i 3 4 []i 5)"},
      {"(⊂1 2),⍬", nest({ints({1, 2})}, {}), ints({}), "(i 1 2)"},
      {"(0⍴⊂1 2),0⍴⊂'ab'", empty_of(ints({0, 0})), empty_of(chars("  ")), "(proto c    )"},
      {"(0 3⍴0),0 3⍴'a' (empty, the left's type)", {ty::integer, {0, 3}, {}, {}, {}},
       {ty::character, {0, 3}, {}, {}, {}}, "[0 6]i"},
      {"('' ''),0 3⍴0 (empty, the left's prototype)", {ty::nested, {0, 2}, {}, {}, {chars("")}},
       {ty::integer, {0, 3}, {}, {}, {}}, "[0 5](proto c)"},
  };
  for (const row& r : rows) {
    test_ws t;
    // The fixture's w must point at this row's workspace before anything is pushed; the previous
    // one is gone.
    w = t.w;
    dyadic(catd, prim::comma, r.left, r.right);
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
    EXPECT_FALSE(w->eval_flags & evb::nested_build) << r.what;
  }
}

TEST_F(catenate, axes_and_laminates) {
  const node m{ty::integer, {2, 2}, {1, 2, 3, 4}, {}, {}};
  struct row {
    const char* what;
    uint32_t code;
    node left, right;
    // A whole axis is given as its number and 0 means none. Adding 0x100 marks a half above that
    // number: 0x100 is [0.5], a new first axis, and 0x102 is [2.5], a new last one.
    uint16_t axis;
    std::string want;
  };
  const row rows[] = {
      {"M⍪9", prim::comma_bar, m, scalar(ty::integer, 9), 0, "[3 2]i 1 2 3 4 9 9"},
      {"M,[1]5 6", prim::comma, m, ints({5, 6}), 1, "[3 2]i 1 2 3 4 5 6"},
      {"M,[0.5]M", prim::comma, m, m, 0x100, "[2 2 2]i 1 2 3 4 1 2 3 4"},
      {"M,[2.5]0", prim::comma, m, scalar(ty::integer, 0), 0x102, "[2 2 2]i 1 0 2 0 3 0 4 0"},
      {"'ab',[0.5]1.5", prim::comma, chars("ab"), scalar(ty::floating, 1.5), 0x100,
       "[2 2]([]c a []c b []f 1.5 []f 1.5)"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    with_axis(r.code, r.left, r.right, r.axis);
    EXPECT_EQ(result(), r.want) << r.what;
  }
}

// Boolean shares of every length around the word boundary, row by row,
// against the bits taken one at a time; the padding of the last word is 0.
TEST_F(catenate, booleans_across_words) {
  // Seed 1 repeats 0 1 0 0 1 and seed 2 repeats 1 0 1 0 0. A period of five does not divide 32, so
  // a share shifted by a whole word shows up.
  auto bit = [](uint32_t i, uint32_t seed) { return ((i * 7 + seed * 3) % 5) < 2 ? 1.0 : 0.0; };
  for (uint32_t a : {0u, 1u, 5u, 31u, 32u, 33u, 64u, 65u}) {
    for (uint32_t b : {1u, 2u, 31u, 32u, 33u, 40u}) {
      for (uint32_t rows : {1u, 3u}) {
        test_ws t;
        w = t.w;
        std::vector<double> l, r;
        for (uint32_t i = 0; i < rows * a; ++i) l.push_back(bit(i, 1));
        for (uint32_t i = 0; i < rows * b; ++i) r.push_back(bit(i, 2));
        dyadic(catd, prim::comma, bools(l, {rows, a}), bools(r, {rows, b}));
        const uint32_t z = result_block();
        ASSERT_EQ(arr_type(w, z), ty::boolean);
        const uint8_t* d = w->at(arr_data(w, z));
        const uint32_t n = rows * (a + b);
        for (uint32_t i = 0; i < n; ++i) {
          const uint32_t row = i / (a + b), col = i % (a + b);
          // With a = 5 and b = 2, bit 12 is row 1, column 5, which is the right's element 1×2 + 5
          // - 5 = 2.
          const double want = col < a ? l[row * a + col] : r[row * b + col - a];
          // Bits run from the top of each 32-bit word: bit 33 is in word 1, shifted down by 30.
          ASSERT_EQ((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1, want) << a << "," << b << " rows " << rows << " at " << i;
        }
        // Shifting out the n % 32 used bits leaves just the padding. When n fills its last word
        // there is no padding, and the read would go past the data.
        if (n % 32 != 0) {
          EXPECT_EQ(rd32(d + 4 * (n / 32)) << (n % 32), 0u) << a << "," << b;
        }
      }
    }
  }
  // A single boolean repeated: a new last column, and a new last row of
  // every length around the word boundary.
  auto text = [](uint32_t rows, uint32_t cols, auto at) {
    std::string s = "[" + std::to_string(rows) + " " + std::to_string(cols) + "]b";
    for (uint32_t i = 0; i < rows * cols; ++i) s += at(i / cols, i % cols) ? " 1" : " 0";
    return s;
  };
  {
    test_ws t;
    w = t.w;
    dyadic(catd, prim::comma, bools(std::vector<double>(70, 0), {2, 35}), scalar(ty::boolean, 1));
    EXPECT_EQ(result(), text(2, 36, [](uint32_t, uint32_t c) { return c == 35; }));
  }
  for (uint32_t a : {1u, 20u, 31u, 32u, 33u, 64u, 100u}) {
    test_ws t;
    w = t.w;
    // The new row starts at bit 3a. For a = 20 its ones fill bits 60 to 79 and so cross from one
    // word into the next.
    with_axis(prim::comma_bar, bools(std::vector<double>(3 * a, 0), {3, a}), scalar(ty::boolean, 1), 0);
    EXPECT_EQ(result(), text(4, a, [](uint32_t r, uint32_t) { return r == 3; })) << a;
  }
}

TEST_F(catenate, errors) {
  const node m{ty::integer, {2, 3}, std::vector<double>(6, 1), {}, {}};
  struct row {
    const char* what;
    node left, right;
    uint16_t error;
  };
  // A vector must match the matrix's 2 rows, and ranks 3 and 1 are too far apart to join. The last
  // row has no elements at all, yet its joined axis of 4,000,000,000 passes 2^31-1 and is refused.
  const row rows[] = {
      {"M,9 8 7", m, ints({9, 8, 7}), err::length},
      {"(2 2 2⍴0),1 2", {ty::integer, {2, 2, 2}, std::vector<double>(8, 0), {}, {}}, ints({1, 2}), err::rank},
      {"(0 2E9⍴0),0 2E9⍴0", {ty::integer, {0, 2000000000}, {}, {}, {}}, {ty::integer, {0, 2000000000}, {}, {}, {}},
       err::ws_full},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { dyadic(catd, prim::comma, r.left, r.right); }), r.error) << r.what;
  }
}

// The target of a selective assignment may not be joined to.
TEST_F(catenate, refuses_the_model_of_a_selective_assignment) {
  // The stack is built by hand because the mark goes into the right argument's entry, which is at
  // sp only until the next push.
  push(ints({1, 2}));
  *w->at(w->sp + 1) |= model_mark;
  const uint32_t fn = push_primitive(w, prim::comma);
  push(ints({3}));
  w->exec_flags |= selective_target;
  w->call_flags = _opflg[prim::comma];
  xopafx(mask_left, &w->left, w->sp, w);
  xopafx(mask_right, &w->right, w->sp + 12, w);
  // 3,1 2 would join without trouble, so the DOMAIN ERROR can come only from the mark together
  // with the flag in exec_flags.
  EXPECT_EQ(error_of([&] { catd(nullptr, nullptr, fn, _opflg[prim::comma], w); }), err::domain);
}

}  // namespace
}  // namespace kova::test
