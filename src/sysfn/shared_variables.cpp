// ⎕SVO ⎕SVR ⎕SVC ⎕SVQ.
#include "sysfn/shared_variables.h"

#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset_codes.h"
#include "core/records.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"

namespace kova {

namespace {

// Reads each row of a character argument as a name and a surrogate, looks the name up in the
// symbol table, and has the supervisor offer, query, control or retract the share. All rows are
// scanned into sv_row before the first is acted on, and the result is allocated only after the
// last. What lasts between calls is in the workspace: offer ties a symbol to a record of processor
// and handle, share_of reads that pair back for the queries, and qsvr_monadic takes the record
// away again. ⎕SVQ reads no names; it copies out the supervisor's table.
constexpr uint32_t control_bits = 4;

bool is_blank(uint8_t c) { return c == ch::blank || c == ch::tab; }
// The localised flag shares a byte with the kind, so it is masked off before comparing; local and
// global names then test alike.
uint8_t low_kind(uint32_t entry, const ws* w) { return sym_kind(w, entry) & static_cast<uint8_t>(~sym::localised); }

// One row of the right argument: the name and the surrogate, and what the
// symbol table knows of the name.
struct sv_row {
  int scan = scan::not_a_name;  // as `sffn` answers
  uint32_t entry = 0;           // the symbol entry when found
  std::vector<uint8_t> name, surrogate;
};

// The name ends at the first blank or tab, but the surrogate runs to the last nonblank, so blanks
// inside it are kept: a row of AB, two blanks, X Y and trailing blanks gives name AB and surrogate
// X Y.
sv_row read_row(const uint8_t* text, uint32_t width, ws* w) {
  sv_row r;
  uint32_t i = 0;
  while (i < width && is_blank(text[i])) ++i;
  const uint32_t name_at = i;
  while (i < width && !is_blank(text[i])) ++i;
  r.name.assign(text + name_at, text + i);
  while (i < width && is_blank(text[i])) ++i;
  uint32_t end = width;
  while (end > i && is_blank(text[end - 1])) --end;
  r.surrogate = end > i ? std::vector<uint8_t>(text + i, text + end) : r.name;
  uint32_t slot = 0;
  int found = 0;
  r.scan = sffn(r.name.data(), static_cast<uint32_t>(r.name.size()), slot, found, r.entry, w);
  return r;
}

// Each sv_row holds its own copy of the text, so the later steps need not go back to the
// argument's block.
std::vector<sv_row> read_names(uint32_t right, ws* w) {
  const name_rows rows = read_rows(right, w, true);
  std::vector<sv_row> out;
  out.reserve(rows.count);
  for (uint32_t i = 0; i < rows.count; ++i) out.push_back(read_row(rows.row(i), rows.width, w));
  return out;
}

// The share of a symbol entry of kind 7.
void share_of_entry(uint32_t entry, uint32_t& processor, uint32_t& handle, const ws* w) {
  const uint32_t record = sym_value(w, entry);
  processor = rd32(w->at(record + shrec::processor));
  handle = rd32(w->at(record + shrec::handle));
}

// The share a row names: true for a valid name of a shared variable.
bool share_of(const sv_row& r, uint32_t& processor, uint32_t& handle, const ws* w) {
  // The scan is tested first because entry means something only for a found name.
  if (r.scan != scan::found || low_kind(r.entry, w) != sym::shared_variable) return false;
  share_of_entry(r.entry, processor, handle, w);
  return true;
}

// The integer vector of one result per row.
template <typename PerRow>
void row_results(const std::vector<sv_row>& rows, PerRow per_row, ws* w) {
  // The answers are gathered outside the workspace because per_row may allocate or free blocks.
  // The result is requested once that is over, and an error in a row leaves no half-filled result
  // behind.
  std::vector<int32_t> v;
  v.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) v.push_back(per_row(i, rows[i]));
  uint8_t* p = oprslt(static_cast<int32_t>(v.size()), 4, ty::integer, 0, w);
  // The length word comes first, then four bytes per row: three rows put 3 at p and the values at
  // p + 4, p + 8 and p + 12.
  wr32(p, static_cast<uint32_t>(v.size()));
  for (size_t i = 0; i < v.size(); ++i) wri32(p + 4 + 4 * i, v[i]);
}

// Offers the name of a row to processor p: the degree of coupling. A new
// name is entered first; a variable gives up its value once the offer is
// made. Nothing changes when the offer is refused with an error.
int32_t offer(uint32_t p, const sv_row& r, ws* w) {
  if (r.scan == scan::not_a_name) return 0;
  uint32_t entry = r.entry;
  const bool fresh = r.scan == scan::not_found;
  if (fresh) {
    // symfnd is given only a length, so the name's bytes must be in the scratch field before the
    // call.
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(r.name.size()), sym::max_name);
    std::memcpy(w->at(sym::scratch_name), r.name.data(), n);
    uint32_t free_entry = 0, offset = 0;
    // A nonzero answer means the name has no entry, and a zero free_entry then means the table is
    // full. The lookup is repeated because an earlier row of the same argument may have entered
    // this name since the scan; its entry is then used and the kind test below finds it already
    // shared.
    if (symfnd(free_entry, offset, n, w) != 0) {
      if (free_entry == 0) symtab_full(w);
      offset = syment_heap(free_entry, n, w);
    }
    entry = wsl::symtab + offset;
  }
  const uint8_t kind = low_kind(entry, w);
  // A shared name is not offered again: the same processor gets the present coupling, another
  // processor gets 0.
  if (kind == sym::shared_variable) {
    uint32_t shared_with = 0, handle = 0;
    share_of_entry(entry, shared_with, handle, w);
    return shared_with == p ? sup_svqs(p, handle, w) : 0;
  }
  if (kind != sym::no_value && kind != sym::variable) return 0;
  // The use count is tested before the record is allocated and the offer made, so the increment
  // further down cannot pass sym::max_uses.
  const bool localised = sym_kind(w, entry) & sym::localised;
  // A variable's use passes to the record; a name without value gains one.
  if (!localised && kind == sym::no_value && sym_uses(w, entry) == sym::max_uses) limit_error(w);

  // The record is allocated ahead of the supervisor call, so running out of room cannot leave an
  // accepted offer with nowhere to keep its handle.
  const uint32_t record = heap_alloc(shrec::length, w);
  uint32_t handle = 0;
  int32_t coupling = 0;
  const int code = sup_svo(p, static_cast<uint32_t>(r.surrogate.size()), r.surrogate.data(), &handle, &coupling, w);
  if (code != 0) {
    // The record and a newly entered name are given up before the error is raised, since control
    // does not come back here.
    mgarb(record, w);
    if (fresh) clnuse_entry(entry, w);
    sv_error(code, w);
  }
  if (kind == sym::variable) {
    const uint32_t value = sym_value(w, entry);
    // The entry lets go of the old value before that value is disposed of. It is freed here only
    // when hand_value_to_statement answers false.
    wr32(w->at(entry + sym::f_value), 0);
    if (value != 0 && !hand_value_to_statement(sym::token_of_entry(entry), value, w)) mgarb(value, w);
  } else if (!localised) {
    // Only a name that is not localised gains a use here; qsvr_monadic calls clnuse_entry under
    // the same condition, and the two must stay in step.
    wr16(w->at(entry + sym::f_uses), static_cast<uint16_t>(sym_uses(w, entry) + 1));
  }
  wr32(w->at(record + shrec::processor), p);
  wr32(w->at(record + shrec::handle), handle);
  wr32(w->at(entry + sym::f_value), record);
  uint8_t* k = w->at(entry + sym::f_kind);
  *k = static_cast<uint8_t>((*k & sym::localised) | sym::shared_variable);
  set_owner(w, record, entry, owner::symbol);
  return coupling;
}

// ⎕SVC's control rows: one row of four bits per name, or one for all.
struct control_rows {
  uint32_t count = 0;
  std::vector<uint8_t> bits;  // count × 4
  uint32_t of(uint32_t row) const {
    // A single control row serves every name, whatever index is asked for.
    const uint8_t* b = bits.data() + control_bits * (count == 1 ? 0 : row);
    // The first column is the highest bit: 1 0 1 0 gives 8 + 2 = 10. control_result unpacks in the
    // same order.
    return uint32_t{b[0]} << 3 | uint32_t{b[1]} << 2 | uint32_t{b[2]} << 1 | b[3];
  }
};

control_rows read_controls(uint32_t left, ws* w) {
  if (arr_type(w, left) == ty::character) domner(w);
  const uint64_t n = arr_count(w, left);
  control_rows c;
  // One element of any rank is spread over all four bits, so 1 stands for 1 1 1 1.
  if (n == 1) {
    const int32_t bit = whole_at(left, 0, w);
    if (bit != 0 && bit != 1) domner(w);
    c.count = 1;
    c.bits.assign(control_bits, static_cast<uint8_t>(bit));
    return c;
  }
  const uint32_t rank = arr_rank(w, left);
  if (rank != 1 && rank != 2) ranker(w);
  // A matrix without rows is a DOMAIN ERROR, while an empty vector fails the test of the last axis
  // and is a LENGTH ERROR. Scalars have left above, so rank - 1 is a valid axis.
  if (rank == 2 && arr_shape(w, left, 0) == 0) domner(w);
  if (arr_shape(w, left, rank - 1) != control_bits) lener(w);
  c.count = static_cast<uint32_t>(n / control_bits);
  c.bits.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    const int32_t bit = whole_at(left, i, w);
    if (bit != 0 && bit != 1) domner(w);
    c.bits.push_back(static_cast<uint8_t>(bit));
  }
  return c;
}

// ⎕SVC's result: four bits per name, a vector for a scalar or vector right
// argument, else a matrix; `control` gives a name's bits.
template <typename Control>
void control_result(uint32_t right, const std::vector<sv_row>& rows, Control control, ws* w) {
  const bool matrix = arr_rank(w, right) == 2;
  // Names without a share keep 0 and so show 0 0 0 0; the supervisor is not asked about them.
  std::vector<uint32_t> values(rows.size(), 0);
  for (size_t i = 0; i < rows.size(); ++i) {
    uint32_t p = 0, handle = 0;
    if (share_of(rows[i], p, handle, w)) values[i] = static_cast<uint32_t>(control(static_cast<uint32_t>(i), p, handle));
  }
  const uint32_t n = static_cast<uint32_t>(rows.size()) * control_bits;
  // The loop below writes only the ones, so the data must start out as zeros.
  uint8_t* s = oprslt_clean(static_cast<int32_t>(n), matrix ? 8 : 4, ty::boolean, 0, w);
  if (matrix) {
    wr32(s, static_cast<uint32_t>(rows.size()));
    wr32(s + 4, control_bits);
  } else {
    wr32(s, control_bits);
  }
  uint8_t* data = s + (matrix ? 8 : 4);
  // Bit 6, for example, is row 1, column 2, and is taken from that row's value by a shift of 4 - 1
  // - 2 = 1.
  for (uint32_t i = 0; i < n; ++i)
    if ((values[i / control_bits] >> (control_bits - 1 - i % control_bits)) & 1) set_bit(i, data);
}

}  // namespace

void qsvo_dyadic(uint32_t left, uint32_t right, ws* w) {
  const std::vector<sv_row> rows = read_names(right, w);
  const std::vector<uint32_t> p = whole_numbers(left, w);  // the processors
  gcol(w);
  // The lengths are compared before any offer, so a mismatch changes no share. One processor
  // number serves all the rows.
  if (p.size() != 1 && p.size() != rows.size()) lener(w);
  // Rows are offered in order, and offer undoes only its own work: an error in a later row leaves
  // the earlier offers standing.
  row_results(rows, [&](size_t i, const sv_row& r) { return offer(p[p.size() == 1 ? 0 : i], r, w); }, w);
}

void qsvo_monadic(uint32_t right, ws* w) {
  row_results(read_names(right, w), [&](size_t, const sv_row& r) {
    uint32_t p = 0, handle = 0;
    return share_of(r, p, handle, w) ? sup_svqs(p, handle, w) : 0;
  }, w);
}

void qsvr_monadic(uint32_t right, ws* w) {
  row_results(read_names(right, w), [&](size_t, const sv_row& r) {
    uint32_t p = 0, handle = 0;
    if (!share_of(r, p, handle, w)) return 0;
    int32_t coupling = 0;
    // The supervisor retracts first; if it refuses, the error leaves the symbol and its record as
    // they were.
    if (const int code = sup_svr(p, handle, &coupling, w)) sv_error(code, w);
    // The record's offset is fetched before the value word is cleared, as it is needed for freeing
    // the block afterwards.
    const uint32_t record = sym_value(w, r.entry);
    wr32(w->at(r.entry + sym::f_value), 0);
    uint8_t* k = w->at(r.entry + sym::f_kind);
    const bool localised = *k & sym::localised;
    *k = static_cast<uint8_t>((*k & sym::localised) | sym::no_value);
    mgarb(record, w);
    if (!localised) clnuse_entry(r.entry, w);
    return coupling;
  }, w);
}

void qsvc_dyadic(uint32_t left, uint32_t right, ws* w) {
  const std::vector<sv_row> rows = read_names(right, w);
  const control_rows c = read_controls(left, w);
  if (c.count != 1 && c.count != rows.size()) lener(w);
  control_result(right, rows, [&](uint32_t i, uint32_t p, uint32_t handle) { return sup_svc(p, handle, c.of(i), w); },
                 w);
}

void qsvc_monadic(uint32_t right, ws* w) {
  const std::vector<sv_row> rows = read_names(right, w);
  control_result(right, rows, [&](uint32_t, uint32_t p, uint32_t handle) { return sup_svcq(p, handle, w); }, w);
}

void qsvq_monadic(uint32_t right, ws* w) {
  const uint64_t n = arr_count(w, right);
  if (n == 1) {
    // A single number must be a whole number of at least 1, and the answer is then a character
    // matrix of shape 0 0.
    if (arr_type(w, right) == ty::character || whole_at(right, 0, w) < 1) domner(w);
    uint8_t* p = oprslt(0, 8, ty::character, 0, w);
    wr32(p, 0);
    wr32(p + 4, 0);
    return;
  }
  // Past this point only an empty vector gets through, and it asks for the list of processors.
  if (arr_rank(w, right) != 1) ranker(w);
  if (n != 0) lener(w);
  const uint32_t* table = nullptr;
  const uint32_t count = sup_svtf(&table, w);
  uint8_t* p = oprslt(static_cast<int32_t>(count), 4, ty::integer, 0, w);
  wr32(p, count);
  for (uint32_t i = 0; i < count; ++i) wr32(p + 4 + 4 * i, table[i]);
}

}  // namespace kova
