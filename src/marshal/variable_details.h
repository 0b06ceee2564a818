// What the development windows show of a variable wherever the user points
// at one: its kind and shape (the title), the first rows and columns of its
// elements, and its size in bytes; and whether a value can be charted.
//
// Values are array images (a first word, the length, type and rank × 4,
// the shape, the data), in a workspace or built outside one.
#pragma once

#include <cstdint>
#include <string>

namespace kova {

struct ws;

// The three texts, in the display encoding.
struct variable_details {
  std::string title;     // "Integer vector, length 5"
  std::string elements;  // rows ended by a carriage return and line feed
  std::string size;      // "5 elements, total size 36 bytes"
};

// The details of `value`: the brief form (tips and lists: at most 5 rows
// and about 50 characters a row) or, with `full`, the long form (the
// properties dialog: at most 500 rows). `w` is the workspace the value's
// object references belong to, or null (they are then shown only as
// "[Object]" and "[Null Object]"). False for a value of rank above 63 or of
// a type that has no description.
bool variable_details_text(const uint8_t* value, variable_details& out, bool full, ws* w);

// The same as three new zero-ended texts, which the caller releases with
// delete[]; all three are null first, and stay null on failure.
bool GetVariableDetailsText(const uint8_t* value, char** title, char** elements, char** size, bool full, ws* w);

// Whether the chart window can draw `value` (null: no): a boolean, integer
// or float vector of two or more elements, or such a matrix of 1 × 3 up,
// 3 × 1 up or 2 × 2 up; or a nested matrix of labels and numbers, in two
// rows (one of texts, one of numbers) or in two columns. A label is a text
// of at most 99 characters, a number a simple numeric scalar or
// one-element vector.
bool can_chart_array(const uint8_t* value);

}  // namespace kova
