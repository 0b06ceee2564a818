// ⎕STOP and ⎕TRACE.
#include "sysfn/stop_trace.h"

#include <cmath>
#include <vector>

#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/values.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"

namespace kova {

namespace {

// The header block of the function named by the right argument (a character
// scalar or vector); DOMAIN ERROR for anything else.
uint32_t named_function(uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::character || arr_rank(w, right) > 1) domner(w);
  const uint64_t n = arr_count(w, right);
  const uint8_t* d = w->at(arr_data(w, right));
  const std::vector<uint8_t> text(d, d + n);  // the lookup may move the argument
  uint8_t name_class = 0;
  const uint32_t hdr = get_header_or_property(text.data(), static_cast<uint32_t>(n), name_class, w);
  // The name must lead to a header block that carries token_line_bit; a name that finds no header
  // gets the same DOMAIN ERROR.
  if (hdr == 0 || !(dfn_flags(w, hdr) & blk::token_line_bit)) domner(w);
  return hdr;
}

// Lines are numbered by their place in the chain, with the header as 0: marks on the first and
// third lines after it give 1 3.
void list_marks(uint8_t mask, uint32_t hdr, ws* w) {
  std::vector<int32_t> lines;
  int32_t n = 0;
  for (uint32_t line = hdr; line != 0; line = dfn_next(w, line), ++n)
    if (dfn_flags(w, line) & mask) lines.push_back(n);
  uint8_t* p = oprslt(static_cast<int32_t>(lines.size()), 4, ty::integer, 0, w);
  wr32(p, static_cast<uint32_t>(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) wri32(p + 4 + 4 * i, lines[i]);
}

}  // namespace

void sfstcm(uint8_t mask, uint32_t right, ws* w) { list_marks(mask, named_function(right, w), w); }

void sfstcd(uint8_t mask, uint32_t left, uint32_t right, ws* w) {
  // The numbers are read before the function is looked up, so a bad left argument raises its error
  // before any mark has changed.
  const std::vector<uint32_t> numbers = whole_numbers(left, w);
  const uint32_t hdr = named_function(right, w);
  // A locked function keeps its marks, and the call still returns the list of them.
  if (!dfn_locked(w, hdr)) {
    // Old marks are cleared first, so the left argument replaces the whole set and an empty one
    // removes it. Only the bits of mask are touched.
    for (uint32_t line = dfn_first_line(w, hdr); line != 0; line = dfn_next(w, line))
      *w->at(line + dfn::f_flags) &= static_cast<uint8_t>(~mask);
    for (uint32_t n : numbers) {
      if (n == 0) continue;
      uint32_t line = hdr;
      // A number beyond the last line runs off the chain to 0 and is ignored; a repeated number
      // sets the same bit again.
      for (uint32_t k = 0; k < n && line != 0; ++k) line = dfn_next(w, line);
      if (line != 0) *w->at(line + dfn::f_flags) |= mask;
    }
  }
  // The answer is read back from the lines, so ignored numbers do not appear in it.
  list_marks(mask, hdr, w);
}

void sfst_monadic(uint32_t right, ws* w) { sfstcm(dfn::stop_mark, right, w); }
void sfst_dyadic(uint32_t left, uint32_t right, ws* w) { sfstcd(dfn::stop_mark, left, right, w); }
void sftrace_monadic(uint32_t right, ws* w) { sfstcm(dfn::trace_mark, right, w); }
void sftrace_dyadic(uint32_t left, uint32_t right, ws* w) { sfstcd(dfn::trace_mark, left, right, w); }

}  // namespace kova
