// Default display of simple arrays.
#include "format/display_simple.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/attention.h"
#include "core/supervisor.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "format/display_nested.h"
#include "format/number_format.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr uint32_t elements_field = 128;   // u32: elements of the array being shown
constexpr size_t object_limit_vector = 96;
constexpr size_t object_limit_column = 4095;
constexpr uint16_t fold_blocked_state = st::attention_seen | st::capture_overflowed | st::capture_on;

using text = std::basic_string<uint8_t>;

bool capturing(const ws* w) { return w->state & st::capture_on; }

// Writes one unit (a number's field with the blank that separates it from
// the next): folded first when the unit would pass ⎕PW, so that no number
// is split across lines. A unit that is wider than a whole line is written
// as far as its text goes; its trailing blanks are left out where they
// would pass ⎕PW.
void emit_unit(const text& t, ws* w) {
  if (w->state & fold_blocked_state || w->out_flags & outb::no_fold) {
    for (uint8_t c : t) cdisp(c, w);
    return;
  }
  const uint32_t width = get_qpw(w);
  if (uint32_t{w->out_indent} + t.size() > width) {
    cdisp(ch::carriage_return, w);
    sixsp(w);
  }
  size_t shown = t.size();
  while (shown > 0 && t[shown - 1] == ch::blank) --shown;
  for (size_t i = 0; i < t.size() && (i < shown || w->out_indent < width); ++i) cdisp(t[i], w);
}

// The text left in the number buffer.
text number_text(ws* w) {
  const uint16_t n = rd16(w->at(numbuf::count));
  const uint8_t* p = w->at(numbuf::text);
  return text(p, p + n);
}

text int_text(int32_t v, ws* w) {
  fmtint(v, w);
  return number_text(w);
}

text float_text(double d, bool force_e, ws* w) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  fmtflt(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), force_e ? 1 : 0, w);
  return number_text(w);
}

text object_text(uint32_t ref, size_t limit, ws* w) {
  const std::string s = context_of(w).objects->fmt_object(ref, limit, w);
  text t(s.begin(), s.end());
  if (t.size() > limit) t.resize(limit);
  return t;
}

bool is_exponential(const text& t) { return t.find(ch::E) != text::npos; }

// Characters before the point (the whole text when it has none), and from
// the point on.
size_t int_part(const text& t) {
  const size_t p = t.find(ch::dot);
  return p == text::npos ? t.size() : p;
}

text blanks(size_t n) { return text(n, ch::blank); }

// Element access.
struct elements {
  ws* w;
  uint32_t block;
  uint8_t type;
  uint32_t data;  // offset of the first element

  bool bit(uint64_t i) const {
    const uint32_t word = rd32(w->at(data + 4 * static_cast<uint32_t>(i / 32)));
    return (word >> (31 - i % 32)) & 1;
  }
  int32_t integer(uint64_t i) const { return rdi32(w->at(data + 4 * static_cast<uint32_t>(i))); }
  double floating(uint64_t i) const { return rdf64(w->at(data + 8 * static_cast<uint32_t>(i))); }
  uint8_t character(uint64_t i) const { return *w->at(data + static_cast<uint32_t>(i)); }
  uint32_t object(uint64_t i) const { return rd32(w->at(data + 4 * static_cast<uint32_t>(i))); }
};

// Whether the display should stop before the next element: an interrupt
// has been seen (outside capture; while capturing it is raised).
bool interrupted(ws* w) {
  if (!(w->state & st::attention_seen)) return false;
  if (!capturing(w)) return true;
  atntrp(w);
  return false;
}

void put_char(uint8_t c, ws* w) { cdisp(cond_suppress_control_chars(c, w), w); }

// Scalars and vectors: elements separated by one blank, each a unit.
void display_vector(const elements& e, uint64_t n, ws* w) {
  for (uint64_t i = 0; i < n; ++i) {
    if (interrupted(w)) return;
    const bool last = i + 1 == n;
    text t;
    switch (e.type) {
      case ty::boolean: t.push_back(e.bit(i) ? ch::digit(1) : ch::digit(0)); break;
      case ty::integer: t = int_text(e.integer(i), w); break;
      case ty::floating: t = float_text(e.floating(i), false, w); break;
      case ty::character: put_char(e.character(i), w); continue;
      case ty::object_ref: t = object_text(e.object(i), object_limit_vector, w); break;
      default: noncer(w);
    }
    if (!last) t.push_back(ch::blank);
    emit_unit(t, w);
  }
}

// Column layout of an array of rank 2 or more.
struct layout {
  bool uniform = false;
  std::vector<int16_t> width;     // integer and object columns; float integer part (-1: exponential)
  std::vector<int16_t> fraction;  // float columns: fraction part, the point included
  // Uniform floats.
  bool uniform_exponential = false;
  int16_t uniform_int = 0;
};

int16_t int_column_width(int32_t largest, int32_t smallest) {
  return std::max(fmt_width(std::max(largest, 0)), fmt_width(std::min(smallest, 0)));
}

void measure(const elements& e, uint64_t rows, uint64_t cols, layout& l, ws* w) {
  switch (e.type) {
    case ty::boolean:
    case ty::character:
      return;
    case ty::integer: {
      if (l.uniform) {
        int32_t hi = 0, lo = 0;
        for (uint64_t i = 0; i < rows * cols; ++i) {
          hi = std::max(hi, e.integer(i));
          lo = std::min(lo, e.integer(i));
        }
        l.width.assign(cols, int_column_width(hi, lo));
        return;
      }
      l.width.resize(cols);
      for (uint64_t j = 0; j < cols; ++j) {
        int32_t hi = 0, lo = 0;
        for (uint64_t r = 0; r < rows; ++r) {
          hi = std::max(hi, e.integer(r * cols + j));
          lo = std::min(lo, e.integer(r * cols + j));
        }
        l.width[j] = int_column_width(hi, lo);
      }
      return;
    }
    case ty::floating: {
      if (l.uniform) {
        // The smallest and largest non-zero magnitudes choose the form.
        double small = 0, large = 0;
        bool any = false;
        for (uint64_t i = 0; i < rows * cols; ++i) {
          const double v = e.floating(i);
          if (v == 0 && !std::signbit(v)) continue;
          const double m = std::fabs(v);
          if (!any || m < small) small = m;
          if (!any || m > large) large = m;
          any = true;
        }
        const text ts = float_text(small, false, w);
        const text tl = float_text(large, false, w);
        if (ts.size() >= 2 && ts[0] == ch::digit(0) && ts[1] == ch::dot) {
          size_t zeros = 0;
          while (2 + zeros < ts.size() && ts[2 + zeros] == ch::digit(0)) ++zeros;
          l.uniform_int = static_cast<int16_t>(5 - static_cast<int>(zeros));
        } else {
          l.uniform_int = static_cast<int16_t>(int_part(ts) + 4);
        }
        l.uniform_exponential = is_exponential(ts) || is_exponential(tl) ||
                                static_cast<int>(int_part(tl)) >= l.uniform_int;
        return;
      }
      l.width.assign(cols, 0);
      l.fraction.assign(cols, 0);
      for (uint64_t j = 0; j < cols; ++j) {
        for (uint64_t r = 0; r < rows; ++r) {
          const text t = float_text(e.floating(r * cols + j), false, w);
          if (is_exponential(t)) {
            l.width[j] = -1;
            break;
          }
          const size_t ip = int_part(t);
          l.width[j] = std::max<int16_t>(l.width[j], static_cast<int16_t>(ip));
          l.fraction[j] = std::max<int16_t>(l.fraction[j], static_cast<int16_t>(t.size() - ip));
        }
      }
      return;
    }
    case ty::object_ref: {
      l.width.assign(cols, 0);
      for (uint64_t j = 0; j < cols; ++j)
        for (uint64_t r = 0; r < rows; ++r)
          l.width[j] = std::max<int16_t>(
              l.width[j], static_cast<int16_t>(object_text(e.object(r * cols + j), object_limit_column, w).size()));
      return;
    }
    default:
      noncer(w);
  }
}

text right_aligned(const text& t, size_t field) { return t.size() >= field ? t : blanks(field - t.size()) + t; }

// The exponential field of a float: the sign position, all ⎕PP digits,
// blanks up to ⎕PP + 8 characters.
text exponential_field(double v, ws* w) {
  text t = float_text(v, true, w);
  if (t.empty() || t[0] != ch::high_minus) t.insert(t.begin(), ch::blank);
  const size_t field = static_cast<size_t>(get_qpp(w)) + 8;
  if (t.size() < field) t += blanks(field - t.size());
  return t;
}

// One row of a matrix (or of the last two axes). Returns false when the
// display stopped for an interrupt.
bool write_row(const elements& e, uint64_t first, uint64_t cols, const layout& l, ws* w) {
  for (uint64_t j = 0; j < cols; ++j) {
    if (interrupted(w)) return false;
    const uint64_t i = first + j;
    const bool last = j + 1 == cols;
    text t;
    switch (e.type) {
      case ty::boolean:
        if (j > 0 || l.uniform) t.push_back(ch::blank);
        t.push_back(e.bit(i) ? ch::digit(1) : ch::digit(0));
        break;
      case ty::integer:
      case ty::object_ref: {
        const text v = e.type == ty::integer ? int_text(e.integer(i), w)
                                             : object_text(e.object(i), object_limit_column, w);
        const bool lead = j > 0 || (l.uniform && e.type == ty::integer);
        t = right_aligned(v, static_cast<size_t>(l.width[j]) + (lead ? 1 : 0));
        break;
      }
      case ty::floating: {
        const double v = e.floating(i);
        if (l.uniform) {
          if (l.uniform_exponential) {
            t = float_text(v, true, w);
            t.insert(t.begin(), ch::blank);
            if (t[1] != ch::high_minus) t.insert(t.begin(), ch::blank);
          } else {
            const text f = float_text(v, false, w);
            const size_t ip = int_part(f);
            t = (ip < static_cast<size_t>(l.uniform_int) ? blanks(l.uniform_int - ip) : text()) + f;
          }
          const size_t field = static_cast<size_t>(get_qpp(w)) + 8;
          if (t.size() < field) t += blanks(field - t.size());
          break;
        }
        if (l.width[j] < 0) {
          t = exponential_field(v, w);
        } else {
          const text f = float_text(v, false, w);
          const size_t ip = int_part(f);
          const size_t iw = static_cast<size_t>(l.width[j]);
          const size_t full = iw + static_cast<size_t>(l.fraction[j]);
          t = (ip < iw ? blanks(iw - ip) : text()) + f;
          if (t.size() < full) t += blanks(full - t.size());
        }
        if (!last) t.push_back(ch::blank);
        break;
      }
      case ty::character:
        put_char(e.character(i), w);
        continue;
      default:
        noncer(w);
    }
    emit_unit(t, w);
  }
  return true;
}

// Writes the array recursively over its leading axes. `remaining` counts
// the elements not yet written.
// `row_width` keeps the width of the last row written: the line end after
// it has already set the column back to 0 when a blank row is due.
bool exstrt_recur(const elements& e, uint32_t axis, uint32_t rank, uint64_t& first, uint64_t& remaining,
                  uint16_t& row_width, const layout& l, ws* w) {
  const uint32_t shape = arr_shape(w, e.block, axis);
  if (rank - axis == 2) {
    const uint64_t cols = arr_shape(w, e.block, rank - 1);
    for (uint32_t r = 0; r < shape; ++r) {
      if (!write_row(e, first, cols, l, w)) return false;
      first += cols;
      remaining -= cols;
      row_width = w->out_indent;
      if (remaining) cdisp(ch::carriage_return, w);
    }
    return true;
  }
  for (uint32_t b = 0; b < shape; ++b) {
    if (!exstrt_recur(e, axis + 1, rank, first, remaining, row_width, l, w)) return false;
    if (!remaining) continue;
    if (w->eval_flags & evb::char_matrix_build) {
      print_blanks(static_cast<int16_t>(row_width), w);
    } else if (!capturing(w)) {
      cdisp(ch::carriage_return, w);
    }
  }
  return true;
}

}  // namespace

int16_t fmt_width(int32_t n) {
  const uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  int16_t digits = 1;
  for (uint32_t p : _tentab_int)
    if (p <= m) ++digits;
  return static_cast<int16_t>(digits + (n < 0 ? 1 : 0));
}

void print_blanks(int16_t n, ws* w) {
  for (int16_t i = 0; i < n; ++i) cdisp(ch::blank, w);
  cdisp(ch::carriage_return, w);
}

namespace {

// The start of the display of an array of rank 2 or more, of `count`
// items: an indented output line is ended, and the count noted.
void begin_table(uint64_t count, ws* w) {
  if (!capturing(w) && w->out_indent != 0) cdisp(ch::carriage_return, w);
  wr32(w->at(elements_field), static_cast<uint32_t>(count));
}

}  // namespace

bool display_empty_table(uint32_t block, ws* w) {
  if (block == 0 || arr_type(w, block) == ty::nested || arr_rank(w, block) < 2 || arr_count(w, block) != 0)
    return false;
  begin_table(0, w);
  return true;
}

int exprn(uint32_t block, ws* w) {
  if (block == 0) return 0;
  const elements e{w, block, arr_type(w, block), arr_data(w, block)};
  const uint32_t rank = arr_rank(w, block);
  if (rank <= 1) {
    display_vector(e, rank == 0 ? 1 : arr_shape(w, block, 0), w);
    return 0;
  }
  const uint64_t count = arr_count(w, block);
  begin_table(count, w);
  if (count == 0) return 4;
  const uint64_t cols = arr_shape(w, block, rank - 1);
  layout l;
  l.uniform = get_qcs(w) & sysv::cs_uniform_columns;
  measure(e, count / cols, cols, l, w);
  uint64_t first = 0;
  uint64_t remaining = count;
  uint16_t row_width = 0;
  exstrt_recur(e, 0, rank, first, remaining, row_width, l, w);
  return 0;
}

void display_array(int32_t*, int32_t*, int32_t*, uint32_t* value, ws* w) {
  const uint32_t block = *value;
  const int shown = block != 0 && arr_type(w, block) == ty::nested ? display_nested(value, w) : exprn(block, w);
  if (shown != 0) return;
  const bool no_line_end = w->out_flags & outb::no_fold;
  w->out_flags &= static_cast<uint8_t>(~outb::no_fold);
  if (!no_line_end && !(w->err_flags & errb::showing_values)) cdisp(ch::carriage_return, w);
}

}  // namespace kova
