// Definition mode: storing lines, the line-bracket commands, listing and
// closing a definition.
#include "functions/definition_mode.h"

#include "eval/layer_calls.h"

#include "commands/cmd_helpers.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "eval/error_handler.h"
#include "eval/error_report.h"
#include "functions/function_header.h"
#include "format/line_listing.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

constexpr const char* unit = "aplfdef";
constexpr uint8_t tab = 137;

uint32_t header(ws* w) { return rd32(w->at(get_header_handle(w))); }

bool first_segment_empty(const ws* w, uint32_t line) {
  return rd16(w->at(line + dfn::f_segments)) == 3 && dfn_label(w, line) == 0;
}

// Lines from ⍎ text; a fix's own lines are not, even when the fix runs inside ⍎.
bool executing(ws* w) { return (w->state & st::executing) && !context_of(w).fixing_line; }
bool fixing_alone(const ws* w) { return (w->state & st::fixing) && w->class_prompt == 0; }

// A line with a label or only a comment lists without the blank after its
// prompt: its own layout supplies the spacing.
bool own_layout(const ws* w, uint32_t line) {
  if (dfn_label(w, line) != 0) return true;
  const uint32_t field = line + dfn::f_segments;
  const uint32_t len = rd16(w->at(field));
  if (len <= 3 || rd16(w->at(field + len)) != 0) return false;
  const uint32_t end = field + len;
  return *w->at(end - 1) == tok::comment && skipsl(end, w) == field + 3;
}

uint8_t del_of(const ws* w, uint32_t hdr) { return dfn_locked(w, hdr) ? ch::del_tilde : ch::del; }

void list_line(uint32_t line, uint32_t number, ws* w) {
  dfnfmc(number, w);
  if (!own_layout(w, line)) cdisp(ch::blank, w);
  ldis(line, w);
}

// [⎕], [⎕m]: from the first line numbered `from` or more (0: the header
// too), then the closing ∇ with the time stamp.
void list_from(uint32_t from, ws* w) {
  const uint32_t hdr = header(w);
  if (hdr == 0) return;
  if (from == 0) {
    sixsp(w);
    cdisp(del_of(w, hdr), w);
    ldis(hdr, w);
  }
  for (uint32_t line = dfn_first_line(w, hdr); line != 0; line = dfn_next(w, line))
    if (dfn_number(w, line) >= from) list_line(line, dfn_number(w, line), w);
  const uint32_t h = header(w);
  sixsp(w);
  cdisp(del_of(w, h), w);
  uint32_t time = 0, date = 0;
  if (!get_timestamp(time, date, h, w)) print_timestamp(time, date, w);
  cdisp(ch::carriage_return, w);
}

// The number after the last line and its step (1 when there is none).
void after_last(ws* w) {
  uint32_t last = 0;
  for (uint32_t line = dfn_first_line(w, header(w)); line != 0; line = dfn_next(w, line)) last = dfn_number(w, line);
  const uint32_t step = line_number_step(last);
  w->defn_aux1 = dfn_number_add(last, step);
  w->defn_aux2 = step;
}

// Stores the line in `next_line` under the number `defn_aux1`.
void store_line(ws* w) {
  const uint32_t fresh = w->next_line;
  const uint32_t number = w->defn_aux1;
  wr32(w->at(fresh + dfn::f_number), number);
  uint32_t prev = header(w);
  uint32_t cur = dfn_next(w, prev);
  while (cur != 0 && dfn_number(w, cur) < number) {
    prev = cur;
    cur = dfn_next(w, cur);
  }
  ++context_of(w).definition_changes;  // the line chain is relinked
  if (cur != 0 && dfn_number(w, cur) == number) {
    // Replace: the new line takes the old one's place, flags and link.
    const uint32_t after = dfn_next(w, cur);
    *w->at(fresh + dfn::f_flags) = *w->at(cur + dfn::f_flags);
    wr32(w->at(fresh + dfn::f_next), after);
    if (after) set_owner(w, after, fresh, owner::block);
    wr32(w->at(prev + dfn::f_next), fresh);
    set_owner(w, fresh, prev, owner::block);
    wr32(w->at(cur + dfn::f_next), 0);
    mgarb(cur, w);
  } else {
    wr32(w->at(fresh + dfn::f_next), cur);
    if (cur) set_owner(w, cur, fresh, owner::block);
    wr32(w->at(prev + dfn::f_next), fresh);
    set_owner(w, fresh, prev, owner::block);
  }
  w->next_line = 0;
}

// [∆n]: deletes line n when it exists.
void delete_line(uint32_t number, ws* w) {
  uint32_t prev = header(w);
  for (uint32_t cur = dfn_next(w, prev); cur != 0; prev = cur, cur = dfn_next(w, cur)) {
    if (dfn_number(w, cur) != number) continue;
    ++context_of(w).definition_changes;
    const uint32_t after = dfn_next(w, cur);
    if (after) set_owner(w, after, prev, owner::block);
    wr32(w->at(prev + dfn::f_next), after);
    wr32(w->at(cur + dfn::f_next), 0);
    mgarb(cur, w);
    return;
  }
}

// --- Reading the command groups ---------------------------------------------------------

struct reader {
  lex_cursor& lc;
  ws* w;
  bool done() const { return lc.pos >= lc.length; }
  uint8_t at() const { return lc.text[lc.pos]; }
  void blanks() {
    while (!done() && (at() == ch::blank || at() == tab)) ++lc.pos;
  }
  [[noreturn]] void fail() { dfn1er(lc.pos, lc.out, w); }
  bool number_next() const { return !done() && (ch::is_digit(at()) || at() == ch::dot); }
  // lbrfnm: up to 4 whole digits, optionally a point and fraction digits
  // (the first 4 count).
  uint32_t number() {
    uint32_t whole = 0, digits = 0, frac = 0;
    while (!done() && ch::is_digit(at())) {
      if (++digits > 4) fail();
      whole = whole << 4 | (at() - ch::digit_0);
      ++lc.pos;
    }
    uint32_t fdigits = 0;
    if (!done() && at() == ch::dot) {
      ++lc.pos;
      while (!done() && ch::is_digit(at())) {
        if (fdigits < 4) frac |= uint32_t(at() - ch::digit_0) << (12 - 4 * fdigits);
        ++fdigits;
        ++lc.pos;
      }
    }
    if (digits == 0 && fdigits == 0) fail();
    return whole << 16 | frac;
  }
  void close_bracket() {
    blanks();
    if (done() || at() != ch::right_bracket) fail();
    ++lc.pos;
  }
};

enum class group { position, list_all, list_from, list_one, reedit, remove };

}  // namespace

// --- Prompts ----------------------------------------------------------------------------

uint32_t dfnfmc(uint32_t number, ws* w) {
  uint32_t width = 0;
  auto put = [&](uint8_t c) {
    cdisp(c, w);
    ++width;
  };
  put(ch::left_bracket);
  bool seen = false;
  for (int shift = 28; shift >= 16; shift -= 4) {
    const uint32_t d = (number >> shift) & 0xF;
    if (d || seen || shift == 16) {
      put(ch::digit(d));
      seen = true;
    }
  }
  if (number & 0xFFFF) {
    put(ch::dot);
    uint32_t frac = number & 0xFFFF;
    while (frac) {
      put(ch::digit((frac >> 12) & 0xF));
      frac = (frac << 4) & 0xFFFF;
    }
  }
  put(ch::right_bracket);
  while (width < 5) put(ch::blank);
  return width;
}

void dfnfmt(ws* w) { dfnfmc(w->defn_aux1, w); }

uint32_t line_number_step(uint32_t number) {
  for (int shift = 0; shift < 16; shift += 4)
    if ((number >> shift) & 0xF) return uint32_t{1} << shift;
  return dfn::line_one;
}

bool findl(uint32_t& block, uint32_t number, ws* w) {
  const uint32_t hdr = header(w);
  if (number == 0) {
    block = hdr;
    return hdr != 0;
  }
  for (uint32_t line = hdr ? dfn_first_line(w, hdr) : 0; line != 0; line = dfn_next(w, line))
    if (dfn_number(w, line) == number) {
      block = line;
      return true;
    }
  return false;
}

// --- The state indicator ----------------------------------------------------------------

uint32_t gtglbl(uint32_t entry, ws* w) {
  if (!(sym_kind(w, entry) & sym::localised)) return entry;
  const uint16_t token = sym::token_of_entry(entry);
  uint32_t slot = entry;
  // The oldest active record of the name holds its outermost value.
  si_walk(w, [&](const si_level& l) {
    const uint32_t records = level_records(w, l);
    for (uint32_t i = 1; i <= records; ++i) {
      const uint32_t r = l.base - lcl::size * i;
      if (!(*w->at(r + lcl::state) & lcl::inactive) && rd16(w->at(r + lcl::token)) == token) slot = r;
    }
    return true;
  });
  return slot;
}

bool clear_saved_lines(uint16_t token, ws* w) {
  bool any = false;
  si_frames_of(token, w, [&](uint32_t base) {
    wri32(w->at(base + sif::line_no), -1);
    any = true;
  });
  return any;
}

namespace {

// The label check of a function suspended at the top: true for damage.
bool labels_damaged(ws* w) {
  const uint32_t hdr = header(w);
  bool changed = false;
  if (si_empty(w)) return false;
  const uint32_t base = frame_base(w);
  const uint32_t records = uint32_t{rd16(w->at(base + sif::count))} + 1;
  uint32_t r = 1;
  auto next_label = [&]() -> uint32_t {
    for (; r <= records; ++r) {
      const uint32_t rec = base - lcl::size * r;
      if (*w->at(rec) == lcl::label) {
        ++r;
        return rec;
      }
    }
    return 0;
  };
  int32_t count = 0;
  for (uint32_t line = dfn_first_line(w, hdr); line != 0; line = dfn_next(w, line)) {
    ++count;
    const uint16_t label = dfn_label(w, line);
    if (label == 0) continue;
    const uint32_t rec = next_label();
    if (rec == 0 || rd16(w->at(rec + 2)) != label) {
      w->line_no = -1;
      return true;
    }
    const uint32_t value = sym_value(w, sym::entry_of_token(label));
    if (value != 0 && *w->at(value + arr::type) == ty::integer && rd16(w->at(value + arr::rank4)) == 0 &&
        rdi32(w->at(value + arr::shape)) != count) {
      wri32(w->at(value + arr::shape), count);
      changed = true;
    }
  }
  if (next_label() != 0) {
    w->line_no = -1;
    return true;
  }
  return changed && (w->defn_flags & dfl::active);
}

}  // namespace

// --- Storing lines ----------------------------------------------------------------------

namespace {

// A line is stored only while the room left keeps the editor usable: the
// tokeniser needs its margin for the next command line, and closing needs a
// longer header block for the stamp. Without this reserve a definition that
// filled the workspace could never be closed again, since not even a ∇ line
// could be tokenised. WS FULL (with the caret) refuses the line instead.
constexpr uint32_t close_reserve = 512;

void keep_room_to_close(ws* w) {
  const uint32_t hdr = header(w);
  const uint64_t need = uint64_t{close_reserve} + (hdr ? blk_length(w, hdr) : 0);
  if (uint64_t{w->heap_top} + need <= w->sp) return;
  force_gcol(w);
  if (uint64_t{w->heap_top} + need <= w->sp) return;
  xwsfll(context_of(w).lex_length, 0, w);
}

}  // namespace

void dfnent(ws* w) {
  if (!(w->state & st::defining)) {
    dfnhfx(w);
    return;
  }
  const uint32_t line = w->next_line;
  if (line == 0) sup_syser(unit, 200, w);
  if (first_segment_empty(w, line) && rd16(w->at(line + dfn::f_segments + 3)) == 0) {
    clrkil(w);
    if (fixing_alone(w)) return;
    if ((w->defn_flags & dfl::closed) || executing(w)) dfnend(w);
    return;
  }
  if (w->defn_aux1 == 0) {
    dfnhfx(w);
    return;
  }
  keep_room_to_close(w);
  store_line(w);
  w->defn_aux1 = dfn_number_add(w->defn_aux1, w->defn_aux2);
  if (fixing_alone(w)) return;
  if (executing(w) || (w->defn_flags & dfl::closed)) dfnend(w);
}

// --- The line-bracket commands ----------------------------------------------------------

int lbrksv(lex_cursor& lc, ws* w) {
  reader rd{lc, w};
  group last = group::position;
  uint32_t n = 0, m = 0;
  while (!rd.done() && rd.at() == ch::left_bracket) {
    ++lc.pos;
    rd.blanks();
    if (rd.done()) rd.fail();
    if (rd.at() == ch::quad) {
      ++lc.pos;
      rd.blanks();
      if (rd.number_next()) {
        m = rd.number();
        last = group::list_from;
      } else {
        last = group::list_all;
      }
      rd.close_bracket();
    } else if (rd.at() == ch::delta) {
      ++lc.pos;
      rd.blanks();
      if (!rd.number_next()) rd.fail();
      const uint32_t at = lc.pos;
      n = rd.number();
      if (n == 0) dfn1er(at, lc.out, w);
      rd.close_bracket();
      delete_line(n, w);
      w->defn_aux2 = line_number_step(n);
      w->defn_aux1 = dfn_number_add(n, w->defn_aux2);
      last = group::remove;
    } else if (rd.number_next()) {
      n = rd.number();
      rd.blanks();
      if (!rd.done() && rd.at() == ch::quad) {
        ++lc.pos;
        rd.blanks();
        if (rd.number_next()) {
          const uint32_t at = lc.pos;
          m = rd.number();
          if (m & 0xFFFF) dfn1er(at, lc.out, w);
          last = group::reedit;
        } else {
          last = group::list_one;
        }
      } else {
        last = group::position;
      }
      rd.close_bracket();
      if (last == group::position) {
        w->defn_aux1 = n;
        w->defn_aux2 = line_number_step(n);
      }
    } else {
      rd.fail();
    }
    rd.blanks();
  }

  // What follows the groups.
  const bool listing = last == group::list_all || last == group::list_from || last == group::list_one ||
                       last == group::reedit;
  bool closing = false;
  if (!rd.done() && (rd.at() == ch::del || rd.at() == ch::del_tilde)) {
    closing = true;
    for (uint32_t i = lc.pos + 1; i < lc.length; ++i)
      if (lc.text[i] != ch::blank && lc.text[i] != tab) dfn1er(i, lc.out, w);
  }
  // A definition to be locked may not be listed (the ⍫ is the tokeniser's
  // to take, so a refused group leaves the lock unasked).
  if (listing && ((w->defn_flags & dfl::locked) || (closing && rd.at() == ch::del_tilde))) rd.fail();
  const bool command = !rd.done() && rd.at() == ch::right_paren;
  if (!rd.done() && !closing && !command && last != group::position) rd.fail();
  if (executing(w) && last == group::reedit) return 6;  // ⍎ text cannot be edited on the screen

  switch (last) {
    case group::position:
      // The rest of the text is line n (a closing ∇ is the tokeniser's),
      // unless it is a system command.
      return command ? 8 : 5;
    case group::list_all:
    case group::list_from:
      list_from(last == group::list_all ? 0 : m, w);
      after_last(w);
      break;
    case group::list_one: {
      uint32_t line = 0;
      if (findl(line, n, w)) list_line(line, n, w);
      w->defn_aux1 = n;
      w->defn_aux2 = line_number_step(n);
      break;
    }
    case group::reedit: {
      uint32_t line = 0;
      w->defn_aux1 = n;
      w->defn_aux2 = line_number_step(n);
      if (!findl(line, n, w) || closing || command) break;
      // The empty token line is ended and given back before the listing:
      // the tokeniser finds none left to give back on answer 7.
      lexfup(lc, w);
      clrkil(w);
      sup_edit(dfn_line_whole(m), w);
      const uint8_t flags = w->out_flags;
      w->out_flags |= outb::no_fold;
      list_line(line, n, w);
      w->out_flags = flags;
      return 7;
    }
    case group::remove:
      break;
  }
  if (command) return 8;
  if (closing) return 5;  // the tokeniser closes the definition at the ∇
  return 6;
}

// --- Closing ----------------------------------------------------------------------------

int dfnend(ws* w) {
  set_indent_levels(w);
  timestamp_fn(w);
  const uint32_t hdr = header(w);
  if (hdr != 0 && (w->defn_flags & dfl::locked)) {
    *w->at(hdr + dfn::f_flags) |= dfn::locked;
    for (uint32_t line = hdr; line != 0; line = dfn_next(w, line))
      *w->at(line + dfn::f_flags) &= static_cast<uint8_t>(~(dfn::stop_mark | dfn::trace_mark));
  }
  const uint16_t f = w->defn_flags;
  bool damage = false;
  if (f & dfl::new_header) {
    damage = true;
    if (f & dfl::suspended) w->line_no = -1;
  } else if (f & dfl::suspended) {
    damage = hdr != 0 && labels_damaged(w);
  } else if (f & dfl::active) {
    damage = true;
  }
  if (damage) {
    if (!(w->state & st::copy_running)) {
      crlm(w);
      if ((w->exec_flags & exb::fixing_transfer) || (w->fix_flags & fxf::front_end_message))
        cdisp(ch::carriage_return, w);
      erprt(msg::simsgt, w);
    }
    clear_saved_lines(w->defn_aux3, w);
  }
  object_layer.adopt_class_method(w);  // a method of the class being defined
  ++context_of(w).definition_changes;
  w->state &= static_cast<uint16_t>(~st::defining);
  w->defn_flags = 0;
  return 6;
}

}  // namespace kova
