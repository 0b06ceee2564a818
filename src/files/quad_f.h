// The component-file system functions (⎕FCREATE ⎕FTIE ⎕FAPPEND ⎕FREAD ...):
// each handler checks and decodes its arguments, calls one entry point of
// the tied files (files/cf_entry.h) or one tie-table routine, turns a
// failure code into the interpreter's error and builds the result.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// A numeric right argument of up to four items, each a whole number: the
// tie, and the second, third and fourth items (0 when missing). DOMAIN
// ERROR for a character, nested or non-whole argument, RANK ERROR for rank
// above 1 with more than one item, LENGTH ERROR for an empty argument or
// more than four items. Returns the count of items.
uint32_t getr_raw(uint32_t right, int32_t& tie, int32_t& second, int32_t& third, int32_t& fourth, ws* w);

// Seconds since 1 January 2000 from a date word (month × 10000 + day × 100
// + year − 2000) and a time word (hour × 10000 + minute × 100 + second).
uint32_t convert_to_seconds_2000(uint32_t date, uint32_t time);

// Handlers, by the dispatcher's signatures.
void sffappend(uint32_t left, uint32_t right, ws* w);
void sffwrite(uint32_t left, uint32_t right, ws* w);
void sffreplace(uint32_t left, uint32_t right, ws* w);
void sffcreate(uint32_t left, uint32_t right, ws* w);
void sfftie(uint32_t left, uint32_t right, ws* w);
void sffstie(uint32_t left, uint32_t right, ws* w);
void sffdup(uint32_t left, uint32_t right, ws* w);
void sffresize(uint32_t left, uint32_t right, ws* w);
void sffstac(uint32_t left, uint32_t right, ws* w);
void sfferase_dyadic(uint32_t left, uint32_t right, ws* w);
void sffrename(uint32_t left, uint32_t right, ws* w);
void sffuntie(uint32_t right, ws* w);
void sffread(uint32_t right, ws* w);
void sffdelete(uint32_t right, ws* w);
void sffdrop(uint32_t right, ws* w);
void sffrdci(uint32_t right, ws* w);
void sffcsize(uint32_t right, ws* w);
void sffsize(uint32_t right, ws* w);
void sffrdfi(uint32_t right, ws* w);
void sffrdac(uint32_t right, ws* w);
void sfferase_monadic(uint32_t right, ws* w);
void sffhold(uint32_t right, ws* w);
void sfflib(uint32_t right, ws* w);
void sffnums(ws* w);
void sffnames(ws* w);

}  // namespace kova
