// The boxed picture of an array.
#include "format/boxed_display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/values.h"
#include "format/display_nested.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

struct free_block {
  void operator()(uint8_t* p) const { std::free(p); }
};
using picture_ptr = std::unique_ptr<uint8_t, free_block>;

// Largest array block built here: what the workspace could ever hold.
constexpr uint64_t largest_block = 0x7ffffffc;

uint32_t rows_of(const uint8_t* pic) { return rd32(pic + picture::rows); }
uint32_t cols_of(const uint8_t* pic) { return rd32(pic + picture::cols); }
uint8_t* text_of(uint8_t* pic) { return pic + picture::text; }
const uint8_t* text_of(const uint8_t* pic) { return pic + picture::text; }

uint64_t matrix_length(uint64_t rows, uint64_t cols) { return (picture::text + rows * cols + 3) & ~uint64_t{3}; }

// An uninitialised character matrix; null (and the code) when there is no
// memory for it.
picture_ptr new_matrix(uint64_t rows, uint64_t cols, int* error) {
  const uint64_t length = matrix_length(rows, cols);
  uint8_t* p = length <= largest_block ? static_cast<uint8_t*>(std::malloc(length)) : nullptr;
  if (!p) {
    *error = boxed::no_memory;
    return nullptr;
  }
  wr32(p, 0);
  wr32(p + picture::length, static_cast<uint32_t>(length));
  wr32(p + picture::type_word, picture::char_matrix);
  wr32(p + picture::rows, static_cast<uint32_t>(rows));
  wr32(p + picture::cols, static_cast<uint32_t>(cols));
  std::memset(p + picture::text, ch::blank, length - picture::text);
  return picture_ptr(p);
}

bool is_simple_scalar(const uint8_t* a) { return sub_type(a) != ty::nested && sub_rank4(a) == 0; }

// The shape with every zero length taken as 1, and its product.
std::vector<uint32_t> filled_shape(const uint8_t* a, uint64_t& count) {
  std::vector<uint32_t> shape(sub_rank4(a) / 4);
  count = 1;
  for (size_t k = 0; k < shape.size(); ++k) {
    shape[k] = std::max<uint32_t>(rd32(a + arr::shape + 4 * k), 1);
    count *= shape[k];
  }
  return shape;
}

// The header of an array block of that type and shape in a buffer of
// `length` bytes (zeroed); returns where its data starts.
size_t start_block(std::vector<uint8_t>& b, uint64_t length, uint8_t type, const std::vector<uint32_t>& shape, ws* w) {
  if (length > largest_block) xwsfll(w);
  b.assign(length, 0);
  wr32(&b[4], static_cast<uint32_t>(length));
  b[arr::type] = type;
  wr16(&b[arr::rank4], static_cast<uint16_t>(4 * shape.size()));
  for (size_t k = 0; k < shape.size(); ++k) wr32(&b[arr::shape + 4 * k], shape[k]);
  return arr::shape + 4 * shape.size();
}

// The default display of an array (compact spacing when asked), copied out
// of the workspace. The array is copied into a heap block for the moment
// the display takes and released after it, also when the display fails.
picture_ptr format_picture(const uint8_t* a, bool compact, int* error, ws* w) {
  const uint32_t b = heap_alloc(sub_length(a), w);
  std::memcpy(w->at(b + 8), a + 8, sub_length(a) - 8);
  if (compact) w->cmd_flags |= cmdb::compact;
  uint32_t p;
  try {
    p = format_APL_array(w, b, nullptr);
  } catch (...) {
    mgarb(b, w);
    throw;
  }
  *error = 0;
  const uint8_t* pic = w->at(p);
  picture_ptr out = new_matrix(rows_of(pic), cols_of(pic), error);
  if (out) std::memcpy(text_of(out.get()), text_of(pic), uint64_t{rows_of(pic)} * cols_of(pic));
  mgarb(b, w);
  return out;
}

picture_ptr display_any(const uint8_t* a, int* error, ws* w);

picture_ptr boxes(const uint8_t* pic, const uint8_t* a, bool nested, int* error) {
  const uint32_t rank = sub_rank4(a) / 4;
  const uint32_t left = rank <= 1 ? 1 : rank - 1;
  const uint32_t height = rows_of(pic);
  const uint32_t width = cols_of(pic);
  const uint32_t inner = std::max<uint32_t>(width, 1);  // a picture with no columns boxes as one blank column
  const uint64_t cols = uint64_t{left} + inner + 1;
  picture_ptr out = new_matrix(uint64_t{height} + 2, cols, error);
  if (!out) return nullptr;
  uint8_t* row = text_of(out.get());
  auto border = [&](uint8_t marker) {
    std::memset(row, ch::jot, left);
    row[left] = marker;
    std::memset(row + left + 1, ch::bar, inner - 1);
    row[cols - 1] = ch::jot;
    row += cols;
  };
  const uint32_t last = rank ? rd32(a + arr::shape + 4 * (rank - 1)) : 0;
  border(rank == 0 ? ch::bar : last > 0 ? ch::right_arrow : ch::circle_bar);
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t k = 0; k < left; ++k)
      row[k] = r == 0 && rank >= 2 ? (rd32(a + arr::shape + 4 * k) > 0 ? ch::down_arrow : ch::circle_stile) : ch::stile;
    std::memcpy(row + left, text_of(pic) + uint64_t{r} * width, width);
    row[cols - 1] = ch::stile;
    row += cols;
  }
  const uint8_t type = sub_type(a);
  border(nested ? ch::epsilon : type == ty::nested ? ch::plus : type == ty::character ? ch::bar : ch::tilde);
  return out;
}

picture_ptr display_scalar(const uint8_t* a, bool no_side_blanks, int* error, ws* w) {
  picture_ptr pic = format_picture(a, false, error, w);
  if (!pic) return nullptr;
  const uint32_t height = rows_of(pic.get()), width = cols_of(pic.get());
  const uint32_t side = no_side_blanks ? 0 : 1;
  const uint64_t cols = uint64_t{width} + 2 * side;
  picture_ptr out = new_matrix(uint64_t{height} + 2, cols, error);
  if (!out) return nullptr;
  for (uint32_t r = 0; r < height; ++r)
    std::memcpy(text_of(out.get()) + (r + 1) * cols + side, text_of(pic.get()) + uint64_t{r} * width, width);
  return out;
}

picture_ptr display_empty(const uint8_t* a, int* error, ws* w) {
  uint64_t count;
  const std::vector<uint32_t> shape = filled_shape(a, count);
  const bool chars = sub_type(a) == ty::character;
  const uint64_t data = chars ? count : 4 * count;
  std::vector<uint8_t> sub;
  const size_t at = start_block(sub, array_block_length(4 * static_cast<uint32_t>(shape.size()), data),
                                chars ? ty::character : ty::integer, shape, w);
  if (chars) std::memset(&sub[at], ch::blank, count);
  picture_ptr pic = format_picture(sub.data(), false, error, w);
  if (!pic) return nullptr;
  return boxes(pic.get(), a, false, error);
}

// An empty nested block is sound when its prototype lies wholly inside it
// with a rank the header can hold.
bool sound_prototype(const uint8_t* a) {
  const uint64_t length = sub_length(a);
  const uint64_t head = arr::shape + sub_rank4(a);
  if (length <= head || length < head + arr::shape) return false;
  const uint8_t* proto = a + head;
  const uint32_t rank4 = sub_rank4(proto);
  return rank4 % 4 == 0 && rank4 <= 252 && sub_length(proto) >= arr::shape + rank4 && head + sub_length(proto) <= length;
}

picture_ptr display_nest(const uint8_t* a, int* error, ws* w) {
  uint64_t count;
  const std::vector<uint32_t> shape = filled_shape(a, count);
  std::vector<picture_ptr> items;
  std::vector<const uint8_t*> at;  // the picture of each position
  if (sub_count(a) == 0) {
    if (!sound_prototype(a)) {
      *error = boxed::malformed;
      return nullptr;
    }
    items.push_back(display_any(a + arr::shape + sub_rank4(a), error, w));
    if (!items.back()) return nullptr;
    at.assign(count, items.back().get());
  } else {
    items.reserve(count);
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* item = sub_item(a, i);
      items.push_back(is_simple_scalar(item) ? display_scalar(item, true, error, w) : display_any(item, error, w));
      if (!items.back()) return nullptr;
      at.push_back(items.back().get());
    }
  }
  // The pictures as the items of a nested array of the same shape (empty
  // axes as 1), laid out by the default display with compact spacing.
  uint64_t length = arr::shape + 4 * shape.size() + 4 * count;
  for (const uint8_t* p : at) length += rd32(p + picture::length);
  std::vector<uint8_t> node;
  size_t slot = start_block(node, length, ty::nested, shape, w);
  uint64_t pos = slot + 4 * count;
  for (const uint8_t* p : at) {
    wr32(&node[slot], static_cast<uint32_t>(pos));
    slot += 4;
    std::memcpy(&node[pos], p, rd32(p + picture::length));
    pos += rd32(p + picture::length);
  }
  at.clear();
  items.clear();
  picture_ptr pic = format_picture(node.data(), true, error, w);
  if (!pic) return nullptr;
  return boxes(pic.get(), a, true, error);
}

picture_ptr display_any(const uint8_t* a, int* error, ws* w) {
  if (sub_type(a) == ty::nested) {
    const uint64_t count = sub_count(a);
    bool plain = count != 0;
    for (uint64_t i = 0; plain && i < count; ++i) plain = is_simple_scalar(sub_item(a, i));
    if (!plain) return display_nest(a, error, w);
  }
  if (sub_rank4(a) == 0) return display_scalar(a, false, error, w);
  if (sub_count(a) == 0) return display_empty(a, error, w);
  picture_ptr pic = format_picture(a, false, error, w);
  if (!pic) return nullptr;
  return boxes(pic.get(), a, false, error);
}

// The entry points work on a copy of the array outside the workspace, so
// that the blocks the display takes there can't move it.
template <class Make>
uint8_t* from_copy(const uint8_t* array, int* error, Make&& make) {
  *error = 0;
  try {
    const std::vector<uint8_t> copy(array, array + sub_length(array));
    return make(copy.data()).release();
  } catch (const std::bad_alloc&) {
    *error = boxed::no_memory;
    return nullptr;
  }
}

}  // namespace

uint8_t* apl_display(const uint8_t* array, int* error, ws* w) {
  return from_copy(array, error, [&](const uint8_t* a) { return display_any(a, error, w); });
}

}  // namespace kova
