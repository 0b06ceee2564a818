// Where the system variables keep their values, and how they are read.
//
// The first ten entries of the symbol table belong to ⎕LX ⎕IO ⎕PP ⎕PW ⎕RL
// ⎕CT ⎕HT ⎕FC ⎕PR ⎕CS, at the name tokens 0, 2, ..., 18. ⎕IO, ⎕PP, ⎕PW, ⎕PR
// and ⎕CS hold their number in the low 16 bits of their entry's value word;
// ⎕LX and ⎕FC hold there the offset of the stored array (0: none). ⎕RL and
// ⎕CT live in the header (`ws::qrl`, `ws::qct`), ⎕HT in the supervisor's tab
// table (`sup_tabs`).
#pragma once

#include <cstdint>

#include "core/flt80.h"
#include "core/symbol_table.h"
#include "core/workspace.h"

namespace kova {

namespace sysv {
// Name tokens of the system variables.
constexpr uint16_t qlx = 0;
constexpr uint16_t qio = 2;
constexpr uint16_t qpp = 4;
constexpr uint16_t qpw = 6;
constexpr uint16_t qrl = 8;
constexpr uint16_t qct = 10;
constexpr uint16_t qht = 12;
constexpr uint16_t qfc = 14;
constexpr uint16_t qpr = 16;
constexpr uint16_t qcs = 18;

// Workspace offset of the value word of the system variable of token t.
constexpr uint32_t value_word(uint16_t t) { return sym::entry_of_token(t) + sym::f_value; }

// ⎕CS bits.
constexpr uint16_t cs_index_constants = 0x01;  // a numeric constant may be indexed
constexpr uint16_t cs_uniform_columns = 0x04;  // numeric columns are shown in one width
}  // namespace sysv

static_assert(sysv::value_word(sysv::qlx) == 1020 && sysv::value_word(sysv::qio) == 1036 &&
              sysv::value_word(sysv::qpp) == 1052 && sysv::value_word(sysv::qpw) == 1068 &&
              sysv::value_word(sysv::qfc) == 1132 && sysv::value_word(sysv::qpr) == 1148 &&
              sysv::value_word(sysv::qcs) == 1164);

// The value word of a system variable (an array offset for ⎕LX and ⎕FC).
inline uint32_t sysvar_word(const ws* w, uint16_t t) { return rd32(w->at(sysv::value_word(t))); }
// The number of ⎕IO, ⎕PP, ⎕PW, ⎕PR or ⎕CS, and setting it (the high half of
// the word is left as it is).
inline uint16_t sysvar_number(const ws* w, uint16_t t) { return static_cast<uint16_t>(sysvar_word(w, t)); }
inline void set_sysvar_number(ws* w, uint16_t t, uint16_t v) {
  uint8_t* p = w->at(sysv::value_word(t));
  wr32(p, (rd32(p) & 0xFFFF0000u) | v);
}

inline int32_t get_qio(const ws* w) { return static_cast<int16_t>(sysvar_number(w, sysv::qio)); }
inline uint16_t get_qpp(const ws* w) { return sysvar_number(w, sysv::qpp); }
inline uint16_t get_qpw(const ws* w) { return sysvar_number(w, sysv::qpw); }
inline uint16_t get_qcs(const ws* w) { return sysvar_number(w, sysv::qcs); }
// ⎕CT as a double, for the kernels that compare with tolerance.
inline double get_qct(const ws* w) { return flt80_to_double(w->qct); }

}  // namespace kova
