// Class definition mode: the header, the property lines, methods, the close;
// and the canonical text of a class.
#include "objects/class_definition.h"
#include "functions/fix_definition.h"

#include <algorithm>
#include <cstring>

#include "core/attention.h"
#include "core/cursors.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/object_pool.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "objects/class_hooks.h"
#include "objects/classes.h"
#include "functions/erase.h"
#include "eval/error_handler.h"
#include "eval/tokeniser.h"
#include "eval/error_report.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "eval/execute.h"
#include "eval/state_indicator.h"
#include "eval/error_handler.h"
#include "eval/tokeniser.h"
#include "functions/transfer_form.h"
#include "format/line_listing.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"

namespace kova {

namespace {

constexpr const char* unit = "c_src/aplobj";

using ctoken = statement_token;

// The tokens of a token line's first statement, less a closing comment.
std::vector<ctoken> line_tokens(const ws* w, uint32_t line) {
  std::vector<ctoken> out;
  statement_tokens(w, line + dfn::f_segments, out);
  // Dropped here so that callers see an empty list for a line holding nothing but a comment.
  if (!out.empty() && out.back().code == tok::comment) out.pop_back();
  return out;
}

bool is_name(const ctoken& t) { return t.code == 0; }

// Copied out of the workspace, so the bytes stay good while later calls allocate or move blocks.
// The name has to fit the 32-byte buffer.
std::vector<uint8_t> token_name(uint16_t token, const ws* w) {
  uint8_t buf[32];
  uint32_t n = 0;
  entry_name(sym::entry_of_token(token), buf, n, w);
  return std::vector<uint8_t>(buf, buf + n);
}
name_view view(const std::vector<uint8_t>& v) { return name_view(v.data(), v.size()); }

// Messages go to the session only at immediate execution.
bool direct(const ws* w) {
  return (w->state & st::immediate) && !(w->state & (st::fixing | st::executing | st::quad_input));
}

void message(const std::vector<uint8_t>& text, ws* w) {
  // Outside immediate execution, as during a fix, nothing is shown; consider_class_defn_line then
  // tells of a refusal by its result alone.
  if (!direct(w)) return;
  crlm(w);
  for (uint8_t c : text) cdisp(c, w);
  cdisp(ch::carriage_return, w);
}
std::vector<uint8_t> internal(const char* ascii) {
  std::vector<uint8_t> t;
  for (const char* p = ascii; *p; ++p) t.push_back(fontin(static_cast<uint8_t>(*p)));
  return t;
}
void message(const char* ascii, ws* w) { message(internal(ascii), w); }

[[noreturn]] void header_refused(const char* text, ws* w) {
  // Control doesn't come back from here: open_class_definition relies on that, testing its
  // conditions in turn without returning.
  if (text) message(text, w);
  dfn1er(context_of(w).lex_length, 0, w);
}

// The class name of the open header: its label, else its first name.
uint16_t header_class(const ws* w, uint32_t line) {
  // In "B : A ; x {" the label B is the class; "A ; x {" has no label, so the first name is the
  // class. The result is 0 when the line has neither.
  if (const uint16_t label = dfn_label(w, line)) return label;
  for (const ctoken& t : line_tokens(w, line))
    if (is_name(t)) return t.name;
  return 0;
}

uint8_t base_kind(const ws* w, uint16_t token) { return sym_kind(w, sym::entry_of_token(token)) & 0x7f; }

// Sets a member's attributes in the class's own table.
void set_attributes(uint16_t cls, uint16_t member, uint8_t attributes, ws* w) {
  const std::vector<uint8_t> c = token_name(cls, w), m = token_name(member, w);
  std::vector<uint8_t> full = c;
  full.push_back(ch::dot);
  full.insert(full.end(), m.begin(), m.end());
  set_member_details(view(full), attributes, w);
}

// A fix of an existing class's text empties the class for the text to
// refill, keeping its old record aside, in a slot of its own that the new
// record's `old_record` word holds, until the fix ends. The number, the
// count, the name and the parent stay with the class: its instances and
// subclasses follow it.
void empty_class_for_fix(uint32_t number, ws* w) {
  hold_object_numbers hold(w);
  ensure_object_pool_space(1, w);
  const uint32_t b = heap_alloc(objrec::record_size(0), w);
  // Looked up after the allocation, which may have moved the old record.
  const uint32_t from = class_record(number, w);
  // Everything past the 8-byte block header starts at zero, so what isn't copied below begins
  // empty.
  std::memset(w->at(b + 8), 0, blk_length(w, b) - 8);
  for (uint32_t f : {objrec::ref_count, objrec::class_word, objrec::parent, objrec::class_name, objrec::serial_hi,
                     objrec::serial_lo})
    wr32(w->at(b + f), rd32(w->at(from + f)));
  *w->at(b + objrec::type) = objrec::class_def;
  *w->at(b + objrec::arch) = objrec::arch_apl;
  set_owner(w, b, 0, owner::pool_class);
  // The new record first gets a slot of its own and then trades places with the old one. With
  // class number 7 and slot 12, the new record starts at 12; after the swap 7 leads to the new
  // record and 12 to the old, so whatever refers to 7 follows the new text.
  const uint32_t kept = take_object_slot(b, w);
  swap_object_records(number, kept, w);
  // The references counted so far belong to the number and were copied to the new record; the old
  // one is held by old_record alone.
  wr32(w->at(from + objrec::ref_count), 1);
  wr32(w->at(b + objrec::old_record), kept);
  stamp_class(b, w);
}

// The end of a fix that refilled class record `rec`: the old record goes,
// or, when the fix failed, takes the class's number again and what the
// text made goes. True when the old record came back.
bool end_class_refill(uint32_t rec, bool failed, ws* w) {
  const uint32_t kept = rd32(w->at(rec + objrec::old_record));
  if (kept == 0) return false;
  // Cleared before the records are touched, so a second call can't free the same slot again.
  wr32(w->at(rec + objrec::old_record), 0);
  if (find_object_instance(kept, w) == 0) return false;
  if (failed) {
    // The number goes back to the old record, with the reference count as it stands now rather
    // than as it was when the fix began, since instances may have come or gone. The failed record
    // is left with a count of 1 for the release below.
    const uint32_t number = rd32(w->at(rec + objrec::number));
    swap_object_records(number, kept, w);
    const uint32_t old = find_object_instance(number, w);
    wr32(w->at(old + objrec::ref_count), rd32(w->at(rec + objrec::ref_count)));
    wr32(w->at(rec + objrec::ref_count), 1);
  }
  // `kept` names the loser either way: the old record after a success, the refilled one after the
  // swap of a failure.
  free_object_record(kept, w);
  return failed;
}

}  // namespace

// --- Opening ----------------------------------------------------------------------------

uint16_t open_class_definition(ws* w) {
  const uint32_t line = w->next_line;
  if (w->class_prompt != 0) header_refused("Already in class definition mode", w);
  if (w->state & st::defining) header_refused("Already in function definition mode", w);
  std::vector<ctoken> t = line_tokens(w, line);
  bool close_now = false;
  // A line ending in "{}" opens and closes the class at once; the braces are taken off so that
  // names and semicolons remain.
  if (!t.empty() && t.back().code == tok::right_brace) {
    close_now = true;
    t.pop_back();
  }
  if (t.empty() || t.back().code != tok::left_brace) header_refused("Expecting { or {} at end of line", w);
  t.pop_back();
  // Names from right to left, separated by semicolons.
  std::vector<uint16_t> names;
  // Takes a name, then expects a semicolon with something before it. "A ; x ; y" gives y, x, A; a
  // leading or doubled semicolon is refused.
  for (size_t i = t.size(); i > 0;) {
    const ctoken& n = t[--i];
    if (!is_name(n)) header_refused(nullptr, w);
    const uint8_t k = base_kind(w, n.name);
    if (k == sym::system_variable || k == sym::quad_variable || k == sym::quad_function)
      header_refused("System functions/variables not valid in class header", w);
    names.push_back(n.name);
    if (i == 0) break;
    if (t[--i].code != tok::semicolon || i == 0) header_refused(nullptr, w);
  }
  if (names.empty()) header_refused(nullptr, w);
  // Being collected last, this is the class itself, or the parent when the line has a label. The
  // other names are private members and aren't acted on until the class closes.
  const uint16_t leftmost = names.back();
  const uint16_t label = dfn_label(w, line);
  uint16_t cls = leftmost, parent = 0;
  if (label != 0) {
    cls = label;
    parent = leftmost;
    // A token times 8 is the symbol index that the lookup takes; build_class_text divides by 8 to
    // go back.
    if (class_def_from_symidx(8u * parent, w) == 0) header_refused("Parent class not valid", w);
  }
  const uint32_t entry = sym::entry_of_token(cls);
  const uint8_t kind = sym_kind(w, entry);
  const uint32_t existing = (kind & 0x7f) == sym::class_kind ? class_def_from_entry(entry, w) : 0;
  // Reopening a class may repeat its parent or leave it out, but naming a different one is
  // refused.
  if (existing != 0 && parent != 0) {
    const uint32_t p = class_def_from_symidx(8u * parent, w);
    if (rd32(w->at(existing + objrec::parent)) != rd32(w->at(p + objrec::number)))
      header_refused("Class already inherits from a different parent class", w);
  }
  // The last test before anything is created or emptied, so a header refused up to here leaves the
  // classes as they were.
  if (existing == 0 && kind != sym::no_value) header_refused("Name already in use", w);
  const std::vector<uint8_t> name = token_name(cls, w);
  const std::vector<uint8_t> parent_name = parent ? token_name(parent, w) : std::vector<uint8_t>{};
  // Four cases: during a fix an existing class is emptied for refilling; a new one is created in
  // either mode, with a flag telling a fix apart; and an existing one outside a fix is left as it
  // is, so the lines that follow add to it or change it.
  if ((w->state & st::fixing) && existing != 0) {
    end_class_refill(existing, false, w);  // a fix left unfinished keeps nothing
    empty_class_for_fix(rd32(w->at(existing + objrec::number)), w);
  } else if (w->state & st::fixing) {
    if (create_empty_class(view(name), view(parent_name), 0, true, w) != 0) header_refused(nullptr, w);
  } else if (existing == 0) {
    if (create_empty_class(view(name), view(parent_name), 0, false, w) != 0)
      header_refused("Could not create class", w);
  }
  // The mode: the header line is kept, owned by the header field.
  w->defn_flags = 0;
  // The header block passes from next_line to class_prompt. next_line is cleared and the block's
  // owner rewritten, so that one word refers to the block and the block points back to that word.
  const uint32_t hdr = w->next_line;
  w->next_line = 0;
  w->class_prompt = hdr;
  set_owner(w, hdr, offsetof(ws, class_prompt), owner::word);
  w->cur_class = cls;
  // Done last, because closing reads class_prompt to find the class and its private members.
  if (close_now) close_class_definition(w);
  return cls;
}

// --- Closing -----------------------------------------------------------------------------

void close_class_definition(ws* w, bool failed) {
  const uint32_t hdr = w->class_prompt;
  if (hdr == 0) {
    w->cur_class = 0;
    return;
  }
  const uint16_t cls = header_class(w, hdr);
  uint32_t rec = class_def_from_symidx(8u * cls, w);
  if (rec != 0 && end_class_refill(rec, failed, w)) rec = 0;  // the class is as it was
  if (rec != 0) {
    std::vector<ctoken> t = line_tokens(w, hdr);
    while (!t.empty() && !is_name(t.back())) t.pop_back();  // the braces
    // The first name, then ";name" groups: the private members.
    size_t first = 0;
    while (first < t.size() && !is_name(t[first])) ++first;
    // A header without a semicolon leaves the existing private marks alone. With one, the header's
    // list replaces them, which is why they are all cleared first.
    if (first + 1 < t.size() && t[first + 1].code == tok::semicolon) {
      const uint32_t n = class_member_count(w, rec);
      for (uint32_t i = 0; i < n; ++i) *w->at(objrec::member(rec, i) + objrec::m_flags) &= ~mattr::private_member;
      std::vector<uint8_t> missing = internal("Not found in class:");
      bool any = false;
      // Steps back over ";name" pairs: "A ; x ; y" has five tokens, so i = 5 takes y, i = 3 takes
      // x and i = 1 stops before A.
      for (size_t i = t.size(); i > first + 1; i -= 2) {
        if (!is_name(t[i - 1]) || t[i - 2].code != tok::semicolon) break;
        const uint16_t token = t[i - 1].name;
        bool found = false;
        for (uint32_t j = 0; j < n; ++j) {
          const uint32_t m = objrec::member(rec, j);
          if (rd16(w->at(m + objrec::m_token)) == token) {
            *w->at(m + objrec::m_flags) |= mattr::private_member;
            found = true;
            break;
          }
        }
        if (!found) {
          any = true;
          if (missing.size() < 472) {
            missing.push_back(ch::blank);
            const std::vector<uint8_t> nm = token_name(token, w);
            missing.insert(missing.end(), nm.begin(), nm.end());
          }
        }
      }
      if (any) message(missing, w);
    }
    stamp_class(rec, w);
  }
  w->class_prompt = 0;
  w->cur_class = 0;
  mgarb(hdr, w);
}

// --- The prompt ---------------------------------------------------------------------------

void print_class_definition_prompt(ws* w) {
  // Stays silent while a function is being defined inside the class, and in sessions without a
  // terminal. A class A prints "{A}:".
  if (w->class_prompt == 0 || (w->state & st::defining) || !context_of(w).terminal_session) return;
  if (w->state & (st::fixing | st::executing)) return;
  const std::vector<uint8_t> name = token_name(header_class(w, w->class_prompt), w);
  crlm(w);
  cdisp(ch::left_brace, w);
  for (uint8_t c : name) cdisp(c, w);
  cdisp(ch::right_brace, w);
  cdisp(ch::colon, w);
  cdisp(ch::carriage_return, w);
}

// --- Methods --------------------------------------------------------------------------------

void adopt_class_method(ws* w) {
  if (w->class_prompt == 0 || w->cur_class == 0) return;
  const uint32_t slot = w->defn_hdr;
  if (slot == 0) return;
  const uint32_t rec = class_def_from_symidx(8u * w->cur_class, w);
  const uint32_t value = rd32(w->at(slot + sym::f_value));
  uint8_t* k = w->at(slot + sym::f_kind);
  const uint8_t kind = *k & 0x7f;
  // The name's global function or variable, kept aside while the method
  // was built, is its value again at the end.
  const bool kept = w->fix_saved_kind != sym::no_value;
  if (rec == 0 || value == 0 || !dfn_kind_is_function(kind)) {
    // Nothing for the class to take.
    if (kept) {
      wr32(w->at(slot + sym::f_value), 0);
      erasfn(value, w);
      restore_saved(slot, w);
    }
    return;
  }
  const uint16_t token = w->defn_aux3;
  // The function leaves the name for the class; a failure leaves it named.
  wr32(w->at(slot + sym::f_value), 0);
  *k = static_cast<uint8_t>((*k & sym::localised) | sym::no_value);
  // The name has already let go of the function, so the class can take it over. On refusal there
  // are two ways out: with a saved global value the function is erased, as the name is needed for
  // that value; otherwise the function is put back under the name.
  const int code = set_class_method(rec, token, value, kind, w);
  if (code != 0 && kept) {
    // Refused, with the name's global value kept aside: the method goes.
    erasfn(value, w);
  } else if (code != 0) {
    // Refused before anything moved: the name keeps the function.
    const uint32_t v = value;
    // Fetched again rather than reusing `k`, since the call may have moved memory.
    uint8_t* k2 = w->at(slot + sym::f_kind);
    wr32(w->at(slot + sym::f_value), v);
    *k2 = static_cast<uint8_t>((*k2 & sym::localised) | kind);
    set_owner(w, v, slot, owner::symbol);
  }
  if (kept) restore_saved(slot, w);
}

// --- Lines ---------------------------------------------------------------------------------

namespace {


// Evaluates the expression text; the value (a new block owned by the stack
// entry whose value word is returned through `holder`) or a refusal text.
const char* evaluate_value(const std::vector<uint8_t>& text, uint32_t& holder, uint32_t bottom, ws* w) {
  holder = 0;
  // The text as the right argument, the call's other entries empty.
  const uint32_t word = create_temp(static_cast<uint32_t>(array_block_length(4, text.size())), w);
  {
    const uint32_t b = rd32(w->at(word));
    set_arr_header(w, b, ty::character, 4);
    wr32(w->at(b + arr::shape), static_cast<uint32_t>(text.size()));
    if (!text.empty()) std::memcpy(w->at(arr_data(w, b)), text.data(), text.size());
  }
  uint32_t slot = 0;
  push_fake(slot, w);
  push_fake(slot, w);
  const uint32_t traps = w->trap_word;
  w->trap_word |= trk::word(trk::class_line);
  const fixing_line_mark mark(w, false);  // the expression's own lines are ordinary ones
  quadec_monadic(rd32(w->at(word)), w);
  // The evaluator runs until the ⎕EC started for the line has given its result.
  if (w->state & st::executing) run_line(mode::call_result, w);
  w->trap_word = traps;
  // The stack grows downwards, so a result lies below `bottom`; otherwise the evaluation left
  // nothing and there is no value to read.
  if (w->sp >= bottom) sup_syser(unit, 1401, w);
  const stack top = read_entry(w, w->sp);
  const uint32_t b = top.value;
  if (b == 0 || arr_type(w, b) != ty::nested || arr_count(w, b) != 3) sup_syser(unit, 1402, w);
  const uint32_t data = arr_data(w, b);
  // ⎕EC gives three items: a return code, the event type and the value. They are found through
  // offsets from the start of the result, the code's at word 0 and the value's at word 2.
  const uint32_t i1 = b + rd32(w->at(data)), i3 = b + rd32(w->at(data + 8));
  const int32_t code = rdi32(w->at(arr_data(w, i1)));
  // 1 and 2 are the codes for an expression with a value; errors, branches and expressions without
  // a value have others.
  if (code != 1 && code != 2) return "Class defn error: Expression did not yield valid result";
  const uint32_t len = rd32(w->at(i3 + 4));
  // Compared as signed 64-bit numbers, so a heap top above the stack pointer gives a negative room
  // rather than a huge one.
  if (int64_t{len} > int64_t{w->sp} - int64_t{w->heap_top} + 4096) return "Class defn error: WS FULL";
  // Copied out before the allocation below, which may move the result. The first 8 bytes are left
  // out because the new block has a header of its own.
  const std::vector<uint8_t> copy(w->at(i3 + 8), w->at(i3 + len));
  holder = create_temp(len, w);
  const uint32_t v = rd32(w->at(holder));
  std::memcpy(w->at(v + 8), copy.data(), copy.size());
  inc_value_reference_counts(v, w);
  return nullptr;
}

}  // namespace

// Returns 4 when the line isn't for the class and stays where it was, 0 when it was taken or there
// was none, and 12 when it was refused.
int consider_class_defn_line(ws* w) {
  if ((w->state & st::executing) && !context_of(w).fixing_line) return 4;
  const uint32_t line = w->next_line;
  if (line == 0) return 0;
  std::vector<ctoken> t = line_tokens(w, line);
  if (t.empty()) {
    // A comment alone is a blank line: taken, and its token line given back.
    clrkil(w);
    return 0;
  }
  // A lone "}" ends the class; with a label in front it falls through and is refused for its
  // braces.
  if (t.size() == 1 && t[0].code == tok::right_brace && dfn_label(w, line) == 0) {
    clrkil(w);
    close_class_definition(w);
    return 0;
  }
  auto refuse = [w](const char* text) {
    message(text, w);
    clrkil(w);
    return 12;
  };
  // Braces around the whole line, as in "{x←1}", make the property class-wide; one brace without
  // the other is refused.
  const bool braces = t.front().code == tok::left_brace;
  if (braces != (t.back().code == tok::right_brace)) return refuse("Class defn error: Mis-matched curly braces");
  const size_t at = braces ? 1 : 0;
  const size_t end = braces ? t.size() - 1 : t.size();
  if (at >= end || !is_name(t[at])) return refuse("Class defn error: Expecting property name");
  const uint16_t member = t[at].name;
  {
    const uint8_t k = base_kind(w, member);
    const std::vector<uint8_t> nm = token_name(member, w);
    if (k == sym::system_variable || k == sym::quad_variable || k == sym::quad_function ||
        (!nm.empty() && nm[0] == ch::quad))
      return refuse("Class defn error: Invalid property name");
  }
  const uint16_t cls = w->cur_class;
  const std::vector<uint8_t> cls_name = token_name(cls, w), member_name = token_name(member, w);
  uint8_t attributes = braces ? mattr::class_wide : 0;
  if (at + 1 == end) {
    clrkil(w);
    if (set_named_class_property(view(cls_name), view(member_name), 0, w) != 0)
      return refuse("Class defn error: Error setting uninitialised property");
    set_attributes(cls, member, attributes, w);
    return 0;
  }
  if (t[at + 1].code != tok::assign) return refuse("Class defn error: Expecting assignment arrow after property name");
  if (at + 2 < end && t[at + 2].code == tok::assign) attributes |= mattr::read_only;
  // The line as text, made an expression: everything up to the arrows blanked.
  std::vector<uint8_t> text = line_text(line, w);
  clrkil(w);
  if (braces && !text.empty()) {
    const size_t open = std::find(text.begin(), text.end(), ch::left_brace) - text.begin();
    if (open < text.size()) text[open] = ch::blank;
    // With no "}" found the subtraction wraps to the largest size_t, and the test after it then
    // skips the cut.
    const size_t close = text.size() - 1 - (std::find(text.rbegin(), text.rend(), ch::right_brace) - text.rbegin());
    if (close < text.size()) text.resize(close);
  }
  {
    // Blanks everything up to and including the arrows rather than erasing it, so the expression
    // keeps its columns: "{x←←1 2}" has by now become " x←←1 2" and ends as four blanks and "1 2".
    const auto arrow = std::find(text.begin(), text.end(), ch::left_arrow);
    if (arrow == text.end()) return refuse("Class defn error: Expecting assignment arrow after property name");
    auto p = text.begin();
    for (; p != arrow; ++p) *p = ch::blank;
    *p++ = ch::blank;
    while (p != text.end() && *p == ch::blank) ++p;
    if (p != text.end() && *p == ch::left_arrow) *p = ch::blank;
  }
  // A level of its own for the evaluation.
  quadsu(w);
  const uint32_t bottom = w->sp;
  const char* refusal = nullptr;
  auto unwind = [&] {
    while (w->sp < bottom) {
      const stack e = read_entry(w, w->sp);
      if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
      w->sp += stack_entry_size;
    }
    quadus(w);
  };
  try {
    uint32_t holder = 0;
    refusal = evaluate_value(text, holder, bottom, w);
    if (refusal == nullptr) {
      const uint32_t v = rd32(w->at(holder));
      if (set_named_class_property(view(cls_name), view(member_name), v, w) != 0) {
        refusal = "Class defn error: Error assigning data to property";
      } else {
        // `holder` is the address of the value word, two bytes into the entry. Blanking the entry
        // keeps unwind from releasing the value that the class has taken.
        write_entry(w, holder - 2, stack{});  // the class owns the value now
        set_attributes(cls, member, attributes, w);
      }
    }
  } catch (...) {
    // The level has to go on this path too, or the stack would stay deeper than the caller left
    // it.
    unwind();
    throw;
  }
  unwind();
  if (refusal) {
    message(refusal, w);
    return 12;
  }
  return 0;
}

// --- The text form -----------------------------------------------------------------------------

namespace {

// An item of form 2: a line, or a method's lines as one item of its own.
struct class_text_item {
  std::vector<uint8_t> text;
  std::vector<std::vector<uint8_t>> lines;
  bool method = false;
};

struct class_text_items {
  std::vector<std::vector<uint8_t>> rows;  // forms 0 and 1: blank rows included, "}" last
  std::vector<class_text_item> items;      // form 2
};

class_text_items build_class_text(uint32_t entry, ws* w) {
  class_text_items out;
  const uint32_t rec = class_def_from_entry(entry, w);
  const uint16_t self = sym::token_of_entry(entry);
  std::vector<uint8_t> header = token_name(self, w);
  const uint32_t parent = class_record(rd32(w->at(rec + objrec::parent)), w);
  // A parent without a class name isn't written, so such a class has the plain header "A {";
  // otherwise it is "B : A {".
  if (parent != 0 && rd32(w->at(parent + objrec::class_name)) != 0) {
    for (uint8_t c : {ch::blank, ch::colon, ch::blank}) header.push_back(c);
    const std::vector<uint8_t> p = token_name(static_cast<uint16_t>(rd32(w->at(parent + objrec::class_name)) / 8), w);
    header.insert(header.end(), p.begin(), p.end());
  }
  uint32_t n = class_member_count(w, rec);
  bool first_private = true;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t m = objrec::member(rec, i);
    if (!(*w->at(m + objrec::m_flags) & mattr::private_member)) continue;
    // The growing header is held to the free room between heap and stack, less 256 bytes, and WS
    // FULL is raised beyond that.
    if (static_cast<int64_t>(header.size()) > int64_t{w->sp} - int64_t{w->heap_top} - 256) xwsfll(w);
    header.push_back(ch::semicolon);
    // One blank follows the first semicolon, so private members x and y give "A; x;y {".
    if (first_private) header.push_back(ch::blank);
    first_private = false;
    const std::vector<uint8_t> nm = token_name(rd16(w->at(m + objrec::m_token)), w);
    header.insert(header.end(), nm.begin(), nm.end());
  }
  header.push_back(ch::blank);
  header.push_back(ch::left_brace);
  out.rows.push_back(header);
  out.items.push_back({header, {}, false});
  auto add = [&](std::vector<uint8_t> row) {
    out.rows.push_back(row);
    out.items.push_back({std::move(row), {}, false});
  };
  // Properties with values, then those without, then the methods.
  bool any = false;
  // The member's address is worked out anew on each turn, because writing out a value may allocate
  // and move the record.
  for (uint32_t i = 0; i < class_member_count(w, rec); ++i) {
    const uint32_t m = objrec::member(rec, i);
    if (*w->at(m + objrec::m_kind) != mkind::property) continue;
    const uint8_t flags = *w->at(m + objrec::m_flags);
    std::vector<uint8_t> row;
    // Braces and a second arrow are the same marks that consider_class_defn_line reads, so the
    // text can be entered again: "{x←←5}" is class-wide and read-only.
    if (flags & mattr::class_wide) row.push_back(ch::left_brace);
    const std::vector<uint8_t> nm = token_name(rd16(w->at(m + objrec::m_token)), w);
    row.insert(row.end(), nm.begin(), nm.end());
    row.push_back(ch::left_arrow);
    if (flags & mattr::read_only) row.push_back(ch::left_arrow);
    tf_text value;
    tf_value_expression(value, rd32(w->at(m + objrec::m_value)), w);
    row.insert(row.end(), value.begin(), value.end());
    if (flags & mattr::class_wide) row.push_back(ch::right_brace);
    add(std::move(row));
    any = true;
  }
  if (any) out.rows.emplace_back();
  any = false;
  for (uint32_t i = 0; i < class_member_count(w, rec); ++i) {
    const uint32_t m = objrec::member(rec, i);
    if (*w->at(m + objrec::m_kind) != mkind::no_value) continue;
    const uint8_t flags = *w->at(m + objrec::m_flags);
    std::vector<uint8_t> row;
    if (flags & mattr::class_wide) row.push_back(ch::left_brace);
    const std::vector<uint8_t> nm = token_name(rd16(w->at(m + objrec::m_token)), w);
    row.insert(row.end(), nm.begin(), nm.end());
    if (flags & mattr::class_wide) row.push_back(ch::right_brace);
    add(std::move(row));
    any = true;
  }
  if (any) out.rows.emplace_back();
  for (uint32_t i = 0; i < class_member_count(w, rec); ++i) {
    const uint32_t m = objrec::member(rec, i);
    if (!mkind::is_method(*w->at(m + objrec::m_kind))) continue;
    const uint32_t fn = rd32(w->at(m + objrec::m_value));
    if (fn == 0) continue;
    std::vector<std::vector<uint8_t>> lines = function_lines(fn, w);
    if (lines.empty()) continue;
    // The rows enclose a method in ∇, before its first line and on a row of its own after the
    // last; the item keeps the bare lines.
    for (size_t j = 0; j < lines.size(); ++j) {
      std::vector<uint8_t> row = lines[j];
      if (j == 0) row.insert(row.begin(), ch::del);
      out.rows.push_back(row);
    }
    out.rows.push_back({ch::del});
    out.rows.emplace_back();
    out.items.push_back({{}, std::move(lines), true});
  }
  if (out.rows.size() >= 2 && out.rows.back().empty()) out.rows.pop_back();
  out.rows.push_back({ch::right_brace});
  out.items.push_back({{ch::right_brace}, {}, false});
  return out;
}

// Form 2: a vector of the items, each a character vector, a method a vector
// of its lines (as ⎕CR form 2 gives a function).
void push_class_items(const std::vector<class_text_item>& items, ws* w) {
  gcol(w);
  uint8_t* z = oprslt(static_cast<int32_t>(items.size()), 4, ty::nested, 0, w);
  wr32(z, static_cast<uint32_t>(items.size()));
  const uint32_t result = cursor_block(&w->rslt, w);
  w->eval_flags |= evb::nested_build;
  // Items are laid down after the result block, with nest_low moving up towards the stack; the 4
  // taken off here is added back when heap_top is set at the end.
  w->nest_low = w->heap_top - 4;
  w->nest_high = w->sp;
  auto no_room = [&] {
    // Leaves the build, moves heap_top past what was written and gives the partial result a length
    // that covers it, so the heap is in order when WS FULL is raised.
    w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
    w->heap_top = w->nest_low + 4;
    wr32(w->at(result + 4), w->nest_low - result);
    xwsfll(w);
  };
  // A character vector in the build; its offset from `within`.
  auto text = [&](const std::vector<uint8_t>& t, uint32_t within) {
    if (uint64_t{w->nest_low} + 256 + t.size() >= w->sp) no_room();
    const uint32_t n = static_cast<uint32_t>(t.size());
    uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
    const uint32_t item = cursor_block(&w->rslt, w);
    wr32(p, n);
    if (n) std::memcpy(p + 4, t.data(), n);
    // Items are addressed by their distance from the array that holds them: from `result` for a
    // plain line, from `sub` for a line of a method.
    return item - within;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].method) {
      const uint32_t at = text(items[i].text, result);
      wr32(w->at(arr_data(w, result) + 4 * i), at);
      continue;
    }
    const std::vector<std::vector<uint8_t>>& lines = items[i].lines;
    if (uint64_t{w->nest_low} + 256 + 4 * lines.size() >= w->sp) no_room();
    uint8_t* p = oprslt(static_cast<int32_t>(lines.size()), 4, ty::nested, 0, w);
    const uint32_t sub = cursor_block(&w->rslt, w);
    wr32(p, static_cast<uint32_t>(lines.size()));
    wr32(w->at(arr_data(w, result) + 4 * i), sub - result);
    for (size_t j = 0; j < lines.size(); ++j) {
      const uint32_t at = text(lines[j], sub);
      wr32(w->at(arr_data(w, sub) + 4 * j), at);
    }
    // Set after the lines are in place, so the method's block length takes them in.
    wr32(w->at(sub + 4), w->nest_low - sub);
  }
  w->eval_flags &= static_cast<uint8_t>(~evb::nested_build);
  w->heap_top = w->nest_low + 4;
  wr32(w->at(result + 4), w->nest_low - result);
}

bool class_text_hook(uint32_t entry, int mode, ws* w) { return sfcr_class(entry, mode, w); }

}  // namespace

void install_class_definition_hooks() {
  class_text = class_text_hook;
  install_class_hooks();
}

bool sfcr_class(uint32_t entry, int mode, ws* w) {
  if (mode == -2) {
    wr32(oprslt(0, 4, ty::character, 0, w), 0);
    return true;
  }
  force_gcol(w);
  if (class_def_from_entry(entry, w) == 0) return false;
  if (int64_t{w->sp} - int64_t{w->heap_top} < 316) xwsfll(w);
  const class_text_items t = build_class_text(entry, w);
  if (mode == 2) push_class_items(t.items, w);
  else push_text_lines(t.rows, mode, w);
  return true;
}

bool get_class_text_form(uint32_t entry, std::vector<uint8_t>& text, uint32_t& time, uint32_t& date, ws* w) {
  const uint32_t rec = class_def_from_entry(entry, w);
  if (rec == 0) return false;
  // Read before the text is built, while `rec` still holds: building may move the record.
  time = rd32(w->at(rec + objrec::time1));
  date = rd32(w->at(rec + objrec::time2));
  // The text is copied out of the workspace: nothing of it stays in a block.
  const class_text_items t = build_class_text(entry, w);
  text.clear();
  for (size_t i = 0; i < t.rows.size(); ++i) {
    if (i) text.push_back(ch::carriage_return);
    text.insert(text.end(), t.rows[i].begin(), t.rows[i].end());
  }
  return true;
}

}  // namespace kova
