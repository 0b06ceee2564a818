// Identity items (see the header). The item is first built as a block image
// in C++ memory, then pushed as one new block.
#include "operators/identity.h"

#include <cstring>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/primitive_flags.h"
#include "core/system_variable_store.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/operator_framework.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Works out what a reduction over an empty axis yields. Both entry points start from the first
// item of a nested right argument, or from the prototype stored in an empty one, and use a scalar
// when the argument is simple. For a scalar primitive that prototype's structure is refilled with
// the identity number, for a structural one only its shape counts, and for an empty nested result
// it is cleared. The workspace argument is read before the new block is requested, so no pointer
// into it has to outlive that allocation.
constexpr uint32_t depth_limit = 100;

using image = std::vector<uint8_t>;

// A block image of `type` with the shape `shape` and its data zeroed.
image new_image(uint8_t type, const std::vector<uint32_t>& shape, uint64_t extra = 0) {
  // Starting from 1 makes an empty shape a scalar with one element, while a 0 in the shape gives
  // no elements.
  uint64_t n = 1;
  for (uint32_t s : shape) n *= s;
  const uint32_t rank4 = 4 * static_cast<uint32_t>(shape.size());
  // `extra` reserves room behind the data for the blocks of nested items, which the caller copies
  // in.
  const uint64_t length = array_block_length(rank4, data_size(type, n) + extra);
  image b(length, 0);
  wr32(b.data() + 4, static_cast<uint32_t>(length));
  b[arr::type] = type;
  wr16(b.data() + arr::rank4, static_cast<uint16_t>(rank4));
  for (size_t i = 0; i < shape.size(); ++i) wr32(b.data() + arr::shape + 4 * i, shape[i]);
  return b;
}

std::vector<uint32_t> shape_of(const uint8_t* p) {
  std::vector<uint32_t> s(sub_rank4(p) / 4);
  for (size_t i = 0; i < s.size(); ++i) s[i] = rd32(p + arr::shape + 4 * i);
  return s;
}

// The prototype `p` with every number replaced by `v`; with `clear`, zeros
// and blanks (the prototype of `p`).
image filled(const uint8_t* p, double v, uint32_t depth, ws* w, bool clear = false) {
  // Each nesting level uses up one, so with depth_limit 100 levels pass and the 101st raises the
  // error.
  if (depth == 0) depth_error(w);
  const uint8_t t = sub_type(p);
  const std::vector<uint32_t> shape = shape_of(p);
  const uint64_t n = sub_count(p);
  if (t == ty::nested) {
    std::vector<image> items;
    uint64_t extra = 0;
    const uint8_t* proto = n == 0 ? stored_prototype(p) : nullptr;
    // An empty array has no items to visit, but its stored prototype must be converted too, or the
    // result would lose its inner structure.
    if (n == 0 && proto) {
      items.push_back(filled(proto, v, depth - 1, w, clear));
      extra = items.back().size();
    }
    for (uint64_t i = 0; i < n; ++i) {
      items.push_back(filled(sub_item(p, i), v, depth - 1, w, clear));
      extra += items.back().size();
    }
    image b = new_image(ty::nested, shape, extra);
    const uint32_t head = arr::shape + 4 * static_cast<uint32_t>(shape.size());
    // Items follow the offset words: with two items the first starts 8 bytes after `head`. Offsets
    // count from the start of the block that holds them, so they stay valid when this image is
    // itself copied into an outer one.
    uint32_t pos = head + 4 * static_cast<uint32_t>(n);
    for (size_t i = 0; i < items.size(); ++i) {
      std::memcpy(b.data() + pos, items[i].data(), items[i].size());
      // An empty array has no offset words, so its prototype sits directly behind the shape.
      if (n != 0) wr32(b.data() + head + 4 * i, pos);
      pos += static_cast<uint32_t>(items[i].size());
    }
    return b;
  }
  if (clear && t == ty::character) {
    image b = new_image(ty::character, shape);
    std::memset(b.data() + arr::shape + 4 * shape.size(), ch::blank, n);
    return b;
  }
  // Only characters actually present are refused; an empty character array goes on and becomes an
  // empty numeric one.
  if (t == ty::character && n != 0) domner(w);
  if (t != ty::boolean && t != ty::integer && t != ty::floating && t != ty::character) domner(w);
  // The result type follows `v` alone, not the type of the prototype: 0 and 1 are stored as bits,
  // anything else as doubles, even for an integer prototype.
  const bool bits = v == 0 || v == 1;
  image b = new_image(bits ? ty::boolean : ty::floating, shape);
  uint8_t* d = b.data() + arr::shape + 4 * shape.size();
  for (uint64_t i = 0; i < n; ++i) {
    if (bits) {
      // Bits run from the high end of each 32-bit word: element 33 is 0x40000000 in word 1.
      if (v != 0) wr32(d + 4 * (i / 32), rd32(d + 4 * (i / 32)) | (0x80000000u >> (i % 32)));
    } else {
      wrf64(d + 8 * i, v);
    }
  }
  return b;
}

// The item of a structural operand for a prototype of shape `s`.
image structural(uint32_t code, const std::vector<uint32_t>& s, ws* w) {
  const uint32_t r = static_cast<uint32_t>(s.size());
  auto ints = [](const std::vector<uint32_t>& shape, const std::vector<int32_t>& values) {
    image b = new_image(ty::integer, shape);
    if (!values.empty()) std::memcpy(b.data() + arr::shape + 4 * shape.size(), values.data(), 4 * values.size());
    return b;
  };
  switch (code) {
    // One value per vector along the reversed axis, so that axis is dropped: shape 2 3 gives 2
    // zeros here and 3 in the next case. A scalar has no axis to drop and keeps its empty shape.
    case ch::circle_stile: return new_image(ty::integer, r == 0 ? s : std::vector<uint32_t>(s.begin(), s.end() - 1));
    case ch::circle_bar: return new_image(ty::integer, r == 0 ? s : std::vector<uint32_t>(s.begin() + 1, s.end()));
    case ch::circle_slope: {
      std::vector<int32_t> axes(r);
      // Axis numbers follow the current index origin: rank 3 gives 1 2 3 with origin 1 and 0 1 2
      // with origin 0.
      for (uint32_t i = 0; i < r; ++i) axes[i] = static_cast<int32_t>(i) + get_qio(w);
      return ints({r}, axes);
    }
    case ch::quad_divide: {
      const uint32_t k = r == 0 ? 0 : s[0];
      // The product is taken in 64 bits so that it cannot wrap before the test; 32767 is the
      // largest order that passes.
      if (uint64_t{k} * k > 0x3fffffffu) xwsfll(w);
      std::vector<int32_t> m(uint64_t{k} * k, 0);
      for (uint32_t i = 0; i < k; ++i) m[uint64_t{i} * k + i] = 1;
      return ints({k, k}, m);
    }
    case ch::comma: {
      std::vector<uint32_t> shape = s;
      if (shape.empty()) shape.push_back(0);
      else shape.back() = 0;
      return new_image(ty::integer, shape);
    }
    case ch::rho: case ch::up_arrow: return ints({r}, std::vector<int32_t>(s.begin(), s.end()));
    case ch::tilde: case ch::right_shoe: return new_image(ty::integer, {0});
    case ch::down_arrow: return new_image(ty::integer, {r});
    default: domner(w);
  }
}

// The prototype of the right argument of the call in progress: its first
// item (or stored prototype) for a nested argument, else a scalar.
image right_prototype(uint32_t rb, ws* w) {
  const uint8_t* p = w->at(rb);
  if (sub_type(p) == ty::nested) {
    // Item 0 exists only when the count is not 0; an empty array may also lack a stored prototype,
    // which ends in DOMAIN ERROR.
    const uint8_t* proto = sub_count(p) != 0 ? sub_item(p, 0) : stored_prototype(p);
    if (!proto) domner(w);
    return filled(proto, 0, depth_limit, w, true);
  }
  return new_image(sub_type(p) == ty::character ? ty::character : ty::boolean, {});
}

}  // namespace

void empty_nested_result(uint32_t rank4, const uint32_t* shape, ws* w) {
  const image proto = right_prototype(cursor_block(&w->right, w), w);
  uint8_t* z = oprslt(0, rank4, ty::nested, static_cast<uint32_t>(proto.size()), w);
  std::memcpy(z, shape, rank4);
  uint8_t* at = z + rank4;
  std::memcpy(at, proto.data(), proto.size());
  wr32(at, 0);
  // right_prototype makes the scalar for a simple character argument with zeroed data, so its one
  // character is set to a blank here. At rank 0 the data begins where the shape would.
  if (sub_type(proto.data()) == ty::character && sub_rank4(proto.data()) == 0) *(at + arr::shape) = ch::blank;
}

void stack_identity_item(uint32_t K, uint32_t code, ws* w) {
  const uint32_t rb = rd32(w->at(opc_get(w, K, opc::right_slot)));
  const uint8_t* p = w->at(rb);
  // The prototype: the first item of a nested argument (its stored
  // prototype when it is empty), else a simple scalar.
  image scalar_proto;
  const uint8_t* proto;
  if (sub_type(p) == ty::nested) {
    proto = sub_count(p) != 0 ? sub_item(p, 0) : stored_prototype(p);
    if (!proto) domner(w);
  } else {
    // Held in a variable of the outer scope because `proto` points into it until the item is
    // built. A character scalar has one element, so a scalar primitive gives DOMAIN ERROR even
    // when the right argument is empty.
    scalar_proto = new_image(sub_type(p) == ty::character ? ty::character : ty::boolean, {});
    proto = scalar_proto.data();
  }
  image item;
  if (_opflg[code] & opf::scalar_dyadic) {
    double v;
    if (!identity_of(static_cast<uint8_t>(2 * code + 1), v)) domner(w);
    item = filled(proto, v, depth_limit, w);
  } else {
    item = structural(code, shape_of(proto), w);
  }
  const uint32_t b = stack_new_block(item.size(), w);
  // The first 8 bytes, which include the length word, stay as stack_new_block left them.
  std::memcpy(w->at(b + 8), item.data() + 8, item.size() - 8);
}

}  // namespace kova
