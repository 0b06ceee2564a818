// What index-of, membership, without and find share: simple elements read
// straight from a block, their equality (tolerant where a float is
// involved, exactly as `ckeq` decides), and the search of one array's
// elements for each element of another.
#pragma once

#include <cstdint>

#include "core/attention.h"
#include "core/frame.h"
#include "core/values.h"
#include "core/workspace.h"

namespace kova {

// Polls attention once enough work has been done, so that a long search
// or sort can be interrupted without paying for a poll per element.
class attention_meter {
 public:
  explicit attention_meter(ws* w) : w_(w) {}
  void add(uint64_t work) {
    done_ += work + 1;
    if (done_ >= every) {
      done_ = 0;
      check_attention(w_);
    }
  }

 private:
  static constexpr uint64_t every = 1u << 16;
  ws* w_;
  uint64_t done_ = 0;
};

// Asks for the cache line at p ahead of its use. (The compiler drops a
// __builtin_prefetch whose address it finds no other use for.)
inline void fetch_line(const void* p) {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
  __builtin_prefetch(p);
#endif
}

// The free space above the heap top, where the search tables go for the
// length of one search (nothing allocates meanwhile).
struct free_area {
  uint8_t* at;
  uint64_t bytes;
};
inline free_area free_space(ws* w) {
  const uint64_t start = (uint64_t{w->heap_top} + 7) & ~uint64_t{7};
  if (start >= w->sp) return {nullptr, 0};
  return {w->at(static_cast<uint32_t>(start)), w->sp - start};
}

// The block a cursor walks, by address.
inline const uint8_t* cursor_array(const argctl* c, const ws* w) { return w->at(rd32(w->at(c->slot))); }

// The elements of an array block (block offset 0): for a nested block the
// data are its item slots.
struct elements {
  const uint8_t* block = nullptr;
  uint8_t type = 0;
  const uint8_t* data = nullptr;
  uint64_t count = 0;
};
inline elements elements_of(const uint8_t* block) {
  return {block, sub_type(block), sub_data(block), sub_count(block)};
}

inline bool is_simple_scalar(const uint8_t* item) { return sub_type(item) != ty::nested && sub_rank4(item) == 0; }
inline uint32_t bit_at(const uint8_t* data, uint64_t i) { return (rd32(data + 4 * (i / 32)) >> (31 - i % 32)) & 1; }

// Element i of a boolean or integer array.
inline int32_t whole_at(const elements& e, uint64_t i) {
  return e.type == ty::boolean ? static_cast<int32_t>(bit_at(e.data, i)) : rdi32(e.data + 4 * i);
}

// Tolerant equality of numbers, with a double prefilter: two doubles whose
// difference is far beyond ⎕CT of the larger need no extended arithmetic.
class tolerance {
 public:
  explicit tolerance(ws* w);
  bool equal(double a, double b) const;

 private:
  ws* w_;
  double ct_;
};

// Element i of a against element j of b as `ckeq` has them: characters and
// object references equal only their own kind with the same code; numbers
// exactly unless one is a float, then within ⎕CT. Neither may be nested.
bool simple_equal(const elements& a, uint64_t i, const elements& b, uint64_t j, const tolerance& t);

// For each element of `probe`, the index of the first element of
// `searched` it equals, or the searched count when there is none. Items
// of nested arrays compare by match; a simple element compares with the
// items of a nested array that are simple scalars. `for_membership`
// selects the membership's character table rule. Tables go in the free
// space above the heap top; with too little of it the search is linear.
// Polls attention. Neither array may move while it runs.
void search_elements(const elements& searched, const elements& probe, uint32_t* out, bool for_membership, ws* w);

// The hash of an item: alike for items that match, whatever their numeric
// types, as long as `mode` (below) is not 9; an item's own items do not
// enter it.
uint32_t hash_variable(const uint8_t* item, uint32_t mode);
// Over the items of two nested blocks: 9 when any item is a float array,
// else 7 when any is an integer array, else 5.
uint32_t get_highest_numeric_type(const uint8_t* left, const uint8_t* right);

}  // namespace kova
