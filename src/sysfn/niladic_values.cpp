// The values of the niladic system names.
#include "sysfn/niladic_values.h"

#include <cstring>
#include <initializer_list>

#include "core/primitives.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// Computes the values of the niladic system names and pushes each one on the value stack. A
// handler gathers its numbers or characters from the workspace header, the supervisor calls or
// constants, and hands them to a small helper that allocates the result with oprslt and fills it
// in. Results are written as shape words first, then data. The state indicator and error message
// handlers allocate for themselves, because they read workspace blocks while filling the result.
constexpr uint16_t quad_input_level = st::quad_input;
constexpr uint32_t name_row_chars = 9;  // characters in a row of ⎕W and ⎕M

// An integer vector (rank 1) or scalar of the given numbers.
void integers(std::initializer_list<int32_t> v, bool scalar, ws* w) {
  // The second argument is the rank in bytes, four for each axis: 0 for a scalar, 4 for a vector,
  // 8 for a matrix. The returned pointer stands at the shape, so a vector's length is written
  // before its elements.
  uint8_t* p = oprslt(static_cast<int32_t>(v.size()), scalar ? 0 : 4, ty::integer, 0, w);
  if (!scalar) {
    wr32(p, static_cast<uint32_t>(v.size()));
    p += 4;
  }
  for (int32_t n : v) {
    wri32(p, n);
    p += 4;
  }
}

void integer(int32_t n, ws* w) { integers({n}, true, w); }

void characters(const uint8_t* c, uint32_t n, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  wr32(p, n);
  // An empty vector may be asked for with a null pointer, so the copy is skipped when n is 0.
  if (n) std::memcpy(p + 4, c, n);
}

// A scalar has no shape words, so the character goes straight to the returned address.
void character(uint8_t c, ws* w) { *oprslt(1, 0, ty::character, 0, w) = c; }

// A matrix of names, each padded with blanks to nine characters.
void name_matrix(std::initializer_list<const char*> names, ws* w) {
  const uint32_t rows = static_cast<uint32_t>(names.size());
  uint8_t* p = oprslt(static_cast<int32_t>(rows * name_row_chars), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, name_row_chars);
  p += 8;
  for (const char* name : names) {
    std::memset(p, ch::blank, name_row_chars);
    // The names are written in the compiler's character set and moved to the internal one by their
    // distance from A, which works for capital letters only. No name may exceed nine letters, or
    // it would run into the next row; WEDNESDAY and SEPTEMBER fill theirs exactly.
    for (uint32_t i = 0; name[i]; ++i) p[i] = static_cast<uint8_t>(ch::A + (name[i] - 'A'));
    p += name_row_chars;
  }
}

}  // namespace

void sfts_common(uint32_t time, uint32_t date, int32_t out[7]) {
  const int32_t yy = static_cast<int32_t>(date % 100);
  // Two-digit years 00 to 90 are taken as 2000 to 2090, and 91 to 99 as 1991 to 1999. A date of
  // 31524 gives year 2024, month 3 and day 15.
  out[0] = yy < 91 ? 2000 + yy : 1900 + yy;
  out[1] = static_cast<int32_t>(date / 10000);
  out[2] = static_cast<int32_t>(date / 100 % 100);
  // The milliseconds are split by division and remainder: 45296789 gives 12 hours, 34 minutes, 56
  // seconds and 789 milliseconds.
  out[3] = static_cast<int32_t>(time / 3600000);
  out[4] = static_cast<int32_t>(time / 60000 % 60);
  out[5] = static_cast<int32_t>(time / 1000 % 60);
  out[6] = static_cast<int32_t>(time % 1000);
}

// The line numbers of the state indicator, most recent first. The frames
// (96 bytes, link word at + 92, saved function at + 52, state at + 54 and
// line at + 72) are read as the workspace image keeps them; evaluated-input
// and execute levels are left out, and the walk ends at the frame that was
// entered from the session.
void sflc(ws* w) {
  constexpr uint32_t link_at = 92, fn_at = 52, state_at = 54, line_at = 72;
  // One walk counts, a second one of the same order fills in.
  auto walk = [w](auto&& take) {
    // With no current function nothing is taken, and the result is an empty vector.
    if (w->cur_fn_index == 0) return;
    // The innermost level is held in the workspace header, not in a saved frame, so it is taken
    // before the chain is followed.
    if (!(w->state & quad_input_level)) take(w->line_no);
    // A link is the offset of a frame's link word, not of its start, which is why 92 is subtracted
    // to reach the other fields. A link word of 0 ends the chain.
    for (uint32_t link = w->si_frame; rd32(w->at(link)) != 0; link = rd32(w->at(link))) {
      const uint32_t base = link - link_at;
      if (rd16(w->at(base + fn_at)) == 0) break;
      if (!(rd16(w->at(base + state_at)) & quad_input_level)) take(rdi32(w->at(base + line_at)));
    }
  };
  uint32_t n = 0;
  walk([&n](int32_t) { ++n; });
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::integer, 0, w);
  wr32(p, n);
  p += 4;
  // This pass must take exactly the lines the first one counted, since the result was allocated
  // for n numbers. Frame addresses are worked out afresh from offsets, so none is held across the
  // allocation.
  walk([&p](int32_t line) {
    wri32(p, line);
    p += 4;
  });
}

void sfts(ws* w) {
  uint32_t date = 0;
  const uint32_t time = sup_tds(&date);
  int32_t v[7];
  sfts_common(time, date, v);
  integers({v[0], v[1], v[2], v[3], v[4], v[5], v[6]}, false, w);
}

void sfai(ws* w) {
  uint32_t v[7];
  sup_qai(v, w);
  integers({static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
            static_cast<int32_t>(v[3]), static_cast<int32_t>(v[4]), static_cast<int32_t>(v[5]),
            static_cast<int32_t>(v[6])},
           false, w);
}

void sful(ws* w) { integer(static_cast<int32_t>(sup_ul(w)), w); }
void sfid(ws* w) { integer(static_cast<int32_t>(sup_id(w)), w); }
void sftt(ws* w) { integer(static_cast<int32_t>(sup_tt(w)), w); }
// Free space is the gap between the top of the heap and the value stack pointer, plus the garbage.
// It is worked out before the result itself is pushed.
void sfwa(ws* w) { integer(static_cast<int32_t>(w->sp - w->heap_top + w->garbage), w); }
void sfwssize(ws* w) { integer(static_cast<int32_t>(w->ws_end), w); }
void sfcl(ws* w) { integer(w->line_no, w); }
void sfler(ws* w) { integers({static_cast<int32_t>(w->err_event), w->err_line}, false, w); }
void sfet(ws* w) { integers({w->et_major, w->et_minor}, false, w); }

void sfsymb(ws* w) {
  uint32_t used = 0;
  // An entry with name length 0 counts as unused. The result pairs the used entries with the
  // table's whole capacity.
  for (uint32_t i = 0; i < w->sym_count; ++i)
    if (sym_length(w, wsl::user_symtab + sym::entry_size * i) != 0) ++used;
  integers({static_cast<int32_t>(used), w->sym_count}, false, w);
}

void sferm(ws* w) {
  const uint32_t em = w->dead_man;
  // With no message block, or one that does not hold characters, the result is an empty character
  // vector.
  if (em == 0 || arr_type(w, em) != ty::character) return characters(nullptr, 0, w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, em));
  // The allocation may move the message block: its text is taken after it.
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::character, 0, w);
  wr32(p, n);
  std::memcpy(p + 4, w->at(arr_data(w, w->dead_man)), n);
}

void sfav(ws* w) {
  uint8_t c[256];
  // Each code stands at its own index, so a character's position from 0 is its internal code.
  for (int i = 0; i < 256; ++i) c[i] = static_cast<uint8_t>(i);
  characters(c, 256, w);
}

void sfa(ws* w) {
  uint8_t c[26];
  for (int i = 0; i < 26; ++i) c[i] = static_cast<uint8_t>(ch::capital_a + i);
  characters(c, 26, w);
}

void sfau(ws* w) {
  uint8_t c[26];
  for (int i = 0; i < 26; ++i) c[i] = static_cast<uint8_t>(ch::small_a + i);
  characters(c, 26, w);
}

void sfd(ws* w) {
  uint8_t c[10];
  for (int i = 0; i < 10; ++i) c[i] = ch::digit(static_cast<unsigned>(i));
  characters(c, 10, w);
}

void sf_c(ws* w) {
  uint8_t c[33];
  // Codes 128 to 159 fill the first 32 places, and 255 is added as the 33rd.
  for (int i = 0; i < 32; ++i) c[i] = static_cast<uint8_t>(128 + i);
  c[32] = 255;
  characters(c, 33, w);
}

void sfb(ws* w) { character(8, w); }
void sfbu(ws* w) { character(136, w); }
void sfi(ws* w) { character(0, w); }
void sfiu(ws* w) { character(128, w); }
void sfl(ws* w) { character(10, w); }
void sfr(ws* w) { character(13, w); }
void sft(ws* w) { character(137, w); }
void sfn(ws* w) { character(1, w); }

void sfyu(ws* w) {
  const uint8_t c[2] = {5, 6};
  characters(c, 2, w);
}

void sftc(ws* w) {
  // These are the characters of sftcbs, sftcnl and sftclf, in that order.
  const uint8_t c[3] = {8, 13, 10};
  characters(c, 3, w);
}

void sftcbel(ws* w) { character(135, w); }
void sftcbs(ws* w) { character(8, w); }
void sftcdel(ws* w) { character(255, w); }
void sftcesc(ws* w) { character(155, w); }
void sftcff(ws* w) { character(140, w); }
void sftclf(ws* w) { character(10, w); }
void sftcnl(ws* w) { character(13, w); }
void sftcnul(ws* w) { character(0, w); }
void sftcht(ws* w) { character(137, w); }

// Gives a 7 by 9 matrix with Sunday in the first row.
void sfw(ws* w) { name_matrix({"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"}, w); }

void sfm(ws* w) {
  name_matrix({"JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER", "OCTOBER",
               "NOVEMBER", "DECEMBER"},
              w);
}

}  // namespace kova
