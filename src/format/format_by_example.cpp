// Format by example.
#include "format/format_by_example.h"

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

// Field control bits.
namespace ctl {
// A side's two bits say for which signs the text on that side appears, and zero counts as
// positive. With both bits of a side clear, its text stays where the picture has it and appears
// for either sign.
constexpr uint8_t left_positive = 0x01;
constexpr uint8_t left_negative = 0x02;
constexpr uint8_t right_positive = 0x04;
constexpr uint8_t right_negative = 0x08;
constexpr uint8_t left_sides = left_positive | left_negative;
constexpr uint8_t right_sides = right_positive | right_negative;
constexpr uint8_t control_seen = 0x10;
// fmtexp refuses a negative number when this is not set; a 3 or 4 alone does not set it.
constexpr uint8_t sign_digit_seen = 0x20;  // a 1 or 2
// Set by a 0 but not by a 9. Without it a zero shows no digits and no decorations.
constexpr uint8_t zero_seen = 0x40;
}  // namespace ctl

// One field of the picture, read.
struct field {
  text chars;        // the field's own characters
  text appended;     // text of L after the last field, copied unchanged
  uint32_t lead_end = 0;     // characters before this are leading text
  uint32_t region = 0;       // first position of the digit region (a point before the first digit included)
  uint32_t last_digit = 0;   // last digit position
  int32_t point = -1;        // position of the decimal point, -1 for none
  int32_t int_positions = 0;     // I
  int32_t decimals = 0;          // D
  int32_t zeros_from = -1;       // the first integer position (from 0) holding a 0 or 9
  int32_t shown_decimals = 0;    // the last decimal position (from 1) holding a 0 or 9
  uint8_t control = 0;
  bool fill8 = false;

  uint32_t width() const { return static_cast<uint32_t>(chars.size() + appended.size()); }
};

bool is_digit(uint8_t c) { return ch::is_digit(c); }

// Reads the field's positions and control bits.
field read_field(const text& chars, ws* w) {
  field f;
  f.chars = chars;
  const uint32_t n = static_cast<uint32_t>(chars.size());
  uint32_t first = n;
  for (uint32_t i = 0; i < n; ++i) {
    if (is_digit(chars[i])) {
      if (first == n) first = i;
      f.last_digit = i;
    }
  }
  // A piece without a digit has no region to edit; the loops below rely on first and last_digit
  // being real positions.
  if (first == n) domner(w);
  // Only the first point between the first and last digit counts. In "55." the point lies after
  // the last digit, so it is a right decoration and the field has no decimals.
  for (uint32_t i = first; i <= f.last_digit; ++i)
    if (chars[i] == ch::dot) {
      f.point = static_cast<int32_t>(i);
      break;
    }
  f.region = first;
  // In "$.55" the point at 1 joins the region, which leaves only "$" as left decoration and gives
  // no integer positions.
  if (f.point < 0 && first > 0 && chars[first - 1] == ch::dot) {
    f.point = static_cast<int32_t>(first - 1);
    f.region = first - 1;
  }
  // Leading text runs through the last blank before the region and is copied whatever the value.
  // In "Net $550" it is "Net ", and "$" is a decoration.
  for (uint32_t i = 0; i < f.region; ++i)
    if (chars[i] == ch::blank) f.lead_end = i + 1;
  bool first_control = true;
  for (uint32_t i = f.region; i <= f.last_digit; ++i) {
    const uint8_t c = chars[i];
    if (!is_digit(c)) continue;
    const unsigned d = c - ch::digit_0;
    const bool decimal = f.point >= 0 && static_cast<int32_t>(i) > f.point;
    if (decimal) ++f.decimals;
    else ++f.int_positions;
    switch (d) {
      case 7: noncer(w);
      case 8: f.fill8 = true; break;
      case 0:
      case 9:
        if (d == 0) f.control |= ctl::zero_seen;
        // Positions are counted before this test, so the values are exact here: 5.505 gives
        // shown_decimals 2, and 5055 gives zeros_from 1.
        if (decimal) f.shown_decimals = f.decimals;
        else if (f.zeros_from < 0) f.zeros_from = f.int_positions - 1;
        break;
      case 1:
      case 2:
      case 3:
      case 4: {
        if (d <= 2) f.control |= ctl::sign_digit_seen;
        uint8_t& b = f.control;
        // The first control digit governs both sides; a later one resets the right side alone, so
        // the last of several decides it. With 1 and then 2, left text shows for negatives and
        // right text for the others.
        if (first_control) {
          first_control = false;
          b |= ctl::control_seen;
          if (d == 1) b |= ctl::left_negative | ctl::right_negative;
          if (d == 2) b |= ctl::left_positive | ctl::right_positive;
          if (d == 3) b |= ctl::left_sides | ctl::right_sides;
          // A 4 leaves the side's bits clear, which is what fixes its text in place.
          if (d == 4) b &= static_cast<uint8_t>(~ctl::left_sides);
        } else {
          b &= static_cast<uint8_t>(~ctl::right_sides);
          if (d == 1) b |= ctl::right_negative;
          if (d == 2) b |= ctl::right_positive;
          if (d == 3) b |= ctl::right_sides;
        }
        break;
      }
      default: break;
    }
  }
  return f;
}

// Cuts L into its fields; `rest` receives the text after the last one.
std::vector<text> cut_fields(const text& l, text& rest, ws* w) {
  std::vector<text> fields;
  const size_t n = l.size();
  size_t pos = 0;
  while (pos < n) {
    bool seen = false;
    size_t end = n;
    for (size_t i = pos; i < n; ++i) {
      const uint8_t c = l[i];
      if (is_digit(c)) {
        seen = true;
        // A 6 ends its field one character further on, and that character belongs to the field:
        // "06/06/05" gives "06/", "06/" and "05". The minimum covers a 6 at the very end of L.
        if (c == ch::digit(6)) {
          end = std::min(i + 2, n);
          break;
        }
      } else if (seen && c == ch::blank) {
        // The blank stays in the field it ends. Blanks ahead of the first digit do not cut, so
        // they become leading text.
        end = i + 1;
        break;
      }
    }
    // No digit remains, so what starts at pos is no field and goes to rest.
    if (!seen) break;
    fields.push_back(l.substr(pos, end - pos));
    pos = end;
  }
  if (fields.empty()) domner(w);
  rest = l.substr(pos);
  return fields;
}

// A character of the picture as it shows among the digits.
uint8_t inner_char(uint8_t c, ws* w) {
  // Tested first, so this character shows as a blank even if it has been set to a point or a
  // comma.
  if (c == get_qfc(4, w)) return ch::blank;
  if (c == ch::dot) return get_qfc(0, w);
  if (c == ch::comma) return get_qfc(1, w);
  return c;
}

uint8_t decoration_char(uint8_t c, ws* w) { return c == get_qfc(4, w) ? ch::blank : c; }

// Edits one number into its field (width f.width() at out).
void fmtexp(double v, bool is_integer, int32_t iv, const field& f, uint8_t* out, ws* w) {
  fmt::digits x = is_integer ? fmt::integer_digits(iv) : fmt::float_digits(v, w);
  // Rounding comes first: the zero, sign and overflow tests below all look at the number as it
  // will be shown.
  fmt::rndsub(x, f.decimals);
  const bool exact_zero = x.zero;
  const bool nothing = fmt::rounds_to_nothing(x, f.decimals);
  const bool zero_class = exact_zero || nothing;
  const bool blank_value = zero_class && !(f.control & ctl::zero_seen);
  // A small negative that rounds to nothing counts as unsigned, so it needs no sign digit and gets
  // no negative decoration.
  const bool negative = x.negative && !zero_class;
  if (negative && !(f.control & ctl::sign_digit_seen)) domner(w);
  const uint8_t fill = f.fill8 ? get_qfc(2, w) : ch::blank;
  const uint32_t n = static_cast<uint32_t>(f.chars.size());
  if (!f.appended.empty()) std::memcpy(out + n, f.appended.data(), f.appended.size());
  for (uint32_t i = 0; i < f.lead_end; ++i) out[i] = f.chars[i];
  // x.n is the power of ten of the leading digit. Three integer positions hold powers 2 to 0, so
  // 999 (x.n 2) fits and 1000 (x.n 3) does not.
  if (!zero_class && x.n >= f.int_positions) {
    const uint8_t over = get_qfc(3, w);
    if (over == ch::digit_0) domner(w);
    // The overflow character covers decorations and digits alike; the leading and appended text
    // already written stay.
    std::memset(out + f.lead_end, over, n - f.lead_end);
    return;
  }
  // Decimals shown.
  int32_t shown = 0;
  // A non-zero number that rounds to nothing shows all its decimals as zeros, while an exact zero
  // shows only those the picture forces. Otherwise trailing zeros are dropped, so 1.500 shows one
  // decimal.
  if (nothing) {
    shown = f.decimals;
  } else if (!exact_zero) {
    shown = f.decimals;
    while (shown > 0 && x.at_power(-shown) == 0) --shown;
  }
  // A 0 or 9 keeps the decimals up to its position: with 5.505, 1.5 shows as 1.50.
  shown = std::max(shown, f.shown_decimals);

  // The digit region.
  int32_t first_shown = -1, last_shown = -1;
  bool started = false;
  int32_t q = 0;   // integer position
  int32_t j = 0;   // decimal position
  auto mark = [&](uint32_t i) {
    if (first_shown < 0) first_shown = static_cast<int32_t>(i);
    last_shown = static_cast<int32_t>(i);
    started = true;
  };
  for (uint32_t i = f.region; i <= f.last_digit; ++i) {
    const uint8_t c = f.chars[i];
    out[i] = fill;
    if (static_cast<int32_t>(i) == f.point) {
      // Without decimals to show, the point is left as fill, so 3 in 5.55 ends at its digit.
      if (!blank_value && shown > 0) {
        out[i] = get_qfc(0, w);
        mark(i);
      }
      continue;
    }
    if (is_digit(c)) {
      if (f.point >= 0 && static_cast<int32_t>(i) > f.point) {
        ++j;
        if (!blank_value && j <= shown) {
          out[i] = ch::digit(zero_class ? 0 : x.at_power(-j));
          mark(i);
        }
      } else {
        // The leftmost position has the highest power. For 42 in 5055 the powers are 3, 2, 1 and
        // 0: power 3 stays fill, power 2 becomes a zero because zeros_from is 1, and the result is
        // " 042".
        const int32_t power = f.int_positions - 1 - q;
        const bool zeros = f.zeros_from >= 0 && q >= f.zeros_from;
        // Advanced before the early exit, so that q follows the positions whether or not they show
        // anything.
        ++q;
        if (blank_value) continue;
        if (zero_class || power > x.n) {
          if (zeros) {
            out[i] = ch::digit_0;
            mark(i);
          }
        } else {
          out[i] = ch::digit(x.at_power(power));
          mark(i);
        }
      }
      continue;
    }
    // Embedded characters wait for the first shown one: in 555,555 the number 1234 gives "
    // 1,234", while 12 leaves the comma as fill.
    if (started && !blank_value) {
      out[i] = inner_char(c, w);
      mark(i);
    }
  }

  // Left decorations.
  const uint32_t left_len = f.region - f.lead_end;
  const bool left_bits = f.control & ctl::left_sides;
  const bool left_on = f.control & (negative ? ctl::left_negative : ctl::left_positive);
  // The value is blank, or the controls hide this side for its sign; the space is kept so the
  // field does not change width.
  if (blank_value || (left_bits && !left_on)) {
    std::memset(out + f.lead_end, ch::blank, left_len);
  } else if (!left_bits || f.fill8 || first_shown < 0) {
    for (uint32_t i = f.lead_end; i < f.region; ++i) out[i] = decoration_char(f.chars[i], w);
  } else {
    // The text floats right until it touches the first shown character. That is never left of the
    // region, so the subtraction cannot go below lead_end. In "-555,155", -42 starts at 6 and the
    // minus lands at 5.
    const uint32_t to = static_cast<uint32_t>(first_shown) - left_len;
    std::memset(out + f.lead_end, ch::blank, to - f.lead_end);
    for (uint32_t k = 0; k < left_len; ++k) out[to + k] = decoration_char(f.chars[f.lead_end + k], w);
  }

  // Right decorations.
  const uint32_t right_start = f.last_digit + 1;
  const uint32_t right_len = n - right_start;
  const bool right_bits = f.control & ctl::right_sides;
  const bool right_on = f.control & (negative ? ctl::right_negative : ctl::right_positive);
  if (blank_value || (right_bits && !right_on)) {
    std::memset(out + right_start, ch::blank, right_len);
  } else if (!right_bits || f.fill8 || last_shown < 0) {
    for (uint32_t i = right_start; i < n; ++i) out[i] = decoration_char(f.chars[i], w);
  } else {
    // The text floats left over dropped decimals. last_shown is at most last_digit, so the copy
    // ends within the field. In "(555.551)", -1.5 gives "  (1.5)  ".
    const uint32_t from = static_cast<uint32_t>(last_shown) + 1;
    for (uint32_t i = from; i < n; ++i) out[i] = ch::blank;
    for (uint32_t k = 0; k < right_len; ++k) out[from + k] = decoration_char(f.chars[right_start + k], w);
  }
}

}  // namespace

// Checks both arguments and reads the whole picture before the result is created, then fills the
// result column by column, so each field description serves a full column.
void format_by_example(ws* w) {
  uint32_t rb = cursor_block(&w->right, w);
  const uint8_t rt = arr_type(w, rb);
  const uint64_t rcount = arr_count(w, rb);
  // Character data is accepted only when empty, which gives an empty result.
  if (rt == ty::nested || rt == ty::object_ref || (rt == ty::character && rcount != 0)) domner(w);
  uint32_t lb = cursor_block(&w->left, w);
  const uint64_t lcount = arr_count(w, lb);
  if (lcount == 0) domner(w);
  // A single item may have any rank; longer pictures must be vectors.
  if (lcount > 1 && arr_rank(w, lb) != 1) ranker(w);
  const uint8_t* lp = w->at(arr_data(w, lb));
  // A copy, so the fields do not depend on where L lies in the workspace once the result is
  // allocated.
  const text l(lp, lp + lcount);
  text rest;
  const std::vector<text> pieces = cut_fields(l, rest, w);

  const uint32_t rank = arr_rank(w, rb);
  const uint32_t cols = rank == 0 ? 1 : arr_shape(w, rb, rank - 1);
  uint64_t rows64 = 1;
  for (uint32_t i = 0; i + 1 < rank; ++i) rows64 *= arr_shape(w, rb, i);
  const uint32_t rows = static_cast<uint32_t>(rows64);
  const bool common = pieces.size() == 1;
  if (!common && pieces.size() != cols) lener(w);
  std::vector<field> fields;
  for (const text& p : pieces) fields.push_back(read_field(p, w));
  // A single field serves all columns and repeats the trailing text in each; with several fields
  // it follows the last column only.
  if (common) fields[0].appended = rest;
  else fields.back().appended = rest;

  std::vector<uint32_t> widths(cols);
  int64_t total = 0;
  for (uint32_t c = 0; c < cols; ++c) {
    widths[c] = fields[common ? 0 : c].width();
    total += widths[c];
    // Checked at each step, so the total stays within 31 bits and its product with a 32-bit row
    // count fits in 64.
    if (total > INT32_MAX) domner(w);
  }
  if (total * rows > INT32_MAX) domner(w);
  const uint32_t T = static_cast<uint32_t>(total);
  const uint32_t count = T * rows;
  const uint32_t data = fmt::blank_text_result(rank, rb, T, rows, w);
  if (count == 0 || rt == ty::character) return;
  uint32_t offset = 0;
  for (uint32_t c = 0; c < cols; ++c) {
    const field& f = fields[common ? 0 : c];
    for (uint32_t r = 0; r < rows; ++r) {
      check_attention(w);
      // Located again for each item, so no offset from before the allocation or the attention
      // check is used.
      rb = cursor_block(&w->right, w);
      const uint32_t rd = arr_data(w, rb);
      const uint32_t i = r * cols + c;
      uint8_t* out = w->at(data + r * T + offset);
      switch (rt) {
        case ty::boolean:
          // Bits are packed from the top of each word: item 33 is bit 30 of word 1.
          fmtexp(0, true, (rd32(w->at(rd + 4 * (i / 32))) >> (31 - i % 32)) & 1, f, out, w);
          break;
        case ty::integer:
          fmtexp(0, true, rdi32(w->at(rd + 4 * i)), f, out, w);
          break;
        case ty::progression:
          // A progression stores no items; item i is its first word plus i.
          fmtexp(0, true, static_cast<int32_t>(rd32(w->at(rd)) + i), f, out, w);
          break;
        case ty::floating:
          fmtexp(rdf64(w->at(rd + 8 * i)), false, 0, f, out, w);
          break;
        default:
          domner(w);
      }
    }
    offset += widths[c];
  }
}

}  // namespace kova
