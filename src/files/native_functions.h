// The native-file system functions ⎕NCREATE ⎕NTIE ⎕NUNTIE ⎕NREAD ⎕NWRITE
// ⎕NREPLACE ⎕NAPPEND ⎕NERASE ⎕NRENAME ⎕NSIZE ⎕NRESIZE ⎕NLOCK ⎕NTYPE ⎕NNUMS
// ⎕NNAMES ⎕NERROR: argument checks, defaults and results over the tie
// table of files/native_ties.h.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Turns a failure code of the native layer into an interpreter error: 4 is
// WS FULL; under an ⎕ERX trap of the running function 12, 20, 24 and 68 are
// DOMAIN, LENGTH, NONCE and FILE I/O ERROR at once; otherwise the last
// native error is written to the session and FILE I/O ERROR raised.
[[noreturn]] void nat_ioerror(int code, ws* w);
// The result of the functions without one: a 0 by 0 character matrix.
void push_empty_result(ws* w);

void sfncreate_dyadic(uint32_t left, uint32_t right, ws* w);
void sfntie_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnuntie_monadic(uint32_t right, ws* w);
void sfnread_monadic(uint32_t right, ws* w);
void sfnwrite_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnreplace_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnappend_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnerase_monadic(uint32_t right, ws* w);
void sfnerase_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnrename_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnsize_monadic(uint32_t right, ws* w);
void sfnresize_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnlock_monadic(uint32_t right, ws* w);
void sfntype_monadic(uint32_t right, ws* w);
void sfntype_dyadic(uint32_t left, uint32_t right, ws* w);
void sfnnums(ws* w);
void sfnnames(ws* w);
void sfnerror(ws* w);

}  // namespace kova
