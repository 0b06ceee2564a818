// Calling structural primitives the way the primitive call does (cursors set
// up over the arguments on the value stack, the monadic placeholder pushed),
// nested arrays built from a description, and results read back as text.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/array_builder.h"
#include "../unit/ws_fixture.h"
#include "eval/apply.h"
#include "core/cursors.h"
#include "core/heap.h"
#include "core/integrity.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/frame.h"

namespace kova::test {

using testing_support::error_of;
using testing_support::push_array;
using testing_support::push_primitive;
using testing_support::push_scalar;
using testing_support::push_vector;

// An array described for building: a simple array (type, shape, values) or
// a nested one (shape and items; an empty one may carry a prototype).
struct node {
  uint8_t type = ty::integer;
  std::vector<uint32_t> shape;
  std::vector<double> v;
  std::vector<node> items;
  std::vector<node> prototype;  // zero or one
};
inline node ints(std::vector<double> v) { return {ty::integer, {static_cast<uint32_t>(v.size())}, v, {}, {}}; }
inline node scalar(uint8_t t, double v) { return {t, {}, {v}, {}, {}}; }
inline node chars(const std::string& s) {
  node n{ty::character, {static_cast<uint32_t>(s.size())}, {}, {}, {}};
  for (char c : s) n.v.push_back(static_cast<uint8_t>(c));
  return n;
}
inline node nest(std::vector<node> items, std::vector<uint32_t> shape = {}) {
  if (shape.empty()) shape = {static_cast<uint32_t>(items.size())};
  return {ty::nested, shape, {}, std::move(items), {}};
}

// The bytes of a sub-block (flag word, length, type, rank, shape, data).
inline std::vector<uint8_t> encode(const node& n) {
  std::vector<uint8_t> b(12 + 4 * n.shape.size(), 0);
  b[8] = n.type;
  wr16(&b[10], static_cast<uint16_t>(4 * n.shape.size()));
  for (size_t i = 0; i < n.shape.size(); ++i) wr32(&b[12 + 4 * i], n.shape[i]);
  if (n.type == ty::nested) {
    const size_t slots = b.size();
    b.resize(slots + 4 * n.items.size());
    for (size_t i = 0; i < n.items.size(); ++i) {
      wr32(&b[slots + 4 * i], static_cast<uint32_t>(b.size()));
      const std::vector<uint8_t> item = encode(n.items[i]);
      b.insert(b.end(), item.begin(), item.end());
    }
    for (const node& p : n.prototype) {
      const std::vector<uint8_t> item = encode(p);
      b.insert(b.end(), item.begin(), item.end());
    }
  } else {
    const size_t at = b.size();
    b.resize(at + ((data_size(n.type, n.v.size()) + 3) & ~uint64_t{3}), 0);
    uint8_t* p = &b[at];
    for (size_t i = 0; i < n.v.size(); ++i) {
      switch (n.type) {
        case ty::boolean: if (n.v[i] != 0) wr32(p + 4 * (i / 32), rd32(p + 4 * (i / 32)) | (0x80000000u >> (i % 32))); break;
        case ty::floating: wrf64(p + 8 * i, n.v[i]); break;
        case ty::character: p[i] = static_cast<uint8_t>(n.v[i]); break;
        default: wri32(p + 4 * i, static_cast<int32_t>(n.v[i])); break;
      }
    }
  }
  wr32(&b[4], static_cast<uint32_t>(b.size()));
  return b;
}

// An array as text: a type letter (b i f c r) and its values, items of a
// nested array in parentheses, the shape first when the rank is not 1.
inline std::string describe(const uint8_t* b) {
  const uint8_t t = b[8];
  const uint32_t rank = rd16(b + 10) / 4;
  std::string s;
  uint64_t n = 1;
  if (rank != 1) s += "[";
  for (uint32_t i = 0; i < rank; ++i) {
    n *= rd32(b + 12 + 4 * i);
    if (rank != 1) s += (i ? " " : "") + std::to_string(rd32(b + 12 + 4 * i));
  }
  if (rank == 1) n = rd32(b + 12);
  if (rank != 1) s += "]";
  const uint8_t* d = b + 12 + 4 * rank;
  if (t == ty::nested) {
    s += "(";
    for (uint64_t i = 0; i < n; ++i) s += (i ? " " : "") + describe(b + rd32(d + 4 * i));
    if (n == 0 && rd32(b + 4) >= 12 + 4 * rank + 12) s += "proto " + describe(d);
    return s + ")";
  }
  s += t == ty::boolean ? "b" : t == ty::integer ? "i" : t == ty::floating ? "f" : t == ty::character ? "c" : "?";
  for (uint64_t i = 0; i < n; ++i) {
    s += " ";
    switch (t) {
      case ty::boolean: s += std::to_string((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1); break;
      case ty::integer: s += std::to_string(rdi32(d + 4 * i)); break;
      case ty::floating: { char buf[32]; std::snprintf(buf, sizeof buf, "%g", rdf64(d + 8 * i)); s += buf; break; }
      case ty::character: s += static_cast<char>(d[i]); break;
      default: s += std::to_string(rd32(d + 4 * i)); break;
    }
  }
  return s;
}

class structural_fixture : public ws_fixture {
 public:
  // Pushes an array built from its description as an owned entry.
  uint32_t push(const node& n) {
    const std::vector<uint8_t> bytes = encode(n);
    const uint32_t b = getspc(static_cast<uint32_t>(bytes.size()) - 8, w);
    std::memcpy(w->at(b + 8), bytes.data() + 8, bytes.size() - 8);
    own_by_stack(b);
    return w->sp;
  }
  // L f R with the arguments already pushed in the order right, left; the
  // function entry goes between them as the evaluator has it.
  void dyadic(dyadic_structural* f, uint32_t code, const node& left, const node& right, uint32_t call = 0,
              uint32_t extra_flags = 0) {
    push(right);
    const uint32_t fn = call ? call : push_primitive(w, code);
    if (call == 0) call = fn;
    push(left);
    const uint32_t flags = _opflg[code] | extra_flags;
    w->call_flags = flags;
    w->prim_code = 4 * code;
    xopafx(mask_left, &w->left, w->sp, w);
    xopafx(mask_right, &w->right, w->sp + 12, w);
    f(w->at(cursor_block(&w->left, w) + 8), w->at(cursor_block(&w->right, w) + 8), call, flags, w);
  }
  // f R; `axis` goes into bytes 4 and 5 of the function entry.
  void monadic(monadic_structural* f, uint32_t code, const node& right, uint16_t axis = 0, uint32_t derived = 0) {
    push(right);
    uint32_t call;
    uint32_t flags = _opflg[code];
    if (derived != 0) {
      own_by_stack(derived);
      *w->at(w->sp) = 0x95;
      call = derived + call_entry::derived_back;
      flags |= opf::via_derived;
    } else {
      call = push_primitive(w, code, 0, axis);
    }
    w->call_flags = flags;
    w->prim_code = 4 * code;
    w->left.type = 0;
    xopafx(mask_right, &w->right, w->sp + 6, w);
    uint32_t placeholder;
    push_fake(placeholder, w);
    f(w->at(cursor_block(&w->right, w) + 8), call, flags, w);
  }
  // A derived function of primitive `code` with an axis list (origin 1).
  uint32_t derived_with_axes(uint32_t code, std::vector<uint32_t> axes) {
    const uint32_t b = getspc(42 + 4 + 4 * static_cast<uint32_t>(axes.size()), w);
    std::memset(w->at(b + 8), 0, 38);
    write_entry(w, b + 18, stack{0, 0, 2 * code + 1});
    wr32(w->at(b + 34), 42);
    wr32(w->at(b + 42), static_cast<uint32_t>(axes.size()));
    for (size_t i = 0; i < axes.size(); ++i) wr32(w->at(b + 46 + 4 * i), axes[i]);
    *w->at(b + 8) = ty::derived_fn;
    return b;
  }
  // The result on top of the value stack.
  uint32_t result_block() { return read_entry(w, w->sp).value; }
  std::string result() { return describe(w->at(result_block())); }
  void set_origin(uint16_t io) { set_sysvar_number(w, sysv::qio, io); }
};

}  // namespace kova::test
