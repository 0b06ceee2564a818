// ⎕BOX.
#include "sysfn/box.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Converts a delimited vector to a matrix with one segment per row, padded at the row ends, and a
// matrix back to such a vector. The monadic and dyadic entries settle the delimiter and the fill,
// then sfbox_common picks the direction from the rank of the right argument. The items are copied
// out of the workspace as doubles before store_result allocates, so no address inside an argument
// is used after that.
bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}
// The type order of the result: boolean, integer, float, character.
uint8_t rank_of(uint8_t t) { return t == ty::progression ? ty::integer : t; }

// Booleans are packed from the top bit of each 32-bit word, so item 33 is bit 30 of the second
// word. A progression is computed from its first number, counting up by 1.
double item_at(uint8_t t, const uint8_t* d, uint64_t i) {
  switch (t) {
    case ty::boolean: return static_cast<double>((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1);
    case ty::integer: return rdi32(d + 4 * i);
    case ty::progression: return static_cast<double>(rdi32(d)) + static_cast<double>(i);
    case ty::floating: return rdf64(d + 8 * i);
    default: return d[i];
  }
}

// The items of an array as doubles (characters as their codes).
std::vector<double> items(uint32_t b, ws* w) {
  const uint8_t t = arr_type(w, b);
  const uint64_t n = arr_count(w, b);
  const uint8_t* d = w->at(arr_data(w, b));
  std::vector<double> v(n);
  for (uint64_t i = 0; i < n; ++i) v[i] = item_at(t, d, i);
  return v;
}

// The tolerance is relative to the larger magnitude. The exact test comes first because the
// difference of two equal infinities is NaN and would fail the comparison.
struct matcher {
  bool text;
  double ct;
  bool equal(double a, double b) const {
    if (a == b) return true;
    if (text) return false;
    return std::fabs(a - b) <= ct * std::max(std::fabs(a), std::fabs(b));
  }
};

// Stores the items as type `t` into a result of the given shape.
void store_result(const std::vector<double>& v, uint8_t t, const std::vector<uint32_t>& shape, ws* w) {
  if (v.size() > 0x7FFFFFFF) xwsfll(w);
  const uint32_t rank4 = static_cast<uint32_t>(4 * shape.size());
  uint8_t* p = oprslt(static_cast<int32_t>(v.size()), rank4, t, 0, w);
  for (size_t i = 0; i < shape.size(); ++i) wr32(p + 4 * i, shape[i]);
  uint8_t* d = p + rank4;
  const size_t n = v.size();
  switch (t) {
    case ty::boolean:
      // The loop below only ORs bits in, so the words must start at zero.
      std::memset(d, 0, data_size(t, n));
      for (size_t i = 0; i < n; ++i)
        if (v[i] != 0) {
          uint8_t* q = d + 4 * (i / 32);
          wr32(q, rd32(q) | (0x80000000u >> (i % 32)));
        }
      break;
    case ty::integer:
      for (size_t i = 0; i < n; ++i) wri32(d + 4 * i, static_cast<int32_t>(v[i]));
      break;
    case ty::floating:
      for (size_t i = 0; i < n; ++i) wrf64(d + 8 * i, v[i]);
      break;
    default:
      for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(v[i]);
      break;
  }
}

}  // namespace

void sfbox_monadic(uint32_t right, ws* w) {
  const double blank_or_zero = arr_type(w, right) == ty::character ? ch::blank : 0;
  sfbox_common(blank_or_zero, blank_or_zero, 0, right, w);
}

void sfbox_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (arr_rank(w, left) >= 2) ranker(w);
  const uint64_t n = arr_count(w, left);
  if (n > 2) lener(w);
  const uint8_t lt = arr_type(w, left);
  const uint8_t rt = arr_type(w, right);
  // An empty left argument counts as none before its type is looked at, so an empty character
  // vector is accepted beside numbers.
  if (n == 0) return sfbox_monadic(right, w);
  if (lt == ty::character) {
    if (rt != ty::character) domner(w);
  } else if (numeric(lt)) {
    if (!numeric(rt)) domner(w);
  } else {
    domner(w);
  }
  const std::vector<double> v = items(left, w);
  const double fill = n == 2 ? v[1] : lt == ty::character ? ch::blank : 0;
  sfbox_common(v[0], fill, lt, right, w);
}

void sfbox_common(double delimiter, double fill, uint8_t left_type, uint32_t right, ws* w) {
  const uint32_t rank = arr_rank(w, right);
  if (rank > 2) ranker(w);
  const uint8_t rt = arr_type(w, right);
  if (rt != ty::character && !numeric(rt)) domner(w);
  const uint8_t type = std::max(rank_of(rt), rank_of(left_type));
  const matcher m{rt == ty::character, get_qct(w)};
  const std::vector<double> v = items(right, w);

  if (rank == 2) {
    const uint32_t rows = arr_shape(w, right, 0), cols = arr_shape(w, right, 1);
    std::vector<double> out;
    for (uint32_t r = 0; r < rows; ++r) {
      const double* row = v.data() + size_t{r} * cols;
      // Trailing items equal to the fill are dropped and inner ones stay: rows 'AB ' and 'C  '
      // with delimiter '/' and a blank fill give 'AB/C'.
      uint32_t len = cols;
      while (len > 0 && m.equal(row[len - 1], fill)) --len;
      if (r) out.push_back(delimiter);
      out.insert(out.end(), row, row + len);
    }
    store_result(out, type, {static_cast<uint32_t>(out.size())}, w);
    return;
  }

  // Vector (or scalar) to matrix: one row per segment.
  std::vector<std::pair<size_t, size_t>> segments;
  size_t start = 0, widest = 0;
  // The end of the vector closes the last segment: 'AB/C' gives (0,2) and (3,1), hence a 2 by 2
  // matrix. A trailing delimiter adds a row of fill, and an empty vector gives one row of no
  // columns.
  for (size_t i = 0; i <= v.size(); ++i)
    if (i == v.size() || m.equal(v[i], delimiter)) {
      segments.emplace_back(start, i - start);
      widest = std::max(widest, i - start);
      start = i + 1;
    }
  // A modest argument can ask for a huge matrix: 49,999 delimiters and one segment of 50,000 items
  // make 2,500,000,000 items. The product is therefore 64-bit and checked before `out` is
  // allocated.
  const uint64_t total = uint64_t{segments.size()} * widest;
  if (total > 0x7FFFFFFF) xwsfll(w);
  std::vector<double> out(total, fill);
  for (size_t r = 0; r < segments.size(); ++r)
    std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(segments[r].first), segments[r].second,
                out.begin() + static_cast<std::ptrdiff_t>(r * widest));
  store_result(out, type, {static_cast<uint32_t>(segments.size()), static_cast<uint32_t>(widest)}, w);
}

}  // namespace kova
