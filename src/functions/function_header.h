// Function headers: checking the header line of a definition, fixing it as
// the function's value, the indentation levels of its lines and the time
// stamp of its last change. The stored layout is in core/defined_function.h.
#pragma once

#include <cstdint>

#include "core/defined_function.h"
#include "core/workspace.h"

namespace kova {


// Reads the names of the header line at `hdr` (a token line). Returns 0 when
// it is a valid header, else the number of the token (in text order, from 1)
// at which it stops being one.
uint32_t read_header_names(const ws* w, uint32_t hdr, header_names& out);


// The symbol kind a header gives its name: the number of arguments for a
// function, 8 + arguments + 2 x operands for an operator.
uint8_t header_kind(const header_names& h);

// Takes the header line in `next_line` (the tokeniser's call, and the
// editor's for a line [0]): opens a new function, re-opens an existing one,
// or replaces the header of the function being edited. DEFN ERROR with the
// caret report for a bad header.
void dfnhfx(ws* w);

// The word that holds the header offset of the function being defined (the
// value word of its symbol entry, `defn_hdr`).
uint32_t get_header_handle(ws* w);

// Recomputes the indentation levels of the lines of the function being
// defined and the deepest level in its header.
void set_indent_levels(ws* w);
// Sets (1) or clears (0) bit 0x02 of the line: it opens and closes a
// control structure itself.
int sc_check_single_line(uint32_t line, ws* w);

// Stamps the function being defined with the current time, moving its header
// to a longer block when it has no room for the stamp.
void timestamp_fn(ws* w);
// The stamp of the header at `hdr`: true when it has none.
bool get_timestamp(uint32_t& time, uint32_t& date, uint32_t hdr, const ws* w);
// Two blanks and the stamp (through `save_time` and `save_date`).
void print_timestamp(uint32_t time, uint32_t date, ws* w);

// The clock: the time of day in milliseconds, the date as month x 10000 +
// day x 100 + year - 2000.
uint32_t stamp_clock(uint32_t& date);

}  // namespace kova
