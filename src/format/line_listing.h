// Listing of token lines back to text.
//
// A token line (see core/token_format.h) is turned back into the characters of
// the line: indentation, label, statements separated by " ⋄ ", and each token
// written by its kind with fixed spacing rules, so that a line always lists
// in one canonical form. Everything goes through `cdisp`, so a listing is
// either shown or, while output is captured, collected. While the line is
// written, the token whose reading-order number equals `tok_index` has its
// output column and line stored in `caret_col` and `caret_line`, which is
// where an error report puts its caret.
//
// Offsets below are block offsets. A token "ends at" the offset just after
// its code byte.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

// Lists the token line at block offset `line` through `cdisp`, ending with a
// carriage return. Tokens are numbered as the evaluator reads them: within
// each statement from its right end (1 for the rightmost token of the first
// statement), the statement's start last, the count going on in the next
// statement. When it writes the token whose number equals `tok_index` it
// stores the output column in `caret_col` and the line count in
// `caret_line` (the statement's start marks the column where its first token
// begins). Numbers are written with 15 significant digits whatever ⎕PP is.
void ldis(uint32_t line, ws* w);


// Copies the name of symbol token `token` into the line buffer (count at
// header 56, text from 58) and returns the address after the text through
// `end`. A token without a valid entry gives an empty name.
void fmtnam(uint16_t token, uint8_t*& end, ws* w);

// Writes the line buffer as one unit, folding before it when it would reach
// ⎕PW; returns its length and address through the pointers when they are
// given.
void ldism(uint16_t* length_out, const uint8_t** text_out, ws* w);

// The start of the token that ends at `p`: two bytes back for a name (even
// code), else `skip_token` with the code and the offset of the code byte.
uint32_t skipsl(uint32_t p, const ws* w);

// One token of a stored statement, in text order.
struct statement_token {
  uint8_t code;    // the one-byte token, or 0 for a name
  uint16_t name;   // the name token
  uint32_t start;  // block offset of its first byte
};
// The tokens of the statement whose segment field is at `field`, in text
// order. A malformed line ends the walk rather than loop.
void statement_tokens(const ws* w, uint32_t field, std::vector<statement_token>& out);
// For the constant codes 3, 5, 7, 9, 11 and 17 skips the count field and the
// data; any other code is a token of the code byte alone.
uint32_t skip_token(uint8_t code, uint32_t code_at, const ws* w);
// Reads a count field that ends at `p` (a u16, or the u32 before the marker
// 65535) and moves `p` to the start of the field.
uint32_t ldislg(uint32_t& p, const ws* w);

}  // namespace kova
