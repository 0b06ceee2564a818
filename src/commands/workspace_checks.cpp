// The structure checks of a loaded image. Every offset the image holds is
// checked before it is followed; every walk uses a stack of its own and a
// budget of visits, so neither a deep array nor a cycle can exhaust it.
#include "commands/workspace_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "core/records.h"
#include "core/clear.h"
#include "core/defined_function.h"
#include "core/heap.h"
#include "core/object_pool.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "core/token_format.h"
#include "core/value_stack.h"
#include "functions/definition_mode.h"
#include "eval/function_call.h"
#include "eval/state_indicator.h"
#include "eval/tokeniser.h"
#include "sysfn/system_names.h"

namespace kova::wsfile {

bool (*header_check)(const ws* w, uint32_t header, uint8_t kind) = nullptr;

namespace {

// A group's block: the length of its text at +8, the names from +12.
constexpr uint32_t group_text = 12;

struct pending {
  uint64_t at;
  uint32_t length;
};

// Where a walk keeps the items still to visit: one per thread, kept.
std::vector<pending>& walk_stack() {
  thread_local std::vector<pending> todo;
  todo.clear();
  return todo;
}

// Object references met in arrays, counted per object number.
struct reference_tally {
  uint32_t capacity = 0;
  std::vector<uint32_t> found;
  bool note(uint32_t number) {
    if (number == 0) return true;
    if (number >= capacity) return false;
    ++found[number];
    return true;
  }
};

bool array_walk(const uint8_t* base, uint64_t b, uint32_t length, uint64_t budget, reference_tally* refs) {
  std::vector<pending>& todo = walk_stack();
  todo.push_back({b, length});
  while (!todo.empty()) {
    const pending v = todo.back();
    todo.pop_back();
    if (v.length < 12 || budget == 0) return false;
    --budget;
    const uint8_t* p = base + v.at;
    const uint8_t type = p[8];
    const uint32_t rank4 = rd16(p + 10);
    if (rank4 % 4 != 0 || 12ull + rank4 > v.length) return false;
    uint64_t n = 1;
    for (uint32_t a = 0; a < rank4; a += 4) {
      n *= rd32(p + 12 + a);
      if (n > v.length * 8ull) return false;  // more elements than the block can hold
    }
    uint64_t data;
    switch (type) {
      case ty::derived_fn: continue;
      case ty::boolean: data = 4 * ((n + 31) / 32); break;
      case ty::integer:
      case ty::object_ref: data = 4 * n; break;
      case ty::floating: data = 8 * n; break;
      case ty::character: data = n; break;
      case ty::wide16: data = 16 * n; break;
      case ty::progression: data = 4; break;
      case ty::nested: data = 4 * std::max<uint64_t>(n, 1); break;  // an empty array keeps its prototype
      default: return false;
    }
    const uint64_t first = 12ull + rank4;
    if (first + data > v.length) return false;
    if (type == ty::object_ref && refs != nullptr) {
      for (uint64_t i = 0; i < n; ++i)
        if (!refs->note(rd32(p + first + 4 * i))) return false;
    }
    if (type != ty::nested) continue;
    for (uint64_t i = 0; i < data / 4; ++i) {
      const uint32_t item = rd32(p + first + 4 * i);
      if (item == 0) continue;
      if (item % 4 != 0 || item < first + data || uint64_t{item} + 12 > v.length) return false;
      const uint32_t item_length = rd32(p + item + 4);
      if (item_length < 12 || uint64_t{item} + item_length > v.length) return false;
      todo.push_back({v.at + item, item_length});
    }
  }
  return true;
}

// The fewest a constant of that code counts: a comment's zero byte and
// blank count, and one element of a number; a text may be empty.
uint64_t constant_minimum(uint8_t code) {
  switch (code) {
    case 3: return 3;
    case 5:
    case 7:
    case 9: return 1;
    default: return 0;
  }
}

// The token codes of constants: [data][count][code].
bool constant_size(uint8_t code, uint64_t count, uint64_t& bytes) {
  switch (code) {
    case 3: bytes = count; return true;  // comment: a zero byte, the blank count, the text
    case 5: bytes = 4 * ((count + 31) / 32); return true;
    case 7: bytes = 4 * count; return true;
    case 9: bytes = 8 * count; return true;
    case 11:
    case 17: bytes = count; return true;
    default: return false;
  }
}

// The one-byte tokens of the control keywords: those of the digits 0 to 8
// and of the letters (2c + 1 of their character codes).
bool control_keyword(uint8_t code) {
  const uint8_t c = code >> 1;
  return (c >= 48 && c <= 56) || (c >= 97 && c <= 102) || (c >= 112 && c <= 123);
}

// The checker of one image: the heap's block starts, and the budget that
// bounds the walks over shared structures.
class checker {
 public:
  explicit checker(const ws* s) : s_(s), base_(reinterpret_cast<const uint8_t*>(s)) {}
  bool run();

 private:
  const ws* s_;
  const uint8_t* base_;
  uint32_t first_ = 0;
  uint32_t symbols_end_ = 0;
  std::vector<bool> starts_;  // a block starts at 4 × i
  std::vector<uint32_t> block_list_;  // the block starts, in order
  uint64_t blocks_ = 0;
  reference_tally refs_;

  uint32_t u32(uint32_t at) const { return rd32(base_ + at); }
  uint16_t u16(uint32_t at) const { return rd16(base_ + at); }
  bool in_stack(uint64_t at, uint64_t n) const { return at >= s_->sp && at + n <= s_->ws_end; }
  bool block_start(uint32_t b) const { return b % 4 == 0 && b >= first_ && b < s_->heap_top && starts_[b / 4]; }
  bool live_block(uint32_t b) const { return block_start(b) && !(blk_flags(s_, b) & blk::free_bit); }
  // A live block whose owner word names `slot`.
  bool owned_by(uint32_t b, uint32_t slot) const {
    uint32_t at = 0;
    return live_block(b) && owner_slot(s_, b, at) == slot_status::ok && at == slot;
  }
  bool token_in_table(uint32_t token) const {
    return uint64_t{sym::entry_of_token(token)} + sym::entry_size <= symbols_end_;
  }
  bool entry_in_table(uint32_t e) const {
    return e >= wsl::symtab && (e - wsl::symtab) % sym::entry_size == 0 && e + sym::entry_size <= symbols_end_;
  }
  bool object_number(uint32_t n) const {
    if (n == 0) return true;
    if (s_->obj_pool == 0 || n >= refs_.capacity) return false;
    return u32(object_slot(s_, n)) != 0;
  }

  bool heap();
  bool header();
  bool open_definition();
  bool token_line(uint32_t b, uint64_t wanted = 0, bool* found = nullptr);
  bool token_position(uint32_t line, uint32_t at) {
    bool found = false;
    return at != 0 && token_line(line, uint64_t{line} + at, &found) && found;
  }
  bool function(uint32_t header, uint8_t kind);
  bool keyword_ = false;  // the line walked last holds a control keyword
  bool value(uint8_t kind, uint32_t v);
  bool array(uint32_t v) { return array_walk(base_, v, blk_length(s_, v), uint64_t{blk_length(s_, v)} + 64, &refs_); }
  bool system_variables();
  bool symbols();
  bool frames();
  bool records(uint32_t low, uint32_t base);
  bool slot_value(uint32_t at);
  bool pool();
  bool slots_in_heap();
};

bool checker::run() {
  first_ = heap_first(s_);
  symbols_end_ = wsl::user_symtab + sym::entry_size * uint32_t{s_->sym_count};
  if (s_->obj_pool != 0) {
    // The pool's own shape comes first: owner words of records name its slots.
    const uint32_t p = s_->obj_pool;
    if (p % 4 != 0 || p < first_ || uint64_t{p} + objpool::slots > s_->heap_top) return false;
    const int32_t cap = static_cast<int32_t>(u32(p + objpool::capacity));
    if (cap < 1 || uint64_t{p} + objpool::block_length(static_cast<uint32_t>(cap)) > uint64_t{p} + blk_length(s_, p))
      return false;
    refs_.capacity = static_cast<uint32_t>(cap);
    refs_.found.assign(refs_.capacity, 0);
  }
  return heap() && header() && system_variables() && symbols() && frames() && pool() && slots_in_heap();
}

// The block starts, the token lines, and the free-space counters.
bool checker::heap() {
  starts_.assign(s_->heap_top / 4 + 1, false);
  block_list_.clear();
  for (uint32_t b = first_; b < s_->heap_top; b += blk_length(s_, b) + 4) {
    ++blocks_;
    starts_[b / 4] = true;
    block_list_.push_back(b);
  }
  for (uint32_t b = first_; b < s_->heap_top; b += blk_length(s_, b) + 4) {
    if (blk_flags(s_, b) & blk::free_bit) continue;
    if (!(base_[b + 1] & blk::token_line_bit)) continue;
    // A token line, and the line it links to, owned through the link.
    const uint32_t next = u32(b + dfn::f_next);
    if (!token_line(b) || (next != 0 && (!owned_by(next, b + dfn::f_next) || !(base_[next + 1] & blk::token_line_bit))))
      return false;
  }
  if (s_->low_free == 0) return s_->garbage == 0;
  return s_->low_free == s_->heap_top || block_start(s_->low_free);
}

// One token line: its segments inside the block, each read back from its
// end to its start code as the evaluator reads it, every name token inside
// the symbol table, the label too.
// With `wanted`, `found` tells whether that offset is one the evaluator may
// read a line from: a segment's end, the end of a token, just after a
// segment's start code, or the start code itself once it has been read.
bool checker::token_line(uint32_t b, uint64_t wanted, bool* found) {
  const uint64_t end = uint64_t{b} + blk_length(s_, b);
  if (end < b + tl::first_segment + 2) return false;
  // A label is an ordinary name: never a system variable or a ⎕ name.
  const uint16_t label = u16(b + dfn::f_label);
  if (label != 0) {
    if (label % 2 != 0 || label < 2 * sym::system_entries || !token_in_table(label)) return false;
    const uint8_t kind = base_[sym::entry_of_token(label) + sym::f_kind] & 0x7f;
    if (kind == sym::system_variable || kind == sym::quad_variable || kind == sym::quad_function) return false;
  }
  keyword_ = false;
  uint64_t at = b + tl::first_segment;
  for (;;) {
    if (at + 2 > end) return false;
    uint64_t length = rd_le16(base_ + at), head = 2;
    // A line has at least its first statement: the evaluator starts at
    // its end without looking for the line's end.
    if (length == 0) return at != b + tl::first_segment;
    if (length == tl::long_marker) {
      if (at + 6 > end) return false;
      length = rd_le32(base_ + at + 2);
      head = 6;
    }
    const uint64_t start = at + head, stop = at + length;
    if (length < head + 1 || stop > end || base_[start] != tl::start_code) return false;
    for (uint64_t p = stop;; ) {
      if (found != nullptr && (p == wanted || (p == start + 1 && wanted == start))) *found = true;
      if (p <= start + 1) break;
      const uint8_t code = base_[p - 1];
      if (code % 2 == 0) {
        if (p < start + 3) return false;
        const uint32_t token = (uint32_t{base_[p - 2]} << 8) | code;
        if (!token_in_table(token)) return false;
        p -= 2;
        continue;
      }
      uint64_t data = 0;
      if (!constant_size(code, 0, data)) {
        if (code == tl::start_code) return false;  // a statement starts only at its header
        if (control_keyword(code)) keyword_ = true;
        p -= 1;
        continue;
      }
      if (p < start + 4) return false;
      uint64_t count = rd_le16(base_ + p - 3), field = 2;
      if (count == tl::long_marker) {
        if (p < start + 8) return false;
        count = rd_le32(base_ + p - 7);
        field = 6;
      }
      // An empty number would be an open strand of no elements.
      if (count < constant_minimum(code)) return false;
      constant_size(code, count, data);
      if (p - start - 1 < 1 + field + data) return false;
      p -= 1 + field + data;
    }
    at = stop;
  }
}

// A defined function or operator: its header line and the chain of its
// lines, each a token line owned by the one before it.
bool checker::function(uint32_t header, uint8_t kind) {
  if ((base_[header + 1] & (blk::token_line_bit | dfn::header_mark)) != (blk::token_line_bit | dfn::header_mark))
    return false;
  if (!(base_[header + 1] & fnh::external_bit) && header_check != nullptr && !header_check(s_, header, kind))
    return false;
  // A line with a control keyword finds its structure's record by its
  // level: one of the header's levels, each of which has a record.
  const int16_t depth = static_cast<int16_t>(u16(header + dfn::f_level));
  uint64_t lines = 0;
  for (uint32_t line = header, next; (next = u32(line + dfn::f_next)) != 0; line = next) {
    if (++lines > blocks_ || !owned_by(next, line + dfn::f_next) || !(base_[next + 1] & blk::token_line_bit))
      return false;
    const int16_t level = static_cast<int16_t>(u16(next + dfn::f_level));
    if (!token_line(next)) return false;
    if (keyword_ && (level < 0 || level > depth)) return false;
  }
  return true;
}

bool checker::value(uint8_t kind, uint32_t v) {
  switch (kind & 0x7f) {
    case sym::no_value: return true;
    case sym::quad_variable:
    case sym::quad_function: return v % 4 == 0 && v / 4 < sf::count;
    case sym::system_variable: return false;  // only in the reserved entries
    case sym::niladic_fn: case sym::monadic_fn: case sym::dyadic_fn:
    case sym::monadic_op_monadic: case sym::monadic_op_dyadic:
    case sym::dyadic_op_monadic: case sym::dyadic_op_dyadic:
      return live_block(v) && function(v, kind);
    case sym::shared_variable:
      // A share's record: its processor and handle, dropped once the load is done.
      return live_block(v) && blk_length(s_, v) >= shrec::length;
    case sym::group:
      // A group: the length of its list of names, then the names.
      return live_block(v) && uint64_t{u32(v + 8)} + group_text <= blk_length(s_, v);
    default:
      if (base_[v + 1] & blk::token_line_bit) return false;
      return live_block(v) && array(v);
  }
}

// The header words that later code follows without looking.
bool checker::header() {
  if (s_->class_prompt != 0 || s_->cur_class != 0) return false;  // no class definition is saved open
  // Saved at the session or from an execute level: immediate execution,
  // and the marks of an execute level only on one.
  if (!(s_->state & st::immediate) || (s_->state & (st::fixing | st::reading_quote_quad))) return false;
  const bool execute_level = !si_empty(s_) && (s_->frame_kind & 0x7f) == 3;
  if ((s_->state & (st::executing | st::quad_input)) && !execute_level) return false;
  // An execute's pending result step, likewise; never a sweep of the pool.
  if (((s_->cmd_flags & cmdb::stop_after_result) && !execute_level) || (s_->cmd_flags & cmdb::collecting)) return false;
  if (!object_number(s_->this_class) || !object_number(s_->this_aux)) return false;
  refs_.note(s_->this_class);
  for (uint32_t line : {s_->cur_line, s_->next_line})
    if (line != 0 && (!live_block(line) || !(base_[line + 1] & blk::token_line_bit))) return false;
  // The place in the current line where reading goes on.
  if (s_->cur_line != 0 && !token_position(s_->cur_line, s_->tok_ptr)) return false;
  if (s_->dead_man != 0 && !owned_by(s_->dead_man, offsetof(ws, dead_man))) return false;
  return open_definition();
}

// A definition saved open in the ∇ editor: the slot of the name being
// defined (its entry, or the record holding a localised name's outer
// value) holds the header, and the numbers of the next line and its step
// are line numbers. Outside the editor only the flags a ∇ line leaves
// for the next one may be set.
bool checker::open_definition() {
  constexpr uint16_t open_line_bits = dfl::del_seen | dfl::locked;
  constexpr uint16_t editor_bits = open_line_bits | dfl::suspended | dfl::active | dfl::new_header;
  if (!(s_->state & st::defining)) return (s_->defn_flags & ~open_line_bits) == 0;
  if (s_->defn_flags & ~editor_bits) return false;
  const uint16_t token = s_->defn_aux3;
  if (token % 2 != 0 || token < 2 * sym::system_entries || !token_in_table(token)) return false;
  const uint32_t entry = sym::entry_of_token(token);
  const uint32_t slot = s_->defn_hdr;
  if (slot != entry) {
    if (!(base_[entry + sym::f_kind] & sym::localised) || !in_stack(slot, lcl::size) ||
        (base_[slot + lcl::state] & lcl::inactive) || u16(slot + lcl::token) != token)
      return false;
  }
  const uint8_t kind = base_[slot + sym::f_kind] & 0x7f;
  const uint32_t hdr = u32(slot + sym::f_value);
  if (!dfn_kind_is_function(kind) || !owned_by(hdr, slot + sym::f_value) || !function(hdr, kind)) return false;
  // Packed decimal, one digit in each four bits; the step one unit of a
  // digit, at most 1.
  for (uint32_t shift = 0; shift < 32; shift += 4)
    if (((s_->defn_aux1 >> shift) & 0xF) > 9) return false;
  const uint32_t step = s_->defn_aux2;
  return step != 0 && (step & (step - 1)) == 0 && step <= dfn::line_one && __builtin_ctz(step) % 4 == 0;
}

// The reserved entries: names and kinds as a cleared workspace has them,
// each value in its range, ⎕LX and ⎕FC texts owned by their entries.
bool checker::system_variables() {
  thread_local std::unique_ptr<std::array<uint8_t, sym::system_entries * sym::entry_size>> model;
  if (!model) {
    ws_context c(min_ws_size + 4096);
    clear_ws(c.block());
    model = std::make_unique<std::array<uint8_t, sym::system_entries * sym::entry_size>>();
    std::memcpy(model->data(), c.block()->at(wsl::symtab), model->size());
  }
  for (uint32_t i = 0; i < sym::system_entries; ++i) {
    const uint32_t e = wsl::symtab + sym::entry_size * i;
    const uint8_t* m = model->data() + sym::entry_size * i;
    if (u32(e) != rd32(m) || base_[e + sym::f_length] != m[sym::f_length] ||
        (base_[e + sym::f_kind] & 0x7f) != (m[sym::f_kind] & 0x7f))
      return false;
  }
  for (uint16_t t : {sysv::qlx, sysv::qfc}) {
    const uint32_t v = sysvar_word(s_, t);
    if (v == 0) continue;
    if (!owned_by(v, sysv::value_word(t)) || base_[v + 8] != ty::character || u16(v + 10) > 4 || !array(v))
      return false;
    if (t == sysv::qfc && u16(v + 10) == 4 && u32(v + 12) > 6) return false;
  }
  const uint16_t pr = sysvar_number(s_, sysv::qpr);
  return get_qio(s_) >= 0 && get_qio(s_) <= 1 && get_qpp(s_) <= 17 && get_qpw(s_) >= 30 && get_qpw(s_) <= 390 &&
         get_qcs(s_) <= 7 && (pr < 256 || pr == 0xFFFF);
}

bool checker::symbols() {
  for (uint32_t e = wsl::user_symtab; e < symbols_end_; e += sym::entry_size) {
    const uint8_t kind = base_[e + sym::f_kind] & 0x7f;
    const uint32_t v = u32(e + sym::f_value);
    // Only a kind that holds a block may own one: assigning a name without
    // a value overwrites its value word.
    const bool holds_block = kind != sym::no_value && kind != sym::quad_variable && kind != sym::quad_function;
    if (!holds_block && v != 0 && owned_by(v, e + sym::f_value)) return false;
    if (base_[e + sym::f_length] == 0) {
      // A free entry holds nothing a name taking it could inherit.
      if (v != 0 || (kind != 0 && kind != sym::no_value)) return false;
      continue;
    }
    if (!value(kind, v)) return false;
    // The value holds a use of its name: without it the entry would be
    // freed under its value.
    if (holds_block && sym_uses(s_, e) == 0) return false;
  }
  return true;
}

// The local records of one level, from `low` up to its frame base.
bool checker::records(uint32_t low, uint32_t base) {
  for (uint32_t r = low; r < base; r += lcl::size) {
    const uint8_t state = base_[r + lcl::state];
    const uint32_t v = u32(r + lcl::value);
    // A control record's mark has the inactive bit among its own: it is
    // told apart first, as leaving the level does.
    if (state == lcl::control) {
      if (v != 0 && !owned_by(v, r + lcl::value)) return false;
      continue;
    }
    if (state == lcl::empty || (state & lcl::inactive)) continue;
    const uint16_t token = u16(r + lcl::token);
    if (token % 2 != 0 || !token_in_table(token)) return false;
    const uint8_t kind = base_[r + lcl::kind] & 0x7f;
    if (token < 2 * sym::system_entries) {
      // The outer value of a system variable: ⎕LX and ⎕FC keep a block.
      if ((token == sysv::qlx || token == sysv::qfc) && v != 0 && !owned_by(v, r + lcl::value)) return false;
      continue;
    }
    if (kind == sym::no_value || kind == sym::quad_variable || kind == sym::quad_function) continue;
    if (!owned_by(v, r + lcl::value) || !value(kind, v)) return false;
  }
  return true;
}

// A 6-byte stack entry or result slot at `at`: a block it owns is owned by it.
bool checker::slot_value(uint32_t at) {
  const int8_t tag = static_cast<int8_t>(base_[at]);
  const uint32_t v = u32(at + 2);
  return tag >= 0 || v == 0 || owned_by(v, at + 2);
}

bool frame_kind_known(uint8_t k) {
  const uint8_t low = k & 0x7f;
  return low <= 2 || low == 3 || (low >= 11 && low <= 14);
}

// Every frame of the state indicator: where it and its records lie, the
// caller's state it keeps (stack pointer, line, function, object), the
// blocks it holds.
bool checker::frames() {
  if (!frame_kind_known(s_->frame_kind) || !(s_->cur_fn_index == 0xFFFF || token_in_table(s_->cur_fn_index)))
    return false;
  if (!slot_value(offsetof(ws, result))) return false;
  bool sound = true;
  uint32_t below = s_->sp;  // the lowest byte the newest level may use
  si_walk(s_, [&](const si_level& l) {
    const uint32_t b = l.base;
    const uint32_t n = level_records(s_, l);
    const uint64_t records_bytes = uint64_t{lcl::size} * n;
    const uint64_t low = records_bytes <= b ? b - records_bytes : 0;
    const uint32_t saved_sp = u32(b + sif::sp);
    const uint16_t fn = u16(b + sif::cur_fn_index);
    const uint32_t line = u32(b + sif::cur_line);
    const uint32_t aux = u32(b + sif::si_aux);
    // A function's level names the function, whose entry its end releases.
    const bool function_level = (l.kind & 0x7f) != 3;
    // Leaving a function's level puts its result in the third of the
    // caller's entries at the saved stack pointer.
    const uint64_t call_entries = function_level ? 3 * stack_entry_size : 0;
    if (!in_stack(b, sif::size) || low < below || (function_level && !token_in_table(l.fn)) ||
        uint64_t{u32(b + sif::sp)} + call_entries > uint64_t{s_->ws_end} - 4 || !frame_kind_known(base_[b + sif::frame_kind]) ||
        saved_sp < b + sif::size || saved_sp > s_->ws_end - 4 || saved_sp % 2 != 0 ||
        !(fn == 0xFFFF || token_in_table(fn)) || (line != 0 && !owned_by(line, b + sif::cur_line)) ||
        (aux != 0 && !entry_in_table(aux) && !in_stack(aux, lcl::size)) ||
        !object_number(u32(b + sif::this_class)) ||
        (u16(b + sif::et_major) != 0xFFFF && u32(b + sif::dead_man) != 0 &&
         !owned_by(u32(b + sif::dead_man), b + sif::dead_man)) ||
        !records(static_cast<uint32_t>(low), b) || !slot_value(b + sif::result) ||
        (line != 0 && !token_position(line, u32(b + sif::tok_ptr) & ~sif::tok_ptr_trace))) {
      sound = false;
      return false;
    }
    refs_.note(u32(b + sif::this_class));
    below = b + sif::size;
    return true;
  });
  return sound;
}

// The pool, each record in its slot, a class for every instance, the
// members' values, and no count below the references found.
bool checker::pool() {
  if (s_->obj_pool == 0) return true;
  const uint32_t p = s_->obj_pool;
  const uint32_t cap = refs_.capacity;
  const int32_t count = static_cast<int32_t>(u32(p + objpool::count));
  const int32_t hint = static_cast<int32_t>(u32(p + objpool::hint));
  if (!owned_by(p, offsetof(ws, obj_pool)) || base_[p + objpool::type] != objpool::block_type || count < 1 ||
      static_cast<uint32_t>(count) > cap || hint < 1 || static_cast<uint32_t>(hint) > cap ||
      u32(object_slot(s_, 0)) != 0)
    return false;
  uint32_t occupied = 1;
  auto is_class = [&](uint32_t n) {
    return n != 0 && n < cap && u32(object_slot(s_, n)) != 0 && base_[u32(object_slot(s_, n)) + objrec::type] == objrec::class_def;
  };
  for (uint32_t i = 1; i < cap; ++i) {
    const uint32_t rec = u32(object_slot(s_, i));
    if (rec == 0) continue;
    ++occupied;
    if (!owned_by(rec, object_slot(s_, i)) || u32(rec + objrec::number) != i) return false;
    const uint32_t length = blk_length(s_, rec);
    const uint8_t kind = blk_flags(s_, rec) & blk::kind_mask, type = base_[rec + objrec::type];
    if (length < objrec::header_size ||
        !((kind == owner::instance && type == objrec::instance) || (kind == owner::pool_class && type == objrec::class_def)))
      return false;
    const uint8_t arch = base_[rec + objrec::arch];
    if (arch == objrec::arch_transient) return false;  // a record being made is never saved
    const int32_t members = static_cast<int32_t>(u32(rec + objrec::members));
    if (arch == objrec::arch_apl && (members < 0 || objrec::record_size(static_cast<uint32_t>(members)) > length))
      return false;
    // Names are symbol offsets: the class's name and a deleted class's old one.
    for (uint32_t field : {objrec::class_name, objrec::kept_name}) {
      const uint32_t name = u32(rec + field);
      if (name != 0 && (uint64_t{name} + wsl::symtab < wsl::user_symtab || !entry_in_table(wsl::symtab + name)))
        return false;
    }
    const uint32_t form = u32(rec + objrec::display_form);
    if (form != 0 && (!owned_by(form, rec + objrec::display_form) || !array(form))) return false;
  }
  if (occupied != static_cast<uint32_t>(count)) return false;
  for (uint32_t i = 1; i < cap; ++i) {
    const uint32_t rec = u32(object_slot(s_, i));
    if (rec == 0) continue;
    if (base_[rec + objrec::type] == objrec::instance) {
      const uint32_t cls = u32(rec + objrec::class_word);
      if (cls != 0 && !is_class(cls)) return false;
    } else {
      const uint32_t parent = u32(rec + objrec::parent);
      if (parent != 0 && !is_class(parent)) return false;
      if (!object_number(u32(rec + objrec::old_record))) return false;
    }
    const uint32_t members = base_[rec + objrec::arch] == objrec::arch_apl ? u32(rec + objrec::members) : 0;
    for (uint32_t m = 0; m < members; ++m) {
      const uint32_t at = objrec::member(rec, m);
      const uint16_t token = u16(at + objrec::m_token);
      const uint8_t kind = base_[at + objrec::m_kind];
      const uint32_t v = u32(at + objrec::m_value);
      if ((kind & 0x7f) > sym::class_kind || (token != 0 && (token % 2 != 0 || !token_in_table(token)))) return false;
      if (v == 0) continue;
      // The collection follows any value word that is not 0, whatever the
      // member's kind: it must be a block the member owns.
      if (!owned_by(v, at + objrec::m_value)) return false;
      if ((kind & 0x7f) == sym::no_value) continue;
      if (!value(kind, v)) return false;
    }
  }
  for (uint32_t i = 1; i < cap; ++i) {
    const uint32_t rec = u32(object_slot(s_, i));
    if (rec != 0 && refs_.found[i] > u32(rec + objrec::ref_count)) return false;
    if (rec == 0 && refs_.found[i] != 0) return false;
  }
  return true;
}

// A block whose slot lies inside another heap block: the collection that
// slides that block down moves the owner words only of the slots it knows,
// a token line's link and an object record's ⎕DF word and, in a record of
// this interpreter's own objects, its members' value words. Any other slot
// in the heap would be left behind when its block moved.
bool checker::slots_in_heap() {
  for (const uint32_t b : block_list_) {
    if (blk_flags(s_, b) & blk::free_bit) continue;
    const uint8_t kind = blk_flags(s_, b) & blk::kind_mask;
    if (kind != owner::word && kind != owner::block) continue;
    uint32_t slot = 0;
    if (owner_slot(s_, b, slot) != slot_status::ok) return false;
    if (slot < first_ || slot >= s_->heap_top) continue;
    const uint32_t c = *(std::upper_bound(block_list_.begin(), block_list_.end(), slot) - 1);
    if (!live_block(c) || uint64_t{slot} + 4 > uint64_t{c} + blk_length(s_, c)) return false;
    if (kind == owner::block) {
      if (!(base_[c + 1] & blk::token_line_bit) || slot != c + dfn::f_next) return false;
      continue;
    }
    const uint8_t holder = blk_flags(s_, c) & blk::kind_mask;
    if (holder != owner::instance && holder != owner::pool_class) return false;
    if (slot == c + objrec::display_form) continue;
    const int32_t members = static_cast<int32_t>(u32(c + objrec::members));
    if (base_[c + objrec::arch] != objrec::arch_apl || slot < c + objrec::first_member || members < 0) return false;
    const uint32_t into = slot - c - objrec::first_member;
    if (into % objrec::member_size != objrec::m_value || into / objrec::member_size >= static_cast<uint32_t>(members))
      return false;
  }
  return true;
}

}  // namespace

bool array_block_sound(const uint8_t* base, uint32_t b, uint32_t length, uint64_t budget) {
  return array_walk(base, b, length, budget, nullptr);
}

bool image_structures_sound(const ws* s) { return checker(s).run(); }

}  // namespace kova::wsfile
