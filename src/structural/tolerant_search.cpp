// The tolerant search of numbers by buckets of magnitude (see
// tolerant_search.h).
//
// Why a bucket and its neighbour are enough: let 0 < A <= B be the
// magnitudes of two tolerantly equal values of one sign. The extended test
// accepts them only when B - A <= ⎕CT × B, give or take its two roundings
// and ⎕CT's own rounding to a double; call the bound c × B. Every gap
// between doubles above A is at least the gap at A, which is more than
// A × 2⁻⁵³, and A >= B × (1 - c); so at most c ÷ (1 - c) × 2⁵³ doubles lie
// between them: their bits differ by at most that `reach`. A bucket is the
// bits, moved on by half a bucket, with the low k dropped, 2ᵏ being well
// over twice the reach, so the values within reach of a probe fill its own
// bucket and at most one neighbour. A zero equals only a zero (⎕CT < 1) and ¯0 every zero, so ¯0
// is kept as 0; values of opposite signs are never equal.
#include "structural/tolerant_search.h"

#include <bit>
#include <cmath>
#include <memory>
#include <cstring>
#include <new>

#include "core/flt80.h"

namespace kova {

namespace {

constexpr uint64_t sign_bit = uint64_t{1} << 63;
constexpr uint64_t exponent_bits = uint64_t{0x7FF} << 52;
// An empty slot's index.
constexpr uint32_t no_cell = UINT32_MAX;
// Buckets are at least this many times the reach wide: the larger, the
// fewer probes that look into a second bucket, and the more distinct
// values a bucket can hold.
constexpr uint64_t bucket_over_reach = 32;
// How many elements ahead the slot of a value is fetched into the cache.
constexpr uint64_t fetch_ahead = 32;
// Beyond this ⎕CT buckets span most of a binade: the pairwise search.
constexpr double widest_ct = 1.0 / 16;

// How the elements of one side are read.
enum class side { floats, wholes, items };

struct number {
  uint64_t bits;  // the value's bits, ¯0 as 0
  double value;
  bool whole;     // from a boolean or an integer: compares exactly with another such
};

// Element i as a number; false when it can equal no number (an item that
// is not a simple numeric scalar).
template <side S>
bool number_at(const elements& e, uint64_t i, number& v) {
  if constexpr (S == side::floats) {
    v.value = rdf64(e.data + 8 * i);
    v.whole = false;
  } else if constexpr (S == side::wholes) {
    v.value = whole_at(e, i);
    v.whole = true;
  } else {
    const uint8_t* item = sub_item(e.block, i);
    if (!is_simple_scalar(item)) return false;
    const uint8_t t = sub_type(item);
    if (t == ty::floating) {
      v.value = rdf64(sub_data(item));
      v.whole = false;
    } else if (t == ty::integer || t == ty::boolean) {
      v.value = whole_at({item, t, sub_data(item), 1}, 0);
      v.whole = true;
    } else {
      return false;
    }
  }
  v.bits = std::bit_cast<uint64_t>(v.value);
  if ((v.bits << 1) == 0) v.bits = 0;
  return true;
}

template <side S>
bool all_finite(const elements& e) {
  if constexpr (S == side::wholes) {
    return true;
  } else {
    bool finite = true;
    number v;
    for (uint64_t i = 0; i < e.count; ++i)
      if (number_at<S>(e, i, v)) finite &= (v.bits & exponent_bits) != exponent_bits;
    return finite;
  }
}

// Equality of an element of the searched array and one of the probe, in
// that order, as `simple_equal` decides it.
bool equal_numbers(const number& searched, const number& probe, const tolerance& t) {
  if (searched.bits == probe.bits) return true;
  if (searched.whole && probe.whole) return false;
  return t.equal(searched.value, probe.value);
}

// An open-addressing table of values by bucket: each slot holds a tag of
// the bucket and the index of an element whose value is read from its
// array when the tag matches. A bucket's values lie along its probe run in
// the order they came, so the first that matches has the smallest index.
class bucket_table {
 public:
  struct slot_t {
    uint32_t tag;
    uint32_t index;  // no_cell when empty
  };
  bucket_table(slot_t* slots, uint64_t size, int k, uint64_t reach)
      : slots_(slots), mask_(size - 1), shift_(64 - std::countr_zero(size)), k_(k), half_(k ? uint64_t{1} << (k - 1) : 0),
        reach_(reach) {
    // All ones: every slot's index is no_cell.
    std::memset(slots_, 0xFF, sizeof(slot_t) * size);
  }
  static uint64_t size_for(uint64_t count) { return std::bit_ceil(2 * count + 2); }

  // Values of short significands end in many zero bits: a bucket's
  // boundaries lie halfway between theirs, so that such a value and its
  // reach fall in one bucket.
  uint64_t bucket(uint64_t bits) const { return (bits & sign_bit) | (((bits & ~sign_bit) + half_) >> k_); }
  uint64_t hash(uint64_t bucket) const { return bucket * 0x9E3779B97F4A7C15ull; }
  uint64_t home(uint64_t h) const { return h >> shift_; }
  static uint32_t tag(uint64_t h) { return static_cast<uint32_t>(h >> 12); }
  // The buckets that can hold a value within reach of the value: first
  // and last.
  struct span_t {
    uint64_t first, last;
  };
  span_t span(uint64_t bits) const {
    const uint64_t sign = bits & sign_bit, magnitude = bits & ~sign_bit;
    const uint64_t low = magnitude > reach_ ? magnitude - reach_ : 0;
    return {bucket(sign | low), bucket(sign | (magnitude + reach_))};
  }
  // Brings the first slot of each bucket of the span into the cache.
  void fetch(const span_t& s) const {
    fetch_line(slots_ + home(hash(s.first)));
    if (s.last != s.first) fetch_line(slots_ + home(hash(s.last)));
  }
  // The index in the first slot of the bucket.
  uint32_t first_index_of(uint64_t bucket) const { return slots_[home(hash(bucket))].index; }

  // Calls f(slot) for each slot along the run of the bucket whose tag
  // matches, until f returns true or the run ends; returns the empty slot
  // that ends it (or no_cell when f stopped).
  template <class F>
  uint32_t walk(uint64_t bucket, F f) {
    const uint64_t h = hash(bucket);
    const uint32_t t = tag(h);
    for (uint64_t s = home(h);; s = (s + 1) & mask_) {
      slot_t& slot = slots_[s];
      if (slot.index == no_cell) return static_cast<uint32_t>(s);
      if (slot.tag == t && f(static_cast<uint32_t>(s))) return no_cell;
    }
  }
  slot_t& at(uint32_t s) { return slots_[s]; }
  void place(uint32_t s, uint64_t bucket, uint32_t index) { slots_[s] = {tag(hash(bucket)), index}; }

 private:
  slot_t* slots_;
  uint64_t mask_;
  int shift_;
  int k_;
  uint64_t half_;
  uint64_t reach_;
};

// The elements of a side read ahead of their use: each one's
// number and buckets are worked out once, fetch_ahead elements early, when
// their slots are fetched; a quarter of that later the value its first
// slot names is fetched from `named`, the array the table was built from.
template <side S, side N>
class read_ahead {
 public:
  struct entry {
    number v;
    bool ok;
    bucket_table::span_t span;
  };
  read_ahead(const elements& e, const elements& named, const bucket_table& table) : e_(e), named_(named), table_(table) {
    if constexpr (S != side::items)
      for (uint64_t i = 0; i < fetch_ahead && i < e.count; ++i) fill(i);
  }
  // Element i's entry; i goes 0, 1, 2 ... in turn.
  const entry& next(uint64_t i) {
    if constexpr (S == side::items) {
      fill(i);
      return ring_[i % ring];
    } else {
      if (i + fetch_ahead < e_.count) fill(i + fetch_ahead);
      if constexpr (N != side::items) {
        const uint64_t soon = i + fetch_ahead / 4;
        if (soon < e_.count && ring_[soon % ring].ok) {
          const uint32_t j = table_.first_index_of(ring_[soon % ring].span.first);
          if (j != no_cell) fetch_line(named_.data + offset_of(j));
        }
      }
      return ring_[i % ring];
    }
  }

 private:
  static constexpr uint64_t ring = 2 * fetch_ahead;
  // Where element j of `named` lies in its data.
  uint64_t offset_of(uint32_t j) const {
    if constexpr (N == side::floats) return 8 * uint64_t{j};
    return named_.type == ty::boolean ? 4 * uint64_t{j / 32} : 4 * uint64_t{j};
  }
  void fill(uint64_t i) {
    entry& q = ring_[i % ring];
    q.ok = number_at<S>(e_, i, q.v);
    if (!q.ok) return;
    q.span = table_.span(q.v.bits);
    if constexpr (S != side::items) table_.fetch(q.span);
  }
  const elements& e_;
  const elements& named_;
  const bucket_table& table_;
  entry ring_[ring];
};

// The table is built from the searched array, each distinct value once at
// its first index; each probe takes the first equal value of each bucket
// and keeps the smaller index.
template <side SS, side PS>
void search_by_searched(const elements& s, const elements& p, uint32_t* out, bucket_table& table, const tolerance& t,
                        ws* w) {
  const uint32_t miss = static_cast<uint32_t>(s.count);
  attention_meter meter(w);
  number u;
  read_ahead<SS, SS> values(s, s, table);
  for (uint64_t j = 0; j < s.count; ++j) {
    const auto& q = values.next(j);
    if (q.ok) {
      const number& v = q.v;
      const uint64_t b = table.bucket(v.bits);
      const uint32_t free = table.walk(b, [&](uint32_t at) {
        number_at<SS>(s, table.at(at).index, u);
        return u.bits == v.bits && u.whole == v.whole;
      });
      if (free != no_cell) table.place(free, b, static_cast<uint32_t>(j));
    }
    meter.add(0);
  }
  read_ahead<PS, SS> probes(p, s, table);
  for (uint64_t i = 0; i < p.count; ++i) {
    const auto& q = probes.next(i);
    uint32_t best = miss;
    uint64_t steps = 0;
    if (q.ok) {
      const number& v = q.v;
      const bucket_table::span_t span = q.span;
      for (uint64_t b = span.first; b <= span.last; ++b) {
        table.walk(b, [&](uint32_t at) {
          const uint32_t j = table.at(at).index;
          number_at<SS>(s, j, u);
          if (table.bucket(u.bits) != b) return false;
          if (j >= best) return true;
          ++steps;
          if (!equal_numbers(u, v, t)) return false;
          best = j;
          return true;
        });
      }
    }
    out[i] = best;
    meter.add(steps);
  }
}

// The table is built from the probe's distinct values, each with its answer
// (the searched count until found); the searched elements, in order, give
// their index to every still unanswered value they equal, until none is
// left. While it runs, each probe's result word holds its value's slot.
template <side SS, side PS>
void search_by_probe(const elements& s, const elements& p, uint32_t* out, bucket_table& table, uint32_t* answers,
                     uint64_t size, const tolerance& t, ws* w) {
  const uint32_t miss = static_cast<uint32_t>(s.count);
  const uint32_t none = static_cast<uint32_t>(size);
  attention_meter meter(w);
  number u;
  uint64_t unanswered = 0;
  answers[none] = miss;
  read_ahead<PS, PS> values(p, p, table);
  for (uint64_t i = 0; i < p.count; ++i) {
    const auto& q = values.next(i);
    out[i] = none;
    if (q.ok) {
      const number& v = q.v;
      const uint64_t b = table.bucket(v.bits);
      const uint32_t free = table.walk(b, [&](uint32_t at) {
        number_at<PS>(p, table.at(at).index, u);
        if (u.bits != v.bits || u.whole != v.whole) return false;
        out[i] = at;
        return true;
      });
      if (free != no_cell) {
        table.place(free, b, static_cast<uint32_t>(i));
        answers[free] = miss;
        out[i] = free;
        ++unanswered;
      }
    }
    meter.add(0);
  }
  read_ahead<SS, PS> searched(s, p, table);
  for (uint64_t j = 0; j < s.count && unanswered != 0; ++j) {
    const auto& q = searched.next(j);
    uint64_t steps = 0;
    if (q.ok) {
      const number& v = q.v;
      const bucket_table::span_t span = q.span;
      for (uint64_t b = span.first; b <= span.last; ++b) {
        table.walk(b, [&](uint32_t at) {
          ++steps;
          if (answers[at] != miss) return false;
          number_at<PS>(p, table.at(at).index, u);
          if (table.bucket(u.bits) == b && equal_numbers(v, u, t)) {
            answers[at] = static_cast<uint32_t>(j);
            --unanswered;
          }
          return false;
        });
      }
    }
    meter.add(steps);
  }
  for (uint64_t i = 0; i < p.count; ++i) out[i] = answers[out[i]];
}

side side_of(const elements& e) {
  if (e.type == ty::floating) return side::floats;
  return e.type == ty::nested ? side::items : side::wholes;
}

template <side SS, side PS>
bool search_sides(const elements& s, const elements& p, uint32_t* out, ws* w) {
  if (!all_finite<SS>(s) || !all_finite<PS>(p)) return false;
  const double ct = flt80_to_double(w->qct);
  if (!(ct < widest_ct)) return false;
  uint64_t reach = 0;
  int k = 0;
  if ((w->qct.se & flt80_exp_mask) != 0) {
    const double c = ct * (1 + std::ldexp(1.0, -51));
    reach = static_cast<uint64_t>(std::ceil(c / (1 - c) * std::ldexp(1.0, 53))) + 1;
    k = std::bit_width(bucket_over_reach * reach + bucket_over_reach);
  }
  const bool by_probe = p.count < s.count;
  const uint64_t size = bucket_table::size_for(by_probe ? p.count : s.count);
  // The slots, and for a table of the probe's values their answers.
  const uint64_t bytes = sizeof(bucket_table::slot_t) * size + (by_probe ? 4 * (size + 1) : 0);
  const free_area room = free_space(w);
  std::unique_ptr<uint64_t[]> own;
  uint8_t* at = room.at;
  if (bytes > room.bytes) {
    own.reset(new (std::nothrow) uint64_t[(bytes + 7) / 8]);
    if (!own) return false;
    at = reinterpret_cast<uint8_t*>(own.get());
  }
  bucket_table table(reinterpret_cast<bucket_table::slot_t*>(at), size, k, reach);
  const tolerance t(w);
  if (by_probe) {
    uint32_t* answers = reinterpret_cast<uint32_t*>(at + sizeof(bucket_table::slot_t) * size);
    search_by_probe<SS, PS>(s, p, out, table, answers, size, t, w);
  } else {
    search_by_searched<SS, PS>(s, p, out, table, t, w);
  }
  return true;
}

template <side SS>
bool search_probe_side(const elements& s, const elements& p, uint32_t* out, ws* w) {
  switch (side_of(p)) {
    case side::floats: return search_sides<SS, side::floats>(s, p, out, w);
    case side::wholes: return search_sides<SS, side::wholes>(s, p, out, w);
    default: return search_sides<SS, side::items>(s, p, out, w);
  }
}

}  // namespace

bool search_tolerant(const elements& searched, const elements& probe, uint32_t* out, ws* w) {
  const uint64_t m = searched.count, n = probe.count;
  if ((m + n) * 8 >= m * n) return false;
  switch (side_of(searched)) {
    case side::floats: return search_probe_side<side::floats>(searched, probe, out, w);
    case side::wholes: return search_probe_side<side::wholes>(searched, probe, out, w);
    default: return search_probe_side<side::items>(searched, probe, out, w);
  }
}

}  // namespace kova
