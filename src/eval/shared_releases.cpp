// Shares given up with a workspace (see the header).
#include "eval/shared_releases.h"

#include <cstring>

#include "core/records.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "eval/eval_hooks.h"
#include "eval/state_indicator.h"
#include "sysfn/host_results.h"

namespace kova {

namespace {

constexpr uint32_t reserve = 100;  // kept free beside a value taken from a share

constexpr uint8_t low7(uint8_t k) { return k & 0x7f; }

// Calls `f(slot)` for each slot that holds a shared variable's record: the
// symbol entries (value word at +4, kind at +8) and the active local
// records of every level (the same two fields), newest level first.
template <class F>
void each_share_slot(const ws* w, F&& f) {
  for (uint32_t i = 0; i < w->sym_count; ++i) {
    const uint32_t e = wsl::user_symtab + sym::entry_size * i;
    const uint8_t* s = w->at(e);
    if (s[sym::f_length] != 0 && low7(s[sym::f_kind]) == sym::shared_variable && rd32(s + sym::f_value) != 0) f(e);
  }
  si_walk(w, [&](const si_level& l) {
    const uint32_t records = level_records(w, l);
    for (uint32_t i = 1; i <= records; ++i) {
      const uint32_t r = l.base - lcl::size * i;
      const uint8_t* p = w->at(r);
      if ((p[lcl::state] & lcl::inactive) || p[lcl::state] == lcl::control) continue;
      if (low7(p[lcl::kind]) == sym::shared_variable && rd32(p + lcl::value) != 0) f(r);
    }
    return true;
  });
}

}  // namespace

uint32_t shared_value(uint32_t entry, int& code, ws* w) {
  const uint32_t record = sym_value(w, entry);
  if (record == 0) valer(w);
  const uint32_t processor = rd32(w->at(record + shrec::processor));
  const uint32_t handle = rd32(w->at(record + shrec::handle));
  force_gcol(w);
  const int64_t free_bytes = int64_t{w->sp} - int64_t{w->heap_top};
  if (free_bytes < reserve + 16) return code = -1, 0;
  std::vector<uint8_t> holder(static_cast<size_t>(free_bytes - reserve));
  uint32_t length = 0;
  if ((code = sup_svref(processor, handle, holder.data(), static_cast<uint32_t>(holder.size()), &length, w)) != 0)
    return 0;
  // The layer's block is checked before it is adopted. Only processor 800's
  // values may hold object references: its copies keep them null.
  const bool references = processor == 800;
  if (length < 16 || length > holder.size() || !host_array_sound(holder.data(), length, references))
    return code = err::domain, 0;
  const uint32_t b = heap_alloc((length + 3) & ~3u, w);
  std::memcpy(w->at(b + 8), holder.data() + 8, length - 8);
  return b;
}

void retract_share(uint32_t record, ws* w) {
  int32_t coupling = 0;
  sup_svr(rd32(w->at(record + shrec::processor)), rd32(w->at(record + shrec::handle)), &coupling, w);
}

std::vector<share_ref> workspace_shares(const ws* w) {
  std::vector<share_ref> out;
  each_share_slot(w, [&](uint32_t slot) {
    const uint32_t record = rd32(w->at(slot + sym::f_value));
    out.push_back({rd32(w->at(record + shrec::processor)), rd32(w->at(record + shrec::handle))});
  });
  return out;
}

void retract_shares(const std::vector<share_ref>& shares, ws* w) {
  for (const share_ref& s : shares) {
    int32_t coupling = 0;
    sup_svr(s.processor, s.handle, &coupling, w);
  }
}

// A function's exit retracts its local shares and takes a shared result's value.
void install_shared_release_hooks() {
  local_share_retract = retract_share;
  local_share_value = [](uint32_t entry, ws* w) {
    int code = 0;
    return shared_value(entry, code, w);
  };
}

void release_shared_variables(ws* w) { retract_shares(workspace_shares(w), w); }

void lbsh(ws* w) {
  // The slots first, then the records freed (freeing moves nothing).
  std::vector<uint32_t> slots;
  each_share_slot(w, [&](uint32_t slot) { slots.push_back(slot); });
  for (const uint32_t slot : slots) {
    uint8_t* s = w->at(slot);
    const uint32_t record = rd32(s + sym::f_value);
    const uint8_t kind = s[sym::f_kind];
    wr32(s + sym::f_value, 0);
    s[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
    mgarb(record, w);
    if (kind & sym::localised) continue;
    // The share's use of the name: of the entry, or of the name that a
    // local record keeps the outer meaning of.
    const bool entry = slot < wsl::user_symtab + sym::entry_size * uint64_t{w->sym_count};
    clnuse_entry(entry ? slot : sym::entry_of_token(rd16(w->at(slot + lcl::token))), w);
  }
}

}  // namespace kova
