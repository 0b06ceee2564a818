// The format primitive ⍕: monadic by capture of the display, dyadic with
// width and precision.
#include "format/format_primitive.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "format/display_nested.h"
#include "format/display_simple.h"
#include "format/format_by_example.h"
#include "format/number_format.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Turns arrays into character arrays in two ways. With no left argument, the session's own display
// is written into free workspace from `scratch_ptr` on and then moved into a result block;
// character arrays skip this and are copied. With a numeric left argument, width and precision
// pairs become specs, `engine` settles the column widths, allocates one blank result and writes
// each element through a `field_writer`. Both ways leave their result through `oprslt` and read
// the arguments through the cursors, taking block offsets afresh after calls that allocate. The
// digit routines in `fmt` serve the dyadic side.
constexpr char unit[] = "aplssyn";
// Bytes that must remain between the start of a capture and `sp`; with fewer, `xwsfll` is called
// before anything is written.
constexpr uint32_t capture_margin = 100;
constexpr int16_t nesting_budget = 100;

// ".,*0_¯" in internal codes.
constexpr uint8_t qfc_default[6] = {ch::dot, ch::comma, ch::star, ch::digit_0, ch::underbar, ch::high_minus};

// --- Monadic ⍕ ----------------------------------------------------------------

// Whether anything in the item (or nested inside it) has rank 2 or more,
// each level down costing one step of the recursion budget.
bool check_vector(const uint8_t* item, ws* w) {
  if (sub_rank4(item) > 4) return true;
  if (sub_type(item) != ty::nested) return false;
  const uint64_t n = sub_count(item);
  for (uint64_t i = 0; i < n; ++i) {
    depth_level level(w);
    if (check_vector(sub_item(item, i), w)) return true;
  }
  return false;
}

// Capture on, from `start`, counting lines from 1; the previous line
// counter is given back by `end_capture`.
struct capture_scope {
  ws* w;
  uint32_t lines;
  bool active = true;
  // The margin is tested before any field changes, so a failure here leaves the workspace state as
  // it was. Lines count from 1, which lets the callers divide the captured characters by the line
  // count without adjusting it.
  capture_scope(ws* wp, uint32_t start) : w(wp), lines(wp->msg_lines) {
    if (uint64_t{start} + capture_margin >= w->sp) xwsfll(w);
    w->scratch_ptr = start;
    w->out_indent = 0;
    w->msg_lines = 1;
    w->state |= st::capture_on;
  }
  // The lines captured.
  uint32_t end() {
    const uint32_t captured = w->msg_lines;
    w->state &= static_cast<uint16_t>(~(st::capture_on | st::capture_overflowed));
    w->eval_flags &= static_cast<uint8_t>(~evb::char_matrix_build);
    w->out_indent = 0;
    w->msg_lines = lines;
    active = false;
    return captured;
  }
  // Covers an exit through an exception, where `end` was not reached; `active` stops the state
  // from being restored twice.
  ~capture_scope() {
    if (active) end();
  }
  capture_scope(const capture_scope&) = delete;
  capture_scope& operator=(const capture_scope&) = delete;
};

// Makes the character result whose `count` characters were captured at
// `text` (at or above the place the result's data will take) with the
// shape given.
void captured_result(uint32_t text, uint32_t count, const std::vector<uint32_t>& shape, ws* w) {
  const uint32_t rank4 = static_cast<uint32_t>(4 * shape.size());
  const uint32_t expected = w->heap_top + arr::shape + rank4;
  if (text != expected) std::memmove(w->at(expected), w->at(text), count);
  uint8_t* s = oprslt(static_cast<int32_t>(count), rank4, ty::character, 0, w);
  uint8_t* data = s + rank4;
  if (data != w->at(expected)) std::memmove(data, w->at(expected), count);
  for (size_t i = 0; i < shape.size(); ++i) wr32(s + 4 * i, shape[i]);
}

void format_character(uint32_t b, ws* w) {
  const uint32_t rank4 = arr_rank4(w, b);
  const uint64_t n = arr_count(w, b);
  uint8_t* s = oprslt(static_cast<int32_t>(n), rank4, ty::character, 0, w);
  // The offset is taken again after the allocation; the one passed in is not relied on past
  // `oprslt`.
  b = cursor_block(&w->right, w);
  // The shape words and the characters lie next to each other, so one copy carries both.
  std::memcpy(s, w->at(b + arr::shape), rank4 + n);
}

// Captures the text exactly where the result's data will go, so `captured_result` normally has
// nothing to move. A scalar gives a vector. For a matrix, the last axis becomes the characters per
// line: 10 characters over 2 lines give a last axis of 5, and the other axes keep their lengths.
void format_simple(uint32_t b, ws* w) {
  const uint32_t rank = arr_rank(w, b);
  const uint32_t result_rank = std::max<uint32_t>(rank, 1);
  std::vector<uint32_t> shape(result_rank, 0);
  for (uint32_t i = 0; i < rank; ++i) shape[i] = arr_shape(w, b, i);
  const uint64_t count = arr_count(w, b);
  const uint32_t start = w->heap_top + arr::shape + 4 * result_rank;
  uint32_t lines;
  uint32_t n;
  {
    capture_scope scope(w, start);
    exprn(b, w);
    n = w->scratch_ptr - start;
    lines = scope.end();
  }
  if (rank <= 1) {
    shape[0] = n;
  } else if (count != 0) {
    // Lines of unequal length cannot form a rectangular result, so this is treated as a system
    // error rather than an error in the user's data.
    if (lines == 0 || n % lines != 0) sup_syser(unit, 1, w);
    shape[rank - 1] = n / lines;
  } else {
    // An empty array of rank 2 or more keeps its own shape, so whatever the display wrote is
    // dropped.
    n = 0;
  }
  captured_result(start, n, shape, w);
}

// The result is a vector unless R or something nested in it has rank 2 or more; then it is a
// matrix of lines by characters, whatever the rank of R. The display array is built first in the
// same free space, and its picture is captured behind it.
void format_nested(uint32_t b, ws* w) {
  const uint32_t rank = arr_rank(w, b);
  bool matrix = rank >= 2;
  w->depth_budget = nesting_budget;
  if (!matrix) {
    const uint8_t* block = w->at(b);
    const uint64_t n = sub_count(block);
    for (uint64_t i = 0; i < n && !matrix; ++i) {
      depth_level level(w);
      matrix = check_vector(sub_item(block, i), w);
    }
  }
  // The budget is set anew so that building the display starts with the full depth, independent of
  // the search above.
  w->depth_budget = nesting_budget;
  capture_scope scope(w, w->heap_top);
  w->eval_flags |= evb::char_matrix_build;
  const uint32_t node = make_display_array(b, w);
  w->eval_flags &= static_cast<uint8_t>(~evb::char_matrix_build);
  // The picture is written past the display array and room for the
  // result's header.
  const uint32_t start = std::max(w->scratch_ptr, w->heap_top + arr::shape + 8);
  if (uint64_t{start} + capture_margin >= w->sp) xwsfll(w);
  w->scratch_ptr = start;
  w->out_indent = 0;
  // Restarts the count, so that only lines of the picture enter the division below.
  w->msg_lines = 1;
  print_display_array(node, w);
  const uint32_t n = w->scratch_ptr - start;
  const uint32_t lines = scope.end();
  std::vector<uint32_t> shape;
  if (matrix) {
    if (lines == 0 || n % lines != 0) sup_syser(unit, 2, w);
    shape = {lines, n / lines};
  } else {
    shape = {n};
  }
  captured_result(start, n, shape, w);
}

// --- The field engine ---------------------------------------------------------

using fmt::digits;

// One element of the right argument, read from its block.
struct element {
  enum kind_t : uint8_t { integer, floating, character, text, bad } kind = bad;
  int32_t i = 0;
  double d = 0;
  uint8_t c = 0;
  uint32_t text_at = 0;  // ws offset of a character item's characters
  uint32_t length = 0;
};

struct right_arg {
  ws* w;
  uint32_t block;
  uint8_t type;
  uint32_t data;

  // Holds plain offsets into the workspace, so an instance must not be kept across an allocation;
  // the engine makes a new one for each element it formats.
  explicit right_arg(ws* wp) : w(wp) {
    block = cursor_block(&w->right, w);
    type = arr_type(w, block);
    data = arr_data(w, block);
  }

  element get(uint64_t i) const {
    element e;
    const uint32_t k = static_cast<uint32_t>(i);
    switch (type) {
      case ty::boolean:
        e.kind = element::integer;
        // Bits are packed from the high end of each 32-bit word: element 33 is in word 1, shifted
        // right by 30.
        e.i = (rd32(w->at(data + 4 * (k / 32))) >> (31 - k % 32)) & 1;
        return e;
      case ty::integer:
        e.kind = element::integer;
        e.i = rdi32(w->at(data + 4 * k));
        return e;
      case ty::progression:
        e.kind = element::integer;
        // The first data word is the start and the step is 1; the sum is made unsigned so that it
        // wraps instead of overflowing.
        e.i = static_cast<int32_t>(rd32(w->at(data)) + k);
        return e;
      case ty::floating:
        e.kind = element::floating;
        e.d = rdf64(w->at(data + 8 * k));
        return e;
      case ty::character:
        e.kind = element::character;
        e.c = *w->at(data + k);
        return e;
      case ty::nested: {
        // Item words are offsets relative to the enclosing block, with a flag bit to be masked off
        // first.
        const uint32_t item = block + (rd32(w->at(data + 4 * k)) & ~fr::prototype_slot_bit);
        const uint8_t t = arr_type(w, item);
        const uint32_t r4 = arr_rank4(w, item);
        if (t == ty::character) {
          // A character item of rank 2 or more stays `bad`, as does a numeric item that is not a
          // scalar; the engine answers both with a domain error.
          if (r4 > 4) return e;
          e.kind = element::text;
          e.text_at = arr_data(w, item);
          e.length = static_cast<uint32_t>(arr_count(w, item));
          return e;
        }
        if (r4 != 0) return e;
        const uint32_t d = arr_data(w, item);
        switch (t) {
          case ty::boolean: e.kind = element::integer; e.i = rd32(w->at(d)) >> 31; return e;
          case ty::integer: e.kind = element::integer; e.i = rdi32(w->at(d)); return e;
          case ty::floating: e.kind = element::floating; e.d = rdf64(w->at(d)); return e;
          default: return e;
        }
      }
      default:
        return e;
    }
  }
};

// A right-justified field written left to right: every character moves the
// field one place left, and one that finds the first position taken (not
// blank) overflows the field into ⎕FC[4], where it stays. The characters
// are kept aside and set in place by `finish`, so that a wide field costs
// no more than its width.
struct field_writer {
  uint8_t* p;
  uint32_t width;
  int mode;
  ws* w;
  std::vector<uint8_t> text{};
  size_t head = 0;  // text[head..] is what the field shows
  bool overflowed = false;
  uint8_t fill = ch::blank;

  // With width 3, " 12" followed by "3" drops the leading blank and shows "123"; a further "4"
  // finds the "1" in the way and overflows. After that, further characters are ignored. A field of
  // width 0 swallows everything.
  void put(uint8_t c) {
    if (width == 0 || overflowed) return;
    if (text.size() - head < width) {
      text.push_back(c);
      return;
    }
    if (text[head] == ch::blank) {
      ++head;
      text.push_back(c);
      return;
    }
    fill = get_qfc(3, w);
    // A "0" as the fill could be taken for a number, so the two ⍕ modes reject it, while the other
    // modes use a star.
    if (fill == ch::digit_0) {
      if (mode == fmt::mode_format || mode == fmt::mode_format_picture) domner(w);
      fill = ch::star;
    }
    overflowed = true;
  }
  void finish() {
    if (overflowed) {
      std::memset(p, fill, width);
      return;
    }
    // Positions to the left of the text are not written, so the field must already be blank. With
    // no text at all nothing is touched, which keeps characters that `put_element` placed
    // directly.
    const size_t n = text.size() - head;
    if (n != 0) std::memcpy(p + (width - n), text.data() + head, n);
  }
};

// Fixed-point text of a rounded number with `places` decimals.
void fmt_thorn(const digits& x, int32_t places, int mode, field_writer& f, ws* w) {
  const uint8_t point = get_qfc(0, w);
  // The first digit lies below the last place shown: 0.004 at 2 decimals has n = -3, and 3 > 2.
  // Such a value gets zeros and no minus sign, so ¯0.004 shows as ".00".
  const bool to_zero = !x.zero && x.n < 0 && -x.n > places;
  if (x.negative && !x.zero && !to_zero) f.put(get_qfc(5, w));
  if (x.zero) {
    if (places == 0) {
      f.put(ch::digit_0);
      return;
    }
    f.put(point);
    for (int32_t i = 0; i < places; ++i) f.put(ch::digit_0);
    return;
  }
  if (x.n >= 0) {
    for (int32_t p = x.n; p >= 0; --p) f.put(ch::digit(x.at_power(p)));
    if (places > 0) {
      f.put(point);
      for (int32_t j = 1; j <= places; ++j) f.put(ch::digit(x.at_power(-j)));
    }
    return;
  }
  if (places == 0) {
    f.put(ch::digit_0);
    return;
  }
  // Only the numeric ⍺ mode writes a zero before the point of a fraction; elsewhere 0.25 shows as
  // ".25".
  if (mode == fmt::mode_alpha) f.put(ch::digit_0);
  f.put(point);
  for (int32_t j = 1; j <= places; ++j) f.put(ch::digit(to_zero ? 0 : x.at_power(-j)));
}

// E-format with `significant` digits: the digits of the display at that
// many digits (a tie rounds down there), the exponent in five positions.
void fmtne(double v, int32_t significant, field_writer& f, ws* w) {
  int32_t extra = 0;
  if (significant > fmt::max_digits) {
    extra = significant - fmt::max_digits;
    significant = fmt::max_digits;
  }
  const uint16_t pp = get_qpp(w);
  const uint16_t state = w->state;
  set_sysvar_number(w, sysv::qpp, static_cast<uint16_t>(significant));
  w->state &= static_cast<uint16_t>(~st::full_precision);
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  fmtflt(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), 1, w);
  set_sysvar_number(w, sysv::qpp, pp);
  w->state = static_cast<uint16_t>((w->state & ~st::full_precision) | (state & st::full_precision));
  const uint16_t n = rd16(w->at(numbuf::count));
  const uint8_t* t = w->at(numbuf::text);
  uint16_t i = 0;
  for (; i < n && t[i] != ch::E; ++i) f.put(t[i]);
  for (int32_t k = 0; k < extra; ++k) f.put(ch::digit_0);
  f.put(ch::E);
  ++i;
  const bool negative = i < n && t[i] == ch::high_minus;
  if (negative) {
    f.put(ch::high_minus);
    ++i;
  }
  const uint16_t exp_digits = static_cast<uint16_t>(n - i);
  // The exponent is padded to three digits, and a positive one ends in a blank where a negative
  // one has its sign: "E005 " and "E¯005" both take five positions.
  for (uint16_t k = exp_digits; k < 3; ++k) f.put(ch::digit_0);
  for (; i < n; ++i) f.put(t[i]);
  if (!negative) f.put(ch::blank);
}

// The characters a value takes at `places` decimals, for the automatic
// width; in 64 bits, as a precision near the 32-bit limit passes it.
int64_t value_width(double v, int32_t places, ws* w) {
  const int64_t sign = v < 0 ? 1 : 0;
  const int64_t p = places;
  // In E-format the width is the digits, a point if there is more than one digit, the sign and
  // five for the exponent: ¯1.23E005 at 3 digits needs 3 + 1 + 1 + 5 = 10.
  if (p < 0) return -p + (p != -1 ? 1 : 0) + sign + 5;
  digits x = fmt::float_digits(v, w);
  if (x.zero) return p + 1;
  // Rounding comes first because it can add a digit: 9.99 at 1 decimal becomes 10.0, so n is 1 and
  // the width 1 + 1 + 2 = 4.
  fmt::rndsub(x, places);
  if (x.n < 0) return p + 1 + sign;
  return p + x.n + 2 + sign;
}

struct spec {
  int32_t width = 0;
  int32_t places = 0;
};

struct engine {
  ws* w;
  int mode;
  uint32_t rows = 1;
  uint32_t cols = 1;
  bool common = true;
  std::vector<spec> specs;  // one, or one per column

  const spec& spec_of(uint32_t j) const { return common ? specs[0] : specs[j]; }

  // The automatic width of a column (all of R when `all`).
  int64_t auto_width(uint32_t j, int32_t places, bool all) {
    const right_arg r(w);
    if (r.type == ty::character || rows == 0 || cols == 0) return 1;
    double neg = 0, pos = 0;
    int64_t text = 0;
    const uint64_t first = all ? 0 : j;
    const uint64_t step = all ? 1 : cols;
    const uint64_t end = uint64_t{rows} * cols;
    for (uint64_t i = first; i < end; i += step) {
      const element e = r.get(i);
      double v = 0;
      switch (e.kind) {
        case element::integer: v = e.i; break;
        case element::floating: v = e.d; break;
        case element::text: text = std::max<int64_t>(text, e.length); continue;
        default: domner(w);
      }
      if (v < 0) {
        if (v < neg) neg = v;
      } else if (v > pos) {
        pos = v;
      }
    }
    return std::max({value_width(neg, places, w), value_width(pos, places, w), text}) + 1;
  }

  int64_t column_width(uint32_t j) {
    const spec& s = spec_of(j);
    // Width 0 asks for an automatic width only in the ⍕ mode; in the ⍺ mode it stays an empty
    // field.
    if (s.width != 0 || mode != fmt::mode_format) return s.width;
    return auto_width(j, s.places, false);
  }

  bool column_all_text(uint32_t j) {
    const right_arg r(w);
    for (uint32_t i = 0; i < rows; ++i)
      if (r.get(uint64_t{i} * cols + j).kind != element::text) return false;
    return true;
  }

  void format_element(const element& e, const spec& s, uint32_t width, bool all_text, uint8_t* p) {
    field_writer f{p, width, mode, w};
    put_element(e, s, width, all_text, p, f);
    f.finish();
  }

  void put_element(const element& e, const spec& s, uint32_t width, bool all_text, uint8_t* p, field_writer& f) {
    switch (e.kind) {
      case element::character:
        if (width > 0) p[0] = e.c;
        return;
      case element::text: {
        const uint8_t* t = w->at(e.text_at);
        // Text shorter than its field is left-justified when the whole column is text, by writing
        // past the field writer, which then has nothing to set. In a mixed column it is
        // right-justified, and text longer than the field overflows.
        if (all_text && e.length < width) {
          std::memcpy(p, t, e.length);
          return;
        }
        for (uint32_t k = 0; k < e.length; ++k) f.put(t[k]);
        return;
      }
      case element::integer:
        if (s.places >= 0) {
          // Held in 64 bits so that the smallest 32-bit integer can be negated. In the ⍺ mode a
          // field of at most 2 positions drops the sign: ¯5 shows as 5.
          int64_t v = e.i;
          if (mode == fmt::mode_alpha && width <= 2 && v < 0) v = -v;
          digits x = fmt::integer_digits(v);
          fmt::rndsub(x, s.places);
          fmt_thorn(x, s.places, mode, f, w);
          return;
        }
        return fmtne(static_cast<double>(e.i), -s.places, f, w);
      case element::floating: {
        double v = e.d;
        if (mode == fmt::mode_alpha && width <= 2 && v < 0) v = -v;
        if (s.places < 0) return fmtne(v, -s.places, f, w);
        digits x = fmt::float_digits(v, w);
        fmt::rndsub(x, s.places);
        fmt_thorn(x, s.places, mode, f, w);
        return;
      }
      default:
        domner(w);
    }
  }

  // Column widths, the result, and its fields.
  void run() {
    const uint32_t rb = cursor_block(&w->right, w);
    const uint32_t rank = arr_rank(w, rb);
    if (rank == 0) {
      rows = cols = 1;
    } else {
      cols = arr_shape(w, rb, rank - 1);
      uint64_t n = 1;
      for (uint32_t i = 0; i + 1 < rank; ++i) n *= arr_shape(w, rb, i);
      rows = static_cast<uint32_t>(n);
    }
    std::vector<uint32_t> widths(cols);
    int64_t total = 0;
    for (uint32_t j = 0; j < cols; ++j) {
      const int64_t wd = column_width(j);
      if (wd > INT32_MAX) domner(w);
      widths[j] = static_cast<uint32_t>(wd);
      total += wd;
      if (total > INT32_MAX) domner(w);
    }
    if (total * rows > INT32_MAX) domner(w);
    const uint32_t T = static_cast<uint32_t>(total);
    const uint32_t count = T * rows;
    const uint32_t data = fmt::blank_text_result(rank, rb, T, rows, w);
    if (count == 0) return;
    const bool nested = arr_type(w, cursor_block(&w->right, w)) == ty::nested;
    uint32_t offset = 0;
    for (uint32_t j = 0; j < cols; ++j) {
      const spec& sp = spec_of(j);
      const bool all_text = nested && column_all_text(j);
      for (uint32_t r = 0; r < rows; ++r) {
        check_attention(w);
        // Made inside the loop, after the allocation and the attention check, so that its offsets
        // are current.
        const right_arg ra(w);
        const element e = ra.get(uint64_t{r} * cols + j);
        format_element(e, sp, widths[j], all_text, w->at(data + r * T + offset));
      }
      offset += widths[j];
    }
  }
};

// Numeric L: the field specs, then the engine.
void format_numeric_left(int mode, ws* w) {
  engine e{w, mode, 1, 1, true, {}};
  const uint32_t lb = cursor_block(&w->left, w);
  const uint32_t rb = cursor_block(&w->right, w);
  if (arr_type(w, rb) == ty::object_ref) domner(w);
  const uint64_t n = arr_count(w, lb);
  const uint32_t rrank = arr_rank(w, rb);
  const uint32_t rcols = rrank == 0 ? 1 : arr_shape(w, rb, rrank - 1);
  rewind_cursor(&w->left);
  // Applied to each spec as it is read. The ⍺ mode also requires 0 ≤ places ≤ width, so E-format,
  // which is a negative places, is open only to the ⍕ mode.
  auto check = [&](const spec& s) {
    if (s.width < 0) domner(w);
    if (mode == fmt::mode_alpha && (s.places < 0 || s.places > s.width)) domner(w);
  };
  if (n == 1) {
    const int32_t v = ftcint(&w->left, w);
    spec s;
    // A single number is the decimals in the ⍕ mode, with automatic widths, but the width in the ⍺
    // mode, with no decimals.
    if (mode == fmt::mode_format) s.places = v;
    else s.width = v;
    check(s);
    e.specs.push_back(s);
  } else {
    if (arr_rank(w, lb) != 1) ranker(w);
    if (n % 2 != 0) lener(w);
    const uint64_t pairs = n / 2;
    // One pair serves all columns; otherwise there must be a pair per column. An empty L therefore
    // passes only when R has no columns.
    if (pairs != 1 && pairs != rcols) lener(w);
    e.common = pairs == 1;
    for (uint64_t i = 0; i < pairs; ++i) {
      spec s;
      // The cursor yields the numbers one after another, so the width has to be read before the
      // places.
      s.width = ftcint(&w->left, w);
      s.places = ftcint(&w->left, w);
      check(s);
      e.specs.push_back(s);
    }
    if (pairs == 0) e.specs.push_back(spec{});
  }
  if (e.common && mode == fmt::mode_format && e.specs[0].width == 0 && (get_qcs(w) & sysv::cs_uniform_columns)) {
    // One automatic width over the whole of R, taken as a single column.
    e.rows = static_cast<uint32_t>(arr_count(w, rb));
    e.cols = 1;
    const int64_t wd = e.auto_width(0, e.specs[0].places, true);
    if (wd > INT32_MAX) domner(w);
    e.specs[0].width = static_cast<int32_t>(wd);
  }
  e.run();
}

}  // namespace

uint8_t get_qfc(int i, const ws* w) {
  const uint32_t b = sysvar_word(w, sysv::qfc);
  if (b != 0 && arr_type(w, b) == ty::character) {
    const uint32_t rank4 = arr_rank4(w, b);
    const uint64_t n = arr_count(w, b);
    // The test is made per element: a three-character ⎕FC supplies the first three, and the rest
    // come from the defaults.
    if ((rank4 == 4 && static_cast<uint64_t>(i) < n) || (rank4 == 0 && i == 0)) return *w->at(arr_data(w, b) + i);
  }
  return i >= 0 && i < 6 ? qfc_default[i] : ch::blank;
}

namespace fmt {

namespace {

// The digits and exponent of the number buffer after an exponential-form
// conversion ("¯d.ddd E¯x").
digits buffer_digits(ws* w) {
  digits x;
  const uint16_t n = rd16(w->at(numbuf::count));
  const uint8_t* t = w->at(numbuf::text);
  uint16_t i = 0;
  if (i < n && t[i] == ch::high_minus) {
    x.negative = true;
    ++i;
  }
  int k = 0;
  for (; i < n && t[i] != ch::E; ++i)
    if (ch::is_digit(t[i]) && k < max_digits) x.d[k++] = static_cast<uint8_t>(t[i] - ch::digit_0);
  ++i;
  bool exp_negative = false;
  if (i < n && t[i] == ch::high_minus) {
    exp_negative = true;
    ++i;
  }
  int32_t e = 0;
  for (; i < n; ++i) e = 10 * e + (t[i] - ch::digit_0);
  x.n = exp_negative ? -e : e;
  return x;
}

void convert_double(double v, ws* w) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  fmtflt(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), 1, w);
}

}  // namespace

digits float_digits(double v, ws* w) {
  digits x;
  // Negative zero also compares equal to 0, so it loses its sign here.
  if (v == 0) {
    x.zero = true;
    return x;
  }
  const uint16_t state = w->state;
  w->state |= st::full_precision;
  convert_double(v, w);
  // Puts back just the one bit, keeping other state changes made during the conversion.
  w->state = static_cast<uint16_t>((w->state & ~st::full_precision) | (state & st::full_precision));
  return buffer_digits(w);
}

digits float_digits(double v, int significant, ws* w) {
  digits x;
  if (v == 0) {
    x.zero = true;
    return x;
  }
  const uint16_t pp = get_qpp(w);
  const uint16_t state = w->state;
  set_sysvar_number(w, sysv::qpp, static_cast<uint16_t>(std::clamp(significant, 1, max_digits)));
  // With the full-precision bit set, the ⎕PP value just stored would not decide the rounding.
  w->state &= static_cast<uint16_t>(~st::full_precision);
  convert_double(v, w);
  set_sysvar_number(w, sysv::qpp, pp);
  w->state = state;
  return buffer_digits(w);
}

digits integer_digits(int64_t v) {
  digits x;
  if (v == 0) {
    x.zero = true;
    return x;
  }
  x.negative = v < 0;
  // Negating in unsigned arithmetic also handles the smallest 64-bit integer. Digits come out
  // lowest first and are reversed below: 120 gives n = 2 and digits 1 2 0.
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  uint8_t rev[20];
  int k = 0;
  while (m != 0) {
    rev[k++] = static_cast<uint8_t>(m % 10);
    m /= 10;
  }
  x.n = k - 1;
  for (int i = 0; i < k && i < max_digits; ++i) x.d[i] = rev[k - 1 - i];
  return x;
}

void width_precision(int mode, ws* w) { format_numeric_left(mode, w); }

bool rndsub(digits& x, int32_t places) {
  if (x.zero) return true;
  const int64_t k = int64_t{x.n} + 2 + places;  // the first digit dropped, counted from 1
  // 2.345 at 2 places has n = 0, so k = 4 and the digit 5 carries, giving 2.35. When k is above 15
  // there is nothing to drop. When k is below 1 the digits are left as they are, and callers
  // recognise a value too small to show by its n.
  if (k >= 1 && k <= max_digits) {
    const int idx = static_cast<int>(k - 1);
    bool carry = x.d[idx] + 5 >= 10;
    for (int j = idx; j < max_digits; ++j) x.d[j] = 0;
    for (int j = idx - 1; carry && j >= 0; --j) {
      if (++x.d[j] == 10) {
        x.d[j] = 0;
      } else {
        carry = false;
      }
    }
    // A carry out of the first digit leaves zeros, so a 1 is put in front and the power rises:
    // 9.99 at 1 place becomes 10.0 with n = 1.
    if (carry) {
      for (int j = max_digits - 1; j > 0; --j) x.d[j] = x.d[j - 1];
      x.d[0] = 1;
      ++x.n;
    }
  }
  return x.n >= 0;
}

// The shape is read from `rb` before the allocation. The product of width and rows is formed in 32
// bits, so callers must have bounded it. An offset is returned rather than a pointer, for use with
// `at`.
uint32_t blank_text_result(uint32_t rank, uint32_t rb, uint32_t width, uint32_t rows, ws* w) {
  const uint32_t result_rank = std::max<uint32_t>(rank, 1);
  std::vector<uint32_t> shape(result_rank, width);
  for (uint32_t i = 0; i + 1 < rank; ++i) shape[i] = arr_shape(w, rb, i);
  const uint32_t count = width * rows;
  uint8_t* s = oprslt(static_cast<int32_t>(count), 4 * result_rank, ty::character, 0, w);
  for (uint32_t i = 0; i < result_rank; ++i) wr32(s + 4 * i, shape[i]);
  const uint32_t data = static_cast<uint32_t>(s + 4 * result_rank - w->at(0));
  std::memset(w->at(data), ch::blank, count);
  return data;
}

}  // namespace fmt

void fmt_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  uint32_t b = cursor_block(&w->right, w);
  if (arr_type(w, b) == ty::character) return format_character(b, w);
  gcol(w);
  // Taken again because `gcol` runs in between.
  b = cursor_block(&w->right, w);
  if (arr_type(w, b) == ty::nested) return format_nested(b, w);
  format_simple(b, w);
}

// Nested L is a domain error and character L is a picture; anything else goes to the numeric
// engine, which checks the values itself.
void fmt_dyadic(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  noind(flags, call, w);
  const uint32_t lb = cursor_block(&w->left, w);
  const uint8_t lt = arr_type(w, lb);
  if (lt == ty::nested) domner(w);
  if (lt == ty::character) return format_by_example(w);
  format_numeric_left(fmt::mode_format, w);
}

}  // namespace kova
