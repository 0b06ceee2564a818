// Display of nested arrays.
#include "format/display_nested.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "core/attention.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "format/display_simple.h"
#include "format/number_format.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr uint16_t nesting_budget = 100;
constexpr uint32_t node_margin = 100;    // item slots must end this far below the value stack
constexpr uint32_t scalar_margin = 500;  // room a numeric scalar's picture needs
constexpr uint32_t header_margin = 100;  // room a picture header needs
constexpr uint32_t header_size = picture::text;

uint32_t round4(uint64_t n) { return static_cast<uint32_t>((n + 3) & ~uint64_t{3}); }

// WS FULL when a picture reaching `end` would come within `margin` bytes of
// the value stack.
void need_room(uint64_t end, uint32_t margin, ws* w) {
  if (end + margin >= w->sp) xwsfll(w);
}

bool capturing(const ws* w) { return w->state & st::capture_on; }

// Capture and character-matrix building off (also on the way out of an
// error, so that the report reaches the session).
void end_capture(ws* w) {
  w->state &= static_cast<uint16_t>(~(st::capture_on | st::capture_overflowed));
  w->eval_flags &= static_cast<uint8_t>(~evb::char_matrix_build);
}

void begin_capture(ws* w) {
  w->scratch_ptr = w->heap_top;
  w->depth_budget = nesting_budget;
  w->state |= st::capture_on;
  w->eval_flags |= evb::char_matrix_build;
}

// Picture fields.
uint16_t pic_rank(const ws* w, uint32_t p) { return rd16(w->at(p + picture::rank)); }
bool pic_not_char(const ws* w, uint32_t p) { return *w->at(p + picture::not_char) != 0; }
bool pic_num_scalar(const ws* w, uint32_t p) { return *w->at(p + picture::num_scalar) != 0; }
uint32_t pic_rows(const ws* w, uint32_t p) { return rd32(w->at(p + picture::rows)); }
uint32_t pic_cols(const ws* w, uint32_t p) { return rd32(w->at(p + picture::cols)); }

void set_pic_flags(ws* w, uint32_t p, uint16_t rank, bool not_char, bool num_scalar) {
  wr16(w->at(p + picture::rank), rank);
  *w->at(p + picture::not_char) = not_char ? 1 : 0;
  *w->at(p + picture::num_scalar) = num_scalar ? 1 : 0;
}

// Closes the character-matrix picture whose header is at p and whose text
// runs from p + 20 to the capture pointer: the rows are the line counter,
// the columns the bytes written divided by the rows.
void finish_matrix(uint32_t p, ws* w) {
  const uint32_t bytes = w->scratch_ptr - (p + header_size);
  const uint32_t rows = std::max<uint32_t>(w->msg_lines, 1);
  const uint32_t length = round4(uint64_t{header_size} + bytes);
  wr32(w->at(p + picture::length), length);
  wr32(w->at(p + picture::type_word), picture::char_matrix);
  wr32(w->at(p + picture::rows), rows);
  wr32(w->at(p + picture::cols), bytes / rows);
  w->scratch_ptr = p + length;
}

// A character-matrix picture at the capture pointer: its header, then the
// text that `produce` writes, counted from line 1 and column 0. The line
// counter is kept for the caller. Returns the picture's offset.
template <class Produce>
uint32_t build_matrix(ws* w, Produce&& produce) {
  const uint32_t p = w->scratch_ptr;
  need_room(uint64_t{p} + header_size, header_margin, w);
  const uint32_t lines = w->msg_lines;
  w->scratch_ptr = p + header_size;
  w->out_indent = 0;
  w->msg_lines = 1;
  produce();
  finish_matrix(p, w);
  w->msg_lines = lines;
  return p;
}

// Node fields (the array header layout: type at 8, rank × 4 at 10, shape at 12).
uint32_t node_slots(const ws* w, uint32_t node) { return node + arr::shape + arr_rank4(w, node); }
// Item i of a nested array or of a node (both hold the items' offsets
// after the shape).
uint32_t item_at(const ws* w, uint32_t b, uint64_t i) {
  return b + rd32(w->at(node_slots(w, b) + 4 * static_cast<uint32_t>(i)));
}
// Items of a node: its shape's product, 0 for an empty node (which holds
// no slots).
uint64_t node_count(const ws* w, uint32_t node) { return arr_count(w, node); }
uint32_t node_cols(const ws* w, uint32_t node) {
  const uint32_t rank = arr_rank(w, node);
  return rank <= 1 ? static_cast<uint32_t>(node_count(w, node)) : arr_shape(w, node, rank - 1);
}

// The number buffer's text.
const uint8_t* number_text(ws* w, uint16_t& n) {
  n = rd16(w->at(numbuf::count));
  return w->at(numbuf::text);
}

void format_double(double d, bool force_e, ws* w) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  fmtflt(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), force_e ? 1 : 0, w);
}

// Characters from the point to the end of the buffer's text (0 without a point).
uint32_t buffer_fraction(ws* w) {
  uint16_t n;
  const uint8_t* t = number_text(w, n);
  const uint8_t* dot = std::find(t, t + n, ch::dot);
  return static_cast<uint32_t>(t + n - dot);
}

bool buffer_exponential(ws* w) {
  uint16_t n;
  const uint8_t* t = number_text(w, n);
  return std::find(t, t + n, ch::E) != t + n;
}

bool is_numeric_type(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

double scalar_value(const ws* w, uint32_t item) {
  const uint32_t d = arr_data(w, item);
  switch (arr_type(w, item)) {
    case ty::boolean: return rd32(w->at(d)) >> 31;
    case ty::integer: return rdi32(w->at(d));
    default: return rdf64(w->at(d));
  }
}

// The float scalars of one column of a node of rank 2 or more choose the
// column's form: exponential when any of them is, else the widest fraction.
struct float_column {
  bool exponential = false;
  uint32_t fraction = 0;
};

float_column scan_nst_width(uint32_t block, uint32_t col, uint32_t cols, uint64_t count, ws* w) {
  float_column c;
  for (uint64_t i = col; i < count; i += cols) {
    const uint32_t item = item_at(w, block, i);
    if (arr_type(w, item) != ty::floating || arr_rank4(w, item) != 0) continue;
    format_double(rdf64(w->at(arr_data(w, item))), false, w);
    if (buffer_exponential(w)) {
      c.exponential = true;
      return c;
    }
    c.fraction = std::max(c.fraction, buffer_fraction(w));
  }
  return c;
}

// A numeric scalar of a node of rank 2 or more, formatted in its column so
// that, once right-aligned, the points and the last digits of integers
// line up: a one-row picture.
uint32_t numeric_in_place(uint32_t item, const float_column& c, ws* w) {
  need_room(w->scratch_ptr, scalar_margin, w);
  const uint8_t type = arr_type(w, item);
  uint32_t pad = 0;
  if (c.exponential) {
    format_double(scalar_value(w, item), true, w);
  } else if (type == ty::floating) {
    format_double(rdf64(w->at(arr_data(w, item))), false, w);
    pad = c.fraction - std::min(c.fraction, buffer_fraction(w));
  } else {
    fmtint(static_cast<int32_t>(scalar_value(w, item)), w);
    pad = c.fraction;
  }
  const uint32_t p = build_matrix(w, [&] {
    uint16_t n;
    const uint8_t* t = number_text(w, n);
    need_room(uint64_t{w->scratch_ptr} + n + pad, header_margin, w);
    uint8_t* out = w->at(w->scratch_ptr);
    std::memcpy(out, t, n);
    std::memset(out + n, ch::blank, pad);
    w->scratch_ptr += n + pad;
  });
  set_pic_flags(w, p, 0, true, true);
  return p;
}

// Prints a finished node into the capture area as a character matrix and
// moves that matrix down over the node, so that the parent sees every item
// as a character matrix.
void flatten_node(uint32_t node, ws* w) {
  const uint32_t q = build_matrix(w, [&] { print_display_array(node, w); });
  const uint32_t length = w->scratch_ptr - q;
  std::memmove(w->at(node), w->at(q), length);
  set_pic_flags(w, node, 0, true, false);
  w->scratch_ptr = node + length;
}

// A simple array laid out by the simple display into the capture buffer.
uint32_t simple_picture(uint32_t block, ws* w) {
  const uint32_t p = build_matrix(w, [&] { exprn(block, w); });
  const bool not_char = arr_type(w, block) != ty::character;
  set_pic_flags(w, p, static_cast<uint16_t>(arr_rank(w, block)), not_char, not_char && arr_rank4(w, block) == 0);
  return p;
}

// One item of a node: its picture, and its offset in the item's slot.
void build_item(uint32_t node, uint32_t block, uint64_t i, const float_column* column, ws* w) {
  const uint32_t item = item_at(w, block, i);
  const uint8_t type = arr_type(w, item);
  const bool scalar = arr_rank4(w, item) == 0;
  if (!scalar || type == ty::nested) *w->at(node + picture::not_char) = 1;
  uint32_t pic;
  if (column && scalar && is_numeric_type(type)) {
    pic = numeric_in_place(item, *column, w);
  } else {
    if (static_cast<int16_t>(w->depth_budget) < 1) depth_error(w);
    --w->depth_budget;
    pic = make_display_array(item, w);
    ++w->depth_budget;
    if (type == ty::nested) flatten_node(pic, w);
  }
  wr32(w->at(node_slots(w, node) + 4 * static_cast<uint32_t>(i)), pic - node);
}

// Per column of a node: the widest picture, the blanks after it, and
// whether it holds a numeric scalar picture.
struct column_layout {
  uint32_t width = 0;
  uint32_t spacing = 1;
  bool numeric = false;
};

struct node_layout {
  std::vector<column_layout> cols;
  bool lead = false;        // a leading blank on every line
  uint32_t row_width = 0;   // characters on every line of a row
};

node_layout get_col_width(uint32_t node, ws* w) {
  node_layout l;
  const uint64_t count = node_count(w, node);
  const uint32_t cols = node_cols(w, node);
  l.lead = *w->at(node + picture::not_char) != 0;
  l.cols.resize(cols);
  std::vector<uint32_t> level(cols, 0);  // largest rank + byte 2 in the column
  for (uint64_t i = 0; i < count; ++i) {
    const uint32_t p = item_at(w, node, i);
    const uint32_t j = static_cast<uint32_t>(i % cols);
    column_layout& c = l.cols[j];
    c.width = std::max(c.width, pic_cols(w, p));
    c.numeric = c.numeric || pic_num_scalar(w, p);
    level[j] = std::max<uint32_t>(level[j], pic_rank(w, p) + (pic_not_char(w, p) ? 1u : 0u));
  }
  const bool compact = w->cmd_flags & cmdb::compact;
  uint64_t width = l.lead ? 1 : 0;
  for (uint32_t j = 0; j < cols; ++j) {
    column_layout& c = l.cols[j];
    c.spacing = compact || j + 1 == cols ? 1 : std::max(level[j], level[j + 1]);
    width += uint64_t{c.width} + c.spacing;
  }
  l.row_width = static_cast<uint32_t>(width);
  return l;
}

// One row of item pictures (the items first .. first + columns - 1), line
// by line; pictures are aligned at the top.
void pda_print(uint32_t node, uint64_t first, const node_layout& l, ws* w) {
  atntrp(w);
  for (uint32_t line = 0;; ++line) {
    if (l.lead) cdisp(ch::blank, w);
    bool more = false;
    for (size_t j = 0; j < l.cols.size(); ++j) {
      const column_layout& c = l.cols[j];
      if (c.numeric)
        w->exec_flags &= static_cast<uint8_t>(~exb::no_numeric_in_column);
      else
        w->exec_flags |= exb::no_numeric_in_column;
      print_sub_array(c.width, line, &more, item_at(w, node, first + j), w);
      for (uint32_t k = 0; k < c.spacing; ++k) cdisp(ch::blank, w);
    }
    if (!more) return;
    cdisp(ch::carriage_return, w);
  }
}

void blank_line(uint32_t n, ws* w) {
  for (uint32_t i = 0; i < n; ++i) cdisp(ch::blank, w);
  cdisp(ch::carriage_return, w);
}

// Blank lines between two rows of items: the largest rank of any picture
// in either row, less one.
void interspace(uint32_t node, uint64_t first, const node_layout& l, ws* w) {
  if (w->cmd_flags & cmdb::compact) return;
  const size_t cols = l.cols.size();
  uint32_t rank = 0;
  for (uint64_t i = first; i < first + 2 * cols; ++i) rank = std::max<uint32_t>(rank, pic_rank(w, item_at(w, node, i)));
  for (uint32_t k = 1; k < rank; ++k) pda_blanks(l.row_width, arr_rank4(w, node), w);
}

// Whether the display stops before the next block: an interrupt has been
// seen (outside capture; while capturing it is raised).
bool interrupted(ws* w) {
  if (!(w->state & st::attention_seen)) return false;
  if (!capturing(w)) return true;
  atntrp(w);
  return false;
}

// Rows and planes of a node of rank 2 or more, recursively over the leading
// axes. `remaining` counts the items not yet printed.
bool pda_strt(uint32_t node, uint32_t axis, uint64_t& first, uint64_t& remaining, const node_layout& l, ws* w) {
  const uint32_t rank = arr_rank(w, node);
  const uint32_t shape = arr_shape(w, node, axis);
  const size_t cols = l.cols.size();
  if (rank - axis == 2) {
    for (uint32_t r = 0; r < shape; ++r) {
      if (interrupted(w)) return false;
      pda_print(node, first, l, w);
      first += cols;
      remaining -= cols;
      if (!remaining) break;
      cdisp(ch::carriage_return, w);
      if (r + 1 < shape) interspace(node, first - cols, l, w);
    }
    return true;
  }
  for (uint32_t b = 0; b < shape; ++b) {
    if (!pda_strt(node, axis + 1, first, remaining, l, w)) return false;
    if (remaining) blank_line(l.row_width, w);
  }
  return true;
}

// Collects the garbage before a display, keeping track of the array.
void collect_keeping(uint32_t& block, ws* w) {
  uint32_t slot;
  if (owner_slot(w, block, slot) != slot_status::ok || rd32(w->at(slot)) != block) return;
  gcol(w);
  block = rd32(w->at(slot));
}

}  // namespace

uint32_t make_display_array(uint32_t block, ws* w) {
  atntrp(w);
  if (arr_type(w, block) != ty::nested) return simple_picture(block, w);
  const uint32_t node = w->scratch_ptr;
  const uint16_t rank4 = arr_rank4(w, block);
  const uint64_t count = arr_count(w, block);
  const uint32_t slots = node + arr::shape + rank4;
  need_room(uint64_t{slots} + 4 * count, node_margin, w);
  std::memset(w->at(node), 0, arr::type);
  std::memcpy(w->at(node + arr::type), w->at(block + arr::type), arr::shape - arr::type + rank4);
  w->scratch_ptr = slots + 4 * static_cast<uint32_t>(count);
  if (count != 0) {
    const uint32_t rank = rank4 / 4u;
    if (rank >= 2) {
      const uint32_t cols = arr_shape(w, block, rank - 1);
      for (uint32_t j = 0; j < cols; ++j) {
        const float_column c = scan_nst_width(block, j, cols, count, w);
        for (uint64_t i = j; i < count; i += cols) build_item(node, block, i, &c, w);
      }
    } else {
      for (uint64_t i = 0; i < count; ++i) build_item(node, block, i, nullptr, w);
    }
  }
  wr32(w->at(node + picture::length), w->scratch_ptr - node);
  return node;
}

void print_sub_array(uint32_t width, uint32_t line, bool* more, uint32_t pic, ws* w) {
  const uint32_t rows = pic_rows(w, pic);
  if (line + 1 < rows) *more = true;
  if (line >= rows) {
    for (uint32_t k = 0; k < width; ++k) cdisp(ch::blank, w);
    return;
  }
  const uint32_t cols = pic_cols(w, pic);
  const uint32_t pad = width - std::min(width, cols);
  const bool right = pic_num_scalar(w, pic) || (!pic_not_char(w, pic) && pic_rank(w, pic) <= 1 &&
                                                !(w->exec_flags & exb::no_numeric_in_column));
  if (right)
    for (uint32_t k = 0; k < pad; ++k) cdisp(ch::blank, w);
  const uint32_t text = pic + picture::text + line * cols;
  for (uint32_t k = 0; k < cols; ++k) cdisp(cond_suppress_control_chars(*w->at(text + k), w), w);
  if (!right)
    for (uint32_t k = 0; k < pad; ++k) cdisp(ch::blank, w);
}

void pda_blanks(uint32_t count, uint16_t rank4, ws* w) { blank_line(rank4 == 4 ? 0 : count, w); }

void print_display_array(uint32_t node, ws* w) {
  if (node_count(w, node) == 0) return;
  const node_layout l = get_col_width(node, w);
  if (arr_rank(w, node) <= 1) {
    pda_print(node, 0, l, w);
    return;
  }
  uint64_t first = 0;
  uint64_t remaining = node_count(w, node);
  pda_strt(node, 0, first, remaining, l, w);
}

int display_nested(uint32_t* value, ws* w) {
  uint32_t block = *value;
  collect_keeping(block, w);
  *value = block;
  const uint32_t lines = w->msg_lines;
  begin_capture(w);
  uint32_t node;
  try {
    node = make_display_array(block, w);
  } catch (...) {
    end_capture(w);
    w->msg_lines = lines;
    throw;
  }
  end_capture(w);
  w->msg_lines = lines;
  w->out_indent = 0;
  if (arr_rank(w, node) >= 2 && node_count(w, node) == 0) return 4;
  print_display_array(node, w);
  return 0;
}

uint32_t format_APL_array(ws* w, uint32_t block, uint32_t* result) {
  if (*w->at(block) & 0x80) w->cmd_flags |= cmdb::compact;
  w->cmd_flags |= cmdb::suppress_control;
  const uint16_t column = w->out_indent;
  const uint32_t lines = w->msg_lines;
  const uint16_t attention = sup_rd16(w, sup::attn_accept);
  sup_attn(0, w);
  begin_capture(w);
  w->out_indent = 0;
  auto restore = [&] {
    end_capture(w);
    w->cmd_flags &= static_cast<uint8_t>(~(cmdb::compact | cmdb::suppress_control));
    w->out_indent = column;
    w->msg_lines = lines;
    sup_attn(static_cast<int16_t>(attention), w);
  };
  uint32_t pic;
  try {
    pic = make_display_array(block, w);
    if (arr_type(w, block) == ty::nested) flatten_node(pic, w);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (result) *result = pic;
  return pic;
}

}  // namespace kova
