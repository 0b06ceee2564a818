// Index-of, membership, without and grade: their fast paths (hash tables,
// direct tables, counting and radix grades) give what the plain pairwise
// search or a stable sort gives, at sizes on both sides of each switch.
#include "structural_fixture.h"

#include <algorithm>
#include <numeric>

#include "core/errors.h"
#include "structural/find.h"
#include "structural/grade.h"
#include "structural/index_of.h"

namespace kova::test {
namespace {

class search : public structural_fixture {
 protected:
  // The integer vector on top of the value stack.
  std::vector<int64_t> result_ints() {
    const uint32_t b = result_block();
    EXPECT_EQ(arr_type(w, b), ty::integer);
    std::vector<int64_t> v(arr_count(w, b));
    for (size_t i = 0; i < v.size(); ++i) v[i] = rdi32(w->at(arr_data(w, b) + 4 * i));
    return v;
  }
  std::vector<int64_t> result_bits() {
    const uint32_t b = result_block();
    EXPECT_EQ(arr_type(w, b), ty::boolean);
    std::vector<int64_t> v(arr_count(w, b));
    for (size_t i = 0; i < v.size(); ++i) v[i] = (rd32(w->at(arr_data(w, b) + 4 * (i / 32))) >> (31 - i % 32)) & 1;
    return v;
  }
};

uint32_t next_random(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
// n values in [lo, lo + span), repeats likely when span is small.
std::vector<double> random_values(size_t n, int64_t lo, uint32_t span, uint32_t seed) {
  std::vector<double> v(n);
  for (double& d : v) d = static_cast<double>(lo + next_random(seed) % span);
  return v;
}
node floats(std::vector<double> v) { return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
node bools(std::vector<double> v) { return {ty::boolean, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }

// Index of the first equal value (exact), or the count.
std::vector<int64_t> reference_index(const std::vector<double>& l, const std::vector<double>& r) {
  std::vector<int64_t> z;
  for (double x : r) z.push_back(std::find(l.begin(), l.end(), x) - l.begin());
  return z;
}

// The integer search switches to its hash table once (m + n) × 100 < (m ÷ 2) × n
// (about 400 on each side); the character search to its table once
// n + 3m + 256 < n × m. Zeros and repeats are in the data.
TEST_F(search, index_of_and_membership_agree_on_both_sides_of_the_table_switch) {
  for (size_t size : {5, 300, 399, 403, 1000, 5000}) {
    const std::vector<double> l = random_values(size, -static_cast<int64_t>(size) / 4, static_cast<uint32_t>(size / 2 + 1), 17);
    const std::vector<double> r = random_values(size, -static_cast<int64_t>(size) / 4, static_cast<uint32_t>(size), 91);
    const std::vector<int64_t> want = reference_index(l, r);
    {
      test_ws t;
      w = t.w;
      dyadic(iotad, prim::iota, ints(l), ints(r));
      std::vector<int64_t> got = result_ints();
      for (int64_t& g : got) --g;
      EXPECT_EQ(got, want) << "index-of, " << size;
    }
    {
      test_ws t;
      w = t.w;
      dyadic(membership, prim::epsilon, ints(r), ints(l));
      std::vector<int64_t> expect;
      for (int64_t i : want) expect.push_back(i < static_cast<int64_t>(l.size()));
      EXPECT_EQ(result_bits(), expect) << "membership, " << size;
    }
    {
      // Booleans searched among integers take the integer search too.
      test_ws t;
      w = t.w;
      const std::vector<double> b = random_values(size, 0, 2, 5);
      dyadic(iotad, prim::iota, ints(l), bools(b));
      std::vector<int64_t> got = result_ints();
      for (int64_t& g : got) --g;
      EXPECT_EQ(got, reference_index(l, b)) << "booleans in integers, " << size;
    }
  }
  for (size_t size : {2, 3, 20, 300}) {
    std::string l, r;
    uint32_t x = 3;
    for (size_t i = 0; i < size; ++i) l += static_cast<char>('a' + next_random(x) % 20);
    for (size_t i = 0; i < size; ++i) r += static_cast<char>('a' + next_random(x) % 26);
    test_ws t;
    w = t.w;
    dyadic(iotad, prim::iota, chars(l), chars(r));
    const std::vector<int64_t> got = result_ints();
    for (size_t i = 0; i < size; ++i) EXPECT_EQ(got[i] - 1, static_cast<int64_t>(std::min(l.find(r[i]), size))) << size;
  }
}

// The integer table goes on the smaller side: the probe's distinct values,
// answered by the searched ones in order, when the probe is the shorter.
// Repeats on both sides; a 0 on neither, either or both.
TEST_F(search, integer_table_on_either_side_gives_the_first_index) {
  const size_t sizes[][2] = {{5000, 1000}, {1000, 5000}, {3000, 2999}};
  for (const auto& mn : sizes) {
    for (int zeros = 0; zeros < 4; ++zeros) {
      std::vector<double> l = random_values(mn[0], -300, 900, 61);
      std::vector<double> r = random_values(mn[1], -300, 1200, 67);
      if ((zeros & 1) == 0) std::replace(l.begin(), l.end(), 0.0, 1.0);
      if ((zeros & 2) == 0) std::replace(r.begin(), r.end(), 0.0, 1.0);
      const std::vector<int64_t> want = reference_index(l, r);
      const std::string what = std::to_string(mn[0]) + " searched, " + std::to_string(mn[1]) + " probes, zeros " +
                               std::to_string(zeros);
      {
        test_ws t(1 << 20);
        w = t.w;
        dyadic(iotad, prim::iota, ints(l), ints(r));
        std::vector<int64_t> got = result_ints();
        for (int64_t& g : got) --g;
        EXPECT_EQ(got, want) << what;
      }
      test_ws t(1 << 20);
      w = t.w;
      dyadic(membership, prim::epsilon, ints(r), ints(l));
      std::vector<int64_t> expect;
      for (int64_t i : want) expect.push_back(i < static_cast<int64_t>(l.size()));
      EXPECT_EQ(result_bits(), expect) << what;
    }
  }
}

TEST_F(search, index_of_in_origin_zero_and_errors) {
  set_origin(0);
  dyadic(iotad, prim::iota, ints({3, 1, 4, 1, 5}), ints({1, 5, 9}));
  EXPECT_EQ(result(), "i 1 4 5");
  test_ws t;
  w = t.w;
  EXPECT_EQ(error_of([&] { dyadic(iotad, prim::iota, scalar(ty::integer, 5), scalar(ty::integer, 5)); }), err::rank);
}

// A vector of items, each the pair (v, v mod 3), with one character item
// so that character hashing and matching join in.
node pairs(const std::vector<double>& v, bool with_float) {
  std::vector<node> items;
  for (double x : v) items.push_back(ints({x, static_cast<double>(static_cast<int64_t>(x) % 3)}));
  items.push_back(chars("ab"));
  if (with_float) items.push_back(floats({0.5, 1}));
  return nest(items);
}

// Nested searches hash when the searched array has 100 items or more and
// the probe 70 or more, unless an item is a float array; every way gives
// the pairwise result.
TEST_F(search, nested_hashing_agrees_with_pairwise_matching) {
  for (size_t size : {60, 69, 99, 100, 150}) {
    for (bool with_float : {false, true}) {
      const std::vector<double> l = random_values(size, 0, static_cast<uint32_t>(size / 2 + 1), 23);
      const std::vector<double> r = random_values(size, 0, static_cast<uint32_t>(size), 47);
      std::vector<int64_t> want = reference_index(l, r);
      const int64_t m = static_cast<int64_t>(l.size()) + 1 + with_float;
      for (int64_t& i : want)
        if (i == static_cast<int64_t>(l.size())) i = m;
      want.push_back(l.size());  // 'ab' finds 'ab'
      if (with_float) want.push_back(l.size() + 1);
      test_ws t;
      w = t.w;
      dyadic(iotad, prim::iota, pairs(l, with_float), pairs(r, with_float));
      std::vector<int64_t> got = result_ints();
      for (int64_t& g : got) --g;
      EXPECT_EQ(got, want) << size << (with_float ? " with a float item" : "");

      test_ws t2;
      w = t2.w;
      dyadic(membership, prim::epsilon, pairs(r, with_float), pairs(l, with_float));
      std::vector<int64_t> bits;
      for (int64_t i : want) bits.push_back(i < m);
      EXPECT_EQ(result_bits(), bits) << "membership " << size;
    }
  }
}

TEST_F(search, hashing_joins_boolean_and_integer_items_and_keeps_empty_ones_equal) {
  // Items that match across types: 1 0 (boolean) and 1 0 (integer); ⍬ and
  // an empty boolean vector.
  std::vector<node> l, r;
  for (int i = 0; i < 120; ++i) l.push_back(ints({static_cast<double>(i + 2), 7}));
  l.push_back(bools({1, 0}));
  l.push_back(bools({}));
  for (int i = 0; i < 80; ++i) r.push_back(ints({static_cast<double>(i + 500), 7}));
  r.push_back(ints({1, 0}));
  r.push_back(ints({}));
  dyadic(iotad, prim::iota, nest(l), nest(r));
  const std::vector<int64_t> got = result_ints();
  EXPECT_EQ(got[80], 121);
  EXPECT_EQ(got[81], 122);
  EXPECT_EQ(got[0], 123);
}

TEST_F(search, without_keeps_the_unfound_in_order) {
  struct row {
    const char* what;
    node left, right;
    std::string want;
  };
  const row rows[] = {
      {"1 2 3 4 5~2 4", ints({1, 2, 3, 4, 5}), ints({2, 4}), "i 1 3 5"},
      {"'hello'~'l'", chars("hello"), chars("l"), "c h e o"},
      {"1 2 3~'abc'", ints({1, 2, 3}), chars("abc"), "i 1 2 3"},
      {"5~5", scalar(ty::integer, 5), scalar(ty::integer, 5), "i"},
      {"7~5 (a scalar left)", scalar(ty::integer, 7), scalar(ty::integer, 5), "i 7"},
      {"1 0 1 1~1", bools({1, 0, 1, 1}), bools({1}), "b 0"},
      {"(1 2)(3 4)~⊂3 4", nest({ints({1, 2}), ints({3, 4})}), nest({ints({3, 4})}),
       "(i 1 2)"},
      {"(1 2) 3~⊂1 2 (a simple scalar left)", nest({ints({1, 2}), scalar(ty::integer, 3)}),
       nest({ints({1, 2})}), "i 3"},
      {"(1 2) 3 4~4", nest({ints({1, 2}), scalar(ty::integer, 3), scalar(ty::integer, 4)}), ints({4}),
       "(i 1 2 []i 3)"},
      {"1 2 3~(1 2) 3", ints({1, 2, 3}), nest({ints({1, 2}), scalar(ty::integer, 3)}), "i 1 2"},
      {"1.0 2 3~2.00000000000001", floats({1.0, 2, 3}), floats({2.00000000000001}), "f 1 3"},
      {"1.5 2~1.5000001 (beyond ⎕CT)", floats({1.5, 2}), floats({1.5000001}), "f 1.5 2"},
  };
  for (const row& r : rows) {
    test_ws t;
    w = t.w;
    dyadic(without, prim::not_, r.left, r.right);
    EXPECT_EQ(result(), r.want) << r.what;
    EXPECT_EQ(check_integrity(w), integrity::sound) << r.what;
  }
  test_ws t;
  w = t.w;
  node matrix = ints({1, 2, 3, 4});
  matrix.shape = {2, 2};
  EXPECT_EQ(error_of([&] { dyadic(without, prim::not_, matrix, ints({1})); }), err::rank);
}

// The stable order of the values, as std::stable_sort gives it.
std::vector<int64_t> reference_grade(const std::vector<double>& v, bool down) {
  std::vector<int64_t> z(v.size());
  std::iota(z.begin(), z.end(), 0);
  std::stable_sort(z.begin(), z.end(), [&](int64_t a, int64_t b) { return down ? v[a] > v[b] : v[a] < v[b]; });
  return z;
}

// Short vectors are merge sorted, long ones counted (narrow integer ranges)
// or radix sorted; each gives the stable order both ways.
TEST_F(search, grade_paths_give_the_stable_order) {
  struct data {
    const char* what;
    uint8_t type;
    int64_t lo;
    uint32_t span;
  };
  const data kinds[] = {
      {"narrow integers", ty::integer, -20, 40},
      {"wide integers", ty::integer, -2000000000, 4000000000u},
      {"floats", ty::floating, -1000, 2000},
  };
  for (const data& k : kinds) {
    for (size_t size : {2, 255, 256, 3000}) {
      std::vector<double> v = random_values(size, k.lo, k.span, 77);
      if (k.type == ty::floating)
        for (size_t i = 0; i < v.size(); i += 3) v[i] = v[i] / 8 + (i % 2 ? -0.0 : 0.0);
      for (bool down : {false, true}) {
        test_ws t(1 << 20);
        w = t.w;
        node n{k.type, {static_cast<uint32_t>(size)}, v, {}, {}};
        monadic(down ? graded_monadic : gradeu_monadic, down ? prim::grade_down : prim::grade_up, n);
        std::vector<int64_t> got = result_ints();
        for (int64_t& g : got) --g;
        EXPECT_EQ(got, reference_grade(v, down)) << k.what << " " << size << (down ? " down" : " up");
      }
    }
  }
}

TEST_F(search, grade_of_negative_zero_keeps_positions) {
  monadic(gradeu_monadic, prim::grade_up, floats({0.0, -0.0, -1, 0.0}));
  EXPECT_EQ(result(), "i 3 1 2 4");
}

}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

constexpr uint32_t find_code = 105;

// Character find takes a shift table once the pattern has 3 characters and
// the text 101; every start of an occurrence is marked, overlapping ones too.
TEST_F(search, character_find_marks_every_occurrence_either_way) {
  for (size_t text : {50, 100, 101, 400}) {
    for (const std::string& p : {std::string("ab"), std::string("aba"), std::string("abab"), std::string("bbbbb")}) {
      std::string s;
      uint32_t x = 11;
      for (size_t i = 0; i < text; ++i) s += "ab"[next_random(x) % 4 == 0];
      test_ws t;
      w = t.w;
      dyadic(findd, find_code, chars(p), chars(s));
      const std::vector<int64_t> got = result_bits();
      for (size_t i = 0; i < text; ++i)
        EXPECT_EQ(got[i], s.compare(i, p.size(), p) == 0 ? 1 : 0) << p << " in " << text << " at " << i;
    }
  }
}

}  // namespace
}  // namespace kova::test
