// The ⎕N system functions.
#include "files/native_functions.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "files/native_convert.h"
#include "files/native_ties.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Parses the arguments of the ⎕N functions, runs the operation on the tie table and leaves the
// result on the value stack. Arguments arrive as block addresses; their type, rank and length are
// checked and numbers become int32 first, so that an argument refused here raises its APL error
// before a file is touched. The operations answer 0 or a failure code, and check hands a nonzero
// code to nat_ioerror, which does not return. Reading and writing go on to native_read and
// sfnwrite_common, which push their own results.
constexpr int32_t default_permissions = 0666;
constexpr int32_t default_lock_timeout = 10000;
constexpr uint32_t kept_back = 256;
constexpr uint32_t error_room = 300;

[[noreturn]] void file_io_error(ws* w) {
  w->et_major = 6;
  w->et_minor = 9;
  error(68, w);
}

bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}

// DOMAIN ERROR for a number that is not whole or does not fit 32 bits; 3.0 passes as 3.
int32_t element(uint32_t b, uint64_t i, ws* w) {
  int32_t v = 0;
  if (!native_integer_at(arr_type(w, b), w->at(arr_data(w, b)), i, v)) domner(w);
  return v;
}

// A file name: a character scalar or vector that is not empty.
std::vector<uint8_t> file_name(uint32_t b, ws* w) {
  if (arr_type(w, b) != ty::character) domner(w);
  if (arr_rank(w, b) > 1) ranker(w);
  const uint64_t n = arr_count(w, b);
  if (n == 0) domner(w);
  const uint8_t* d = w->at(arr_data(w, b));
  return std::vector<uint8_t>(d, d + n);
}
int32_t name_length(const std::vector<uint8_t>& name) {
  return name.size() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(name.size());
}

// A single number: a numeric scalar or one-element vector.
int32_t single_number(uint32_t b, ws* w) {
  if (!numeric(arr_type(w, b))) domner(w);
  if (arr_rank(w, b) > 1) ranker(w);
  if (arr_count(w, b) != 1) lener(w);
  return element(b, 0, w);
}
int32_t single_tie(uint32_t b, ws* w) {
  const int32_t tie = single_number(b, w);
  if (tie == 0) domner(w);
  return tie;
}

// A numeric control vector of `low` to `high` elements, the tie first (0
// allowed only where it asks for a new tie). Missing elements keep the
// defaults the caller put in `out`.
void control_vector(uint32_t b, uint64_t low, uint64_t high, bool tie_may_be_0, int32_t* out, ws* w) {
  if (!numeric(arr_type(w, b))) domner(w);
  if (arr_rank(w, b) > 1) ranker(w);
  const uint64_t n = arr_count(w, b);
  // The length is checked before the loop stores anything: `out` needs room for `high` numbers.
  // With 2 of 4 elements given, out[2] and out[3] keep their defaults.
  if (n < low || n > high) lener(w);
  for (uint64_t i = 0; i < n; ++i) out[i] = element(b, i, w);
  if (out[0] == 0 && !tie_may_be_0) domner(w);
}

// The second argument of oprslt is the rank times 4: 0 here, 4 for a vector, 8 for a matrix.
void integer_scalar(int32_t v, ws* w) { wri32(oprslt(1, 0, ty::integer, 0, w), v); }

void character_vector(const uint8_t* text, uint32_t n, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  wr32(p, n);
  if (n) std::memcpy(p + 4, text, n);
}

void check(int code, ws* w) {
  if (code != 0) nat_ioerror(code, w);
}

// The result of ⎕NCREATE and ⎕NTIE: the tie chosen for 0, else nothing.
void tie_result(int32_t asked, int32_t tie, ws* w) {
  if (asked == 0) integer_scalar(tie, w);
  else push_empty_result(w);
}

// For 0 the number after the largest one in use. nget_next_tie answers 0 when that would pass the
// 32-bit range; native_fail_text then records the message and answers 68, so check raises the
// error.
int32_t new_tie(int32_t asked, ws* w) {
  if (asked != 0) return asked;
  const int32_t tie = nget_next_tie(w);
  if (tie == 0) check(native_fail_text("Too many tied files", w), w);
  return tie;
}

// A type or creator text of ⎕NTYPE's left argument (a block address).
void type_text(const uint8_t* item, std::vector<uint8_t>& out, ws* w) {
  if (sub_type(item) != ty::character) domner(w);
  // The rank comes as 4 for each dimension, so 4 is a vector.
  if (sub_rank4(item) > 4) ranker(w);
  const uint8_t* d = sub_data(item);
  const uint32_t n = sub_rank4(item) == 0 ? 1 : rd32(item + arr::shape);
  out.assign(d, d + n);
}

}  // namespace

void push_empty_result(ws* w) {
  uint8_t* p = oprslt(0, 8, ty::character, 0, w);
  wr32(p, 0);
  wr32(p + 4, 0);
}

void nat_ioerror(int code, ws* w) {
  if (code == err::ws_full) xwsfll(w);
  // Under a trap the error is raised at once and nothing is written to the session. The cases need
  // no break because none of these calls returns.
  if (w->trap_word & trk::line_mask) {
    switch (code) {
      case err::domain: domner(w);
      case err::length: lener(w);
      case err::nonce: noncer(w);
      default: file_io_error(w);
    }
  }
  // The two refusals that leave no text of their own get one here, so that
  // the line shown and ⎕NERROR agree.
  if (code == err::domain) native_fail_text("File sharing not supported", w);
  if (code == err::length) native_fail_text("File type and creator must have 4 characters", w);
  gcol(w);
  // The text may use only the space between heap and stack beyond the reserve. With 400 bytes free
  // nerror gets min(300, 400 - 256) = 144. The test below keeps the unsigned subtraction from
  // wrapping, and a text that does not fit makes nerror answer 4, so that the error is raised
  // without it.
  const uint32_t free_space = w->sp - w->heap_top;
  if (free_space <= kept_back) file_io_error(w);
  uint8_t text[error_room];
  uint32_t n = 0;
  if (nerror(&n, text, std::min<uint32_t>(error_room, free_space - kept_back), w) != 0) file_io_error(w);
  w->state |= st::writing_error;
  sup_lnout(n, text, w);
  sup_snd1c(ch::carriage_return, w);
  w->state &= static_cast<uint16_t>(~st::writing_error);
  file_io_error(w);
}

void sfncreate_dyadic(uint32_t left, uint32_t right, ws* w) {
  const std::vector<uint8_t> name = file_name(left, w);
  int32_t v[2] = {0, default_permissions};
  control_vector(right, 1, 2, true, v, w);
  // The caller's 0 stays in v[0], because tie_result uses it to decide between the chosen number
  // and an empty result.
  const int32_t tie = new_tie(v[0], w);
  check(ncreate(name.data(), name_length(name), tie, v[1], w), w);
  tie_result(v[0], tie, w);
}

void sfntie_dyadic(uint32_t left, uint32_t right, ws* w) {
  const std::vector<uint8_t> name = file_name(left, w);
  int32_t v[3] = {0, 2, 0};
  control_vector(right, 1, 3, true, v, w);
  // Share 1 passes here and is refused by ntie with code 12, which becomes the message about file
  // sharing, or DOMAIN ERROR under a trap.
  if (v[1] < 0 || v[1] > 6 || v[2] < 0 || v[2] > 1) domner(w);
  const int32_t tie = new_tie(v[0], w);
  check(ntie(name.data(), name_length(name), tie, v[1], v[2], w), w);
  tie_result(v[0], tie, w);
}

void sfnuntie_monadic(uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, right);
  if (!numeric(type)) domner(w);
  if (arr_rank(w, right) > 1) ranker(w);
  const uint64_t n = arr_count(w, right);
  // All numbers are converted before the first file is closed, so a bad element at the end leaves
  // the ties as they were. A number that is not tied counts as done, since nuntie answers 0 for
  // it.
  std::vector<int32_t> ties(n);
  for (uint64_t i = 0; i < n; ++i) ties[i] = element(right, i, w);
  for (int32_t tie : ties) check(nuntie(tie, w), w);
  push_empty_result(w);
}

void sfnread_monadic(uint32_t right, ws* w) {
  // The order is tie, code, count, start: ⎕NREAD 3 4 reads code 4 from the current position to the
  // end of the file.
  int32_t v[4] = {0, 0, nat::all, nat::current};
  control_vector(right, 1, 4, false, v, w);
  if (v[2] < nat::all || v[3] < nat::current) domner(w);
  native_read(v[0], v[1], v[2], v[3], w);
}

// The left argument has no name because sfnwrite_common takes the data from the left cursor. The
// control order is tie, code, start.
void sfnwrite_dyadic(uint32_t, uint32_t right, ws* w) {
  int32_t v[3] = {0, 0, nat::current};
  control_vector(right, 1, 3, false, v, w);
  if (v[2] < nat::current) domner(w);
  sfnwrite_common(v[0], v[2], v[1], w);
}

void sfnreplace_dyadic(uint32_t, uint32_t right, ws* w) {
  // Here the start comes before the code, the reverse of ⎕NWRITE, hence the swapped indexes in the
  // call below.
  int32_t v[3] = {0, nat::current, 0};
  control_vector(right, 1, 3, false, v, w);
  if (v[1] < nat::current) domner(w);
  sfnwrite_common(v[0], v[1], v[2], w);
}

void sfnappend_dyadic(uint32_t, uint32_t right, ws* w) {
  int32_t v[2] = {0, 0};
  control_vector(right, 1, 2, false, v, w);
  sfnwrite_common(v[0], nat::at_end, v[1], w);
}

void sfnerase_monadic(uint32_t right, ws* w) {
  const std::vector<uint8_t> name = file_name(right, w);
  // Tie 0 tells nerase to skip the comparison of name and tie.
  check(nerase(name.data(), name_length(name), 0, w), w);
  push_empty_result(w);
}

void sfnerase_dyadic(uint32_t left, uint32_t right, ws* w) {
  const std::vector<uint8_t> name = file_name(left, w);
  const int32_t tie = single_tie(right, w);
  check(nerase(name.data(), name_length(name), tie, w), w);
  push_empty_result(w);
}

// The left argument is the new name, the right one the old name or its tie. With a tie old_name
// stays empty and nrename takes the old path from the slot.
void sfnrename_dyadic(uint32_t left, uint32_t right, ws* w) {
  const std::vector<uint8_t> new_name = file_name(left, w);
  std::vector<uint8_t> old_name;
  int32_t tie = 0;
  if (arr_type(w, right) == ty::character) old_name = file_name(right, w);
  else tie = single_tie(right, w);
  check(nrename(old_name.data(), name_length(old_name), new_name.data(), name_length(new_name), tie, w), w);
  push_empty_result(w);
}

void sfnsize_monadic(uint32_t right, ws* w) {
  const int32_t tie = single_tie(right, w);
  int32_t size = 0;
  check(nsize(&size, tie, w), w);
  integer_scalar(size, w);
}

void sfnresize_dyadic(uint32_t left, uint32_t right, ws* w) {
  const int32_t size = single_number(left, w);
  const int32_t tie = single_tie(right, w);
  check(nresize(tie, size, w), w);
  push_empty_result(w);
}

void sfnlock_monadic(uint32_t right, ws* w) {
  if (!numeric(arr_type(w, right))) domner(w);
  if (arr_rank(w, right) != 1) ranker(w);
  int32_t v[5] = {0, 0, -1, 0, default_lock_timeout};
  control_vector(right, 2, 5, false, v, w);
  if (v[1] < 0 || v[1] > 2 || v[2] == 0) domner(w);
  // The other elements are checked, but only the tie goes on; for a tied file nlock answers 24.
  check(nlock(v[0], w), w);
  push_empty_result(w);
}

void sfntype_monadic(uint32_t right, ws* w) {
  std::vector<uint8_t> name;
  int32_t tie = 0;
  if (arr_type(w, right) == ty::character) name = file_name(right, w);
  else tie = single_tie(right, w);
  // Layout filled by cs_nreadtype: the type in bytes 0 to 3, the creator in 5 to 8, a zero after
  // each.
  uint8_t codes[10];
  int32_t type_length = 0, creator_length = 0;
  check(nreadtype(name.data(), name_length(name), tie, codes, &type_length, &creator_length, sizeof codes, w), w);
  // Two four-character vectors, built as items of the result block.
  constexpr uint32_t item_length = static_cast<uint32_t>(array_block_length(4, 4));
  gcol(w);
  uint8_t* p = oprslt(2, 4, ty::nested, 2 * item_length, w);
  wr32(p, 2);
  // Offsets count from the start of the result block: header, 4 bytes of shape, two 4-byte item
  // offsets, then the items.
  const uint32_t first_item = arr::shape + 4 + 8;
  const uint8_t* text[2] = {codes, codes + 5};
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t at = first_item + k * item_length;
    uint8_t* item = p - arr::shape + at;
    wr32(item, 0);
    wr32(item + 4, item_length);
    set_arr_header(w, static_cast<uint32_t>(item - w->at(0)), ty::character, 4);
    wr32(item + arr::shape, 4);
    std::memcpy(item + arr::shape + 4, text[k], 4);
    wr32(p + 4 + 4 * k, at);
  }
}

void sfntype_dyadic(uint32_t left, uint32_t right, ws* w) {
  std::vector<uint8_t> type, creator;
  if (arr_type(w, left) == ty::nested) {
    if (arr_rank(w, left) != 1) ranker(w);
    if (arr_count(w, left) != 2) lener(w);
    const uint8_t* words = w->at(arr_data(w, left));
    // The data of a nested vector holds item offsets from the start of its own block, hence the
    // added `left`.
    type_text(w->at(left + rd32(words)), type, w);
    type_text(w->at(left + rd32(words + 4)), creator, w);
  } else {
    // Without a creator its length stays 0, which leaves the stored creator alone. A type of other
    // than 4 characters is refused later with code 20.
    type_text(w->at(left), type, w);
  }
  std::vector<uint8_t> name;
  int32_t tie = 0;
  if (arr_type(w, right) == ty::character) name = file_name(right, w);
  else tie = single_tie(right, w);
  check(ntype(name.data(), name_length(name), tie, type.data(), static_cast<int32_t>(type.size()), creator.data(),
              static_cast<int32_t>(creator.size()), w),
        w);
  push_empty_result(w);
}

void sfnnums(ws* w) {
  uint8_t ties[4 * nat::slots];
  uint32_t n = 0;
  check(nnums(&n, ties, sizeof ties, w), w);
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::integer, 0, w);
  wr32(p, n);
  std::memcpy(p + 4, ties, 4 * size_t{n});
}

void sfnnames(ws* w) {
  uint32_t rows = 0, columns = 0;
  size_t longest = 0;
  for (const native_slot& s : get_task_native_files(w).slot)
    if (s.tie != 0) longest = std::max(longest, static_cast<size_t>(s.path_length));
  // Room for a full table at the longest path, so nnames does not run out of space.
  std::vector<uint8_t> text(size_t{nat::slots} * longest);
  check(nnames(&rows, &columns, text.data(), text.size(), w), w);
  uint8_t* p = oprslt(static_cast<int32_t>(rows * columns), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, columns);
  if (rows * columns != 0) std::memcpy(p + 8, text.data(), size_t{rows} * columns);
}

void sfnerror(ws* w) {
  uint8_t text[error_room];
  uint32_t n = 0;
  check(nerror(&n, text, sizeof text, w), w);
  character_vector(text, n, w);
}

}  // namespace kova
