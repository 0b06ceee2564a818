// ⎕IC: functions, operators and variables of the workspace become the
// members of a new class, or of an existing one, and leave the workspace.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "objects/classes.h"
#include "functions/erase.h"
#include "functions/fix_definition.h"
#include "objects/object_functions.h"
#include "host/charset_codes.h"
#include "marshal/marshal.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"

namespace kova {

namespace {

constexpr const char* unit = "c_src/aplobj";
constexpr uint32_t least_free = 256;

uint8_t low7(uint8_t k) { return static_cast<uint8_t>(k & 0x7f); }
bool blank(uint8_t c) { return c == ch::blank || c == ch::tab; }

// The class name and the parent's name of the left argument.
struct class_spec {
  std::vector<uint8_t> name, parent;
};

class_spec read_class_spec(uint32_t left, ws* w) {
  if (arr_type(w, left) != ty::character) domner(w);
  const uint8_t* d = w->at(arr_data(w, left));
  const std::vector<uint8_t> text(d, d + arr_count(w, left));
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] == ch::blank) ++i;
  class_spec s;
  while (i < n && text[i] != ch::blank && text[i] != ch::colon) s.name.push_back(text[i++]);
  if (s.name.empty()) lener(w);
  if (i < n && text[i] == ch::colon) {
    ++i;
    while (i < n && text[i] == ch::blank) ++i;
    while (i < n && text[i] != ch::blank && text[i] != ch::colon) s.parent.push_back(text[i++]);
    for (; i < n; ++i)
      if (text[i] != ch::blank) domner(w);
  }
  if (s.name.size() > sym::max_name) s.name.resize(sym::max_name);
  if (s.parent.size() > sym::max_name) s.parent.resize(sym::max_name);
  return s;
}

// The one name a row holds, blanks around it allowed (cut to 30
// characters); empty when the row holds anything else.
std::vector<uint8_t> row_name(const uint8_t* text, uint32_t length) {
  uint32_t i = 0;
  while (i < length && blank(text[i])) ++i;
  std::vector<uint8_t> name;
  if (i == length || !is_letter(text[i])) return name;
  for (; i < length && !blank(text[i]); ++i) {
    if (!is_name_char(text[i])) return {};
    if (name.size() < sym::max_name) name.push_back(text[i]);
  }
  for (; i < length; ++i)
    if (!blank(text[i])) return {};
  return name;
}

// The names being moved hold one more use each while the class is built,
// so that no collection takes a name that has no other use; the uses go
// again when the build does not finish.
struct held_uses {
  ws* w;
  std::vector<uint32_t> entries;
  bool kept = false;
  void hold(uint32_t entry) {
    wr16(w->at(entry + sym::f_uses), static_cast<uint16_t>(sym_uses(w, entry) + 1));
    entries.push_back(entry);
  }
  ~held_uses() {
    if (!kept)
      for (uint32_t e : entries) clnuse_entry(e, w);
  }
};

// The member record for the taken name `entry` at `m`: the symbol's value
// moves into the class and the name is left without a value.
void take_member(uint32_t m, uint32_t entry, ws* w) {
  uint8_t* s = w->at(entry);
  const uint8_t kind = s[sym::f_kind];
  const uint32_t value = low7(kind) == sym::no_value ? 0 : rd32(s + sym::f_value);
  std::memset(w->at(m), 0, objrec::member_size);
  wr16(w->at(m + objrec::m_token), sym::token_of_entry(entry));
  *w->at(m + objrec::m_kind) = low7(kind);
  wr32(w->at(m + objrec::m_value), value);
  if (value != 0) {
    *w->at(value) = 0;
    set_owner(w, value, m + objrec::m_value, owner::word);
  }
  s = w->at(entry);
  wr32(s + sym::f_value, 0);
  s[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
  // A variable's value held a use of its name, which the member keeps now:
  // the use held for the build goes again.
  if (low7(kind) == sym::variable) wr16(s + sym::f_uses, static_cast<uint16_t>(sym_uses(w, entry) - 1));
}

void push_boolean_result(const std::vector<uint8_t>& bits, ws* w) {
  const uint32_t n = static_cast<uint32_t>(bits.size());
  uint8_t* p = oprslt_clean(static_cast<int32_t>(n), 4, ty::boolean, 0, w);
  wr32(p, n);
  std::vector<uint32_t> words((n + 31) / 32, 0);
  for (uint32_t i = 0; i < n; ++i)
    if (bits[i]) words[i / 32] |= 0x80000000u >> (i % 32);
  for (size_t i = 0; i < words.size(); ++i) wr32(p + 4 + 4 * i, words[i]);
}

}  // namespace

void sfic_dyadic(uint32_t left, uint32_t right, ws* w) {
  const name_rows rows = read_rows(right, w);
  const uint32_t row_count = arr_count(w, right) == 0 && arr_rank(w, right) < 2 ? 0 : rows.count;
  // Both arguments are read before the collection, which may move them.
  const class_spec spec = read_class_spec(left, w);
  force_gcol(w);

  uint32_t parent_number = 0;
  if (!spec.parent.empty()) {
    const uint32_t p = class_def_from_name(name_view(spec.parent.data(), spec.parent.size()), w);
    if (p == 0) domner(w);
    parent_number = rd32(w->at(p + objrec::number));
  }
  {
    const std::string text(spec.name.begin(), spec.name.end());
    if (check_valid_name_for_symbol(text.c_str(), 0) == 0) domner(w);
  }
  const name_view class_name(spec.name.data(), spec.name.size());
  uint32_t class_symbol = find_symbol(class_name, w);
  uint32_t existing = 0;  // the number of the class added to
  bool name_is_function = false;
  if (class_symbol != 0) {
    const uint8_t kind = low7(sym_kind(w, wsl::symtab + class_symbol));
    if (kind == sym::class_kind) {
      const uint32_t rec = class_def_from_symidx(class_symbol, w);
      if (rec == 0) domner(w);
      if (!spec.parent.empty() && rd32(w->at(rec + objrec::parent)) != parent_number) domner(w);
      existing = rd32(w->at(rec + objrec::number));
    } else if (kind <= sym::dyadic_fn) {
      name_is_function = true;
    } else if (kind != sym::no_value) {
      domner(w);
    }
  }

  // The names taken, in row order, and the members of an existing class
  // that they replace.
  std::vector<uint8_t> result(row_count, 0);
  std::vector<uint32_t> taken;  // symbol entries
  std::vector<uint16_t> replaced;  // tokens
  for (uint32_t r = 0; r < row_count; ++r) {
    const std::vector<uint8_t> name = row_name(rows.row(r), rows.width);
    if (name.empty()) continue;
    uint32_t offset = 0;
    const int code = symbol_offset(name_view(name.data(), name.size()), true, offset, w);
    if (code == 108) symtab_full(w);
    if (code != 0) continue;
    const uint32_t entry = wsl::symtab + offset;
    if (sym_uses(w, entry) == sym::max_uses) limit_error(w);
    if (std::find(taken.begin(), taken.end(), entry) != taken.end()) continue;
    const uint8_t kind = low7(sym_kind(w, entry));
    const bool method = kind <= sym::dyadic_fn || (kind >= sym::monadic_op_monadic && kind <= sym::dyadic_op_dyadic);
    const bool plain_variable = kind == sym::variable && !contains_object_reference(sym_value(w, entry), w);
    if (!method && kind != sym::no_value && !plain_variable) continue;
    result[r] = 1;
    if (int64_t{w->sp} - int64_t{w->heap_top} < least_free) xwsfll(w);
    if (existing != 0) {
      const uint32_t rec = class_record(existing, w);
      const uint32_t n = class_member_count(w, rec);
      const uint16_t token = sym::token_of_entry(entry);
      for (uint32_t i = 0; i < n; ++i)
        if (rd16(w->at(objrec::member(rec, i) + objrec::m_token)) == token) replaced.push_back(token);
    }
    taken.push_back(entry);
  }
  if (name_is_function &&
      std::find(taken.begin(), taken.end(), wsl::symtab + class_symbol) == taken.end())
    domner(w);

  held_uses held{w, {}};
  for (uint32_t e : taken) held.hold(e);
  const auto count = static_cast<uint32_t>(taken.size());

  if (existing != 0) {
    const uint32_t old_count = class_member_count(w, class_record(existing, w));
    const uint32_t total = count + old_count - static_cast<uint32_t>(replaced.size());
    const uint32_t b = heap_alloc(objrec::record_size(total), w);
    const uint32_t old = class_record(existing, w);
    if (old == 0 || !has_object_pool(w)) sup_syser(unit, 6031, w);
    std::memcpy(w->at(b + 8), w->at(old + 8), objrec::header_size - 8);
    *w->at(b + objrec::arch) = objrec::arch_apl;
    held.kept = true;
    for (uint32_t i = 0; i < count; ++i) take_member(objrec::member(b, i), taken[i], w);
    uint32_t next = count;
    std::vector<uint32_t> dropped;  // the replaced members' values, and their kinds
    std::vector<uint8_t> dropped_kinds;
    for (uint32_t i = 0; i < old_count; ++i) {
      const uint32_t m = objrec::member(old, i);
      const uint16_t token = rd16(w->at(m + objrec::m_token));
      if (std::find(replaced.begin(), replaced.end(), token) != replaced.end()) {
        dropped.push_back(rd32(w->at(m + objrec::m_value)));
        dropped_kinds.push_back(*w->at(m + objrec::m_kind));
        wr32(w->at(m + objrec::m_value), 0);
        continue;
      }
      if (next == total) sup_syser(unit, 6122, w);
      std::memcpy(w->at(objrec::member(b, next++)), w->at(m), objrec::member_size);
    }
    if (next != total) sup_syser(unit, 6122, w);
    wr32(w->at(b + objrec::members), total);
    stamp_class(b, w);
    replace_object_record(existing, b, w);
    for (size_t i = 0; i < dropped.size(); ++i) {
      if (dropped[i] != 0 && dropped_kinds[i] != mkind::no_value) erasfn(dropped[i], w);
      clnuse_entry(sym::entry_of_token(replaced[i]), w);
    }
    push_boolean_result(result, w);
    return;
  }

  // A new class: its record, the members, then the name.
  uint32_t holder = 0;
  const uint32_t number = new_class_record(count, parent_number, holder, w);
  held.kept = true;
  const uint32_t rec = class_record(number, w);
  for (uint32_t i = 0; i < count; ++i) take_member(objrec::member(rec, i), taken[i], w);
  wr32(w->at(rec + objrec::members), count);
  const int code = name_new_class(class_name, holder, number, w);
  if (code == 8) domner(w);
  if (code != 0) error(code, w);
  push_boolean_result(result, w);
}

}  // namespace kova
