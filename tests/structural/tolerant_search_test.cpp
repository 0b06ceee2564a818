// The bucketed tolerant search gives what the pairwise search gives: the
// first index whose element is tolerantly equal (exactly equal for two
// whole numbers), with its table on either side, at the edges of ⎕CT and
// of the doubles, and on random clustered data.
#include "structural_fixture.h"

#include <cmath>
#include <limits>

#include "structural/index_of.h"
#include "structural/search.h"
#include "structural/tolerant_search.h"

namespace kova::test {
namespace {

uint32_t next_random(uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}

// Element i of e as the pairwise search sees it: of a nested array, only a
// simple scalar item can equal a simple element.
bool element(const elements& e, uint64_t i, elements& one, uint64_t& at) {
  if (e.type != ty::nested) {
    one = e;
    at = i;
    return true;
  }
  const uint8_t* item = sub_item(e.block, i);
  if (!is_simple_scalar(item)) return false;
  one = {item, sub_type(item), sub_data(item), 1};
  at = 0;
  return true;
}

// The pairwise search, element by element.
std::vector<uint32_t> pairwise(const elements& s, const elements& p, ws* w) {
  const tolerance t(w);
  std::vector<uint32_t> z(p.count, static_cast<uint32_t>(s.count));
  for (uint64_t i = 0; i < p.count; ++i) {
    elements b;
    uint64_t bi;
    if (!element(p, i, b, bi)) continue;
    for (uint64_t j = 0; j < s.count; ++j) {
      elements a;
      uint64_t ai;
      if (element(s, j, a, ai) && simple_equal(a, ai, b, bi, t)) {
        z[i] = static_cast<uint32_t>(j);
        break;
      }
    }
  }
  return z;
}

// One side of a search: its values and how they are held. `items` makes a
// nested vector of scalars (whole values as integers, others as floats),
// with a character scalar and a two-element vector mixed in.
enum class held { floats, ints, bools, items };

node side_of(const std::vector<double>& v, held h) {
  switch (h) {
    case held::floats: return {ty::floating, {static_cast<uint32_t>(v.size())}, v, {}, {}};
    case held::ints: return ints(v);
    case held::bools: return {ty::boolean, {static_cast<uint32_t>(v.size())}, v, {}, {}};
    default: {
      std::vector<node> items;
      for (size_t i = 0; i < v.size(); ++i) {
        if (i % 7 == 3) items.push_back(scalar(ty::character, 'a'));
        if (i % 11 == 5) items.push_back(ints({v[i], v[i]}));
        const bool whole = v[i] == std::floor(v[i]) && std::fabs(v[i]) < 2147483648.0 && !std::signbit(v[i]);
        items.push_back(scalar(whole && i % 2 ? ty::integer : ty::floating, v[i]));
      }
      return nest(items);
    }
  }
}

class tolerant_search : public structural_fixture {
 protected:
  void set_ct(double ct) { w->qct = flt80_from_double(ct); }
  // The bucketed search of `probe` in `searched` under ⎕CT `ct`, which must
  // take its table, against the pairwise search.
  void expect_pairwise(double ct, const node& searched, const node& probe, const std::string& what) {
    test_ws fresh(4 << 20);
    w = fresh.w;
    set_ct(ct);
    const uint32_t s_at = push(searched);
    const uint32_t p_at = push(probe);
    const elements s = elements_of(w->at(read_entry(w, s_at).value));
    const elements p = elements_of(w->at(read_entry(w, p_at).value));
    std::vector<uint32_t> got(p.count, 0xDEADBEEF);
    ASSERT_TRUE(search_tolerant(s, p, got.data(), w)) << what;
    EXPECT_EQ(got, pairwise(s, p, w)) << what;
  }
};

// Values around c that sit on either side of each edge of ⎕CT: 1 and 2
// ulps, ⎕CT, ⎕CT and an ulp, 2×⎕CT, half ⎕CT away; its negation; both
// zeros.
std::vector<double> around(double c, double ct) {
  const double inf = std::numeric_limits<double>::infinity();
  auto up = [&](double x, int k) { for (int i = 0; i < k; ++i) x = std::nextafter(x, inf); return x; };
  auto down = [&](double x, int k) { for (int i = 0; i < k; ++i) x = std::nextafter(x, -inf); return x; };
  const double hi = c * (1 + ct), lo = c * (1 - ct);
  return {c, up(c, 1), down(c, 1), up(c, 2), hi, up(hi, 1), down(hi, 1), lo, up(lo, 1), down(lo, 1),
          c * (1 + 2 * ct), c * (1 - 2 * ct), c * (1 + ct / 2), -c, 0.0, -0.0, c / (1 - ct), up(c / (1 - ct), 1)};
}

TEST_F(tolerant_search, agrees_with_pairwise_at_the_edges_of_the_tolerance) {
  struct row {
    const char* what;
    double ct;
    held searched, probe;
    std::vector<double> centers;
  };
  const std::vector<double> floats = {1.0, 1.5, 123456.789, 1e-300, 1e300, 1e308, 2.2250738585072014e-308,
                                      1e-310, 5e-324, 0.1, 7e15};
  const std::vector<double> wholes = {0, 1, 2, 1000000, 2147483647, 2147483648.0, 3e9, 9007199254740992.0,
                                      9007199254740994.0, 4503599627370497.0};
  const row rows[] = {
      {"floats in floats", 1e-13, held::floats, held::floats, floats},
      {"floats in floats, ⎕CT←0", 0, held::floats, held::floats, floats},
      {"floats in floats, ⎕CT←1E¯10", 1e-10, held::floats, held::floats, floats},
      {"floats in floats, ⎕CT←2*¯20", std::ldexp(1.0, -20), held::floats, held::floats, floats},
      {"floats in floats, ⎕CT←0.01", 0.01, held::floats, held::floats, floats},
      {"whole floats past 2*31", 1e-13, held::floats, held::floats, wholes},
      {"floats in integers", 1e-13, held::ints, held::floats, {1, 2, 1000000, 2147483647}},
      {"integers in floats", 1e-13, held::floats, held::ints, {1, 2, 1000000, 2147483647}},
      {"integers in floats, ⎕CT←1E¯9", 1e-9, held::floats, held::ints, {1, 1000000, 2147483647}},
      {"integers in floats, ⎕CT←0", 0, held::floats, held::ints, {1, 1000000, 2147483647}},
      {"booleans in floats", 1e-13, held::floats, held::bools, {1}},
      {"floats in booleans", 1e-13, held::bools, held::floats, {1}},
      {"floats in mixed items", 1e-13, held::items, held::floats, wholes},
      {"mixed items in floats", 1e-13, held::floats, held::items, wholes},
      {"integers in mixed items, ⎕CT←1E¯9", 1e-9, held::items, held::ints, {1, 1000000, 2147483647}},
      {"mixed items in integers", 1e-13, held::ints, held::items, {1, 2, 1000000}},
  };
  for (const row& r : rows) {
    for (double c : r.centers) {
      std::vector<double> values = around(c, r.ct);
      if (r.searched == held::ints || r.probe == held::ints || r.searched == held::bools || r.probe == held::bools) {
        // Whole numbers of one side stay whole and in range: the others
        // differ from them by the tolerance.
        for (double& v : values) v = std::fabs(v) < 2147483648.0 ? v : c;
      }
      auto as = [&](held h, std::vector<double> v) {
        if (h == held::ints) for (double& x : v) x = std::round(x);
        if (h == held::bools) for (double& x : v) x = x != 0;
        return side_of(v, h);
      };
      // Twice over with the second copy reversed, so that repeats keep
      // their first index; the other side once, reordered.
      std::vector<double> twice(values);
      twice.insert(twice.end(), values.rbegin(), values.rend());
      std::vector<double> once(values);
      std::rotate(once.begin(), once.begin() + 5, once.end());
      const std::string what = std::string(r.what) + " around " + std::to_string(c);
      // The table on the searched side, then on the probe's.
      expect_pairwise(r.ct, as(r.searched, once), as(r.probe, twice), what + ", probe longer");
      expect_pairwise(r.ct, as(r.searched, twice), as(r.probe, once), what + ", searched longer");
    }
  }
}

// Clustered random data: values a few ulps or about ⎕CT apart around a
// handful of centers, random ⎕CT, sizes and sides.
TEST_F(tolerant_search, agrees_with_pairwise_on_random_clusters) {
  uint32_t x = 2024;
  const double cts[] = {1e-13, 0, 1e-10, 1e-14, 3e-7};
  for (int round = 0; round < 120; ++round) {
    const double ct = cts[next_random(x) % 5];
    std::vector<double> centers;
    for (int k = 0; k < 6; ++k) {
      const double mag = std::ldexp(1.0 + (next_random(x) % 1000) / 1000.0, static_cast<int>(next_random(x) % 80) - 40);
      centers.push_back(next_random(x) % 4 == 0 ? -mag : mag);
    }
    centers.push_back(0);
    auto value = [&]() {
      const double c = centers[next_random(x) % centers.size()];
      switch (next_random(x) % 4) {
        case 0: return c;
        case 1: {
          double v = c;
          for (uint32_t k = next_random(x) % 8; k > 0; --k) v = std::nextafter(v, next_random(x) % 2 ? 1e308 : -1e308);
          return v;
        }
        case 2: return c * (1 + ct * ((next_random(x) % 41) / 10.0 - 2));
        default: return c == 0 ? -0.0 : c * (1 + std::ldexp(static_cast<double>(next_random(x) % 64) - 32, -50));
      }
    };
    const size_t m = 17 + next_random(x) % 400, n = 17 + next_random(x) % 400;
    std::vector<double> s(m), p(n);
    for (double& v : s) v = value();
    for (double& v : p) v = value();
    const bool nested_side = next_random(x) % 4 == 0;
    const bool probe_nested = nested_side && next_random(x) % 2;
    expect_pairwise(ct, side_of(s, nested_side && !probe_nested ? held::items : held::floats),
                    side_of(p, probe_nested ? held::items : held::floats),
                    "round " + std::to_string(round) + ", ⎕CT " + std::to_string(ct));
  }
}

// A value that is not finite, met part way through either side with the
// table on either side, after some results are written: the search is
// still the pairwise one's.
TEST_F(tolerant_search, a_value_not_finite_part_way_leaves_the_whole_search_pairwise) {
  std::vector<double> longer, shorter;
  for (int i = 0; i < 300; ++i) longer.push_back(i / 7.0);
  for (int i = 0; i < 200; ++i) shorter.push_back(i % 3 == 0 ? i / 7.0 * (1 + 1e-14) : i / 7.0 + 0.5);
  const double inf = std::numeric_limits<double>::infinity();
  for (bool searched_longer : {true, false}) {
    for (bool in_searched : {true, false}) {
      for (size_t at : {size_t{0}, size_t{150}, size_t{199}}) {
        std::vector<double> sv = searched_longer ? longer : shorter, pv = searched_longer ? shorter : longer;
        (in_searched ? sv : pv)[at] = at % 2 ? inf : -inf;
        test_ws fresh(4 << 20);
        w = fresh.w;
        set_ct(1e-13);
        const uint32_t s_at = push(side_of(sv, held::floats));
        const uint32_t p_at = push(side_of(pv, held::floats));
        const elements s = elements_of(w->at(read_entry(w, s_at).value));
        const elements p = elements_of(w->at(read_entry(w, p_at).value));
        std::vector<uint32_t> got(p.count, 0xDEADBEEF);
        search_elements(s, p, got.data(), false, w);
        EXPECT_EQ(got, pairwise(s, p, w)) << (searched_longer ? "searched longer" : "probe longer")
                                          << (in_searched ? ", in the searched" : ", in the probe") << " at " << at;
      }
    }
  }
}

// Through the primitives: the table's path and the pairwise one give the
// same answers, in origin 0 and 1; infinities and a wide ⎕CT leave the
// search to the pairwise path.
TEST_F(tolerant_search, index_of_and_membership_take_it_and_leave_it_alike) {
  std::vector<double> l, r;
  for (int i = 0; i < 300; ++i) l.push_back(i / 7.0);
  for (int i = 0; i < 200; ++i) r.push_back(i % 3 == 0 ? i / 7.0 * (1 + 1e-14) : i / 7.0 + 0.5);
  for (double ct : {1e-13, 0.0, 0.5}) {
    for (bool infinite : {false, true}) {
      std::vector<double> rr(r);
      if (infinite) rr[7] = std::numeric_limits<double>::infinity();
      std::vector<uint32_t> want;
      {
        test_ws t(1 << 20);
        w = t.w;
        set_ct(ct);
        const uint32_t l_at = push(side_of(l, held::floats));
        const uint32_t r_at = push(side_of(rr, held::floats));
        want = pairwise(elements_of(w->at(read_entry(w, l_at).value)), elements_of(w->at(read_entry(w, r_at).value)), w);
      }
      const std::string what = "⎕CT " + std::to_string(ct) + (infinite ? " with an infinity" : "");
      for (uint16_t io : {0, 1}) {
        test_ws t(1 << 20);
        w = t.w;
        set_ct(ct);
        set_origin(io);
        dyadic(iotad, prim::iota, side_of(l, held::floats), side_of(rr, held::floats));
        const uint32_t b = result_block();
        for (size_t i = 0; i < rr.size(); ++i)
          EXPECT_EQ(rdi32(w->at(arr_data(w, b) + 4 * i)), static_cast<int32_t>(want[i] + io)) << what << ", " << i;
      }
      test_ws t(1 << 20);
      w = t.w;
      set_ct(ct);
      dyadic(membership, prim::epsilon, side_of(rr, held::floats), side_of(l, held::floats));
      const uint32_t b = result_block();
      for (size_t i = 0; i < rr.size(); ++i)
        EXPECT_EQ((rd32(w->at(arr_data(w, b) + 4 * (i / 32))) >> (31 - i % 32)) & 1, want[i] < l.size() ? 1u : 0u)
            << what << ", " << i;
    }
  }
}

}  // namespace
}  // namespace kova::test
