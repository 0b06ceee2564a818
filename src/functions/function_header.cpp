// Function headers, indentation levels and time stamps.
#include "functions/function_header.h"
#include "eval/layer_calls.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "commands/workspace_checks.h"
#include "core/error_table.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "functions/definition_mode.h"
#include "eval/error_report.h"
#include "eval/eval_hooks.h"
#include "eval/tokeniser.h"
#include "format/line_listing.h"
#include "format/session_output.h"
#include "host/charset_codes.h"
#include "sysfn/time_format.h"

namespace kova {

namespace {

constexpr const char* unit = "aplfdef";

using htoken = statement_token;

bool is_name(const htoken& t) { return t.code == 0; }

// Lines fixed from a text (⎕FX, the transfer form, the front end), not
// typed in a class definition.
bool fixing_text(const ws* w) { return (w->state & st::fixing) && w->class_prompt == 0; }

// A method header of the class being defined, on a name whose global value
// is a function or a variable of its own.
bool method_over_global(uint8_t kind, uint16_t name, const ws* w) {
  if (w->class_prompt == 0 || w->cur_class == 0 || name == w->cur_class) return false;
  return dfn_kind_is_function(kind) || kind == sym::variable || kind == sym::variable_4;
}

uint8_t base_kind(const ws* w, uint16_t token) {
  return sym_kind(w, sym::entry_of_token(token)) & static_cast<uint8_t>(~sym::localised);
}
bool quad_kind(uint8_t k) { return k == sym::quad_variable || k == sym::quad_function; }

// First token code of the statement at `field` (0 for a name or an empty
// statement).
uint8_t first_code(const ws* w, uint32_t field) {
  const uint32_t len = rd16(w->at(field));
  const uint32_t first = field + 3;
  uint32_t end = field + len;
  uint8_t code = 0;
  while (end > first) {
    const uint32_t start = skipsl(end, w);
    code = *w->at(end - 1);
    if (start >= end) break;
    end = start;
  }
  if (len <= 3) return 0;
  return (code & 1) ? code : 0;
}

// Keyword number of a one-byte token, or -1.
int keyword_of_token(uint8_t code) {
  if (code == 0 || (code & 1) == 0) return -1;
  return keyword_of_code(static_cast<uint32_t>(code >> 1));
}
bool opens(int k) { return k >= 0 && k <= 5; }
bool ends(int k) { return k == 8 || (k >= 15 && k <= 21); }
bool middle(int k) { return k == 6 || k == 7 || (k >= 9 && k <= 14); }

// The field of the last statement of a line.
uint32_t last_statement(const ws* w, uint32_t line) {
  uint32_t field = line + dfn::f_segments;
  for (;;) {
    const uint32_t len = rd16(w->at(field));
    const uint32_t next = field + len;
    if (len < 3 || rd16(w->at(next)) == 0) return field;
    field = next;
  }
}

// The caret of a header error: under the [ that ended the header, else
// after the text.
[[noreturn]] void header_error(ws* w) {
  ws_context& ctx = context_of(w);
  uint32_t pos = ctx.lex_length;
  if (w->defn_flags & dfl::header_bracket)
    for (uint32_t i = 0; i < ctx.lex_length; ++i)
      if (ctx.lex_text[i] == ch::left_bracket) {
        pos = i;
        break;
      }
  dfn1er(pos, 0, w);
}

}  // namespace

uint32_t read_header_names(const ws* w, uint32_t hdr, header_names& h) {
  h = header_names{};
  std::vector<htoken> t;
  statement_tokens(w, hdr + dfn::f_segments, t);
  size_t n = t.size();
  if (n > 0 && t[n - 1].code == tok::comment) --n;
  if (n == 0) return 1;
  // Locals: ";name" groups at the end.
  size_t part_end = n;
  while (part_end >= 2 && is_name(t[part_end - 1]) && t[part_end - 2].code == tok::semicolon) part_end -= 2;
  h.local_count = static_cast<uint16_t>((n - part_end) / 2);
  if (h.local_count) h.first_local = t[part_end + 1].start;
  for (size_t i = part_end; i < n; i += 2)
    if (quad_kind(base_kind(w, t[i + 1].name))) return static_cast<uint32_t>(i + 2);
  // Result.
  size_t i = 0;
  if (part_end >= 2 && t[1].code == tok::assign) {
    if (!is_name(t[0])) return 1;
    h.result = t[0].name;
    i = 2;
  }
  std::vector<uint16_t> names;
  bool paren = false;
  for (size_t k = i; k < part_end; ++k)
    if (t[k].code == tok::rparen) paren = true;
  if (!paren) {
    for (size_t k = i; k < part_end; ++k) {
      if (!is_name(t[k])) return static_cast<uint32_t>(k + 1);
      names.push_back(t[k].name);
    }
    if (names.empty() || names.size() > 3) return static_cast<uint32_t>(part_end + 1);
    if (names.size() == 1) h.name = names[0];
    if (names.size() == 2) h.name = names[0], h.right = names[1];
    if (names.size() == 3) h.left = names[0], h.name = names[1], h.right = names[2];
  } else {
    // [A] ( LO OP [RO] ) B
    size_t k = i;
    if (k < part_end && is_name(t[k])) h.left = t[k++].name;
    if (k >= part_end || t[k].code != tok::lparen) return static_cast<uint32_t>(k + 1);
    ++k;
    std::vector<uint16_t> inside;
    while (k < part_end && is_name(t[k])) inside.push_back(t[k++].name);
    if (k >= part_end || t[k].code != tok::rparen || inside.size() < 2 || inside.size() > 3)
      return static_cast<uint32_t>(k + 1);
    ++k;
    if (k >= part_end || !is_name(t[k])) return static_cast<uint32_t>(k + 1);
    h.right = t[k++].name;
    if (k != part_end) return static_cast<uint32_t>(k + 1);
    h.is_operator = true;
    h.left_operand = inside[0];
    h.name = inside[1];
    if (inside.size() == 3) h.right_operand = inside[2];
    names = {h.left, h.right, h.left_operand, h.name, h.right_operand};
  }
  for (uint16_t nm : {h.left, h.name, h.right, h.left_operand, h.right_operand}) {
    if (nm == 0) continue;
    const uint8_t k = base_kind(w, nm);
    if (k == sym::system_variable || quad_kind(k)) return 1;
  }
  if (h.result) {
    const uint8_t k = base_kind(w, h.result);
    if (k == sym::system_variable || quad_kind(k)) return 1;
  }
  return 0;
}

uint8_t header_kind(const header_names& h) {
  const unsigned args = (h.left ? 1 : 0) + (h.right ? 1 : 0);
  if (!h.is_operator) return static_cast<uint8_t>(args);
  const unsigned operands = h.right_operand ? 2 : 1;
  return static_cast<uint8_t>(8 + args + 2 * operands);
}

namespace {

// A saved header as a call reads it (the loader's check): a valid header of
// the kind its name has, and, for a function, its names at the places the
// call takes them from: the result and its arrow, the function part, then
// the ";name" groups.
bool saved_header_sound(const ws* w, uint32_t hdr, uint8_t kind) {
  header_names h;
  if (read_header_names(w, hdr, h) != 0 || header_kind(h) != (kind & 0x7f)) return false;
  // A call localises as many names as the count says: no more than there are.
  if (rd16(w->at(hdr + dfn::f_locals)) > h.local_count) return false;
  if (h.is_operator) return true;
  const uint16_t valence = dfn_valence_word(w, hdr);
  if ((valence & 0xff) != header_kind(h) || ((valence & dfn::has_result) != 0) != (h.result != 0)) return false;
  auto name_at = [&](uint32_t at) { return static_cast<uint16_t>(*w->at(at) << 8 | *w->at(at + 1)); };
  uint32_t p = hdr + dfn::f_segments + 3;
  if (h.result != 0) {
    if (name_at(p) != h.result) return false;
    p += 3;
  }
  for (uint16_t nm : {h.left, h.name, h.right}) {
    if (nm == 0) continue;
    if (name_at(p) != nm) return false;
    p += 2;
  }
  return h.local_count == 0 || h.first_local == p + 1;
}

}  // namespace

void install_saved_header_check() { wsfile::header_check = saved_header_sound; }

uint32_t get_header_handle(ws* w) { return w->defn_hdr + sym::f_value; }

// --- Checking and fixing the header ---------------------------------------------------------

void dfnhfx(ws* w) {
  const uint32_t hdr = w->next_line;
  if (hdr == 0) sup_syser(unit, 100, w);
  *w->at(hdr + dfn::f_flags) |= dfn::header_mark;
  // One statement, no label.
  const uint32_t seg = hdr + dfn::f_segments;
  const uint32_t seg_len = rd16(w->at(seg));
  if (seg_len < 3 || rd16(w->at(seg + seg_len)) != 0) header_error(w);
  {
    std::vector<htoken> t;
    statement_tokens(w, seg, t);
    const size_t n = t.size();
    size_t last = n;
    if (last > 0 && t[last - 1].code == tok::comment) --last;
    if (last > 0 && (t[last - 1].code == tok::left_brace || t[last - 1].code == tok::right_brace)) {
      // A class header: the class definition takes the line.
      const bool fixing = fixing_text(w);
      const uint16_t cls = object_layer.open_class_definition(w);
      if (fixing) w->fix_class = cls;
      return;
    }
  }
  if (dfn_label(w, hdr) != 0) header_error(w);
  header_names h;
  if (read_header_names(w, hdr, h) != 0) header_error(w);

  const uint32_t entry = sym::entry_of_token(h.name);
  const bool defining = w->state & st::defining;
  const bool bare = !h.result && !h.left && !h.right && !h.is_operator && h.local_count == 0;

  // The state indicator: the function suspended at the top, or active below.
  if (h.name == w->cur_fn_index && static_cast<int8_t>(w->frame_kind) >= 0) w->defn_flags |= dfl::suspended;
  {
    bool found = false, pendent = false;
    si_frames_of(h.name, w, [&](uint32_t frame) {
      found = true;
      if (!(rd16(w->at(frame + sif::state)) & st::immediate)) pendent = true;
    });
    if (found) w->defn_flags |= dfl::active;
    if (pendent && !(w->state & st::copy_running)) header_error(w);
  }

  if (!defining) {
    // A method of the class being defined starts with nothing kept aside
    // (outside a fix the words hold whatever was left there).
    if (w->class_prompt != 0 && w->cur_class != 0) {
      w->fix_saved_value = 0;
      w->fix_saved_kind = sym::no_value;
    }
    const uint32_t slot = gtglbl(entry, w);
    const uint8_t kind = *w->at(slot + sym::f_kind) & static_cast<uint8_t>(~sym::localised);
    if (kind == sym::no_value) {
      if (w->defn_flags & dfl::header_bracket) header_error(w);
      w->defn_hdr = slot;
      w->defn_aux3 = h.name;
    } else if (((dfn_kind_is_function(kind) ||
                 (kind == sym::class_kind && w->fix_member_class != 0 && slot == wsl::symtab + w->fix_member_class)) &&
                fixing_text(w)) ||
               method_over_global(kind, h.name, w)) {
      // (A constructor fixed from the front end into its class names the class: the class
      // is kept aside the same way and is the name's value again when the fix ends.)
      // A text being fixed replaces the definition; the old one is kept
      // aside (owned by the saved-value word) until the fix ends. A method
      // of the class being defined keeps the name's global function or
      // variable aside until the class has taken the method.
      const uint32_t old = rd32(w->at(slot + sym::f_value));
      w->fix_saved_value = old;
      w->fix_saved_kind = kind;
      if (old) set_owner(w, old, offsetof(ws, fix_saved_value), owner::word);
      wr32(w->at(slot + sym::f_value), 0);
      uint8_t* k = w->at(slot + sym::f_kind);
      *k = static_cast<uint8_t>((*k & sym::localised) | sym::no_value);
      w->defn_hdr = slot;
      w->defn_aux3 = h.name;
    } else if (kind == sym::class_kind && w->class_prompt != 0 && h.name == w->cur_class) {
      // The constructor of the open class: it is built aside and becomes
      // the class's member when it is closed.
      const uint32_t aside = object_layer.constructor_editing_slot(w);
      if (aside == 0) header_error(w);
      w->defn_hdr = aside;
      w->defn_aux3 = h.name;
    } else if (dfn_kind_is_function(kind)) {
      const uint32_t old = rd32(w->at(slot + sym::f_value));
      if (!bare || dfn_locked(w, old)) header_error(w);
      w->defn_hdr = slot;
      w->defn_aux3 = h.name;
      clrkil(w);
      const bool close_now = w->defn_flags & dfl::closed;
      w->state |= st::defining;
      // Renumber the lines 1, 2, 3 ...; the next is one past the last.
      uint32_t n = 0;
      for (uint32_t line = dfn_first_line(w, old); line != 0; line = dfn_next(w, line))
        wr32(w->at(line + dfn::f_number), dfn_line_number(++n));
      w->defn_aux1 = dfn_line_number(n + 1);
      w->defn_aux2 = dfn::line_one;
      if (close_now) dfnend(w);
      return;
    } else {
      header_error(w);
    }
  } else {
    // A new header as line [0] of the function being edited.
    const uint32_t old_slot = w->defn_hdr;
    if (w->defn_flags & dfl::suspended) w->defn_flags |= dfl::new_header;
    uint32_t slot = old_slot;
    if (h.name != w->defn_aux3) {
      slot = gtglbl(entry, w);
      const uint8_t kind = *w->at(slot + sym::f_kind) & static_cast<uint8_t>(~sym::localised);
      if (kind != sym::no_value) header_error(w);
    }
    const uint32_t old = rd32(w->at(old_slot + sym::f_value));
    const uint32_t first = old ? dfn_first_line(w, old) : 0;
    // The lines move to the new header.
    wr32(w->at(hdr + dfn::f_next), first);
    if (first) set_owner(w, first, hdr, owner::block);
    // The old name is left without a value before its header goes: freeing
    // the header may take the name's last use and clear its entry.
    wr32(w->at(old_slot + sym::f_value), 0);
    if (slot != old_slot) {
      uint8_t* k = w->at(old_slot + sym::f_kind);
      *k = static_cast<uint8_t>((*k & sym::localised) | sym::no_value);
    }
    if (old) {
      wr32(w->at(old + dfn::f_next), 0);
      mgarb(old, w);
    }
    w->defn_hdr = slot;
    w->defn_aux3 = h.name;
  }

  // Install the header.
  const uint32_t slot = w->defn_hdr;
  wr32(w->at(slot + sym::f_value), hdr);
  uint8_t* k = w->at(slot + sym::f_kind);
  *k = static_cast<uint8_t>((*k & sym::localised) | header_kind(h));
  const uint16_t valence = static_cast<uint16_t>((h.left ? 1 : 0) + (h.right ? 1 : 0) + (h.result ? dfn::has_result : 0));
  wr16(w->at(hdr + dfn::f_valence), valence);
  wr16(w->at(hdr + dfn::f_locals), h.local_count);
  set_owner(w, hdr, slot, owner::symbol);
  w->next_line = 0;

  const bool was_defining = w->state & st::defining;
  w->state |= st::defining;
  w->defn_aux1 = dfn::line_one;
  w->defn_aux2 = dfn::line_one;
  if (!was_defining) {
    uint32_t n = 0;
    for (uint32_t line = dfn_first_line(w, hdr); line != 0; line = dfn_next(w, line))
      wr32(w->at(line + dfn::f_number), dfn_line_number(++n));
    w->defn_aux1 = dfn_line_number(n + 1);
  }
  if (w->defn_flags & dfl::closed) dfnend(w);
}

// --- Indentation --------------------------------------------------------------------------

int sc_check_single_line(uint32_t line, ws* w) {
  uint8_t* f = w->at(line + dfn::f_flags);
  const int first = keyword_of_token(first_code(w, line + dfn::f_segments));
  const int last = keyword_of_token(first_code(w, last_statement(w, line)));
  if (opens(first) && ends(last) && last_statement(w, line) != line + dfn::f_segments) {
    *f |= dfn::single_line;
    return 1;
  }
  *f &= static_cast<uint8_t>(~dfn::single_line);
  return 0;
}

void set_indent_levels(ws* w) {
  const uint32_t hdr = rd32(w->at(get_header_handle(w)));
  if (hdr == 0) return;
  int running = 0, deepest = -1;
  for (uint32_t line = dfn_first_line(w, hdr); line != 0; line = dfn_next(w, line)) {
    int level = running;
    const int k = keyword_of_token(first_code(w, line + dfn::f_segments));
    const bool single = sc_check_single_line(line, w) != 0;
    if (opens(k)) {
      if (!single) {
        ++running;
        if (running > deepest) deepest = running;
      }
    } else if (ends(k)) {
      if (running > 0) --running;
      level = running;
    } else if (middle(k)) {
      level = running > 0 ? running - 1 : 0;
    }
    wr16(w->at(line + dfn::f_level), static_cast<uint16_t>(level));
  }
  wr16(w->at(hdr + dfn::f_level), static_cast<uint16_t>(static_cast<int16_t>(deepest)));
  *w->at(hdr + dfn::f_flags) |= dfn::header_mark;
}

// --- Time stamps --------------------------------------------------------------------------

uint32_t stamp_clock(uint32_t& date) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  date = static_cast<uint32_t>((t.tm_mon + 1) * 10000 + t.tm_mday * 100 + (t.tm_year + 1900 - 2000));
  return static_cast<uint32_t>(((t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec) * 1000);
}

void timestamp_fn(ws* w) {
  const uint32_t handle = get_header_handle(w);
  for (;;) {
    const uint32_t hdr = rd32(w->at(handle));
    if (hdr == 0) return;
    const uint32_t at = dfn_stamp_offset(w, hdr);
    const uint32_t length = blk_length(w, hdr);
    if (length >= at + 8) {
      uint32_t date = 0;
      const uint32_t time = stamp_clock(date);
      wr32(w->at(hdr + at), time);
      wr32(w->at(hdr + at + 4), date);
      return;
    }
    // A block 8 bytes longer (the allocation may move the old one).
    uint32_t fresh = 0;
    try {
      fresh = getspc(length, w);
    } catch (const apl_error&) {
      // Reported as every error of the editor is: with the caret, the
      // definition still open.
      xwsfll(context_of(w).lex_length, 0, w);
    }
    const uint32_t old = rd32(w->at(handle));
    const uint32_t old_length = blk_length(w, old);
    uint8_t* n = w->at(fresh);
    const uint32_t new_length = blk_length(w, fresh);
    n[1] = *w->at(old + 1);
    wr16(n + 2, rd16(w->at(old + 2)));
    std::memcpy(n + 8, w->at(old + 8), old_length - 8);
    std::memset(n + old_length, 0, new_length - old_length);
    const uint32_t first = dfn_first_line(w, old);
    if (first) set_owner(w, first, fresh, owner::block);
    wr32(w->at(handle), fresh);
    set_owner(w, fresh, handle - sym::f_value, owner::symbol);
    *w->at(old + 1) &= static_cast<uint8_t>(~blk::token_line_bit);
    ++context_of(w).definition_changes;
    mgarb(old, w);
  }
}

bool get_timestamp(uint32_t& time, uint32_t& date, uint32_t hdr, const ws* w) {
  if (!dfn_has_stamp(w, hdr)) return true;
  const uint32_t at = dfn_stamp_offset(w, hdr);
  time = rd32(w->at(hdr + at));
  date = rd32(w->at(hdr + at + 4));
  return false;
}

void print_timestamp(uint32_t time, uint32_t date, ws* w) {
  w->save_time = time;
  w->save_date = date;
  cdisp(ch::blank, w);
  cdisp(ch::blank, w);
  fmttd(w);
}

}  // namespace kova
