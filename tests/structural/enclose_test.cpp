// Enclose, partial enclose, enlist, depth and match, called with their
// arguments on the value stack: the types, fill items and bit layouts that
// the session display does not show, nesting limits, and a build area that
// runs out.
#include "structural_fixture.h"

#include "core/errors.h"
#include "structural/enclose.h"

namespace kova::test {
namespace {

// A list of one item makes a one-element vector; clearing the shape turns it into a scalar that
// holds the item.
node scalar_nest(node item) {
  node n = nest({std::move(item)});
  n.shape.clear();
  return n;
}
class enclose : public structural_fixture {
 public:
  // The leaf is a simple vector, which counts as a level of its own for depth, so deep(99) has
  // depth 100.
  node deep(int levels) {
    node n = ints({5, 6});
    for (int i = 0; i < levels; ++i) n = scalar_nest(n);
    return n;
  }
};

node bools(std::vector<double> v, std::vector<uint32_t> shape) { return {ty::boolean, shape, v, {}, {}}; }
node floats(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }

TEST_F(enclose, results) {
  // There are no items here, but the prototype still has to reach the results: it gives the fill
  // of every item cut from this array.
  node empty_nested{ty::nested, {0, 3}, {}, {}, {ints({0, 0})}};
  struct row {
    const char* what;
    node right;
    std::vector<uint32_t> axes;  // empty: no axis; {0}: ⊂[⍬]
    std::string want;
  };
  // The enclosed axes leave the outer shape and form the items, in the order listed: ⊂[2 1] of a 2
  // by 3 matrix gives one 3 by 2 item, 1 4 2 5 3 6. For a 0 by 3 argument, ⊂[1] yields three empty
  // items, while ⊂[2] yields no items and keeps a prototype of length 3. An empty axis list
  // encloses each element by itself, which leaves simple scalars as they are but wraps each nested
  // item once more.
  const row rows[] = {
      {"⊂5", scalar(ty::integer, 5), {}, "[]i 5"},
      {"⊂'a'", scalar(ty::character, 'a'), {}, "[]c a"},
      {"⊂1 2 3", ints({1, 2, 3}), {}, "[](i 1 2 3)"},
      {"⊂⊂1 2", scalar_nest(ints({1, 2})), {}, "[]([](i 1 2))"},
      {"⊂[1]2 3⍴⍳6", {ty::integer, {2, 3}, {1, 2, 3, 4, 5, 6}, {}, {}}, {1}, "(i 1 4 i 2 5 i 3 6)"},
      {"⊂[2 1]2 3⍴⍳6", {ty::integer, {2, 3}, {1, 2, 3, 4, 5, 6}, {}, {}}, {2, 1}, "[]([3 2]i 1 4 2 5 3 6)"},
      {"⊂[1]0 3⍴0", {ty::integer, {0, 3}, {}, {}, {}}, {1}, "(i i i)"},
      {"⊂[2]0 3⍴0", {ty::integer, {0, 3}, {}, {}, {}}, {2}, "(proto i 0 0 0)"},
      {"⊂[2]0 3⍴''", {ty::character, {0, 3}, {}, {}, {}}, {2}, "(proto c      )"},
      {"⊂[2]0 3⍴⊂0 0", empty_nested, {2}, "(proto (b 0 0 b 0 0 b 0 0))"},
      {"⊂[1]0 3⍴⊂0 0", empty_nested, {1}, "((proto i 0 0) (proto i 0 0) (proto i 0 0))"},
      {"⊂[⍬]1 2", ints({1, 2}), {0}, "i 1 2"},
      {"⊂[⍬](1 2)'ab'", nest({ints({1, 2}), chars("ab")}), {0}, "([](i 1 2) [](c a b))"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    // An empty axes list has to be dealt with first, since the later branches read axes[0]. A
    // single real axis travels in the call itself; several axes, or the {0} that stands for ⍬, go
    // through a derived function.
    if (r.axes.empty())
      monadic(enclose_monadic, prim::enclose, r.right);
    else if (r.axes.size() == 1 && r.axes[0] != 0)
      monadic(enclose_monadic, prim::enclose, r.right, static_cast<uint16_t>(r.axes[0]));
    else
      monadic(enclose_monadic, prim::enclose, r.right, 0,
              derived_with_axes(prim::enclose, r.axes[0] == 0 ? std::vector<uint32_t>{} : r.axes));
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
    EXPECT_FALSE(w->eval_flags & evb::nested_build) << r.what;
  }
}

// The rows and the columns of a boolean matrix whose rows cross words.
TEST_F(enclose, boolean_items_keep_their_bits) {
  // The 111 bits put the rows at offsets 0, 37 and 74, so the second and third start inside a word
  // and each of the three runs over a boundary at 32, 64 or 96.
  std::vector<double> v;
  for (uint32_t i = 0; i < 3 * 37; ++i) v.push_back(((i * 5 + 1) % 7) < 3 ? 1 : 0);
  for (uint16_t axis : {1, 2}) {
    test_ws t;
    w = t.w;
    monadic(enclose_monadic, prim::enclose, bools(v, {3, 37}), axis);
    std::string want = "(";
    const uint32_t items = axis == 1 ? 37 : 3, length = axis == 1 ? 3 : 37;
    for (uint32_t i = 0; i < items; ++i) {
      want += i ? " b" : "b";
      // Columns gather bits 37 apart, rows take 37 adjacent ones. Item 36 along axis 1, for
      // example, consists of elements 36, 73 and 110.
      for (uint32_t k = 0; k < length; ++k) want += v[axis == 1 ? k * 37 + i : i * 37 + k] ? " 1" : " 0";
    }
    EXPECT_EQ(result(), want + ")") << "axis " << axis;
  }
}

TEST_F(enclose, enlist_types) {
  struct row {
    const char* what;
    node right;
    std::string want;
  };
  // Numeric items are joined in the widest type among them, while characters and numbers together
  // give a nested vector of scalars. An empty nested argument yields an empty boolean vector
  // whatever its prototype holds. In the 33-element row the second item has to be appended at bit
  // 33, inside the second word.
  const row rows[] = {
      {"∊(1 2)(3.5 4)", nest({ints({1, 2}), floats({3.5, 4})}), "f 1 2 3.5 4"},
      {"∊(1 2)'ab'", nest({ints({1, 2}), chars("ab")}), "([]i 1 []i 2 []c a []c b)"},
      {"∊'ab' 'cd'", nest({chars("ab"), chars("cd")}), "c a b c d"},
      {"∊ of an empty nested vector", {ty::nested, {0}, {}, {}, {ints({1})}}, "b"},
      {"∊(33⍴1)(0 1 0)", nest({bools(std::vector<double>(33, 1), {33}), bools({0, 1, 0}, {3})}),
       "b" + [] { std::string s; for (int i = 0; i < 33; ++i) s += " 1"; return s + " 0 1 0"; }()},
      {"∊2 2⍴⍳4", {ty::integer, {2, 2}, {1, 2, 3, 4}, {}, {}}, "i 1 2 3 4"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    monadic(enlist, prim::epsilon, r.right);
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
}

// 100 levels of nesting are allowed: depth counts the simple leaf as a
// level, match and enlist only the nested ones.
TEST_F(enclose, nesting_limit) {
  // These three values stand on both sides of the two limits: at 99 all three functions succeed,
  // at 100 depth alone fails, and at 101 all fail. The calls share one workspace, so at 100 levels
  // match and enlist must still work directly after depth has failed.
  for (int levels : {99, 100, 101}) {
    test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] { monadic(depth_monadic, prim::match, deep(levels)); }),
              levels < 100 ? 0 : err::system_limit)
        << levels;
    if (levels < 100) {
      EXPECT_EQ(result(), "[]i " + std::to_string(levels + 1));
    }
    const uint16_t want = levels <= 100 ? 0 : err::system_limit;
    EXPECT_EQ(error_of([&] { dyadic(match, prim::match, deep(levels), deep(levels)); }), want) << levels;
    if (want == 0) {
      EXPECT_EQ(result(), "[]b 1");
    }
    EXPECT_EQ(error_of([&] { monadic(enlist, prim::epsilon, deep(levels)); }), want) << levels;
  }
}

// Items that do not fit: WS FULL, and the workspace stays sound.
TEST_F(enclose, build_area_that_runs_out) {
  test_ws t(min_ws_size + 16384);
  w = t.w;
  // The 250 items hold 2500 integers, 10000 bytes of data at four bytes each before any headers.
  // Enclosing the 10 by 25 array along axis 1 regroups them as 25 items of 10, each of which is
  // itself nested.
  std::vector<node> items(250, ints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  const node big = nest(items, {10, 25});
  EXPECT_EQ(error_of([&] { monadic(enclose_monadic, prim::enclose, big, 1); }), err::ws_full);
  // The flag has to come down on the error path too, not just after a finished build.
  EXPECT_FALSE(w->eval_flags & evb::nested_build);
  EXPECT_EQ(check_integrity(w), integrity::sound);
}

TEST_F(enclose, errors) {
  const node m{ty::integer, {2, 3}, std::vector<double>(6, 0), {}, {}};
  struct row {
    const char* what;
    node right;
    uint16_t axis;
    std::vector<uint32_t> list;
  };
  // A scalar has no axis to enclose, so even [1] is refused for 5. In a list, an axis may not
  // occur twice, and one bad entry rejects the whole list although the other is valid.
  const row rows[] = {
      {"⊂[3]M", m, 3, {}}, {"⊂[1.5]M", m, 0x101, {}}, {"⊂[1]5", scalar(ty::integer, 5), 1, {}},
      {"⊂[1 1]M", m, 0, {1, 1}}, {"⊂[1 3]M", m, 0, {1, 3}},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    EXPECT_EQ(error_of([&] {
                monadic(enclose_monadic, prim::enclose, r.right, r.axis, r.list.empty() ? 0 : derived_with_axes(prim::enclose, r.list));
              }),
              err::axis)
        << r.what;
  }
  test_ws t;
  w = t.w;
  // Axis 1 exists in m, but enlist and depth take no axis, so a valid one is an error as well.
  EXPECT_EQ(error_of([&] { monadic(enlist, prim::epsilon, m, 1); }), err::axis);
  EXPECT_EQ(error_of([&] { monadic(depth_monadic, prim::match, m, 1); }), err::axis);
}

}  // namespace
}  // namespace kova::test
