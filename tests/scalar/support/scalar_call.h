// A cleared workspace with arrays on the value stack and the part of the
// primitive call that the scalar dispatch relies on: cursors over the
// arguments, the result type, the result allocation and the float redo.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/primitive_flags.h"
#include "core/clear.h"
#include "core/values.h"
#include "core/workspace.h"
#include "scalar/array_dispatch.h"
#include "scalar/dispatch.h"

namespace kova::test {

class scalar_call : public ::testing::Test {
 protected:
  scalar_call() : ctx(8u << 20), w(ctx.block()) { clear_ws(w); }

  // --- Arrays ---------------------------------------------------------------------
  // An array held by a new value-stack entry; returns the entry's offset.
  uint32_t array(uint8_t type, const std::vector<uint32_t>& shape, const void* data, size_t bytes) {
    uint64_t n = 1;
    for (uint32_t s : shape) n *= s;
    uint8_t* p = oprslt(static_cast<int32_t>(n), 4 * static_cast<uint32_t>(shape.size()), type, 0, w);
    for (uint32_t s : shape) { wr32(p, s); p += 4; }
    if (bytes) std::memcpy(p, data, bytes);
    return w->sp;
  }
  static std::vector<uint32_t> vec(size_t n) { return {static_cast<uint32_t>(n)}; }
  uint32_t ints(const std::vector<int32_t>& v) { return array(ty::integer, vec(v.size()), v.data(), 4 * v.size()); }
  uint32_t int_scalar(int32_t v) { return array(ty::integer, {}, &v, 4); }
  uint32_t floats(const std::vector<double>& v) { return array(ty::floating, vec(v.size()), v.data(), 8 * v.size()); }
  uint32_t float_scalar(double v) { return array(ty::floating, {}, &v, 8); }
  uint32_t chars(const std::string& s) { return array(ty::character, vec(s.size()), s.data(), s.size()); }
  uint32_t char_scalar(char c) { return array(ty::character, {}, &c, 1); }
  // Booleans from 0/1 values; the bits after the last element are set, so
  // that a loop reading them as data shows.
  uint32_t bools(const std::vector<int>& v, bool scalar = false) {
    std::vector<uint32_t> words((v.size() + 31) / 32 + (v.empty() ? 0 : 0), ~0u);
    for (size_t i = 0; i < v.size(); ++i) {
      const uint32_t bit = 0x80000000u >> (i % 32);
      if (v[i]) words[i / 32] |= bit;
      else words[i / 32] &= ~bit;
    }
    return array(ty::boolean, scalar ? std::vector<uint32_t>{} : vec(v.size()), words.data(), 4 * words.size());
  }

  // --- The primitive call ----------------------------------------------------------
  // Sets an argument cursor over the array of a stack entry.
  void set_cursor(argctl* c, uint32_t entry) {
    *c = argctl{};
    const uint32_t b = rd32(w->at(entry + 2));
    const uint32_t rank = arr_rank(w, b);
    const uint64_t n = arr_count(w, b);
    uint8_t flags = rank == 0 ? 0x80 : 0;
    if (rank == 1) flags |= 0x10;
    if (rank > 0 && n == 1) flags |= 0x88;
    if (n == 0) flags |= 0x20;
    c->type = arr_type(w, b);
    c->shape_flags = flags;
    c->slot = entry + 2;
    c->next = 12 + 4 * rank;
    c->first_off = 12 + 4 * rank;
    c->count = static_cast<uint32_t>(n);
    c->stride = (flags & 0x80) ? 0 : elem_size(c->type);
  }
  uint8_t result_type(bool monadic) const {
    const uint32_t f = w->call_flags;
    if (f & 0x10) return ty::floating;
    if (f & 0x04) return ty::boolean;
    const uint8_t t = w->left.type | w->right.type;
    if (t < 8) return ty::integer;
    return monadic && (f & 0x80) ? ty::integer : ty::floating;
  }
  // Allocates the result in the shape of the argument at `entry`.
  void allocate_result(uint32_t entry, uint8_t type) {
    const uint32_t b = rd32(w->at(entry + 2));
    const uint32_t rank = arr_rank(w, b);
    std::vector<uint32_t> shape;
    for (uint32_t i = 0; i < rank; ++i) shape.push_back(arr_shape(w, b, i));
    array(type, shape, nullptr, 0);
  }
  // Applies a dyadic scalar primitive as the primitive call does, redoing
  // with a float result on request. Returns the result's stack entry.
  uint32_t dyadic(uint32_t p, uint32_t left, uint32_t right, bool element_path = false) {
    w->call_flags = _opflg[p];
    w->prim_code = 4 * p;
    redos = 0;
    for (;;) {
      set_cursor(&w->left, left);
      set_cursor(&w->right, right);
      const bool rsingle = w->right.shape_flags & 0x80, lsingle = w->left.shape_flags & 0x80;
      uint32_t source = right;
      if (rsingle && (!lsingle || arr_rank(w, rd32(w->at(left + 2))) >= arr_rank(w, rd32(w->at(right + 2)))))
        source = left;
      allocate_result(source, result_type(false));
      if (element_path) w->eval_flags |= 0x02;
      const uint32_t rc = xdy_scalar(w);
      w->eval_flags &= ~0x02;
      if (rc == 0) return w->sp;
      w->sp += 6;  // drop the result; the redo makes a new one
      w->call_flags |= 0x10;
      ++redos;
    }
  }
  uint32_t monadic(uint32_t p, uint32_t arg) {
    w->call_flags = _opflg[p];
    w->prim_code = 4 * p;
    redos = 0;
    for (;;) {
      w->left = argctl{};
      set_cursor(&w->right, arg);
      allocate_result(arg, result_type(true));
      const uint32_t rc = xmn_scalar(w);
      if (rc == 0) return w->sp;
      w->sp += 6;
      w->call_flags |= 0x10;
      ++redos;
    }
  }

  // --- Reading results ------------------------------------------------------------
  uint32_t block(uint32_t entry) const { return rd32(w->at(entry + 2)); }
  uint8_t type_of(uint32_t entry) const { return arr_type(w, block(entry)); }
  const uint8_t* data(uint32_t entry) const { return w->at(arr_data(w, block(entry))); }
  uint32_t count_of(uint32_t entry) const { return static_cast<uint32_t>(arr_count(w, block(entry))); }
  std::vector<int> bits(uint32_t entry) const {
    std::vector<int> v;
    const uint8_t* d = data(entry);
    for (uint32_t i = 0; i < count_of(entry); ++i) v.push_back((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1);
    return v;
  }
  std::vector<int32_t> int_values(uint32_t entry) const {
    std::vector<int32_t> v(count_of(entry));
    std::memcpy(v.data(), data(entry), 4 * v.size());
    return v;
  }
  std::vector<double> float_values(uint32_t entry) const {
    std::vector<double> v(count_of(entry));
    std::memcpy(v.data(), data(entry), 8 * v.size());
    return v;
  }

  ws_context ctx;
  ws* w;
  int redos = 0;
};

}  // namespace kova::test
