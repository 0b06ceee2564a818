// Tolerant comparison on the extended working values.
#include "scalar/ext_compare.h"

#include "core/cursors.h"
#include "core/primitives.h"
#include "scalar/int_kernels.h"

namespace kova {

namespace {

uint8_t left_type(ws* w) { return w->left.type; }
uint8_t right_type(ws* w) { return w->right.type; }
bool either_float(ws* w) { return left_type(w) == ty::floating || right_type(w) == ty::floating; }

// ⎕CT × the larger magnitude of a and b.
x80 tolerance(x80 a, x80 b, ws* w) {
  const x80 larger = x80_compare_magnitude(a, b) >= 0 ? x80_abs(a) : x80_abs(b);
  return xmul(to_x80(w->qct), larger, w);
}

uint32_t holds(bool b) { return b ? 0 : 4; }

// Z <- 1, cleared again when the relation fails.
void relation(bool holds_, ws* w) {
  set_z_one(w);
  if (!holds_) {
    // A 1 has nothing set in its low mantissa word, so clearing the sign and exponent word and the
    // four bytes after it is enough to make Z zero.
    wr16(w->at(wv::result), 0);
    wr32(w->at(wv::result + 2), 0);
  }
}

}  // namespace

bool x80_tolerant_equal(x80 a, x80 b, ws* w) {
  if (a == b) return true;
  // Values of opposite sign lie at least the larger magnitude apart, which a ⎕CT below 1 cannot
  // bridge.
  if (x80_negative(a) != x80_negative(b)) return false;
  const x80 d = x80_abs(xsub(a, b, w));
  // With ⎕CT 0.01, 100 and 101 differ by 1 against a tolerance of 1.01 and so are equal.
  return x80_compare_magnitude(d, tolerance(a, b, w)) <= 0;
}

bool x80_tolerant_gte(x80 a, x80 b, ws* w) {
  const x80 d = xsub(a, b, w);
  // One signed test covers both a > b and tolerant equality, since a may fall short of b by up to
  // the tolerance.
  return x80_compare(d, x80_negate(tolerance(a, b, w))) >= 0;
}

uint32_t ckeq(ws* w) {
  const uint8_t lt = left_type(w), rt = right_type(w);
  if (lt == ty::character || rt == ty::character)
    return holds(lt == rt && *w->at(wv::left) == *w->at(wv::right));
  if (lt == ty::object_ref || rt == ty::object_ref)
    return holds(lt == rt && rd32(w->at(wv::left)) == rd32(w->at(wv::right)));
  const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
  if (l == r) return 0;
  // Unequal whole numbers stop here, so 2000000000 and 2000000001 stay distinct even under a ⎕CT
  // of 1E¯9.
  if (lt != ty::floating && rt != ty::floating) return 4;
  return holds(x80_tolerant_equal(l, r, w));
}

uint32_t ckgte(ws* w) {
  const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
  if (!either_float(w)) return holds(x80_compare(l, r) >= 0);
  return holds(x80_tolerant_gte(l, r, w));
}

void equalo(ws* w) { relation(ckeq(w) == 0, w); }
void nequalo(ws* w) { relation(ckeq(w) != 0, w); }
void gteo(ws* w) { relation(ckgte(w) == 0, w); }
void lto(ws* w) { relation(ckgte(w) != 0, w); }

// The mirrored relations exchange L and R for the test and put them back.
namespace {
uint32_t reversed_ckgte(ws* w) {
  const x80 l = rdx80(w, wv::left), r = rdx80(w, wv::right);
  // Only the values change places, not the cursor types; ckgte merely asks whether either type is
  // float, so the order of the types does not matter.
  wrx80(w, wv::left, r);
  wrx80(w, wv::right, l);
  const uint32_t t = ckgte(w);
  wrx80(w, wv::left, l);
  wrx80(w, wv::right, r);
  return t;
}
}  // namespace
void lteo(ws* w) { relation(reversed_ckgte(w) == 0, w); }
void gto(ws* w) { relation(reversed_ckgte(w) != 0, w); }

}  // namespace kova
