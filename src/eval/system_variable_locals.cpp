// Localising a system variable: what its local record and the frame keep.
#include "eval/system_variable_locals.h"

#include <cstring>

#include "core/flt80.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/system_variable_store.h"
#include "eval/state_indicator.h"
#include "eval/system_variables.h"

namespace kova {

void sysvar_localise(uint16_t symbol, uint32_t record, uint32_t frame_base, ws* w) {
  const uint32_t e = sym::entry_of_token(symbol);
  uint8_t* r = w->at(record);
  switch (symbol) {
    case sysv::qlx:
    case sysv::qfc: {
      // The function starts with none; the outer array waits in the record.
      const uint32_t outer = sym_value(w, e);
      wr32(r + lcl::value, outer);
      wr32(w->at(e + sym::f_value), 0);
      if (outer != 0) set_owner(w, outer, record, owner::symbol);
      break;
    }
    case sysv::qrl:
      r[lcl::state] = lcl::saved_rl;
      wr32(r + lcl::value, w->qrl);
      break;
    case sysv::qct:
      r[lcl::state] = lcl::saved_ct;
      wrflt80(w->at(frame_base + sif::qct), w->qct);
      break;
    case sysv::qht: {
      r[lcl::state] = lcl::saved_ht;
      const uint8_t* tabs = sup_field(w, sup::tab_stops);
      std::memcpy(w->at(frame_base + sif::tabs), tabs, sif::tabs_in_frame);
      // Positions 145 to 160 lie beyond what the frame holds: the record's
      // value word (unused for ⎕HT) keeps them.
      std::memcpy(r + lcl::value, tabs + sif::tabs_in_frame, 4);
      break;
    }
    default:
      break;  // the value word the caller copied is all there is
  }
}

void sysvar_restore(uint32_t record, uint32_t frame_base, ws* w) {
  const uint8_t* r = w->at(record);
  const uint16_t symbol = rd16(r + lcl::token);
  const uint32_t e = sym::entry_of_token(symbol);
  w->at(e)[sym::f_kind] = r[lcl::kind];
  switch (r[lcl::state]) {
    case lcl::saved_rl:
      w->qrl = rd32(r + lcl::value);
      return;
    case lcl::saved_ct:
      w->qct = rdflt80(w->at(frame_base + sif::qct));
      return;
    case lcl::saved_ht: {
      uint8_t* tabs = sup_field(w, sup::tab_stops);
      std::memcpy(tabs, w->at(frame_base + sif::tabs), sif::tabs_in_frame);
      std::memcpy(tabs + sif::tabs_in_frame, r + lcl::value, 4);
      // Nothing is ever set beyond position 160.
      std::memset(tabs + sif::tabs_in_frame + 4, 0, tab_table_bytes - sif::tabs_in_frame - 4);
      return;
    }
    default:
      break;
  }
  const uint32_t saved = rd32(r + lcl::value);
  if (symbol == sysv::qlx || symbol == sysv::qfc) {
    mgarb(sym_value(w, e), w);
    wr32(w->at(e + sym::f_value), saved);
    if (saved != 0) set_owner(w, saved, e, owner::symbol);
    return;
  }
  wr32(w->at(e + sym::f_value), saved);
  // The supervisor's settings follow, as `sup_qpw` and `sup_qpr` set them
  // (written here directly: the supervisor's unit is not linked for this).
  if (symbol == sysv::qpw) sup_wr16(w, sup::print_width, static_cast<uint16_t>(saved));
  if (symbol == sysv::qpr) sup_wr16(w, sup::quad_pr, static_cast<uint16_t>(saved));
}

}  // namespace kova
