// The name listings.
#include "session/name_listings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/cmd_helpers.h"
#include "core/heap.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "functions/definition_mode.h"
#include "session/system_commands.h"
#include "format/session_output.h"
#include "host/charset_codes.h"
#include "sysfn/sort.h"

namespace kova {

namespace {

constexpr uint8_t digit(char c) { return static_cast<uint8_t>(ich::digit_0 + (c - '0')); }
constexpr uint32_t room_margin = 100;
// The widest name with its suffix: 30 characters, "." and the class.
constexpr uint32_t field_max = sym::max_name + 2;

// The first letters in listing order: A to Z, ∆, a to z, ⍙.
constexpr uint8_t letter_at(uint32_t i) {
  return static_cast<uint8_t>(i < 27 ? ich::capital_a + i : ich::small_a + (i - 27));
}
constexpr uint32_t letters = 54;

// The field a name takes: its length rounded up to the next multiple of 8
// greater than it.
constexpr uint32_t field_width(uint32_t length) { return (length / 8 + 1) * 8; }

// Writes fields, ending the line before one that would pass ⎕PW.
struct field_writer {
  ws* w;
  uint32_t width = get_qpw(w);
  uint32_t column = 0;
  bool any = false;

  void put(const uint8_t* name, uint32_t length) {
    const uint32_t f = field_width(length);
    if (column != 0 && column + f > width) end_line();
    for (uint32_t i = 0; i < f; ++i) cdisp(i < length ? name[i] : ch::blank, w);
    column += f;
    any = true;
  }
  void end_line() {
    cdisp(ch::carriage_return, w);
    column = 0;
  }
};

// One user slot as a listing sees it: its name (with the class suffix when
// every class is listed) when it is listed, else a length of 0.
uint32_t listed_name(uint32_t entry, uint8_t wanted, const name_range& range, uint8_t* out, ws* w) {
  const uint32_t length = sym_length(w, entry);
  if (length == 0) return 0;
  const uint8_t kind = *w->at(gtglbl(entry, w) + sym::f_kind);
  if (kind & sym::localised) return 0;
  const uint8_t cls = _type_codes[kind & 31];
  if (cls == 0 || (wanted != 0 && cls != wanted)) return 0;
  const uint32_t n = std::min<uint32_t>(length, sym::max_name);
  const uint32_t name = sym_name(w, entry);
  if (n <= 3)
    for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(name >> (16 - 8 * i));
  else
    std::memcpy(out, w->at(name + 8), n);
  if (!in_range(range, out, n)) return 0;
  if (wanted != 0) return n;
  out[n] = ch::dot;
  out[n + 1] = cls;
  return n + 2;
}

// Without room for the sorted table: for each first letter, the slots in
// table order.
void list_unsorted(uint8_t wanted, const name_range& range, ws* w) {
  field_writer fw{w};
  uint8_t name[field_max];
  for (uint32_t l = 0; l < letters; ++l) {
    uint32_t e = wsl::user_symtab;
    for (uint32_t i = 0; i < w->sym_count; ++i, e += sym::entry_size) {
      const uint32_t n = listed_name(e, wanted, range, name, w);
      if (n != 0 && name[0] == letter_at(l)) fw.put(name, n);
    }
  }
  if (fw.any) fw.end_line();
}

}  // namespace

const uint8_t _type_codes[32] = {
    digit('3'), digit('3'), digit('3'),                          // defined functions
    digit('2'), 0, 0, 0, digit('2'),                             // variable, shared variable
    digit('5'), 0, 0,                                            // group
    digit('4'), digit('4'), digit('4'), digit('4'),              // defined operators
    0, digit('9'),                                               // no value, class
};

bool in_range(const name_range& range, const uint8_t* name, uint32_t length) {
  if (range.first_length == 0) return true;
  uint8_t padded[30];
  std::memset(padded, ch::blank, sizeof padded);
  std::memcpy(padded, name, std::min<uint32_t>(length, sizeof padded));
  const uint16_t over = static_cast<uint16_t>(std::max<uint32_t>(std::min<uint32_t>(length, 30), range.first_length));
  if (!compare_strings(over, padded, range.first, nullptr)) return false;
  if (range.last_length == 0) return true;
  uint8_t greater = 0;
  compare_strings(range.last_length, padded, range.last, &greater);
  return !greater;
}

int get_first_last(name_range& range, const uint8_t* text, uint32_t length, ws* w) {
  range.first_length = range.last_length = 0;
  uint32_t count = length;
  auto skip = [&] {
    while (count != 0 && (*text == ch::blank || *text == ch::tab)) ++text, --count;
  };
  skip();
  if (count == 0) return 0;
  uint8_t* const fields[2] = {range.first, range.last};
  uint16_t* const lengths[2] = {&range.first_length, &range.last_length};
  for (int i = 0; i < 2 && count != 0; ++i) {
    uint8_t name[cmd::scratch_size];
    uint16_t n = 0;
    const uint8_t c = sysgnm(count, text, name, n);
    if (n == 0 || (c != ch::blank && c != ch::tab)) return c_incorrect(w), 12;
    blank_field(fields[i]);
    // A range name is compared over at most the 30 characters a name keeps.
    *lengths[i] = std::min<uint16_t>(n, 30);
    std::memcpy(fields[i], name, *lengths[i]);
    skip();
  }
  if (count != 0) {
    range.first_length = range.last_length = 0;
    return c_incorrect(w), 12;
  }
  return 0;
}

void name_list_common(uint8_t wanted, const name_range& range, ws* w) {
  gcol(w);
  uint8_t name[field_max];
  uint32_t count = 0, longest = 0;
  uint32_t e = wsl::user_symtab;
  for (uint32_t i = 0; i < w->sym_count; ++i, e += sym::entry_size) {
    const uint32_t n = listed_name(e, wanted, range, name, w);
    if (n == 0) continue;
    ++count;
    longest = std::max(longest, n);
  }
  if (count == 0) return;
  const uint32_t width = field_width(longest);
  if (uint64_t{w->heap_top} + uint64_t{count} * width + room_margin > w->sp) {
    list_unsorted(wanted, range, w);
    return;
  }
  std::vector<uint8_t> table(size_t{count} * width, ch::blank);
  uint8_t* slot = table.data();
  e = wsl::user_symtab;
  for (uint32_t i = 0; i < w->sym_count; ++i, e += sym::entry_size) {
    const uint32_t n = listed_name(e, wanted, range, name, w);
    if (n == 0) continue;
    std::memcpy(slot, name, n);
    slot += width;
  }
  shell_sort(count, width, table.data(), w);
  field_writer fw{w};
  for (uint32_t r = 0; r < count; ++r) {
    const uint8_t* s = table.data() + size_t{r} * width;
    const uint32_t n = static_cast<uint32_t>(std::find(s, s + width, ch::blank) - s);
    fw.put(s, n);
  }
  fw.end_line();
}

}  // namespace kova
