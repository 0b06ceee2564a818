// A workspace holding X, a primitive and Y on its value stack, as the
// evaluator leaves them for a dyadic call, and the call itself.
#pragma once

#include <cstdint>
#include <vector>

#include "core/clear.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"
#include "eval/apply.h"
#include "eval/operator_framework.h"
#include "operators/reduce.h"

namespace kova::bench {

// The block's memory is mapped lazily: touch the free space once, so that
// the timed calls measure the loops and not the first page faults.
inline void touch_free_space(ws* w) {
  for (uint32_t at = w->heap_top; at + 4096 < w->sp; at += 4096) *w->at(at) = 0;
}

// The result a call pushed, freed again (it is the last block, so the heap
// top falls back), with the stack as it was before the call.
inline uint32_t drop_result(ws* w, uint32_t base_sp) {
  const uint32_t result = read_entry(w, w->sp).value;
  mgarb(result, w);
  w->sp = base_sp;
  return result;
}

class dyadic_call {
 public:
  // X and Y of `type` in the given shapes (data not set); the workspace has
  // room for three times `bytes_per_arg` and some more.
  dyadic_call(uint8_t type, uint32_t code, const std::vector<uint32_t>& xshape, const std::vector<uint32_t>& yshape,
              uint64_t bytes_per_arg)
      : ctx(static_cast<uint32_t>(3 * bytes_per_arg + (16u << 20))), w(ctx.block()) {
    clear_ws(w);
    right = push(type, yshape);
    w->sp -= 6;
    write_entry(w, w->sp, stack{0, 0, 2 * code + 1});
    left = push(type, xshape);
    base_sp = w->sp;
    touch_free_space(w);
  }
  // Vectors of n elements each.
  dyadic_call(uint8_t type, uint32_t code, uint32_t n, uint64_t bytes_per_arg)
      : dyadic_call(type, code, std::vector<uint32_t>{n}, std::vector<uint32_t>{n}, bytes_per_arg) {}

  uint8_t* right_data() { return data_of(right); }
  uint8_t* left_data() { return data_of(left); }

  // One call: the result is pushed, then freed again (it is the last block,
  // so the heap top falls back).
  uint32_t run() {
    do_xdyop(w);
    return drop_result(w, base_sp);
  }

 private:
  uint32_t push(uint8_t type, const std::vector<uint32_t>& shape) {
    uint32_t count = 1;
    for (uint32_t s : shape) count *= s;
    uint8_t* p = oprslt(static_cast<int32_t>(count), 4 * static_cast<uint32_t>(shape.size()), type, 0, w);
    for (size_t i = 0; i < shape.size(); ++i) wr32(p + 4 * i, shape[i]);
    w->at(w->sp)[1] = 0;
    return w->sp;
  }
  uint8_t* data_of(uint32_t entry) { return w->at(arr_data(w, read_entry(w, entry).value)); }

  ws_context ctx;
  ws* w;
  uint32_t right, left, base_sp;
};

// A workspace holding Y and a primitive on its value stack, as the
// evaluator leaves them for a monadic call, and the call itself.
class monadic_call {
 public:
  monadic_call(uint8_t type, uint32_t code, const std::vector<uint32_t>& shape, uint64_t bytes)
      : ctx(static_cast<uint32_t>(3 * bytes + (16u << 20))), w(ctx.block()) {
    clear_ws(w);
    uint32_t count = 1;
    for (uint32_t s : shape) count *= s;
    uint8_t* p = oprslt(static_cast<int32_t>(count), 4 * static_cast<uint32_t>(shape.size()), type, 0, w);
    for (size_t i = 0; i < shape.size(); ++i) wr32(p + 4 * i, shape[i]);
    w->at(w->sp)[1] = 0;
    right = w->sp;
    w->sp -= 6;
    write_entry(w, w->sp, stack{0, 0, 2 * code + 1});
    base_sp = w->sp;
    touch_free_space(w);
  }
  uint8_t* right_data() { return w->at(arr_data(w, read_entry(w, right).value)); }
  uint32_t run() {
    do_xmnop(w);
    return drop_result(w, base_sp);
  }

 private:
  ws_context ctx;
  ws* w;
  uint32_t right, base_sp;
};

// The value stack as the evaluator leaves it for a monadic call of f/ or
// f\ over X of `count` items (data not set): the derived function, then X.
class derived_call {
 public:
  derived_call(uint8_t type, uint32_t code, bool scan, uint32_t count, uint32_t ws_bytes)
      : ctx(ws_bytes), w(ctx.block()) {
    clear_ws(w);
    oprslt(static_cast<int32_t>(count), 4, type, 0, w);
    wr32(w->at(read_entry(w, w->sp).value + 12), count);
    w->at(w->sp)[1] = 0;
    w->sp -= 6;
    write_entry(w, w->sp, stack{0, 0, 2 * code + 1});
    uint32_t entry;
    build_derived(entry, 0, w);
    stack e = read_entry(w, entry);
    e.flags = static_cast<uint8_t>(fnb::reduce | (scan ? fnb::scan : 0));
    write_entry(w, entry, e);
    base_sp = w->sp;
    touch_free_space(w);
  }
  uint8_t* data() { return w->at(arr_data(w, read_entry(w, base_sp + 6).value)); }
  uint32_t run() {
    do_xmn_derfn(w);
    return drop_result(w, base_sp);
  }

 private:
  ws_context ctx;
  ws* w;
  uint32_t base_sp;
};

// Pseudo-random words (xorshift) over `bytes` bytes.
inline void fill_words(uint8_t* p, uint32_t seed, uint64_t bytes) {
  uint32_t x = seed * 2654435761u + 1;
  for (uint64_t i = 0; i < bytes / 4; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    wr32(p + 4 * i, x);
  }
}

}  // namespace kova::bench
