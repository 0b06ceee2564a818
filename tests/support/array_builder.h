// Arrays on the value stack for the tests of primitive application and the
// argument cursors, and a way to read a result back.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/errors.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "core/workspace.h"

namespace kova::testing_support {

// Pushes an owned array of the given type and shape with the elements
// given as doubles (booleans and integers converted, characters as codes).
inline uint32_t push_array(ws* w, uint8_t type, std::vector<uint32_t> shape, std::vector<double> v) {
  uint8_t* p = oprslt(static_cast<int32_t>(v.size()), 4 * static_cast<uint32_t>(shape.size()), type, 0, w);
  w->at(w->sp)[1] = 0;  // no longer being built
  for (uint32_t s : shape) { wr32(p, s); p += 4; }
  if (type == ty::boolean) std::memset(p, 0, data_size(type, v.size()));
  for (size_t i = 0; i < v.size(); ++i) {
    switch (type) {
      case ty::boolean:
        if (v[i] != 0) p[4 * (i / 32) + 3 - (i % 32) / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        break;
      case ty::integer: wri32(p + 4 * i, static_cast<int32_t>(v[i])); break;
      case ty::floating: wrf64(p + 8 * i, v[i]); break;
      case ty::character: p[i] = static_cast<uint8_t>(v[i]); break;
      default: wr32(p + 4 * i, static_cast<uint32_t>(v[i])); break;
    }
  }
  return w->sp;
}
inline uint32_t push_scalar(ws* w, uint8_t type, double v) { return push_array(w, type, {}, {v}); }
inline uint32_t push_vector(ws* w, uint8_t type, std::vector<double> v) {
  const uint32_t n = static_cast<uint32_t>(v.size());
  return push_array(w, type, {n}, std::move(v));
}

// Pushes a primitive function entry (token byte 2 × code + 1).
inline uint32_t push_primitive(ws* w, uint32_t code, uint8_t flags = 0, uint16_t axis = 0) {
  w->sp -= 6;
  write_entry(w, w->sp, stack{0, flags, (2 * code + 1) | (uint32_t{axis} << 16)});
  return w->sp;
}

// An array read back: type, shape and elements as doubles.
struct array_value {
  uint8_t type = 0;
  std::vector<uint32_t> shape;
  std::vector<double> v;
};

inline array_value read_array(const ws* w, uint32_t b) {
  array_value a;
  a.type = arr_type(w, b);
  for (uint32_t i = 0; i < arr_rank(w, b); ++i) a.shape.push_back(arr_shape(w, b, i));
  const uint64_t n = arr_count(w, b);
  const uint8_t* p = w->at(arr_data(w, b));
  for (uint64_t i = 0; i < n; ++i) {
    switch (a.type) {
      case ty::boolean: a.v.push_back((rd32(p + 4 * (i / 32)) >> (31 - i % 32)) & 1); break;
      case ty::integer: a.v.push_back(rdi32(p + 4 * i)); break;
      case ty::floating: a.v.push_back(rdf64(p + 8 * i)); break;
      case ty::character: a.v.push_back(p[i]); break;
      default: a.v.push_back(rd32(p + 4 * i)); break;
    }
  }
  return a;
}
// The array owned by the value-stack entry at `entry`.
inline array_value read_entry_array(const ws* w, uint32_t entry) { return read_array(w, read_entry(w, entry).value); }

// The code of the APL error that f raises, 0 when it raises none.
inline uint16_t error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const apl_error& e) {
    return e.code;
  }
  return 0;
}

}  // namespace kova::testing_support
