// Error reports with a caret.
#include "eval/error_report.h"

#include "commands/cmd_helpers.h"
#include "eval/error_handler.h"
#include "core/error_table.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "eval/token_line.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

const uint8_t _carrat[4] = {3, ch::line_feed, ch::up_caret, ch::carriage_return};

namespace {

// Definition flags that survive a report while a definition is open: all
// but those of the line itself (0x02 closed, 0x08 header ended by [, 0x80),
// so that the state-indicator bits of the function being edited are kept.
constexpr uint16_t defn_kept = static_cast<uint16_t>(~(0x02 | 0x08 | 0x80));
// Bytes of a token line before its first token (header and first segment's
// length and start code), and the closing zero bytes.
constexpr uint32_t line_head = 21;
constexpr uint32_t line_tail = 2;

}  // namespace

// Ends the token line still being built at `cursor` so that the heap is
// consistent, then frees it.
void give_up_token_line(uint32_t cursor, ws* w) {
  const uint32_t line = w->next_line;
  if (line == 0) return;
  if (w->heap_top <= line) {
    // Still open at the heap top. The tokeniser keeps room for the closing
    // bytes behind its cursor, so the line is ended where its tokens end and
    // the names it holds are given back with it.
    if (cursor >= line + line_head) {
      lex_cursor lc;
      lc.out = cursor;
      lexfup(lc, w);
    } else {
      wr32(w->at(line + 4), (line_head + line_tail + 3) & ~3u);
      w->heap_top = line + ((line_head + line_tail + 3) & ~3u) + 4;
      fxnms(w);
    }
  }
  clrkil(w);
  // The line was freed below its own name blocks, so its room lies as
  // garbage under the heap top: collect it, or in a nearly full workspace
  // every following line would fail the same way.
  force_gcol(w);
}

namespace {

const uint8_t* line_start(ws* w) {
  if (w->lex_aux != 0) return w->at(w->lex_aux);
  return context_of(w).lex_text;
}

void set_numbers(uint16_t code, uint16_t major, uint16_t minor, ws* w) {
  w->err_code = code;
  w->et_major = major;
  w->et_minor = minor;
  w->err_event = error_number(code);
}

}  // namespace

void ercrt(uint32_t text_pos, uint32_t cursor, ws* w) {
  give_up_token_line(cursor, w);
  ws_context& ctx = context_of(w);
  ctx.lex_error = true;
  ctx.lex_error_pos = text_pos;

  const uint16_t s = w->state;
  if (((s & st::capture_overflow_ok) || !(s & (st::fixing | st::capture_on))) && w->trap_word == 0) {
    w->state |= st::writing_error;
    crlm(w);
    if (const uint8_t* text = error_message(w->err_code)) erprt(text, w);
    crlm(w);
    w->state &= static_cast<uint16_t>(~st::writing_error);
  }

  const uint8_t* start = line_start(w);
  const uint16_t held_back = st::capture_overflow_ok | st::capture_overflowed | st::fixing | st::capture_on | st::executing;
  if (start != nullptr && text_pos != 0 && !(w->state & held_back) && w->trap_word == 0) {
    w->state |= st::writing_error;
    for (uint32_t i = 0; i < text_pos; ++i) cdisp(start[i], w);
    erprt(_carrat, w);
    w->state &= static_cast<uint16_t>(~st::writing_error);
  }

  if (w->state & st::defining) w->defn_flags &= defn_kept;
  else w->defn_flags = 0;

  // While a transfer file or ⎕TF text is read, its reader's error exit takes
  // the error once that reader exists; until then the line is abandoned.
  throw line_recovery{1};
}

void dfn1er(uint32_t text_pos, uint32_t cursor, ws* w) {
  set_numbers(err::defn, 0, 2, w);
  ercrt(text_pos, cursor, w);
}
void symtab_full(uint32_t text_pos, uint32_t cursor, ws* w) {
  set_numbers(err::symbol_table_full, 1, 4, w);
  ercrt(text_pos, cursor, w);
}
void xwsfll(uint32_t text_pos, uint32_t cursor, ws* w) {
  set_numbers(err::ws_full, 1, 3, w);
  ercrt(text_pos, cursor, w);
}
void limit_error(uint32_t text_pos, uint32_t cursor, ws* w) {
  set_numbers(err::system_limit, 1, 13, w);
  ercrt(text_pos, cursor, w);
}

}  // namespace kova
