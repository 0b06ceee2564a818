// ⎕NL, ⎕NC, ⎕AT and ⎕CR.
#include "sysfn/name_queries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/cursors.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "format/line_listing.h"
#include "format/session_output.h"
#include "host/charset_codes.h"
#include "sysfn/name_scan.h"
#include "sysfn/niladic_values.h"
#include "sysfn/sort.h"

namespace kova {

// Answers questions about names: which exist, their class and attributes, and the text of
// functions. The names of an argument are copied out of the workspace and looked up with sffn, and
// the answers are gathered in C++ vectors before the result is allocated. Function text comes from
// the line lister, captured line by line, and push_text_lines gives it one of three forms.
// class_text is a hook that supplies the text of a class; while it is null, a class yields an
// empty result. The readers of whole numbers and name rows serve other system functions too.
bool (*class_text)(uint32_t entry, int mode, ws* w) = nullptr;

namespace {

// Columns of the ⎕AT result, indexed by its left argument 1 to 4; index 0 is a filler, as 0 is
// refused.
constexpr uint32_t sfat_widths[5] = {0, 3, 7, 4, 2};

bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}

}  // namespace

int32_t whole_at(uint32_t b, uint64_t i, ws* w) {
  const uint8_t t = arr_type(w, b);
  const uint8_t* d = w->at(arr_data(w, b));
  switch (t) {
    // Booleans are packed 32 to a word with the first element in the highest bit: element 33 is in
    // the word at byte 4, shifted right by 30.
    case ty::boolean: return static_cast<int32_t>((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1);
    case ty::integer: return rdi32(d + 4 * i);
    // A progression stores its first value, not its elements, and rises by one: with first value
    // 5, element 3 is 8.
    case ty::progression: return rdi32(d) + static_cast<int32_t>(i);
    case ty::floating: {
      const double v = rdf64(d + 8 * i);
      // The negated range test also refuses a NaN, and it comes first so that the cast to int64_t
      // is defined. 2.5 passes the range but differs from its truncation, so it gives DOMAIN
      // ERROR.
      if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != static_cast<double>(static_cast<int64_t>(v))) domner(w);
      return static_cast<int32_t>(v);
    }
    default: domner(w);
  }
}

std::vector<uint32_t> whole_numbers(uint32_t left, ws* w) {
  if (arr_rank(w, left) > 1) ranker(w);
  const uint64_t n = arr_count(w, left);
  std::vector<uint32_t> v;
  // Returns before the type is looked at, so an empty vector of any type, characters included,
  // gives an empty list.
  if (n == 0) return v;
  const uint8_t t = arr_type(w, left);
  if (t == ty::character) domner(w);
  const uint8_t* d = w->at(arr_data(w, left));
  v.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    int64_t x;
    switch (t) {
      case ty::boolean: x = (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1; break;
      case ty::integer: x = rdi32(d + 4 * i); break;
      case ty::progression: x = int64_t{rdi32(d)} + static_cast<int64_t>(i); break;
      case ty::floating: {
        const double f = rdf64(d + 8 * i);
        if (!(f >= -2147483648.0 && f <= 2147483647.0) || f != std::trunc(f)) domner(w);
        x = static_cast<int64_t>(f);
        break;
      }
      default: domner(w);
    }
    // With negatives refused, the cast to uint32_t keeps the value unchanged.
    if (x < 0) domner(w);
    v.push_back(static_cast<uint32_t>(x));
  }
  return v;
}

namespace {

// A left argument of exactly one element as a whole number.
int32_t single_number(uint32_t left, ws* w) {
  const uint8_t t = arr_type(w, left);
  if (t == ty::character) domner(w);
  // The count is tested before the remaining types, so a nested vector of two gives RANK ERROR and
  // a nested array of one gives DOMAIN ERROR.
  if (arr_count(w, left) != 1) ranker(w);
  if (!numeric(t)) domner(w);
  return whole_at(left, 0, w);
}

}  // namespace

name_rows read_rows(uint32_t right, ws* w, bool empty_of_any_type) {
  if (arr_type(w, right) != ty::character && !(empty_of_any_type && arr_count(w, right) == 0)) domner(w);
  const uint32_t rank = arr_rank(w, right);
  if (rank > 2) ranker(w);
  name_rows r;
  // A scalar is one row of width 1 and a vector one row of its own length; a 3 by 5 matrix gives
  // three rows of width 5.
  r.count = rank == 2 ? arr_shape(w, right, 0) : 1;
  r.width = rank == 0 ? 1 : arr_shape(w, right, rank - 1);
  const uint64_t n = arr_count(w, right);
  const uint8_t* d = w->at(arr_data(w, right));
  // Copied, so the rows stay good when a later allocation moves the argument. An empty array of
  // another type let in above has n = 0 and adds nothing.
  r.text.assign(d, d + n);
  return r;
}

namespace {

// The localised bit is masked off, so a name local to a running function gets the same class as a
// global one.
uint8_t kind_of(uint32_t e, const ws* w) { return sym_kind(w, e) & static_cast<uint8_t>(~sym::localised); }

uint8_t* integer_result(uint32_t n, bool matrix, uint32_t columns, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(n), matrix ? 8 : 4, ty::integer, 0, w);
  if (matrix) {
    // Here n counts all elements, so 21 values in 7 columns make 3 rows; the maximum with 1 avoids
    // dividing by zero.
    wr32(p, n / std::max<uint32_t>(columns, 1));
    wr32(p + 4, columns);
    return p + 8;
  }
  wr32(p, n);
  return p + 4;
}

void empty_text(int mode, ws* w) {
  // Matches the forms of push_text_lines for mode 0 and 1; mode 2 also gets an empty character
  // vector, not a nested one.
  if (mode == 0) {
    uint8_t* p = oprslt(0, 8, ty::character, 0, w);
    wr32(p, 0);
    wr32(p + 4, 0);
  } else {
    wr32(oprslt(0, 4, ty::character, 0, w), 0);
  }
}

}  // namespace

// The text of one line of a function, as the line lister writes it.
std::vector<uint8_t> line_text(uint32_t line, ws* w) {
  const uint32_t start = w->heap_top;
  const uint16_t saved_col = w->caret_col, saved_line = w->caret_line;
  const uint32_t saved_tok = w->tok_index, saved_lines = w->msg_lines;
  const uint16_t saved_indent = w->out_indent;
  const uint32_t saved_scratch = w->scratch_ptr;
  // The lister's output is captured in the free space from the heap top up, and scratch_ptr moves
  // along with it. The text is therefore what lies between start and scratch_ptr once ldis
  // returns.
  w->scratch_ptr = start;
  w->out_indent = 0;
  w->tok_index = 0xFFFFFFFF;
  w->state |= st::capture_on;
  struct restore {
    ws* w;
    uint16_t col, ln, indent;
    uint32_t tok, lines, scratch;
    ~restore() {
      // The capture bits are cleared, not put back as they were, so a call made during another
      // capture would end that one.
      w->state &= static_cast<uint16_t>(~(st::capture_on | st::capture_overflowed));
      w->caret_col = col;
      w->caret_line = ln;
      w->tok_index = tok;
      w->msg_lines = lines;
      w->out_indent = indent;
      w->scratch_ptr = scratch;
    }
  } guard{w, saved_col, saved_line, saved_indent, saved_tok, saved_lines, saved_scratch};
  ldis(line, w);
  // The vector is built before the guard's destructor runs, so scratch_ptr still marks the end of
  // the text here.
  return std::vector<uint8_t>(w->at(start), w->at(w->scratch_ptr));
}


// ⎕NL ------------------------------------------------------------------------------------

void sfnl_monadic(uint32_t right, ws* w) { sfnl_common(-1, nullptr, right, w); }

void sfnl_dyadic(uint32_t left, uint32_t right, ws* w) {
  const uint64_t n = arr_count(w, left);
  if (n != 0 && arr_type(w, left) != ty::character) domner(w);
  std::vector<uint8_t> letters;
  if (n) {
    const uint8_t* d = w->at(arr_data(w, left));
    letters.assign(d, d + n);
  }
  // An empty left argument passes count 0, not the -1 of the monadic form: the filter on initials
  // is then on with no letter allowed, and no name is listed.
  sfnl_common(static_cast<int64_t>(n), letters.data(), right, w);
}

void sfnl_common(int64_t count, const uint8_t* letters, uint32_t right, ws* w) {
  if (arr_type(w, right) == ty::character) domner(w);
  if (arr_rank(w, right) > 1) ranker(w);
  // Two sets of 27 letters, told apart by the high bit of the character: code 98 marks index 1,
  // and code 226, which is 98 with the high bit, marks index 28.
  bool initial[54] = {};
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t c = letters[i];
    const uint8_t low = c & 0x7F;
    if (low < 97 || low > 123) domner(w);
    initial[(low - 97) + ((c & 0x80) ? 27 : 0)] = true;
  }
  bool cls[11] = {};
  const uint64_t n = arr_count(w, right);
  for (uint64_t i = 0; i < n; ++i) {
    const int32_t k = whole_at(right, i, w);
    // Limits k to values that fit the 11 flags of cls.
    if (!(k >= 1 && k <= 5) && k != 9 && k != 10) domner(w);
    cls[k] = true;
  }
  // Which slots qualify, in slot order.
  std::vector<uint32_t> picked;
  uint32_t width = 0;
  uint32_t e = wsl::user_symtab;
  for (uint32_t i = 0; i < w->sym_count; ++i, e += sym::entry_size) {
    const uint32_t len = sym_length(w, e);
    // A length of zero marks a slot without a name.
    if (len == 0) continue;
    // _fttb turns the symbol's kind into its name class; 0 means the symbol has none and is passed
    // over.
    const uint8_t c = _fttb[kind_of(e, w) & 31];
    if (c == 0 || !cls[c]) continue;
    uint8_t name[sym::max_name];
    uint32_t nl;
    entry_name(e, name, nl, w);
    if (name[0] == ch::quad) continue;
    if (count >= 0) {
      const uint8_t low = name[0] & 0x7F;
      if (low < 97 || low > 123 || !initial[(low - 97) + ((name[0] & 0x80) ? 27 : 0)]) continue;
    }
    picked.push_back(e);
    width = std::max(width, len);
  }
  const uint32_t rows = static_cast<uint32_t>(picked.size());
  const uint64_t total = uint64_t{rows} * width;
  if (total > 0x7FFFFFFF) xwsfll(w);
  uint8_t* p = oprslt(static_cast<int32_t>(total), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, width);
  uint8_t* d = p + 8;
  // entry_name fills in just the characters of each name, so the blanks that pad shorter names
  // must be there first.
  if (total) std::memset(d, ch::blank, total);
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t nl;
    entry_name(picked[r], d + size_t{r} * width, nl, w);
  }
  // The rows were picked in symbol-table order; sorting comes last, on the finished matrix.
  shell_sort(rows, width, d, w);
}

// ⎕NC ------------------------------------------------------------------------------------

void sfnc_monadic(uint32_t right, ws* w) {
  const name_rows names = read_rows(right, w);
  // With this bit of the ⎕CS value set, text that is no name answers 4 instead of -1.
  const bool compat = get_qcs(w) & 0x02;
  // The starting 0 is also the answer for a proper name that has no entry, because neither branch
  // below touches it.
  std::vector<int32_t> out(names.count, 0);
  if (names.width != 0)
    for (uint32_t i = 0; i < names.count; ++i) {
      uint32_t slot, entry;
      int found;
      const int r = sffn(names.row(i), names.width, slot, found, entry, w);
      if (r == scan::found) {
        out[i] = _fttb[kind_of(entry, w) & 31];
      } else if (r == scan::not_a_name) {
        uint8_t c = 0;
        // Text that is no plain name may still denote a header or property; c stays 0 if it does
        // not.
        get_header_or_property(names.row(i), names.width, c, w);
        out[i] = c != 0 ? c : compat ? 4 : -1;
      }
    }
  uint8_t* d = integer_result(names.count, false, 0, w);
  for (uint32_t i = 0; i < names.count; ++i) wri32(d + 4 * i, out[i]);
}

// ⎕AT ------------------------------------------------------------------------------------

namespace {

// The total length of the line blocks of a function.
int32_t function_size(uint32_t hdr, const ws* w) {
  uint64_t total = 0;
  // Follows the chain from the header through each line; the sum is kept in 64 bits and clamped to
  // what a result element can hold.
  for (uint32_t line = hdr; line != 0; line = dfn_next(w, line)) total += rd32(w->at(line + dfn::f_length));
  return static_cast<int32_t>(std::min<uint64_t>(total, 0x7FFFFFFF));
}

void attributes(int which, uint32_t entry, bool defined, int32_t* row, const ws* w) {
  const uint32_t width = sfat_widths[which];
  // The row is cleared first, so an undefined name, or a kind with no branch below, reports zeros.
  std::fill(row, row + width, 0);
  if (!defined) return;
  const uint8_t kind = kind_of(entry, w);
  const uint32_t hdr = dfn_header_of(w, entry);
  const bool function = hdr != 0 && kind != sym::no_value;
  switch (which) {
    case 1:
      if (function) {
        row[0] = dfn_has_result(w, hdr) ? 1 : 0;
        // The kind number itself is reported as the valence, so this depends on how the kinds up
        // to dyadic_fn are numbered.
        row[1] = kind <= sym::dyadic_fn ? kind : 0;
        row[2] = kind <= sym::dyadic_fn ? 0 : kind <= sym::monadic_op_dyadic ? 1 : 2;
      } else if (kind >= sym::variable && kind <= sym::shared_variable) {
        row[0] = 1;
      } else if (kind == sym::quad_function) {
        row[0] = 1;
        row[1] = 2;
      }
      break;
    case 2:
      if (function && dfn_has_stamp(w, hdr)) {
        const uint32_t at = hdr + dfn_stamp_offset(w, hdr);
        // Two stamp words are expanded into the seven columns of this row.
        sfts_common(rd32(w->at(at)), rd32(w->at(at + 4)), row);
      }
      break;
    case 3:
      if (function) {
        if (dfn_locked(w, hdr)) std::fill(row, row + 4, 1);
      } else if (kind == sym::quad_function) {
        row[0] = row[1] = row[2] = 1;
      }
      break;
    case 4:
      if (function) {
        row[0] = row[1] = function_size(hdr, w);
      } else if (kind == sym::variable || kind == sym::variable_4) {
        const uint32_t b = sym_value(w, entry);
        if (b != 0) {
          const uint32_t length = rd32(w->at(b + 4));
          row[0] = static_cast<int32_t>(length);
          // Takes off 12 bytes of header and the shape: a matrix in a block of 44 bytes gives 44 -
          // 12 - 8 = 24.
          row[1] = static_cast<int32_t>(length - 12 - arr_rank4(w, b));
        }
      }
      break;
  }
}

}  // namespace

void sfat_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::character) domner(w);
  if (arr_rank(w, right) > 2) ranker(w);
  const int32_t which = single_number(left, w);
  if (which < 1 || which > 4) domner(w);
  const bool matrix = arr_rank(w, right) == 2;
  const name_rows names = read_rows(right, w);
  const uint32_t width = sfat_widths[which];
  std::vector<int32_t> out(size_t{names.count} * width, 0);
  for (uint32_t i = 0; i < names.count; ++i) {
    uint32_t slot = 0, entry = 0;
    int found = 0;
    const bool defined =
        names.width != 0 && sffn(names.row(i), names.width, slot, found, entry, w) == scan::found;
    attributes(which, entry, defined, out.data() + size_t{i} * width, w);
  }
  // A matrix argument gives one row per name, a scalar or vector a plain vector: three names with
  // left argument 2 give 3 by 7, a single name 7 elements.
  const uint32_t n = matrix ? names.count * width : width;
  uint8_t* d = integer_result(n, matrix, width, w);
  for (uint32_t i = 0; i < n; ++i) wri32(d + 4 * i, out[i]);
}

// ⎕CR ------------------------------------------------------------------------------------

std::vector<std::vector<uint8_t>> function_lines(uint32_t function, ws* w) {
  std::vector<std::vector<uint8_t>> lines;
  for (uint32_t line = function; line != 0; line = dfn_next(w, line)) lines.push_back(line_text(line, w));
  return lines;
}

void sfcr_common(uint32_t function, int mode, bool del_form, ws* w) {
  if (dfn_locked(w, function)) {
    empty_text(mode, w);
    return;
  }
  std::vector<std::vector<uint8_t>> lines = function_lines(function, w);
  // The opening del goes in front of the first line, so the function must have at least one. The
  // closing del is a line of its own, added here for mode 0 and below for mode 1; mode 2 gets
  // neither.
  if (del_form && mode != 2) {
    lines.front().insert(lines.front().begin(), ch::del);
    if (mode == 0) lines.push_back({ch::del});
  }
  if (mode == 1 && del_form) lines.push_back({ch::del});
  push_text_lines(lines, mode, w);
}

void push_text_lines(const std::vector<std::vector<uint8_t>>& lines, int mode, ws* w) {
  if (mode == 0) {
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.size());
    const uint64_t total = uint64_t{lines.size()} * width;
    if (total > 0x7FFFFFFF) xwsfll(w);
    uint8_t* p = oprslt(static_cast<int32_t>(total), 8, ty::character, 0, w);
    wr32(p, static_cast<uint32_t>(lines.size()));
    wr32(p + 4, static_cast<uint32_t>(width));
    uint8_t* d = p + 8;
    if (total) std::memset(d, ch::blank, total);
    for (size_t i = 0; i < lines.size(); ++i)
      if (!lines[i].empty()) std::memcpy(d + i * width, lines[i].data(), lines[i].size());
    return;
  }
  if (mode == 1) {
    std::vector<uint8_t> text;
    for (size_t i = 0; i < lines.size(); ++i) {
      // The separator goes between lines and not after the last: AB and C give four characters.
      if (i) text.push_back(ch::carriage_return);
      text.insert(text.end(), lines[i].begin(), lines[i].end());
    }
    if (text.size() > 0x7FFFFFFF) xwsfll(w);
    uint8_t* p = oprslt(static_cast<int32_t>(text.size()), 4, ty::character, 0, w);
    wr32(p, static_cast<uint32_t>(text.size()));
    if (!text.empty()) std::memcpy(p + 4, text.data(), text.size());
    return;
  }
  // Mode 2: one character vector per line.
  gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(lines.size()), 4, ty::nested, 0, w);
  wr32(z, static_cast<uint32_t>(lines.size()));
  const uint32_t result = cursor_block(&w->rslt, w);
  w->eval_flags |= evb::nested_build;
  // Starts at the end of the still empty outer block. The items are built beyond it, and nest_low
  // - result finally gives the length of the whole, items included.
  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (uint64_t{w->heap_top} + 256 + lines[i].size() >= w->sp) {
      // The build is closed just as after the loop before the error is raised; otherwise the flag
      // would stay on and the outer block's length would not match the heap top.
      w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
      w->heap_top = w->nest_low + 4;
      wr32(w->at(result + 4), w->nest_low - result);
      xwsfll(w);
    }
    const uint32_t n = static_cast<uint32_t>(lines[i].size());
    uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
    const uint32_t item = cursor_block(&w->rslt, w);
    // A slot holds the item's distance from the start of the outer block, not its workspace
    // offset, so the block can be moved as a whole: an item 60 bytes in is stored as 60.
    wr32(w->at(arr_data(w, result) + 4 * i), item - result);
    wr32(p, n);
    if (n) std::memcpy(p + 4, lines[i].data(), n);
  }
  w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
  w->heap_top = w->nest_low + 4;
  wr32(w->at(result + 4), w->nest_low - result);
}

namespace {

void sfcr(int mode, uint32_t right, ws* w) {
  if (arr_rank(w, right) > 1) ranker(w);
  const uint64_t n = arr_count(w, right);
  // A numeric or empty argument is no error; it falls through to the empty result, as do undefined
  // names and variables.
  if (arr_type(w, right) == ty::character && n != 0) {
    const uint8_t* d = w->at(arr_data(w, right));
    const std::vector<uint8_t> text(d, d + n);
    uint32_t slot, entry;
    int found;
    if (sffn(text.data(), static_cast<uint32_t>(n), slot, found, entry, w) == scan::found) {
      const uint8_t kind = kind_of(entry, w);
      if (kind == sym::class_kind) {
        // The hook returns whether it has pushed a result; if not, the empty text must be pushed
        // here.
        if (class_text && class_text(entry, mode, w)) return;
        empty_text(mode, w);
        return;
      }
      if (dfn_kind_is_function(kind) && sym_value(w, entry) != 0) {
        sfcr_common(sym_value(w, entry), mode, false, w);
        return;
      }
    } else {
      uint8_t c = 0;
      const uint32_t block = get_header_or_property(text.data(), static_cast<uint32_t>(n), c, w);
      // Besides a block and a class of 3, 4 or 10, the flags byte must have bit 0x40 set;
      // otherwise the answer is empty.
      if (block != 0 && (c == 3 || c == 4 || c == 10) && (*w->at(block + dfn::f_flags) & 0x40)) {
        sfcr_common(block, mode, false, w);
        return;
      }
    }
  }
  empty_text(mode, w);
}

}  // namespace

void sfcr_monadic(uint32_t right, ws* w) { sfcr(0, right, w); }

void sfcr_dyadic(uint32_t left, uint32_t right, ws* w) {
  const int32_t mode = single_number(left, w);
  if (mode < 0 || mode > 2) domner(w);
  sfcr(mode, right, w);
}

}  // namespace kova
