// ⎕NL, ⎕NC, ⎕AT and ⎕CR: what the workspace's names are.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

void sfnl_monadic(uint32_t right, ws* w);
void sfnl_dyadic(uint32_t left, uint32_t right, ws* w);
// `count` is -1 for the monadic call; `letters` the left argument's characters.
void sfnl_common(int64_t count, const uint8_t* letters, uint32_t right, ws* w);

void sfnc_monadic(uint32_t right, ws* w);
void sfat_dyadic(uint32_t left, uint32_t right, ws* w);

void sfcr_monadic(uint32_t right, ws* w);
void sfcr_dyadic(uint32_t left, uint32_t right, ws* w);

// ⎕CR mode word: 0 matrix, 1 text with carriage returns, 2 vector of lines.
// The transfer form's modes -1 and -2 are made by ⎕TF.
// Pushes the text of the function whose header block is `function`;
// `del_form` adds the del lines (modes 0 and 1).
void sfcr_common(uint32_t function, int mode, bool del_form, ws* w);
// Pushes lines in ⎕CR form `mode`: 0 a matrix (one row each), 1 one text
// with a carriage return between lines, 2 a vector of character vectors.
void push_text_lines(const std::vector<std::vector<uint8_t>>& lines, int mode, ws* w);
// The text of the class of symbol entry `entry` in ⎕CR form `mode`,
// pushed as the result (false: not a class); set by the class layer.
extern bool (*class_text)(uint32_t entry, int mode, ws* w);
// The lines of that function (the header first) as ⎕CR shows them.
std::vector<std::vector<uint8_t>> function_lines(uint32_t function, ws* w);

// Element i of a simple numeric array as a whole number: DOMAIN ERROR for
// a float that is not one or lies outside 32 bits, and for other types.
int32_t whole_at(uint32_t b, uint64_t i, ws* w);
// The numbers of a scalar or vector (RANK ERROR above rank 1), each a whole
// number not below 0 (DOMAIN ERROR otherwise, and for characters); an empty
// array of any type gives none.
std::vector<uint32_t> whole_numbers(uint32_t b, ws* w);

// The rows of a character argument of rank 0, 1 or 2 (a scalar or vector
// is one row): RANK ERROR above rank 2, DOMAIN ERROR for another type
// (unless it is empty and `empty_of_any_type`).
struct name_rows {
  uint32_t count = 0, width = 0;
  std::vector<uint8_t> text;
  const uint8_t* row(uint32_t i) const { return text.data() + size_t{i} * width; }
};
name_rows read_rows(uint32_t right, ws* w, bool empty_of_any_type = false);

// The text of the token line at `line` as the line lister writes it (the
// listing is captured above the heap top, nothing is shown).
std::vector<uint8_t> line_text(uint32_t line, ws* w);

}  // namespace kova
