// The shares a workspace gives up: retracting the shared variables of a
// workspace that is cleared, ended or replaced, and taking the values of
// those a loaded image brings with it.
//
// A shared variable's value is an 8-byte record: the processor (at +8) and
// the handle of the share (at +12). The record lies in its symbol entry, or,
// while a function localises the name, in the local record that keeps the
// outer meaning.
#pragma once

#include <cstdint>
#include <vector>

#include "core/workspace.h"

namespace kova {

struct share_ref {
  uint32_t processor;
  uint32_t handle;
};

// The share of the record `record` is retracted; what the layer answers
// stops nothing.
void retract_share(uint32_t record, ws* w);

// Every share the workspace holds: the symbol entries of shared variables
// (a localised one among them) and the outer meanings kept by the active
// local records of the state indicator.
std::vector<share_ref> workspace_shares(const ws* w);
void retract_shares(const std::vector<share_ref>& shares, ws* w);

// Retracts every share of the workspace (before it is given up).
void release_shared_variables(ws* w);

// The value the shared variable of symbol entry `entry` has now, from its
// share, as a new block at the heap top not yet owned; or 0 with the error
// in `code` (-1 when there is no room to take it).
uint32_t shared_value(uint32_t entry, int& code, ws* w);

// A loaded image's shared variables belong to the session that saved it:
// each becomes a name without value, in its entry and in the local records
// of the state indicator; no processor is told (`lbsh`).
void lbsh(ws* w);

}  // namespace kova
