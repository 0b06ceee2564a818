// Import and export: codes, dispatch, files and the converters' shared parts.
#include "files/interchange.h"

#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "files/csv.h"
#include "files/html_text.h"
#include "files/native_ties.h"
#include "files/slk.h"
#include "format/display_nested.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

// The words are in lower case because word_code folds its input before comparing. The clipboard's
// HTML has no word and can be asked for only by its code; xml is known here but refused by both
// conversions.
const conversion_type_word conversion_type_words[11] = {
    {"slk", conv::slk},      {"csv", conv::csv},   {"tsv", conv::tsv},  {"xml", conv::xml},
    {"htm", conv::html},     {"html", conv::html}, {"txt", conv::text}, {"utf16", conv::utf16},
    {"utf-16", conv::utf16}, {"utf8", conv::utf8}, {"utf-8", conv::utf8},
};

namespace {

constexpr int longest_word = 8;
constexpr long largest_piece = 2147483647;  // bytes of one read or write call

// Used for errors that come without a message buffer, until interchange_alert is pointed
// elsewhere.
void default_alert(const char* text) { std::fprintf(stderr, "KOVA Error: %s\n", text); }

// A word of 1 to 8 internal characters, folded as the table spells its words.
int word_code(const uint8_t* word, int length) {
  // The limit also protects the array below, which holds eight characters and the closing zero.
  if (length < 1 || length > longest_word) return conv::unknown;
  char folded[longest_word + 1] = {};
  for (int i = 0; i < length; ++i) {
    // Dropping the top bit brings each character into the ASCII range before its case is folded.
    char c = static_cast<char>(fontout(word[i]) & 0x7F);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    folded[i] = c;
  }
  for (const conversion_type_word& t : conversion_type_words)
    if (std::strcmp(folded, t.word) == 0) return t.code;
  return conv::unknown;
}

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The end of a mantissa or fixed text without its trailing fraction zeros
// and a bare point.
char* trimmed(char* begin, char* end) {
  // Text without a point is returned whole, or the zeros of "100" would be lost. "2.5000000000"
  // becomes "2.5" and "3.0000000000" becomes "3".
  if (std::find(begin, end, '.') == end) return end;
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  return end;
}

// Each form is at most 25 characters: it is made where it goes.
size_t exponent_form(double v, char* out) {
  // The standard form is written first and then shortened in place: 1.5e10 arrives as
  // "1.5000000000e+10" and leaves as "1.5E10", and 2.5e-7 leaves as "2.5E-7". No closing zero is
  // written, so callers must use the returned length.
  char* const end = std::to_chars(out, out + ix::number_room, v, std::chars_format::scientific, 10).ptr;
  char* const e = std::find(out, end, 'e');
  const bool negative = e[1] == '-';
  // The exponent always has a sign after the "e", so its digits start two places on. The loop
  // below drops their leading zeros but keeps the last digit.
  const char* digits = e + 2;
  while (digits + 1 < end && *digits == '0') ++digits;
  char* p = trimmed(out, e);
  *p++ = 'E';
  if (negative) *p++ = '-';
  const size_t n = static_cast<size_t>(end - digits);
  // The digits move left within the same buffer and can overlap their old place, as with a
  // three-digit exponent, so memcpy would not do.
  std::memmove(p, digits, n);
  return static_cast<size_t>(p + n - out);
}

size_t fixed_form(double v, char* out) {
  // Below 2^18 a double lies within 2^-36 of its shortest decimal form, so
  // when that form has at most ten decimals it is what "%.10f" rounds to.
  constexpr double exact_below = 262144.0;
  if (std::fabs(v) < exact_below) {
    char* const end = std::to_chars(out, out + ix::number_room, v, std::chars_format::fixed).ptr;
    // Eleven is the point and ten decimals. Without a point the search returns the end and the
    // difference is 0, so whole numbers pass as well.
    if (end - std::find(out, end, '.') <= 11) return static_cast<size_t>(end - out);
  }
  // Longer forms are rounded to ten decimals: 0.30000000000000004 becomes "0.3000000000" and,
  // trimmed, "0.3".
  char* const end = std::to_chars(out, out + ix::number_room, v, std::chars_format::fixed, 10).ptr;
  return static_cast<size_t>(trimmed(out, end) - out);
}

// The C locale for numbers beyond the fast conversion's range.
locale_t c_locale() {
  // Made once, at the first call, and kept. With it the decimal point does not depend on the
  // locale the process runs in.
  static const locale_t l = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return l;
}

// Offsets count from the workspace structure itself, so its own address is the start of the range
// and ws_end is just past the range.
bool inside_workspace(const uint8_t* p, const ws* w) {
  const auto* base = reinterpret_cast<const uint8_t*>(w);
  return p >= base && p < base + w->ws_end;
}

const char* format_name(int code) {
  switch (code) {
    case conv::slk: return "SLK";
    case conv::csv:
    case conv::tsv: return "CSV";
    case conv::html:
    case conv::html_clip: return "HTML";
    default: return "text";
  }
}

// Numbers in sub-arrays are displayed with 15 digits while a conversion runs.
struct full_precision_scope {
  ws* w;
  // Only this one bit is remembered. A null workspace is allowed and makes the whole scope do
  // nothing.
  uint16_t was;
  explicit full_precision_scope(ws* w_) : w(w_), was(w_ ? w_->state & st::full_precision : 0) {
    if (w) w->state |= st::full_precision;
  }
  ~full_precision_scope() {
    // The bit goes back to its earlier value while the other state bits keep changes made during
    // the conversion. A scope inside another therefore leaves the outer one's setting alone.
    if (w) w->state = static_cast<uint16_t>((w->state & ~st::full_precision) | was);
  }
};

// Writes the text to a new file in the target's folder, then puts it in the
// target's place: an export that fails leaves an existing file whole. A link
// is followed to the file it names, and a file that may not be written is
// refused, as writing it in place would.
int write_replacing(const char* name, const char* text, uint64_t length, char* message) {
  std::string path = name;
  // For a file that does not exist yet this returns null, and the name is used as it was given.
  if (char* real = ::realpath(name, nullptr)) {
    path = real;
    std::free(real);
  }
  // A missing file is no obstacle, as the export will create it. Any other refusal ends here,
  // before a temporary file is made; the rename alone would not notice a read-only target.
  if (::access(path.c_str(), W_OK) != 0 && errno != ENOENT) {
    report_error("Problem creating file", message);
    return conv::file_io;
  }
  const char* const target = path.c_str();
  const size_t slash = path.rfind('/');
  // The temporary file must be in the target's own folder, because a rename cannot cross file
  // systems. A bare name gives ".", and a file directly under the root gives "/".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string temp = folder + (folder.back() == '/' ? "" : "/") + ".kvexport-XXXXXX";
  // The six X are replaced inside the string, so temp afterwards holds the real name needed for
  // the rename or the removal.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) {
    report_error("Problem creating file", message);
    return conv::file_io;
  }
  bool written = true;
  // One call may write less than was asked, so the loop goes on from what was done. A count of
  // zero or less ends it as a failure.
  for (uint64_t done = 0; written && done < length;) {
    const long ask = static_cast<long>(std::min<uint64_t>(length - done, largest_piece));
    const long k = cs_write(fd, 0, text + done, ask);
    if (k <= 0) written = false;
    else done += static_cast<uint64_t>(k);
  }
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (written) written = ::fsync(fd) == 0;
  // The file is closed even after a failed write, and an error reported only at closing counts as
  // a failure too.
  if (cs_close(fd) != 0) written = false;
  if (!written) {
    cs_remove(temp.c_str());
    report_error("Wrong number of bytes returned in write loop", message);
    return conv::file_io;
  }
  // The rename replaces the old file in one step, so other programs see either the old content or
  // the new one. If it fails, the temporary file is removed.
  if (cs_rename(temp.c_str(), target) != 0) {
    cs_remove(temp.c_str());
    report_error("Problem creating file", message);
    return conv::file_io;
  }
  // The new name is made lasting too.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int read_whole_file(const char* path, interchange_text& data, uint64_t& size, char* message) {
  const int fd = cs_open(path, 0, 0);
  if (fd < 0) {
    report_error("File not found or problem opening file", message);
    return conv::file_io;
  }
  // From here on each failure must close the file, so they share this way out.
  auto fail = [&](const char* text) {
    cs_close(fd);
    report_error(text, message);
    return conv::file_io;
  };
  // The size is found by seeking to the end, so something that cannot seek, such as a pipe, is
  // refused.
  const int64_t end = cs_lseek(fd, 0, 0, SEEK_END);
  if (end < 0) return fail("Problem finding size of file");
  size = static_cast<uint64_t>(end);
  data.reset(static_cast<char*>(std::malloc(size + 2)));
  if (!data) return fail("Could not allocate memory for file contents");
  if (cs_lseek(fd, 0, 0, SEEK_SET) != 0) return fail("Wrong number of bytes returned in read loop");
  for (uint64_t done = 0; done < size;) {
    const long ask = static_cast<long>(std::min<uint64_t>(size - done, largest_piece));
    const long k = cs_read(fd, 0, data.get() + done, ask);
    // A file that becomes shorter while it is read gives 0 here and fails instead of looping for
    // ever.
    if (k <= 0) return fail("Wrong number of bytes returned in read loop");
    done += static_cast<uint64_t>(k);
  }
  cs_close(fd);
  // The two zeros lie beyond the reported size. The converters look for a closing zero, and UTF-16
  // text needs two.
  data[size] = data[size + 1] = 0;
  return 0;
}

}  // namespace

void (*interchange_alert)(const char* text) = default_alert;

int figure_conversion_type(const uint8_t* name, int name_length, const uint8_t* type, int type_length) {
  // A type that is given decides alone: if its word is unknown, the name's extension is not tried.
  if (type != nullptr && type_length != 0) return word_code(type, type_length);
  if (name_length < 0 || name == nullptr) return conv::unknown;
  if (name_length > 0 && name[name_length - 1] == ch::dot) return conv::unknown;
  // The search runs backwards, so the last dot counts and "a.b.csv" is taken as csv.
  for (int i = name_length - 1; i >= 0; --i)
    if (name[i] == ch::dot) return word_code(name + i + 1, name_length - i - 1);
  return conv::unknown;
}

void report_error(const char* text, char* message) {
  // With no buffer to fill, the text goes to the alert unconverted, in the host's characters.
  if (message == nullptr) {
    interchange_alert(text);
    return;
  }
  size_t n = 0;
  // The buffer receives internal characters. Longer text is cut to leave room for the closing
  // zero.
  for (; text[n] != 0 && n < conv::message_size - 1; ++n)
    message[n] = static_cast<char>(fontin(static_cast<uint8_t>(text[n])));
  message[n] = 0;
}

// --- Numbers -------------------------------------------------------------------------

namespace ix {

size_t format_number(double v, char* out) {
  const double a = std::fabs(v);
  // Exactly 1e9 and exactly 0.000001 still take the fixed form. Zero is named separately because
  // it would otherwise count as too small and get an exponent.
  return a > 1e9 || (a < 1e-6 && a != 0) ? exponent_form(v, out) : fixed_form(v, out);
}

size_t format_integer(int32_t v, char* out) {
  constexpr int32_t plain_limit = 1000000000;
  // Beyond the limit an integer prints as the equal double does: 2000000000 gives "2E9" and
  // 2147483647 gives "2.147483647E9". No digit is lost, since ten decimals follow the first digit.
  if (v > plain_limit || v < -plain_limit) return format_number(v, out);
  return static_cast<size_t>(std::to_chars(out, out + number_room, v).ptr - out);
}

bool read_decimal(const uint8_t*& p, double& v) {
  // The work is done on a copy of the pointer, so after a failure the caller's p still stands at
  // the start. The text must end in a character that cannot belong to a number, such as a closing
  // zero.
  const uint8_t* q = p;
  const bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  const uint8_t* const start = q;
  uint32_t whole = 0;
  int digits = 0;
  // Each digit is counted, but only the first nine are added up, which keeps the sum within 32
  // bits. A longer number does not use the sum.
  for (; is_digit(*q); ++q, ++digits)
    if (digits < 9) whole = whole * 10 + (*q - '0');
  bool plain = true;
  int fraction = 0;
  if (*q == '.') {
    plain = false;
    for (++q; is_digit(*q); ++q) ++fraction;
  }
  // A digit is needed on at least one side of the point: ".5" and "5." are numbers, "-" and "."
  // are not.
  if (digits + fraction == 0) return false;
  if (*q == 'e' || *q == 'E') {
    const uint8_t* e = q + 1;
    if (*e == '+' || *e == '-') ++e;
    // An "e" counts as an exponent only when a digit follows. "12em" reads as 12 and leaves p at
    // the "e".
    if (is_digit(*e)) {
      plain = false;
      while (is_digit(*e)) ++e;
      q = e;
    }
  }
  // Short whole numbers need no general conversion. The sign is applied to the double, so "-0"
  // gives a negative zero on this way as on the other.
  if (plain && digits <= 9) {
    v = negative ? -static_cast<double>(whole) : static_cast<double>(whole);
    p = q;
    return true;
  }
  const char* s = reinterpret_cast<const char*>(start);
  const char* e = reinterpret_cast<const char*>(q);
  double value = 0;
  // The text starts after the sign because from_chars does not accept a plus; the sign is applied
  // at the end.
  const auto r = std::from_chars(s, e, value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large is no number here; too small reads as the host reads it.
    const std::string copy(s, e);
    value = strtod_l(copy.c_str(), nullptr, c_locale());
    if (std::isinf(value)) return false;
  } else if (r.ec != std::errc() || r.ptr != e) {
    return false;
  }
  v = negative ? -value : value;
  p = q;
  return true;
}

// A NaN fails the comparisons and an infinity fails the range, so neither passes. The range test
// also makes a later cast to int32_t well defined.
bool is_whole_int32(double v) { return v >= -2147483648.0 && v <= 2147483647.0 && v == std::trunc(v); }

// --- The output buffer ------------------------------------------------------------------

void text_sink::put(const char* s, size_t n) {
  // A piece goes in whole or not at all. After one was dropped, a shorter one may still fit, so
  // text from a sink marked full can have gaps and must be thrown away.
  if (static_cast<size_t>(end - p) < n) {
    full = true;
    return;
  }
  std::memcpy(p, s, n);
  p += n;
}

void text_sink::put_text(const char* s) { put(s, std::strlen(s)); }

// A number's text straight into the buffer when the longest one fits.
template <typename T>
void put_formatted(text_sink& out, T v, size_t (*format)(T, char*)) {
  if (static_cast<size_t>(out.end - out.p) >= number_room) {
    out.p += format(v, out.p);
    return;
  }
  // Near the end of the buffer the number is formed aside, so that a short one can still use the
  // last bytes and put decides by its real length.
  char digits[number_room];
  out.put(digits, format(v, digits));
}

void text_sink::put_number(double v) { put_formatted(*this, v, format_number); }
void text_sink::put_integer(int32_t v) { put_formatted(*this, v, format_integer); }

int put_nested_item(const uint8_t* item, const item_writer& how, text_sink& out, char* message, ws* w) {
  switch (item_kind(item)) {
    // A number gets neither the opening nor the closing text, so a format that quotes its text
    // leaves numbers bare.
    case item_form::number: out.put_number(item_number(item)); return 0;
    case item_form::text:
      out.put_text(how.open);
      how.chars(sub_data(item), text_length(item), out);
      out.put_text(how.close);
      return 0;
    case item_form::formatted: break;
  }
  char_rows rows;
  // The display is made before anything is written, so a failure here leaves nothing of the item
  // in the sink.
  if (const int r = format_sub_array(item, rows, message, w); r != 0) return r;
  out.put_text(how.open);
  for (uint32_t k = 0; k < rows.rows; ++k) {
    if (k > 0) out.put_text(how.line_break);
    how.chars(rows.row(k), rows.columns, out);
  }
  out.put_text(how.close);
  return 0;
}

int write_with_growth(uint64_t estimate, const char* format, const writer_attempt& attempt, interchange_text& text,
                      uint64_t& length, char* message) {
  constexpr int attempts = 10;
  // From an estimate of 0 the sizes run 1000, 11500, 27250 and so on: half as much again plus
  // 10000 each time.
  uint64_t size = estimate + 1000;
  for (int k = 0; k < attempts; ++k) {
    interchange_text buffer(static_cast<char*>(std::malloc(size)));
    if (!buffer) break;
    uint64_t n = 0;
    int r;
    try {
      // The attempt must start afresh at each call, since it gets a new buffer with nothing of the
      // last one in it.
      r = attempt(buffer.get(), size, n);
    } catch (const std::bad_alloc&) {
      break;
    }
    if (r == 0) {
      text = std::move(buffer);
      length = n;
      return 0;
    }
    // Only ws_full means that the buffer was too small. Any other code would come back at a larger
    // size too, so it is returned at once.
    if (r != conv::ws_full) return r;
    size = size / 2 + size + 10000;
  }
  const std::string text_of = std::string("Could not allocate memory to hold ") + format + " form of array";
  report_error(text_of.c_str(), message);
  return conv::file_io;
}

uint64_t estimate_size(const cell_grid& grid) {
  // The figures for each cell are rough, and a low one is made good by write_with_growth. A nested
  // array is guessed from its own length in bytes, without looking at its items.
  const uint64_t n = grid.rows * grid.columns;
  switch (grid.kind) {
    case cell_grid::form::character: return grid.rows * (grid.columns + 12);
    case cell_grid::form::nested: return sub_length(grid.array);
    case cell_grid::form::numeric: break;
  }
  if (grid.type == ty::boolean) return 3 * n;
  if (grid.type == ty::floating) return 18 * n;
  return 13 * n;
}

// --- Cells ------------------------------------------------------------------------------

double cell_grid::number(uint64_t i) const {
  switch (type) {
    case ty::floating: return rdf64(data + 8 * i);
    case ty::boolean:
    case ty::integer:
    case ty::progression: return integer(i);
    default: return 0;
  }
}

int32_t cell_grid::integer(uint64_t i) const {
  switch (type) {
    // Booleans are packed 32 to a word, the first in the top bit. Item 33 is in the second word,
    // shifted down by 30.
    case ty::boolean: return (rd32(data + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return static_cast<int32_t>(rd32(data + 4 * i));
    // A progression stores its first value and rises by one: a first value of 5 gives 8 for item
    // 3. The sum is unsigned because signed overflow would be undefined.
    case ty::progression: return static_cast<int32_t>(rd32(data) + static_cast<uint32_t>(i));
    // A floating grid also ends up here, so callers must choose number() for that type.
    default: return 0;
  }
}

const uint8_t* cell_grid::item(uint64_t i) const { return sub_item(array, i); }

int layout_cells(const uint8_t* array, const char* format, cell_grid& grid, char* message) {
  const uint32_t rank = sub_rank4(array) / 4;
  if (rank > 2) {
    const std::string text = std::string(format) + " format cannot represent arrays of more than 2 dimensions";
    report_error(text.c_str(), message);
    return conv::rank;
  }
  grid = cell_grid{};
  // The grid keeps pointers into the array and copies nothing, so the array must stay in place as
  // long as the grid is used.
  grid.array = array;
  grid.type = sub_type(array);
  grid.data = sub_data(array);
  switch (grid.type) {
    case ty::boolean:
    case ty::integer:
    case ty::floating:
    case ty::progression: grid.kind = cell_grid::form::numeric; break;
    case ty::character: grid.kind = cell_grid::form::character; break;
    case ty::nested: grid.kind = cell_grid::form::nested; break;
    default: {
      const std::string text = std::string(format) + " format cannot represent arrays of this type";
      report_error(text.c_str(), message);
      return conv::domain;
    }
  }
  // A scalar becomes one row of one column and a vector one row, its length being the columns. A
  // matrix takes both numbers from its shape.
  grid.rows = rank == 2 ? rd32(array + arr::shape) : 1;
  grid.columns = rank == 0 ? 1 : rd32(array + arr::shape + 4 * (rank - 1));
  return 0;
}

item_form item_kind(const uint8_t* item) {
  const uint8_t t = sub_type(item);
  const uint32_t rank = sub_rank4(item) / 4;
  // A progression is not in this list, and neither is a numeric array with a rank, so both go
  // through the display.
  if (rank == 0 && (t == ty::boolean || t == ty::integer || t == ty::floating)) return item_form::number;
  if (t == ty::character && rank <= 1) return item_form::text;
  return item_form::formatted;
}

double item_number(const uint8_t* item) {
  const uint8_t* d = sub_data(item);
  switch (sub_type(item)) {
    // The first boolean of an item is the top bit of its first word.
    case ty::boolean: return rd32(d) >> 31;
    case ty::integer: return static_cast<int32_t>(rd32(d));
    case ty::floating: return rdf64(d);
    default: return 0;
  }
}

// A scalar has no shape to read, so its length is fixed at 1.
uint64_t text_length(const uint8_t* item) { return sub_rank4(item) == 0 ? 1 : rd32(item + arr::shape); }

int format_display(const uint8_t* array, char_rows& out, ws* w) {
  const uint32_t length = sub_length(array);
  // The array may lie in the workspace, where the formatter's room can move it.
  const std::vector<uint8_t> copy(array, array + length);
  // Zero means that no block exists yet, which the handler below relies on when the allocation
  // itself fails.
  uint32_t b = 0;
  try {
    b = heap_alloc(length, w);
    // The first eight bytes of the block stay as heap_alloc left them; the rest comes from the
    // copy.
    std::memcpy(w->at(b + 8), copy.data() + 8, length - 8);
    const uint8_t* pic = w->at(format_APL_array(w, b, nullptr));
    const bool matrix = sub_type(pic) == ty::character && sub_rank4(pic) == 8;
    if (matrix) {
      out.rows = rd32(pic + arr::shape);
      out.columns = rd32(pic + arr::shape + 4);
      const uint8_t* chars = sub_data(pic);
      // The characters are copied out of the workspace before mgarb runs, because pic points into
      // storage that may not stay as it is.
      out.chars.assign(chars, chars + uint64_t{out.rows} * out.columns);
    }
    mgarb(b, w);
    // A picture that is no character matrix cannot be split into rows, so it is reported as nonce
    // and out is left unchanged.
    return matrix ? 0 : conv::nonce;
  } catch (const apl_error& e) {
    if (b != 0) mgarb(b, w);
    return e.code;
  }
}

int format_sub_array(const uint8_t* item, char_rows& out, char* message, ws* w) {
  if (w == nullptr) {
    report_error("Could not create text form of array - valid only for local APL task", message);
    return conv::file_io;
  }
  const int r = format_display(item, out, w);
  // The code is changed on purpose: write_with_growth takes ws_full to mean a small buffer and
  // would repeat the whole conversion, though a larger buffer gives the workspace no more room.
  if (r == conv::ws_full) {
    report_error("Not enough free workspace to format sub-elements", message);
    return conv::file_io;
  }
  return r;
}

// --- Images -----------------------------------------------------------------------------

array_image new_image(uint64_t length) {
  if (length > conv::no_limit) return nullptr;
  // The memory must be zeroed, since the functions that fill an image leave some header bytes
  // unwritten.
  return array_image(static_cast<uint8_t*>(std::calloc(1, length)));
}

void set_matrix_header(uint8_t* image, uint64_t length, uint8_t type, uint64_t rows, uint64_t columns) {
  wr32(image, 0);
  wr32(image + 4, static_cast<uint32_t>(length));
  image[arr::type] = type;
  image[arr::type + 1] = 0;
  // The rank is stored times four, so 8 stands for a matrix, whose two shape numbers follow.
  wr16(image + arr::rank4, 8);
  wr32(image + arr::shape, static_cast<uint32_t>(rows));
  wr32(image + arr::shape + 4, static_cast<uint32_t>(columns));
}

uint8_t* start_char_vector(uint8_t* at, uint64_t n) {
  // The first word and the byte after the type are not written, so they must be zero already.
  // Calling this again with a smaller n shortens the vector in place.
  wr32(at + 4, static_cast<uint32_t>(char_vector_length(n)));
  at[arr::type] = ty::character;
  wr16(at + arr::rank4, 4);
  wr32(at + arr::shape, static_cast<uint32_t>(n));
  return at + arr::shape + 4;
}

uint8_t* put_char_vector(uint8_t* at, const uint8_t* chars, uint64_t n) {
  uint8_t* d = start_char_vector(at, n);
  if (n) std::memcpy(d, chars, n);
  // The result is the place just after this array, so the items of a nested array can be written
  // one behind another.
  return at + char_vector_length(n);
}

uint8_t* put_integer_scalar(uint8_t* at, int32_t v) {
  // The rank is not written: the scalar depends on zeroed memory for its rank of 0. Having no
  // shape, it holds its value where the shape would begin.
  wr32(at + 4, integer_scalar_length);
  at[arr::type] = ty::integer;
  wr32(at + arr::shape, static_cast<uint32_t>(v));
  return at + integer_scalar_length;
}

uint8_t* put_float_scalar(uint8_t* at, double v) {
  wr32(at + 4, float_scalar_length);
  at[arr::type] = ty::floating;
  wrf64(at + arr::shape, v);
  return at + float_scalar_length;
}

uint8_t* put_number_scalar(uint8_t* at, double v) {
  // A whole value in range is stored as an integer: 2.0 becomes 2, while 2.5 and 3000000000 stay
  // floating. A negative zero counts as whole and loses its sign.
  return is_whole_int32(v) ? put_integer_scalar(at, static_cast<int32_t>(v)) : put_float_scalar(at, v);
}

}  // namespace ix

// --- Dispatch ---------------------------------------------------------------------------

int convert_export(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w) {
  text.reset();
  length = 0;
  // The codes form one range, in which xml is the one that has no writer.
  if (code < conv::slk || code > conv::html_clip || code == conv::xml) return conv::nonce;
  try {
    // What the display of sub-arrays may move is converted from a copy.
    std::vector<uint8_t> copy;
    const bool displayed = sub_type(array) == ty::nested ||
                           (code >= conv::text && code <= conv::utf8 &&
                            !(sub_type(array) == ty::character && sub_rank4(array) == 4));
    // An array outside the workspace cannot be moved by the formatter and needs no copy. The
    // vector is declared further out so that the copy lasts until the converter returns.
    if (w != nullptr && displayed && inside_workspace(array, w)) {
      copy.assign(array, array + sub_length(array));
      array = copy.data();
    }
    // Set before the converter is chosen and undone on each way out, including an exception.
    full_precision_scope precision(w);
    switch (code) {
      case conv::slk: return array_to_slk(array, code, text, length, message, w);
      case conv::csv:
      case conv::tsv: return array_to_csv(array, code, text, length, message, w);
      case conv::html:
      case conv::html_clip: return array_to_html(array, code, text, length, message, w);
      default: return array_to_text(array, code, text, length, message, w);
    }
  } catch (const std::bad_alloc&) {
    // This covers memory running out in the copy above as well as in a converter.
    text.reset();
    const std::string t = std::string("Could not allocate memory to hold ") + format_name(code) + " form of array";
    report_error(t.c_str(), message);
    return conv::file_io;
  }
}

int convert_import(const char* text, uint64_t length, int code, array_image& array, char* message, uint64_t room) {
  array.reset();
  try {
    switch (code) {
      // The SLK and CSV readers are given no length, so the text must end in a zero.
      case conv::slk: return slk_to_array(text, array, message, room);
      case conv::csv:
      case conv::tsv: return csv_to_array(code, text, array, message, room);
      case conv::text:
      case conv::utf16:
      case conv::utf8: return text_to_array(code, text, length, array, message, room);
      default: break;
    }
  } catch (const std::bad_alloc&) {
    array.reset();
    report_error("Could not allocate memory for array", message);
    return conv::file_io;
  }
  // The HTML codes and xml come here, as there is no reader for them.
  report_error("Conversion not implemented", message);
  return conv::nonce;
}

int quad_export(const uint8_t* array, const uint8_t* name, int name_length, const uint8_t* type, int type_length,
                char* message, ws* w) {
  const int code = figure_conversion_type(name, name_length, type, type_length);
  if (code == conv::unknown) {
    report_error("Unknown file type", message);
    return conv::domain;
  }
  interchange_text text;
  uint64_t length = 0;
  // The conversion is finished before the path is even formed, so an array that cannot be
  // converted leaves the file system untouched.
  if (const int r = convert_export(array, code, text, length, message, w); r != 0) return r;
  const std::unique_ptr<char, malloc_deleter> path(full_path(name, name_length));
  if (!path) {
    report_error("Can't form pathname", message);
    return conv::file_io;
  }
  return write_replacing(path.get(), text.get(), length, message);
}

int quad_import(const uint8_t* name, int name_length, const uint8_t* type, int type_length, char* message,
                uint8_t* result, uint64_t room, ws*) {
  const int code = figure_conversion_type(name, name_length, type, type_length);
  if (code == conv::unknown) {
    report_error("Unknown file type", message);
    return conv::domain;
  }
  const std::unique_ptr<char, malloc_deleter> path(full_path(name, name_length));
  if (!path) {
    report_error("Can't form pathname", message);
    return conv::file_io;
  }
  interchange_text data;
  uint64_t size = 0;
  if (const int r = read_whole_file(path.get(), data, size, message); r != 0) return r;
  array_image image;
  // The room is passed on so that a converter can refuse a result that is too large before
  // building it.
  if (const int r = convert_import(data.get(), size, code, image, message, room); r != 0) return r;
  // The file's text is no longer needed and is freed before the result is copied.
  data.reset();
  if (!image) {
    report_error("Conversion reported OK, but no data returned", message);
    return conv::file_io;
  }
  const uint32_t length = sub_length(image.get());
  // The length from the image's own header is checked again, because the copy below writes
  // straight into the caller's room.
  if (length > room) return conv::ws_full;
  std::memcpy(result, image.get(), length);
  return 0;
}

}  // namespace kova
