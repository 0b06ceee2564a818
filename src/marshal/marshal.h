// The marshalling library: plain functions through which code outside the
// evaluator (window objects, external objects, the development windows,
// external calls, database drivers, auxiliary processors, the front-end
// link) reads argument arrays handed over by the interpreter and builds
// result arrays in a buffer the caller provides, translating between the
// internal character set and the display font on the way.
//
// Arrays have the layout of a workspace array block: a first word (0 in
// every array built here), the total length in bytes, the type byte (+8)
// and rank × 4 (u16 at +10), one word per axis, then the data. The length
// word of a built array is 12 + 4 × rank + the data, character data rounded
// up to whole words (the padding is zero).
//
// Readers count an argument's elements so: a scalar has one, a vector as
// many as its shape says, a matrix of exactly one row as many as its
// columns; any other matrix, and any higher rank, is a RANK ERROR (16).
// An integer is read from a float by the near-integer rule: within
// 0.000001 of a whole number in the 32-bit range, else DOMAIN ERROR.
//
// Every function answers 0 or an interpreter error code (4 WS FULL: the
// result does not fit, 12 DOMAIN, 16 RANK, 20 LENGTH, 68 an allocation
// failed), which the caller raises or passes on; none raises an error or
// changes its argument when it fails. None keeps state between calls but
// `format_flt`, whose text the next call overwrites.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kova {

namespace mcode {
constexpr int ok = 0;
constexpr int ws_full = 4;
constexpr int domain = 12;
constexpr int rank = 16;
constexpr int length = 20;
constexpr int no_memory = 68;
}  // namespace mcode

// --- Result builders: one array at the start of `buffer` ----------------------------
// The first six need at most 24 bytes and look at no capacity.
int return_empty_matrix(uint8_t* buffer);                    // integer, shape 0 0
int return_empty_vector(uint8_t* buffer);                    // integer, shape 0
int return_boolean_scalar(uint8_t* buffer, uint8_t flag);    // 1 when flag is non-zero
int return_integer_scalar(uint8_t* buffer, int32_t value);
int return_float_scalar(uint8_t* buffer, double value);
// A float vector of `count` elements (an empty one when `values` is null);
// 4 unless the array is strictly shorter than `capacity`.
int return_n_floats(uint8_t* buffer, const double* values, uint32_t count, uint32_t capacity);
// A character vector of a NUL-ended display-font text, each byte through
// `fontin`, but a carriage return followed by a line feed kept as the codes
// 13 and 10. 4 when the capacity is below 16 or below the array's length.
int return_translated_text(uint8_t* buffer, const char* text, uint32_t capacity);
// The same with the bytes unchanged; 4 when the array does not fit.
int return_raw_text(uint8_t* buffer, const char* text, uint32_t capacity);

// --- Argument readers ----------------------------------------------------------------
// A character scalar, vector or one-row matrix as a NUL-ended display-font
// text in `buffer` (maximum + 1 bytes); an empty vector of any type is the
// empty text. 20 when longer than `maximum`; another shape is 16 for
// characters and 12 for anything else.
int get_translated_text(const uint8_t* object, char* buffer, uint32_t maximum);
// The same without translation; an empty vector not of characters is 12.
int get_raw_text(const uint8_t* object, char* buffer, uint32_t maximum);
// The translated text in a new block (text length + 2 bytes, from malloc;
// the caller frees it) whose address goes to `*result` (null on failure).
// 68 when the block cannot be had; another shape is 12, but a character
// matrix of more than one row is 16.
int keep_translated_text(const uint8_t* object, char** result);
// Exactly one element (scalar, one-element vector, 1 by 1 matrix) of
// booleans, integers or floats; anything else is 12.
int get_one_integer(const uint8_t* object, int32_t* value);
int get_one_boolean(const uint8_t* object, int32_t* value);  // and 0 or 1
// Every element into `values` (at most `maximum`, else 20); `*count` gets
// their number. An empty argument gives 0 elements whatever its type;
// types other than boolean, integer and float are 12.
int get_n_integers(const uint8_t* object, int32_t* values, uint32_t maximum, uint32_t* count);
int get_n_floats(const uint8_t* object, double* values, uint32_t maximum, uint32_t* count);
// One element by its index from 0 (20 when not below the count); only
// booleans, integers and floats (else 12).
int get_indexed_integer(const uint8_t* object, int32_t* value, uint32_t index);
int get_indexed_float(const uint8_t* object, double* value, uint32_t index);
// Element [row;column] of a matrix (another rank is 12; an index beyond
// its axis 20): a number, or in a nested matrix a scalar item holding one
// (another shape 16).
int get_matrix_integer(const uint8_t* object, int32_t* value, uint32_t row, uint32_t column);
// Element n in ravel order of an array of any rank, as a double: a number,
// or in a nested array an item of one element holding one. Any failure sets
// `*failed` to 1 and gives 0.0; success leaves it alone.
double get_nth_float(uint32_t n, const uint8_t* object, uint8_t* failed);
// Element n as a value of the wanted type (7 integer, 5 boolean 0 or 1, 11
// a character's code). `*failed` is cleared first and set on any failure.
// A boolean argument must be a scalar or a vector.
int32_t get_nth_arg(uint32_t n, const uint8_t* object, int wanted, uint8_t* failed);

// Sets every object reference of an array image (its items' too) to the
// null reference: references kept outside a workspace, or carried to
// another, mean nothing there. The image must be sound.
void clear_object_references(uint8_t* block, uint32_t length);

// The near-integer rule on its own: false when `d` is no 32-bit whole number.
bool near_integer(double d, int32_t* value);

// --- Text helpers --------------------------------------------------------------------
// Byte by byte through `fontout` or `fontin` into at most size - 1 bytes,
// always NUL-ended (size 1 or less: the empty text); source and destination
// may be one buffer. Returns destination.
char* string_internal_to_font(const char* source, char* destination, size_t size);
char* string_font_to_internal(const char* source, char* destination, size_t size);
// Edits a character vector in place (anything else is left alone): `all`
// removes every code 13 and 10; otherwise CR LF becomes CR.
void strip_crlf_from_charvec(uint8_t* object, int all);
// Sorts the items of a nested vector in place (anything else is left
// alone) by `sub_compare`.
void sort_nested_strings(uint8_t* object);
// Two items: character vectors compare code by code modulo 128 (a small
// letter equals its capital), a prefix first; any other item is equal to
// everything. Negative, 0 or positive.
int sub_compare(const uint8_t* a, const uint8_t* b);
// Whether a NUL-ended text of internal characters is an APL name; with
// `dots`, full stops may join its parts.
int check_valid_name_for_symbol(const char* name, int dots);

// A message (display font, NUL ended) translated into a 256-byte buffer for
// the caller to raise with its error; without a buffer, to `error_alert`.
void report_error(const char* message, char* buffer);
// Where messages go that have no buffer: the desktop side puts its alert
// ("KOVA Error") here; the default writes to the standard error.
extern void (*error_alert)(const char* text);

// The text of a number, "%.10f", or "%.10E" when the magnitude exceeds 1E9
// or is below 1E¯6 and not 0, less the trailing zeros and a bare point of
// the mantissa, the exponent without its plus sign and leading zeros; minus
// signs are the hyphen-minus. At most `number_text_room` bytes, no NUL.
constexpr size_t number_text_room = 32;
size_t format_number_text(double v, char* out);
// The same text NUL ended in a buffer of its own (overwritten by the next
// call), each minus sign the display font's ¯.
const char* format_flt(double value);

int qmount_width();  // 255: the widest ⎕MOUNT entry
// ⎕AI's block for the class side: seven words, word 4 is 700.
void get_quadai(int32_t* block);

}  // namespace kova
