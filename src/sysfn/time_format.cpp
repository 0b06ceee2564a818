// Time and date as text, and ⎕TIME.
#include "sysfn/time_format.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "core/heap.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Writes the stamped time and date one character at a time through `cdisp`, so the same code
// serves the session and a captured result. The printing functions only read `save_time`,
// `save_date` and the two format bytes. `sftime` refreshes the stamp first, then runs `fmttd` with
// output diverted above the heap top and turns what was captured into a character vector.
constexpr uint32_t capture_offset = 16;  // the capture starts this far above the heap top
constexpr uint32_t text_room = 64;       // more than the longest stamp text
constexpr uint32_t collect_below = 1001; // free bytes under which a collection runs first

// `digits` is a minimum width filled with zeros; 0 means no padding.
void put_number(uint32_t v, int digits, ws* w) {
  char buf[12];
  const int n = digits ? std::snprintf(buf, sizeof buf, "%0*u", digits, v) : std::snprintf(buf, sizeof buf, "%u", v);
  for (int i = 0; i < n; ++i) cdisp(ch::digit(static_cast<unsigned>(buf[i] - '0')), w);
}

uint8_t time_byte(const ws* w) { return w->at(offsetof(ws, tfmt))[0]; }
uint8_t date_byte(const ws* w) { return w->at(offsetof(ws, tfmt))[1]; }

void write_time(uint32_t ms, uint8_t style, ws* w) {
  uint32_t h = ms / 3600000;
  const uint32_t m = ms / 60000 % 60, s = ms / 1000 % 60;
  const uint8_t sep = (style & 1) ? ch::colon : ch::dot;
  const bool twelve = style >= 2;
  const bool pm = h >= 12;
  // Noon stays 12 and 13 becomes 1: 47105000 ms in style 3 gives 1:05:05 PM.
  if (twelve && h >= 13) h -= 12;
  put_number(h, 0, w);
  cdisp(sep, w);
  put_number(m, 2, w);
  cdisp(sep, w);
  put_number(s, 2, w);
  if (twelve) {
    cdisp(ch::blank, w);
    cdisp(pm ? ch::P : ch::A, w);
    cdisp(ch::M, w);
  }
}

void write_date(uint32_t date, uint8_t style, ws* w) {
  const uint32_t month = date / 10000 % 100, day = date / 100 % 100, yy = date % 100;
  // Two-digit years pivot at 71: 70 is 2070, 71 is 1971.
  const uint32_t yyyy = yy < 71 ? 2000 + yy : 1900 + yy;
  // Read as signed, so bytes from 128 up fall to month first with a four-digit year.
  const int8_t s = static_cast<int8_t>(style);
  if (s == 4) {
    put_number(yyyy, 4, w);
    cdisp(ch::bar, w);
    put_number(month, 2, w);
    cdisp(ch::bar, w);
    put_number(day, 2, w);
    return;
  }
  const bool day_first = s == 2 || s == 3 || s >= 5;
  const bool long_year = s != 0 && s != 2;
  put_number(day_first ? day : month, 0, w);
  cdisp(ch::slash, w);
  put_number(day_first ? month : day, 2, w);
  cdisp(ch::slash, w);
  put_number(long_year ? yyyy : yy, long_year ? 4 : 2, w);
}

}  // namespace

// The order bit must go, or `style >= 2` would always pick the 12-hour clock.
void print_time(ws* w) { write_time(w->save_time, time_byte(w) & 0x7f, w); }
void print_date(ws* w) { write_date(w->save_date, date_byte(w), w); }

void fmttd(ws* w) {
  if (time_byte(w) & 0x80) {
    print_date(w);
    cdisp(ch::blank, w);
    print_time(w);
  } else {
    print_time(w);
    cdisp(ch::blank, w);
    print_date(w);
  }
}

void sftime(ws* w) {
  // Must precede the reading of `heap_top`, which a collection can change.
  if (w->sp - w->heap_top < collect_below) force_gcol(w);
  uint32_t date = 0;
  w->save_time = sup_tds(&date);
  w->save_date = date;
  const uint32_t start = w->heap_top + capture_offset;
  const uint32_t old_scratch = w->scratch_ptr;
  const uint16_t old_state = w->state;
  const uint16_t old_column = w->out_indent;
  w->scratch_ptr = start;
  w->out_indent = 0;
  w->state |= st::capture_on;
  fmttd(w);
  const uint32_t n = w->scratch_ptr - start;
  // The captured text lies in unallocated space, so it is copied out before `oprslt` makes the
  // result there. The longest, such as 12:59:59 AM with a ten-character date, takes 22 bytes.
  uint8_t text[text_room];
  std::memcpy(text, w->at(start), n);
  w->state = old_state;
  w->out_indent = old_column;
  w->scratch_ptr = old_scratch;
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  // The shape word comes first, then the characters.
  wr32(p, n);
  std::memcpy(p + 4, text, n);
}

}  // namespace kova
