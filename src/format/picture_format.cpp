// The ⍺ primitive: numeric fields through the shared digit engine, and the
// business pictures.
#include "format/picture_format.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/values.h"
#include "format/format_primitive.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

using text = std::basic_string<uint8_t>;

// The characters that show only for a negative value when they stand
// before the digits: ¯ - ( [ ⊢ ⊣ { }.
bool is_sign_char(uint8_t c) {
  switch (c) {
    case ch::high_minus:
    case ch::bar:
    case ch::left_paren:
    case ch::left_bracket:
    case ch::right_tack:
    case ch::left_tack:
    case ch::left_brace:
    case ch::right_brace:
      return true;
    default:
      return false;
  }
}

bool is_selector(uint8_t c) { return c == ch::digit_9 || c == ch::Z || c == ch::stile; }
bool is_point(uint8_t c) { return c == ch::dot || c == ch::down_stile; }

// One position of the digit region.
struct cell {
  enum kind_t : uint8_t { nine, zed, bar, run, point, insert } kind;
  uint8_t c = 0;        // the inserted character
  int32_t power = 0;    // digit positions: the power of ten they show
};

// One picture, read, with the text segments that go with its field.
struct picture {
  text before;      // text segments before the picture
  text after;       // text segments after the last picture
  text lead;        // fixed, sign and + characters before the digits
  uint8_t float_char = 0;
  uint32_t float_len = 0;   // a run of two or more equal characters just before the digits
  std::vector<cell> cells;  // the floating run's positions, then the digit region
  text trailing;    // after the last digit position: shown for negative values only
  int32_t integers = 0;     // I
  int32_t decimals = 0;     // D

  uint32_t body() const { return static_cast<uint32_t>(lead.size() + cells.size() + trailing.size()); }
  uint32_t width() const { return static_cast<uint32_t>(before.size() + body() + after.size()); }
};

// A piece of a picture segment: one character, or a quoted text with its
// quotes.
struct token {
  bool quoted = false;
  uint8_t c = 0;
  text raw;
};

// Reads the quoted text opening at l[i]: its characters (a doubled quote
// kept doubled) and the position after the closing quote. An unterminated
// or empty text, or one holding ";", is a DOMAIN ERROR.
size_t alpfq(const text& l, size_t i, text& content, ws* w) {
  const size_t n = l.size();
  size_t j = i + 1;
  content.clear();
  for (;;) {
    if (j >= n) domner(w);
    const uint8_t c = l[j];
    if (c == ch::semicolon) domner(w);
    if (c == ch::quote) {
      if (j + 1 < n && l[j + 1] == ch::quote) {
        content.push_back(ch::quote);
        content.push_back(ch::quote);
        j += 2;
        continue;
      }
      ++j;
      break;
    }
    content.push_back(c);
    ++j;
  }
  if (content.empty()) domner(w);
  return j;
}

// Reads one picture from its tokens: the leading characters, the floating
// run, the digit region with the order rules, and the trailing characters.
picture read_picture(const std::vector<token>& t, ws* w) {
  picture p;
  const size_t n = t.size();
  size_t first = n, last = n;
  for (size_t i = 0; i < n; ++i) {
    if (!t[i].quoted && is_selector(t[i].c)) {
      if (first == n) first = i;
      last = i;
    }
  }
  if (first == n) domner(w);
  size_t start = first;
  if (start > 0 && !t[start - 1].quoted && is_point(t[start - 1].c)) --start;
  for (size_t i = 0; i < start; ++i) {
    if (t[i].quoted) domner(w);
    p.lead.push_back(t[i].c);
  }
  // A run of equal characters (not digits) ending the leading part floats.
  if (!p.lead.empty() && !ch::is_digit(p.lead.back())) {
    const uint8_t c = p.lead.back();
    uint32_t k = 0;
    while (k < p.lead.size() && p.lead[p.lead.size() - 1 - k] == c) ++k;
    if (k >= 2) {
      p.float_char = c;
      p.float_len = k;
      p.lead.resize(p.lead.size() - k);
    }
  }
  // The digit region: positions, points and the order of the selectors.
  std::vector<cell> region;
  bool seen_point = false, in_decimals = false, first_selector = true, z_after_9 = false;
  int nines = 0;
  for (size_t i = start; i <= last; ++i) {
    if (t[i].quoted) domner(w);
    const uint8_t c = t[i].c;
    if (is_point(c)) {
      if (seen_point) domner(w);
      seen_point = true;
      if (c == ch::dot) in_decimals = true;
      region.push_back(cell{cell::point, c, 0});
      continue;
    }
    if (!is_selector(c)) {
      region.push_back(cell{cell::insert, c, 0});
      continue;
    }
    bool as_nine = c == ch::digit_9;
    cell::kind_t kind = cell::zed;
    if (c == ch::digit_9) kind = cell::nine;
    if (c == ch::stile) {
      if (i > start && !t[i - 1].quoted && t[i - 1].c == ch::stile) domner(w);
      kind = cell::bar;
      as_nine = !first_selector;
    }
    if (as_nine) {
      if (z_after_9) domner(w);
      ++nines;
    } else {
      if (nines >= 2) domner(w);
      if (nines == 1) z_after_9 = true;
    }
    first_selector = false;
    if (in_decimals) ++p.decimals;
    else ++p.integers;
    region.push_back(cell{kind, 0, 0});
  }
  int32_t power = p.integers - 1;
  for (cell& e : region) {
    if (e.kind == cell::point || e.kind == cell::insert) continue;
    e.power = power--;
  }
  for (uint32_t k = 0; k < p.float_len; ++k)
    p.cells.push_back(cell{cell::run, 0, static_cast<int32_t>(p.integers + p.float_len - 1 - k)});
  p.cells.insert(p.cells.end(), region.begin(), region.end());
  for (size_t i = last + 1; i < n; ++i) {
    if (t[i].quoted) p.trailing += t[i].raw;
    else p.trailing.push_back(t[i].c);
  }
  return p;
}

// Cuts L into its segments and reads the pictures; text segments join the
// field of the picture after them, or, after the last picture, its field.
std::vector<picture> fmtffc(const text& l, ws* w) {
  const size_t n = l.size();
  if (n != 0 && l[0] == ch::semicolon) domner(w);
  std::vector<picture> pictures;
  text pending, content;
  size_t i = 0;
  while (i < n) {
    if (l[i] == ch::semicolon) {
      ++i;
      continue;
    }
    if (l[i] == ch::quote) {
      i = alpfq(l, i, content, w);
      if (i < n && l[i] != ch::semicolon) domner(w);  // a text segment is a quoted text alone
      pending += content;
      continue;
    }
    std::vector<token> tokens;
    while (i < n && l[i] != ch::semicolon) {
      token tk;
      if (l[i] == ch::quote) {
        const size_t j = alpfq(l, i, content, w);
        tk.quoted = true;
        tk.raw = l.substr(i, j - i);
        i = j;
      } else {
        tk.c = l[i++];
      }
      tokens.push_back(std::move(tk));
    }
    picture p = read_picture(tokens, w);
    p.before = std::move(pending);
    pending.clear();
    pictures.push_back(std::move(p));
  }
  if (pictures.empty()) lener(w);
  pictures.back().after = std::move(pending);
  return pictures;
}

// Edits one number into its field (p.width() characters at out).
void fmta(fmt::digits x, const picture& p, uint8_t* out) {
  std::memcpy(out, p.before.data(), p.before.size());
  out += p.before.size();
  std::memcpy(out + p.body(), p.after.data(), p.after.size());
  fmt::rndsub(x, p.decimals);
  const bool zero = x.zero || fmt::rounds_to_nothing(x, p.decimals);
  const bool negative = !zero && x.negative;
  const bool positive = !zero && !x.negative;
  const uint32_t lead_len = static_cast<uint32_t>(p.lead.size());
  const int32_t need = !zero && x.n >= 0 ? x.n + 1 : 0;
  const uint8_t fc = p.float_char;
  const bool float_shown = p.float_len != 0 && (is_sign_char(fc) ? negative : fc == ch::plus ? positive : true);

  // Room for the integer digits; a non-negative value may take one more
  // digit in the place of a sign character just before the digits.
  int32_t room = p.integers;
  bool in_sign_place = false;
  if (p.float_len != 0) {
    room += static_cast<int32_t>(p.float_len) - 1;
    if (!negative && is_sign_char(fc) && need == room + 1) room = need;
  } else if (lead_len != 0 && !negative && is_sign_char(p.lead.back()) && need == room + 1) {
    room = need;
    in_sign_place = true;
  }
  if (need > room) {
    std::memset(out, ch::star, p.body());
    return;
  }

  for (uint32_t i = 0; i < lead_len; ++i) {
    const uint8_t c = p.lead[i];
    if (is_sign_char(c)) out[i] = negative ? c : ch::blank;
    else if (c == ch::plus) out[i] = positive ? c : ch::blank;
    else out[i] = c;
  }
  bool shown_left = false;
  if (in_sign_place) {
    out[lead_len - 1] = ch::digit(x.at_power(p.integers));
    shown_left = true;
  }

  uint8_t* d = out + lead_len;
  bool started = false;
  int64_t first_shown = -1;
  for (size_t k = 0; k < p.cells.size(); ++k) {
    const cell& e = p.cells[k];
    switch (e.kind) {
      case cell::point:
        d[k] = shown_left ? ch::dot : ch::blank;
        continue;
      case cell::insert:
        d[k] = shown_left ? e.c : ch::blank;
        continue;
      default:
        break;
    }
    if (!zero && e.power <= x.n) started = true;
    if (e.kind == cell::nine) started = true;
    if (started) {
      d[k] = ch::digit(zero ? 0 : x.at_power(e.power));
      shown_left = true;
      if (first_shown < 0) first_shown = static_cast<int64_t>(k);
    } else {
      d[k] = ch::blank;
      if (e.kind == cell::bar) started = true;
    }
  }
  // Written once, just left of the first digit shown (a field that shows
  // no digit stays blank). The room left for the digits keeps that place
  // within the run.
  if (float_shown && first_shown > 0) d[first_shown - 1] = fc;

  uint8_t* tr = d + p.cells.size();
  if (negative) std::memcpy(tr, p.trailing.data(), p.trailing.size());
  else std::memset(tr, ch::blank, p.trailing.size());
}

// L⍺R with a character L.
void picture_format(ws* w) {
  uint32_t rb = cursor_block(&w->right, w);
  const uint8_t rt = arr_type(w, rb);
  if (rt == ty::object_ref) domner(w);
  const uint32_t lb = cursor_block(&w->left, w);
  const uint64_t lcount = arr_count(w, lb);
  const uint8_t* lp = w->at(arr_data(w, lb));
  const text l(lp, lp + lcount);
  const std::vector<picture> pictures = fmtffc(l, w);

  const uint32_t rank = arr_rank(w, rb);
  const uint32_t cols = rank == 0 ? 1 : arr_shape(w, rb, rank - 1);
  uint64_t rows64 = 1;
  for (uint32_t i = 0; i + 1 < rank; ++i) rows64 *= arr_shape(w, rb, i);
  const bool common = pictures.size() == 1;
  if (!common && pictures.size() != cols) lener(w);
  int64_t total = 0;
  for (uint32_t c = 0; c < cols; ++c) {
    total += pictures[common ? 0 : c].width();
    if (total > INT32_MAX) domner(w);
  }
  if (total * static_cast<int64_t>(rows64) > INT32_MAX) domner(w);
  const uint32_t rows = static_cast<uint32_t>(rows64);
  const uint32_t T = static_cast<uint32_t>(total);
  const uint32_t count = T * rows;
  const uint32_t data = fmt::blank_text_result(rank, rb, T, rows, w);
  if (count == 0 || rt == ty::character) return;
  uint32_t offset = 0;
  for (uint32_t c = 0; c < cols; ++c) {
    const picture& p = pictures[common ? 0 : c];
    for (uint32_t r = 0; r < rows; ++r) {
      check_attention(w);
      rb = cursor_block(&w->right, w);
      const uint32_t rd = arr_data(w, rb);
      const uint32_t i = r * cols + c;
      fmt::digits x;
      switch (rt) {
        case ty::boolean: x = fmt::integer_digits((rd32(w->at(rd + 4 * (i / 32))) >> (31 - i % 32)) & 1); break;
        case ty::integer: x = fmt::integer_digits(rdi32(w->at(rd + 4 * i))); break;
        case ty::progression: x = fmt::integer_digits(static_cast<int32_t>(rd32(w->at(rd)) + i)); break;
        case ty::floating: x = fmt::float_digits(rdf64(w->at(rd + 8 * i)), w); break;
        default: domner(w);
      }
      fmta(x, p, w->at(data + r * T + offset));
    }
    offset += p.width();
  }
}

}  // namespace

void alpha(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const uint32_t lb = cursor_block(&w->left, w);
  const uint32_t rb = cursor_block(&w->right, w);
  const uint8_t lt = arr_type(w, lb);
  const uint8_t rt = arr_type(w, rb);
  if (lt == ty::nested) domner(w);
  if (rt == ty::nested) domner(w);
  noind(flags, call, w);
  if (rt == ty::character && arr_count(w, rb) != 0) domner(w);
  const uint64_t lcount = arr_count(w, lb);
  if (lcount > 1 && arr_rank(w, lb) != 1) ranker(w);
  if (lcount == 0) domner(w);
  if (lt == ty::character) return picture_format(w);
  fmt::width_precision(fmt::mode_alpha, w);
}

}  // namespace kova
