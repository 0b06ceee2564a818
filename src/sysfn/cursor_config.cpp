// ⎕CC and ⎕CONF.
#include "sysfn/cursor_config.h"

#include <cstring>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/screen_codes.h"
#include "core/supervisor.h"
#include "core/values.h"
#include "sysfn/host_functions.h"
#include "sysfn/name_queries.h"

namespace kova {

namespace {

// Carries out ⎕CC, which sends text or numeric codes to the session, and ⎕CONF, which handles one
// numbered setting per call. Each successful path leaves one result, built by the small helpers
// below or by push_shy_empty. For the settings that are kept, ⎕CONF checks the new value, takes a
// copy of the old one, stores the new one and returns the copy; that order must hold, since the
// store overwrites the old value in place.
constexpr uint64_t cc_codes_max = 50;

constexpr uint32_t table_length = 128;
constexpr uint32_t dspace_name_max = 255;
constexpr int32_t packaged_ws_min = 204800;
constexpr uint8_t date_first_bit = 0x80;

// A scalar has no shape words, so the address oprslt returns is already that of the item; the
// vector helpers skip 4 bytes for the length.
void integer_scalar(int32_t v, ws* w) { wri32(oprslt(1, 0, ty::integer, 0, w), v); }

void character_scalar(uint8_t c, ws* w) { *oprslt(1, 0, ty::character, 0, w) = c; }

void integer_vector(const int32_t* v, uint32_t n, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::integer, 0, w);
  wr32(p, n);
  for (uint32_t i = 0; i < n; ++i) wri32(p + 4 + 4 * i, v[i]);
}

void character_vector(const uint8_t* text, uint32_t n, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  wr32(p, n);
  // The data pointer of an empty std::vector may be null, which memcpy does not allow even for
  // zero bytes.
  if (n) std::memcpy(p + 4, text, n);
}

// A character vector argument of at most (or, `exactly`, just) `limit`
// characters: DOMAIN ERROR for another type, RANK ERROR for another rank,
// LENGTH ERROR for another length.
std::vector<uint8_t> text_vector(uint32_t b, uint32_t limit, bool exactly, ws* w) {
  if (arr_type(w, b) != ty::character) domner(w);
  if (arr_rank(w, b) != 1) ranker(w);
  const uint32_t n = arr_shape(w, b, 0);
  if (exactly ? n != limit : n > limit) lener(w);
  const uint8_t* d = w->at(arr_data(w, b));
  return std::vector<uint8_t>(d, d + n);
}

// A one-element switch argument, 0 or 1; `count_error` for another count.
int32_t switch_value(uint32_t b, void (*count_error)(ws*), ws* w) {
  const int32_t v = single_integer(b, count_error, w);
  if (v != 0 && v != 1) domner(w);
  return v;
}

// ⎕CC with numbers: the codes from left to right.
void cursor_codes(uint32_t right, ws* w) {
  const uint64_t n = arr_count(w, right);
  if (n > cc_codes_max) lener(w);
  std::vector<int32_t> codes(n);
  // All items are converted before the first code is acted on, so an error from whole_at comes
  // before the cursor is touched.
  for (uint64_t i = 0; i < n; ++i) codes[i] = whole_at(right, i, w);
  for (size_t i = 0; i < codes.size();) {
    const int32_t code = codes[i];
    // Reading a key ends the scan: the key is the result and later codes are not looked at.
    if (code == cc::read_key) return character_scalar(static_cast<uint8_t>(sup_cget(w)), w);
    int32_t answer = code, used = 0;
    int32_t position[3] = {0, 0, 0};
    // The call is offered all the codes that follow as possible operands and reports in `used` how
    // many it took. `answer` goes in as the code; anything but 0 coming back is raised as an
    // error.
    sup_qccadr(&answer, codes.data() + i + 1, static_cast<int32_t>(codes.size() - i - 1), position, &used, w);
    if (code < 0) domner(w);
    if (code == cc::move && used == 0) lener(w);  // a move needs a line and a column
    if (answer != 0) sv_error(answer, w);
    if ((code & 0xFFFF) == cc::address) return integer_vector(position, 3, w);
    // Steps over the code and its operands, so that an operand is not taken for a code.
    i += 1 + static_cast<size_t>(used);
  }
  push_shy_empty(w);
}

}  // namespace

void qcc_monadic(uint32_t right, ws* w) {
  if (arr_rank(w, right) > 1) ranker(w);
  if (arr_type(w, right) == ty::character) {
    // Text at the cursor.
    const uint64_t n = arr_count(w, right);
    if (n > 0) {
      const uint8_t* d = w->at(arr_data(w, right));
      const std::vector<uint8_t> text(d, d + n);
      sup_lsend(text.data(), text.data() + text.size(), w);
    }
    return push_shy_empty(w);
  }
  if (arr_count(w, right) == 0) return push_shy_empty(w);
  cursor_codes(right, w);
}

void qconf_dyadic(uint32_t left, uint32_t right, ws* w) {
  const int32_t selector = single_integer(left, lener, w);
  switch (selector) {
    case 0: case 1: case 2: {
      // A terminal's translation table: nothing is kept.
      const std::vector<uint8_t> table = text_vector(right, table_length, true, w);
      return character_vector(table.data(), table_length, w);
    }
    case 3:  // duplex: nothing is kept
      return integer_scalar(switch_value(right, lener, w), w);
    case 4: {  // the print-mode character: nothing is kept
      if (arr_type(w, right) != ty::character) domner(w);
      if (arr_count(w, right) != 1) lener(w);
      return character_scalar(*w->at(arr_data(w, right)), w);
    }
    case 5: {
      const int32_t on = switch_value(right, lener, w);
      // The old value is read before the store. The switch is then set in two places, the
      // workspace field and the supervisor, which must agree.
      const int32_t before = w->attn_mode;
      w->attn_mode = static_cast<uint16_t>(on);
      sup_attn(static_cast<int16_t>(on), w);
      return integer_scalar(before, w);
    }
    case 6: {
      if (arr_type(w, right) == ty::character) domner(w);
      if (arr_count(w, right) < 3) lener(w);
      static constexpr int32_t limits[3] = {4, 3, 1};
      int32_t v[3];
      // All three numbers are checked before a style byte changes, so an error leaves the old
      // styles whole. Items after the third are ignored.
      for (int i = 0; i < 3; ++i) {
        v[i] = whole_at(right, static_cast<uint64_t>(i), w);
        if (v[i] < 0 || v[i] > limits[i]) domner(w);
      }
      uint8_t* styles = w->at(offsetof(ws, tfmt));  // the time-format byte, then the date-format byte
      // Unpacks what the next two lines pack: 2 1 1 is stored as 0x81 in the first byte and 2 in
      // the second, and a later call reads it back as 2 1 1.
      const int32_t before[3] = {styles[1], styles[0] & ~date_first_bit, styles[0] >> 7};
      styles[0] = static_cast<uint8_t>(v[1] | (v[2] ? date_first_bit : 0));
      styles[1] = static_cast<uint8_t>(v[0]);
      sup_settfmt(w->tfmt, w);
      return integer_vector(before, 3, w);
    }
    case 7: {
      // The size a packaged application starts with: 0 (the setting), or a
      // size it can start in.
      const int32_t size = single_integer(right, ranker, w);
      if (size != 0 && size < packaged_ws_min) domner(w);
      const int32_t before = w->app_ws_size;
      w->app_ws_size = size;
      return integer_scalar(before, w);
    }
    case 8: {
      const std::vector<uint8_t> name = text_vector(right, dspace_name_max, false, w);
      // The name is held as a length byte followed by its characters, which is why 255 is the
      // longest allowed. The old name is copied out first because the new one overwrites it.
      uint8_t* counted = reinterpret_cast<uint8_t*>(sup_getdspacename(w));
      const std::vector<uint8_t> before(counted + 1, counted + 1 + counted[0]);
      counted[0] = static_cast<uint8_t>(name.size());
      if (!name.empty()) std::memcpy(counted + 1, name.data(), name.size());
      return character_vector(before.data(), static_cast<uint32_t>(before.size()), w);
    }
    case 9: {
      const int32_t on = switch_value(right, ranker, w);
      const int32_t before = w->check_ws;
      w->check_ws = static_cast<uint8_t>(on);
      return integer_scalar(before, w);
    }
    default: domner(w);
  }
}

}  // namespace kova
