// The system functions that talk to an external architecture directly
// (⎕EVAL, ⎕SETUP, ⎕CALL) and those that describe the event whose handler
// runs (⎕EVN, ⎕EVT, ⎕WARG and ⎕EVA, ⎕WSELF), whether a window object or an
// interface library (objects/external_objects.h) raised it.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// architecture ⎕EVAL value, architecture ⎕SETUP value, architecture ⎕CALL
// value: the library's answer, its handles made new objects.
void sfeval_dyadic(uint32_t left, uint32_t right, ws* w);
void sfsetup_dyadic(uint32_t left, uint32_t right, ws* w);
void sfcall_dyadic(uint32_t left, uint32_t right, ws* w);

// The current event: its name, the object that raised it (a scalar
// reference, null when none), its arguments, and the name of the window
// object that raised it. Without an event: '', ⎕NULL, ⍬ and ''.
void sfevn(ws* w);
void sfevt(ws* w);
void sfwarg(ws* w);
void sfwself(ws* w);

// Enters the eight names in the system-function dispatch.
void install_external_event_functions();

}  // namespace kova
