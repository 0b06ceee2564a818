// The frame: axis decoding, integer fetching, depth, match and fill items.
#include "structural_fixture.h"

#include "core/errors.h"

namespace kova::test {
namespace {

class frame : public structural_fixture {
 public:
  // The block of a pushed array (offset 0).
  const uint8_t* block(const node& n) { return w->at(read_entry(w, push(n)).value); }
  // The leaf is a simple scalar of depth 0, so the depth of the result equals the number of
  // levels.
  node deep(int levels) {
    node n = scalar(ty::integer, 5);
    for (int i = 0; i < levels; ++i) n = nest({n}, {});
    return n;
  }
};

node scalar_nest(node item) {
  node n = nest({std::move(item)});
  n.shape.clear();
  return n;
}

TEST_F(frame, one_integer_axis) {
  struct row {
    const char* what;
    node right;
    uint16_t axis;
    uint32_t flags;
    uint32_t want, length;
    uint16_t error;
  };
  // Axes are given in origin 1 and come back counted from 0, together with the length along them:
  // [1] of the 2 by 3 matrix gives axis 0 and length 2. Without an axis the last one is taken,
  // unless first_axis asks for the first. A scalar accepts even [7] and counts as one axis of
  // length 1.
  const node m{ty::integer, {2, 3}, std::vector<double>(6, 0), {}, {}};
  const row rows[] = {
      {"default last", m, 0, 0, 1, 3, 0},
      {"default first", m, 0, opf::first_axis, 0, 2, 0},
      {"[1]", m, 1, 0, 0, 2, 0},
      {"[3]", m, 3, 0, 0, 0, err::axis},
      {"[1.5]", m, 0x101, 0, 0, 0, err::axis},
      {"scalar [7]", scalar(ty::integer, 1), 7, 0, 0, 1, 0},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    // The length is looked up in the right argument, so its cursor has to be set before okndx
    // runs.
    xopafx(0, &w->right, push(r.right), w);
    const uint32_t call = push_primitive(w, prim::comma, 0, r.axis);
    w->call_flags = r.flags;
    uint32_t length = 0, got = 0;
    EXPECT_EQ(error_of([&] { got = okndx(length, r.flags, call, w); }), r.error) << r.what;
    if (r.error == 0) {
      EXPECT_EQ(got, r.want) << r.what;
      EXPECT_EQ(length, r.length) << r.what;
    }
  }
}

TEST_F(frame, axis_lists) {
  const uint32_t d = derived_with_axes(44, {1, 2});
  own_by_stack(d);
  xopafx(0, &w->right, push({ty::integer, {2, 3}, std::vector<double>(6, 0), {}, {}}), w);
  // Functions that want one axis must reject a list, even though both axes in it are valid for the
  // matrix; lam_axis below accepts the same call and hands back the derived function.
  uint32_t length;
  EXPECT_EQ(error_of([&] { okndx(length, opf::via_derived, d + call_entry::derived_back, w); }), err::axis);
  EXPECT_EQ(error_of([&] { noind(opf::via_derived, d + call_entry::derived_back, w); }), err::axis);
  // The axis variable goes both ways: it carries the call flags in and the decoded axis out. It
  // therefore has to be set again before each call.
  uint32_t count, axis = opf::via_derived, derived;
  int32_t kind;
  EXPECT_EQ(lam_axis(count, kind, axis, derived, d + call_entry::derived_back, w), 0u);
  EXPECT_EQ(kind, -1);
  EXPECT_EQ(derived, d);
  // ,[0.5] in origin 1: a fractional axis before the first.
  const uint32_t call = push_primitive(w, prim::comma, 0, 0x100);
  axis = 0;
  EXPECT_EQ(lam_axis(count, kind, axis, derived, call, w), 0u);
  EXPECT_EQ(kind, 1);
  // The whole part 0 less the origin 1 gives -1, which the unsigned variable holds as a large
  // value; the cast recovers the sign.
  EXPECT_EQ(static_cast<int32_t>(axis), -1);
  const uint32_t none = push_primitive(w, prim::comma);
  axis = 0;
  // A return value of 1 tells that the call has no axis, where the two calls above returned 0.
  EXPECT_EQ(lam_axis(count, kind, axis, derived, none, w), 1u);
}

TEST_F(frame, integers_from_cursors) {
  struct row {
    node v;
    int32_t want;
    uint16_t error;
  };
  // A floating value passes if it is whole and fits 32 bits: 3.0 becomes 3, 3.5 has a fraction,
  // and 3e9 is whole but exceeds 2147483647. A character is refused rather than read as its code.
  const row rows[] = {
      {scalar(ty::integer, -7), -7, 0},        {scalar(ty::boolean, 1), 1, 0},
      {scalar(ty::floating, 3.0), 3, 0},        {scalar(ty::floating, 3.5), 0, err::domain},
      {scalar(ty::floating, 3e9), 0, err::domain}, {scalar(ty::character, 'a'), 0, err::domain},
  };
  for (const row& r : rows) {
    xopafx(0, &w->right, push(r.v), w);
    int32_t got = 0;
    EXPECT_EQ(error_of([&] { got = ftcint(&w->right, w); }), r.error);
    if (r.error == 0) {
      EXPECT_EQ(got, r.want);
    }
  }
}

TEST_F(frame, depth) {
  node empty = nest({}, {0});
  node empty_proto = nest({}, {0});
  empty_proto.prototype = {ints({0})};
  struct row {
    node v;
    int32_t want;
  };
  // An empty nested vector is as deep as its prototype makes it: the simple vector in empty_proto
  // counts 1 and the outer level adds 1, giving 2, whereas without a prototype the answer is 0.
  const row rows[] = {{scalar(ty::integer, 5), 0}, {ints({1, 2}), 1}, {nest({ints({1}), ints({2})}), 2},
                      {scalar_nest(scalar_nest(ints({1, 2}))), 3}, {empty, 0}, {empty_proto, 2}};
  for (const row& r : rows) {
    w->depth_budget = fr::depth_start;
    EXPECT_EQ(get_depth(block(r.v), w), r.want) << describe(block(r.v));
    // The budget is used up on the way down and must be handed back in full, or later calls would
    // reach the limit too early.
    EXPECT_EQ(w->depth_budget, fr::depth_start);
  }
  w->depth_budget = fr::depth_start;
  EXPECT_EQ(get_depth(block(deep(99)), w), 99);
  w->depth_budget = fr::depth_start;
  EXPECT_EQ(error_of([&] { get_depth(block(deep(101)), w); }), err::system_limit);
}

TEST_F(frame, match) {
  node bool_pad{ty::boolean, {3}, {1, 0, 1}, {}, {}};
  struct row {
    const char* what;
    node l, r;
    uint32_t want;
  };
  // Numeric types are compared by value, characters never equal numbers, even 'ab' against its
  // codes 97 98, and rank counts, so 3 differs from ,3. The same holds for empties: integer and
  // floating ones match, a character one does not. Near-equal numbers match within a tolerance
  // that lies between 1e-14 and 1e-12.
  const row rows[] = {
      {"''≡⍬", chars(""), ints({}), 0},
      {"⍬≡0⍴0.5", ints({}), {ty::floating, {0}, {}, {}, {}}, 1},
      {"1 0 1≡1 0 1 (boolean, integer)", bool_pad, ints({1, 0, 1}), 1},
      {"1 0 1≡1 0 1 (integer, boolean)", ints({1, 0, 1}), bool_pad, 1},
      {"1 2 3≡1 2 3", ints({1, 2, 3}), ints({1, 2, 3}), 1},
      {"1 2 3≡1 2 4", ints({1, 2, 3}), ints({1, 2, 4}), 0},
      {"3≡,3", scalar(ty::integer, 3), ints({3}), 0},
      {"1≡1+1E¯14", scalar(ty::integer, 1), scalar(ty::floating, 1 + 1e-14), 1},
      {"1≡1+1E¯12", scalar(ty::integer, 1), scalar(ty::floating, 1 + 1e-12), 0},
      {"'ab'≡'ab'", chars("ab"), chars("ab"), 1},
      {"'ab'≡97 98", chars("ab"), ints({97, 98}), 0},
      {"(1 2)(3 4)≡(1 2)(3 4)", nest({ints({1, 2}), ints({3, 4})}), nest({ints({1, 2}), ints({3, 4})}), 1},
      {"(1 2)(3 4)≡(1 2)(3 5)", nest({ints({1, 2}), ints({3, 4})}), nest({ints({1, 2}), ints({3, 5})}), 0},
      {"(1 2)(3 4)≡1 2 3 4", nest({ints({1, 2}), ints({3, 4})}), ints({1, 2, 3, 4}), 0},
  };
  for (const row& r : rows) {
    w->depth_budget = fr::depth_start;
    EXPECT_EQ(check_match(block(r.l), block(r.r), w), r.want) << r.what;
  }
  // Bits after the last element are no data.
  const uint8_t* a = block({ty::boolean, {33}, std::vector<double>(33, 1), {}, {}});
  uint8_t* b = w->at(read_entry(w, push({ty::boolean, {33}, std::vector<double>(33, 1), {}, {}})).value);
  // A vector's data starts at offset 16, so this is its second word. Element 33 occupies one bit
  // of it and was already 1; the write changes only the 31 bits behind it, which the comparison
  // has to mask out.
  wr32(b + 16 + 4, 0xffffffff);
  EXPECT_EQ(check_match(a, b, w), 1u);
  w->depth_budget = fr::depth_start;
  EXPECT_EQ(error_of([&] { check_match(block(deep(101)), block(deep(101)), w); }), err::system_limit);
}

TEST_F(frame, fill_items) {
  struct row {
    node v;
    std::string want;
  };
  // Every numeric type gets boolean zeros as its fill, even 2.5, and characters get blanks. Shape
  // and nesting are kept, so each item of a nested value is replaced by its own fill.
  const row rows[] = {
      {ints({1, 2, 3}), "b 0 0 0"},
      {chars("ab"), "c    "},
      {scalar(ty::floating, 2.5), "[]b 0"},
      {nest({ints({1, 2}), chars("x")}), "(b 0 0 c  )"},
  };
  for (const row& r : rows) {
    // The buffer starts as 0xee so that a byte left unwritten cannot pass for a zero.
    std::vector<uint8_t> out(256, 0xee);
    int64_t budget = 256;
    w->depth_budget = fr::depth_start;
    const uint8_t* end = make_prototype(out.data(), block(r.v), budget, w);
    EXPECT_EQ(describe(out.data()), r.want);
    // The block's own length, stored at offset 4, the distance to the returned end and the amount
    // taken off the budget must all be the same number.
    EXPECT_EQ(rd32(out.data() + 4), static_cast<uint32_t>(end - out.data()));
    EXPECT_EQ(budget, 256 - (end - out.data()));
  }
  std::vector<uint8_t> out(64);
  // Twenty bytes are just enough: 16 before the data and one word for nine boolean zeros, where
  // nine integers would need 52.
  int64_t budget = 20;
  EXPECT_EQ(error_of([&] { make_prototype(out.data(), block(ints({1, 2, 3, 4, 5, 6, 7, 8, 9})), budget, w); }), 0);
  // The first call has reduced the budget, so it is set anew. Fifteen bytes do not even cover the
  // 16 that precede a vector's data.
  budget = 15;
  EXPECT_EQ(error_of([&] { make_prototype(out.data(), block(chars("abcdefgh")), budget, w); }), err::ws_full);
}

TEST_F(frame, simple_or_nested) {
  struct row {
    node v;
    uint8_t want;
  };
  // Scalars of simple types yield the type that can hold them all, so boolean with integer gives
  // integer. Characters mixed with numbers stay nested in either order, and so does a value with a
  // one-element vector among its items, since that is no scalar. No items at all give 0.
  const row rows[] = {
      {nest({scalar(ty::boolean, 1), scalar(ty::integer, 2)}), ty::integer},
      {nest({scalar(ty::floating, 1), scalar(ty::boolean, 0)}), ty::floating},
      {nest({scalar(ty::character, 'a'), scalar(ty::character, 'b')}), ty::character},
      {nest({scalar(ty::character, 'a'), scalar(ty::integer, 1)}), ty::nested},
      {nest({scalar(ty::integer, 1), scalar(ty::character, 'a')}), ty::nested},
      {nest({scalar(ty::integer, 1), ints({1})}), ty::nested},
      {nest({}, {0}), 0},
  };
  for (const row& r : rows) {
    const uint8_t* b = block(r.v);
    EXPECT_EQ(check_simple(static_cast<uint32_t>(r.v.items.size()), b + 16, b), r.want) << describe(b);
  }
}

}  // namespace
}  // namespace kova::test
