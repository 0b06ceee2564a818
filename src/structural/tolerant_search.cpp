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

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <cstring>
#include <new>

#include "core/flt80.h"

namespace kova {

namespace {

constexpr uint64_t exponent_bits = uint64_t{0x7FF} << 52;
// An empty slot's index.
constexpr uint32_t no_cell = UINT32_MAX;
// Buckets are at least this many times the reach wide: the larger, the
// fewer probes that look into a second bucket, and the more distinct
// values a bucket can hold.
constexpr uint64_t bucket_over_reach = 32;
// How many elements ahead the slot of a value is fetched into the cache.
constexpr uint64_t fetch_ahead = 16;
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

// Whether the value's bits are those of a finite number.
bool finite(uint64_t bits) { return (bits & exponent_bits) != exponent_bits; }

// An open-addressing table of values by bucket: each slot holds a value's
// bits, whether it is whole, and an index, so that no candidate has to be
// read back from its array. A bucket's values lie along its probe run in
// the order they came, so the first that matches has the smallest index.
// One slot past the last stands for a probe that is no number.
class bucket_table {
 public:
  // Twelve bytes: the value's bits, then its index (the low 31 bits)
  // with `whole_flag` for a value from a boolean or an integer; that word
  // is all ones in an empty slot.
  struct slot_t {
    uint32_t words[3];
    uint64_t bits() const {
      uint64_t b;
      std::memcpy(&b, words, 8);
      return b;
    }
    bool empty() const { return words[2] == no_cell; }
    uint32_t index() const { return words[2] & index_mask; }
    bool whole() const { return (words[2] & whole_flag) != 0; }
    void set_index(uint32_t index) { words[2] = (words[2] & whole_flag) | index; }
    void fill(const number& v, uint32_t index) {
      std::memcpy(words, &v.bits, 8);
      words[2] = (v.whole ? whole_flag : 0) | index;
    }
  };
  static constexpr uint32_t whole_flag = uint32_t{1} << 31;
  static constexpr uint32_t index_mask = whole_flag - 1;

  bucket_table(slot_t* slots, uint64_t size, int k, uint64_t reach)
      : slots_(slots), mask_(size - 1), shift_(static_cast<uint64_t>(64 - std::countr_zero(size))),
        k_(static_cast<uint64_t>(k)), half_(k ? uint64_t{1} << (k - 1) : 0), width_(uint64_t{1} << k), reach_(reach) {
    // All ones: every slot is empty.
    std::memset(slots_, 0xFF, bytes_for(size));
  }
  static uint64_t size_for(uint64_t count) { return std::bit_ceil(2 * count + 2); }
  static uint64_t bytes_for(uint64_t size) { return sizeof(slot_t) * (size + 1); }

  // Values of short significands end in many zero bits: a bucket's
  // boundaries lie halfway between theirs, so that such a value and its
  // reach fall in one bucket. A finite magnitude with half a bucket added
  // stays below the sign bit, which so ends up above every magnitude's
  // bucket: the buckets of the two signs never meet.
  uint64_t bucket(uint64_t bits) const { return (bits + half_) >> k_; }
  uint64_t home(uint64_t bucket) const { return (bucket * 0x9E3779B97F4A7C15ull) >> shift_; }
  // The buckets that can hold a value within reach of the value: its own,
  // and the one below or above when the reach crosses a boundary. (Below
  // a bucket's values the reach never goes under zero: buckets are far
  // wider than it.)
  struct span_t {
    uint64_t first, last;
  };
  span_t span(uint64_t bits) const {
    const uint64_t b = bucket(bits);
    const uint64_t at = (bits + half_) & (width_ - 1);
    return {b - (at < reach_), b + (at + reach_ >= width_)};
  }
  // Brings the first slot of the value's bucket into the cache, or with
  // `whole_span` that of each bucket of its span.
  template <bool whole_span>
  void fetch(uint64_t bits) const {
    if constexpr (whole_span) {
      const span_t s = span(bits);
      fetch_line(slots_ + home(s.first));
      if (s.last != s.first) fetch_line(slots_ + home(s.last));
    } else {
      fetch_line(slots_ + home(bucket(bits)));
    }
  }

  // The slot of v's exact value (bits and wholeness), or the empty slot
  // at the end of its bucket's run where it would go.
  uint64_t slot_of(const number& v) const {
    uint64_t s = home(bucket(v.bits));
    for (;; s = (s + 1) & mask_) {
      const slot_t& slot = slots_[s];
      if (slot.empty() || (slot.bits() == v.bits && slot.whole() == v.whole)) return s;
    }
  }
  // Calls f(slot) for each slot of the bucket along its run, until f
  // returns true or the run ends.
  template <class F>
  void walk(uint64_t bucket, F f) {
    for (uint64_t s = home(bucket);; s = (s + 1) & mask_) {
      slot_t& slot = slots_[s];
      if (slot.empty()) return;
      if (this->bucket(slot.bits()) == bucket && f(slot)) return;
    }
  }
  // Lowers `best` to the index of the first value of the bucket that
  // equals v, when that is smaller. In v's own bucket a value of the very
  // same bits settles it at once: no later value of the bucket has a
  // smaller index.
  template <bool own, class Equal>
  void lower_to_first_equal(uint64_t bucket, const number& v, uint32_t& best, uint64_t& steps, Equal equal) const {
    for (uint64_t s = home(bucket);; s = (s + 1) & mask_) {
      const slot_t& slot = slots_[s];
      if (slot.empty()) return;
      const uint64_t bits = slot.bits();
      if (own && bits == v.bits) {
        best = std::min(best, slot.index());
        return;
      }
      if (this->bucket(bits) != bucket) continue;
      if (slot.index() >= best) return;
      ++steps;
      if (equal(slot)) {
        best = slot.index();
        return;
      }
    }
  }
  slot_t& at(uint64_t s) { return slots_[s]; }

 private:
  // All 64 bits wide, so that no store of a 32-bit result word or slot
  // word could alias them and they stay in registers.
  slot_t* slots_;
  uint64_t mask_;
  uint64_t shift_;
  uint64_t k_;
  uint64_t half_;
  uint64_t width_;
  uint64_t reach_;
};

// Equality of a value of the table and a number, in the order of the
// pairwise search's arguments, as `simple_equal` decides it.
template <bool table_searched>
bool equal_to_slot(const bucket_table::slot_t& slot, const number& v, const tolerance& t) {
  const uint64_t bits = slot.bits();
  if (bits == v.bits) return true;
  if (slot.whole() && v.whole) return false;
  const double u = std::bit_cast<double>(bits);
  return table_searched ? t.equal(u, v.value) : t.equal(v.value, u);
}

// Brings into the cache the slots of element i + fetch_ahead of a simple
// side: of its own bucket to place it, of each bucket of its span
// (`whole_span`) to seek it. (Items of a nested array are read as they
// come.)
template <side S, bool whole_span>
[[gnu::always_inline]] inline void fetch_ahead_of(const elements& e, uint64_t i, const bucket_table& table) {
  if constexpr (S != side::items) {
    number v;
    if (i + fetch_ahead < e.count && number_at<S>(e, i + fetch_ahead, v)) table.fetch<whole_span>(v.bits);
  }
}

// Element i as a number, as number_at has it; also false for a value that
// is not finite, which `finite_so_far` then records.
template <side S>
[[gnu::always_inline]] inline bool finite_at(const elements& e, uint64_t i, number& v, bool& finite_so_far) {
  if (!number_at<S>(e, i, v)) return false;
  if constexpr (S == side::wholes) {
    return true;
  } else {
    finite_so_far = finite(v.bits);
    return finite_so_far;
  }
}

// The table is built from the searched array, each distinct value once at
// its first index; each probe takes the first equal value of each bucket
// of its span and keeps the smaller index. False, part done, at a value
// that is not finite.
template <side SS, side PS>
bool search_by_searched(const elements& s, const elements& p, uint32_t* out, bucket_table& table, const tolerance& t,
                        ws* w) {
  const uint32_t miss = static_cast<uint32_t>(s.count);
  attention_meter meter(w);
  number v;
  bool ok = true;
  for (uint64_t j = 0; j < s.count; ++j) {
    fetch_ahead_of<SS, false>(s, j, table);
    if (finite_at<SS>(s, j, v, ok)) {
      bucket_table::slot_t& slot = table.at(table.slot_of(v));
      if (slot.empty()) slot.fill(v, static_cast<uint32_t>(j));
    } else if (!ok) {
      return false;
    }
    meter.add(0);
  }
  for (uint64_t i = 0; i < p.count; ++i) {
    fetch_ahead_of<PS, true>(p, i, table);
    uint32_t best = miss;
    uint64_t steps = 0;
    if (finite_at<PS>(p, i, v, ok)) {
      const bucket_table::span_t span = table.span(v.bits);
      const uint64_t own = table.bucket(v.bits);
      auto equal = [&](const bucket_table::slot_t& slot) { return equal_to_slot<true>(slot, v, t); };
      table.lower_to_first_equal<true>(own, v, best, steps, equal);
      if (span.first != own) table.lower_to_first_equal<false>(span.first, v, best, steps, equal);
      if (span.last != own) table.lower_to_first_equal<false>(span.last, v, best, steps, equal);
    } else if (!ok) {
      return false;
    }
    out[i] = best;
    meter.add(steps);
  }
  return true;
}

// The table is built from the probe's distinct values, each slot's index
// holding its answer (the searched count until found); the searched
// elements, in order, give their index to every still unanswered value
// they equal, until none is left. While it runs, each probe's result word
// holds its value's slot. False, part done, at a value that is not finite.
template <side SS, side PS>
bool search_by_probe(const elements& s, const elements& p, uint32_t* out, bucket_table& table, uint64_t size,
                     const tolerance& t, ws* w) {
  const uint32_t miss = static_cast<uint32_t>(s.count);
  const uint32_t none = static_cast<uint32_t>(size);
  attention_meter meter(w);
  uint64_t unanswered = 0;
  table.at(none).set_index(miss);
  number v;
  bool ok = true;
  for (uint64_t i = 0; i < p.count; ++i) {
    fetch_ahead_of<PS, false>(p, i, table);
    out[i] = none;
    if (finite_at<PS>(p, i, v, ok)) {
      const uint64_t at = table.slot_of(v);
      bucket_table::slot_t& slot = table.at(at);
      if (slot.empty()) {
        slot.fill(v, miss);
        ++unanswered;
      }
      out[i] = static_cast<uint32_t>(at);
    } else if (!ok) {
      return false;
    }
    meter.add(0);
  }
  for (uint64_t j = 0; j < s.count && unanswered != 0; ++j) {
    fetch_ahead_of<SS, true>(s, j, table);
    uint64_t steps = 0;
    if (finite_at<SS>(s, j, v, ok)) {
      const bucket_table::span_t span = table.span(v.bits);
      for (uint64_t b = span.first; b <= span.last; ++b) {
        table.walk(b, [&](bucket_table::slot_t& slot) {
          ++steps;
          if (slot.index() == miss && equal_to_slot<false>(slot, v, t)) {
            slot.set_index(static_cast<uint32_t>(j));
            --unanswered;
          }
          return false;
        });
      }
    } else if (!ok) {
      return false;
    }
    meter.add(steps);
  }
  for (uint64_t i = 0; i < p.count; ++i) out[i] = table.at(out[i]).index();
  return true;
}

side side_of(const elements& e) {
  if (e.type == ty::floating) return side::floats;
  return e.type == ty::nested ? side::items : side::wholes;
}

template <side SS, side PS>
bool search_sides(const elements& s, const elements& p, uint32_t* out, ws* w) {
  // A slot's index has 31 bits, and all ones in its word marks it empty.
  if (s.count >= bucket_table::index_mask) return false;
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
  const uint64_t bytes = bucket_table::bytes_for(size);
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
  if (by_probe) return search_by_probe<SS, PS>(s, p, out, table, size, t, w);
  return search_by_searched<SS, PS>(s, p, out, table, t, w);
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
