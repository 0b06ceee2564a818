// Transfer forms (⎕TF): an object as a text and back.
//
// Migration form (left argument 1): "N" or "C", the name, the rank, the
// dimensions and the ravel ("NX 2 2 3 1 2 3 4 5 6", "CX 1 2 AB"); a function
// is "F", the name, "2", rows, columns and its canonical matrix.
// Expression form (left argument 2): an expression that rebuilds the object
// ("X←2 3⍴1 2 3 4 5 6", "⎕FX 'Z←F' 'Z←1'").
// The forms written to transfer files are the expression form of functions
// behind "F" and the name, the expression form of nested variables behind
// "A", and the migration form of the other variables.
//
// Reading an expression form for a transfer file never runs code: a
// restricted reader takes exactly what the writer makes (numbers, quoted
// texts, a shape before ⍴, ⊂, parentheses, and ⎕FX of quoted lines). A
// program's own 2 ⎕TF executes its text with error capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

using tf_text = std::vector<uint8_t>;

// The transfer form (`mode` 1 or 2) of the object named by the `length`
// characters at `name`; empty when it has none. `transfer_file` asks for the
// forms of transfer files (with mode 2).
tf_text tf_object_text(const uint8_t* name, uint32_t length, int mode, bool transfer_file, ws* w);

// Defines the object of a migration text (beginning with N, C or F): its
// name, or empty when the text defines nothing. Raises SYSTEM LIMIT for a
// rank above 63, the error of a system variable's assignment, SYMBOL TABLE
// FULL.
tf_text tf_define_migration(const uint8_t* text, uint32_t length, ws* w);

// A transfer form given a piece at a time: `take` writes the next piece
// (at most `room` characters; room is always at least `piece_room`) at
// `out` and answers its length, 0 once the form has ended.
struct tf_source {
  static constexpr size_t piece_room = 256 * 71;
  virtual size_t take(uint8_t* out, size_t room) = 0;
  // Appends the next piece to `text`; false once the form has ended.
  bool more(tf_text& text);

 protected:
  ~tf_source() = default;
};

// tf_define_migration of a form whose beginning is in `text` and whose rest
// `source` gives: the same result, but a numeric variable's numbers are read
// as the pieces come, without the whole text ever being held. `text` is
// the reader's buffer: what it holds afterwards is no longer the form.
tf_text tf_define_migration(tf_text& text, tf_source& source, ws* w);

// Defines the object of an expression text read by the restricted reader:
// "NAME←expression" or "⎕FX 'line' 'line' ...", blanks around allowed. Its
// name, or empty when the text is not of that form or defines nothing.
tf_text tf_define_expression(const uint8_t* text, uint32_t length, ws* w);

// Defines a function from its lines (the header first) through the
// definition editor, as the lines typed between ∇ and ∇ (⍫ when `locked`)
// would; the name token of the function, or 0 when it was not fixed (what
// was begun is removed).
uint16_t tf_fix_lines(const std::vector<tf_text>& lines, bool locked, ws* w);

// The expression form of the value in the array block `block` (no name
// before it), appended to `out`; false when it has none.
bool tf_value_expression(tf_text& out, uint32_t block, ws* w);

// ⎕TF, and the end of the execution of an expression text it started.
void sftf_dyadic(uint32_t left, uint32_t right, ws* w);
int sftf2_resume(ws* w);

}  // namespace kova
