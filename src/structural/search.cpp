// Searching one array's elements for another's: the strategies by element
// types and sizes, and the hashes they use.
#include "structural/search.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/attention.h"
#include "core/flt80.h"
#include "scalar/ext_compare.h"
#include "scalar/flt80_arith.h"
#include "structural/tolerant_search.h"

namespace kova {

namespace {

// Finds, for every probe element, the index of the first equal element of the searched array, or
// the searched count if there is none. search_elements picks a strategy from the two element
// types, and most strategies then choose between a lookup table and a plain scan by size. The
// larger tables are built in the workspace's free space, so too little room leads to the scan and
// the same answers. Whichever way is taken, duplicates must resolve to the lowest index.
// Comparisons involving a floating element go through tolerance, which rules out hashing by exact
// value.
double number_at(const elements& e, uint64_t i) {
  return e.type == ty::floating ? rdf64(e.data + 8 * i) : whole_at(e, i);
}

const uint8_t* item_at(const elements& e, uint64_t i) { return sub_item(e.block, i); }

// A simple scalar item seen as one element.
elements scalar_of(const uint8_t* item) { return {item, sub_type(item), sub_data(item), 1}; }

bool match_items(const uint8_t* a, const uint8_t* b, ws* w) {
  // The budget is set anew for each comparison, so that one match does not start with what an
  // earlier one left.
  w->depth_budget = fr::depth_start;
  return check_match(a, b, w) != 0;
}

// --- Same types -------------------------------------------------------------------

// The integer table: a power-of-two number of slots, each a key and an
// index, probed linearly from a multiplicative hash of the whole key. Key 0
// marks an empty slot, so 0 itself has the slot after the last.
class integer_table {
 public:
  struct slot_t {
    int32_t key;
    uint32_t index;
  };
  // `size` must be a power of two from size_for, with room for size + 1 slots. For 1 key that is 4
  // slots and for 100 keys 256, so under half are ever filled and a probe always meets an empty
  // slot. A count of 0 would give a shift by 64, which is undefined; search_elements returns
  // before that can happen.
  integer_table(uint8_t* room, uint64_t size)
      : slots_(reinterpret_cast<slot_t*>(room)), mask_(size - 1), shift_(64 - std::countr_zero(size)) {
    std::memset(slots_, 0, sizeof(slot_t) * (size + 1));
  }
  // Slots for `count` keys, and the bytes they take.
  static uint64_t size_for(uint64_t count) { return std::bit_ceil(2 * count + 1); }
  static uint64_t bytes_for(uint64_t size) { return sizeof(slot_t) * (size + 1); }
  // The top bits of the product are the slot number: with 256 slots the shift is 56, which leaves
  // 8 bits. The key goes through uint32_t so that a negative one is not sign-extended.
  uint64_t home(int32_t key) const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(key)) * 0x9E3779B97F4A7C15ull) >> shift_;
  }
  // Brings the slot of the key `ahead` elements on into the cache.
  void fetch(const int32_t* keys, uint64_t i, uint64_t count) const {
    if (i + ahead < count) fetch_line(slots_ + home(keys[i + ahead]));
  }
  // The slot of `key`, or the empty slot where it would go.
  uint32_t slot(int32_t key) const {
    if (key == 0) return static_cast<uint32_t>(mask_ + 1);
    uint64_t s = home(key);
    while (slots_[s].key != 0 && slots_[s].key != key) s = (s + 1) & mask_;
    return static_cast<uint32_t>(s);
  }
  slot_t& at(uint32_t s) { return slots_[s]; }
  // The slot for 0 always counts as held, because its key cannot show whether 0 was entered. Its
  // index must therefore be set before any lookup.
  bool holds(uint32_t s) const { return s > mask_ || slots_[s].key != 0; }

 private:
  static constexpr uint64_t ahead = 16;
  slot_t* slots_;
  uint64_t mask_;
  int shift_;
};

// The table of the searched values, each with its first index, probed by
// each probe value.
void integers_by_searched(const int32_t* sv, uint64_t m, const int32_t* pv, uint64_t n, uint32_t* out,
                          integer_table& table, ws* w) {
  const uint32_t miss = static_cast<uint32_t>(m);
  integer_table::slot_t& zero = table.at(table.slot(0));
  // Until a 0 is met among the searched values, a probe for 0 reads this as its answer.
  zero.index = miss;
  for (uint64_t j = 0; j < m; ++j) {
    table.fetch(sv, j, m);
    const int32_t v = sv[j];
    integer_table::slot_t& s = table.at(table.slot(v));
    if (v == 0) {
      // Only the first 0 is recorded. For searched values 7 0 7, key 7 keeps index 0 and the slot
      // for 0 gets index 1.
      if (s.index == miss) s.index = static_cast<uint32_t>(j);
    } else if (s.key == 0) {
      s = {v, static_cast<uint32_t>(j)};
    }
  }
  check_attention(w);
  attention_meter meter(w);
  for (uint64_t i = 0; i < n; ++i) {
    table.fetch(pv, i, n);
    const uint32_t at = table.slot(pv[i]);
    out[i] = table.holds(at) ? table.at(at).index : miss;
    meter.add(0);
  }
}

// The table of the probe's distinct values, each with its answer; the
// searched values in order answer those still unanswered, until none is
// left. Meanwhile each probe's result word holds its slot.
void integers_by_probe(const int32_t* sv, uint64_t m, const int32_t* pv, uint64_t n, uint32_t* out,
                       integer_table& table, ws* w) {
  const uint32_t miss = static_cast<uint32_t>(m);
  // One above the miss value, so the slot for 0 can tell "not in the probe" from "in the probe but
  // not yet found".
  const uint32_t unused = miss + 1;
  table.at(table.slot(0)).index = unused;
  uint64_t unanswered = 0;
  for (uint64_t i = 0; i < n; ++i) {
    table.fetch(pv, i, n);
    const int32_t v = pv[i];
    const uint32_t at = table.slot(v);
    integer_table::slot_t& s = table.at(at);
    // A value seen for the first time is entered as unanswered; a repeated one shares the slot and
    // is not counted again.
    if (v == 0 ? s.index == unused : s.key == 0) {
      s = {v, miss};
      ++unanswered;
    }
    out[i] = at;
  }
  check_attention(w);
  attention_meter meter(w);
  for (uint64_t j = 0; j < m && unanswered != 0; ++j) {
    table.fetch(sv, j, m);
    const int32_t v = sv[j];
    integer_table::slot_t& s = table.at(table.slot(v));
    // An index below miss is already the first occurrence and must stay. If 0 is not in the probe
    // its slot holds `unused`, so a searched 0 does not lower the count.
    if ((v == 0 || s.key != 0) && s.index == miss) {
      s.index = static_cast<uint32_t>(j);
      --unanswered;
    }
    meter.add(0);
  }
  // Each slot number is replaced by that slot's answer. Slots never move once filled, so the
  // numbers are still good.
  for (uint64_t i = 0; i < n; ++i) out[i] = table.at(out[i]).index;
}

void search_integers(const elements& s, const elements& p, uint32_t* out, ws* w) {
  const uint64_t m = s.count, n = p.count;
  const int32_t* sv = reinterpret_cast<const int32_t*>(s.data);
  const int32_t* pv = reinterpret_cast<const int32_t*>(p.data);
  // The table goes on the smaller side.
  const bool by_probe = n < m;
  const uint64_t size = integer_table::size_for(by_probe ? n : m);
  const free_area room = free_space(w);
  // Estimates table work against scanning half of the searched values per probe. With both counts
  // 1000, 200000 is below 500000 and the table is used; with both 100, 20000 is not below 5000 and
  // the scan runs.
  if ((m + n) * 100 < (m / 2) * n && integer_table::bytes_for(size) < room.bytes) {
    integer_table table(room.at, size);
    if (by_probe) integers_by_probe(sv, m, pv, n, out, table, w);
    else integers_by_searched(sv, m, pv, n, out, table, w);
    return;
  }
  attention_meter meter(w);
  for (uint64_t i = 0; i < n; ++i) {
    const int32_t v = pv[i];
    uint64_t j = 0;
    while (j < m && sv[j] != v) ++j;
    out[i] = static_cast<uint32_t>(j);
    meter.add(j);
  }
}

void search_characters(const elements& s, const elements& p, uint32_t* out, bool for_membership, ws* w) {
  const uint64_t m = s.count, n = p.count;
  const uint32_t miss = static_cast<uint32_t>(m);
  // Weighs filling and reading a 256-entry table against up to n * m comparisons. For m = 10 and n
  // = 100, 386 is below 1000, so the table is used; for m = 1 only membership uses it.
  if (for_membership || n + 3 * m + 256 < n * m) {
    uint32_t first[256];
    for (uint32_t& f : first) f = miss;
    // Runs from the end, so that the earliest position of a character is written last and stays.
    for (uint64_t j = m; j-- > 0;) first[s.data[j]] = static_cast<uint32_t>(j);
    for (uint64_t i = 0; i < n; ++i) out[i] = first[p.data[i]];
    return;
  }
  attention_meter meter(w);
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t c = p.data[i];
    uint64_t j = 0;
    while (j < m && s.data[j] != c) ++j;
    out[i] = static_cast<uint32_t>(j);
    meter.add(j);
  }
}

// The first position of `bit` in the m booleans, a word at a time.
uint32_t first_bit(const uint8_t* data, uint64_t m, uint32_t bit) {
  // A word equal to `skip` holds no wanted bit. Any other word leaves `hits` nonzero, which
  // __builtin_clz needs.
  const uint32_t skip = bit ? 0u : ~0u;
  for (uint64_t word = 0; 32 * word < m; ++word) {
    const uint32_t v = rd32(data + 4 * word);
    if (v == skip) continue;
    const uint32_t hits = bit ? v : ~v;
    // Elements are numbered from the high bit of each word, so the leading zeros give the position
    // within it.
    const uint64_t at = 32 * word + static_cast<uint64_t>(__builtin_clz(hits));
    // A hit may lie in the unused tail of the last word. With m = 3 and a hit at bit 3, the answer
    // is m, a miss.
    return static_cast<uint32_t>(at < m ? at : m);
  }
  return static_cast<uint32_t>(m);
}

void search_booleans(const elements& s, const elements& p, uint32_t* out) {
  uint32_t first[2];
  bool known[2] = {false, false};
  for (uint64_t i = 0; i < p.count; ++i) {
    const uint32_t b = bit_at(p.data, i);
    // Each of the two values is looked up at most once, and only if the probe contains it.
    if (!known[b]) {
      first[b] = first_bit(s.data, s.count, b);
      known[b] = true;
    }
    out[i] = first[b];
  }
}

void search_nested(const elements& s, const elements& p, uint32_t* out, ws* w) {
  const uint64_t m = s.count, n = p.count;
  const uint32_t miss = static_cast<uint32_t>(m);
  const uint32_t mode = get_highest_numeric_type(s.block, p.block);
  const free_area room = free_space(w);
  // The 48 bytes per item are four slots of three 4-byte words. Floating items are kept out
  // because tolerantly equal numbers can hash differently, and the table would miss them.
  if (48 * m < room.bytes && m >= 100 && n >= 70 && mode != ty::floating) {
    // Slots of three words: item offset in its block (0 for none), hash, index.
    const uint64_t size = 4 * m;
    uint32_t* table = reinterpret_cast<uint32_t*>(room.at);
    for (uint64_t k = 0; k < size; ++k) table[3 * k] = 0;
    for (uint64_t j = 0; j < m; ++j) {
      const uint8_t* item = item_at(s, j);
      const uint32_t h = hash_variable(item, mode);
      uint64_t k = h % size;
      for (;;) {
        uint32_t* slot = table + 3 * k;
        if (slot[0] == 0) {
          slot[0] = static_cast<uint32_t>(item - s.block);
          slot[1] = h;
          slot[2] = static_cast<uint32_t>(j);
          break;
        }
        // Equal hashes only suggest equality, so match_items decides. On a match the slot stays as
        // it is and keeps the earlier index.
        if (slot[1] == h && match_items(s.block + slot[0], item, w)) break;
        if (++k == size) k = 0;
      }
    }
    check_attention(w);
    attention_meter meter(w);
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* item = item_at(p, i);
      const uint32_t h = hash_variable(item, mode);
      const uint64_t start = h % size;
      uint64_t k = start;
      out[i] = miss;
      do {
        const uint32_t* slot = table + 3 * k;
        // An empty slot ends the chain: had an equal item been entered, it would lie before this
        // point.
        if (slot[0] == 0) break;
        if (slot[1] == h && match_items(s.block + slot[0], item, w)) {
          out[i] = slot[2];
          break;
        }
        if (++k == size) k = 0;
      } while (k != start);
      meter.add(0);
    }
    return;
  }
  attention_meter meter(w);
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* item = item_at(p, i);
    uint64_t j = 0;
    while (j < m && !match_items(item_at(s, j), item, w)) ++j;
    out[i] = static_cast<uint32_t>(j);
    meter.add(j);
  }
}

// --- Mixed types ------------------------------------------------------------------

void search_general(const elements& s, const elements& p, uint32_t* out, ws* w) {
  const tolerance t(w);
  attention_meter meter(w);
  for (uint64_t i = 0; i < p.count; ++i) {
    uint64_t j = 0;
    while (j < s.count && !simple_equal(s, j, p, i, t)) ++j;
    out[i] = static_cast<uint32_t>(j);
    meter.add(j);
  }
}

// One side nested, the other simple: only the nested side's items that are
// simple scalars can equal an element; a probe item that is none is never
// found.
void search_with_items(const elements& s, const elements& p, uint32_t* out, ws* w) {
  const tolerance t(w);
  attention_meter meter(w);
  // Exactly one side is nested here, and the result for a probe item that is not a simple scalar
  // is settled without a scan.
  const bool searched_nested = s.type == ty::nested;
  for (uint64_t i = 0; i < p.count; ++i) {
    elements probe = p;
    uint64_t at = i;
    if (!searched_nested) {
      const uint8_t* item = item_at(p, i);
      if (!is_simple_scalar(item)) {
        out[i] = static_cast<uint32_t>(s.count);
        continue;
      }
      probe = scalar_of(item);
      // The probe is now a one-element view of the item, so its index is 0 and no longer i.
      at = 0;
    }
    uint64_t j = 0;
    for (; j < s.count; ++j) {
      if (!searched_nested) {
        if (simple_equal(s, j, probe, at, t)) break;
        continue;
      }
      const uint8_t* item = item_at(s, j);
      if (is_simple_scalar(item) && simple_equal(scalar_of(item), 0, probe, at, t)) break;
    }
    out[i] = static_cast<uint32_t>(j);
    meter.add(j);
  }
}

// Booleans widened to integers, so that a boolean searched in integers (or
// the other way round) takes the exact integer search.
elements widened(const elements& e, std::vector<int32_t>& keep) {
  if (e.type != ty::boolean) return e;
  keep.resize(e.count);
  for (uint64_t i = 0; i < e.count; ++i) keep[i] = static_cast<int32_t>(bit_at(e.data, i));
  // The result points into `keep`, which must outlive it and not be resized meanwhile. The block
  // is still that of the booleans, so only the data pointer may be used to read the integers.
  return {e.block, ty::integer, reinterpret_cast<const uint8_t*>(keep.data()), e.count};
}

bool whole_type(uint8_t t) { return t == ty::boolean || t == ty::integer; }
bool numeric_type(uint8_t t) { return whole_type(t) || t == ty::floating; }
bool only_own_kind(uint8_t t) { return t == ty::character || t == ty::object_ref || t == ty::wide16; }

}  // namespace

tolerance::tolerance(ws* w) : w_(w), ct_(flt80_to_double(w->qct)) {}

// Cheap tests in double settle most pairs before the extended-precision comparison. Exact equality
// is accepted at once, and nonzero numbers of opposite sign are never equal.
bool tolerance::equal(double a, double b) const {
  if (a == b) return true;
  if ((a < 0) != (b < 0) && a != 0 && b != 0) return false;
  const double larger = std::fmax(std::fabs(a), std::fabs(b));
  // Twice the tolerance leaves a margin for rounding in double. This test only rejects pairs that
  // are clearly apart; those near the limit go on to the exact rule.
  if (std::fabs(a - b) > 2 * ct_ * larger) return false;
  return x80_tolerant_equal(to_x80(flt80_from_double(a)), to_x80(flt80_from_double(b)), w_);
}

bool simple_equal(const elements& a, uint64_t i, const elements& b, uint64_t j, const tolerance& t) {
  const uint8_t ta = a.type, tb = b.type;
  // The kinds that equal only themselves are settled first, so that their data is never read as a
  // number. Nested elements must not come here; search_with_items unwraps them beforehand.
  if (ta == ty::character || tb == ty::character) return ta == tb && a.data[i] == b.data[j];
  if (ta == ty::object_ref || tb == ty::object_ref)
    return ta == tb && rd32(a.data + 4 * i) == rd32(b.data + 4 * j);
  if (ta == ty::wide16 || tb == ty::wide16) return ta == tb && std::memcmp(a.data + 16 * i, b.data + 16 * j, 16) == 0;
  // Booleans and integers compare exactly, whatever the comparison tolerance.
  if (ta != ty::floating && tb != ty::floating) return whole_at(a, i) == whole_at(b, j);
  return t.equal(number_at(a, i), number_at(b, j));
}

// Items that match must get the same hash, while unequal ones may collide, so leaving out part of
// the contents costs only time. `mode` must be the same for all items put into or looked up in one
// table.
uint32_t hash_variable(const uint8_t* item, uint32_t mode) {
  const uint64_t q = sub_count(item);
  const uint8_t* d = sub_data(item);
  uint32_t h = sub_rank4(item) + static_cast<uint32_t>(q);
  switch (sub_type(item)) {
    case ty::integer:
      h += uint32_t{ty::integer} << 24;
      // Taking just two values keeps long items cheap, but integer items of one shape that differ
      // only later all collide.
      for (uint64_t i = 0; i < q && i < 2; ++i) h += rd32(d + 4 * i);
      return h;
    case ty::boolean:
      h += uint32_t{ty::integer} << 24;
      // The item 1 0 1 gives the same sum whether it is stored as booleans or as integers, which a
      // mix of both types needs.
      if (mode == ty::integer) {
        // As the integer item of the same values hashes.
        for (uint64_t i = 0; i < q && i < 2; ++i) h += bit_at(d, i);
      } else if (q > 0) {
        // The shift drops the bits behind the last element, which are not part of the value: for q
        // = 3 only the top 3 bits remain. An empty item is kept out, since it would shift by 32.
        h += q < 32 ? rd32(d) >> (32 - q) : rd32(d);
      }
      return h;
    case ty::character: {
      h += uint32_t{ty::character} << 24;
      for (uint64_t i = q < 8 ? q : 8; i-- > 0;) h = h * 33 + d[i];
      return h;
    }
    // The contents are left out, so nested items of equal rank and count share a hash, and
    // match_items tells them apart.
    case ty::nested: return h + (uint32_t{ty::nested} << 24);
    default: return h;
  }
}

// Looks only at the types of the direct items, not deeper. Boolean is also the answer when no item
// is numeric.
uint32_t get_highest_numeric_type(const uint8_t* left, const uint8_t* right) {
  uint32_t highest = ty::boolean;
  for (const uint8_t* b : {left, right}) {
    const uint64_t count = sub_count(b);
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t t = sub_type(sub_item(b, i));
      if (t == ty::floating) return ty::floating;
      if (t == ty::integer) highest = ty::integer;
    }
  }
  return highest;
}

// `out` needs room for probe.count words.
void search_elements(const elements& searched, const elements& probe, uint32_t* out, bool for_membership, ws* w) {
  if (probe.count == 0) return;
  if (searched.count == 0) {
    // Zero is the searched count here, so every probe is reported as not found.
    std::memset(out, 0, 4 * probe.count);
    return;
  }
  const uint8_t st = searched.type, pt = probe.type;
  if (st == pt) {
    switch (st) {
      case ty::integer: return search_integers(searched, probe, out, w);
      case ty::character: return search_characters(searched, probe, out, for_membership, w);
      case ty::boolean: return search_booleans(searched, probe, out);
      case ty::nested: return search_nested(searched, probe, out, w);
      case ty::floating:
        // search_tolerant may decline by returning false, and the scan then produces the whole
        // answer.
        if (search_tolerant(searched, probe, out, w)) return;
        return search_general(searched, probe, out, w);
      default: return search_general(searched, probe, out, w);
    }
  }
  if (st == ty::nested || pt == ty::nested) {
    // Only a numeric simple side is offered to search_tolerant; for characters and the like the
    // item scan decides directly.
    if (numeric_type(st == ty::nested ? pt : st) && search_tolerant(searched, probe, out, w)) return;
    return search_with_items(searched, probe, out, w);
  }
  if (whole_type(st) && whole_type(pt)) {
    // These vectors hold the widened copies and must live until search_integers has returned.
    std::vector<int32_t> ks, kp;
    return search_integers(widened(searched, ks), widened(probe, kp), out, w);
  }
  if (numeric_type(st) && numeric_type(pt)) {
    if (search_tolerant(searched, probe, out, w)) return;
  } else if (only_own_kind(st) || only_own_kind(pt)) {
    // A character, object reference or type-13 element equals only its own
    // kind: nothing is found.
    for (uint64_t i = 0; i < probe.count; ++i) out[i] = static_cast<uint32_t>(searched.count);
    return;
  }
  search_general(searched, probe, out, w);
}

}  // namespace kova
