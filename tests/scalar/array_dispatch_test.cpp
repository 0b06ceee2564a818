// The array dispatch: empty arguments, the element-path switch, the zero
// function over every type pair, the attention countdown of the element
// loops, and impossible codes.

#include "scalar/array_dispatch.h"

#include <gtest/gtest.h>

#include <functional>

#include "scalar/dyadic_loops.h"
#include "support/scalar_call.h"

namespace kova::test {
namespace {

class array_dispatch : public scalar_call {};

TEST_F(array_dispatch, empty_arguments_return_at_once) {
  // '' = ⍳0 and '' + ⍳0: no character check, an empty result.
  for (uint32_t p : {prim::equal, prim::plus, prim::and_}) {
    const uint32_t z = dyadic(p, chars(""), ints({}));
    EXPECT_EQ(count_of(z), 0u);
    EXPECT_EQ(redos, 0);
  }
  EXPECT_EQ(count_of(monadic(prim::not_, floats({}))), 0u);
}

TEST_F(array_dispatch, zero_function_over_every_type_pair) {
  const uint32_t args[] = {bools({1, 0, 1}), ints({5, -6, 7}), floats({1.5, 2, -3}), chars("abc")};
  for (uint32_t l : args)
    for (uint32_t r : args) {
      const uint32_t z = dyadic(prim::zero, l, r);
      std::vector<double> got;
      if (type_of(z) == ty::integer) for (int32_t v : int_values(z)) got.push_back(v);
      else got = float_values(z);
      EXPECT_EQ(got, (std::vector<double>{0, 0, 0})) << int(type_of(l)) << " " << int(type_of(r));
    }
  for (uint32_t a : {args[0], args[1], args[2]}) {
    const uint32_t z = monadic(prim::zero, a);
    ASSERT_EQ(type_of(z), ty::integer);
    EXPECT_EQ(int_values(z), (std::vector<int32_t>{0, 0, 0}));
  }
}

TEST_F(array_dispatch, slow_path_bit_goes_element_by_element) {
  // The bit (set for object references) sends a call that has a loop to
  // the element kernels.
  const uint32_t a = ints({1, 2, 3}), b = ints({3, 2, 1});
  EXPECT_EQ(bits(dyadic(prim::equal, a, b, true)), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(int_values(dyadic(prim::plus, a, b, true)), (std::vector<int32_t>{4, 4, 4}));
}

// Character = and ≠ pack a word of results at a time: every length around
// the word size and each side as a single character, against the pairs.
TEST_F(array_dispatch, character_comparisons_pack_whole_words) {
  for (uint32_t n : {1u, 31u, 32u, 33u, 64u, 100u, 1000u}) {
    std::string l(n, 'a'), r(n, 'a');
    for (uint32_t i = 0; i < n; ++i) {
      l[i] = static_cast<char>('a' + (i * 7919) % 3);
      r[i] = static_cast<char>('a' + (i * 104729) % 2);
    }
    for (int pattern = 0; pattern < 3; ++pattern) {
      const std::string ls = pattern == 1 ? l.substr(0, 1) : l, rs = pattern == 2 ? r.substr(0, 1) : r;
      for (uint32_t p : {prim::equal, prim::not_equal}) {
        const std::vector<int> got = bits(dyadic(p, chars(ls), chars(rs)));
        ASSERT_EQ(got.size(), n);
        for (uint32_t i = 0; i < n; ++i) {
          const bool same = ls[ls.size() == 1 ? 0 : i] == rs[rs.size() == 1 ? 0 : i];
          EXPECT_EQ(got[i], (p == prim::equal) == same) << "n=" << n << " i=" << i << " pattern " << pattern;
        }
      }
    }
  }
}

TEST_F(array_dispatch, element_loops_step_the_attention_countdown) {
  constexpr uint32_t n = 2 * 65536 + 5;  // three poll points
  const std::string s(n, 'x');
  const uint32_t c = chars(s), d = chars(s);
  std::vector<double> f(n, 0.5);
  const uint32_t fs = floats(f);
  struct run { const char* what; std::function<void()> call; };
  const run runs[] = {
      {"characters", [&] { dyadic(prim::equal, c, d); }},
      {"tolerant comparison", [&] { dyadic(prim::less, fs, int_scalar(1)); }},
      {"floor", [&] { monadic(prim::floor, fs); }},
  };
  for (const run& r : runs) {
    w->attn_count = 100;
    r.call();
    EXPECT_EQ(w->attn_count, 97) << r.what;
    w->attn_count = 1;
    w->attn_reload = 50;
    r.call();
    // The count ran out at the first poll point and was reloaded there.
    EXPECT_EQ(w->attn_count, 49) << r.what;
  }
  // The word loops do not poll.
  w->attn_count = 100;
  const std::vector<int> bits_n(n, 1);
  dyadic(prim::and_, bools(bits_n), bools(bits_n));
  EXPECT_EQ(w->attn_count, 100);
}

TEST_F(array_dispatch, loops_without_a_poll_of_their_own_are_polled_in_pieces) {
  constexpr uint32_t n = 65536 + 5;  // two poll points
  const uint32_t fs = floats(std::vector<double>(n, 0.5));
  const uint32_t is = ints(std::vector<int32_t>(n, 3));
  const uint32_t bs = bools(std::vector<int>(n, 1));
  struct run { const char* what; std::function<void()> call; };
  const run runs[] = {
      {"exponential", [&] { monadic(prim::power, fs); }},
      {"pi times", [&] { monadic(prim::circle, fs); }},
      {"integer negation", [&] { monadic(prim::minus, is); }},
      {"boolean to float", [&] { monadic(prim::power, bs); }},
      {"float vectors", [&] { dyadic(prim::plus, fs, fs); }},
      {"float vector and integer", [&] { dyadic(prim::times, fs, int_scalar(2)); }},
      {"element by element", [&] { dyadic(prim::plus, is, is, true); }},
  };
  for (const run& r : runs) {
    w->attn_count = 100;
    r.call();
    EXPECT_EQ(w->attn_count, 98) << r.what;
  }
}

TEST_F(array_dispatch, impossible_codes_are_system_errors) {
  // A word loop asked for a function without a word operation, and a code
  // that no table holds.
  uint8_t* r = w->at(2000);
  uint8_t* l = w->at(2100);
  uint8_t* rt = w->at(2200);
  EXPECT_THROW(xdybbb(0, 4 * prim::plus, &r, &l, &rt, 4, 4, 3, w), system_error);
  clear_ws(w);
  r = w->at(2000), l = w->at(2100), rt = w->at(2200);
  EXPECT_THROW(xdyiii(0, 4 * prim::equal, &r, &l, &rt, 4, 4, 3, w), system_error);
}

}  // namespace
}  // namespace kova::test
