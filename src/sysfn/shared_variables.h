// ⎕SVO ⎕SVR ⎕SVC ⎕SVQ: offering variables for sharing with another
// processor, retracting them, their access control, and the processors
// with offers.
//
// Names come as the rows of a character scalar, vector or matrix; a row
// holds the name and, after blanks, the surrogate name the partner knows it
// by (the name itself when there is none). A row that holds no name gives
// 0 (0 0 0 0 in ⎕SVC), never an error. A shared variable is a symbol of
// kind 7 whose value is an 8-byte record owned by the symbol: the processor
// (+8) and the handle of the share (+12); the record holds one use of the
// symbol. The work is done by the supervisor's shared-variable entries.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void qsvo_monadic(uint32_t right, ws* w);
void qsvo_dyadic(uint32_t left, uint32_t right, ws* w);
void qsvr_monadic(uint32_t right, ws* w);
void qsvc_monadic(uint32_t right, ws* w);
void qsvc_dyadic(uint32_t left, uint32_t right, ws* w);
void qsvq_monadic(uint32_t right, ws* w);

}  // namespace kova
