// Matrix divide on systems whose answers are known another way: a
// least-squares fit against its normal equations, the inverse against the
// identity, on the double-precision path and on the extended one.
#include "../structural/structural_fixture.h"

#include <cmath>
#include <random>

#include "scalar/matrix_divide.h"

namespace kova::test {
namespace {

class matrix_divide : public structural_fixture {
 public:
  std::vector<double> solve(const node& b, const node& a) {
    dyadic(domdy, prim::domino, b, a);
    return read_result();
  }
  std::vector<double> inverse(const node& a) {
    monadic(domino_monadic, prim::domino, a);
    return read_result();
  }

 private:
  std::vector<double> read_result() {
    const uint32_t z = result_block();
    EXPECT_EQ(*w->at(z + 8), ty::floating);
    uint32_t count = 1;
    for (uint32_t i = 0; i < arr_rank(w, z); ++i) count *= rd32(w->at(z + arr::shape + 4 * i));
    std::vector<double> v(count);
    for (uint32_t i = 0; i < count; ++i) v[i] = rdf64(w->at(arr_data(w, z) + 8 * i));
    return v;
  }
};

node floats(uint32_t rows, uint32_t cols, const std::vector<double>& v) {
  node n{ty::floating, {rows, cols}, v, {}, {}};
  if (cols == 0) n.shape = {rows};
  return n;
}

// Solves the small symmetric system g x = r by elimination in long double.
std::vector<double> solve_small(std::vector<long double> g, std::vector<long double> r, size_t n) {
  for (size_t k = 0; k < n; ++k)
    for (size_t i = k + 1; i < n; ++i) {
      const long double f = g[i * n + k] / g[k * n + k];
      for (size_t j = k; j < n; ++j) g[i * n + j] -= f * g[k * n + j];
      r[i] -= f * r[k];
    }
  std::vector<double> x(n);
  for (size_t i = n; i-- > 0;) {
    long double t = r[i];
    for (size_t j = i + 1; j < n; ++j) t -= g[i * n + j] * x[j];
    x[i] = static_cast<double>(t / g[i * n + i]);
  }
  return x;
}

TEST_F(matrix_divide, LeastSquaresFitAgreesWithTheNormalEquations) {
  constexpr size_t m = 10, n = 3;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5, 5);
  std::vector<double> a(m * n), b(m);
  for (double& x : a) x = u(rng);
  for (double& x : b) x = u(rng);
  std::vector<long double> g(n * n, 0), r(n, 0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < m; ++k) g[i * n + j] += static_cast<long double>(a[k * n + i]) * a[k * n + j];
    for (size_t k = 0; k < m; ++k) r[i] += static_cast<long double>(a[k * n + i]) * b[k];
  }
  const std::vector<double> want = solve_small(g, r, n);
  const std::vector<double> got = solve(floats(m, 0, b), floats(m, n, a));
  ASSERT_EQ(got.size(), n);
  for (size_t i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], 1e-10) << i;
}

// The inverse times the matrix is the identity: a square matrix (the
// double-precision path) and a tall one (the extended path's left inverse).
TEST_F(matrix_divide, InverseTimesMatrixIsTheIdentity) {
  struct shape_case { size_t m, n; };
  for (const shape_case c : {shape_case{6, 6}, shape_case{8, 5}}) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-3, 3);
    std::vector<double> a(c.m * c.n);
    for (double& x : a) x = u(rng);
    const std::vector<double> inv = inverse(floats(static_cast<uint32_t>(c.m), static_cast<uint32_t>(c.n), a));
    ASSERT_EQ(inv.size(), c.n * c.m);
    for (size_t i = 0; i < c.n; ++i)
      for (size_t j = 0; j < c.n; ++j) {
        double s = 0;
        for (size_t k = 0; k < c.m; ++k) s += inv[i * c.m + k] * a[k * c.n + j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << c.m << "x" << c.n << " " << i << "," << j;
      }
  }
}

}  // namespace
}  // namespace kova::test
