// HTML (a whole document, conversion code 4, or the clipboard's fragment,
// code 8) and plain text in the display-font encoding (5), UTF-16 (6) and
// UTF-8 (7). HTML is only written; text is written and read.
#pragma once

#include <cstdint>

#include "files/interchange.h"

namespace kova {

int array_to_html(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w);
// One writing attempt: 0, 4 when the buffer is too small, or another code.
int try_array_to_html(const uint8_t* array, int code, char* buffer, uint64_t& length, uint64_t size, char* message,
                      ws* w);
// One internal character of the body: "&lt;" "&gt;" "&amp;", "<BR>" for a
// carriage return, ASCII as itself, "&#n;" above 127, other controls nothing.
void html_output_char(uint8_t c, ix::text_sink& out);

// A character vector as its characters; any other array as its display, a
// line per row. Lines end with LF; UTF-16 is little-endian after a mark.
int array_to_text(const uint8_t* array, int code, interchange_text& text, uint64_t& length, char* message, ws* w);
// The whole text as one character vector, CR LF pairs read as one CR. An odd
// byte at the end of UTF-16 and a UTF-8 sequence cut short read as "?".
int text_to_array(int code, const char* text, uint64_t length, array_image& array, char* message,
                  uint64_t room = conv::no_limit);

}  // namespace kova
