/*
 * Applies monadic scalar primitives to runs of booleans, integers or doubles, and reduces integer
 * and float arrays along an axis. Where the primitive matters, the offset is turned into a table
 * entry that selects a small function, which then runs inside integer_map, from_bits or reduce, or
 * in a loop of the function's own. The monadic loops work on local pointers and move the caller's
 * only once the run is complete. Reductions leave their pointers alone and record their progress
 * in the workspace's count word instead.
 */
#include "scalar/monadic_loops.h"

#include <climits>
#include <cmath>
#include <functional>

#include "core/values.h"
#include "scalar/loop_support.h"

namespace kova {

using namespace loops;

namespace {

// Stores f(element) for count integer elements; f returns false when the
// result does not fit.
template <class F>
int32_t integer_map(F f, uint8_t** res, uint8_t** arg, uint32_t step, uint32_t count) {
  // Works on copies of both pointers, so a return with int_overflow leaves the caller's where they
  // were, although the elements before the failing one have already been stored.
  uint8_t* z = *res;
  const uint8_t* a = *arg;
  for (uint32_t i = 0; i < count; ++i) {
    int32_t v = load_int(a);
    if (!f(v)) return int_overflow;
    store_int(z, v);
    z += 4;
    a += step;
  }
  *res = z;
  *arg = const_cast<uint8_t*>(a);
  return 0;
}

// Stores g(bit) for count boolean elements into 4- or 8-byte elements.
template <class T, class G>
void from_bits(G g, uint8_t** res, uint8_t** arg, uint32_t step, uint32_t count) {
  // A step of 0 means one item serves the whole run; the reader is told so, and the argument
  // pointer is then not moved at the end.
  bit_reader r(*arg, step == 0);
  uint8_t* z = *res;
  for (uint32_t i = 0; i < count; ++i) {
    const T v = g(r.next());
    std::memcpy(z, &v, sizeof v);
    z += sizeof v;
  }
  *res = z;
  if (step) *arg = const_cast<uint8_t*>(r.p);
}

// Reduction skeleton: op(e, acc) leaves e f acc in acc and returns 0, or a
// non-zero code that ends the loop; finish(acc) is the result of a cell of
// more than one item.
template <class T, class Op, class Finish = std::identity>
int32_t reduce(Op op, uint32_t skip, uint32_t inner, uint32_t n, uint32_t stride, uint8_t* res,
               const uint8_t* arg, ws* w, Finish finish = {}) {
  // Each cell is reduced from the right: acc starts as its last item and q walks back by the
  // stride, so e is the left operand. For 9 - 4 - 3, acc goes from 3 to 4 - 3 = 1 and then to 9 -
  // 1 = 8.
  constexpr uint32_t size = sizeof(T);
  uint32_t count = rd32(w->at(rsl::count));
  // Adding the skip puts p on the last item of the first cell. Shape 2 3 4 reduced along its
  // middle axis has n = 3, stride 4 and skip 8, so the first four cells start at elements 8 to 11.
  const uint8_t* p = arg + size * uint64_t{skip};
  uint32_t in_block = inner;
  const uint64_t back = size * uint64_t{stride};
  while (count != 0) {
    T acc;
    std::memcpy(&acc, p, size);
    const uint8_t* q = p;
    for (uint32_t k = 1; k < n; ++k) {
      q -= back;
      T e;
      std::memcpy(&e, q, size);
      if (const int32_t rc = op(e, acc)) {
        // The failing cell is still included in the count, as no result has been stored for it.
        wr32(w->at(rsl::count), count);
        return rc;
      }
    }
    // A cell of one item is that item unchanged: neither op nor finish sees it.
    if (n > 1) acc = finish(acc);
    std::memcpy(res, &acc, size);
    res += size;
    --count;
    // After a block of stride cells, p has to pass over the earlier rows of the next block. With
    // shape 2 3 4, p at element 11 gains 8 here and 1 below, giving 20, where the last row of the
    // second block begins.
    if (--in_block == 0) {
      if (count == 0) break;
      p += size * uint64_t{skip};
      in_block = stride;
    }
    p += size;
  }
  wr32(w->at(rsl::count), 0);
  return 0;
}

}  // namespace

int32_t xmnbb(uint32_t, uint32_t, uint8_t** res, uint8_t** arg, uint32_t, uint32_t count, ws*) {
  const uint32_t n = words_for(count);
  uint8_t* z = *res;
  const uint8_t* a = *arg;
  // Whole words are inverted, so bits beyond count in the last word change too and carry no
  // meaning.
  for (uint32_t i = 0; i < n; ++i) store_word(z + 4 * i, ~load_word(a + 4 * i));
  *res += 4 * n;
  *arg += 4 * n;
  return 0;
}

int32_t xmnbi(uint32_t, uint32_t offset, uint8_t** res, uint8_t** arg, uint32_t step, uint32_t count, ws* w) {
  // The offset is four times the primitive code, hence the division. With only 0 and 1 as input no
  // result can overflow, so several primitives share the plain copy, and the factorial is 1 for
  // both values.
  switch (_prims_scalar_monadic_i_i[offset / 4]) {
    case eop::sfillfim:
      from_bits<int32_t>([](uint32_t) { return 0; }, res, arg, step, count);
      return 0;
    case eop::multfm: case eop::plusmf: case eop::maxfm: case eop::minfm: case eop::resfm:
      from_bits<int32_t>([](uint32_t b) { return static_cast<int32_t>(b); }, res, arg, step, count);
      return 0;
    case eop::minusfm:
      from_bits<int32_t>([](uint32_t b) { return -static_cast<int32_t>(b); }, res, arg, step, count);
      return 0;
    case eop::factfm:
      from_bits<int32_t>([](uint32_t) { return 1; }, res, arg, step, count);
      return 0;
    case eop::fast_roll:
      from_bits<int32_t>([w](uint32_t b) {
        int32_t x = static_cast<int32_t>(b);
        fast_roll(&x, w);
        return x;
      }, res, arg, step, count);
      return 0;
    default:
      return -1;
  }
}

int32_t xmnxb(uint32_t, uint32_t, uint8_t** res, uint8_t** arg, uint32_t step, uint32_t count, ws* w) {
  const uint8_t type = w->right.type;
  // The element type comes from the right argument's cursor, not from the parameters; booleans
  // need no checking and go to the word loop.
  if (type == ty::boolean) return xmnbb(0, 0, res, arg, step, count, w);
  if (type != ty::integer && type != ty::floating) return -1;
  uint8_t* z = *res;
  const uint8_t* a = *arg;
  for (uint32_t left = count; left > 0;) {
    const uint32_t k = left < 32 ? left : 32;
    uint32_t v = 0;
    if (type == ty::integer) {
      for (uint32_t i = 0; i < k; ++i, a += step) {
        const int32_t x = load_int(a);
        // Any bit above the lowest, the sign included, marks a value other than 0 or 1.
        if (x & ~1) domner(w);
        v = (v << 1) | static_cast<uint32_t>(x);
      }
    } else {
      for (uint32_t i = 0; i < k; ++i, a += step) {
        const double x = load_double(a);
        // The comparison is exact: a value merely close to 0 or 1 is refused, and so is a NaN,
        // while negative zero counts as 0.
        if (x != 0.0 && x != 1.0) domner(w);
        v = (v << 1) | (x != 0.0 ? 1u : 0u);
      }
    }
    // The first element belongs in the highest bit, so a short last group is shifted up. Elements
    // 1 0 1 give v = 5, shifted by 29 to A0000000 and inverted to 5FFFFFFF, whose top three bits
    // are 0 1 0. Here k is at least 1, which keeps the shift below 32.
    store_word(z, ~(v << (32 - k)));
    z += 4;
    left -= k;
  }
  *res = z;
  *arg = const_cast<uint8_t*>(a);
  return 0;
}

int32_t xmnii(uint32_t, uint32_t offset, uint8_t** res, uint8_t** arg, uint32_t step, uint32_t count, ws* w) {
  switch (_prims_scalar_monadic_i_i[offset / 4]) {
    case eop::sfillfim: return integer_map([](int32_t& v) { v = 0; return true; }, res, arg, step, count);
    case eop::multfm: return integer_map([](int32_t& v) { v = (v > 0) - (v < 0); return true; }, res, arg, step, count);
    case eop::plusmf: case eop::maxfm: case eop::minfm: return integer_map([](int32_t&) { return true; }, res, arg, step, count);
    case eop::minusfm:
      return integer_map([](int32_t& v) {
        // -2147483648 has no positive counterpart in 32 bits, so negating it is reported as an
        // overflow; the magnitude below has the same limit.
        if (v == INT32_MIN) return false;
        v = -v;
        return true;
      }, res, arg, step, count);
    case eop::resfm:
      return integer_map([](int32_t& v) {
        if (v == INT32_MIN) return false;
        v = v < 0 ? -v : v;
        return true;
      }, res, arg, step, count);
    // A non-zero code from factfm is passed on as an overflow.
    case eop::factfm: return integer_map([w](int32_t& v) { return factfm(&v, w) == 0; }, res, arg, step, count);
    case eop::fast_roll: return integer_map([w](int32_t& v) { fast_roll(&v, w); return true; }, res, arg, step, count);
    default: return -1;
  }
}

int32_t xmnbf(uint32_t, uint32_t offset, uint8_t** res, uint8_t** arg, uint32_t step, uint32_t count, ws* w) {
  double (*kernel)(double, ws*) = nullptr;
  switch (_prims_scalar_monadic_f_f[offset / 4]) {
    case eop::zero_f_f:
      from_bits<double>([](uint32_t) { return 0.0; }, res, arg, step, count);
      return 0;
    case eop::signum_f_f: case eop::copy_f_f: case eop::minffm: case eop::maxffm: case eop::magnitude_f_f:
      from_bits<double>([](uint32_t b) { return b ? 1.0 : 0.0; }, res, arg, step, count);
      return 0;
    case eop::negate_f_f:
      from_bits<double>([](uint32_t b) { return b ? -1.0 : 0.0; }, res, arg, step, count);
      return 0;
    case eop::reciprocal_f_f:
      from_bits<double>([w](uint32_t b) {
        // The reciprocal of 1 is 1.0, so a 0 bit is the only case that needs attention.
        if (!b) domner(w);
        return 1.0;
      }, res, arg, step, count);
      return 0;
    case eop::logffm: kernel = logffm; break;
    case eop::starffm: kernel = starffm; break;
    case eop::circlffm: kernel = circlffm; break;
    default: return -1;
  }
  // The kernel is applied to 0.0 and 1.0 once each, when that value first occurs.
  double value[2];
  // Filled on demand, so that a kernel which rejects 0.0 or 1.0 raises its error only if that
  // value really occurs in the argument.
  bool known[2] = {false, false};
  from_bits<double>([&](uint32_t b) {
    if (!known[b]) {
      value[b] = checked(kernel(b ? 1.0 : 0.0, w), w);
      known[b] = true;
    }
    return value[b];
  }, res, arg, step, count);
  return 0;
}

int32_t xmnfi(uint32_t, uint32_t offset, uint8_t** res, uint8_t** arg, uint32_t step, uint32_t count, ws* w) {
  double (*round)(double, ws*);
  switch (_prims_scalar_monadic_f_f[offset / 4]) {
    case eop::minffm: round = minffm; break;
    case eop::maxffm: round = maxffm; break;
    // A null round selects the sign branch in the loop, whose result always fits.
    case eop::signum_f_f: round = nullptr; break;
    default: return -1;
  }
  uint8_t* z = *res;
  const uint8_t* a = *arg;
  element_poll poll(count);
  for (uint32_t i = 0; i < count; ++i, a += step, z += 4) {
    poll.step(w);
    const double x = load_double(a);
    int32_t v;
    if (round) {
      const double r = round(x, w);
      // Written as a negated range test so that a NaN fails it too. The test must come before the
      // cast, which is undefined for a double outside the int32 range; 3e9, for instance, returns
      // int_overflow.
      if (!(r >= -2147483648.0 && r <= 2147483647.0) || r != std::trunc(r)) return int_overflow;
      v = static_cast<int32_t>(r);
    } else {
      v = (x > 0) - (x < 0);
    }
    store_int(z, v);
  }
  *res = z;
  *arg = const_cast<uint8_t*>(a);
  return 0;
}

int32_t xrdii(uint32_t skip, uint32_t inner, uint32_t n, uint32_t stride, uint32_t offset, uint8_t* res,
              const uint8_t* arg, ws* w) {
  const uint32_t code = _prims_scalar_dyadic_i_ii[offset / 4];
  switch (code) {
    case eop::multfd:
      // int_step puts the new value in acc and reports overflow by a non-zero return, which ends
      // the reduction.
      return reduce<int32_t>([](int32_t e, int32_t& acc) { return int_step<int_op::times>(e, acc, acc) ? int_overflow : 0; },
                             skip, inner, n, stride, res, arg, w);
    case eop::plusdf:
      return reduce<int32_t>([](int32_t e, int32_t& acc) { return int_step<int_op::plus>(e, acc, acc) ? int_overflow : 0; },
                             skip, inner, n, stride, res, arg, w);
    case eop::maxfd:
      return reduce<int32_t>([](int32_t e, int32_t& acc) { acc = e > acc ? e : acc; return 0; },
                             skip, inner, n, stride, res, arg, w);
    case eop::minfd:
      return reduce<int32_t>([](int32_t e, int32_t& acc) { acc = e < acc ? e : acc; return 0; },
                             skip, inner, n, stride, res, arg, w);
    case eop::sfillfi: case eop::minusf: case eop::resfd: case eop::starfd: case eop::factfd: {
      int_kernel* k = find_integer_kernel(code);
      return reduce<int32_t>([k, w](int32_t e, int32_t& acc) {
        // The kernel leaves its result in its left operand, so e is copied to acc to become the
        // right operand of the next step.
        const uint32_t rc = k(&e, acc, w);
        acc = e;
        return static_cast<int32_t>(rc);
      }, skip, inner, n, stride, res, arg, w);
    }
    default:
      return -1;
  }
}

int32_t xrdff(uint32_t skip, uint32_t inner, uint32_t n, uint32_t stride, uint32_t offset, uint8_t* res,
              const uint8_t* arg, ws* w) {
  double (*kernel)(double, double, ws*) = nullptr;
  auto run = [&](auto f) {
    return reduce<double>([f, w](double e, double& acc) {
      // Every step is checked, not just the cell's final value; the sum below is the exception.
      acc = checked(f(e, acc), w);
      return 0;
    }, skip, inner, n, stride, res, arg, w);
  };
  switch (_prims_scalar_dyadic_f_ff[offset / 4]) {
    case eop::zero_f_ff: return run([](double, double) { return 0.0; });
    case eop::product_f_ff: return run([](double e, double a) { return e * a; });
    case eop::sum_f_ff:
      // Checked once a cell: a sum that leaves the finite doubles never comes back, and
      // a negative zero on the way changes no later sum.
      return reduce<double>([](double e, double& acc) {
        acc = e + acc;
        return 0;
      }, skip, inner, n, stride, res, arg, w, [w](double acc) { return checked(acc, w); });
    case eop::difference_f_ff: return run([](double e, double a) { return e - a; });
    case eop::smaller_f_ff: return run([](double e, double a) { return e < a ? e : a; });
    case eop::larger_f_ff: return run([](double e, double a) { return e > a ? e : a; });
    case eop::quotient_f_ff:
      return run([w](double e, double a) {
        // 0 divided by 0 is 1 here; any other value divided by 0 is a DOMAIN ERROR.
        if (a == 0) {
          if (e != 0) domner(w);
          return 1.0;
        }
        return e / a;
      });
    case eop::logffd: kernel = logffd; break;
    case eop::starffd: kernel = starffd; break;
    case eop::resffd: kernel = resffd; break;
    case eop::circlffd: kernel = circlffd; break;
    default: return -1;
  }
  // Only the cases that set kernel reach this line; the others have already returned.
  return run([kernel, w](double e, double a) { return kernel(e, a, w); });
}

}  // namespace kova
