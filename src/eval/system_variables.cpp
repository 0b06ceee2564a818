// The system variables: reference, assignment with validation, localisation.
#include "eval/system_variables.h"

#include <cmath>
#include <cstring>

#include "core/errors.h"
#include "core/flt80.h"
#include "core/heap.h"
#include "core/runtime_helpers.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "sysfn/quad_text.h"
#include "structural/indexed_assignment.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "eval/quad_io.h"
#include "host/charset_codes.h"

namespace kova {

namespace {


// ⎕FC when none is stored: . , * 0 _ ¯
constexpr uint8_t qfc_default[6] = {ch::dot, ch::comma, ch::star, ch::digit_0, ch::underbar, ch::high_minus};
// Also the length of qfc_default, which is copied with this count, so the two must stay in step.
constexpr uint32_t qfc_max = 6;

constexpr int32_t io_max = 1;
constexpr int32_t pp_max = 15;
constexpr int32_t pw_min = 40;
constexpr int32_t pw_max = 390;
constexpr int32_t rl_max = 2147483646;
constexpr int32_t cs_max = 7;
// ⎕PR is kept as 16 bits, so this value can't collide with a character, which is one byte.
constexpr uint16_t no_prompt_char = 0xFFFF;
// One bit per position: 160 bits fill five 32-bit words, bytes 4 to 23 of a tab table.
constexpr uint32_t tab_positions = 160;

uint32_t entry_of(uint16_t symbol) { return sym::entry_of_token(symbol); }

// A new array block at the heap top, owned by the result slot: header and,
// for rank 1, its length; the caller fills the data.
uint32_t new_array(uint8_t type, uint32_t rank, uint32_t count, ws* w) {
  // The header holds the rank as the byte size of the shape, four per dimension: 0 for a scalar, 4
  // for a vector.
  const uint32_t rank4 = 4 * rank;
  const uint32_t b = heap_alloc(array_block_length(rank4, data_size(type, count)), w);
  set_arr_header(w, b, type, static_cast<uint16_t>(rank4));
  if (rank == 1) wr32(w->at(b + arr::shape), count);
  return b;
}

uint32_t new_integer(int32_t v, ws* w) {
  const uint32_t b = new_array(ty::integer, 0, 1, w);
  wri32(w->at(arr_data(w, b)), v);
  return b;
}

// A copy of block `from` at the heap top (owned by the result slot).
uint32_t copy_block(uint32_t from, ws* w) {
  // Rounded up to whole words, so a length of 21 becomes 24; the sum is done in 64 bits so that it
  // can't wrap.
  const uint64_t length = (uint64_t{blk_length(w, from)} + 3) & ~uint64_t{3};
  // The source is held by a symbol entry or the stack and may move when
  // the allocation collects: its owner finds it again.
  const uint32_t owner_word = blk_owner(w, from);
  // Owner word and kind must be read before heap_alloc, since `from` may no longer be the block's
  // address afterwards.
  const uint8_t kind = blk_flags(w, from) & blk::kind_mask;
  const uint32_t b = heap_alloc(length, w);
  uint32_t src = from;
  // Each kind of owner keeps its reference to the block at a different offset: 4 in a symbol
  // entry, 2 in a stack entry, 0 in a plain word.
  if (kind == owner::symbol) src = rd32(w->at(owner_word + 4));
  else if (kind == owner::stack) src = rd32(w->at(owner_word + 2));
  else if (kind == owner::word) src = rd32(w->at(owner_word));
  // The first 8 bytes are left as the allocation set them, because they describe the new block and
  // not its source.
  std::memcpy(w->at(b + 8), w->at(src + 8), length - 8);
  return b;
}

// Stores a copy of `value` as the array of ⎕LX or ⎕FC, freeing the old one.
void store_copy(uint16_t symbol, uint32_t value, ws* w) {
  // The value is owned by a stack entry or a symbol entry, which keep track
  // of it through a collection.
  const uint32_t copy = copy_block(value, w);
  const uint32_t e = entry_of(symbol);
  // Read only after the copy is made, as the allocation may have moved the old block. The old
  // block is freed last, when the entry already refers to the copy.
  const uint32_t old = sym_value(w, e);
  wr32(w->at(e + sym::f_value), copy);
  set_owner(w, copy, e, owner::symbol);
  mgarb(old, w);
}

// The one item of ⎕IO ⎕PP ⎕PW ⎕RL ⎕CT ⎕CS: every dimension 1 (a scalar is
// one item), else LENGTH ERROR.
void check_one_item(uint32_t value, ws* w) {
  const uint32_t rank = arr_rank(w, value);
  for (uint32_t i = 0; i < rank; ++i)
    if (arr_shape(w, value, i) != 1) lener(w);
}

int32_t one_integer(uint32_t value, ws* w) {
  check_one_item(value, w);
  return getint(arr_type(w, value), w->at(arr_data(w, value)), w);
}

int32_t ranged(uint32_t value, int32_t low, int32_t high, ws* w) {
  // The item count is checked first, then wholeness, then the range, so 2 3 gives LENGTH ERROR
  // even where both numbers are out of range.
  const int32_t n = one_integer(value, w);
  if (n < low || n > high) domner(w);
  return n;
}

uint8_t* tab_table(ws* w) { return sup_tabs(w); }

}  // namespace

// --- Integer fetch -------------------------------------------------------------

bool whole_from_double(double d, int32_t& out) {
  // Negative zero compares equal to 0 and is taken here too.
  if (d == 0) {
    out = 0;
    return true;
  }
  if (!std::isfinite(d)) return false;
  const bool negative = d < 0;
  int k = 0;
  // The number is taken apart into a 64-bit mantissa and an exponent. For 3.0, f is 0.75 and k is
  // 2, so e is 1, hi becomes 0xC0000000 and lo 0; the shift of 30 below then leaves 3.
  const double f = std::frexp(std::fabs(d), &k);  // f in [0.5, 1)
  int32_t e = k - 1;                               // d = 1.xxx × 2^e
  if (e < -46) {
    out = 0;
    return true;
  }
  // Exact and in range: f is below 1 and a double has 53 significant bits, so the low 11 bits of m
  // are 0.
  const uint64_t m = static_cast<uint64_t>(std::ldexp(f, 64));  // integer bit at bit 63
  uint32_t hi = static_cast<uint32_t>(m >> 32);
  uint32_t lo = static_cast<uint32_t>(m);
  // Lets a value just under a whole number carry up to it. 3 - 2^-51 has hi 0xBFFFFFFF and lo
  // 0xFFFFF800; the addition wraps, hi becomes 0xC0000000 and the result is 3.
  const uint32_t rounded = lo + 0x7FFFFu;
  if (rounded < lo) {
    // A carry into the high word; out of it, the mantissa renormalises.
    if (++hi == 0) {
      // Reached when hi was all ones, as for 4 - 2^-51: the mantissa becomes 1.0 and e goes from 1
      // to 2, giving 4.
      hi = 0x80000000u;
      ++e;
    }
  }
  lo = rounded;
  // After the addition, lo stays below 2^20 only if the mantissa was within about 2^19 units of a
  // multiple of 2^32. The exponent limits also keep the shift below between 0 and 31; 31 is let
  // through for negatives because of -2147483648.
  if (lo >= (1u << 20) || e < 0 || e > (negative ? 31 : 30)) return false;
  const uint32_t shift = static_cast<uint32_t>(31 - e);
  // The bits of hi under the units place must be 0. For 2.5, hi is 0xA0000000 and the shift 30,
  // which leaves 0x20000000, so it is refused.
  if (shift != 0 && (hi & ((1u << shift) - 1)) != 0) return false;
  const uint32_t magnitude = hi >> shift;
  if (!negative) {
    out = static_cast<int32_t>(magnitude);
    return true;
  }
  const int32_t n = static_cast<int32_t>(0u - magnitude);
  // A magnitude above 2^31 wraps to a positive number, as 0x80000001 does to 0x7FFFFFFF, and is
  // refused; 0x80000000 itself gives the lowest integer.
  if (n >= 0) return false;
  out = n;
  return true;
}

int32_t getint(uint8_t type, const uint8_t* data, ws* w) {
  switch (type) {
    case ty::integer:
    case ty::progression:
      // A progression's first data word is its first item, so it can be read like an integer.
      return rdi32(data);
    case ty::boolean:
      // Booleans are packed from the top bit of each word down, so the first item is bit 31.
      return static_cast<int32_t>(rd32(data) >> 31);
    case ty::floating: {
      int32_t n = 0;
      if (whole_from_double(rdf64(data), n)) return n;
      domner(w);
    }
    default:
      domner(w);
  }
}

// --- Validators ----------------------------------------------------------------

void xqlx_specified(uint32_t value, ws* w) {
  const uint8_t type = arr_type(w, value);
  // Checked before store_copy, so a refused value leaves the stored ⎕LX as it was.
  if (type == ty::nested || type == ty::object_ref) domner(w);
  store_copy(sysv::qlx, value, w);
}

void xqio_specified(uint32_t value, ws* w) {
  set_sysvar_number(w, sysv::qio, static_cast<uint16_t>(ranged(value, 0, io_max, w)));
}

void xqpp_specified(uint32_t value, ws* w) {
  int32_t n = one_integer(value, w);
  if (n < 1) domner(w);
  // Too large a precision is cut down, not refused: 20 is stored as 15, while 0 is a DOMAIN ERROR.
  if (n > pp_max) n = pp_max;
  set_sysvar_number(w, sysv::qpp, static_cast<uint16_t>(n));
}

void xqpw_specified(uint32_t value, ws* w) {
  const int32_t n = ranged(value, pw_min, pw_max, w);
  set_sysvar_number(w, sysv::qpw, static_cast<uint16_t>(n));
  // The supervisor has its own copy of the width, which must follow the variable.
  sup_qpw(static_cast<uint16_t>(n), w);
}

void xqrl_specified(uint32_t value, ws* w) { w->qrl = static_cast<uint32_t>(ranged(value, 1, rl_max, w)); }

void xqct_specified(uint32_t value, ws* w) {
  check_one_item(value, w);
  const uint8_t type = arr_type(w, value);
  const uint8_t* data = w->at(arr_data(w, value));
  if (type == ty::floating) {
    const double x = rdf64(data);
    // signbit refuses negative zero along with the negatives, and the negated comparison also
    // refuses a NaN.
    if (std::signbit(x) || !(x < 1.0)) domner(w);
    w->qct = flt80_from_double(x);
    return;
  }
  // The integer 0 (a boolean 0 among them) is the only other value.
  if (getint(type, data, w) != 0) domner(w);
  w->qct = flt80{0, 0, 0};
}

void xqhtts(uint32_t position, uint8_t* table) {
  // Positions outside the table are passed over without an error, so ⎕HT←0 yields a table with no
  // tabs.
  if (position < 1 || position > tab_positions) return;
  const uint32_t c = position - 1;
  uint8_t* word = table + 4 + 4 * (c / 32);
  // Bits count from the low end here, unlike boolean data: position 33 gives c = 32, which is bit
  // 0 of the second word, at table + 8.
  wr32(word, rd32(word) | (1u << (c % 32)));
  // Marks the table as having at least one tab; sysvar_value doesn't look at the bits while this
  // byte is 0.
  table[0] = 1;
}

void xqht_specified(uint32_t value, ws* w) {
  const uint32_t rank = arr_rank(w, value);
  if (rank > 1)
    for (uint32_t i = 0; i < rank; ++i)
      if (arr_shape(w, value, i) != 1) ranker(w);
  const uint8_t type = arr_type(w, value);
  const uint64_t count = arr_count(w, value);
  const uint8_t* data = w->at(arr_data(w, value));
  // Filled locally and copied over the live table only at the end, so an error at a later item
  // leaves the old tabs in force. An empty numeric value clears them all.
  uint8_t table[tab_table_bytes] = {};
  switch (type) {
    case ty::boolean:
      for (uint64_t i = 0; i < count; ++i)
        if ((rd32(data + 4 * (i / 32)) << (i % 32)) & 0x80000000u) {
          // The only whole numbers in boolean data are 0 and 1, so the first 1 settles the result
          // and the scan can stop.
          xqhtts(1, table);
          break;
        }
      break;
    case ty::integer:
    case ty::floating:
    case ty::progression:
      for (uint64_t i = 0; i < count; ++i) {
        int32_t p = 0;
        if (type == ty::integer) {
          p = rdi32(data + 4 * i);
        } else if (type == ty::progression) {
          // A progression stores no further items: item i is the first one plus i.
          p = rdi32(data) + static_cast<int32_t>(i);
        } else if (!whole_from_double(rdf64(data + 8 * i), p)) {
          domner(w);
        }
        // Must come before the cast, which would turn a negative number into a large position that
        // xqhtts ignores.
        if (p < 0) domner(w);
        xqhtts(static_cast<uint32_t>(p), table);
      }
      break;
    default:
      domner(w);
  }
  std::memcpy(tab_table(w), table, tab_table_bytes);
}

void qfc_spec(uint32_t value, ws* w) {
  if (arr_type(w, value) != ty::character || arr_rank(w, value) != 1) domner(w);
  // Fewer than six characters are accepted, even none. An empty vector still has a block, so it
  // isn't taken for a ⎕FC with nothing stored.
  if (arr_shape(w, value, 0) > qfc_max) lener(w);
  store_copy(sysv::qfc, value, w);
}

void xqpr_specified(uint32_t value, ws* w) {
  if (arr_type(w, value) != ty::character) domner(w);
  uint16_t c = arr_count(w, value) != 0 ? *w->at(arr_data(w, value)) : no_prompt_char;
  const uint32_t rank = arr_rank(w, value);
  for (uint32_t i = 0; i < rank; ++i) {
    const uint32_t d = arr_shape(w, value, i);
    // Dimensions are taken in order and a zero ends the check, so a value of shape 0 5 means no
    // prompt character and isn't a LENGTH ERROR.
    if (d == 0) {
      c = no_prompt_char;
      break;
    }
    if (d != 1) lener(w);
  }
  set_sysvar_number(w, sysv::qpr, c);
  // As a signed number, no_prompt_char reaches the supervisor as -1.
  sup_qpr(static_cast<int16_t>(c), w);
}

void xqcs_specified(uint32_t value, ws* w) {
  set_sysvar_number(w, sysv::qcs, static_cast<uint16_t>(ranged(value, 0, cs_max, w)));
}

void sysvar_specified(uint16_t symbol, uint32_t value, ws* w) {
  switch (symbol) {
    case sysv::qlx: return xqlx_specified(value, w);
    case sysv::qio: return xqio_specified(value, w);
    case sysv::qpp: return xqpp_specified(value, w);
    case sysv::qpw: return xqpw_specified(value, w);
    case sysv::qrl: return xqrl_specified(value, w);
    case sysv::qct: return xqct_specified(value, w);
    case sysv::qht: return xqht_specified(value, w);
    case sysv::qfc: return qfc_spec(value, w);
    case sysv::qpr: return xqpr_specified(value, w);
    case sysv::qcs: return xqcs_specified(value, w);
    default: _tmk_flow_error_trap(w);
  }
}

// --- Reference -----------------------------------------------------------------

uint32_t sysvar_value(uint16_t symbol, ws* w) {
  switch (symbol) {
    case sysv::qio: case sysv::qpp: case sysv::qpw: case sysv::qcs:
      return new_integer(sysvar_number(w, symbol), w);
    case sysv::qrl:
      return new_integer(static_cast<int32_t>(w->qrl), w);
    case sysv::qct: {
      const uint32_t b = new_array(ty::floating, 0, 1, w);
      wrf64(w->at(arr_data(w, b)), get_qct(w));
      return b;
    }
    case sysv::qht: {
      uint8_t table[tab_table_bytes];
      std::memcpy(table, tab_table(w), tab_table_bytes);
      // The tabs are counted first because the vector's length must be known when it is allocated;
      // both passes use the same local copy, so they agree.
      uint32_t n = 0;
      if (table[0] != 0)
        for (uint32_t c = 0; c < tab_positions; ++c) n += (rd32(table + 4 + 4 * (c / 32)) >> (c % 32)) & 1;
      const uint32_t b = new_array(ty::integer, 1, n, w);
      uint8_t* out = w->at(arr_data(w, b));
      if (table[0] != 0)
        for (uint32_t c = 0; c < tab_positions; ++c)
          if ((rd32(table + 4 + 4 * (c / 32)) >> (c % 32)) & 1) {
            // Positions come out ascending and without repeats, whatever was assigned: ⎕HT←20 10
            // 10 reads back as 10 20.
            wri32(out, static_cast<int32_t>(c + 1));
            out += 4;
          }
      return b;
    }
    case sysv::qlx: case sysv::qfc: {
      const uint32_t stored = sysvar_word(w, symbol);
      // The caller gets its own copy, so what it does with the result can't touch the stored
      // array.
      if (stored != 0) return copy_block(stored, w);
      if (symbol == sysv::qlx) return new_array(ty::character, 1, 0, w);
      const uint32_t b = new_array(ty::character, 1, qfc_max, w);
      std::memcpy(w->at(arr_data(w, b)), qfc_default, qfc_max);
      return b;
    }
    case sysv::qpr: {
      const uint16_t c = sysvar_number(w, symbol);
      if (c == no_prompt_char) return new_array(ty::character, 1, 0, w);
      const uint32_t b = new_array(ty::character, 1, 1, w);
      *w->at(arr_data(w, b)) = static_cast<uint8_t>(c);
      return b;
    }
    default:
      _tmk_flow_error_trap(w);
  }
}

// The readers join the system names given as text, and indexed assignment into ⎕LX and
// ⎕FC ends in their assignment.
void install_system_variable_hooks() {
  sf_sysvar_reader = sysvar_value;
  sysvar_store = sysvar_specified;
}


int xsvref(ws* w) {
  const uint32_t token = w->result.value;
  // Odd tokens are the one-byte ones; name tokens are even.
  if (token & 1) {
    // A one-byte token: ⎕ or ⍞.
    if ((token & 0xff) == tok::quad) return quad_input_reference(w);
    quote_quad_input(w);
    return mode::shift;
  }
  const uint16_t symbol = static_cast<uint16_t>(token);
  // Tested before the range below, since a shared variable's name token may lie beyond those of
  // the system variables.
  if ((sym_kind(w, symbol_entry(symbol, w)) & 0x7f) == sym::shared_variable) {
    shared_variable_reference(symbol, w);
    return mode::shift;
  }
  if (symbol > sysv::qcs) _tmk_flow_error_trap(w);
  const uint32_t b = sysvar_value(symbol, w);
  // sysvar_value leaves its block owned by the result slot, so the slot has to be filled with it
  // here.
  w->result = stack{tag::owned_array, 0, b};
  return mode::shift;
}

// --- Assignment ----------------------------------------------------------------

int xsvspc(uint16_t symbol, uint32_t, uint32_t, ws* w) {
  // The arrow is on top, the value below it; the register holds the name.
  const uint32_t value_entry = w->sp + stack_entry_size;
  if (symbol & 1) {
    quad_output((symbol & 0xff) == tok::quote_quad, value_entry, w);
  } else if ((sym_kind(w, symbol_entry(symbol, w)) & 0x7f) == sym::shared_variable) {
    shared_variable_assignment(symbol, find_ws_entry(value_entry, w), w);
  } else {
    if (symbol > sysv::qcs) _tmk_flow_error_trap(w);
    // The value's stack entry is still in place during the call, so store_copy can find the block
    // again through its owner if the allocation moves it.
    sysvar_specified(symbol, find_ws_entry(value_entry, w), w);
  }
  // The value stays as the statement's value, not displayed.
  w->sp = value_entry;
  // Set on the value's entry, which is the top of the stack now that the arrow has been dropped.
  w->at(w->sp)[1] |= seb::shy;
  get_token(w);
  return mode::reduce;
}

void set_qfc_default(ws* w) {
  const uint32_t b = new_array(ty::character, 1, qfc_max, w);
  std::memcpy(w->at(arr_data(w, b)), qfc_default, qfc_max);
  const uint32_t e = entry_of(sysv::qfc);
  // Same order as in store_copy: the old block is looked up after the allocation and freed only
  // once the entry refers to the new one.
  const uint32_t old = sym_value(w, e);
  wr32(w->at(e + sym::f_value), b);
  set_owner(w, b, e, owner::symbol);
  mgarb(old, w);
}

}  // namespace kova
