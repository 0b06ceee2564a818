// The values of the niladic system names (⎕TS, ⎕AI, ⎕A, ⎕LC ...): one
// handler each, which leaves the value on the value stack.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void sflc(ws* w);      // ⎕LC
void sfts(ws* w);      // ⎕TS
void sfai(ws* w);      // ⎕AI
void sful(ws* w);      // ⎕UL
void sfid(ws* w);      // ⎕ID
void sfwa(ws* w);      // ⎕WA
void sfav(ws* w);      // ⎕AV
void sftt(ws* w);      // ⎕TT
void sfa(ws* w);       // ⎕A
void sfau(ws* w);      // ⎕a
void sfb(ws* w);       // ⎕B
void sfbu(ws* w);      // ⎕b
void sf_c(ws* w);      // ⎕C
void sfd(ws* w);       // ⎕D
void sfi(ws* w);       // ⎕I
void sfiu(ws* w);      // ⎕i
void sfl(ws* w);       // ⎕L
void sfr(ws* w);       // ⎕R
void sft(ws* w);       // ⎕T
void sfler(ws* w);     // ⎕LER
void sfcl(ws* w);      // ⎕CL
void sfn(ws* w);       // ⎕N
void sfyu(ws* w);      // ⎕y
void sfw(ws* w);       // ⎕W
void sfm(ws* w);       // ⎕M
void sferm(ws* w);     // ⎕ERM
void sfet(ws* w);      // ⎕ET
void sftc(ws* w);      // ⎕TC
void sftcbel(ws* w);   // ⎕TCBEL
void sftcbs(ws* w);    // ⎕TCBS
void sftcdel(ws* w);   // ⎕TCDEL
void sftcesc(ws* w);   // ⎕TCESC
void sftcff(ws* w);    // ⎕TCFF
void sftclf(ws* w);    // ⎕TCLF
void sftcnl(ws* w);    // ⎕TCNL
void sftcnul(ws* w);   // ⎕TCNUL
void sftcht(ws* w);    // ⎕TCHT
void sfwssize(ws* w);  // ⎕WSSIZE
void sfsymb(ws* w);    // ⎕SYMB

// The seven numbers of ⎕TS from a clock reading (milliseconds since
// midnight; month × 10000 + day × 100 + two-digit year).
void sfts_common(uint32_t time, uint32_t date, int32_t out[7]);

}  // namespace kova
