// )ERASE, )GROUP, )GRP and )REPARENT.
#include "session/name_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/cmd_helpers.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "core/values.h"
#include "objects/classes.h"
#include "functions/definition_mode.h"
#include "eval/error_handler.h"
#include "functions/fix_definition.h"
#include "session/system_commands.h"
#include "eval/token_line.h"
#include "format/session_output.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

using name_text = std::vector<uint8_t>;

constexpr uint32_t group_field = 32;
constexpr uint32_t group_text = 12;  // a group block: flags, length, text length, then the text

// Kinds are compared without their top bit, so a flag kept there does not hide the kind.
uint8_t low7(uint8_t k) { return k & 0x7f; }
bool blank(uint8_t c) { return c == ch::blank || c == ch::tab; }

// The entry of a name (a workspace offset), or 0 when it is not in the table.
uint32_t lookup(const uint8_t* name, uint32_t length, ws* w) {
  if (length == 0) return 0;
  length = std::min(length, sym::max_name);
  std::memcpy(w->at(sym::scratch_name), name, length);
  uint32_t free_entry = 0, offset = 0;
  if (symfnd(free_entry, offset, length, w) != 0) return 0;
  return wsl::symtab + offset;
}

// The names of a list, split at blanks.
std::vector<name_text> split(const uint8_t* text, size_t length) {
  std::vector<name_text> names;
  size_t i = 0;
  while (i < length) {
    while (i < length && blank(text[i])) ++i;
    const size_t start = i;
    while (i < length && !blank(text[i])) ++i;
    if (i > start) names.emplace_back(text + start, text + i);
  }
  return names;
}

// CLASS.MEMBER: the position of the point (after the first character), or 0.
size_t point_at(const name_text& n) {
  for (size_t i = 1; i < n.size(); ++i)
    if (n[i] == ch::dot) return i;
  return 0;
}

// The class definition of the class named by the first `length` characters.
uint32_t class_def(const uint8_t* name, uint32_t length, ws* w) {
  const uint32_t e = lookup(name, length, w);
  if (e == 0 || low7(sym_kind(w, gtglbl(e, w) )) != sym::class_kind) return 0;
  return context_of(w).objects->class_def_from_symidx(sym::token_of_entry(e), w);
}

// --- Indirect names ---------------------------------------------------------------------------

// The list with every "(NAME)" replaced by the rows of the character
// variable NAME (each up to its first blank). False after a report.
bool expand_indirect(const uint8_t* text, size_t length, name_text& out, ws* w) {
  out.clear();
  size_t i = 0;
  while (i < length) {
    if (text[i] != ch::left_paren) {
      out.push_back(text[i++]);
      continue;
    }
    // The first right parenthesis closes the name, so parentheses do not nest.
    size_t close = i + 1;
    while (close < length && text[close] != ch::right_paren) ++close;
    if (close >= length) return c_incorrect(w), false;
    size_t from = i + 1, to = close;
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    // Empty parentheses look up a name of length 0, get entry 0 and so end as a value error.
    const uint32_t e = lookup(text + from, static_cast<uint32_t>(to - from), w);
    const uint32_t slot = e ? gtglbl(e, w) : 0;
    const uint8_t kind = slot ? low7(*w->at(slot + sym::f_kind)) : sym::no_value;
    int32_t code = 0;
    uint32_t b = 0;
    if (kind == sym::no_value) {
      code = err::value;
    } else if (kind != sym::variable) {
      code = err::domain;
    } else {
      b = rd32(w->at(slot + sym::f_value));
      // Type is tested before rank, so a numeric array of rank 3 is a domain error and not a rank
      // error.
      if (arr_type(w, b) != ty::character) code = err::domain;
      else if (arr_rank(w, b) > 2) code = err::rank;
    }
    if (code != 0) return display_error(code, w), false;
    const uint32_t rank = arr_rank(w, b);
    // A scalar is one row of one column and a vector is one row. A vector 'AB CD' therefore gives
    // only AB, as a row ends at its first blank.
    const uint32_t rows = rank == 2 ? arr_shape(w, b, 0) : 1;
    const uint32_t columns = rank == 0 ? 1 : arr_shape(w, b, rank - 1);
    const uint8_t* d = w->at(arr_data(w, b));
    for (uint32_t r = 0; r < rows; ++r) {
      const uint8_t* row = d + uint64_t{r} * columns;
      for (uint32_t c = 0; c < columns && row[c] != ch::blank; ++c) out.push_back(row[c]);
      out.push_back(ch::blank);
    }
    i = close + 1;
  }
  return true;
}

// --- Erasing ----------------------------------------------------------------------------------

struct erase_state {
  bool damage = false;
  bool definition_lost = false;
};

// Declared ahead because erase_members and erase_name call each other.
void erase_name(const name_text& n, bool in_group, erase_state& st, ws* w);

// The members of a group, erased one level deep; the group's text is emptied.
void erase_members(uint32_t block, erase_state& st, ws* w) {
  if (block == 0) return;
  const uint32_t length = rd32(w->at(block + 8));
  // The text is copied out before its length is zeroed and before a member goes, so the loop does
  // not depend on the block. The caller still has to release the block.
  const name_text text(w->at(block + group_text), w->at(block + group_text) + length);
  wr32(w->at(block + 8), 0);
  for (const name_text& m : split(text.data(), text.size())) erase_name(m, true, st, w);
}

// Unknown names and names without a value are passed over silently, since cerase_list has already
// reported them. That also makes a name given twice harmless: the second time it has no value.
void erase_name(const name_text& n, bool in_group, erase_state& st, ws* w) {
  const size_t point = point_at(n);
  const uint32_t e = lookup(n.data(), static_cast<uint32_t>(point ? point : n.size()), w);
  if (e == 0) return;
  const uint32_t slot = gtglbl(e, w);
  uint8_t* k = w->at(slot + sym::f_kind);
  const uint8_t kind = low7(*k);
  if (kind == sym::no_value) return;
  // Only the member goes; the class keeps its value and its entry.
  if (point) {
    if (kind != sym::class_kind) return;
    const uint32_t def = context_of(w).objects->class_def_from_symidx(sym::token_of_entry(e), w);
    // In CLASS.MEMBER the point is at 5, so the member starts at 6 and its length is 12 - 5 - 1 =
    // 6.
    const uint8_t* member = n.data() + point + 1;
    const uint32_t length = static_cast<uint32_t>(n.size() - point - 1);
    if (def != 0 && context_of(w).objects->class_has_member(def, member, length, w))
      context_of(w).objects->delete_class_member(def, member, length, w);
    return;
  }
  // The value is kept here and the slot emptied before anything is released. A group that lists
  // itself therefore finds no value when its members are erased, and the recursion ends. The
  // localised bit survives the change of kind.
  const uint32_t value = rd32(w->at(slot + sym::f_value));
  *k = static_cast<uint8_t>((*k & sym::localised) | sym::no_value);
  wr32(w->at(slot + sym::f_value), 0);
  if (kind == sym::class_kind || (kind >= sym::variable && kind <= sym::derived_10)) {
    if (kind == sym::group && !in_group) erase_members(value, st, w);
    // The definition is marked while its block still exists, before mgarb receives it.
    if (kind == sym::class_kind) mark_class_as_deleted(value, w);
    if (value != 0 && kind != sym::system_variable && kind != sym::quad_variable && kind != sym::quad_function)
      mgarb(value, w);
    // The entry is given up only when it is itself the slot that was emptied; when gtglbl led to
    // another slot, the entry is left alone.
    if (slot == e) clnuse_entry(e, w);
    return;
  }
  // A function or an operator: its frames on the state indicator lose their line.
  const uint16_t token = sym::token_of_entry(e);
  // The function is the current one, so the line number becomes -1 here; clear_saved_lines deals
  // with the frames saved below it.
  if (w->cur_fn_index == token && static_cast<int8_t>(w->frame_kind) >= 0) {
    w->line_no = -1;
    st.damage = true;
  }
  if (clear_saved_lines(token, w)) st.damage = true;
  // The function erased is the one open in definition mode. Only the flag is set here, and
  // cerase_list ends the definition.
  if ((w->state & st::defining) && w->defn_aux3 == token) st.definition_lost = true;
  erasfn(value, w);
}

// Found for the check: known, and with a meaning (a class member its class lists).
bool erasable(const name_text& n, ws* w) {
  const size_t point = point_at(n);
  if (point) {
    const uint32_t def = class_def(n.data(), static_cast<uint32_t>(point), w);
    return def != 0 && context_of(w).objects->class_has_member(def, n.data() + point + 1,
                                                                 static_cast<uint32_t>(n.size() - point - 1), w);
  }
  const uint32_t e = lookup(n.data(), static_cast<uint32_t>(n.size()), w);
  return e != 0 && low7(*w->at(gtglbl(e, w) + sym::f_kind)) != sym::no_value;
}

// --- Groups -----------------------------------------------------------------------------------

struct group_member {
  name_text name;
  size_t order;
};

std::vector<group_member> group_members(uint32_t block, ws* w) {
  std::vector<group_member> out;
  if (block == 0) return out;
  const uint32_t length = rd32(w->at(block + 8));
  for (name_text& m : split(w->at(block + group_text), length)) out.push_back({std::move(m), out.size()});
  return out;
}

}  // namespace

// Works in two passes: the first writes the names not found on one line, the second erases the
// rest, so a missing name does not stop the others. Attention is off during the first pass, and
// each way out of it sets attn_mode again.
int cerase_list(const command_line& cl, ws* w) {
  sup_attn(0, w);
  name_text list;
  if (!expand_indirect(cl.text, cl.text_length, list, w)) {
    sup_attn(static_cast<int16_t>(w->attn_mode), w);
    return 0;
  }
  const std::vector<name_text> names = split(list.data(), list.size());
  if (names.empty()) {
    sup_attn(static_cast<int16_t>(w->attn_mode), w);
    return c_incorrect(w);
  }
  bool written = false;
  for (const name_text& n : names) {
    // The check sees the workspace before any erasure, so a name given twice is not reported as
    // missing.
    if (erasable(n, w)) continue;
    if (!written) erprt(msg::notfdt, w);
    written = true;
    for (uint8_t c : n) cdisp(c, w);
    cdisp(ch::blank, w);
  }
  if (written) cdisp(ch::carriage_return, w);
  sup_attn(static_cast<int16_t>(w->attn_mode), w);

  erase_state st;
  for (const name_text& n : names) erase_name(n, false, st, w);
  if (st.definition_lost) {
    // The count records that a definition changed, and the defining state is dropped because its
    // function no longer exists.
    ++context_of(w).definition_changes;
    w->state &= static_cast<uint16_t>(~st::defining);
    w->defn_flags = 0;
  }
  if (st.damage) {
    w->state |= st::writing_error;
    crlm(w);
    erprt(msg::simsgt, w);
    w->state &= static_cast<uint16_t>(~st::writing_error);
  }
  return 0;
}

// The first name is the group and the others are its new members, which replace the old ones
// instead of joining them. An existing group is not touched until the list has been read and the
// new block obtained, so a refused command leaves it as it was.
int cgroup_list(const command_line& cl, ws* w) {
  gcol(w);
  uint32_t count = cl.text_length;
  const uint8_t* text = cl.text;
  uint8_t name[cmd::scratch_size];
  uint16_t length = 0;
  sysgnm(count, text, name, length);
  if (length == 0) return c_incorrect(w), 12;

  uint32_t e = lookup(name, length, w);
  bool made = false;
  if (e != 0) {
    const uint32_t slot = gtglbl(e, w);
    const uint8_t kind = low7(*w->at(slot + sym::f_kind));
    const bool taken = kind != sym::group && kind != sym::no_value;
    // A name in other use is refused. So is one without a value whose use count is at its maximum,
    // because the count is raised below and could not hold one more.
    if (taken || (kind == sym::no_value && sym_uses(w, e) == sym::max_uses)) {
      erprt(msg::ngniut, w);
      cdisp(ch::carriage_return, w);
      return 12;
    }
    // The use added here belongs to the group about to be made, which is why the failure paths
    // below call clnuse_entry while the kind is still no_value. An existing group goes on at the
    // slot that holds its value.
    if (kind == sym::no_value) wr16(w->at(e + sym::f_uses), static_cast<uint16_t>(sym_uses(w, e) + 1));
    else e = slot;
  } else {
    std::memcpy(w->at(sym::scratch_name), name, std::min<uint32_t>(length, sym::max_name));
    uint32_t free_entry = 0, offset = 0;
    symfnd(free_entry, offset, std::min<uint32_t>(length, sym::max_name), w);
    if (free_entry == 0) symtab_full(w);
    w->stack_mark = w->sp;
    offset = syment(free_entry, std::min<uint32_t>(length, sym::max_name), w);
    e = wsl::symtab + offset;
    wr16(w->at(e + sym::f_uses), 1);
    // Remembered for the failure paths, which must give up an entry that was made only for this
    // command.
    made = true;
    fxnms(w);
    gcol(w);
  }

  // The member fields, each name at most 32 characters, without repeats.
  std::vector<name_text> fields;
  while (true) {
    while (count > 0 && blank(*text)) ++text, --count;
    if (count == 0) break;
    uint8_t m[cmd::scratch_size];
    uint16_t n = 0;
    // sysgnm moves text and count past the name and returns the character that ended it. A name
    // ended by anything but a blank or tab makes the whole command incorrect.
    const uint8_t end = sysgnm(count, text, m, n);
    if (n == 0 || !blank(end)) {
      if (made || low7(sym_kind(w, e)) == sym::no_value) clnuse_entry(e, w);
      return c_incorrect(w), 12;
    }
    // Cut before the search for repeats, so names that differ only after the 32nd character count
    // as one. The first of them keeps its place.
    name_text f(m, m + std::min<uint32_t>(n, group_field));
    if (std::find(fields.begin(), fields.end(), f) == fields.end()) fields.push_back(std::move(f));
  }
  name_text packed;
  // Each name is followed by one blank, the form split reads back: A and BC pack to "A BC ", 5
  // bytes.
  for (const name_text& f : fields) {
    packed.insert(packed.end(), f.begin(), f.end());
    packed.push_back(ch::blank);
  }
  uint32_t block = 0;
  if (!fields.empty()) {
    try {
      // The size is rounded up to a multiple of 4: 12 + 5 = 17 bytes take 20.
      block = getspc(static_cast<uint32_t>((group_text + packed.size() + 3) & ~size_t{3}), w);
    } catch (const apl_error&) {
      if (made || low7(sym_kind(w, e)) == sym::no_value) clnuse_entry(e, w);
      display_error(err::ws_full, w);
      return 12;
    }
  }
  const uint8_t kind = low7(sym_kind(w, e));
  if (kind == sym::group) {
    const uint32_t old = sym_value(w, e);
    // The slot lets go of the old block before mgarb gets it, so it never points at released
    // space.
    wr32(w->at(e + sym::f_value), 0);
    if (old) mgarb(old, w);
  }
  uint8_t* k = w->at(e + sym::f_kind);
  if (fields.empty()) {
    // No members: the group goes.
    *k = static_cast<uint8_t>((*k & sym::localised) | sym::no_value);
    // A localised name keeps its entry; only its kind is emptied.
    if (!(*k & sym::localised)) clnuse_entry(e, w);
    return 0;
  }
  // The length counts the packed text alone, without header or rounding, so 5 in the example and
  // not 8.
  wr32(w->at(block + 8), static_cast<uint32_t>(packed.size()));
  std::memcpy(w->at(block + group_text), packed.data(), packed.size());
  wr32(w->at(e + sym::f_value), block);
  set_owner(w, block, e, owner::symbol);
  *k = static_cast<uint8_t>((*k & sym::localised) | sym::group);
  return 0;
}

// A name that is unknown or no group ends quietly with 0, without a message.
int cgrp_args(const command_line& cl, ws* w) {
  const uint32_t e = lookup(cl.name, cl.name_length, w);
  if (e == 0) return 0;
  const uint32_t slot = gtglbl(e, w);
  if (low7(*w->at(slot + sym::f_kind)) != sym::group) return 0;
  std::vector<group_member> members = group_members(rd32(w->at(slot + sym::f_value)), w);
  // Only first characters are compared, and the stable sort keeps the group's order among equals:
  // BX A BA lists as A BX BA.
  std::stable_sort(members.begin(), members.end(),
                   [](const group_member& a, const group_member& b) { return a.name[0] < b.name[0]; });
  const uint32_t width = get_qpw(w);
  uint32_t column = 0;
  for (const group_member& m : members) {
    // The field is always wider than the name, so at least one blank follows: 7 characters take 8
    // columns, 8 take 16.
    const uint32_t field = static_cast<uint32_t>((m.name.size() / 8 + 1) * 8);
    // A field at column 0 is written even if it is wider than the line, which avoids an empty line
    // before it. At width 30 three fields of 8 fit, and the fourth would reach 32 and starts a new
    // line.
    if (column != 0 && column + field > width) {
      cdisp(ch::carriage_return, w);
      column = 0;
    }
    for (uint8_t c : m.name) cdisp(c, w);
    for (size_t i = m.name.size(); i < field; ++i) cdisp(ch::blank, w);
    column += field;
  }
  cdisp(ch::carriage_return, w);
  return 0;
}

// Takes exactly two names, the class and then its new parent. A wrong count, a name that is no
// class and a refusal by reparent_class all give the same report; c_incorrect itself returns 0, so
// the comma supplies the 12.
int creparent_list(const command_line& cl, ws* w) {
  const std::vector<name_text> names = split(cl.text, cl.text_length);
  if (names.size() != 2) return c_incorrect(w), 12;
  const uint32_t def = class_def(names[0].data(), static_cast<uint32_t>(names[0].size()), w);
  const uint32_t parent = class_def(names[1].data(), static_cast<uint32_t>(names[1].size()), w);
  if (def == 0 || parent == 0 || !context_of(w).objects->reparent_class(def, parent, w)) return c_incorrect(w), 12;
  return 0;
}

}  // namespace kova
