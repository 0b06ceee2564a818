// Pervasion through nested arguments: items meeting items and simple
// elements, the float redo confined to one item, the depth limit, empty
// results and their prototypes, the simplification of = and ≠; scalar
// functions with an axis; the decoding of axis brackets and index lists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../structural/structural_fixture.h"
#include "../support/array_builder.h"
#include "eval/apply.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/integrity.h"
#include "eval/axis_operator.h"
#include "scalar/pervasion.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/axis.h"
#include "eval/index_list.h"
#include "ws_fixture.h"

namespace kova {
namespace {

using testing_support::error_of;
using testing_support::push_primitive;


using test::describe;
using test::node;

// Short names for the arrays of the cases.
node I(std::vector<double> v) { return test::ints(std::move(v)); }
node IS(double v) { return test::scalar(ty::integer, v); }
// The only dimension is the value count, so an empty v gives a vector of shape 0. A matrix is made
// by passing the result through shaped.
node B(std::vector<double> v) { return {ty::boolean, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
node F(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
node C(const std::string& s) { return test::chars(s); }
node CS(char c) { return test::scalar(ty::character, static_cast<uint8_t>(c)); }
node N(std::vector<node> items) { return test::nest(std::move(items)); }
// Replaces the shape and keeps the values without checking that they agree: the product of the new
// shape must equal the number of values or items. An empty shape has product 1, so shaped(N({x}),
// {}) is a scalar that encloses x.
node shaped(node n, std::vector<uint32_t> shape) {
  n.shape = std::move(shape);
  return n;
}
// An empty nested vector with the given prototype.
node empty_of(node prototype) { return {ty::nested, {0}, {}, {}, {std::move(prototype)}}; }

// n copies of an item's text, blank-separated.
std::string repeated(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + item;
  return s;
}

// The product starts at 1, so a scalar, whose shape is empty, counts one element; a 0 anywhere in
// the shape makes the count 0.
uint64_t count_of(const node& n) {
  uint64_t c = 1;
  for (uint32_t s : n.shape) c *= s;
  return c;
}

// The helpers push their operands right to left, as a line is read, reduce them once and let top()
// read the result. A test that runs a further case points w at a local test_ws, so the stack and
// heap of the case before do not carry over.
class pervasion : public test::structural_fixture {
 public:
  // L f R (left on top), or f R; returns the result described.
  std::string dyadic(const node& l, uint32_t code, const node& r, uint16_t axis = 0) {
    push(r);
    push_primitive(w, code, 0, axis);
    push(l);
    EXPECT_EQ(do_xdyop(w), 2u);
    return top();
  }
  std::string monadic(uint32_t code, const node& r) {
    push(r);
    push_primitive(w, code);
    EXPECT_EQ(do_xmnop(w), 2u);
    return top();
  }
  std::string top() {
    // The entry's value is the block's address in the workspace. The sum below allows four bytes
    // after the block's own length; a temporary left above the result, or space the result did not
    // give back, would put heap_top higher.
    const uint32_t b = read_entry(w, w->sp).value;
    // The result is one block at the heap top, items inside it.
    EXPECT_EQ(uint64_t{b} + blk_length(w, b) + 4, w->heap_top);
    // The flag may be set only while a nested result is under construction; a finished result must
    // leave it clear.
    EXPECT_FALSE(w->eval_flags & evb::nested_build);
    return describe(w->at(b));
  }
  // A nested argument `levels` deep: ⊂⊂...⊂1 2.
  static node deep(int levels) {
    // Starts from a simple vector and encloses it once per round, the empty shape making each
    // layer a scalar. deep(100) is therefore 100 nested layers with the simple 1 2 beneath them.
    node n = I({1, 2});
    for (int i = 0; i < levels; ++i) n = shaped(N({n}), {});
    return n;
  }
};

TEST_F(pervasion, items_meet_items_and_simple_elements) {
  // The wanted strings give a type letter and the values, with the shape in brackets in front
  // unless the array is a vector, and items in parentheses. In ((1 2)3)4+10 20 the 10 spreads over
  // the whole first item, giving 11 12 and the scalar 13, while 20 meets only the 4 and gives 24.
  struct row {
    const char* what;
    node l, r;
    std::string want;
  };
  const row rows[] = {
      {"(1 2)(3 4)+10", N({I({1, 2}), I({3, 4})}), IS(10), "(i 11 12 i 13 14)"},
      {"(1 2)(3 4)+10 20", N({I({1, 2}), I({3, 4})}), I({10, 20}), "(i 11 12 i 23 24)"},
      {"10 20+(1 2)(3 4)", I({10, 20}), N({I({1, 2}), I({3, 4})}), "(i 11 12 i 23 24)"},
      {"(1 2)(3 4)+(10 20)(30 40)", N({I({1, 2}), I({3, 4})}), N({I({10, 20}), I({30, 40})}),
       "(i 11 22 i 33 44)"},
      {"(⊂1 2)+(10 20)(30 40)", shaped(N({I({1, 2})}), {}), N({I({10, 20}), I({30, 40})}), "(i 11 22 i 31 42)"},
      {"1(2 3)+10", N({IS(1), I({2, 3})}), IS(10), "([]i 11 i 12 13)"},
      {"((1 2)3)4+10 20", N({N({I({1, 2}), IS(3)}), IS(4)}), I({10, 20}), "((i 11 12 []i 13) []i 24)"},
      {"(1 2)(3 4)+1 0 (booleans)", N({I({1, 2}), I({3, 4})}), B({1, 0}), "(i 2 3 i 3 4)"},
      {"(1 2)(3 4)+35⍴1 0 under a nested 35", N(std::vector<node>(35, IS(1))), B(std::vector<double>(35, 1)),
       "(" + repeated("[]i 2", 35) + ")"},
      {"(1 2)(1.5 2)+1", N({I({1, 2}), F({1.5, 2})}), IS(1), "(i 2 3 f 2.5 3)"},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    EXPECT_EQ(dyadic(r.l, prim::plus, r.r), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
}

TEST_F(pervasion, monadic_pervasion) {
  // Each simple item keeps its own type: the 3 stays an integer although its neighbour is
  // floating. The 4.5 shows no brackets because F makes a one-element vector, whereas IS makes a
  // scalar.
  EXPECT_EQ(monadic(prim::minus, N({I({1, 2}), N({IS(3), F({4.5})})})), "(i -1 -2 ([]i -3 f -4.5))");
}

TEST_F(pervasion, items_must_conform) {
  struct row {
    const char* what;
    node l, r;
    uint16_t error;
  };
  // Conformity is tested at each level. In the first row both arguments have two items, and the
  // error comes from the pair 1 2 and 1 2 3 inside; in the second the outer counts, 2 and 3,
  // already differ. A vector against a matrix is a rank error, not a length error.
  const row rows[] = {
      {"(1 2)(3 4)+(1 2 3)(4 5)", N({I({1, 2}), I({3, 4})}), N({I({1, 2, 3}), I({4, 5})}), err::length},
      {"(1 2)(3 4)+1 2 3", N({I({1, 2}), I({3, 4})}), I({1, 2, 3}), err::length},
      {"(1 2)(3 4)+(2 2⍴1)5", N({I({1, 2}), I({3, 4})}), N({shaped(I({1, 1, 1, 1}), {2, 2}), IS(5)}), err::rank},
      {"(1 2)'ab'+1", N({I({1, 2}), C("ab")}), IS(1), err::domain},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { dyadic(r.l, prim::plus, r.r); }), r.error) << r.what;
  }
}

TEST_F(pervasion, a_float_redo_is_confined_to_the_item_that_overflowed) {
  // 2147483647+1 is 2147483648, one more than a 32-bit integer holds, so the second item is
  // computed again in floating point. The first item must stay integer.
  const node arg = N({I({1, 2}), I({2147483647, 1})});
  EXPECT_EQ(dyadic(arg, prim::plus, IS(1)), "(i 2 3 f 2.14748e+09 2)");
  // The printed form shows only six digits, so the exact value is read from the block. The data of
  // a nested array is a table of four-byte offsets from the start of its block; the one at 4 leads
  // to the second item.
  const uint32_t b = read_entry(w, w->sp).value;
  EXPECT_EQ(rdf64(w->at(arr_data(w, b + rd32(w->at(arr_data(w, b) + 4))))), 2147483648.0);
  // A simple argument lends each item its own element, also on the redo.
  test::test_ws t;
  w = t.w;
  // The last element tells whether the redo kept the right operand: 1+1 is 2, but a redo that went
  // back to the first element, 5, would give 6. The large value would print the same either way.
  EXPECT_EQ(dyadic(arg, prim::plus, I({5, 1})), "(i 6 7 f 2.14748e+09 2)");
  test::test_ws t2;
  w = t2.w;
  // The negative of -2147483648 does not fit a 32-bit integer either, so negation needs the same
  // redo, again for that item alone.
  EXPECT_EQ(monadic(prim::minus, N({I({-2147483648.0}), I({3})})), "(f 2.14748e+09 i -3)");
}

TEST_F(pervasion, nesting_beyond_one_hundred_levels_is_a_system_limit) {
  // The simple vector at the bottom does not count towards the limit: 100 enclosures pass and 101
  // fail, for dyadic and monadic functions alike.
  EXPECT_NE(dyadic(deep(100), prim::plus, IS(1)), "");
  test::test_ws t;
  w = t.w;
  EXPECT_EQ(error_of([&] { dyadic(deep(101), prim::plus, IS(1)); }), err::system_limit);
  EXPECT_EQ(w->et_major, 1);
  EXPECT_EQ(w->et_minor, 10);
  test::test_ws t2;
  w = t2.w;
  EXPECT_EQ(error_of([&] { monadic(prim::minus, deep(101)); }), err::system_limit);
}

TEST_F(pervasion, empty_results_carry_the_zero_prototype) {
  // (0⍴⊂1 2)+1, ⍬+0⍴⊂'ab'(1 2 3), -0⍴⊂1 2, and an empty item inside.
  EXPECT_EQ(dyadic(empty_of(I({1, 2})), prim::plus, IS(1)), "(proto b 0 0)");
  test::test_ws t;
  w = t.w;
  // The prototype keeps the structure of the item but turns its elements into boolean zeros,
  // characters included: 'ab' becomes 0 0, not two blanks.
  EXPECT_EQ(dyadic(I({}), prim::plus, empty_of(N({C("ab"), I({1, 2, 3})}))), "(proto (b 0 0 b 0 0 0))");
  test::test_ws t2;
  w = t2.w;
  EXPECT_EQ(monadic(prim::minus, empty_of(I({1, 2}))), "(proto b 0 0)");
  test::test_ws t3;
  w = t3.w;
  // The outer result has two items and so needs no prototype. The empty simple item stays an empty
  // integer vector, and the empty nested one carries the zero made from its 5.
  EXPECT_EQ(dyadic(N({I({}), empty_of(IS(5))}), prim::plus, IS(1)), "(i (proto []b 0))");
}

TEST_F(pervasion, equality_of_simple_scalars_becomes_simple) {
  const node one_a = N({IS(1), CS('a')});
  // Both comparisons yield simple scalars, so the nested result collapses to a plain boolean
  // vector.
  EXPECT_EQ(dyadic(one_a, prim::equal, one_a), "b 1 1");
  test::test_ws t;
  w = t.w;
  // The collapse happens inside each item. The outer level stays nested because its items are now
  // vectors, 1 1 and 1 0, not scalars.
  EXPECT_EQ(dyadic(N({one_a, N({IS(2), CS('b')})}), prim::equal, N({one_a, N({IS(2), CS('c')})})), "(b 1 1 b 1 0)");
  // + keeps its nested result.
  test::test_ws t2;
  w = t2.w;
  EXPECT_EQ(dyadic(N({IS(1), IS(2)}), prim::plus, IS(1)), "([]i 2 []i 3)");
}

TEST_F(pervasion, zero_prototype) {
  const uint32_t src = read_entry(w, push(N({C("abc"), shaped(N({IS(1)}), {}), empty_of(I({7, 8}))}))).value;
  // zero_prototype is called directly here, so the test itself sets the depth budget before the
  // call.
  w->depth_budget = nest_depth_start;
  // The prototype is written above the heap top, clear of the source block, which is still being
  // read.
  uint32_t p = w->heap_top + 64;
  const uint32_t start = p;
  // The call moves p past what it wrote and returns what is left of the 4096 bytes, so the space
  // used, p - start, must agree with both the return value and the length in the new block.
  const uint32_t left = zero_prototype(4096, p, src, w);
  EXPECT_EQ(describe(w->at(start)), "(b 0 0 0 []([]b 0) (proto b 0 0))");
  EXPECT_EQ(left, 4096 - (p - start));
  EXPECT_EQ(blk_length(w, start), p - start);
  uint32_t q = w->heap_top + 64;
  // Twenty bytes cannot hold the outer block and its three items, so the shortage has to be
  // reported rather than written past.
  EXPECT_EQ(error_of([&] { zero_prototype(20, q, src, w); }), err::ws_full);
}

TEST_F(pervasion, enclose_copy_appends_an_item) {
  const uint32_t arg = push(I({4, 5, 6}));
  xopafx(0, &w->right, arg, w);
  uint8_t* shape = oprslt(2, 4, ty::nested, 64, w);
  // The caller stores the dimension itself: oprslt hands back the address of the shape.
  wr32(shape, 2);
  const uint32_t b = read_entry(w, w->sp).value;
  // The calls append in turn: each fills the next offset in the table and puts its copy behind the
  // one before.
  enclose_copy(&w->right, w);
  const uint32_t end = enclose_copy(&w->right, w);
  // The end is an offset from the block's start: the fixed header, 4 bytes for the one dimension,
  // 8 for the two item offsets, then the copies. With the table at 16 this comes to 16 + 8 + 56 =
  // 80.
  EXPECT_EQ(end, arr::shape + 4 + 8 + 2 * 28);  // two blocks of 28 bytes
  EXPECT_EQ(describe(w->at(b + rd32(w->at(b + 16)))), "i 4 5 6");
  EXPECT_EQ(describe(w->at(b + rd32(w->at(b + 20)))), "i 4 5 6");
  EXPECT_EQ(rd32(w->at(b + rd32(w->at(b + 20)))), 0u);  // flag word cleared
}

// ---------------------------------------------------------------------------
// Axes.

class axis : public pervasion {
 public:
  // An index list of one item (the bracket [v]) under a function entry,
  // reduced by do_xaxis; returns the new top entry.
  stack with_axis(const node& bracket, uint32_t code, uint16_t carried = 0) {
    // The bracket becomes the single item of a nested array, and changing the tag byte of its
    // entry turns that into an index list. The function entry must then go on top of the list
    // before do_xaxis runs.
    push(N({bracket}));
    *w->at(w->sp) = static_cast<uint8_t>(tag_index_list);
    push_primitive(w, code, 0, carried);
    EXPECT_EQ(do_xaxis(w), 9);
    return read_entry(w, w->sp);
  }
  // L f[axes] R through the evaluator's reducers.
  std::string call(const node& l, uint32_t code, const node& axes, const node& r) {
    push(r);
    const stack f = with_axis(axes, code);
    push(l);
    // One axis leaves a primitive entry, which do_xdyop handles; a list of axes gives a derived
    // function, whose tag is negative and which needs do_xdy_derfn.
    EXPECT_EQ(f.tag < 0 ? do_xdy_derfn(w) : do_xdyop(w), 2u);
    return top();
  }
  // Fills the shape with 1, 2, 3 and so on. The shape has to be set before the loop, since
  // count_of reads its limit from it.
  static node M(std::vector<uint32_t> s) {
    node n = IS(0);
    n.shape = s;
    n.v.clear();
    for (uint64_t i = 1; i <= count_of(n); ++i) n.v.push_back(static_cast<double>(i));
    return n;
  }
};

TEST_F(axis, a_single_axis_is_carried_in_the_function_entry) {
  struct row {
    const char* what;
    node bracket;
    int16_t io;
    uint32_t want;  // bytes 4 and 5 of the entry, or an error code
    bool error;
  };
  // The axis is kept counted from 1 whatever the origin, with 0x100 added when it is fractional:
  // 1.5 gives 1 + 0x100 = 0x101 and 0.5 gives 0x100. In origin 0, ¯0.5 is the 0.5 of origin 1 and
  // so is also 0x100.
  const row rows[] = {
      {"f[2]", IS(2), 1, 2, false},
      {"f[2.0]", F({2}), 1, 2, false},
      {"f[1.5]", F({1.5}), 1, 0x101, false},
      {",[0.5]", F({0.5}), 1, 0x100, false},
      {"f[0] ⎕IO 0", IS(0), 0, 1, false},
      {"f[¯0.5] ⎕IO 0", F({-0.5}), 0, 0x100, false},
      {"f[0]", IS(0), 1, err::axis, true},
      {"f[¯1]", IS(-1), 1, err::axis, true},
      {"f[64]", IS(64), 1, err::axis, true},
      {"f[64.5]", F({64.5}), 1, err::axis, true},
      {"f[¯1.5]", F({-1.5}), 1, err::axis, true},
      {"f['a']", CS('a'), 1, err::axis, true},
      {"f[⊂1]", shaped(N({IS(1)}), {}), 1, err::axis, true},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    // The origin is set per row, after w has moved to that row's workspace.
    set_origin(static_cast<uint16_t>(r.io));
    if (r.error) {
      EXPECT_EQ(error_of([&] { with_axis(r.bracket, prim::plus); }), r.want) << r.what;
      continue;
    }
    const uint32_t sp = w->sp;
    const stack f = with_axis(r.bracket, prim::plus);
    EXPECT_EQ(f.tag, tag::primitive) << r.what;
    EXPECT_EQ(f.value >> 16, r.want) << r.what;
    EXPECT_EQ(w->sp, sp - 6) << r.what;  // the entry took the list's place
  }
  test::test_ws t;
  w = t.w;
  // The function entry already carries axis 2, so a further bracket is refused even though its own
  // axis is valid.
  EXPECT_EQ(error_of([&] { with_axis(IS(1), prim::plus, 2); }), err::axis);  // f[1][1]
  // The file functions keep the bracket's value: ⍐[300].
  test::test_ws t2;
  w = t2.w;
  EXPECT_EQ(with_axis(IS(300), 7).value >> 16, 300u);
}

TEST_F(axis, several_axes_make_a_derived_function) {
  const stack f = with_axis(I({2, 1}), prim::plus);
  EXPECT_EQ(f.tag, tag::derived_function);
  const uint32_t d = f.value;
  EXPECT_EQ(arr_type(w, d), ty::derived_fn);
  EXPECT_EQ(blk_owner(w, d), w->sp);
  // The block holds the primitive's entry as operand; its low byte is the token, twice the code
  // plus one.
  EXPECT_EQ(read_entry(w, d + dfx::operand).value & 0xff, 2 * prim::plus + 1);
  // The list's place is stored relative to the block. It holds the count followed by the axes as
  // four-byte numbers, still counted from 1 and in the order written.
  const uint32_t list = d + rd32(w->at(d + dfx::list_offset));
  EXPECT_EQ(rd32(w->at(list)), 2u);
  EXPECT_EQ(rd32(w->at(list + 4)), 2u);
  EXPECT_EQ(rd32(w->at(list + 8)), 1u);
  EXPECT_LE(list + 12, d + blk_length(w, d));
  // multiple_axis reads them back from origin 0, in the order given.
  uint32_t first, count, derived = 0;
  // The axes 2 and 1 come back as 1 and 0 in the scratch buffer. The second argument bounds what
  // is accepted: 8 lets this pair through, while 4 below makes it an axis error.
  EXPECT_EQ(multiple_axis(first, 8, count, opf::via_derived, derived, d + dfx::operand, w), 4u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(derived, d);
  EXPECT_EQ(rd32(w->at(w->work_bufs[axis_scratch])), 1u);
  EXPECT_EQ(rd32(w->at(w->work_bufs[axis_scratch] + 4)), 0u);
  EXPECT_EQ(error_of([&] { multiple_axis(first, 4, count, opf::via_derived, derived, d + dfx::operand, w); }),
            err::axis);
  // f[''] is an empty list: no axis.
  test::test_ws t;
  w = t.w;
  const stack e = with_axis(C(""), prim::plus);
  EXPECT_EQ(multiple_axis(first, 8, count, opf::via_derived, derived, e.value + dfx::operand, w), 0u);
  EXPECT_EQ(count, 0u);
}

TEST_F(axis, bad_axis_lists) {
  uint32_t first, count, derived = 0;
  EXPECT_EQ(error_of([&] {
              const stack f = with_axis(I({1, 1}), prim::plus);
              multiple_axis(first, 8, count, opf::via_derived, derived, f.value + dfx::operand, w);
            }),
            err::axis);
  test::test_ws t;
  w = t.w;
  // These 64 axes are also repeats of one another, yet the error is rank, so the excessive count
  // takes precedence over the duplicates.
  EXPECT_EQ(error_of([&] {
              const stack f = with_axis(I(std::vector<double>(64, 1)), prim::plus);
              multiple_axis(first, 8, count, opf::via_derived, derived, f.value + dfx::operand, w);
            }),
            err::rank);
  test::test_ws t2;
  w = t2.w;
  // Only with_axis runs here: an axis out of range is refused while the list is being built,
  // before multiple_axis ever reads it.
  EXPECT_EQ(error_of([&] { with_axis(I({1, 64}), prim::plus); }), err::axis);
  // A bracket with a semicolon.
  test::test_ws t3;
  w = t3.w;
  push(N({IS(1), IS(2)}));
  *w->at(w->sp) = static_cast<uint8_t>(tag_index_list);
  push_primitive(w, prim::plus);
  EXPECT_EQ(error_of([&] { do_xaxis(w); }), err::axis);
}

TEST_F(axis, build_multiplier_gives_the_strides) {
  const uint32_t b = read_entry(w, push(M({2, 3, 4}))).value;
  uint32_t rank, shape;
  build_multiplier(rank, b, shape, w);
  EXPECT_EQ(rank, 3u);
  EXPECT_EQ(shape, b + arr::shape);
  const uint8_t* s = w->at(w->work_bufs[stride_scratch]);
  // A stride is the product of the dimensions to its right: 3×4 is 12, then 4, then 1 for the last
  // axis.
  EXPECT_EQ(rd32(s), 12u);
  EXPECT_EQ(rd32(s + 4), 4u);
  EXPECT_EQ(rd32(s + 8), 1u);
  const uint32_t scalar = read_entry(w, push(IS(1))).value;
  EXPECT_EQ(error_of([&] { build_multiplier(rank, scalar, shape, w); }), err::rank);
}

TEST_F(axis, scalar_functions_along_axes) {
  struct row {
    const char* what;
    node l, axes, r;
    const char* want;
  };
  // The order of the axes in the bracket does not matter: [3 2] acts as [2 3], so the 3 in row 2,
  // column 1 of the first plane takes 30 and gives 33. With [1 3] the left row follows the plane,
  // so 7 and 8 in the second plane take 30 and 40. An overflow turns a whole simple result
  // floating, but only the affected item of a nested one.
  const row rows[] = {
      {"1 2+[1]2 3⍴⍳6", I({1, 2}), IS(1), M({2, 3}), "[2 3]i 2 3 4 6 7 8"},
      {"1 2 3+[2]2 3⍴⍳6", I({1, 2, 3}), IS(2), M({2, 3}), "[2 3]i 2 4 6 5 7 9"},
      {"(2 3⍴⍳6)+[2]1 2 3", M({2, 3}), IS(2), I({1, 2, 3}), "[2 3]i 2 4 6 5 7 9"},
      {"10 20+[2]2 2 2⍴⍳8", I({10, 20}), IS(2), M({2, 2, 2}), "[2 2 2]i 11 12 23 24 15 16 27 28"},
      {"(2 2⍴10 20 30 40)+[1 3]2 3 2⍴⍳12", shaped(I({10, 20, 30, 40}), {2, 2}), I({1, 3}), M({2, 3, 2}),
       "[2 3 2]i 11 22 13 24 15 26 37 48 39 50 41 52"},
      {"(2 2⍴10 20 30 40)+[3 2]2 2 2⍴⍳8", shaped(I({10, 20, 30, 40}), {2, 2}), I({3, 2}), M({2, 2, 2}),
       "[2 2 2]i 11 22 33 44 15 26 37 48"},
      {"1 0+[1]2 2⍴1 (booleans)", B({1, 0}), IS(1), shaped(B({1, 1, 1, 1}), {2, 2}), "[2 2]i 2 2 1 1"},
      {"1 2=[1]2 2⍴1 2", I({1, 2}), IS(1), shaped(I({1, 2, 1, 2}), {2, 2}), "[2 2]b 1 0 0 1"},
      {"1 2147483647+[1]2 2⍴1", I({1, 2147483647}), IS(1), shaped(I({1, 1, 1, 1}), {2, 2}),
       "[2 2]f 2 2 2.14748e+09 2.14748e+09"},
      {"5+[1]1 2 3", IS(5), IS(1), I({1, 2, 3}), "i 6 7 8"},
      {"1 2+[1]3 4", I({1, 2}), IS(1), I({3, 4}), "i 4 6"},
      {"1 2+['']3 4", I({1, 2}), C(""), I({3, 4}), "i 4 6"},
      {"(1 2)(3 4)+[1]2 2⍴1", N({I({1, 2}), I({3, 4})}), IS(1), shaped(I({1, 1, 1, 1}), {2, 2}),
       "[2 2](i 2 3 i 2 3 i 4 5 i 4 5)"},
      {"1 2+[1]2 2⍴(2147483647 1)", I({1, 2}), IS(1),
       shaped(N({I({2147483647, 1}), IS(1), IS(1), IS(1)}), {2, 2}), "[2 2](f 2.14748e+09 2 []i 2 []i 3 []i 3)"},
      {"1 2=[1]2 2⍴⊂1", I({1, 2}), IS(1), shaped(N({IS(1), IS(1), IS(1), IS(1)}), {2, 2}), "[2 2]b 1 1 0 0"},
      {"1 2+[1]0 3⍴0", I({}), IS(1), shaped(I({}), {0, 3}), "[0 3]i"},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    // The function is picked from the row's text: one containing = runs as equal, the others as
    // plus. A new row must be worded accordingly.
    const uint32_t code = std::string(r.what).find('=') != std::string::npos ? prim::equal : prim::plus;
    EXPECT_EQ(call(r.l, code, r.axes, r.r), r.want) << r.what;
  }
}

TEST_F(axis, axis_errors) {
  struct row {
    const char* what;
    node l, axes, r;
    uint16_t error;
  };
  // A bracket with one axis needs an argument of rank 1, though a scalar may meet a vector, as
  // 5+[1]1 2 3 does above; against a matrix or another scalar it is an axis error. Where the axes
  // are valid but the dimensions differ, as with 2 against 3 on axis 2, the error is length.
  const row rows[] = {
      {"1 2+[2]2 3⍴⍳6", I({1, 2}), IS(2), M({2, 3}), err::length},
      {"5+[1]2 2⍴1", IS(5), IS(1), M({2, 2}), err::axis},
      {"1 2+[3]2 3⍴⍳6", I({1, 2}), IS(3), M({2, 3}), err::axis},
      {"1 2+[1.5]2 3⍴⍳6", I({1, 2}), F({1.5}), M({2, 3}), err::axis},
      {"(2 2⍴1)+[1]2 2 2⍴1", M({2, 2}), IS(1), M({2, 2, 2}), err::axis},
      {"(2 2⍴1)+[1 2]2 3 2⍴1", M({2, 2}), I({1, 2}), M({2, 3, 2}), err::length},
      {"5+[1]5", IS(5), IS(1), IS(5), err::axis},
  };
  for (const row& r : rows) {
    test::test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { call(r.l, prim::plus, r.axes, r.r); }), r.error) << r.what;
  }
  // A monadic scalar function takes no axis: -[1]1 2.
  test::test_ws t;
  w = t.w;
  push(I({1, 2}));
  // do_xaxis accepts the bracket without complaint; the error comes only when do_xmnop finds the
  // axis on a monadic scalar function.
  with_axis(IS(1), prim::minus);
  EXPECT_EQ(error_of([&] { do_xmnop(w); }), err::axis);
}

// ---------------------------------------------------------------------------
// Index lists from the value stack.

TEST_F(pervasion, index_lists_copy_each_position) {
  // The stack for [1 2;;'a'] read right to left: ] 'a' ; ; 1 2 (top).
  w->sp -= 6;
  // The tag 4 matches the number given to bndx, which gathers entries from the top down to that
  // marker. Entries with tag 6 separate the positions.
  write_entry(w, w->sp, stack{4, 0, 0});
  const uint32_t marker = w->sp;
  push(CS('a'));
  w->sp -= 6;
  write_entry(w, w->sp, stack{6, 0, 0});
  w->sp -= 6;
  write_entry(w, w->sp, stack{6, 0, 0});
  push(I({1, 2}));
  // The return value reports elided positions: 1 here, and 0 in the case without any.
  EXPECT_EQ(bndx(4, w), 1u);
  // The list takes over the marker's entry, so the stack ends there and the block must name that
  // entry as its owner.
  EXPECT_EQ(w->sp, marker);
  const uint32_t list = read_entry(w, w->sp).value;
  EXPECT_EQ(blk_owner(w, list), marker);
  const uint32_t table = arr_data(w, list);
  EXPECT_EQ(arr_count(w, list), 3u);
  EXPECT_EQ(describe(w->at(list + rd32(w->at(table)))), "i 1 2");
  // An offset of 0 marks the elided position. It cannot be mistaken for an item, since offset 0 is
  // the start of the list block itself.
  EXPECT_EQ(rd32(w->at(table + 4)), 0u);
  EXPECT_EQ(describe(w->at(list + rd32(w->at(table + 8)))), "[]c a");
  EXPECT_EQ(check_integrity(w), integrity::sound);
  // Without elided positions.
  test::test_ws t;
  w = t.w;
  w->sp -= 6;
  write_entry(w, w->sp, stack{4, 0, 0});
  push(IS(3));
  EXPECT_EQ(bndx(4, w), 0u);
  EXPECT_EQ(describe(w->at(read_entry(w, w->sp).value)), "([]i 3)");
  // The bottom of the statement before any marker.
  test::test_ws t2;
  w = t2.w;
  w->sp -= 6;
  write_entry(w, w->sp, stack{tag::primer, 0, 0});
  push(IS(3));
  // The scan must stop at the bottom entry of the statement when no marker of tag 4 has turned up,
  // instead of running on below it.
  EXPECT_EQ(error_of([&] { bndx(4, w); }), err::syntax);
}

}  // namespace
}  // namespace kova
