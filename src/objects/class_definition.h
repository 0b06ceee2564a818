// Class definition mode and the text form of a class.
//
// A class is written as a header after ∇ whose last token is { (or {} to
// close it at once), lines that declare properties (Name, Name←value,
// {Name←value} class-wide, Name←←value read-only), ∇ method definitions,
// and a line holding only }. While a class is open, `class_prompt` holds
// the header's token line (owned by that field) and `cur_class` the class
// name's token. The same lines make a class when ⎕FX fixes a class text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/workspace.h"

namespace kova {

// The header in `next_line` (last token, a comment aside, { or }) opens a
// class definition; DEFN ERROR (after its message, at immediate execution)
// when it is refused. Returns the class name's token.
uint16_t open_class_definition(ws* w);
// The line in `next_line`, tokenised while a class is open: 4 to execute it
// as an ordinary line (inside ⎕EC), 0 taken, 12 refused.
int consider_class_defn_line(ws* w);
// "{Name}:" on a line of its own, at immediate execution, to a terminal.
void print_class_definition_prompt(ws* w);
// Ends the definition. A fix of a class's text that `failed` leaves the
// class as it was before the fix began.
void close_class_definition(ws* w, bool failed = false);
// The function just closed by the definition editor becomes a method of
// the open class; the name keeps no global meaning. Called by `dfnend`.
void adopt_class_method(ws* w);

// The text of the class whose name has the symbol entry `entry`, in ⎕CR
// form `mode` (0 matrix, 1 text with carriage returns, 2 vector of lines,
// -2 empty): pushed as the result; false when it is not a class.
bool sfcr_class(uint32_t entry, int mode, ws* w);
// The text (form 1) of the class of entry `entry`, copied out of the
// workspace, and its time stamp words: false when it is not a class.
bool get_class_text_form(uint32_t entry, std::vector<uint8_t>& text, uint32_t& time, uint32_t& date, ws* w);

}  // namespace kova
