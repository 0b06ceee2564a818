// HTML and text: writing arrays as HTML and text, reading text.
#include "files/html_text.h"

#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr char document_head[] =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n"
    "<HTML>\n"
    "<HEAD>\n"
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\n"
    "<TITLE>Exported data</TITLE>\n"
    "<META NAME=\"GENERATOR\" CONTENT=\"KOVA\">\n"
    "</HEAD>\n"
    "<BODY>\n";
constexpr char document_tail[] = "</BODY>\n</HTML>\n";
// Each offset is eight zeros, so its real value can be written over them once the text is
// complete, without moving any text or changing the other offsets.
constexpr char fragment_head[] =
    "Version:0.9\n"
    "StartHTML:00000000\n"
    "EndHTML:00000000\n"
    "StartFragment:00000000\n"
    "EndFragment:00000000\n"
    "<html><body>\n"
    "<!--StartFragment -->\n";
constexpr char fragment_tail[] = "<!--EndFragment-->\n</body>\n</html>";

constexpr uint8_t lf = 10;
constexpr uint8_t cr = 13;

// Writes the eight digits of an offset over the zeros after `field`.
void fill_offset(char* text, const char* field, uint64_t value) {
  // The header fields come first in the text, so the first match is the field itself. The copy
  // takes eight digits and no closing zero, which leaves the line end after the field in place.
  char* at = std::strstr(text, field) + std::strlen(field);
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(value));
  std::memcpy(at, digits, 8);
}

void html_chars(const uint8_t* chars, uint64_t n, ix::text_sink& out) {
  for (uint64_t k = 0; k < n; ++k) html_output_char(chars[k], out);
}

// Only the type counts here, not the rank, so a nested cell holding a numeric vector is
// right-aligned like one holding a single number.
bool numeric_type(uint8_t t) { return t == ty::boolean || t == ty::integer || t == ty::floating; }

// The opening and closing texts are empty because nested_cell writes the TD tags itself. An item
// that has to be displayed in several rows gets a line break between them.
constexpr ix::item_writer cell_writer{html_chars, "", "", "<BR>\n"};

// A failure returns with the cell still open, so the caller must give up the whole attempt and not
// go on writing after it.
int nested_cell(const uint8_t* item, ix::text_sink& out, char* message, ws* w) {
  out.put_text(numeric_type(sub_type(item)) ? "<TD align=\"right\">" : "<TD>");
  if (const int r = put_nested_item(item, cell_writer, out, message, w); r != 0) return r;
  out.put("</TD>\n");
  return 0;
}

}  // namespace

void html_output_char(uint8_t c, ix::text_sink& out) {
  // The high minus is replaced before conversion, so it leaves as a plain hyphen and not as a
  // numeric reference.
  const uint16_t u = c == ch::high_minus ? '-' : convert_to_unicode(c);
  switch (u) {
    case '<': out.put("&lt;"); return;
    case '>': out.put("&gt;"); return;
    case '&': out.put("&amp;"); return;
    case cr: out.put("<BR>"); return;
    default: break;
  }
  if (u >= 32 && u <= 127) {
    out.put(static_cast<char>(u));
  } else if (u > 127) {
    char reference[16];
    // The value has 16 bits, so the longest reference is "&#65535;", eight characters, which fits
    // the array with its closing zero.
    out.put(reference, static_cast<size_t>(std::snprintf(reference, sizeof reference, "&#%u;", unsigned{u})));
  }
}

int try_array_to_html(const uint8_t* array, int code, char* buffer, uint64_t& length, uint64_t size, char* message,
                      ws* w) {
  // The length stays 0 on each failing way out and is set only when the text is complete.
  length = 0;
  ix::cell_grid g;
  if (const int r = layout_cells(array, "HTML", g, message); r != 0) return r;
  ix::text_sink out(buffer, size);
  const bool fragment = code == conv::html_clip;
  out.put_text(fragment ? fragment_head : document_head);
  if (g.kind == ix::cell_grid::form::character) {
    out.put("<P>");
    for (uint64_t row = 0; row < g.rows; ++row) {
      if (row > 0) out.put("<BR>\n");
      html_chars(g.data + row * g.columns, g.columns, out);
      // A sink that is full drops what does not fit and remembers it. Testing once a row ends a
      // hopeless attempt early, and this code makes write_with_growth try again with a larger
      // buffer.
      if (out.full) return conv::ws_full;
    }
    out.put("</P>\n");
  } else {
    const bool nested = g.kind == ix::cell_grid::form::nested;
    // Booleans, integers and progressions are read as integers; only floating cells go through the
    // conversion for doubles.
    const bool integral = g.type != ty::floating;
    out.put("<TABLE>\n");
    for (uint64_t row = 0; row < g.rows; ++row) {
      // A numeric row is aligned as a whole, while in a nested array each cell chooses its own
      // alignment by its item.
      out.put_text(nested ? "<TR>\n" : "<TR align=\"right\">\n");
      for (uint64_t c = 0; c < g.columns; ++c) {
        const uint64_t i = row * g.columns + c;
        if (nested) {
          if (const int r = nested_cell(g.item(i), out, message, w); r != 0) return r;
          continue;
        }
        out.put("<TD>");
        if (integral) out.put_integer(g.integer(i));
        else out.put_number(g.number(i));
        out.put("</TD>\n");
      }
      out.put("</TR>\n");
      if (out.full) return conv::ws_full;
    }
    out.put("</TABLE>\n");
  }
  // Taken before the tail is written, so it is the offset just past the content, where the closing
  // fragment mark begins.
  const uint64_t end_mark = static_cast<uint64_t>(out.p - buffer);
  out.put_text(fragment ? fragment_tail : document_tail);
  if (out.full) return conv::ws_full;
  *out.p = 0;
  // The closing zero is not counted, but the searches below need it.
  length = static_cast<uint64_t>(out.p - buffer);
  if (fragment) {
    // The head's five field lines take 12 + 19 + 17 + 23 + 21 = 92 bytes, so StartHTML becomes
    // 00000092. The line "<html><body>" adds 13, which puts StartFragment at 00000105.
    fill_offset(buffer, "StartHTML:", static_cast<uint64_t>(std::strstr(buffer, "<html>") - buffer));
    fill_offset(buffer, "EndHTML:", length);
    fill_offset(buffer, "StartFragment:", static_cast<uint64_t>(std::strstr(buffer, "<!--StartFragment") - buffer));
    fill_offset(buffer, "EndFragment:", end_mark);
  }
  return 0;
}

int array_to_html(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w) {
  ix::cell_grid g;
  // An array that HTML cannot hold is refused here, before any buffer is allocated. The grid
  // serves only for the estimate, as each attempt lays out its own.
  if (const int r = layout_cells(array, "HTML", g, message); r != 0) return r;
  const uint64_t cells = g.kind == ix::cell_grid::form::character ? g.rows : g.rows * g.columns;
  // The additions allow for row and cell tags. A 3 by 4 integer matrix gives 13 * 12 + 11 * 3 + 10
  // * 12 = 309 bytes. Too low an estimate costs another attempt, not a failure.
  return ix::write_with_growth(
      ix::estimate_size(g) + 11 * g.rows + 10 * cells, "HTML",
      [&](char* buffer, uint64_t size, uint64_t& n) {
        return try_array_to_html(array, code, buffer, n, size, message, w);
      },
      text, length, message);
}

// --- Text -------------------------------------------------------------------------------

namespace {

// A character as it leaves in a text: a carriage return as LF, the high
// minus as the hyphen-minus.
uint8_t text_char(uint8_t c) {
  if (c == ch::carriage_return) return ch::line_feed;
  if (c == ch::high_minus) return ch::bar;
  return c;
}

// These limits must match those of put_utf8, because array_to_text allocates exactly the size
// added up from them.
size_t utf8_size(uint16_t u) { return u < 0x80 ? 1 : u < 0x800 ? 2 : 3; }

uint8_t* put_utf8(uint8_t* p, uint16_t u) {
  // Three bytes are enough for a 16-bit value. For example 0x20AC becomes E2 82 AC.
  if (u < 0x80) {
    *p++ = static_cast<uint8_t>(u);
  } else if (u < 0x800) {
    *p++ = static_cast<uint8_t>(0xC0 | (u >> 6));
    *p++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
  } else {
    *p++ = static_cast<uint8_t>(0xE0 | (u >> 12));
    *p++ = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3F));
    *p++ = static_cast<uint8_t>(0x80 | (u & 0x3F));
  }
  return p;
}

// The lines of a text: one (without a line end) for a character vector, a
// row each (with one) for the display of anything else.
struct text_lines {
  // Not owned: it points into the array or into the displayed rows, which must outlive this
  // structure.
  const uint8_t* chars;
  uint64_t count;   // lines
  uint64_t width;   // characters a line
  bool line_ends;
};

// This is the exact size and not an estimate, since put_char writes without checking for room. Two
// lines of three characters with line ends make n = 8, so 18 bytes in UTF-16 with its mark.
uint64_t encoded_size(const text_lines& t, int code) {
  const uint64_t n = t.count * t.width + (t.line_ends ? t.count : 0);
  if (code == conv::utf16) return 2 + 2 * n;
  if (code != conv::utf8) return n;
  uint64_t bytes = t.line_ends ? t.count : 0;
  for (uint64_t k = 0; k < t.count * t.width; ++k) bytes += utf8_size(convert_to_unicode(text_char(t.chars[k])));
  return bytes;
}

uint8_t* put_char(uint8_t* p, uint8_t c, int code) {
  // The replacement comes before the encoding, and encoded_size measures the replaced character
  // too, so the two agree.
  c = text_char(c);
  if (code == conv::text) {
    *p++ = fontout(c);
  } else if (code == conv::utf8) {
    p = put_utf8(p, convert_to_unicode(c));
  } else {
    const uint16_t u = convert_to_unicode(c);
    *p++ = static_cast<uint8_t>(u & 0xFF);
    *p++ = static_cast<uint8_t>(u >> 8);
  }
  return p;
}

}  // namespace

int array_to_text(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w) {
  length = 0;
  ix::char_rows rows;
  text_lines lines{};
  // The rank is stored times four, so 4 means a vector. A character scalar takes the display way
  // below.
  if (sub_type(array) == ty::character && sub_rank4(array) == 4) {
    lines = {sub_data(array), 1, rd32(array + arr::shape), false};
  } else {
    // Only the display needs a workspace; a character vector is converted without one.
    if (w == nullptr) {
      report_error("Could not create text form of array - valid only for local APL task", message);
      return conv::file_io;
    }
    if (const int r = ix::format_display(array, rows, w); r != 0) return r;
    lines = {rows.chars.data(), rows.rows, rows.columns, true};
  }
  const uint64_t size = encoded_size(lines, code);
  // The closing zero is as wide as one unit of the encoding, so a reader of 16-bit units finds an
  // end as well.
  const uint64_t zero = code == conv::utf16 ? 2 : 1;
  text.reset(static_cast<char*>(std::malloc(size + zero)));
  if (!text) {
    report_error("Could not allocate memory for text form of array", message);
    return conv::file_io;
  }
  auto* p = reinterpret_cast<uint8_t*>(text.get());
  if (code == conv::utf16) {
    *p++ = 0xFF;
    *p++ = 0xFE;
  }
  for (uint64_t line = 0; line < lines.count; ++line) {
    const uint8_t* row = lines.chars + line * lines.width;
    for (uint64_t k = 0; k < lines.width; ++k) p = put_char(p, row[k], code);
    // text_char turns this carriage return into LF, which is how each displayed row gets its line
    // end.
    if (lines.line_ends) p = put_char(p, ch::carriage_return, code);
  }
  std::memset(p, 0, zero);
  length = size;
  return 0;
}

namespace {

bool continues(uint8_t b) { return (b & 0xC0) == 0x80; }

// The code point of the UTF-8 character at `p` (n bytes left) and its byte
// count. A byte that starts no character of one to three bytes, or whose
// sequence is broken by another byte, stands for "?" alone; a sequence cut
// short by the end of the text is one "?".
uint16_t utf8_point(const uint8_t* p, uint64_t n, uint64_t& used) {
  const uint8_t b = *p;
  // At least one byte is used whatever is found, so the loop in text_to_array moves on even
  // through broken text.
  used = 1;
  if (b < 0x80) return b;
  // A lead byte of a four-byte character matches neither pattern. Its three following bytes start
  // no character either, so such a character reads as four "?".
  const uint64_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 0;
  if (length == 0) return '?';
  uint16_t point = b & (length == 2 ? 0x1F : 0x0F);
  for (uint64_t k = 1; k < length; ++k) {
    if (k >= n) {
      used = n;
      return '?';
    }
    // Only the lead byte is used up, so the byte that broke the sequence is read again as the
    // start of its own character.
    if (!continues(p[k])) return '?';
    point = static_cast<uint16_t>((point << 6) | (p[k] & 0x3F));
  }
  used = length;
  return point;
}

// Turns each CR LF pair into one CR, in place; the new count.
uint64_t strip_crlf(uint8_t* chars, uint64_t n) {
  uint64_t out = 0;
  bool after_cr = false;
  for (uint64_t k = 0; k < n; ++k) {
    const uint8_t c = chars[k];
    // Only the LF directly after a CR is dropped. CR LF LF keeps its second LF, and an LF without
    // a CR stays.
    if (c == ch::line_feed && after_cr) {
      after_cr = false;
      continue;
    }
    after_cr = c == ch::carriage_return;
    chars[out++] = c;
  }
  return out;
}

}  // namespace

int text_to_array(int code, const char* text, uint64_t length, array_image& array, char* message, uint64_t room) {
  array.reset();
  const auto* t = reinterpret_cast<const uint8_t*>(text);
  // The bytes of the text proper: up to its length and its first zero.
  uint64_t bytes = 0;
  if (code == conv::utf16) {
    while (bytes + 1 < length && (t[bytes] | t[bytes + 1]) != 0) bytes += 2;
    if (bytes + 1 == length) ++bytes;  // an odd byte at the end
  } else {
    // The search covers length + 1 bytes, so the caller must supply a zero at text[length];
    // read_whole_file puts one there.
    bytes = static_cast<uint64_t>(static_cast<const uint8_t*>(std::memchr(t, 0, length + 1)) - t);
  }
  // An upper bound, as each character uses at least one byte, or two in UTF-16. Adding 1 makes
  // room for the "?" of an odd last byte.
  const uint64_t most = code == conv::utf16 ? (bytes + 1) / 2 : bytes;
  // CR LF pairs can halve the characters, no more.
  if (ix::char_vector_length(most / 2) > room) return conv::ws_full;
  array = ix::new_image(ix::char_vector_length(most));
  if (!array) {
    report_error("Could not allocate memory for array", message);
    return conv::file_io;
  }
  uint8_t* const chars = ix::start_char_vector(array.get(), most);
  uint64_t n = 0;
  if (code == conv::text) {
    for (uint64_t k = 0; k < bytes; ++k) chars[n++] = fontin(t[k]);
  } else if (code == conv::utf8) {
    for (uint64_t k = 0, used = 0; k < bytes; k += used)
      chars[n++] = convert_from_unicode(utf8_point(t + k, bytes - k, used));
  } else {
    uint64_t k = 0;
    bool swapped = false;
    if (bytes >= 2) {
      // The bytes FF FE give 0xFEFF and the usual order; FE FF give 0xFFFE, and each pair is then
      // swapped. Text without a mark is read as little-endian, from its first byte.
      const uint16_t mark = static_cast<uint16_t>(t[0] | (t[1] << 8));
      if (mark == 0xFEFF || mark == 0xFFFE) k = 2;
      swapped = mark == 0xFFFE;
    }
    for (; k + 1 < bytes; k += 2) {
      const uint8_t low = swapped ? t[k + 1] : t[k], high = swapped ? t[k] : t[k + 1];
      const uint16_t u = static_cast<uint16_t>(low | (high << 8));
      chars[n++] = convert_from_unicode(u);
    }
    if (k < bytes) chars[n++] = ch::query;
  }
  // This works on the internal characters, after decoding, so one pass serves all three encodings.
  n = strip_crlf(chars, n);
  const uint64_t used = ix::char_vector_length(n);
  if (used > room) {
    array.reset();
    return conv::ws_full;
  }
  // The header is written again with the final count. The UTF-8 text "a", CR, LF, "b" was given
  // room for 4 characters and ends as a vector of 3; the allocation itself keeps its size.
  ix::start_char_vector(array.get(), n);
  return 0;
}

}  // namespace kova
