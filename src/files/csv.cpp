// CSV and TSV: reading a text into an array image and writing an array as text.
#include "files/csv.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr uint8_t cr = 13;
constexpr uint8_t lf = 10;
constexpr uint8_t quote = '"';

struct csv_cursor {
  const uint8_t* p;
  uint8_t separator;
  bool tab_is_blank;  // with the comma separator a tab is a blank
  bool blank(uint8_t c) const { return c == ' ' || (tab_is_blank && c == '\t'); }
  bool ends_cell(uint8_t c) const { return c == separator || c == cr || c == lf || c == 0; }
  void skip_blanks() {
    while (blank(*p)) ++p;
  }
};

struct csv_cell {
  bool number = false;
  bool quoted = false;
  double value = 0;
  const uint8_t* begin = nullptr;  // a text cell's bytes (after the opening quote)
  const uint8_t* end = nullptr;    // an unquoted cell's end
  uint64_t length = 0;             // characters of a text cell
};

// The characters of a quoted cell from just after its opening quote, into
// `out` when given; leaves p after the closing quote, or at the zero byte.
uint64_t quoted_text(const uint8_t*& p, uint8_t* out) {
  uint64_t n = 0;
  for (;;) {
    const uint8_t c = *p;
    if (c == 0) return n;
    uint8_t made;
    if (c == quote) {
      if (p[1] != quote) {
        ++p;
        return n;
      }
      made = ch::double_quote;
      p += 2;
    } else if (c == cr && p[1] == lf) {
      made = ch::carriage_return;
      p += 2;
    } else {
      made = fontin(c);
      ++p;
    }
    if (out) out[n] = made;
    ++n;
  }
}

// The cell that begins at the cursor (not a blank, separator, line end or
// zero byte); the cursor ends at what follows it. 0, or 80 for a quoted
// cell followed by something else.
int read_cell(csv_cursor& r, csv_cell& c, char* message) {
  const uint8_t* q = r.p;
  if (ix::read_decimal(q, c.value)) {
    while (r.blank(*q)) ++q;
    if (r.ends_cell(*q)) {
      c.number = true;
      r.p = q;
      return 0;
    }
  }
  if (*r.p == quote) {
    c.quoted = true;
    c.begin = ++r.p;
    c.length = quoted_text(r.p, nullptr);
    r.skip_blanks();
    if (r.ends_cell(*r.p)) return 0;
    report_error("Invalid CSV file, quoted string not followed by comma or end-of-line", message);
    return conv::data_damaged;
  }
  c.begin = r.p;
  while (!r.ends_cell(*r.p)) ++r.p;
  c.end = r.p;
  c.length = static_cast<uint64_t>(c.end - c.begin);
  return 0;
}

void text_of(const csv_cell& c, uint8_t* out) {
  if (c.quoted) {
    const uint8_t* p = c.begin;
    quoted_text(p, out);
    return;
  }
  for (const uint8_t* p = c.begin; p < c.end; ++p) *out++ = fontin(*p);
}

// Runs the cell rules over the text, calling visit(line, place, cell) for
// every place of every line (a null cell for an empty one); `lines` and
// `widest` are the lines and the most places a line has. 0, 80, or 4 when
// a visit answers false (the array cannot fit).
template <typename Visit>
int scan(const uint8_t* text, uint8_t separator, uint64_t& lines, uint64_t& widest, char* message, Visit&& visit) {
  csv_cursor r{text, separator, separator == ','};
  uint64_t line = 0, places = 0;
  bool separated = false, filled = false;
  widest = 0;
  bool fits = true;
  auto close_place = [&] {
    if (!filled) fits = visit(line, places, nullptr) && fits;
    ++places;
    filled = false;
  };
  auto end_line = [&] {
    if (separated || filled) close_place();
    widest = std::max(widest, places);
    ++line;
    places = 0;
    separated = filled = false;
  };
  while (fits) {
    r.skip_blanks();
    const uint8_t c = *r.p;
    if (c == 0) {
      end_line();
      break;
    }
    if (c == cr || c == lf) {
      r.p += c == cr && r.p[1] == lf ? 2 : 1;
      end_line();
      const uint8_t* q = r.p;
      while (r.blank(*q)) ++q;
      if (*q == 0) break;
      continue;
    }
    if (c == separator) {
      ++r.p;
      separated = true;
      close_place();
      continue;
    }
    csv_cell cell;
    if (const int e = read_cell(r, cell, message); e != 0) return e;
    fits = visit(line, places, &cell);
    filled = true;
  }
  if (!fits) return conv::ws_full;
  lines = line;
  return 0;
}

uint8_t separator_of(int code) { return code == conv::tsv ? '\t' : ','; }

// At most how many cells the text has: one more than its separators and line ends.
uint64_t most_cells(const uint8_t* t, uint8_t separator) {
  uint64_t n = 1;
  for (; *t != 0; ++t) n += (*t == separator) | (*t == cr) | (*t == lf);
  return n;
}

// The numbers of a numeric text, read into the image they end in: doubles
// at first, made integers in place when they all are.
struct number_store {
  array_image image;
  uint64_t count = 0;
  uint64_t capacity = 0;
  bool whole = true;
  uint8_t* values() const { return image.get() + ix::matrix_header; }
  // False when the numbers are more than the room can hold.
  bool add(double v) {
    if (count == capacity) return false;
    wrf64(values() + 8 * count++, v);
    whole = whole && ix::is_whole_int32(v);
    return true;
  }
  int finish(uint64_t rows, uint64_t columns, array_image& array, uint64_t room) {
    const uint64_t length = ix::matrix_header + count * (whole ? 4 : 8);
    if (length > room) return conv::ws_full;
    uint8_t* d = values();
    if (whole)
      for (uint64_t i = 0; i < count; ++i)
        wr32(d + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(rdf64(d + 8 * i))));
    if (void* smaller = std::realloc(image.get(), length)) {
      (void)image.release();
      image.reset(static_cast<uint8_t*>(smaller));
    }
    ix::set_matrix_header(image.get(), length, whole ? ty::integer : ty::floating, rows, columns);
    array = std::move(image);
    return 0;
  }
};

}  // namespace

int csv_to_array(int code, const char* text, array_image& array, char* message, uint64_t room) {
  array.reset();
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  const uint8_t separator = separator_of(code);

  // First pass: the shape, the type, and the room of a nested matrix. While
  // every place so far holds a number the numbers are kept, so that a
  // numeric text is read once; more numbers than the room can hold as
  // integers cannot fit whatever follows.
  number_store numbers;
  numbers.capacity = std::min(most_cells(t, separator),
                              room > ix::matrix_header ? (room - ix::matrix_header) / 4 + 1 : 1);
  numbers.image.reset(static_cast<uint8_t*>(std::malloc(ix::matrix_header + 8 * numbers.capacity)));
  if (!numbers.image) {
    report_error("Could not allocate memory for array", message);
    return conv::file_io;
  }
  bool numeric = true;
  uint64_t filled = 0, item_room = 0;
  uint64_t lines = 0, widest = 0;
  int r = scan(t, separator, lines, widest, message, [&](uint64_t, uint64_t, const csv_cell* c) {
    if (c != nullptr) {
      ++filled;
      item_room += c->number ? ix::number_scalar_length(c->value) : ix::char_vector_length(c->length);
      if (numeric && c->number) return numbers.add(c->value);
    }
    if (numeric) {
      numeric = false;
      numbers.image.reset();
    }
    return true;
  });
  if (r != 0) return r;
  const uint64_t rows = lines;
  const uint64_t columns = std::max<uint64_t>(widest, 1);
  const uint64_t places = rows * columns;
  if (places > conv::no_limit / 4) return conv::ws_full;
  if (numeric && filled == places) return numbers.finish(rows, columns, array, room);
  numbers.image.reset();

  // Second pass: a nested matrix, its items in the order of the text, then
  // an empty character vector for every place without one.
  const uint64_t length =
      ix::matrix_header + 4 * places + item_room + (places - filled) * ix::char_vector_length(0);
  if (length > room) return conv::ws_full;
  array = ix::new_image(length);
  if (!array) {
    report_error("Could not allocate memory for array", message);
    return conv::file_io;
  }
  uint8_t* const image = array.get();
  uint8_t* const image_end = image + length;
  ix::set_matrix_header(image, length, ty::nested, rows, columns);
  uint8_t* const slots = image + ix::matrix_header;
  uint8_t* next = slots + 4 * places;
  bool overrun = false;
  r = scan(t, separator, lines, widest, message, [&](uint64_t line, uint64_t place, const csv_cell* c) {
    if (c == nullptr || overrun) return true;
    const uint64_t need = c->number ? ix::number_scalar_length(c->value) : ix::char_vector_length(c->length);
    if (line >= rows || place >= columns || need > static_cast<uint64_t>(image_end - next)) {
      overrun = true;
      return true;
    }
    wr32(slots + 4 * (line * columns + place), static_cast<uint32_t>(next - image));
    if (c->number) {
      next = ix::put_number_scalar(next, c->value);
    } else {
      text_of(*c, ix::start_char_vector(next, c->length));
      next += ix::char_vector_length(c->length);
    }
    return true;
  });
  if (r == 0 && overrun) {
    report_error("Mismatch in array size", message);
    r = conv::data_damaged;
  }
  for (uint64_t i = 0; r == 0 && i < places; ++i) {
    if (rd32(slots + 4 * i) != 0) continue;
    if (static_cast<uint64_t>(image_end - next) < ix::char_vector_length(0)) {
      report_error("Mismatch in array size (filling in sparse cells)", message);
      r = conv::data_damaged;
      break;
    }
    wr32(slots + 4 * i, static_cast<uint32_t>(next - image));
    next = ix::put_char_vector(next, nullptr, 0);
  }
  if (r != 0) array.reset();
  return r;
}

// --- Writing ----------------------------------------------------------------------------

void csv_output_char(uint8_t c, ix::text_sink& out) {
  if (c == quote) out.put("\"\"");
  else if (c == cr) out.put("\r\n");
  else if (c == fontout(ch::high_minus)) out.put('-');
  else out.put(static_cast<char>(c));
}

namespace {

void text_chars(const uint8_t* chars, uint64_t n, ix::text_sink& out) {
  for (uint64_t k = 0; k < n; ++k) csv_output_char(fontout(chars[k]), out);
}
constexpr ix::item_writer cell_writer{text_chars, "\"", "\"", "\r\n"};

}  // namespace

int try_array_to_csv(const uint8_t* array, int code, char* buffer, uint64_t& length, uint64_t size, char* message,
                     ws* w) {
  length = 0;
  ix::cell_grid g;
  if (const int r = layout_cells(array, "CSV", g, message); r != 0) return r;
  ix::text_sink out(buffer, size);
  const char separator = static_cast<char>(separator_of(code));
  const bool integral = g.type != ty::floating;
  for (uint64_t row = 0; row < g.rows; ++row) {
    const uint64_t first = row * g.columns;
    switch (g.kind) {
      case ix::cell_grid::form::character:
        out.put(quote);
        text_chars(g.data + first, g.columns, out);
        out.put(quote);
        break;
      case ix::cell_grid::form::numeric:
        for (uint64_t c = 0; c < g.columns; ++c) {
          if (c > 0) out.put(separator);
          if (integral) out.put_integer(g.integer(first + c));
          else out.put_number(g.number(first + c));
        }
        break;
      case ix::cell_grid::form::nested:
        for (uint64_t c = 0; c < g.columns; ++c) {
          if (c > 0) out.put(separator);
          if (const int r = put_nested_item(g.item(first + c), cell_writer, out, message, w); r != 0) return r;
        }
        break;
    }
    out.put("\r\n");
    if (out.full) return conv::ws_full;
  }
  *out.p = 0;
  length = static_cast<uint64_t>(out.p - buffer);
  return 0;
}

int array_to_csv(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w) {
  ix::cell_grid g;
  if (const int r = layout_cells(array, "CSV", g, message); r != 0) return r;
  return ix::write_with_growth(
      ix::estimate_size(g), "CSV",
      [&](char* buffer, uint64_t size, uint64_t& n) {
        return try_array_to_csv(array, code, buffer, n, size, message, w);
      },
      text, length, message);
}

}  // namespace kova
