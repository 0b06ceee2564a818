// Value stack: push and pop with the room check, statement clearing, and the
// nested save stack of the argument cursors.
#include "core/value_stack.h"

#include "core/errors.h"
#include "core/heap.h"
#include "core/symbol_table.h"

namespace kova {

namespace {

constexpr char unit[] = "aplssyn";

// Offset of the cursor fields saved with the left and right cursors.
constexpr uint32_t left_cursor = offsetof(ws, left);
constexpr uint32_t right_cursor = offsetof(ws, right);
constexpr uint32_t result_cursor = offsetof(ws, rslt);
constexpr uint32_t left_base_word = offsetof(ws, left_base);
constexpr uint32_t right_base_word = offsetof(ws, right_base);

// The bottom of the value stack: the zero word at ws_end - 4.
uint64_t stack_bottom(const ws* w) { return static_cast<uint64_t>(w->ws_end) - 4; }

// Makes room for one entry below `sp` and returns its offset. Within 50 bytes
// of the heap the garbage is collected (once), or WS FULL when there is none.
uint32_t room_for_entry(ws* w) {
  int64_t top = static_cast<int64_t>(w->sp) - static_cast<int64_t>(stack_entry_size);
  if (top <= static_cast<int64_t>(w->heap_top) + stack_push_margin) {
    if (w->garbage == 0) xwsfll(w);
    force_gcol(w);
    // A push never overwrites the heap, whatever state the block is in.
    if (top < static_cast<int64_t>(w->heap_top)) xwsfll(w);
  }
  return static_cast<uint32_t>(top);
}

// Checks that n bytes lie on the nested save stack before they are popped:
// the stack runs from nest_high up to sp, where it was opened, and is never
// empty of room at nest_low.
void check_nest_pop(uint64_t n, ws* w) {
  if (w->nest_high <= w->nest_low || static_cast<uint64_t>(w->nest_high) + n > w->sp)
    sup_syser(unit, __LINE__, w);
}

}  // namespace

uint32_t pushst(uint32_t& src, uint32_t& dst, ws* w) {
  stack e = read_entry(w, src);
  uint32_t top = room_for_entry(w);
  if (e.tag < 0) {
    // The collection may have moved the block and updated the source's word.
    e.value = rd32(w->at(src + 2));
    if (e.value != 0) set_owner(w, e.value, top, owner::stack);
    src = e.value;
  }
  write_entry(w, top, e);
  w->sp = top;
  dst = top;
  return top;
}

uint32_t push_fake(uint32_t& dst, ws* w) {
  uint32_t top = room_for_entry(w);
  write_entry(w, top, stack{});
  w->sp = top;
  dst = top;
  return top;
}

uint32_t popst(ws* w) {
  if (w->result.tag < 0) noncer(w);
  uint32_t old = w->sp;
  if (old + static_cast<uint64_t>(stack_entry_size) > stack_bottom(w)) sup_syser(unit, __LINE__, w);
  stack e = read_entry(w, old);
  w->result = e;
  w->sp = old + stack_entry_size;
  if (e.tag >= 0) return old;
  if (e.value != 0) {
    wr32(w->at(e.value - 4), wsl::result_slot);
    *w->at(e.value) = owner::stack;
  }
  return e.value;
}

void clrstk(ws* w) {
  // A stack without a primer is cleared down to its bottom and no further.
  while (w->sp + static_cast<uint64_t>(stack_entry_size) <= stack_bottom(w)) {
    stack e = read_entry(w, w->sp);
    w->sp += stack_entry_size;
    if (e.tag == tag::primer && (e.value & 0xff) == 0) break;
    if (e.tag < 0) {
      mgarb(e.value, w);
    } else if (e.tag == tag::symbol_ref) {
      // Raise the count by one and give it back: a symbol that nothing else
      // uses disappears.
      uint64_t entry = sym::entry_of_token(e.value & 0xffff);
      if (entry + sym::entry_size > wsl::user_symtab + sym::entry_size * uint64_t{w->sym_count}) continue;
      uint32_t en = static_cast<uint32_t>(entry);
      uint16_t uses = sym_uses(w, en);
      if (sym_length(w, en) == 0 || (sym_kind(w, en) & ~sym::localised) == sym::system_variable ||
          uses == sym::max_uses)
        continue;
      wr16(w->at(en + sym::f_uses), static_cast<uint16_t>(uses + 1));
      clnuse_entry(en, w);
    }
  }
  clear_register(w);
}

void clear_register(ws* w) {
  if (w->result.tag < 0) {
    mgarb(w->result.value, w);
    w->result.tag = 0;
    w->result.flags = 0;
  }
}

void push_nest(uint32_t n, const void* bytes, ws* w) {
  int64_t top = static_cast<int64_t>(w->nest_high) - n;
  if (top <= static_cast<int64_t>(w->nest_low)) xwsfll(w);
  std::memmove(w->at(static_cast<uint32_t>(top)), bytes, n);
  w->nest_high = static_cast<uint32_t>(top);
}

void pop_nest(uint32_t n, void* dest, ws* w) {
  check_nest_pop(n, w);
  std::memmove(dest, w->at(w->nest_high), n);
  w->nest_high += n;
}

void push_left(ws* w) {
  push_nest(cursor_saved, w->at(left_cursor), w);
  push_nest(4, w->at(left_base_word), w);
}

void push_right(ws* w) {
  push_nest(cursor_saved, w->at(right_cursor), w);
  push_nest(4, w->at(right_base_word), w);
}

void push_result(ws* w) { push_nest(cursor_saved, w->at(result_cursor), w); }

uint32_t pop_left(uint32_t* new_top, ws* w) {
  check_nest_pop(cursor_saved + 4, w);
  pop_nest(4, w->at(left_base_word), w);
  pop_nest(cursor_saved, w->at(left_cursor), w);
  if (new_top) *new_top = w->nest_high;
  return cursor_saved;
}

void pop_right(ws* w) {
  check_nest_pop(cursor_saved + 4, w);
  pop_nest(4, w->at(right_base_word), w);
  pop_nest(cursor_saved, w->at(right_cursor), w);
}

void pop_result(ws* w) { pop_nest(cursor_saved, w->at(result_cursor), w); }

bool hand_value_to_statement(uint16_t token, uint32_t value, ws* w) {
  for (uint32_t p = w->sp; uint64_t{p} + stack_entry_size <= uint64_t{w->ws_end} - 4; p += stack_entry_size) {
    stack e = read_entry(w, p);
    if (e.tag == tag::primer && (e.value & 0xff) == 0) return false;
    const uint8_t c = static_cast<uint8_t>(e.tag);
    if ((c == cls::array || c == cls::left_arg) && static_cast<uint16_t>(e.value) == token) {
      write_entry(w, p, stack{tag::owned_array, 0, value});
      set_owner(w, value, p, owner::stack);
      return true;
    }
  }
  return false;
}

}  // namespace kova
