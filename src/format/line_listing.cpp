// Listing of token lines back to text.
#include "format/line_listing.h"

#include <algorithm>
#include <vector>

#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/token_format.h"
#include "format/number_format.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Folding at ⎕PW is off while any of these state bits is set (attention
// seen, capture overflowed, capture on) or the route asks for no folding.
constexpr uint16_t fold_blocked_state = st::attention_seen | st::capture_overflowed | st::capture_on;

constexpr uint8_t name_bit = 1;         // an odd last byte: not a name
constexpr uint8_t no_indent = 0x04;     // token-line flag: do not indent
constexpr uint32_t label_field = 16;
constexpr uint32_t line_buffer_size = sizeof(ws::out_line);

bool is_constant(uint8_t code) {
  return code == tok::comment || code == tok::booleans || code == tok::integers || code == tok::floats ||
         code == tok::chars || code == tok::dq_chars;
}

// The character that a one-byte token (other than a keyword) stands for.
uint8_t char_of(uint32_t k) {
  if (k == tok::zilde / 2) return ch::zilde;
  return code_glyph(k);
}

// Writes a carriage return and the six-blank indent first when an item of
// n characters would reach ⎕PW.
void fold_before(uint32_t n, ws* w) {
  if ((w->state & fold_blocked_state) || (w->out_flags & outb::no_fold)) return;
  if (uint32_t{w->out_indent} + n < get_qpw(w)) return;
  cdisp(ch::carriage_return, w);
  sixsp(w);
}

// The caret mark: the next item written is the token the evaluator stopped
// at, so its column and line are noted where its first character goes.
// The lister keeps it in the context of one `ldis` call; the entry points
// that write a single token carry none.
struct marker {
  bool pending = false;
  void here(ws* w) {
    if (!pending) return;
    pending = false;
    w->caret_col = w->out_indent;
    w->caret_line = static_cast<uint16_t>(w->msg_lines);
  }
};

void write_buffer(marker& m, ws* w) {
  fold_before(w->out_col, w);
  m.here(w);
  for (uint16_t i = 0; i < w->out_col; ++i) cdisp(w->out_line[i], w);
}

void write_one(uint8_t c, marker& m, ws* w) {
  fold_before(1, w);
  m.here(w);
  cdisp(c, w);
}

// The element count and data start of a constant that ends at token_end
// (its code byte at token_end - 1).
struct constant {
  uint32_t count;
  uint32_t data;
};
constant constant_at(uint32_t token_end, const ws* w) {
  uint32_t p = token_end - 1;
  const uint32_t n = ldislg(p, w);
  return {n, skip_token(*w->at(token_end - 1), token_end - 1, w)};
}

// Writes the elements of a numeric constant, each made into the number
// buffer by `format(data, i)`, separated by one blank; each may fold.
template <class Format>
bool write_elements(bool blank, uint32_t token_end, marker& m, ws* w, Format format) {
  const constant c = constant_at(token_end, w);
  for (uint32_t i = 0; i < c.count; ++i) {
    if (blank || i > 0) cdisp(ch::blank, w);
    format(w->at(c.data), i);
    write_buffer(m, w);
  }
  return true;
}

bool write_booleans(bool blank, uint32_t token_end, marker& m, ws* w) {
  return write_elements(blank, token_end, m, w, [w](const uint8_t* d, uint32_t i) {
    fmtbin(rd_be32(d + 4 * (i / 32)) << (i % 32), w);
  });
}

bool write_integers(bool blank, uint32_t token_end, marker& m, ws* w) {
  return write_elements(blank, token_end, m, w, [w](const uint8_t* d, uint32_t i) {
    fmtint(static_cast<int32_t>(rd_be32(d + 4 * i)), w);
  });
}

// An infinity or NaN shows as the largest finite double of its sign (the
// number formatter sees to that); a value whose high word is zero but for
// its sign shows as 0.
bool write_floats(bool blank, uint32_t token_end, marker& m, ws* w) {
  return write_elements(blank, token_end, m, w, [w](const uint8_t* d, uint32_t i) {
    const uint32_t high = rd_be32(d + 8 * i), low = rd_be32(d + 8 * i + 4);
    if ((high & 0x7FFFFFFFu) == 0) fmtint(0, w);
    else fmtflt(low, high, 0, w);
  });
}

bool write_text(bool blank, uint32_t token_end, uint8_t delimiter, marker& m, ws* w) {
  const constant c = constant_at(token_end, w);
  if (blank) cdisp(ch::blank, w);
  m.here(w);
  cdisp(delimiter, w);
  for (uint32_t i = 0; i < c.count; ++i) {
    const uint8_t x = *w->at(c.data + i);
    cdisp(x, w);
    if (x == delimiter) cdisp(x, w);
  }
  cdisp(delimiter, w);
  return true;
}

// True when the token starting at `start` is the first of its statement:
// the byte before it is then the statement's start code, which no token
// ends in.
bool first_in_statement(uint32_t start, const ws* w) { return *w->at(start - 1) == tl::start_code; }

void write_comment(uint32_t token_end, marker& m, ws* w) {
  const constant c = constant_at(token_end, w);
  const bool first = first_in_statement(c.data, w);
  const uint8_t* d = w->at(c.data);
  uint32_t from = 0;
  if (c.count >= 3 && d[0] == 0) {
    // A zero byte and the count of blanks that stood before the ⍝. (A
    // count below 3 cannot hold the blank count: it is taken as plain text.)
    const uint32_t blanks = uint32_t{d[1]} << 8 | d[2];
    if ((w->state & st::capture_on) || !first)
      for (uint32_t i = 0; i < blanks; ++i) cdisp(ch::blank, w);
    from = 3;
  } else if (!first) {
    cdisp(ch::blank, w);
  }
  m.here(w);
  cdisp(ch::lamp, w);
  for (uint32_t i = from; i < c.count; ++i) cdisp(d[i], w);
}

// The code of the token after the one ending at token_end, found by walking
// back from the statement's end over the `remaining` tokens that follow it.
uint8_t next_code(uint32_t remaining, uint32_t statement_end, const ws* w) {
  uint32_t p = statement_end;
  for (uint32_t i = 1; i < remaining; ++i) p = skipsl(p, w);
  return *w->at(p - 1);
}

bool write_keyword(uint32_t keyword, uint32_t remaining, bool blank, const uint8_t (*table)[12],
                   uint32_t token_end, uint32_t statement_end, marker& m, ws* w) {
  if (!first_in_statement(token_end - 1, w)) cdisp(ch::blank, w);
  const uint8_t* k = table[keyword];
  uint16_t n = 0;
  while (n < 12 && k[n] != 0) {
    w->out_line[n] = k[n];
    ++n;
  }
  w->out_col = n;
  write_buffer(m, w);
  if (remaining == 0 || next_code(remaining, statement_end, w) == tok::comment) return blank;
  cdisp(ch::blank, w);
  return false;
}

bool write_short_token(uint8_t code, uint32_t remaining, bool blank, uint32_t token_end,
                       uint32_t statement_end, marker& m, ws* w) {
  switch (code) {
    case tok::booleans: return write_booleans(blank, token_end, m, w);
    case tok::integers: return write_integers(blank, token_end, m, w);
    case tok::floats: return write_floats(blank, token_end, m, w);
    case tok::chars: return write_text(blank, token_end, ch::quote, m, w);
    case tok::dq_chars: return write_text(blank, token_end, ch::double_quote, m, w);
    case tok::comment: write_comment(token_end, m, w); return blank;
    default: break;
  }
  const uint32_t k = code / 2u;
  if (const int keyword = keyword_of_code(k); keyword >= 0)
    return write_keyword(static_cast<uint32_t>(keyword), remaining, blank, sctab, token_end, statement_end, m, w);
  const uint8_t c = char_of(k);
  write_one(c, m, w);
  // A name right after a bare ⎕ keeps its blank, or it would read back as a
  // system name.
  return c == ch::quad;
}

void write_name(uint16_t token, bool blank, marker& m, ws* w) {
  if (blank) cdisp(ch::blank, w);
  uint8_t* end = nullptr;
  fmtnam(token, end, w);
  write_buffer(m, w);
}

// One statement of a line: the field at `field` gives its length; the
// start code follows the field, then the tokens.
struct statement {
  uint32_t start = 0;  // offset of the start code
  uint32_t end = 0;    // offset after the last token
  uint32_t count = 0;  // tokens, the start counted
};

// Reads the statement whose length field is at `field`; false at the end
// of the line or where the line is damaged (a length that leaves the block).
bool read_statement(uint32_t field, uint32_t limit, statement& s, const ws* w) {
  if (uint64_t{field} + 2 > limit) return false;
  uint64_t length = rd16(w->at(field));
  uint32_t header = 2;
  if (length == tl::long_marker) {
    if (uint64_t{field} + 6 > limit) return false;
    const uint8_t* p = w->at(field + 2);
    length = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    header = 6;
  }
  if (length == 0 || length <= header || field + length > limit) return false;
  s.start = field + header;
  s.end = static_cast<uint32_t>(field + length);
  if (*w->at(s.start) != tl::start_code) return false;
  // Count the tokens from the end back to the start code. A token whose
  // fields would reach below the start code marks a damaged statement:
  // only the tokens to its right are listed.
  s.count = 1;
  for (uint32_t p = s.end; p > s.start + 1;) {
    const uint32_t q = skipsl(p, w);
    if (q <= s.start || q >= p) break;
    ++s.count;
    p = q;
  }
  return true;
}

// Lines that hold nothing but one comment are not indented.
bool only_a_comment(uint32_t line, uint32_t limit, const ws* w) {
  if (rd16(w->at(line + label_field)) != 0) return false;
  statement s;
  if (!read_statement(line + tl::first_segment, limit, s, w)) return false;
  if (s.count != 2 || *w->at(s.end - 1) != tok::comment) return false;
  statement next;
  return !read_statement(s.end, limit, next, w);
}

// Bit 0 of `state` asks the number formatter for 15 significant digits
// while a line is listed; it is cleared however the listing ends.
struct full_precision_scope {
  ws* w;
  explicit full_precision_scope(ws* w_) : w(w_) { w->state |= st::full_precision; }
  ~full_precision_scope() { w->state &= static_cast<uint16_t>(~st::full_precision); }
};

}  // namespace

void ldis(uint32_t line, ws* w) {
  full_precision_scope precision(w);
  const uint64_t block_end = uint64_t{line} + rd32(w->at(line + 4));
  const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(block_end, w->ws_end));
  marker m;

  if (!(*w->at(line + 1) & no_indent) && !only_a_comment(line, limit, w)) {
    const uint32_t level = rd16(w->at(line + 2));
    for (uint32_t i = 0; i < 2 * level; ++i) cdisp(ch::blank, w);
  }
  if (const uint16_t label = rd16(w->at(line + label_field)); label != 0) {
    write_name(label, false, m, w);
    cdisp(ch::colon, w);
  }

  uint32_t numbered = 0;  // tokens of the statements already written
  statement s;
  for (uint32_t field = line + tl::first_segment; read_statement(field, limit, s, w); field = s.end) {
    if (numbered != 0) {
      cdisp(ch::blank, w);
      cdisp(ch::diamond, w);
      cdisp(ch::blank, w);
    }
    m.pending = w->tok_index == numbered + s.count;
    m.here(w);
    bool blank = false;
    // Tokens are found from the statement's end leftwards; their ends are
    // taken once, so that a long statement is written in one pass.
    std::vector<uint32_t> ends(s.count > 1 ? s.count - 1 : 0);
    for (uint32_t j = 0; j < ends.size(); ++j) ends[j] = j == 0 ? s.end : skipsl(ends[j - 1], w);
    for (uint32_t i = 1; i < s.count; ++i) {
      const uint32_t remaining = s.count - 1 - i;
      const uint32_t end = ends[remaining];
      m.pending = w->tok_index == numbered + s.count - i;
      const uint8_t code = *w->at(end - 1);
      if ((code & name_bit) == 0) {
        write_name(static_cast<uint16_t>(*w->at(end - 2) << 8 | code), blank, m, w);
        blank = true;
      } else {
        blank = write_short_token(code, remaining, blank, end, s.end, m, w);
      }
    }
    numbered += s.count;
  }
  cdisp(ch::carriage_return, w);
}


void fmtnam(uint16_t token, uint8_t*& end, ws* w) {
  uint8_t* buf = w->out_line;
  uint32_t n = 0;
  const uint64_t entry = sym::entry_of_token(token);
  const uint64_t table_end = wsl::user_symtab + uint64_t{sym::entry_size} * w->sym_count;
  if (entry + sym::entry_size <= std::min<uint64_t>(table_end, w->ws_end)) {
    const uint32_t e = static_cast<uint32_t>(entry);
    const uint32_t length = std::min<uint32_t>(sym_length(w, e), line_buffer_size);
    const uint32_t name = sym_name(w, e);
    if (length <= 3) {
      for (; n < length; ++n) buf[n] = static_cast<uint8_t>(name >> (16 - 8 * n));
    } else if (name >= heap_first(w) && uint64_t{name} + 8 + length <= w->ws_end) {
      std::copy_n(w->at(name + 8), length, buf);
      n = length;
    }
  }
  w->out_col = static_cast<uint16_t>(n);
  end = buf + n;
}

void ldism(uint16_t* length_out, const uint8_t** text_out, ws* w) {
  marker none;
  write_buffer(none, w);
  if (length_out) *length_out = w->out_col;
  if (text_out) *text_out = w->out_line;
}

void statement_tokens(const ws* w, uint32_t field, std::vector<statement_token>& out) {
  out.clear();
  const uint32_t len = rd16(w->at(field));
  const uint32_t first = field + 3;
  uint32_t end = field + len;
  while (end > first) {
    const uint32_t start = skipsl(end, w);
    const uint8_t code = *w->at(end - 1);
    statement_token t{};
    t.start = start;
    if ((code & 1) == 0) t.name = static_cast<uint16_t>(*w->at(end - 2) << 8 | code);
    else t.code = code;
    out.push_back(t);
    if (start >= end) break;
    end = start;
  }
  for (size_t i = 0, j = out.size(); i + 1 < j; ++i, --j) std::swap(out[i], out[j - 1]);
}

uint32_t skipsl(uint32_t p, const ws* w) {
  const uint8_t code = *w->at(p - 1);
  if ((code & name_bit) == 0) return p - 2;
  return skip_token(code, p - 1, w);
}

uint32_t skip_token(uint8_t code, uint32_t code_at, const ws* w) {
  if (!is_constant(code)) return code_at;
  uint32_t p = code_at;
  const uint64_t n = ldislg(p, w);
  uint64_t data = n;
  if (code == tok::booleans) data = 4 * ((n + 31) / 32);
  else if (code == tok::integers) data = 4 * n;
  else if (code == tok::floats) data = 8 * n;
  // A count that would reach below the block start is damage: the result
  // then lies at or below the start, which the readers stop at.
  return data > p ? 0 : static_cast<uint32_t>(p - data);
}

uint32_t ldislg(uint32_t& p, const ws* w) { return skpsll(p, w); }

}  // namespace kova
