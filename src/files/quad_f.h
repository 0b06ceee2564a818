// The component-file system functions (⎕FCREATE ⎕FTIE ⎕FAPPEND ⎕FREAD ...):
// each handler checks and decodes its arguments, calls one entry point of
// the tied files (files/cf_entry.h) or one tie-table routine, turns a
// failure code into the interpreter's error and builds the result.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

// Argument readers and result builders shared by the ⎕F handlers and the
// file primitives.
namespace qf {
// Whether a type is simple numeric (boolean, integer, float, progression).
bool numeric(uint8_t type);
// Item i of a simple numeric array as a number (DOMAIN ERROR for another type).
double number_at(uint32_t block, uint64_t i, ws* w);
// A number as a 32-bit integer: DOMAIN ERROR unless it is whole and in range.
int32_t whole(double v, ws* w);
int32_t integer_at(uint32_t block, uint64_t i, ws* w);
// The items of a numeric argument of any shape as integers.
std::vector<int32_t> integer_items(uint32_t block, ws* w);
// The items of a vector of up to four numbers: DOMAIN ERROR for a character
// or nested argument, RANK ERROR for rank above 1 (unless it has one
// item), LENGTH ERROR for none or more than four.
std::vector<double> tie_items(uint32_t block, ws* w);
// Raises the error of an entry point's failure (`status` read after it returned).
void check(int result, const int32_t& status, ws* w);
void integer_scalar(int32_t v, ws* w);
void integer_vector(const int32_t* v, uint32_t n, ws* w);
void integer_matrix(const int32_t* v, uint32_t rows, uint32_t cols, ws* w);
// Free workspace after a collection, less a reserve of 100 bytes (WS FULL
// below it): the room a value read into the heap top may take.
uint32_t free_space(ws* w);
// Clears every object reference of a value read from a file, in it and its items.
void clear_references(uint8_t* block, uint32_t length, int depth);
// The block of `length` bytes read at the heap top becomes the result.
void adopt_at_heap_top(uint32_t length, ws* w);
// An access-matrix image from an entry point as an integer matrix result
// (DATA DAMAGED unless it is a sound integer matrix of up to 3 columns).
void access_matrix_result(const uint8_t* image, ws* w);
// The image of an integer matrix of `columns` columns (whole blocks, at
// least one) for setting an access matrix.
std::vector<uint8_t> access_matrix_image(const std::vector<int32_t>& items, uint32_t columns);
}  // namespace qf

// A numeric right argument of up to four items, each a whole number: the
// tie, and the second, third and fourth items (0 when missing). DOMAIN
// ERROR for a character, nested or non-whole argument, RANK ERROR for rank
// above 1 with more than one item, LENGTH ERROR for an empty argument or
// more than four items. Returns the count of items.
uint32_t getr_raw(uint32_t right, int32_t& tie, int32_t& second, int32_t& third, int32_t& fourth, ws* w);

// Seconds since 1 January 2000 from a date word (month × 10000 + day × 100
// + year − 2000) and a time word (hour × 10000 + minute × 100 + second).
uint32_t convert_to_seconds_2000(uint32_t date, uint32_t time);

// Handlers, by the dispatcher's signatures.
void sffappend(uint32_t left, uint32_t right, ws* w);
void sffwrite(uint32_t left, uint32_t right, ws* w);
void sffreplace(uint32_t left, uint32_t right, ws* w);
void sffcreate(uint32_t left, uint32_t right, ws* w);
void sfftie(uint32_t left, uint32_t right, ws* w);
void sffstie(uint32_t left, uint32_t right, ws* w);
void sffdup(uint32_t left, uint32_t right, ws* w);
void sffresize(uint32_t left, uint32_t right, ws* w);
void sffstac(uint32_t left, uint32_t right, ws* w);
void sfferase_dyadic(uint32_t left, uint32_t right, ws* w);
void sffrename(uint32_t left, uint32_t right, ws* w);
void sffuntie(uint32_t right, ws* w);
void sffread(uint32_t right, ws* w);
void sffdelete(uint32_t right, ws* w);
void sffdrop(uint32_t right, ws* w);
void sffrdci(uint32_t right, ws* w);
void sffcsize(uint32_t right, ws* w);
void sffsize(uint32_t right, ws* w);
void sffrdfi(uint32_t right, ws* w);
void sffrdac(uint32_t right, ws* w);
void sfferase_monadic(uint32_t right, ws* w);
void sffhold(uint32_t right, ws* w);
void sfflib(uint32_t right, ws* w);
void sffnums(ws* w);
void sffnames(ws* w);

}  // namespace kova
