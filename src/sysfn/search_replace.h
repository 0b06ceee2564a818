// ⎕SS: searching a text for strings or regular expressions, and replacing
// what is found.
//
// Right argument (text search) or (text search replacement); the dyadic form's
// left argument is the mode, or (mode options). Modes: 0 plain strings, 1
// regular expressions giving positions and lengths, 2 regular expressions
// giving the matched substrings; with a replacement modes 1 and 2 replace by
// regular expressions. The monadic form is mode 0 with options 4.
//
// Options (a bit mask): 1 case ignored; 2 only the first occurrence; 4 after
// an occurrence at p the search goes on at p + 1; 8 every string (pattern)
// that occurs at a position is reported, then the search goes on at the next
// position; 16, 32, 64, 128, 256 multiline, dot matches newline and the
// newline convention of the regular-expression modes.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

void qss_monadic(uint32_t right, ws* w);
void qss_dyadic(uint32_t left, uint32_t right, ws* w);
// Checks the right argument, runs one engine and makes its result the value.
void qss_common(int32_t mode, uint32_t options, ws* w);

// What an engine found, before it becomes an array.
struct ss_result {
  enum class form { positions, rows, text, matches };
  form kind = form::positions;
  int columns = 0;                 // rows: 2 or 3
  std::vector<int32_t> numbers;    // positions, or the rows one after another
  std::vector<uint8_t> text;       // the text after replacing
  std::vector<std::vector<std::vector<uint8_t>>> matches;  // per match: the whole match, then its groups
  uint64_t bytes = 0;              // length of the array block it makes
  uint64_t limit = 0;              // what that length may reach
};

// The engines. Arguments are array blocks by address (text, search, and the
// replacement or null); `room` is the free workspace, of which the result may
// take all but 256 bytes. Result 0, or an interpreter error code: 4 WS FULL,
// 12 DOMAIN ERROR, 16 RANK ERROR, 20 LENGTH ERROR, and for the regular
// expressions 24 NONCE ERROR, 68 FILE I/O ERROR, 104 SYSTEM LIMIT, with a
// message (internal characters) in the 256-byte buffer.
int simple_search_apl(const uint8_t* text, const uint8_t* search, const uint8_t* replacement, uint32_t options,
                      ss_result& result, int64_t room, ws* w);
// Mode 1 positions and lengths, 2 substrings, 3 replace.
int regex_search_apl(int mode, const uint8_t* text, const uint8_t* search, const uint8_t* replacement,
                     uint32_t options, char* message, ss_result& result, int64_t room, ws* w);

}  // namespace kova
