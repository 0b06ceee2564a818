// SLK, the symbolic-link spreadsheet format (conversion code 0).
//
// A text of records, one a line: B gives the bounds, C a cell (its row Y,
// column X and value K), F a format whose position is used, E the end; other
// records are passed over. Fields follow a record's letter, each after a
// semicolon; a semicolon in a value is written twice. Characters outside
// ASCII are written as escape sequences from the character table.
#pragma once

#include <cstdint>

#include "files/interchange.h"

namespace kova {

// The text that stands for each internal character in SLK (null: none, the
// character is written as a question mark).
extern const char* const slk_table[256];

int slk_to_array(const char* text, array_image& array, char* message, uint64_t room = conv::no_limit);
int array_to_slk(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w);
// One writing attempt: 0, 4 when the buffer is too small, or another code.
int try_array_to_slk(const uint8_t* array, char* buffer, uint64_t& length, uint64_t size, char* message, ws* w);

// One field of a record at the cursor (its semicolon is passed over): its
// letter in lower case, 0 at the end of the record. A numeric field sets the
// value, `text_end` to null and the cursor past the number; a text field
// sets the value to -1, the cursor to its first character and `text_end`
// past its last.
char parse_slk_item(const uint8_t*& cursor, const uint8_t*& text_end, double& value);
// One internal character of a value that ends at `end`.
uint8_t slk_read_char(const uint8_t*& cursor, const uint8_t* end);
void slk_output_char(uint8_t c, ix::text_sink& out);
// "C;Y<row>;X1;K" for column 0, else "C;X<column>;K" (row and column from 0).
void slk_output_cell_spec(uint64_t row, uint64_t column, ix::text_sink& out);

}  // namespace kova
