// ⎕FX, ⎕EX and the fixing engine.
#include "functions/fix_definition.h"
#include "functions/overlays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "eval/layer_calls.h"
#include "functions/definition_mode.h"
#include "functions/erase.h"
#include "eval/eval_hooks.h"
#include "eval/tokeniser.h"
#include "format/line_listing.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/name_scan.h"
#include "sysfn/system_names.h"

namespace kova {

namespace {

// Turns text into definitions by feeding it line by line to the tokeniser, and erases lists of
// names. The ⎕FX functions and the front end's entry set the mode, lock and member class, gather
// the lines and call one engine. Its state lives in the workspace: the slot being defined, the
// flags, and the name's former value, which is kept aside until the outcome is known. Success
// releases that value and failure puts it back; after either, the fix state is cleared. ⎕EX copies
// its names out, looks each one up and sets a result bit for those erased.
constexpr const char* unit = "aplsfnex";
constexpr uint8_t tab = 137;

bool blank_line(const std::vector<uint8_t>& line) {
  // An empty line counts as blank too, since all_of holds when there are no elements.
  return std::all_of(line.begin(), line.end(), [](uint8_t c) { return c == ch::blank || c == tab; });
}

// A line of "}" alone, a comment aside: it closes an open class.
bool closing_brace(const std::vector<uint8_t>& line) {
  // Only the text before the first lamp matters, so a brace followed by a comment still closes the
  // class, while a brace followed by any other text does not.
  auto end = std::find(line.begin(), line.end(), ch::lamp);
  auto at = std::find_if(line.begin(), end, [](uint8_t c) { return c != ch::blank && c != tab; });
  if (at == end || *at != ch::right_brace) return false;
  return std::all_of(at + 1, end, [](uint8_t c) { return c == ch::blank || c == tab; });
}

void push_text(const uint8_t* text, uint32_t n, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  wr32(p, n);
  // An empty text may come with a null pointer, as from fix_failed, so the copy is skipped.
  if (n) std::memcpy(p + 4, text, n);
}

void push_name(uint16_t token, ws* w) {
  uint8_t* end;
  fmtnam(token, end, w);
  // The name is copied out of the output line before the column is reset and the result is
  // allocated.
  const std::vector<uint8_t> name(w->out_line, end);
  w->out_col = 0;
  push_text(name.data(), static_cast<uint32_t>(name.size()), w);
}

void push_integer(int32_t v, ws* w) { wri32(oprslt(1, 0, ty::integer, 0, w), v); }

void clear_fix_state(ws* w) {
  // Counted when a fix fails as well as when it succeeds, since both ways end here.
  ++context_of(w).definition_changes;
  w->state &= static_cast<uint16_t>(~(st::fixing | st::defining));
  w->defn_flags = 0;
  // This only blanks the words and frees nothing, so a value kept aside must have been released or
  // restored before.
  w->fix_saved_value = 0;
  w->fix_saved_kind = sym::no_value;
  w->fix_class = 0;
}

void release_saved(ws* w) {
  if (w->fix_saved_kind != sym::no_value) erasfn(w->fix_saved_value, w);
  w->fix_saved_value = 0;
  w->fix_saved_kind = sym::no_value;
}

// One line through the tokeniser in fix mode: true when it was taken.
bool fix_line(const std::vector<uint8_t>& line, ws* w) {
  int r = 0;
  try {
    // The mark lasts for the scope of the try block, so it is already gone when a handler runs.
    const fixing_line_mark mark(w, true);
    r = lexcal(line.data(), static_cast<uint32_t>(line.size()), w);
  } catch (const line_recovery&) {
    return false;
  } catch (const apl_error&) {
    clrkil(w);
    return false;
  }
  // Refused, or a line no definition takes (one after a class's closing
  // brace): the fix fails at this line.
  if (r != 0) return false;
  clrkil(w);
  return true;
}

uint32_t fix_failed(uint32_t pass, uint32_t counter, uint32_t& failing_line, int32_t& code, ws* w) {
  clrkil(w);
  if (w->fix_class != 0) {
    if (w->state & st::defining) {
      // A method left open: it goes, and so does its name's partial value.
      const uint32_t slot = w->defn_hdr;
      const uint32_t partial = rd32(w->at(slot + sym::f_value));
      // The slot is emptied before its blocks are freed, and only then does restore_saved write
      // the former value and kind into it.
      wr32(w->at(slot + sym::f_value), 0);
      erasfn(partial, w);
      restore_saved(slot, w);
    }
    object_layer.close_class_definition(w, true);
  } else if (w->state & st::defining) {
    // The partly built definition goes; the name gets back what it had.
    const uint32_t slot = w->defn_hdr;
    const uint32_t partial = rd32(w->at(slot + sym::f_value));
    wr32(w->at(slot + sym::f_value), 0);
    erasfn(partial, w);
    restore_saved(slot, w);
  }
  const uint8_t mode = w->fix_mode;
  clear_fix_state(w);
  if (mode == fixm::front_end) {
    code = 12;
    failing_line = counter;
    return pass;
  }
  // The line counter starts at 0, so the index origin is added: with ⎕IO 1, a failure at the third
  // line (counter 2) pushes 3.
  if (mode == fixm::quad_fx && !(w->fix_flags & fxf::transfer_execution))
    push_integer(get_qio(w) + static_cast<int32_t>(counter), w);
  else
    push_text(nullptr, 0, w);
  return 0;
}

// The lines of the right argument of ⎕FX.
fix_text argument_lines(uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, right);
  const uint32_t rank = arr_rank(w, right);
  if (type == ty::nested) {
    if (rank > 1) ranker(w);
    fix_text t;
    const uint8_t* block = w->at(right);
    const uint64_t n = rank == 0 ? 1 : arr_shape(w, right, 0);
    for (uint64_t i = 0; i < n; ++i) {
      const uint8_t* item = sub_item(block, i);
      // The rank comes multiplied by four, so 4 is a vector and 8 a matrix. Lines before the bad
      // item are kept: the engine still runs them, and an earlier failing line is reported in
      // preference to this one.
      if (sub_type(item) != ty::character || sub_rank4(item) > 4) {
        t.bad_line = i;
        break;
      }
      const uint64_t count = sub_count(item);
      const uint8_t* d = sub_data(item);
      t.lines.emplace_back(d, d + count);
    }
    return t;
  }
  if (type != ty::character) domner(w);
  if (rank == 0 || rank > 2) ranker(w);
  const uint8_t* d = w->at(arr_data(w, right));
  if (rank == 1) return lines_of_text(d, arr_shape(w, right, 0));
  return lines_of_matrix(d, arr_shape(w, right, 0), arr_shape(w, right, 1));
}

void sffx_common(uint32_t right, ws* w) {
  w->fix_mode = fixm::quad_fx;
  w->fix_member_class = 0;
  gcol(w);
  // The collection may move the argument, so its block is taken again from the right cursor. The
  // offset passed in serves only when the cursor has no block.
  const uint32_t r = cursor_block(&w->right, w);
  const fix_text text = argument_lines(r != 0 ? r : right, w);
  uint32_t failing = 0, entry = 0;
  int32_t code = 0;
  sfx_start(0, failing, code, text, entry, w);
}

}  // namespace

// The localised bit belongs to the slot and not to the saved kind, so it is read first and merged
// into whatever goes back. A restored value gets the slot as its owner in place of the saved-value
// word. With nothing kept aside, the name ends without a value.
void restore_saved(uint32_t slot, ws* w) {
  uint8_t* k = w->at(slot + sym::f_kind);
  const uint8_t localised = *k & sym::localised;
  if (w->fix_saved_kind != sym::no_value) {
    const uint32_t v = w->fix_saved_value;
    wr32(w->at(slot + sym::f_value), v);
    *k = static_cast<uint8_t>(localised | w->fix_saved_kind);
    if (v) set_owner(w, v, slot, owner::symbol);
  } else {
    wr32(w->at(slot + sym::f_value), 0);
    *k = static_cast<uint8_t>(localised | sym::no_value);
  }
  w->fix_saved_value = 0;
  w->fix_saved_kind = sym::no_value;
}

fix_text lines_of_text(const uint8_t* text, uint32_t length) {
  fix_text t;
  uint32_t start = 0;
  while (start < length) {
    uint32_t end = start;
    while (end < length && text[end] != ch::carriage_return) ++end;
    t.lines.emplace_back(text + start, text + end);
    // Skips the carriage return itself. AB, return, return, C gives three lines: AB, an empty one
    // and C.
    start = end + 1;
  }
  return t;
}

fix_text lines_of_matrix(const uint8_t* data, uint32_t rows, uint32_t columns) {
  fix_text t;
  if (columns != 0)
    for (uint32_t r = 0; r < rows; ++r) t.lines.emplace_back(data + uint64_t{r} * columns, data + uint64_t{r + 1} * columns);
  return t;
}

void erasfn(uint32_t block, ws* w) {
  for (uint32_t b = block; b != 0;) {
    const bool line = w->at(b)[1] & blk::token_line_bit;
    // Read before mgarb gives up the block. A block that is not a token line yields 0, so the walk
    // ends after it.
    const uint32_t next = line ? rd32(w->at(b + 8)) : 0;
    mgarb(b, w);
    b = next;
  }
}

// The loop does not know what it is building: the tokeniser opens the definition, and afterwards
// fix_class tells of a class and st::defining of a function still open. Failures up to the end of
// the definition return through fix_failed; a refused class member is dealt with in its own
// branch.
uint32_t sfx_start(uint32_t pass, uint32_t& failing_line, int32_t& code, const fix_text& text, uint32_t& entry,
                   ws* w) {
  w->state |= st::fixing;
  w->defn_flags |= dfl::del_seen;
  w->fix_class = 0;
  w->fix_saved_value = 0;
  w->fix_saved_kind = sym::no_value;
  if (text.lines.empty() || blank_line(text.lines[0])) return fix_failed(pass, 0, failing_line, code, w);
  uint32_t counter = 0;
  for (const auto& line : text.lines) {
    // Nothing may follow the brace that closes a class but blank lines: the
    // first other line fails the fix before the class is closed, so that
    // the class stays as it was.
    if (w->class_prompt != 0 && !(w->state & st::defining) && closing_brace(line)) {
      // The counter is still the index of the brace's own line, so the search starts one past it
      // and reports the line found.
      for (uint32_t after = counter + 1; after < text.lines.size(); ++after)
        if (!blank_line(text.lines[after])) return fix_failed(pass, after, failing_line, code, w);
    }
    if (!fix_line(line, w)) return fix_failed(pass, counter, failing_line, code, w);
    ++counter;
  }
  // By now the counter equals the number of lines taken, which is also the index of the item that
  // ended the list.
  if (text.bad_line != fix_text::none) return fix_failed(pass, counter, failing_line, code, w);

  if (w->fix_class != 0) {
    // Copied because clear_fix_state zeroes fix_class before the name is pushed.
    const uint16_t cls = w->fix_class;
    // The text ran out while a method was still open, so the class cannot be closed.
    if (w->state & st::defining) return fix_failed(pass, counter, failing_line, code, w);
    object_layer.close_class_definition(w, false);
    clear_fix_state(w);
    if (w->fix_mode == fixm::front_end) {
      code = 0;
      failing_line = 0;
    }
    // Pushed in front-end mode as well; fix_object takes the entry off the stack again.
    push_name(cls, w);
    return 0;
  }
  if (!(w->state & st::defining)) return fix_failed(pass, counter, failing_line, code, w);
  // The flag has to be set before dfnend ends the definition.
  if (w->fix_lock != 0) w->defn_flags |= dfl::locked;
  const uint32_t slot = w->defn_hdr;
  const uint16_t token = w->defn_aux3;
  try {
    dfnend(w);  // no room for the time stamp fails the fix
  } catch (const line_recovery&) {
    return fix_failed(pass, counter, failing_line, code, w);
  } catch (const apl_error&) {
    return fix_failed(pass, counter, failing_line, code, w);
  }
  entry = slot;
  w->fix_entry = slot;
  const uint8_t mode = w->fix_mode;
  if (mode == fixm::front_end && w->fix_member_class != 0) {
    // The function joins the class; the name keeps its global meaning.
    const uint32_t value = rd32(w->at(slot + sym::f_value));
    const uint8_t kind = static_cast<uint8_t>(*w->at(slot + sym::f_kind) & ~sym::localised);
    wr32(w->at(slot + sym::f_value), 0);
    // This has to come before the class check below: when a constructor is fixed into its own
    // class, the class itself was the value kept aside under this name.
    restore_saved(slot, w);
    const uint32_t cls = w->fix_member_class;
    // Between leaving the slot and joining the class, the function is owned by the saved-value
    // word, which restore_saved has just freed. It is read back from that word afterwards instead
    // of from the local copy, as the block may have moved.
    if (value) set_owner(w, value, offsetof(ws, fix_saved_value), owner::word);
    w->fix_saved_value = value;
    if ((sym_kind(w, wsl::symtab + cls) & ~sym::localised) != sym::class_kind) sup_syser(unit, 1202, w);
    const uint32_t rec = object_layer.class_def_from_symidx(cls, w);
    // The code stays 24 when the class has no definition record. Any refusal by set_class_method
    // is turned into 4, and the function is then freed because the class did not take it.
    code = 24;
    if (rec != 0) {
      const uint32_t v = w->fix_saved_value;
      w->fix_saved_value = 0;
      code = object_layer.set_class_method(rec, token, v, kind, w);
      if (code != 0) {
        code = 4;
        erasfn(v, w);
      }
    } else {
      erasfn(w->fix_saved_value, w);
    }
    failing_line = 0;
    w->fix_saved_value = 0;
    clear_fix_state(w);
    // The result is 0 even when the code is 24 or 4, so a caller has to look at the code.
    return 0;
  }
  // The old definition is freed before clear_fix_state blanks the word that leads to it.
  release_saved(w);
  clear_fix_state(w);
  if (mode == fixm::front_end) {
    code = 0;
    failing_line = 0;
    return 0;
  }
  push_name(token, w);
  return 0;
}

void sffx_monadic(uint32_t right, ws* w) {
  // Set on each entry, because the engine reads this word whichever way it was reached.
  w->fix_lock = 0;
  sffx_common(right, w);
}

void sffx_dyadic(uint32_t left, uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, left);
  // Checked before the length, so a left argument of two characters gives a domain error and not a
  // length error.
  if (type == ty::character) domner(w);
  const uint64_t n = arr_count(w, left);
  if (n != 1) {
    if (arr_rank(w, left) != 1) ranker(w);
    // Either a single element of any rank or a vector of four passes; of four, only the first is
    // used below.
    if (n != 4) lener(w);
  }
  const uint8_t* d = w->at(arr_data(w, left));
  double v = 0;
  switch (type) {
    // Booleans are packed from the top of each word, so the first element is bit 31.
    case ty::boolean: v = (rd32(d) >> 31) & 1; break;
    case ty::integer: v = rdi32(d); break;
    case ty::floating: v = rdf64(d); break;
    default: domner(w);
  }
  if (v != 0 && v != 1) domner(w);
  w->fix_lock = static_cast<int32_t>(v);
  sffx_common(right, w);
  w->fix_lock = 0;
}

int32_t sfexsb(uint32_t block, uint32_t& rows, uint32_t& columns, uint32_t& data, ws* w) {
  if (arr_type(w, block) != ty::character) domner(w);
  const uint32_t rank = arr_rank(w, block);
  if (rank > 2) ranker(w);
  rows = rank == 2 ? arr_shape(w, block, 0) : 1;
  columns = rank == 0 ? 1 : arr_shape(w, block, rank - 1);
  data = arr_data(w, block);
  return static_cast<int32_t>(4 * rank) - 4;
}

void sfex_monadic(uint32_t right, ws* w) {
  uint32_t rows = 0, columns = 0, data = 0;
  sfexsb(right, rows, columns, data, w);
  // The names are copied first: erasing may free the argument itself.
  const std::vector<uint8_t> names(w->at(data), w->at(data) + uint64_t{rows} * columns);
  uint8_t* z = oprslt(static_cast<int32_t>(rows), 4, ty::boolean, 0, w);
  wr32(z, rows);
  const uint32_t result = w->offset_of(z + 4);
  // One bit per name in whole 32-bit words: 33 names clear 8 bytes. Names that are not found or
  // not erased keep this 0.
  std::memset(z + 4, 0, 4 * ((uint64_t{rows} + 31) / 32));
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t slot = 0, entry = 0;
    int found = 0;
    if (sffn(names.data() + uint64_t{r} * columns, columns, slot, found, entry, w) != scan::found) continue;
    if (erase_object(entry, w) == 0) continue;
    uint8_t* word = w->at(result + 4 * (r / 32));
    // Rows count down from the top bit: row 0 is bit 31 of word 0, and row 33 is bit 30 of word 1.
    wr32(word, rd32(word) | uint32_t{1} << (31 - r % 32));
  }
}

int32_t fix_object(int32_t length, int32_t kind, uint32_t& failing_line, int32_t& code, uint32_t columns,
                   const char* name, uint32_t& entry, ws* w) {
  (void)columns;
  entry = 0;
  // The same offset that get_ws_buffer returns, so the heap top must not have changed since the
  // caller wrote the text there.
  const uint32_t buffer = w->heap_top + 16;
  if (kind == fixk::function || kind == fixk::class_text) {
    const uint32_t n = length > 0 ? static_cast<uint32_t>(length) : 0;
    // Copied out before anything is allocated, because the buffer lies in free space that a new
    // block may take.
    const fix_text text = lines_of_text(w->at(buffer), n);
    w->fix_mode = fixm::front_end;
    w->fix_lock = 0;
    w->fix_member_class = 0;
    // CLASS.MEMBER: the function joins the class.
    const char* dot = name ? std::strchr(name, '.') : nullptr;
    // A leading dot names no class. Then, or when the part before the dot is not a known class,
    // the member class stays 0 and the function is fixed under its own name.
    if (dot && dot != name) {
      std::vector<uint8_t> cls;
      for (const char* p = name; p < dot; ++p) cls.push_back(fontin(static_cast<uint8_t>(*p)));
      uint32_t slot = 0, e = 0;
      int found = 0;
      if (sffn(cls.data(), static_cast<uint32_t>(cls.size()), slot, found, e, w) == scan::found &&
          (sym_kind(w, e) & ~sym::localised) == sym::class_kind)
        w->fix_member_class = slot;
    }
    w->fix_flags |= fxf::front_end_message;
    // The stack grows downwards, so whatever the engine pushes lies below this mark and can be
    // taken off afterwards.
    const uint32_t sp = w->sp;
    uint32_t r = 0;
    try {
      r = sfx_start(12, failing_line, code, text, entry, w);
    } catch (...) {
      // The flag covers this one call, so it is also cleared before an exception passes on.
      w->fix_flags &= static_cast<uint8_t>(~fxf::front_end_message);
      throw;
    }
    w->fix_flags &= static_cast<uint8_t>(~fxf::front_end_message);
    // A class text leaves its name: the front end takes nothing from the stack.
    while (w->sp < sp) {
      const stack e = read_entry(w, w->sp);
      // A negative tag marks an entry that owns its block, so the block has to go with the entry.
      if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
      w->sp += stack_entry_size;
    }
    return static_cast<int32_t>(r);
  }
  if (kind == fixk::variable) {
    if (length <= 0) {
      code = 8;
      return 0;
    }
    const fix_text text = lines_of_text(w->at(buffer), static_cast<uint32_t>(length));
    std::vector<std::vector<uint8_t>> rows = text.lines;
    // Here a last carriage return does begin one more, empty row. A name followed by a single
    // return gives 1 row of 0 columns, and the name alone gives 0 rows.
    if (w->at(buffer)[length - 1] == ch::carriage_return) rows.emplace_back();
    std::vector<uint8_t> var = rows.empty() ? std::vector<uint8_t>{} : rows.front();
    if (!rows.empty()) rows.erase(rows.begin());
    while (!var.empty() && (var.back() == ch::blank || var.back() == tab)) var.pop_back();
    size_t lead = 0;
    while (lead < var.size() && (var[lead] == ch::blank || var[lead] == tab)) ++lead;
    var.erase(var.begin(), var.begin() + static_cast<std::ptrdiff_t>(lead));
    size_t width = 0;
    // The longest row sets the width and shorter ones are filled with blanks: AB and C become a 2
    // by 2 matrix with a blank after C.
    for (const auto& row : rows) width = std::max(width, row.size());
    const uint64_t cells = uint64_t{rows.size()} * width;
    // Tested on the 64-bit product, before the block length is narrowed to 32 bits.
    if (cells > 0x7FFFFFFF) {
      code = 4;
      return 0;
    }
    const uint32_t b = getspc(static_cast<uint32_t>(array_block_length(8, cells)), w);
    // The 8 is four times the rank of 2, and also the bytes that the two dimensions take ahead of
    // the characters.
    set_arr_header(w, b, ty::character, 8);
    wr32(w->at(b + arr::shape), static_cast<uint32_t>(rows.size()));
    wr32(w->at(b + arr::shape + 4), static_cast<uint32_t>(width));
    uint8_t* d = w->at(b + arr::shape + 8);
    for (size_t r = 0; r < rows.size(); ++r) {
      std::memset(d + r * width, ch::blank, width);
      if (!rows[r].empty()) std::memcpy(d + r * width, rows[r].data(), rows[r].size());
    }
    code = assign_var(static_cast<uint32_t>(var.size()), var.data(), b, w);
    // A failed assignment has not taken the block, so it is released here.
    if (code != 0) mgarb(b, w);
    failing_line = 0;
    return 0;
  }
  code = 12;
  failing_line = 0;
  return kind;
}

// ⎕FX and ⎕EX join the dispatch.
void install_definition_hooks() {
  // The entries go in by position, so their order must match the members of sf_definition.
  sf_definition = {sffx_monadic, sffx_dyadic, sfex_monadic, sfov_dyadic, q1421_monadic};
}

}  // namespace kova
