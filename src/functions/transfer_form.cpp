// ⎕TF: the writers of the transfer forms, the migration-form reader, the
// restricted expression reader of transfer files and the handler.
#include "functions/transfer_form.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "functions/definition_mode.h"
#include "functions/erase.h"
#include "eval/execute.h"
#include "eval/numeric_literal.h"
#include "eval/system_variables.h"
#include "eval/tokeniser.h"
#include "format/line_listing.h"
#include "format/number_format.h"
#include "host/charset_codes.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"
#include "sysfn/quad_text.h"

namespace kova {

namespace {

constexpr uint32_t max_name = 30;     // characters of a name written
constexpr int depth_allowance = 100;  // parenthesised levels the writer may open
constexpr uint32_t max_rank = 63;

bool blank(uint8_t c) { return c == ch::blank || c == ch::tab; }

void put(tf_text& out, const char* ascii) {
  for (; *ascii; ++ascii) {
    const char c = *ascii;
    if (c >= 'A' && c <= 'Z') out.push_back(static_cast<uint8_t>(ch::A + (c - 'A')));
    else out.push_back(static_cast<uint8_t>(c));  // digits and the blank share their codes
  }
}

uint8_t* put_unsigned(uint8_t* p, uint64_t n) {
  uint8_t digits[24];
  int k = 0;
  do {
    digits[k++] = ch::digit(static_cast<unsigned>(n % 10));
    n /= 10;
  } while (n);
  while (k) *p++ = digits[--k];
  return p;
}

void put_unsigned(tf_text& out, uint64_t n) {
  uint8_t text[24];
  out.insert(out.end(), text, put_unsigned(text, n));
}

uint8_t* put_integer(uint8_t* p, int64_t n) {
  if (n < 0) *p++ = ch::high_minus;
  return put_unsigned(p, n < 0 ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n));
}

// Room a number's text takes at most.
constexpr size_t number_room = numbuf::size;

// Element i of the simple numeric array whose data start at `data`, written
// at p; returns the address after it. Floats with 15 significant digits, as
// the session shows them at full precision.
uint8_t* put_number(uint8_t* p, uint8_t type, uint32_t data, uint64_t i, ws* w) {
  switch (type) {
    case ty::boolean: *p++ = ch::digit((rd32(w->at(data + 4 * (i / 32))) >> (31 - i % 32)) & 1); return p;
    case ty::integer: return put_integer(p, rdi32(w->at(data + 4 * i)));
    case ty::progression: return put_integer(p, int64_t{rdi32(w->at(data))} + static_cast<int64_t>(i));
    default: {
      const uint64_t bits = std::bit_cast<uint64_t>(rdf64(w->at(data + 8 * i)));
      return fmtflt_to(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), p, w);
    }
  }
}

// The numbers of the ravel separated by single blanks, made a piece at a
// time.
void put_numbers(tf_text& out, uint8_t type, uint32_t data, uint64_t n, ws* w) {
  const uint16_t state = w->state;
  w->state |= st::full_precision;
  uint8_t piece[16384];
  size_t used = 0;
  for (uint64_t i = 0; i < n; ++i) {
    if (used + number_room + 1 > sizeof piece) {
      out.insert(out.end(), piece, piece + used);
      used = 0;
    }
    if (i) piece[used++] = ch::blank;
    used = static_cast<size_t>(put_number(piece + used, type, data, i, w) - piece);
  }
  out.insert(out.end(), piece, piece + used);
  w->state = static_cast<uint16_t>((w->state & ~st::full_precision) | (state & st::full_precision));
}

bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}

// The expression of the value in the array block at `b`; false when the
// value holds what has no expression here (object references, 16-byte
// elements).
bool put_expression(tf_text& out, uint32_t b, int depth, ws* w) {
  const uint8_t type = arr_type(w, b);
  const uint32_t rank = arr_rank(w, b);
  const uint64_t n = arr_count(w, b);
  const uint32_t data = arr_data(w, b);
  if (rank >= 2) {
    for (uint32_t a = 0; a < rank; ++a) {
      if (a) out.push_back(ch::blank);
      put_unsigned(out, arr_shape(w, b, a));
    }
    out.push_back(ch::rho);
  } else if (rank == 1 && n == 0 && type != ty::character) {
    out.push_back(ch::digit_0);
    out.push_back(ch::rho);
  }
  if (type == ty::character) {
    out.push_back(ch::quote);
    const uint8_t* t = w->at(data);
    for (uint64_t i = 0; i < n; ++i) {
      out.push_back(t[i]);
      if (t[i] == ch::quote) out.push_back(ch::quote);
    }
    out.push_back(ch::quote);
    return true;
  }
  if (numeric(type)) {
    if (n == 0) out.push_back(ch::digit_0);
    put_numbers(out, type, data, n, w);
    return true;
  }
  if (type != ty::nested) return false;
  if (n == 0) {
    out.push_back(ch::digit_0);
    return true;
  }
  if (n == 1) {
    out.push_back(ch::left_shoe);
    return put_expression(out, b + rd32(w->at(data)), depth, w);
  }
  if (depth >= depth_allowance) depth_error(w);
  for (uint64_t i = 0; i < n; ++i) {
    if (i) out.push_back(ch::blank);
    out.push_back(ch::left_paren);
    if (!put_expression(out, b + rd32(w->at(data + 4 * i)), depth + 1, w)) return false;
    out.push_back(ch::right_paren);
  }
  return true;
}

// The migration form of a simple array: "C" or "N" is already written.
bool put_migration(tf_text& out, uint32_t b, ws* w) {
  const uint8_t type = arr_type(w, b);
  if (type != ty::character && !numeric(type)) return false;
  const uint32_t rank = arr_rank(w, b);
  out.push_back(ch::blank);
  put_unsigned(out, rank);
  out.push_back(ch::blank);
  for (uint32_t a = 0; a < rank; ++a) {
    put_unsigned(out, arr_shape(w, b, a));
    out.push_back(ch::blank);
  }
  const uint64_t n = arr_count(w, b);
  const uint32_t data = arr_data(w, b);
  if (type == ty::character) {
    out.insert(out.end(), w->at(data), w->at(data) + n);
    return true;
  }
  // Room for the longest number text and its blank, so that a large array
  // is not copied over and over as the text grows.
  constexpr size_t longest = 24;
  const size_t need = out.size() + static_cast<size_t>(n) * (type == ty::floating ? longest : 12);
  if (out.capacity() < need) out.reserve(std::max(need, 2 * out.capacity()));
  put_numbers(out, type, data, n, w);
  return true;
}

// A variable's text. `name` is the name as written (at most 30 characters).
tf_text variable_text(const tf_text& name, uint32_t b, int mode, bool transfer_file, ws* w) {
  tf_text out;
  const uint8_t type = arr_type(w, b);
  const bool nested = type == ty::nested || type == ty::object_ref;
  if (mode == 2 && !(transfer_file && !nested)) {
    if (transfer_file) out.push_back(ch::A);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(ch::left_arrow);
    if (!put_expression(out, b, 0, w)) return {};
    return out;
  }
  out.push_back(type == ty::character ? ch::C : ch::N);
  out.insert(out.end(), name.begin(), name.end());
  if (!put_migration(out, b, w)) return {};
  return out;
}

void put_quoted(tf_text& out, const tf_text& line) {
  out.push_back(ch::quote);
  for (uint8_t c : line) {
    out.push_back(c);
    if (c == ch::quote) out.push_back(ch::quote);
  }
  out.push_back(ch::quote);
}

tf_text function_text(const tf_text& name, uint32_t hdr, int mode, bool transfer_file, ws* w) {
  if (dfn_locked(w, hdr)) return {};
  const auto lines = function_lines(hdr, w);
  tf_text out;
  if (mode == 1 || transfer_file) {
    out.push_back(ch::F);
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(ch::blank);
  }
  if (mode == 1) {
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.size());
    put(out, "2 ");
    put_unsigned(out, lines.size());
    out.push_back(ch::blank);
    put_unsigned(out, width);
    out.push_back(ch::blank);
    for (const auto& l : lines) {
      out.insert(out.end(), l.begin(), l.end());
      out.insert(out.end(), width - l.size(), ch::blank);
    }
    return out;
  }
  out.push_back(ch::quad);
  put(out, "FX");
  for (const auto& l : lines) {
    out.push_back(ch::blank);
    put_quoted(out, l);
  }
  return out;
}

// Pops the entry on top, freeing the block it owns.
void pop_entry(ws* w) {
  const stack e = read_entry(w, w->sp);
  if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
  w->sp += stack_entry_size;
}

// The value of a ⎕ name written as a variable.
tf_text quad_text(const uint8_t* name, uint32_t length, const tf_text& written, int mode, bool transfer_file,
                  ws* w) {
  uint32_t slot;
  push_fake(slot, w);
  const uint32_t b = evaluate_quad(nullptr, name, length, w);
  tf_text out;
  if (b != 0) out = variable_text(written, b, mode, transfer_file, w);
  pop_entry(w);
  return out;
}

// --- Building values ------------------------------------------------------------

// A value read from a text, before it becomes an array block.
struct value {
  enum kind_t { chars, numbers, items } kind = numbers;
  bool scalar = false;
  std::vector<uint32_t> shape;  // of a non-scalar
  tf_text text;
  std::vector<double> nums;
  uint32_t num_flags = 0;  // the scanner's vector bits
  std::vector<value> nested;

  uint64_t count() const {
    if (scalar) return 1;
    uint64_t n = 1;
    for (uint32_t d : shape) n *= d;
    return n;
  }
};

uint8_t number_type(const value& v) {
  if (v.num_flags & numlit::is_float) return ty::floating;
  bool boolean = !(v.num_flags & numlit::not_boolean);
  for (double d : v.nums) {
    if (d != 0 && d != 1) boolean = false;
    if (d < -2147483648.0 || d > 2147483647.0) return ty::floating;
  }
  return boolean ? ty::boolean : ty::integer;
}

uint8_t type_of(const value& v) {
  switch (v.kind) {
    case value::chars: return ty::character;
    case value::items: return ty::nested;
    default: return number_type(v);
  }
}

uint64_t block_bytes(const value& v) {
  const uint32_t rank4 = v.scalar ? 0 : 4 * static_cast<uint32_t>(v.shape.size());
  const uint64_t n = v.count();
  uint64_t bytes = array_block_length(rank4, data_size(type_of(v), n));
  if (v.kind == value::items)
    for (const value& i : v.nested) bytes += block_bytes(i);
  return bytes;
}

// Writes the array (not its first two words) into the block at `b`.
void write_array(const value& v, uint32_t b, ws* w) {
  const uint8_t type = type_of(v);
  const uint32_t rank = v.scalar ? 0 : static_cast<uint32_t>(v.shape.size());
  set_arr_header(w, b, type, static_cast<uint16_t>(4 * rank));
  for (uint32_t a = 0; a < rank; ++a) wr32(w->at(b + arr::shape + 4 * a), v.shape[a]);
  const uint32_t data = arr_data(w, b);
  const uint64_t n = v.count();
  switch (type) {
    case ty::character:
      if (n) std::memcpy(w->at(data), v.text.data(), n);
      break;
    case ty::boolean: {
      std::memset(w->at(data), 0, data_size(ty::boolean, n));
      for (uint64_t i = 0; i < n; ++i)
        if (v.nums[i] != 0) {
          uint8_t* word = w->at(data + 4 * (i / 32));
          wr32(word, rd32(word) | (1u << (31 - i % 32)));
        }
      break;
    }
    case ty::integer:
      for (uint64_t i = 0; i < n; ++i) wri32(w->at(data + 4 * i), static_cast<int32_t>(v.nums[i]));
      break;
    case ty::floating:
      if (n) std::memcpy(w->at(data), v.nums.data(), 8 * n);
      break;
    default: {
      uint32_t at = static_cast<uint32_t>(array_block_length(4 * rank, 4 * n));
      for (uint64_t i = 0; i < n; ++i) {
        const value& item = v.nested[i];
        const uint32_t len = static_cast<uint32_t>(block_bytes(item));
        wr32(w->at(data + 4 * i), at);
        wr32(w->at(b + at), 0);
        wr32(w->at(b + at + 4), len);
        write_array(item, b + at, w);
        at += len;
      }
    }
  }
}

// The value as a new block owned by a stack entry on top; returns the block.
uint32_t build_block(const value& v, ws* w) {
  const uint64_t bytes = block_bytes(v);
  if (bytes > 0x7FFFFF00u) xwsfll(w);
  const uint32_t word = create_temp(static_cast<uint32_t>(bytes), w);
  const uint32_t b = rd32(w->at(word));
  // Every byte the array does not write is zero; the numbers and the text
  // of a simple array write all of theirs.
  const uint8_t type = type_of(v);
  uint64_t written = 8;
  if (type == ty::floating || type == ty::integer || type == ty::character)
    written = arr::shape + 4 * uint64_t{v.scalar ? 0u : static_cast<uint32_t>(v.shape.size())} +
              data_size(type, v.count());
  written = std::min<uint64_t>(written, bytes);
  std::memset(w->at(b + 8), 0, arr::shape - 8);
  if (written < arr::shape) written = arr::shape;
  if (bytes > written) std::memset(w->at(b + static_cast<uint32_t>(written)), 0, static_cast<size_t>(bytes - written));
  write_array(v, b, w);
  return b;
}

// --- Defining objects ------------------------------------------------------------

constexpr const char* reserved_names[] = {"LX", "IO", "PP", "PW", "RL", "CT", "HT", "FC", "PR", "CS"};

// The name token of a system variable named by ⎕ and two letters, or -1.
int reserved_variable(const tf_text& name) {
  if (name.size() != 3 || name[0] != ch::quad) return -1;
  for (int i = 0; i < 10; ++i)
    if ((name[1] & 0x7f) == ch::A + (reserved_names[i][0] - 'A') &&
        (name[2] & 0x7f) == ch::A + (reserved_names[i][1] - 'A'))
      return 2 * i;
  return -1;
}

// The entry of a well-formed name (0 when it is not known); false for a
// text that is no simple name.
bool look_up(const tf_text& name, uint32_t& entry, ws* w) {
  uint32_t slot = 0;
  int found = 0;
  entry = 0;
  const int r = sffn(name.data(), static_cast<uint32_t>(name.size()), slot, found, entry, w);
  if (r == scan::not_a_name) return false;
  if (r != scan::found) entry = 0;
  return true;
}

// Erases what a name holds before it is defined again; false when it stays.
bool clear_name(uint32_t entry, ws* w) {
  if (entry == 0) return true;
  const uint8_t k = sym_kind(w, entry) & static_cast<uint8_t>(~sym::localised);
  if (k == sym::no_value) return true;
  return erase_object(entry, w) == 1;
}

// Gives `name` the value (a system variable through its validation). The
// name, or empty.
tf_text define_variable(const tf_text& name, const value& v, ws* w) {
  if (name.empty()) return {};
  if (name[0] == ch::quad) {
    const int token = reserved_variable(name);
    if (token < 0) return {};
    const uint32_t b = build_block(v, w);
    sysvar_specified(static_cast<uint16_t>(token), b, w);
    pop_entry(w);
    return name;
  }
  uint32_t entry = 0;
  if (!look_up(name, entry, w)) return {};
  if (!clear_name(entry, w)) return {};
  const uint32_t b = build_block(v, w);
  const int32_t code = assign_var(static_cast<uint32_t>(name.size()), name.data(), b, w);
  if (code == err::symbol_table_full) {
    pop_entry(w);
    symtab_full(w);
  }
  if (code != 0) {
    pop_entry(w);
    return {};
  }
  w->sp += stack_entry_size;  // the symbol owns the block now
  return name;
}

// Reads decimal digits ended by one blank or the end of the text.
bool read_count(const uint8_t* t, uint32_t n, uint32_t& pos, uint64_t& out) {
  out = 0;
  const uint32_t start = pos;
  while (pos < n && ch::is_digit(t[pos])) {
    out = out * 10 + (t[pos] - ch::digit_0);
    if (out > 0xFFFFFFFFu) return false;
    ++pos;
  }
  if (pos == start) return false;
  if (pos < n) {
    if (t[pos] != ch::blank) return false;
    ++pos;
  }
  return true;
}

// The text a reader works on: the whole form (`whole_text`), or a window
// over a form read a record at a time (`form_window`). `fill(pos)` makes
// sure the text holds, from `pos` on, a blank and one character after it,
// or else the rest of the form; it may drop what lies before `pos` (and
// moves `pos` with it). It answers whether the text now ends where the
// form ends.
struct whole_text {
  const uint8_t* t;
  uint32_t n;
  bool fill(uint32_t&) { return true; }
  void all(uint32_t&) {}
  uint32_t sure_end() const { return n; }
};

struct form_window {
  tf_text& buffer;  // its size is the room; the first `n` characters are the text
  tf_source& source;
  bool ended = false;
  const uint8_t* t = buffer.data();
  uint32_t n = static_cast<uint32_t>(buffer.size());
  int64_t last_blank = find_last_blank(0);    // the text's last blank, -1 for none
  static constexpr uint32_t keep = 1u << 16;  // a prefix this long is dropped
  int64_t find_last_blank(uint32_t from) const {
    for (uint32_t i = n; i > from; --i)
      if (blank(t[i - 1])) return i - 1;
    return -1;
  }
  // Where the numbers that begin before it are sure to end within the text:
  // its last blank, or its end once it is the whole rest of the form.
  uint32_t sure_end() const { return ended ? n : static_cast<uint32_t>(last_blank); }
  // The next piece after the text.
  void take() {
    if (buffer.size() - n < tf_source::piece_room) buffer.resize(std::max<size_t>(n + tf_source::piece_room, 2 * buffer.size()));
    const size_t got = source.take(buffer.data() + n, buffer.size() - n);
    t = buffer.data();
    if (got == 0) {
      ended = true;
      return;
    }
    const uint32_t before = n;
    n += static_cast<uint32_t>(got);
    if (const int64_t b = find_last_blank(before); b >= 0) last_blank = b;
  }
  bool fill(uint32_t& pos) {
    // The last blank of the text lies at or after pos: the text holds one.
    while (!ended && !(last_blank >= int64_t{pos} && last_blank + 1 < int64_t{n})) {
      if (pos >= keep) {
        std::memmove(buffer.data(), buffer.data() + pos, n - pos);
        n -= pos;
        last_blank -= pos;
        pos = 0;
      }
      take();
    }
    return ended;
  }
  // The whole rest of the form.
  void all(uint32_t&) {
    while (!ended) take();
  }
};

// Reads a run of numbers (blanks between them) from pos; stops at the first
// character that belongs to no number. False for a malformed number.
template <class Text>
bool read_numbers(Text& x, uint32_t& pos, value& v, uint64_t limit, ws* w) {
  v.kind = value::numbers;
  for (;;) {
    const bool at_end = x.fill(pos);
    // Every number that begins before `stop` ends within the text: they are
    // read without asking for more.
    const uint8_t* const t = x.t;
    const uint32_t n = x.n;
    const uint32_t stop = at_end ? n : x.sure_end();
    uint32_t p = pos;
    uint32_t vector_flags = v.num_flags;
    while (p < stop) {
      const uint8_t c = t[p];
      if (blank(c)) {
        ++p;
        continue;
      }
      if (!ch::is_digit(c) && c != ch::high_minus && c != ch::dot) {
        pos = p;
        v.num_flags = vector_flags;
        return true;
      }
      uint32_t flags = vector_flags, high = 0, low = 0;
      const uint32_t start = p;
      if (!scan_plain_number(t, n, p, flags, high, low)) scan_one_number(t, n, p, flags, high, low, w);
      if (p == start || !(flags & numlit::in_progress) || (flags & (numlit::stray | numlit::out_of_range))) {
        pos = p;
        return false;
      }
      if (p < n && !blank(t[p]) && t[p] != ch::right_paren && t[p] != ch::rho) {
        pos = p;
        return false;
      }
      vector_flags = flags & numlit::vector_bits;
      const uint64_t bits = uint64_t{high} << 32 | low;
      double d;
      std::memcpy(&d, &bits, 8);
      if (v.nums.size() >= limit) xwsfll(w);
      v.nums.push_back(d);
    }
    pos = p;
    v.num_flags = vector_flags;
    if (at_end) return true;
    if (pos < n && blank(t[pos])) ++pos;  // the blank at `stop`: what follows comes with more text
  }
}
bool read_numbers(const uint8_t* t, uint32_t n, uint32_t& pos, value& v, uint64_t limit, ws* w) {
  whole_text x{t, n};
  return read_numbers(x, pos, v, limit, w);
}

// Elements a text may make: what the free space could hold.
uint64_t element_limit(ws* w) {
  const int64_t free = int64_t{w->sp} - int64_t{w->heap_top};
  return free > 0 ? static_cast<uint64_t>(free) : 0;
}

// The variable of a migration text; `Text` is the text or a window over it.
template <class Text>
tf_text variable_migration(Text& x, ws* w) {
  uint32_t pos = 0;
  x.fill(pos);
  const uint8_t* t = x.t;
  uint32_t n = x.n;
  while (pos < n && t[pos] != ch::blank) ++pos;
  if (pos < 2 || pos >= n) return {};
  const bool chars = t[0] == ch::C;
  tf_text name(t + 1, t + pos);
  if (name.size() > max_name) return {};
  ++pos;
  uint64_t rank = 0;
  x.fill(pos);
  if (!read_count(x.t, x.n, pos, rank)) return {};
  if (rank > max_rank) limit_error(w);
  value v;
  v.scalar = rank == 0;
  uint64_t count = 1;
  const uint64_t limit = element_limit(w);
  for (uint64_t a = 0; a < rank; ++a) {
    uint64_t d = 0;
    x.fill(pos);
    if (!read_count(x.t, x.n, pos, d)) return {};
    v.shape.push_back(static_cast<uint32_t>(d));
    count *= d;
    if (count > limit) count = limit + 1;
  }
  if (chars) {
    x.all(pos);
    t = x.t;
    n = x.n;
    v.kind = value::chars;
    if (n - pos < count) return {};
    v.text.assign(t + pos, t + pos + count);
    return define_variable(name, v, w);
  }
  if (count > limit) xwsfll(w);
  if (count != 0) {
    v.nums.reserve(count);
    bool at_end = false;
    for (;;) {
      at_end = x.fill(pos);
      while (pos < x.n && blank(x.t[pos])) ++pos;
      if (pos < x.n || at_end) break;
    }
    if (pos >= x.n) return {};
    if (!read_numbers(x, pos, v, count + 1, w)) return {};
    x.all(pos);
    while (pos < x.n && blank(x.t[pos])) ++pos;
    if (pos != x.n || v.nums.size() != count) return {};
  }
  return define_variable(name, v, w);
}

tf_text variable_migration(const uint8_t* t, uint32_t n, ws* w) {
  whole_text x{t, n};
  return variable_migration(x, w);
}

std::vector<tf_text> matrix_rows(const uint8_t* t, uint64_t rows, uint64_t cols) {
  std::vector<tf_text> lines;
  for (uint64_t r = 0; r < rows; ++r) {
    const uint8_t* row = t + r * cols;
    uint64_t len = cols;
    while (len && blank(row[len - 1])) --len;
    lines.emplace_back(row, row + len);
  }
  return lines;
}

// The name a header line gives its function or operator: the name after
// the result's ← (or the first name), before the arguments; for
// "Z←L F R", "F"; for "Z←(A OP B) R", "OP". Only a candidate: the
// definition checks the header itself.
tf_text header_name(const tf_text& header) {
  tf_text h(header.begin(), std::find(header.begin(), header.end(), ch::semicolon));
  auto arrow = std::find(h.begin(), h.end(), ch::left_arrow);
  if (arrow != h.end()) h.erase(h.begin(), arrow + 1);
  std::vector<tf_text> words;
  bool paren = false;
  tf_text word;
  std::vector<tf_text> in_paren;
  for (uint8_t c : h) {
    if (c == ch::left_paren) paren = true;
    if (blank(c) || c == ch::left_paren || c == ch::right_paren) {
      if (!word.empty()) (paren ? in_paren : words).push_back(word);
      word.clear();
      if (c == ch::right_paren) {
        if (in_paren.size() >= 2) return in_paren[1];
        paren = false;
      }
      continue;
    }
    word.push_back(c);
  }
  if (!word.empty()) words.push_back(word);
  if (words.empty()) return {};
  return words.size() == 3 ? words[1] : words[0];
}

// The name of symbol token `token`.
tf_text token_name(uint16_t token, ws* w) {
  uint8_t* end;
  fmtnam(token, end, w);
  return tf_text(w->at(numbuf::text), end);
}

// Fixes a function from its lines, erasing first what its name held (`name`
// when it is given, else the header's); the function's name, or empty.
tf_text define_function(tf_text name, const std::vector<tf_text>& lines, ws* w) {
  if (lines.empty()) return {};
  if (name.empty()) name = header_name(lines[0]);
  uint32_t entry = 0;
  if (name.empty() || !look_up(name, entry, w) || !clear_name(entry, w)) return {};
  const uint16_t token = tf_fix_lines(lines, false, w);
  if (token == 0) return {};
  return token_name(token, w);
}

tf_text function_migration(const uint8_t* t, uint32_t n, ws* w) {
  uint32_t pos = 0;
  while (pos < n && t[pos] != ch::blank) ++pos;
  if (pos < 2 || pos - 1 > max_name) return {};
  tf_text name(t + 1, t + pos);
  while (pos < n && t[pos] == ch::blank) ++pos;
  if (pos + 1 >= n || t[pos] != ch::digit(2) || t[pos + 1] != ch::blank) return {};
  pos += 2;
  uint64_t rows = 0, cols = 0;
  if (!read_count(t, n, pos, rows) || rows == 0) return {};
  if (!read_count(t, n, pos, cols) || cols == 0) return {};
  if ((n - pos) / cols < rows) return {};
  return define_function(name, matrix_rows(t + pos, rows, cols), w);
}

// --- The restricted expression reader ------------------------------------------------

class expression_reader {
 public:
  expression_reader(const uint8_t* t, uint32_t n, ws* w) : t_(t), n_(n), w_(w), limit_(element_limit(w)) {}

  // NAME←expression to its end.
  bool assignment(tf_text& name, value& v) {
    skip();
    const uint32_t start = pos_;
    while (pos_ < n_ && !blank(t_[pos_]) && t_[pos_] != ch::left_arrow) ++pos_;
    name.assign(t_ + start, t_ + pos_);
    skip();
    if (name.empty() || pos_ >= n_ || t_[pos_] != ch::left_arrow) return false;
    ++pos_;
    return expression(v, 0) && at_end();
  }

  // ⎕FX 'line' 'line' ... to its end.
  bool fix(std::vector<tf_text>& lines) {
    skip();
    if (n_ - pos_ < 3 || t_[pos_] != ch::quad || (t_[pos_ + 1] & 0x7f) != ch::F || (t_[pos_ + 2] & 0x7f) != ch::X)
      return false;
    pos_ += 3;
    for (;;) {
      const uint32_t before = pos_;
      skip();
      if (pos_ >= n_) return !lines.empty();
      if (pos_ == before || t_[pos_] != ch::quote) return false;
      tf_text line;
      if (!quoted(line)) return false;
      lines.push_back(std::move(line));
    }
  }

 private:
  void skip() {
    while (pos_ < n_ && blank(t_[pos_])) ++pos_;
  }
  bool at_end() {
    skip();
    return pos_ == n_;
  }

  bool quoted(tf_text& out) {
    ++pos_;
    for (;;) {
      if (pos_ >= n_) return false;
      if (t_[pos_] == ch::quote) {
        if (pos_ + 1 < n_ && t_[pos_ + 1] == ch::quote) {
          out.push_back(ch::quote);
          pos_ += 2;
          continue;
        }
        ++pos_;
        return true;
      }
      if (out.size() >= limit_) xwsfll(w_);
      out.push_back(t_[pos_++]);
    }
  }

  // A shape before ⍴: whole numbers, then ⍴. Leaves pos where it was when
  // there is none.
  bool shape_prefix(std::vector<uint32_t>& shape) {
    const uint32_t start = pos_;
    uint32_t p = pos_;
    std::vector<uint32_t> dims;
    for (;;) {
      while (p < n_ && blank(t_[p])) ++p;
      if (p < n_ && t_[p] == ch::rho && !dims.empty()) {
        pos_ = p + 1;
        shape = std::move(dims);
        return true;
      }
      if (p >= n_ || !ch::is_digit(t_[p])) break;
      uint64_t d = 0;
      while (p < n_ && ch::is_digit(t_[p])) {
        d = d * 10 + (t_[p] - ch::digit_0);
        if (d > 0xFFFFFFFFu) return false;
        ++p;
      }
      if (dims.size() > max_rank) return false;
      dims.push_back(static_cast<uint32_t>(d));
    }
    pos_ = start;
    return false;
  }

  static value enclose(value item) {
    if (item.scalar && item.kind != value::items) return item;
    value v;
    v.kind = value::items;
    v.scalar = true;
    v.nested.push_back(std::move(item));
    return v;
  }

  // A vector of the items; simple scalars of one kind make a simple vector.
  static value strand(std::vector<value> items) {
    value v;
    v.shape = {static_cast<uint32_t>(items.size())};
    bool all_chars = true, all_numbers = true;
    for (const value& i : items) {
      if (!i.scalar || i.kind != value::chars) all_chars = false;
      if (!i.scalar || i.kind != value::numbers) all_numbers = false;
    }
    if (all_chars) {
      v.kind = value::chars;
      for (const value& i : items) v.text.push_back(i.text[0]);
    } else if (all_numbers) {
      for (const value& i : items) {
        v.nums.push_back(i.nums[0]);
        v.num_flags |= i.num_flags;
      }
    } else {
      v.kind = value::items;
      v.nested = std::move(items);
    }
    return v;
  }

  // Reshapes the value; false when it has no elements to fill a non-empty
  // shape with.
  bool reshape(value& v, std::vector<uint32_t> shape) {
    uint64_t count = 1;
    for (uint32_t d : shape) {
      count *= d;
      if (count > limit_) xwsfll(w_);
    }
    const uint64_t have = v.count();
    charge(count, v);
    value r;
    r.kind = v.kind;
    r.num_flags = v.num_flags;
    r.shape = std::move(shape);
    r.scalar = false;
    if (count > 0 && have == 0) return false;
    if (count == 0 && v.kind == value::items) r.kind = value::numbers;
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t j = i % have;
      if (v.kind == value::chars) r.text.push_back(v.text[j]);
      else if (v.kind == value::numbers) r.nums.push_back(v.nums[j]);
      else r.nested.push_back(v.nested[j]);
    }
    v = std::move(r);
    return true;
  }

  // What a value costs the workspace at least: a byte an element, and a
  // block header for each item of a nested array.
  static uint64_t weight(const value& v) {
    if (v.kind != value::items) return v.count();
    uint64_t n = 0;
    for (const value& i : v.nested) n += item_cost + weight(i);
    return n;
  }

  // A reshape copies the items it repeats: what it builds over the whole
  // text must fit the free space, or a few nested reshapes of a short line
  // would build more than any workspace holds.
  void charge(uint64_t count, const value& v) {
    uint64_t cost = count;
    if (v.kind == value::items && !v.nested.empty()) {
      const uint64_t have = v.nested.size();
      uint64_t all = 0, head = 0;
      for (uint64_t j = 0; j < have; ++j) {
        const uint64_t c = item_cost + weight(v.nested[j]);
        all += c;
        if (j < count % have) head += c;
        if (all > limit_) xwsfll(w_);
      }
      const uint64_t rounds = count / have;
      if (rounds != 0 && all > limit_ / rounds) xwsfll(w_);
      cost += rounds * all + head;
    }
    built_ += cost;
    if (built_ > limit_) xwsfll(w_);
  }

  bool expression(value& v, int depth) {
    if (depth > depth_allowance) return false;
    skip();
    std::vector<uint32_t> shape;
    const bool shaped = shape_prefix(shape);
    skip();
    if (pos_ >= n_) return false;
    const uint8_t c = t_[pos_];
    if (c == ch::quote) {
      v.kind = value::chars;
      if (!quoted(v.text)) return false;
      if (v.text.size() == 1) v.scalar = true;
      else v.shape = {static_cast<uint32_t>(v.text.size())};
    } else if (c == ch::left_shoe) {
      ++pos_;
      value item;
      if (!expression(item, depth + 1)) return false;
      v = enclose(std::move(item));
    } else if (c == ch::left_paren) {
      std::vector<value> items;
      while (pos_ < n_ && t_[pos_] == ch::left_paren) {
        ++pos_;
        value item;
        if (!expression(item, depth + 1)) return false;
        skip();
        if (pos_ >= n_ || t_[pos_] != ch::right_paren) return false;
        ++pos_;
        items.push_back(std::move(item));
        skip();
      }
      v = items.size() == 1 ? std::move(items[0]) : strand(std::move(items));
    } else if (ch::is_digit(c) || c == ch::high_minus || c == ch::dot) {
      if (!read_numbers(t_, n_, pos_, v, limit_, w_)) return false;
      if (v.nums.size() == 1) v.scalar = true;
      else v.shape = {static_cast<uint32_t>(v.nums.size())};
    } else {
      return false;
    }
    if (shaped && !reshape(v, std::move(shape))) return false;
    return true;
  }

  const uint8_t* t_;
  uint32_t n_;
  uint32_t pos_ = 0;
  ws* w_;
  uint64_t limit_;
  uint64_t built_ = 0;
  static constexpr uint64_t item_cost = 16;
};

// --- ⎕TF ---------------------------------------------------------------------------

thread_local std::vector<tf_text> pending_names;  // of the texts ⎕TF is executing

void push_text(const tf_text& t, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(t.size()), 4, ty::character, 0, w);
  wr32(p, static_cast<uint32_t>(t.size()));
  if (!t.empty()) std::memcpy(p + 4, t.data(), t.size());
}

// The name of an expression text: after its leading blanks, up to the first
// blank or ←.
tf_text text_name(const uint8_t* t, uint32_t n) {
  uint32_t p = 0;
  while (p < n && blank(t[p])) ++p;
  const uint32_t start = p;
  while (p < n && !blank(t[p]) && t[p] != ch::left_arrow) ++p;
  return tf_text(t + start, t + p);
}

}  // namespace

tf_text tf_object_text(const uint8_t* name, uint32_t length, int mode, bool transfer_file, ws* w) {
  while (length && blank(name[0])) ++name, --length;
  while (length && blank(name[length - 1])) --length;
  if (length == 0) return {};
  const tf_text written(name, name + std::min(length, max_name));
  if (name[0] == ch::quad) return quad_text(name, length, written, mode, transfer_file, w);
  uint32_t slot = 0, entry = 0;
  int found = 0;
  if (sffn(name, length, slot, found, entry, w) != scan::found) return {};
  const uint8_t kind = sym_kind(w, entry) & static_cast<uint8_t>(~sym::localised);
  const uint32_t v = sym_value(w, entry);
  if (v == 0) return {};
  if (kind <= sym::dyadic_fn) return function_text(written, v, mode, transfer_file, w);
  if (kind >= sym::monadic_op_monadic && kind <= sym::dyadic_op_dyadic)
    return mode == 2 ? function_text(written, v, mode, transfer_file, w) : tf_text{};
  if (kind == sym::variable) return variable_text(written, v, mode, transfer_file, w);
  return {};
}

tf_text tf_define_migration(const uint8_t* text, uint32_t length, ws* w) {
  if (length == 0) return {};
  if (text[0] == ch::F) return function_migration(text, length, w);
  if (text[0] == ch::N || text[0] == ch::C) return variable_migration(text, length, w);
  return {};
}

bool tf_source::more(tf_text& text) {
  const size_t at = text.size();
  text.resize(at + piece_room);
  const size_t got = take(text.data() + at, piece_room);
  text.resize(at + got);
  return got != 0;
}

tf_text tf_define_migration(tf_text& text, tf_source& source, ws* w) {
  if (!text.empty() && text[0] == ch::N) {
    form_window x{text, source};
    return variable_migration(x, w);
  }
  while (source.more(text)) {
  }
  return tf_define_migration(text.data(), static_cast<uint32_t>(text.size()), w);
}

tf_text tf_define_expression(const uint8_t* text, uint32_t length, ws* w) {
  uint32_t p = 0;
  while (p < length && blank(text[p])) ++p;
  if (p + 1 < length && text[p] == ch::quad && (text[p + 1] & 0x7f) == ch::F) {
    std::vector<tf_text> lines;
    expression_reader r(text, length, w);
    if (!r.fix(lines)) return {};
    return define_function({}, lines, w);
  }
  tf_text name;
  value v;
  expression_reader r(text, length, w);
  if (!r.assignment(name, v)) return {};
  if (name.size() > max_name) return {};
  return define_variable(name, v, w);
}

uint16_t tf_fix_lines(const std::vector<tf_text>& lines, bool locked, ws* w) {
  if (lines.empty() || (w->state & st::defining)) return 0;
  // Only lines of the function reach the editor: nothing that would close
  // the definition early, edit it, or be taken as a command.
  for (const tf_text& l : lines) {
    if (std::find_if(l.begin(), l.end(), [](uint8_t c) { return c == ch::del || c == ch::del_tilde; }) != l.end())
      return 0;
    const auto first = std::find_if(l.begin(), l.end(), [](uint8_t c) { return !blank(c); });
    if (first != l.end() && (*first == ch::left_bracket || *first == ch::right_paren)) return 0;
  }
  const uint8_t exec_flags = w->exec_flags;
  w->exec_flags |= exb::fixing_transfer;
  auto feed = [&](const tf_text& t) {
    try {
      lexcal(t.data(), static_cast<uint32_t>(t.size()), w);
      return true;
    } catch (const line_recovery&) {
      return false;
    }
  };
  tf_text first{ch::del};
  first.insert(first.end(), lines[0].begin(), lines[0].end());
  bool ok = feed(first) && (w->state & st::defining);
  const uint16_t token = ok ? static_cast<uint16_t>(w->defn_aux3) : 0;
  for (size_t i = 1; ok && i < lines.size(); ++i) ok = feed(lines[i]) && (w->state & st::defining);
  if (ok) feed(tf_text{locked ? ch::del_tilde : ch::del});
  if (w->state & st::defining) dfnend(w);
  w->exec_flags = exec_flags;
  if (!ok) {
    if (token != 0) {
      const uint32_t e = sym::entry_of_token(token);
      const uint8_t k = sym_kind(w, e) & static_cast<uint8_t>(~sym::localised);
      if (k <= sym::dyadic_fn || (k >= sym::monadic_op_monadic && k <= sym::dyadic_op_dyadic)) erase_object(e, w);
    }
    return 0;
  }
  return token;
}

void sftf_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::character) domner(w);
  gcol(w);
  if (int64_t{w->sp} - int64_t{w->heap_top} < 500) xwsfll(w);
  if (arr_rank(w, right) > 1) ranker(w);
  const uint32_t n0 = static_cast<uint32_t>(arr_count(w, right));
  tf_text text(w->at(arr_data(w, right)), w->at(arr_data(w, right)) + n0);
  uint32_t p = 0;
  while (p < text.size() && blank(text[p])) ++p;
  if (p == text.size()) return push_text({}, w);
  text.erase(text.begin(), text.begin() + p);
  const uint32_t n = static_cast<uint32_t>(text.size());
  const uint8_t* t = text.data();

  const uint8_t ltype = arr_type(w, left);
  if (ltype == ty::character || ltype == ty::nested || ltype == ty::object_ref) domner(w);
  if (arr_count(w, left) != 1) ranker(w);
  const int32_t mode = getint(ltype, w->at(arr_data(w, left)), w);
  if (mode != 1 && mode != 2) domner(w);

  uint32_t word = 0;
  while (word < n && t[word] != ch::blank) ++word;
  uint32_t rest = word;
  while (rest < n && blank(t[rest])) ++rest;

  if (mode == 1) {
    if (rest == n) return push_text(tf_object_text(t, word, 1, false, w), w);
    return push_text(tf_define_migration(t, n, w), w);
  }

  // Expression form: a name alone is written, any other text executed.
  bool execute = t[0] == ch::digit_0 || t[0] == ch::digit(1);
  uint32_t arrow = n;
  if (!execute) {
    uint32_t i = 0;
    while (i < n && !blank(t[i]) && t[i] != ch::left_arrow && t[i] != ch::quote) ++i;
    if (i < n && t[i] == ch::left_arrow) {
      arrow = i;
    } else if (i < n && t[i] == ch::quote) {
      execute = true;
    } else {
      while (i < n && blank(t[i])) ++i;
      if (i == n) return push_text(tf_object_text(t, word, 2, false, w), w);
      if (t[i] == ch::left_arrow) arrow = i;
      else if (t[i] == ch::quote) execute = true;
      else return push_text({}, w);
    }
  }
  if (arrow < n) {
    const tf_text name = text_name(t, arrow);
    if (name.empty() || name[0] != ch::quad) {
      uint32_t entry = 0;
      if (!look_up(name, entry, w)) return push_text({}, w);
      clear_name(entry, w);
    }
  }
  pending_names.push_back(text_name(t, n));
  w->trap_word |= trk::word(trk::ec_by_tf);
  quadec_monadic(right, w);
}

int sftf2_resume(ws* w) {
  tf_text name;
  if (!pending_names.empty()) {
    name = std::move(pending_names.back());
    pending_names.pop_back();
  }
  // The three items of the captured execution are on top: its code, ⎕ET,
  // and the value.
  const stack top = read_entry(w, w->sp);
  const uint32_t b = top.value;
  const uint32_t data = arr_data(w, b);
  const uint32_t i1 = b + rd32(w->at(data)), i3 = b + rd32(w->at(data + 8));
  const int32_t code = rdi32(w->at(arr_data(w, i1)));
  if (code == 1) {
    const uint32_t len = rd32(w->at(i3 + 4));
    tf_text copy(w->at(i3 + 8), w->at(i3 + len));
    pop_entry(w);
    const uint32_t word = create_temp(len, w);
    std::memcpy(w->at(rd32(w->at(word)) + 8), copy.data(), copy.size());
    return mode::call_result;
  }
  pop_entry(w);
  push_text(code == 2 || code == 3 ? name : tf_text{}, w);
  return mode::call_result;
}

}  // namespace kova

namespace kova {

bool tf_value_expression(tf_text& out, uint32_t block, ws* w) { return put_expression(out, block, 0, w); }

}  // namespace kova
