// ⎕ES and ⎕ERS.
#include "eval/signals.h"

#include <string>

#include "core/error_table.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/function_call.h"
#include "eval/system_variables.h"

namespace kova {

namespace {

// Turns the arguments of the four entry points into an error number, an event type and an optional
// message, and hands them to qers_common, which records them in the workspace and throws
// apl_error. An empty right argument yields an undisplayed empty result instead, and a zero number
// or a 0 0 pair also clears the recorded error. Arguments are checked and message text is copied
// out before qers_common runs, because the stack and frame that hold them may be gone by the time
// it throws.
constexpr int32_t no_message = -1;
// Both ⎕ES forms that carry text signal under this number, whatever event type goes with it.
constexpr int32_t message_number = 15;

// The word is zeroed before the block is freed, so cur_line never names a freed line.
void free_current_line(ws* w) {
  const uint32_t line = w->cur_line;
  w->cur_line = 0;
  mgarb(line, w);
}

// The empty result that is not displayed.
void empty_result(ws* w) {
  uint8_t* shape = oprslt(0, 4, ty::integer, 0, w);
  wr32(shape, 0);
  w->at(w->sp)[1] = seb::shy;
}

void nothing_to_signal(ws* w) {
  w->et_major = 0;
  w->et_minor = 0;
  w->err_event = 0;
  w->err_line = 0;
  const uint32_t em = w->dead_man;
  w->dead_man = 0;
  mgarb(em, w);
  empty_result(w);
}

// Element i of a numeric array as an integer.
int32_t element(uint32_t block, uint32_t i, ws* w) {
  const uint8_t type = arr_type(w, block);
  const uint8_t* d = w->at(arr_data(w, block));
  switch (type) {
    // Bits are packed from the top of each 32-bit word: a word of 0x40000000 gives 0 for element 0
    // and 1 for element 1.
    case ty::boolean: return static_cast<int32_t>((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1);
    case ty::integer: return rdi32(d + 4 * i);
    case ty::floating: return getint(type, d + 8 * i, w);
    default: domner(w);
  }
}

// The pair (major, minor) of a ⎕ES argument.
void get_qes_codes(uint32_t block, int32_t& major, int32_t& minor, ws* w) {
  if (arr_type(w, block) == ty::character) domner(w);
  if (arr_rank(w, block) != 1) ranker(w);
  if (arr_shape(w, block, 0) != 2) lener(w);
  major = element(block, 0, w);
  minor = element(block, 1, w);
}

// A message argument, copied out of the heap: its frame may be left
// before the error is signalled.
std::string message_text(uint32_t block, ws* w) {
  if (arr_rank(w, block) > 1) ranker(w);
  if (arr_type(w, block) != ty::character) domner(w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, block));
  const char* t = reinterpret_cast<const char*>(w->at(arr_data(w, block)));
  return std::string(t, n);
}

// `length` only tells "no message" (-1) from a message: an empty text has length 0 and still
// counts as one. The caller must have put the event type in et_major and et_minor.
[[noreturn]] void qers_common(int32_t number, int32_t length, const std::string& text, ws* w) {
  if (!(w->state & st::immediate)) {
    // Signalled in the caller's line. (An execute level is not left: its
    // ⎕EA or ⎕EC trap takes the error.)
    const uint16_t major = w->et_major, minor = w->et_minor;
    clrstk(w);
    free_current_line(w);
    xfnclr(w);
    // Popping a frame can reload these two from the copies it holds, so the new event type is put
    // back afterwards.
    w->et_major = major;
    w->et_minor = minor;
  }
  if (number == 0) domner(w);
  int32_t code = err::unknown_type;
  if (number < 0) {
    code = err::execute_exit;
  } else {
    for (uint32_t i = 0; i < error_entries; ++i)
      if (_ertabn[i] == number) {
        // The error code is four times the table index, so a match at index 3 gives 12. A positive
        // number that is not in the table keeps unknown_type.
        code = static_cast<int32_t>(4 * i);
        break;
      }
  }
  w->err_event = static_cast<uint32_t>(number);
  w->err_code = static_cast<uint16_t>(code);
  // Read only now, after the function's level has been left, so that the line number is the
  // caller's.
  w->err_line = static_cast<uint16_t>(w->line_no);
  const uint32_t em = w->dead_man;
  w->dead_man = 0;
  mgarb(em, w);
  if (length == no_message) {
    w->cmd_flags &= static_cast<uint8_t>(~cmdb::user_message);
    throw apl_error{code, code};
  }
  w->cmd_flags |= cmdb::user_message;
  throw apl_error{code, code, text};
}

// Only the first element counts; further ones are ignored. A number without a row in _et_tab is
// signalled with event type 0 1.
void qers_signal(int32_t length, const std::string& text, uint32_t right, ws* w) {
  if (arr_type(w, right) == ty::character) domner(w);
  if (arr_rank(w, right) > 1) ranker(w);
  if (arr_count(w, right) == 0) return empty_result(w);
  const int32_t number = element(right, 0, w);
  if (number == 0) return nothing_to_signal(w);
  w->et_major = 0;
  w->et_minor = 1;
  for (const et_row& r : _et_tab)
    if (r.number == number) {
      w->et_major = static_cast<uint16_t>(r.major);
      w->et_minor = static_cast<uint16_t>(r.minor);
      break;
    }
  qers_common(number, length, text, w);
}

}  // namespace

void quades_monadic(uint32_t right, ws* w) {
  gcol(w);
  if (arr_count(w, right) == 0) return empty_result(w);
  if (arr_type(w, right) == ty::character) {
    const std::string text = message_text(right, w);
    w->et_major = 0;
    w->et_minor = 1;
    qers_common(message_number, static_cast<int32_t>(text.size()), text, w);
  }
  int32_t major, minor;
  get_qes_codes(right, major, minor, w);
  if (major == 0 && minor == 0) return nothing_to_signal(w);
  w->et_major = static_cast<uint16_t>(major);
  w->et_minor = static_cast<uint16_t>(minor);
  const et_row* row = find_et(major, minor);
  // A pair the table does not know becomes -1, which qers_common turns into the execute_exit code.
  const int32_t number = row ? row->number : -1;
  qers_common(number, no_message, {}, w);
}

void quades_dyadic(uint32_t left, uint32_t right, ws* w) {
  gcol(w);
  if (arr_count(w, right) == 0) return empty_result(w);
  int32_t major, minor;
  get_qes_codes(right, major, minor, w);
  if (major == 0 && minor == 0) return nothing_to_signal(w);
  const std::string text = message_text(left, w);
  w->et_major = static_cast<uint16_t>(major);
  w->et_minor = static_cast<uint16_t>(minor);
  qers_common(message_number, static_cast<int32_t>(text.size()), text, w);
}

void qers_monadic(uint32_t right, ws* w) {
  gcol(w);
  qers_signal(no_message, {}, right, w);
}

void qers_dyadic(uint32_t left, uint32_t right, ws* w) {
  gcol(w);
  const std::string text = message_text(left, w);
  qers_signal(static_cast<int32_t>(text.size()), text, right, w);
}

}  // namespace kova
