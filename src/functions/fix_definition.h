// Fixing definitions from text and erasing names: ⎕FX, ⎕EX, the engine
// that the transfer form also fixes with, and the front end's fix of an
// edited object.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

// Fix modes (`ws::fix_mode`): how the outcome is reported.
namespace fixm {
constexpr uint8_t quad_fx = 0;    // the name, or ⎕IO + the failing line (⎕FX)
constexpr uint8_t front_end = 1;  // a code and the failing line
constexpr uint8_t transfer = 2;   // the name, or ''
}  // namespace fixm

// The lines of a text to fix, copied out of the workspace (so that nothing
// moves under the tokeniser). An item of a nested argument that is not a
// character scalar or vector ends the lines: `bad_line` is then its index
// (the number of lines before it), else `none`.
struct fix_text {
  static constexpr size_t none = static_cast<size_t>(-1);
  std::vector<std::vector<uint8_t>> lines;
  size_t bad_line = none;
};

// The lines of a character vector (cut at every carriage return; a last or
// only carriage return adds no line), of a character matrix (one per row,
// trailing blanks kept) or of `rows` items of a nested array.
fix_text lines_of_text(const uint8_t* text, uint32_t length);
fix_text lines_of_matrix(const uint8_t* data, uint32_t rows, uint32_t columns);

// The engine. Feeds the lines one by one to the tokeniser in fix mode, ends
// the definition and reports by `w->fix_mode` (which, with `fix_lock` and
// `fix_member_class`, the caller sets): modes 0 and 2 push the name of the
// object fixed, or on failure ⎕IO + the failing line (mode 0) or an empty
// character vector (mode 2, and mode 0 while the transfer form runs a
// text). Mode 1 pushes nothing: `code` is 0, or 12 with the failing line
// (24 or 4 from a member fix), and the result is `pass` on failure, else
// 0. `entry` receives the slot of the name fixed. A failed fix leaves the
// name as it was.
uint32_t sfx_start(uint32_t pass, uint32_t& failing_line, int32_t& code, const fix_text& text, uint32_t& entry,
                   ws* w);

// ⎕FX: monadic, and dyadic with the lock request on the left.
void sffx_monadic(uint32_t right, ws* w);
void sffx_dyadic(uint32_t left, uint32_t right, ws* w);
// ⎕EX: one boolean per name, 1 when its meaning was erased.
void sfex_monadic(uint32_t right, ws* w);

// Checks a name list (character, rank at most 2) and gives its rows and
// columns (a scalar is one row of one column, a vector one row) and the
// offset of its characters. Returns the rank × 4 − 4 (0 for a scalar).
// DOMAIN ERROR for another type, RANK ERROR above rank 2.
int32_t sfexsb(uint32_t block, uint32_t& rows, uint32_t& columns, uint32_t& data, ws* w);

// Frees a function's header block and, when it is a token line, every line
// chained from it. 0 does nothing.
void erasfn(uint32_t block, ws* w);
// The value and kind that the name's symbol-table slot held before a
// definition of that name began (kept aside in `fix_saved_value` and
// `fix_saved_kind`) go back into it.
void restore_saved(uint32_t slot, ws* w);

// Object kinds of a front-end fix.
namespace fixk {
constexpr int32_t function = 0;  // a function or operator text
constexpr int32_t variable = 1;  // the name on the first line, the rows of a character matrix after it
constexpr int32_t class_text = 3;
}  // namespace fixk

// The front end's fix of an edited object: the `length` characters of text
// (internal characters, lines separated by carriage returns) that the caller
// wrote at the start of the transfer buffer (`get_ws_buffer`), of object
// kind `kind`, named by the NUL-terminated display-encoded `name` (a
// CLASS.MEMBER name puts a function into the class). `code` is 0 when it
// was fixed; 12 with `failing_line` for a text that does not fix, 8 for an
// empty variable text, 12 for an unknown kind; for a variable what the
// assignment returned. Returns what the engine returns, or `kind` for an
// unknown kind.
int32_t fix_object(int32_t length, int32_t kind, uint32_t& failing_line, int32_t& code, uint32_t columns,
                   const char* name, uint32_t& entry, ws* w);

}  // namespace kova
