// Comma-separated (conversion code 1) and tab-separated (code 2) values.
//
// Read: a text in the display-font encoding becomes a matrix of a row per
// line and a column per cell of the longest line: integers when every place
// holds a whole number of 32 bits, floats when every place holds a number,
// otherwise nested (numbers as scalars, text cells and empty places as
// character vectors). Written: a row per line, ended by CR LF; numbers
// bare, text cells between double quotes.
#pragma once

#include <cstdint>

#include "files/interchange.h"

namespace kova {

int csv_to_array(int code, const char* text, array_image& array, char* message, uint64_t room = conv::no_limit);
int array_to_csv(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w);
// One writing attempt into a buffer of `size` bytes: 0, 4 when it is too
// small, or another code.
int try_array_to_csv(const uint8_t* array, int code, char* buffer, uint64_t& length, uint64_t size, char* message,
                     ws* w);
// One display-font character of a text cell: a double quote twice, the high
// minus as the hyphen-minus, a carriage return as CR LF.
void csv_output_char(uint8_t c, ix::text_sink& out);

}  // namespace kova
