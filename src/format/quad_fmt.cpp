// L ⎕FMT R.
#include "format/quad_fmt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "format/format_primitive.h"
#include "format/number_format.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr uint8_t cap(char c) { return static_cast<uint8_t>(ch::capital_a + (c - 'A')); }
constexpr uint8_t digit(int d) { return static_cast<uint8_t>(ch::digit_0 + d); }

// The editing symbols, in the order the S qualifier names them.
enum symbol : uint8_t { zero_fill, point, exp_sym, thousands, g_digit, g_suppressed, overflow, exp_minus };
constexpr std::array<uint8_t, 8> default_symbols = {digit(0), ch::dot, cap('E'), ch::comma,
                                                     digit(9), cap('Z'), ch::star, ch::high_minus};
constexpr int max_scale = 308;
constexpr uint32_t significant = 15;  // digits a number keeps; later ones show as 0

// A text of the format string: its start and length there, or the minus
// sign that M holds until a phrase gives its own.
struct text_span {
  uint32_t start = 0;
  uint32_t length = 0;
  bool minus = false;
};

// The state of the phrase being laid out.
struct phrase {
  uint8_t letter = 0;  // A E F G I T X, or Z for a literal text
  uint8_t parens = 0;  // 1 "(" seen, 2 ")" seen
  uint32_t decimals = 0;
  text_span text;      // a literal text or the G pattern
  int64_t width = 0;   // field width, text length, X count or T target
  bool furthest = false;  // T alone: the furthest position reached
  uint32_t repeat = 0;
  std::array<uint8_t, 8> symbols = default_symbols;
  int32_t scale = 0;
  bool blank_zero = false, zero_fill = false, commas = false, left_justify = false;  // B Z C L
  text_span background, negative_left{0, 0, true}, negative_right, positive_left, positive_right;  // R M N P Q
  bool data() const {
    return letter == cap('A') || letter == cap('E') || letter == cap('F') || letter == cap('G') || letter == cap('I');
  }
};

// The closing delimiter of an opening one, or 0.
uint8_t closing_of(uint8_t c) {
  switch (c) {
    case ch::less: return ch::greater;
    case ch::left_shoe: return ch::right_shoe;
    case ch::dieresis: return ch::dieresis;
    case ch::quad: return ch::quad;
    case ch::quote_quad: return ch::quote_quad;
    default: return 0;
  }
}

// The format string, read a phrase at a time and used cyclically.
class format_string {
 public:
  format_string(std::vector<uint8_t> f, ws* w) : f_(std::move(f)), w_(w) {}

  const phrase& current() const { return ph_; }
  // F is at its start with no repetition of a phrase pending.
  bool at_start() const { return pos_ == 0 && ph_.repeat <= 1; }
  void rewind() {
    pos_ = 0;
    ph_ = phrase{};
  }
  std::span<const uint8_t> text(const text_span& t) const {
    static constexpr uint8_t minus = ch::high_minus;
    if (t.minus) return {&minus, 1};
    return {f_.data() + t.start, t.length};
  }

  // The next phrase (the same one again while its count lasts).
  void next() {
    if (ph_.repeat > 1) {
      --ph_.repeat;
      return;
    }
    ph_ = phrase{};
    prefix();
    core();
    ending();
  }

 private:
  [[noreturn]] void fault() const { domner(w_); }
  bool at_end() const { return pos_ >= f_.size(); }
  uint8_t peek() const { return at_end() ? 0 : f_[pos_]; }
  void skip_blanks() {
    while (!at_end() && f_[pos_] == ch::blank) ++pos_;
  }
  // Decimal digits below 2^31; DOMAIN ERROR when there are none.
  uint32_t number() {
    skip_blanks();
    if (!ch::is_digit(peek())) fault();
    uint64_t n = 0;
    while (ch::is_digit(peek())) {
      n = 10 * n + (f_[pos_++] - ch::digit_0);
      if (n > 0x7fffffff) fault();
    }
    return static_cast<uint32_t>(n);
  }
  bool minus_sign() {
    skip_blanks();
    if (peek() != ch::high_minus && peek() != ch::bar) return false;
    ++pos_;
    return true;
  }
  text_span delimited() {
    skip_blanks();
    const uint8_t close = closing_of(peek());
    if (close == 0) fault();
    const size_t from = ++pos_;
    while (!at_end() && f_[pos_] != close) ++pos_;
    if (at_end()) fault();
    return {static_cast<uint32_t>(from), static_cast<uint32_t>(pos_++ - from), false};
  }
  void flag(bool& f) {
    if (f) fault();
    f = true;
  }
  void substitutions(const text_span& t) {
    if (t.length % 2 || t.length > 16) fault();
    // Each pair names a symbol as it stood before this qualifier, so that
    // two symbols can trade places.
    const std::array<uint8_t, 8> before = ph_.symbols;
    for (uint32_t i = 0; i < t.length; i += 2) {
      const auto s = std::find(before.begin(), before.end(), f_[t.start + i]);
      if (s == before.end()) fault();
      ph_.symbols[s - before.begin()] = f_[t.start + i + 1];
    }
    if (ph_.symbols[g_digit] == ph_.symbols[g_suppressed]) fault();
  }

  // Count, "(", qualifiers and decorations, in any order but the count first.
  void prefix() {
    bool count_allowed = true;
    for (skip_blanks();; skip_blanks()) {
      const uint8_t c = peek();
      if (ch::is_digit(c)) {
        if (!count_allowed) fault();
        ph_.repeat = number();
        if (ph_.repeat == 0) fault();
      } else if (c == ch::left_paren) {
        if (ph_.parens & 1) fault();
        ph_.parens |= 1;
        ++pos_;
      } else if (c == cap('B') || c == cap('Z') || c == cap('C') || c == cap('L')) {
        ++pos_;
        flag(c == cap('B') ? ph_.blank_zero : c == cap('Z') ? ph_.zero_fill : c == cap('C') ? ph_.commas : ph_.left_justify);
      } else if (c == cap('K')) {
        ++pos_;
        const bool negative = minus_sign();
        const uint32_t k = number();
        if (k > max_scale) fault();
        ph_.scale = negative ? -static_cast<int32_t>(k) : static_cast<int32_t>(k);
      } else if (c == cap('R') || c == cap('M') || c == cap('N') || c == cap('P') || c == cap('Q')) {
        ++pos_;
        const text_span t = delimited();
        (c == cap('R')   ? ph_.background
         : c == cap('M') ? ph_.negative_left
         : c == cap('N') ? ph_.negative_right
         : c == cap('P') ? ph_.positive_left
                         : ph_.positive_right) = t;
      } else if (c == cap('S')) {
        ++pos_;
        substitutions(delimited());
      } else {
        return;
      }
      count_allowed = false;
    }
  }

  void core() {
    const uint8_t c = peek();
    if (at_end()) fault();
    if (closing_of(c)) {
      ph_.letter = cap('Z');
      ph_.text = delimited();
      ph_.width = ph_.text.length;
      return;
    }
    ++pos_;
    ph_.letter = c;
    if (c == cap('A') || c == cap('I')) {
      ph_.width = number();
    } else if (c == cap('E') || c == cap('F')) {
      ph_.width = number();
      skip_blanks();
      if (peek() != ch::dot) fault();
      ++pos_;
      ph_.decimals = number();
    } else if (c == cap('G')) {
      ph_.text = delimited();
      ph_.width = ph_.text.length;
      const auto pattern = text(ph_.text);
      if (std::none_of(pattern.begin(), pattern.end(), [&](uint8_t p) {
            return p == ph_.symbols[g_digit] || p == ph_.symbols[g_suppressed];
          }))
        fault();
      if (ph_.zero_fill || ph_.commas || ph_.left_justify) fault();
    } else if (c == cap('T')) {
      skip_blanks();
      if (ch::is_digit(peek())) {
        const uint32_t n = number();
        if (n == 0) fault();
        ph_.width = n - 1;
      } else {
        ph_.furthest = true;
      }
    } else if (c == cap('X')) {
      const bool negative = minus_sign();
      const uint32_t n = number();
      ph_.width = negative ? -int64_t{n} : int64_t{n};
    } else {
      fault();
    }
    if (ph_.data()) data_seen_ = true;
  }

  // ")" and the "," or the end of F after the core.
  void ending() {
    skip_blanks();
    if (peek() == ch::right_paren) {
      if (ph_.parens != 1) fault();
      ph_.parens |= 2;
      ++pos_;
      skip_blanks();
    }
    if (ph_.parens == 1) fault();  // a "(" still open
    if (at_end()) {
      if (!data_seen_) fault();
      pos_ = 0;
      return;
    }
    if (peek() != ch::comma) fault();
    ++pos_;
    skip_blanks();
    if (at_end()) fault();
  }

  std::vector<uint8_t> f_;
  ws* w_;
  size_t pos_ = 0;
  phrase ph_;
  bool data_seen_ = false;
};

// --- The value of one element ------------------------------------------------

using decimal = fmt::digits;

// Digit i of a number (counted from 0 at its first digit); 0 past those held.
uint8_t digit_at(const decimal& v, int64_t i) { return i >= 0 && i < fmt::max_digits ? v.d[i] : 0; }

decimal zero_value() {
  decimal v;
  v.zero = true;
  return v;
}

// Rounds half away from zero to `places` decimal places; a value whose
// first digit falls below the last place becomes zero.
void round_to(decimal& v, int32_t places) {
  fmt::rndsub(v, places);
  if (fmt::rounds_to_nothing(v, places)) v = zero_value();
}

// --- Editing one field ---------------------------------------------------------

class field_editor {
 public:
  field_editor(const format_string& fs, const phrase& ph, uint8_t* field, ws* w)
      : fs_(fs), ph_(ph), f_(field), width_(static_cast<uint32_t>(ph.width)), w_(w) {}

  void character(uint8_t c) {
    start();
    if (ph_.letter == cap('A')) f_[width_ - 1] = c;
    else overflow();
  }

  void number(uint8_t type, const uint8_t* data, uint64_t i, uint32_t first) {
    start();
    if (ph_.letter == cap('A')) return overflow();
    decimal v;
    if (type != ty::floating && ph_.letter != cap('E')) {
      v = fmt::integer_digits(element_int(type, data, i, first));
    } else {
      const double x = type == ty::floating ? rdf64(data + 8 * i) : element_int(type, data, i, first);
      if (ph_.letter == cap('E')) {
        const int digits = static_cast<int>(std::clamp<uint32_t>(ph_.decimals, 1, significant));
        v = fmt::float_digits(x, digits, w_);
      } else {
        v = fmt::float_digits(x, w_);
      }
    }
    if (v.zero && ph_.blank_zero) return;
    if (!v.zero) v.n += ph_.scale;
    if (ph_.letter == cap('F')) round_to(v, static_cast<int32_t>(ph_.decimals));
    else if (ph_.letter != cap('E')) round_to(v, 0);
    if (v.zero && ph_.blank_zero) return;
    if (ph_.letter == cap('G')) pattern(v);
    else if (!edit(v)) overflow();
  }

 private:
  static int32_t element_int(uint8_t type, const uint8_t* data, uint64_t i, uint32_t first) {
    switch (type) {
      case ty::boolean: return (rd32(data + 4 * (i / 32)) >> (31 - i % 32)) & 1;
      case ty::progression: return static_cast<int32_t>(first + static_cast<uint32_t>(i));
      default: return rdi32(data + 4 * i);
    }
  }

  // Blanks, or the background repeated from the field's left edge.
  void start() {
    const auto bg = fs_.text(ph_.background);
    for (uint32_t k = 0; k < width_; ++k) f_[k] = bg.empty() ? ch::blank : bg[k % bg.size()];
  }
  void overflow() { std::memset(f_, ph_.symbols[symbol::overflow], width_); }
  uint8_t sym(symbol s) const { return ph_.symbols[s]; }

  // The digits of the integer part, with separators when C is given.
  void integer_part(const decimal& v, std::vector<uint8_t>& out) const {
    if (v.zero || v.n < 0) {
      out.push_back(digit(0));
      return;
    }
    for (int64_t i = 0; i <= v.n; ++i) {
      if (ph_.commas && i > 0 && (v.n - i + 1) % 3 == 0) out.push_back(sym(thousands));
      out.push_back(digit(digit_at(v, i)));
    }
  }

  // The number part of an E, F or I field.
  std::vector<uint8_t> number_text(const decimal& v) const {
    std::vector<uint8_t> s;
    if (ph_.letter == cap('E')) {
      const uint32_t d = std::max<uint32_t>(ph_.decimals, 1);
      for (uint32_t i = 0; i < d; ++i) {
        if (i == 1) s.push_back(sym(point));
        s.push_back(digit(i < significant ? v.d[i] : 0));
      }
      s.push_back(sym(exp_sym));
      const int32_t e = v.zero ? 0 : v.n;
      if (e < 0) s.push_back(sym(exp_minus));
      const std::vector<uint8_t> digits = [&] {
        std::vector<uint8_t> r;
        uint32_t m = static_cast<uint32_t>(e < 0 ? -e : e);
        do r.insert(r.begin(), digit(m % 10)); while (m /= 10);
        return r;
      }();
      s.insert(s.end(), digits.begin(), digits.end());
      while (s.size() < d + (d >= 2 ? 1u : 0u) + 5) s.push_back(ch::blank);
      return s;
    }
    integer_part(v, s);
    if (ph_.letter == cap('F')) {
      s.push_back(sym(point));
      for (uint32_t i = 0; i < ph_.decimals; ++i) s.push_back(digit(v.zero ? 0 : digit_at(v, int64_t{v.n} + 1 + i)));
    }
    return s;
  }

  // E, F and I: false when something does not fit.
  bool edit(const decimal& v) {
    if (ph_.zero_fill && !ph_.left_justify) std::memset(f_, sym(zero_fill), width_);
    const auto right = fs_.text(v.negative ? ph_.negative_right : ph_.positive_right);
    if (right.size() > width_) return false;
    uint32_t free = width_ - static_cast<uint32_t>(right.size());
    std::copy(right.begin(), right.end(), f_ + free);
    const std::vector<uint8_t> s = number_text(v);
    if (s.size() > free) return false;
    free -= static_cast<uint32_t>(s.size());
    std::copy(s.begin(), s.end(), f_ + free);
    const auto left = fs_.text(v.negative ? ph_.negative_left : ph_.positive_left);
    if (left.size() > free) return false;
    if (ph_.zero_fill && !ph_.left_justify) {
      std::copy(left.begin(), left.end(), f_);
    } else {
      free -= static_cast<uint32_t>(left.size());
      std::copy(left.begin(), left.end(), f_ + free);
    }
    if (ph_.left_justify && free > 0) {
      std::memmove(f_, f_ + free, width_ - free);
      std::memset(f_ + width_ - free, ch::blank, free);
    }
    return true;
  }

  // A G pattern filled from its right end.
  void pattern(const decimal& v) {
    const auto pat = fs_.text(ph_.text);
    const uint32_t n = width_;
    auto is_position = [&](uint32_t i) { return pat[i] == sym(g_digit) || pat[i] == sym(g_suppressed); };
    std::vector<uint8_t> units;  // the value's digits, units first
    if (!v.zero)
      for (int64_t i = v.n; i >= 0; --i) units.push_back(digit_at(v, i));
    uint32_t positions = 0;
    std::vector<bool> nine_left(n);  // a 9 position lies to the left
    for (uint32_t i = 0, nine = 0; i < n; ++i) {
      nine_left[i] = nine;
      if (pat[i] == sym(g_digit)) nine = 1;
      if (is_position(i)) ++positions;
    }
    if (units.size() > positions) return overflow();
    const bool any_nine = std::find(pat.begin(), pat.end(), sym(g_digit)) != pat.end();

    // Digit positions from the right: Z positions at the right end stay blank
    // while they receive zeros; then every position shows its digit but a Z
    // beyond the value's first digit with no 9 to its left. Literals at the
    // right end show; those among the blanked positions stay blank; the
    // others are decided below.
    enum class cell : uint8_t { blank, shown, pending };
    std::vector<cell> state(n, cell::blank);
    std::vector<uint8_t> out(n, ch::blank);
    bool suppressing = true, position_right = false;
    int64_t last_shown = -1;
    uint32_t j = 0;
    for (int64_t i = n - 1; i >= 0; --i) {
      const uint32_t u = static_cast<uint32_t>(i);
      if (!is_position(u)) {
        if (!position_right) state[u] = cell::shown, out[u] = pat[u];
        else if (!suppressing) state[u] = cell::pending;
        continue;
      }
      position_right = true;
      const bool beyond = j >= units.size();
      const uint8_t d = beyond ? 0 : units[j];
      ++j;
      const bool z = pat[u] == sym(g_suppressed);
      if (suppressing && z && d == 0) continue;
      suppressing = false;
      if (z && !nine_left[u] && beyond) continue;
      state[u] = cell::shown;
      out[u] = digit(d);
      if (last_shown < 0) last_shown = i;
    }
    // A literal between digit positions shows when a shown digit or a 9
    // position lies to its left, or no digit position does.
    bool shown_left = false, position_left = false;
    for (uint32_t i = 0; i < n; ++i) {
      if (is_position(i)) {
        position_left = true;
        shown_left = shown_left || state[i] == cell::shown;
      } else if (state[i] == cell::pending && (!position_left || shown_left || nine_left[i])) {
        state[i] = cell::shown;
        out[i] = pat[i];
      }
    }
    // The right decoration goes over the end area, after the last digit shown.
    const auto right = fs_.text(v.negative ? ph_.negative_right : ph_.positive_right);
    if (!right.empty() && !(v.zero && !any_nine)) {
      const uint32_t area = static_cast<uint32_t>(last_shown + 1);
      if (n - area < right.size()) return overflow();
      for (uint32_t k = 0; k < right.size(); ++k) state[area + k] = cell::shown, out[area + k] = right[k];
    }
    // The left decoration just left of the leftmost character shown.
    const auto left = fs_.text(v.negative ? ph_.negative_left : ph_.positive_left);
    if (!left.empty()) {
      uint32_t s = 0;
      while (s < n && state[s] != cell::shown) ++s;
      if (s < left.size()) return overflow();
      for (uint32_t k = 0; k < left.size(); ++k) state[s - left.size() + k] = cell::shown, out[s - left.size() + k] = left[k];
    }
    for (uint32_t i = 0; i < n; ++i)
      if (state[i] == cell::shown) f_[i] = out[i];
  }

  const format_string& fs_;
  const phrase& ph_;
  uint8_t* f_;
  uint32_t width_;
  ws* w_;
};

}  // namespace

void qfmt_dyadic(uint32_t left, uint32_t right, ws* w) {
  // The format string: a character scalar or vector, its leading blanks skipped.
  if (arr_rank(w, left) >= 2) ranker(w);
  if (arr_rank(w, right) >= 3) ranker(w);
  if (arr_type(w, left) != ty::character) domner(w);
  const uint64_t llen = arr_count(w, left);
  const uint8_t* lp = w->at(arr_data(w, left));
  uint64_t from = 0;
  while (from < llen && lp[from] == ch::blank) ++from;
  if (from == llen) domner(w);
  format_string fs(std::vector<uint8_t>(lp + from, lp + llen), w);

  const uint32_t rank = arr_rank(w, right);
  const uint32_t rows = rank == 0 ? 1 : arr_shape(w, right, 0);
  const uint32_t columns = rank == 2 ? arr_shape(w, right, 1) : 1;
  const uint8_t rtype = arr_type(w, right);
  if (rtype != ty::character && rtype != ty::boolean && rtype != ty::integer && rtype != ty::floating &&
      rtype != ty::progression)
    domner(w);

  // The width: the same walk as the layout, positions only.
  int64_t width = 0;
  {
    uint32_t left_cols = columns;
    int64_t p = 0;
    for (;;) {
      if (left_cols == 0 && fs.at_start()) break;
      fs.next();
      const phrase& ph = fs.current();
      if (ph.data()) {
        if (left_cols == 0) break;
        --left_cols;
      } else if ((ph.parens & 1) && left_cols == 0) {
        break;
      }
      if (ph.letter == cap('T')) p = ph.furthest ? width : ph.width;
      else p += ph.width;
      if (p < 0) domner(w);
      width = std::max(width, p);
    }
  }
  const uint64_t count = uint64_t{rows} * static_cast<uint64_t>(width);
  if (count > 0x7fffffff) xwsfll(w);
  uint8_t* z = oprslt(static_cast<int32_t>(count), 8, ty::character, 0, w);
  wr32(z, rows);
  wr32(z + 4, static_cast<uint32_t>(width));
  uint8_t* out = z + 8;
  std::memset(out, ch::blank, count);
  if (rows == 0) return;

  // The layout.
  const uint32_t rb = cursor_block(&w->right, w);
  const uint8_t* data = w->at(arr_data(w, rb));
  const uint32_t first = rtype == ty::progression ? rd32(data) : 0;
  fs.rewind();
  uint32_t j = 0;
  int64_t p = 0, furthest = 0;
  for (;;) {
    if (j == columns && fs.at_start()) break;
    fs.next();
    const phrase& ph = fs.current();
    furthest = std::max(furthest, p);
    if (ph.data()) {
      if (j == columns) break;
      if (ph.width > 0) {
        for (uint32_t r = 0; r < rows; ++r) {
          check_attention(w);
          field_editor f(fs, ph, out + uint64_t{r} * width + p, w);
          const uint64_t i = uint64_t{r} * columns + j;
          if (rtype == ty::character) f.character(data[i]);
          else f.number(rtype, data, i, first);
        }
      }
      ++j;
      p += ph.width;
    } else if ((ph.parens & 1) && j == columns) {
      break;
    } else if (ph.letter == cap('T')) {
      p = ph.furthest ? furthest : ph.width;
    } else if (ph.letter == cap('X')) {
      p += ph.width;
    } else {
      const auto t = fs.text(ph.text);
      for (uint32_t r = 0; r < rows; ++r) std::copy(t.begin(), t.end(), out + uint64_t{r} * width + p);
      p += ph.width;
    }
  }
}

}  // namespace kova
