// Token lines as the tokeniser builds them.
#include "eval/token_line.h"

#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"

namespace kova {

namespace {
constexpr uint8_t defn_line_bits = 0x80 | 0x08 | 0x02;
}  // namespace

void setup_new_token_line(lex_cursor& lc, ws* w) {
  w->eval_flags &= static_cast<uint8_t>(~evb::value_only);
  w->stack_mark = w->sp;
  uint32_t b = w->heap_top;
  w->next_line = b;
  wr32(w->at(b - 4), offsetof(ws, next_line));  // the line is owned by `next_line`
  uint8_t* p = w->at(b);
  std::memset(p, 0, tl::first_segment);
  p[1] = tl::line_flags;
  uint8_t* seg = p + tl::first_segment;
  if (long_form(w)) {
    wr32(p + 4, 27);
    wr16(seg, tl::long_marker);
    wr_le32(seg + 2, 7);
    seg[6] = tl::start_code;
    lc.out = b + tl::first_segment + 7;
  } else {
    wr32(p + 4, 23);
    wr16(seg, 3);
    seg[2] = tl::start_code;
    lc.out = b + tl::first_segment + 3;
  }
  lc.seg_field = b + tl::first_segment;
  lc.total = 0;
}

void lenbmp(lex_cursor& lc, uint32_t n, ws* w) {
  uint8_t* field = w->at(lc.seg_field);
  uint16_t len = rd16(field);
  if (len == tl::long_marker) {
    wr_le32(field + 2, rd_le32(field + 2) + n);
  } else if (uint64_t{len} + n >= tl::long_marker) {
    // A short length may not reach 65535: readers take that value for the
    // marker of the long form.
    std::memset(w->at(lc.out - n), 0, 2);
    limit_error(lc.pos, lc.out - n, w);
  } else {
    wr16(field, static_cast<uint16_t>(len + n));
  }
  lc.total += n;
}

uint32_t put_count(uint32_t cursor, uint32_t count, ws* w) {
  uint8_t* p = w->at(cursor);
  if (count < tl::long_marker) {
    wr_le16(p, static_cast<uint16_t>(count));
    return cursor + 2;
  }
  wr_le32(p, count);
  wr_le16(p + 4, tl::long_marker);
  return cursor + 6;
}

void fxnms(ws* w) {
  const uint32_t gap = w->heap_top;
  const uint32_t length = w->stack_mark - gap;
  uint8_t* p = w->at(gap);
  wr32(p, 0);
  wr32(p + 4, length);
  // The gap is no array: its type byte may still hold the type of a value
  // that lay there, whose references freeing it would then give back.
  if (length > 8) p[8] = 0;
  // The heap now runs to the end of the highest name block, which ends where
  // the value stack begins.
  w->heap_top = w->sp + 4;

  const uint32_t low_free = w->low_free;
  const uint32_t garbage = w->garbage;
  const bool keep_counters = garbage <= w->gc_limit;
  if (keep_counters) {
    w->low_free = 0;
    w->garbage = 0;
  }
  mgarb(gap, w);
  // The collection slides the name blocks down to the heap. With none
  // above the gap, freeing it brought heap_top back down and there is
  // nothing to slide: the other garbage waits for an allocation that needs
  // its room, rather than moving every block above it on each line read.
  // While the counters hold only the gap, nothing else may be freed: the
  // object pool's collection would count its frees against them, below
  // garbage they no longer count.
  if (w->heap_top != gap) keep_counters ? compact_heap(w) : force_gcol(w);
  if (keep_counters) {
    w->low_free = low_free;
    w->garbage = garbage;
  }
}

void lexfup(lex_cursor& lc, ws* w) {
  const uint32_t line = w->next_line;
  std::memset(w->at(lc.out), 0, 2);
  // The block runs to the two zero bytes, rounded up to a word: 23 + total
  // (27 + total in the long form) rounded up.
  const uint32_t length = (lc.out + 2 - line + 3) & ~3u;
  wr32(w->at(line + 4), length);
  w->heap_top = line + length + 4;
  fxnms(w);
}

// The tokeniser's error raisers (dfn1er, and the caret forms of symtab_full,
// xwsfll and limit_error) and the caret report `ercrt` are the error
// report's (eval/error_report.cpp).

}  // namespace kova
