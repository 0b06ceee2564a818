// Float-result loops.
#include "scalar/float_loops.h"

#include <type_traits>

#include "core/runtime_helpers.h"
#include "scalar/dispatch.h"
#include "scalar/loop_support.h"

namespace kova {

using namespace loops;

namespace {

// --- The element loop ----------------------------------------------------------

template <class Op, class L, class R>
void element_run(L& l, R& r, uint8_t*& res, uint32_t n, ws* w) {
  uint8_t* z = res;
  for (uint32_t i = 0; i < n; ++i) {
    const double a = l.next();
    const double b = r.next();
    store_double(z, float_result(Op::f(a, b, w), w));
    z += 8;
  }
  res = z;
}

// The attention countdown is stepped before the elements whose number of
// elements still to come, less one, has its low 16 bits zero: the last one
// and every 65536th before it. The elements between two polls run without a
// test.
template <class Op, class L, class R>
void element_loop(L& l, R& r, uint8_t*& res, uint32_t count, ws* w) {
  const uint32_t before = (count - 1) & 0xFFFF;
  element_run<Op>(l, r, res, before, w);
  for (uint32_t left = count - before; left > 0;) {
    attention_tick(w);
    const uint32_t k = left < 65536 ? left : 65536;
    element_run<Op>(l, r, res, k, w);
    left -= k;
  }
}

template <class L, class R>
int32_t element_path(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
                     uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  if (count == 0) return 0;
  L l(*left, lstep, (flags & left_single) != 0);
  R r(*right, rstep, (flags & right_single) != 0);
  const int32_t rc = float_op::with_dyadic(_prims_scalar_dyadic_f_ff[offset / 4 & 127], [&](auto op) {
    element_loop<decltype(op)>(l, r, *res, count, w);
    return 0;
  });
  if (rc == 0) {
    *left = l.end();
    *right = r.end();
  }
  return rc;
}

// The whole-vector kernel of an id of _prims_superopt_f_ff over two double
// arguments, given the elements between two polls at a time.
int32_t whole_vector(uint32_t id, uint8_t** res, uint8_t** left, uint8_t** right, uint32_t lstep, uint32_t rstep,
                     uint32_t count, ws* w) {
  const f_ff_loop kernel = f_ff_loop_for(id);
  if (!kernel) _tmk_flow_error_trap(w);
  double* z = reinterpret_cast<double*>(*res);
  const double* a = reinterpret_cast<const double*>(*left);
  const double* b = reinterpret_cast<const double*>(*right);
  in_polled_pieces(count, w, [&](uint32_t k) {
    kernel(&z, &a, &b, static_cast<int32_t>(lstep), static_cast<int32_t>(rstep), k, w);
    return 0;
  });
  *res = reinterpret_cast<uint8_t*>(z);
  *left = reinterpret_cast<uint8_t*>(const_cast<double*>(a));
  *right = reinterpret_cast<uint8_t*>(const_cast<double*>(b));
  return 0;
}

// A single integer converted once into a local double, for the kernels.
// The caller's pointer to the integer is left where it was.
int32_t with_single_integer(uint32_t id, bool integer_left, uint8_t** res, uint8_t** left, uint8_t** right,
                            uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  double s = load_int(integer_left ? *left : *right);
  uint8_t* p = reinterpret_cast<uint8_t*>(&s);
  if (integer_left) return whole_vector(id, res, &p, right, 0, rstep, count, w);
  return whole_vector(id, res, left, &p, lstep, 0, count, w);
}

uint32_t superopt_f_ff(uint32_t offset) { return _prims_superopt_f_ff[offset / 4 & 127]; }

// --- Monadic operations: op<integer>::f(x, w) ------------------------------------

namespace unary {
struct fill { static double f(double, ws*) { return 0.0; } };
struct signum { static double f(double x, ws*) { return x > 0 ? 1.0 : x < 0 ? -1.0 : x; } };
struct identity { static double f(double x, ws*) { return x; } };
struct negate { static double f(double x, ws*) { return 0.0 - x; } };  // 0 - 0 is +0
struct floor { static double f(double x, ws* w) { return minffm(x, w); } };
struct ceiling { static double f(double x, ws* w) { return maxffm(x, w); } };
struct log { static double f(double x, ws* w) { return logffm(x, w); } };
struct exp { static double f(double x, ws* w) { return starffm(x, w); } };
struct magnitude { static double f(double x, ws*) { return x < 0 ? -x : x; } };
// π × x and 1 ÷ x can leave the range of doubles (a huge x, a denormal x).
struct pi_times { static double f(double x, ws* w) { return float_result(circlffm(x, w), w); } };
struct reciprocal {
  static double f(double x, ws* w) {
    if (x == 0) domner(w);
    return float_result(1.0 / x, w);
  }
};

// run(op{}) for an id of _prims_scalar_monadic_f_f; -1 when it has none. The
// floor and ceiling of an integer are the integer.
template <bool integer, class Run>
int32_t with_monadic(uint32_t id, Run&& run) {
  switch (id) {
    case eop::zero_f_f: return run(fill{});
    case eop::signum_f_f: return run(signum{});
    case eop::copy_f_f: return run(identity{});
    case eop::negate_f_f: return run(negate{});
    case eop::minffm: if constexpr (integer) return run(identity{}); else return run(floor{});
    case eop::maxffm: if constexpr (integer) return run(identity{}); else return run(ceiling{});
    case eop::logffm: return run(log{});
    case eop::starffm: return run(exp{});
    case eop::magnitude_f_f: return run(magnitude{});
    case eop::circlffm: return run(pi_times{});
    case eop::reciprocal_f_f: return run(reciprocal{});
    default: return -1;
  }
}
}  // namespace unary

template <class T>
int32_t monadic_path(uint32_t offset, uint8_t** res, uint8_t** arg, uint32_t count, ws* w) {
  constexpr bool integer = sizeof(T) == 4;
  return unary::with_monadic<integer>(_prims_scalar_monadic_f_f[offset / 4 & 127], [&](auto op) {
    uint8_t* z = *res;
    const uint8_t* a = *arg;
    for (uint32_t i = 0; i < count; ++i) {
      T x;
      std::memcpy(&x, a + sizeof(T) * i, sizeof x);
      store_double(z + 8 * i, decltype(op)::f(static_cast<double>(x), w));
    }
    *res = z + 8 * count;
    *arg = const_cast<uint8_t*>(a) + sizeof(T) * count;
    return 0;
  });
}

// The element sources of each dyadic loop: the left's, then the right's.
template <uint16_t code> struct sources;
template <> struct sources<loop::xdyiif> { using left = ints_as_double; using right = ints_as_double; };
template <> struct sources<loop::xdyiff> { using left = doubles; using right = ints_as_double; };
template <> struct sources<loop::xdyfif> { using left = ints_as_double; using right = doubles; };
template <> struct sources<loop::xdyfff> { using left = doubles; using right = doubles; };
template <> struct sources<loop::xdybbf> { using left = bits_as_double; using right = bits_as_double; };
template <> struct sources<loop::xdybif> { using left = ints_as_double; using right = bits_as_double; };
template <> struct sources<loop::xdybff> { using left = doubles; using right = bits_as_double; };
template <> struct sources<loop::xdyibf> { using left = bits_as_double; using right = ints_as_double; };
template <> struct sources<loop::xdyfbf> { using left = bits_as_double; using right = doubles; };

}  // namespace

// Two double arguments, or doubles with a single integer, go to the
// whole-vector kernel when the primitive has one; everything else element
// by element.
template <uint16_t code>
int32_t float_dyadic<code>::run(uint32_t flags, uint32_t offset, uint8_t** res, uint8_t** left, uint8_t** right,
                                uint32_t lstep, uint32_t rstep, uint32_t count, ws* w) {
  using L = typename sources<code>::left;
  using R = typename sources<code>::right;
  constexpr bool ld = std::is_same_v<L, doubles>, rd = std::is_same_v<R, doubles>;
  constexpr bool li = std::is_same_v<L, ints_as_double>, ri = std::is_same_v<R, ints_as_double>;
  if constexpr ((ld || li) && (rd || ri) && (ld || rd)) {
    if (const uint32_t id = superopt_f_ff(offset)) {
      if constexpr (ld && rd) return whole_vector(id, res, left, right, lstep, rstep, count, w);
      if constexpr (ri) {
        if (rstep == 0) return with_single_integer(id, false, res, left, right, lstep, rstep, count, w);
      } else {
        if (lstep == 0) return with_single_integer(id, true, res, left, right, lstep, rstep, count, w);
      }
    }
  }
  return element_path<L, R>(flags, offset, res, left, right, lstep, rstep, count, w);
}

template <class T>
int32_t float_monadic<T>::run(uint32_t, uint32_t offset, uint8_t** res, uint8_t** arg, uint32_t, uint32_t count,
                              ws* w) {
  return monadic_path<T>(offset, res, arg, count, w);
}

template struct float_dyadic<loop::xdyiif>;
template struct float_dyadic<loop::xdyiff>;
template struct float_dyadic<loop::xdyfif>;
template struct float_dyadic<loop::xdyfff>;
template struct float_dyadic<loop::xdybbf>;
template struct float_dyadic<loop::xdybif>;
template struct float_dyadic<loop::xdybff>;
template struct float_dyadic<loop::xdyibf>;
template struct float_dyadic<loop::xdyfbf>;
template struct float_monadic<int32_t>;
template struct float_monadic<double>;

}  // namespace kova
