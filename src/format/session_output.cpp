// The session output path.
#include "format/session_output.h"

#include <algorithm>
#include <cstring>

#include "format/line_listing.h"

#include "core/errors.h"
#include "core/supervisor.h"
#include "host/charset_codes.h"

namespace kova {

// Turns single characters into folded, counted and routed session output. The text writers feed
// each character to cdisp, which either stores it during capture or folds the line and passes it
// to cdispt, and cdispt picks one destination from out_flags. Both routes into the free space of
// the workspace end in cdisp_store, which advances scratch_ptr.
const uint8_t _sixspt[7] = {6, ch::blank, ch::blank, ch::blank, ch::blank, ch::blank, ch::blank};

namespace {

constexpr uint32_t capture_margin = 100;
constexpr uint8_t ignored_char = 1;

void write_sixsp(ws* w) {
  for (int i = 1; i <= _sixspt[0]; ++i) cdisp(_sixspt[i], w);
}

}  // namespace

void cdisp(uint8_t c, ws* w) {
  if (w->state & st::capture_on) {
    if (c == ch::carriage_return) {
      w->out_indent = 0;
      ++w->msg_lines;
    } else {
      cdisp_store(c, w);
    }
    return;
  }
  if (c == ignored_char) return;
  if (c == ch::carriage_return) {
    ++w->msg_lines;
    w->out_indent = 0;
  }
  // The test comes before c is written: with ⎕PW 80 and out_indent 80, the return and six blanks
  // go out first. A carriage return has just zeroed the column, so it causes no second break.
  if (!(w->out_flags & outb::no_fold) && w->out_indent >= get_qpw(w)) {
    ++w->msg_lines;
    cdispt(ch::carriage_return, w);
    // The fold starts a new line even where the device keeps the line open
    // (a carriage return is not sent while input is requested).
    w->out_indent = 0;
    write_sixsp(w);
  }
  cdispt(c, w);
}

void cdispt(uint8_t c, ws* w) {
  // The order of the tests is the priority: count_only wins over selected_line, which wins over
  // buffer.
  const uint8_t f = w->out_flags;
  if (f & outb::count_only) {
    sup_logch(c, w);
    return;
  }
  if ((f & outb::selected_line) &&
      static_cast<int32_t>(w->msg_lines) != static_cast<int32_t>(static_cast<int16_t>(w->caret_line))) {
    sup_logch(c, w);
    return;
  }
  if (f & outb::buffer) {
    cdisp_store(c, w);
    return;
  }
  sup_snd1c(c, w);
}

void cdisp_store(uint8_t c, ws* w) {
  uint8_t* p = w->at(w->scratch_ptr);
  uint32_t n = 1;
  p[0] = c;
  // A doubled quote takes two bytes but advances the column by one.
  if ((w->out_flags & outb::double_quotes) && c == ch::quote) p[n++] = ch::quote;
  w->scratch_ptr += n;
  w->out_indent = c == ch::carriage_return ? 0 : static_cast<uint16_t>(w->out_indent + 1);
  // The sum is 64-bit so that it cannot wrap.
  if (uint64_t{w->scratch_ptr} + capture_margin < w->sp) return;
  // The buffer is full: the last byte is given up.
  w->out_indent = 0;
  w->out_flags |= outb::buffer_full;
  w->scratch_ptr -= 1;
  w->state |= st::capture_overflowed;
  if (!(w->state & st::capture_overflow_ok) && !(w->out_flags & outb::buffer)) {
    // Capture goes off before the workspace-full call, so output that follows is not stored into
    // the full buffer.
    w->state &= static_cast<uint16_t>(~(st::capture_on | st::capture_overflowed));
    xwsfll(w);
  }
}

// A zero or negative count writes nothing.
void ldprt(const uint8_t* text, int32_t count, ws* w) {
  for (int32_t i = 0; i < count; ++i) cdisp(text[i], w);
}

const uint8_t* erprt(const uint8_t* text, ws* w) {
  const uint8_t n = text[0];
  for (uint8_t i = 1; i <= n; ++i) cdisp(text[i], w);
  return text + 1 + n;
}

void sixsp(ws* w) { write_sixsp(w); }

// --- Output-line routines --------------------------------------------------------

uint8_t cond_suppress_control_chars(uint8_t c, ws* w) {
  if (!(w->cmd_flags & cmdb::suppress_control)) return c;
  if (c <= 6 || c == 8 || c == 10 || c == 13 || (c >= 128 && c <= 143)) return ch::blank;
  return c;
}

}  // namespace kova
