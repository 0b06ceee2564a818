// Import and export of arrays: the conversion codes and their type words,
// the dispatch to the converters (CSV and TSV, SLK, HTML, text), the files
// that ⎕EXPORT writes and ⎕IMPORT reads, and what the converters share: the
// cell layout of an array, the text of a number, the growing output buffer,
// the display of sub-arrays and the array images the readers build.
//
// An array image has the layout of a workspace array block (a zero word, the
// byte length, type, rank, shape, data; the items of a nested array inside
// it at offsets from its start) and lies outside the workspace. Texts made
// by the writers are followed by a zero byte that their length leaves out;
// texts given to the readers must be followed by two zero bytes, and no
// reader looks further.
//
// The functions answer 0 or an interpreter error code (4 WS FULL, 12 DOMAIN
// ERROR, 16 RANK ERROR, 24 NONCE ERROR, 68 FILE I/O ERROR, 80 DATA
// DAMAGED ...), with a message, when there is one, in the caller's 256-byte
// buffer (internal characters, zero-terminated), or, without a buffer, shown
// through `interchange_alert`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "core/values.h"
#include "core/workspace.h"

namespace kova {

namespace conv {
constexpr int slk = 0;
constexpr int csv = 1;
constexpr int tsv = 2;
constexpr int xml = 3;
constexpr int html = 4;
constexpr int text = 5;        // one byte a character, the display-font encoding
constexpr int utf16 = 6;
constexpr int utf8 = 7;
constexpr int html_clip = 8;   // the clipboard's HTML fragment; never found from a name
constexpr int unknown = -1;

constexpr int ws_full = 4;
constexpr int domain = 12;
constexpr int rank = 16;
constexpr int nonce = 24;
constexpr int file_io = 68;
constexpr int data_damaged = 80;

constexpr size_t message_size = 256;
constexpr uint64_t no_limit = UINT32_MAX;  // the largest image a length word can give
}  // namespace conv

struct malloc_deleter {
  void operator()(void* p) const noexcept { std::free(p); }
};
using interchange_text = std::unique_ptr<char[], malloc_deleter>;
using array_image = std::unique_ptr<uint8_t[], malloc_deleter>;

// The type words in table order, and the code each names.
struct conversion_type_word {
  const char* word;
  int code;
};
extern const conversion_type_word conversion_type_words[11];

// The code of a type word (1 to 8 characters, internal set), or, without one
// (null or length 0), of the name's extension (after its last full stop);
// -1 when there is none or it is unknown. Letters count in either case.
int figure_conversion_type(const uint8_t* name, int name_length, const uint8_t* type, int type_length);

// A message (display-font text) into the buffer, translated to the internal
// set and cut to 255 characters; without a buffer, to the alert.
void report_error(const char* text, char* message);
// Where a message goes when the caller gives no buffer (the desktop shows an
// alert titled "KOVA Error"; by default it goes to the standard error).
extern void (*interchange_alert)(const char* text);

// Array to text: the caller owns the text.
int convert_export(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w);
// Text (`length` bytes and two zero bytes after them) to an array image the
// caller owns. An image longer than `room` is refused with 4 before it is made.
int convert_import(const char* text, uint64_t length, int code, array_image& array, char* message,
                   uint64_t room = conv::no_limit);

// ⎕EXPORT: the array written to the file of an APL name (internal
// characters) in the format of the type word, or of the name when there is
// none. The text goes to a new file beside the target, which then replaces it.
int quad_export(const uint8_t* array, const uint8_t* name, int name_length, const uint8_t* type, int type_length,
                char* message, ws* w);
// ⎕IMPORT: the file's array image copied to `result` (4 when it is longer than `room`).
int quad_import(const uint8_t* name, int name_length, const uint8_t* type, int type_length, char* message,
                uint8_t* result, uint64_t room, ws* w);

// --- What the converters share ---------------------------------------------------------
namespace ix {

// The text of a number: "%.10f", or "%.10E" when the magnitude exceeds 1E9
// or is below 1E¯6 and not 0, with the trailing zeros and a bare point of
// the mantissa dropped and the exponent without its plus sign and leading
// zeros; minus signs are the ASCII hyphen-minus. At most `number_room` bytes.
constexpr size_t number_room = 32;
size_t format_number(double v, char* out);
size_t format_integer(int32_t v, char* out);

// An APL-style decimal number at p (an optional sign, digits with an
// optional point, an optional exponent) in the C locale: advances p past it
// and sets v. False, p unchanged, for anything else (hex, inf and nan
// included) and for a value beyond the doubles.
bool read_decimal(const uint8_t*& p, double& v);
bool is_whole_int32(double v);

// The output of a writer: a buffer with room for `size` - 1 bytes and the
// closing zero. `full` is set when something did not fit (nothing of it is written).
struct text_sink {
  char* p;
  char* end;
  bool full = false;
  text_sink(char* buffer, uint64_t size) : p(buffer), end(buffer + (size > 0 ? size - 1 : 0)) {}
  void put(char c) {
    if (p < end) *p++ = c;
    else full = true;
  }
  void put(const char* s, size_t n);
  template <size_t N>
  void put(const char (&s)[N]) { put(s, N - 1); }
  void put_text(const char* s);  // zero-terminated
  void put_number(double v);
  void put_integer(int32_t v);
};

// The cell layout of an array for the CSV, SLK and HTML writers.
struct cell_grid {
  enum class form { numeric, character, nested };
  form kind = form::numeric;
  uint64_t rows = 0;
  uint64_t columns = 0;
  uint8_t type = 0;
  const uint8_t* array = nullptr;
  const uint8_t* data = nullptr;
  double number(uint64_t i) const;        // a numeric array's element
  int32_t integer(uint64_t i) const;      // the same of a boolean or integer array
  const uint8_t* item(uint64_t i) const;  // a nested array's item
};
// 0, or 16 for rank 3 or more and 12 for a type without cells, with the
// message that names the format ("CSV", "SLK", "HTML").
int layout_cells(const uint8_t* array, const char* format, cell_grid& grid, char* message);

// What a nested item is written as.
enum class item_form { number, text, formatted };
item_form item_kind(const uint8_t* item);
double item_number(const uint8_t* item);   // a numeric scalar's value
uint64_t text_length(const uint8_t* item); // a character scalar's or vector's characters

// How a writer puts a nested item: a number as its text; a text, or the
// rows of the display of any other item (`line_break` between them), as
// `chars` writes characters, between `open` and `close`.
struct item_writer {
  void (*chars)(const uint8_t* chars, uint64_t n, text_sink& out);
  const char* open;
  const char* close;
  const char* line_break;
};
int put_nested_item(const uint8_t* item, const item_writer& how, text_sink& out, char* message, ws* w);

// The display of an array, as rows of internal characters.
struct char_rows {
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<uint8_t> chars;
  const uint8_t* row(uint32_t r) const { return chars.data() + uint64_t{r} * columns; }
};
// The default display of an array (any address) through the workspace's
// formatter: 0, 4 when the workspace runs out, 24 when the display is not a
// character matrix, or another error of the formatter. Needs the workspace.
int format_display(const uint8_t* array, char_rows& out, ws* w);
// The same for a sub-array of a cell, with the writers' messages: 68 "Could
// not create text form of array - valid only for local APL task" without a
// workspace, 68 "Not enough free workspace to format sub-elements".
int format_sub_array(const uint8_t* item, char_rows& out, char* message, ws* w);

// Runs a writer with a buffer of estimate + 1000 bytes and, while it answers
// 4 (no room), again with s / 2 + s + 10000 bytes, ten attempts in all;
// then, or when memory runs out, "Could not allocate memory to hold <format>
// form of array" and 68. On success the text is the caller's.
using writer_attempt = std::function<int(char* buffer, uint64_t size, uint64_t& length)>;
int write_with_growth(uint64_t estimate, const char* format, const writer_attempt& attempt, interchange_text& text,
                      uint64_t& length, char* message);
// The first estimate of the CSV, SLK and HTML writers: 3 bytes a boolean,
// 13 an integer, 18 a float, columns + 12 a character row, the block length
// of a nested array.
uint64_t estimate_size(const cell_grid& grid);

// Array images.
constexpr uint64_t char_vector_length(uint64_t n) { return array_block_length(4, n); }
constexpr uint64_t integer_scalar_length = 16;
constexpr uint64_t float_scalar_length = 20;
constexpr uint64_t matrix_header = arr::shape + 8;
// A zeroed image of `length` bytes (null without memory).
array_image new_image(uint64_t length);
void set_matrix_header(uint8_t* image, uint64_t length, uint8_t type, uint64_t rows, uint64_t columns);
// An item block at `at`; each answers the address after it.
uint8_t* put_char_vector(uint8_t* at, const uint8_t* chars, uint64_t n);
// The header of a character vector of n characters at `at`: where they go.
uint8_t* start_char_vector(uint8_t* at, uint64_t n);
uint8_t* put_integer_scalar(uint8_t* at, int32_t v);
uint8_t* put_float_scalar(uint8_t* at, double v);
// An item block for a number: an integer scalar when it is whole and in range.
uint8_t* put_number_scalar(uint8_t* at, double v);
inline uint64_t number_scalar_length(double v) {
  return is_whole_int32(v) ? integer_scalar_length : float_scalar_length;
}

}  // namespace ix

}  // namespace kova
