// Variable details and the chart test (see the header).
#include "marshal/variable_details.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/frame.h"
#include "core/primitives.h"
#include "core/workspace.h"
#include "host/case_tables.h"
#include "host/charset.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

constexpr uint8_t times_code = 61;  // internal code of ×
constexpr uint8_t macron_code = 64; // of ¯
constexpr uint32_t max_rank = 63;
constexpr size_t object_text_max = 99;
constexpr uint32_t brief_width = 50;  // characters a brief row aims at
constexpr uint32_t nested_width = 11;
constexpr uint32_t brief_rows = 5, full_rows = 500;
constexpr uint8_t complex_type = 13;

// A view of an array image, through the core's readers of blocks.
struct image {
  // Not owned, and not tested for null: the callers test it before they make an image.
  const uint8_t* p;
  uint8_t type() const { return sub_type(p); }
  uint32_t rank() const { return sub_rank4(p) / 4; }
  uint32_t dim(uint32_t i) const { return rd32(p + arr::shape + 4 * i); }
  const uint8_t* data() const { return sub_data(p); }
  uint32_t length() const { return sub_length(p); }
  uint64_t count() const { return sub_count(p); }
  // Item i of a nested array, or null for an empty slot.
  const uint8_t* item(uint64_t i) const { return rd32(data() + 4 * i) == 0 ? nullptr : sub_item(p, i); }
  // Booleans are packed into 32-bit words with the first element in the highest bit: element 33 is
  // in word 1, shifted down by 30.
  bool bit(uint64_t i) const { return (rd32(data() + 4 * (i / 32)) >> (31 - i % 32)) & 1; }
  int32_t integer(uint64_t i) const {
    // A progression stores just its first value, and each element is one more than the one before:
    // with 5 stored, item 3 is 8. The sum is made unsigned so that passing the largest integer
    // wraps instead of being undefined.
    if (type() == ty::progression) return static_cast<int32_t>(rd32(data()) + static_cast<uint32_t>(i));
    return static_cast<int32_t>(rd32(data() + 4 * i));
  }
  double real(uint64_t i) const {
    double d;
    // Copied as bytes, so the image need not be aligned for a double.
    std::memcpy(&d, data() + 8 * i, 8);
    return d;
  }
};

std::string printf_text(const char* format, ...) {
  va_list a, b;
  va_start(a, format);
  // Formatting runs twice, first to measure and then to write. The first run uses up its argument
  // list, so the second needs a copy. A failed measurement gives an empty string.
  va_copy(b, a);
  const int n = std::vsnprintf(nullptr, 0, format, a);
  va_end(a);
  std::string s(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(s.data(), s.size() + 1, format, b);
  va_end(b);
  return s;
}

// A number as written: every minus sign is the display encoding's ¯.
std::string number(std::string s) {
  // The sign of an exponent changes too, as in 1E-05. The swap is one byte for one, so padded
  // widths hold.
  const char high_minus = static_cast<char>(fontout(macron_code));
  for (char& c : s)
    if (c == '-') c = high_minus;
  return s;
}

// Builds the three texts for v. describe is the entry: it picks how many rows R and columns C to
// show, measures them with width_of, then joins what element returns for each. With a null w the
// object references are not looked up at all.
struct describer {
  image v;
  bool full;
  ws* w;

  // An object reference's display text (display encoding, no blank).
  std::string object_text(uint32_t ref) const {
    if (w == nullptr) return ref == 0 ? "[Null Object]" : "[Object]";
    std::string t = context_of(w).objects->fmt_object(ref, object_text_max, w);
    if (t.size() > object_text_max) t.resize(object_text_max);
    for (char& c : t) c = static_cast<char>(fontout(static_cast<uint8_t>(c)));
    return t;
  }
  size_t object_width(uint32_t ref) const {
    // The lengths of the two fixed texts in object_text, 13 and 8; they must change together.
    if (w == nullptr) return ref == 0 ? 13 : 8;
    return object_text(ref).size();
  }

  // The width of an element for the column alignment.
  size_t width_of(uint64_t i) const {
    switch (v.type()) {
      case ty::integer:
      case ty::progression: return printf_text("%d", v.integer(i)).size();
      case ty::floating: return printf_text("%f", v.real(i)).size();
      case ty::object_ref: return object_width(rd32(v.data() + 4 * i));
      case ty::nested: {
        const uint8_t* it = v.item(i);
        if (!it) return 1;
        const image x{it};
        switch (x.type()) {
          case ty::integer:
          case ty::progression: return printf_text("%d", x.integer(0)).size();
          case ty::floating: return printf_text("%f", x.real(0)).size();
          case ty::object_ref: return object_width(rd32(x.data()));
          default: return 1;
        }
      }
      default: return 0;
    }
  }

  // F is the least width, 0 for no padding. A scalar is shown by its value; an item with a shape
  // is shown as a tag of type and rank, so an integer vector gives IntVector in angle brackets and
  // a float array of rank 3 gives FltRank3. An empty slot, or a scalar of another type, gives two
  // question marks.
  std::string nested_item(const uint8_t* it, int F) const {
    if (!it) return "?? ";
    const image x{it};
    if (x.rank() == 0) {
      switch (x.type()) {
        case ty::boolean: return number(printf_text("%*d ", F, x.bit(0) ? 1 : 0));
        case ty::integer:
        case ty::progression: return number(printf_text("%*d ", F, x.integer(0)));
        case ty::floating: return number(printf_text("%*.6G ", F, x.real(0)));
        case ty::character: {
          std::string s(F > 1 ? static_cast<size_t>(F - 1) : 0, ' ');
          s += display_char(x.data()[0]);
          s += ' ';
          return s;
        }
        case ty::object_ref: {
          std::string s(F > 1 ? static_cast<size_t>(F - 1) : 0, ' ');
          return s + object_text(rd32(x.data())) + " ";
        }
        default: return "?? ";
      }
    }
    std::string s;
    switch (x.type()) {
      case ty::boolean: s = "<Bin"; break;
      case ty::integer:
      case ty::progression: s = "<Int"; break;
      case ty::floating: s = "<Flt"; break;
      case ty::character: s = "<Chr"; break;
      case ty::object_ref: s = "<Obj"; break;
      case ty::nested: s = "<Nst"; break;
      default: s = "<???"; break;
    }
    if (x.rank() == 1) return s + "Vector> ";
    if (x.rank() == 2) return s + "Matrix> ";
    return s + printf_text("Rank%d>  ", static_cast<int>(x.rank()));
  }

  static char display_char(uint8_t c) {
    return non_printing_quad_av[c] ? ' ' : static_cast<char>(fontout(c));
  }

  std::string element(uint64_t i, int F) const {
    switch (v.type()) {
      case ty::boolean: return number(printf_text("%*d ", F, v.bit(i) ? 1 : 0));
      case ty::integer:
      case ty::progression: return number(printf_text("%*d ", F, v.integer(i)));
      case ty::floating: return number(printf_text("%*.6G ", F, v.real(i)));
      case ty::character: return std::string(1, display_char(v.data()[i]));
      case ty::object_ref: return object_text(rd32(v.data() + 4 * i)) + " ";
      case ty::nested: return nested_item(v.item(i), F);
      default: return {};  // complex: nothing
    }
  }

  // True when every item is a scalar that is not itself nested. An empty array is not mixed, and
  // the scan ends at the first item that does not fit.
  bool mixed() const {
    const uint64_t n = v.count();
    if (n == 0) return false;
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* it = v.item(i);
      if (!it) return false;
      const image x{it};
      if (x.rank() != 0 || x.type() == ty::nested) return false;
    }
    return true;
  }

  bool describe(variable_details& out) const {
    const uint32_t rank = v.rank();
    if (rank > max_rank) return false;
    // The shape says no elements, yet the block is longer than 40 bytes. This test has to come
    // first, or the value would be described as an integer vector of length 0.
    if (v.type() == ty::integer && rank == 1 && v.dim(0) == 0 && v.length() > 40) {
      out.title = "Overlay";
      out.elements.clear();
      out.size = printf_text("Total size %d bytes", static_cast<int>(v.length()));
      return true;
    }
    const uint64_t n = v.count();
    const uint64_t L = rank == 0 ? 1 : v.dim(rank - 1);
    // Above rank 2 the rows come from the first matrix only: for shape 2 3 4, L is 4 and R is 3,
    // and a closing line of dots stands for the 12 of 24 elements left out.
    uint64_t R = rank <= 1 ? 1 : std::min<uint64_t>(v.dim(rank - 2), full ? full_rows : brief_rows);

    const char* word = nullptr;
    uint32_t brief = 0, wide = 0;
    bool is_mixed = false;
    switch (v.type()) {
      // The limits on elements in a row, for the brief and the full form. A boolean takes a digit
      // and a blank, so 25 fill the 50 characters of a brief row.
      case ty::boolean: word = "Binary "; brief = 25; wide = 666; break;
      case ty::integer:
      case ty::progression: word = "Integer "; brief = 20; wide = 133; break;
      case ty::floating: word = "Float "; brief = 20; wide = 100; break;
      case ty::character: word = "Character "; brief = 50; wide = 2000; break;
      case complex_type: word = "Complex "; brief = 1; wide = 1; break;
      case ty::object_ref: word = "Object  "; brief = 20; wide = 133; break;
      case ty::nested:
        is_mixed = mixed();
        word = is_mixed ? "Mixed " : "Nested ";
        brief = 10;
        wide = 100;
        break;
      default: return false;
    }
    uint64_t C = std::min<uint64_t>(L, full ? wide : brief);

    std::string title = word;
    if (rank == 0) {
      title += "scalar ";
    } else if (rank == 1) {
      title += printf_text("vector, length %u", v.dim(0));
    } else {
      title += rank == 2 ? "matrix, dimensions " : "array, dimensions ";
      const char times = static_cast<char>(fontout(times_code));
      for (uint32_t i = 0; i < rank; ++i) title += printf_text("%d%c", static_cast<int>(v.dim(i)), times);
      title.pop_back();
    }

    // The column width, from the elements that are shown.
    size_t W = 0;
    // A shape such as 0 3 4 gives R 3 and C 4 with no elements behind them, so n is tested before
    // any is read.
    if (n > 0 && (v.type() != ty::nested || is_mixed))
      for (uint64_t r = 0; r < R; ++r)
        for (uint64_t c = 0; c < C; ++c) W = std::max(W, width_of(r * L + c));
    if (v.type() == ty::nested && !is_mixed) {
      W = nested_width;
      if (!full && C * W > brief_width) C = std::min<uint64_t>(C, 4);
    } else if (!full && W > 0 && C * W > brief_width) {
      // With W 7 and 20 columns the row would take 140, so 50 / 7 leaves 7 columns. The blank
      // after each element is not counted.
      C = std::min<uint64_t>(C, brief_width / W);
    }
    // Padding lines up columns between rows, so a single row goes without. The cap keeps the width
    // within an int.
    const int F = R > 1 ? static_cast<int>(std::min<size_t>(W, 100000)) : 0;

    std::string elements;
    if (n > 0) {
      for (uint64_t r = 0; r < R; ++r) {
        for (uint64_t c = 0; c < C; ++c) elements += element(r * L + c, F);
        elements += ' ';
        if (C < L) elements += "...";
        elements += "\r\n";
      }
      if (R * L < n) elements += "...\r\n";
    }
    // The elements may be handed out as a zero-ended text, which a zero among the characters would
    // cut short.
    std::replace(elements.begin(), elements.end(), '\0', ' ');

    const int count = static_cast<int>(std::min<uint64_t>(n, INT32_MAX));
    const int bytes = static_cast<int>(v.length());
    std::string size;
    if (n == 0) size = printf_text("Empty, total size %d bytes", bytes);
    else if (n == 1) size = printf_text("%d element, total size %d bytes", count, bytes);
    else size = printf_text("%d elements, total size %d bytes", count, bytes);

    out.title = std::move(title);
    out.elements = std::move(elements);
    out.size = std::move(size);
    return true;
  }
};

char* new_text(const std::string& s) {
  char* t = new (std::nothrow) char[s.size() + 1];
  if (t) std::memcpy(t, s.c_str(), s.size() + 1);
  return t;
}

// A label of a chart: a text of at most 99 characters.
bool chart_label(const uint8_t* item) {
  char text[100];
  return item && get_raw_text(item, text, 99) == mcode::ok;
}

// A number of a chart: a simple numeric scalar or one-element vector.
bool chart_number(const uint8_t* item) {
  if (!item) return false;
  const image x{item};
  const uint8_t t = x.type();
  if (t != ty::boolean && t != ty::integer && t != ty::floating && t != ty::progression) return false;
  return x.rank() == 0 || (x.rank() == 1 && x.dim(0) == 1);
}

bool is_text_item(const uint8_t* item) { return item && image{item}.type() == ty::character; }

}  // namespace

// Running out of memory counts as no description; other exceptions pass through.
bool variable_details_text(const uint8_t* value, variable_details& out, bool full, ws* w) {
  if (!value) return false;
  try {
    return describer{image{value}, full, w}.describe(out);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool GetVariableDetailsText(const uint8_t* value, char** title, char** elements, char** size, bool full, ws* w) {
  *title = *elements = *size = nullptr;
  variable_details d;
  if (!variable_details_text(value, d, full, w)) return false;
  // A text already handed out stays the caller's when a later one fails.
  if (!(*title = new_text(d.title))) return false;
  if (!(*elements = new_text(d.elements))) return false;
  if (!(*size = new_text(d.size))) return false;
  return true;
}

bool can_chart_array(const uint8_t* value) {
  if (!value) return false;
  const image v{value};
  const uint8_t type = v.type();
  if (type == ty::boolean || type == ty::integer || type == ty::floating || type == ty::progression) {
    if (v.rank() == 1) return v.dim(0) > 1;
    if (v.rank() != 2) return false;
    const uint32_t r = v.dim(0), c = v.dim(1);
    // 1 × 2 and 2 × 1 fail all three tests, though a vector of 2 passes above.
    return (r == 1 && c >= 3) || (c == 1 && r > 2) || (r > 1 && c > 1);
  }
  if (type != ty::nested || v.rank() != 2) return false;
  const uint32_t rows = v.dim(0), cols = v.dim(1);
  // The first item alone decides which row or column holds the labels; all the others must then
  // agree.
  const bool first_is_text = rows > 0 && cols > 0 && is_text_item(v.item(0));
  auto at = [&](uint32_t r, uint32_t c) { return v.item(uint64_t{r} * cols + c); };
  if (rows == 2) {
    const uint32_t labels = first_is_text ? 0 : 1;
    bool ok = true;
    for (uint32_t c = 0; c < cols && ok; ++c) ok = chart_label(at(labels, c)) && chart_number(at(1 - labels, c));
    // A failed row test goes on to the columns: a 2 × 2 matrix of a, 1, b, 2 has a text under a
    // text, but fits as two columns.
    if (ok) return true;
  }
  if (cols == 2) {
    const uint32_t labels = first_is_text ? 0 : 1;
    for (uint32_t r = 0; r < rows; ++r)
      if (!chart_label(at(r, labels)) || !chart_number(at(r, 1 - labels))) return false;
    return true;
  }
  return false;
}

}  // namespace kova
