// The system functions that hand work to the host side: ⎕HOST runs a shell
// command, ⎕EDIT opens an editor, ⎕DISPLAY draws the boxed picture of an
// array, ⎕PFKEY reads and sets function-key texts, ⎕SQL passes a request to
// the database layer, ⎕CHART opens a chart, ⎕TR translates characters, ⎕DL
// waits and ⎕HC drives the session hard copy. Each checks its arguments,
// calls one service (the supervisor, the front end's task, the database
// layer) and turns the answer into a result or an error; a service's error
// code is raised with ⎕ET 0 1.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void sfhost_monadic(uint32_t right, ws* w);
void sfhost_dyadic(uint32_t left, uint32_t right, ws* w);
void sfedit_monadic(uint32_t right, ws* w);
void sfedit_dyadic(uint32_t left, uint32_t right, ws* w);
void sfdisplay_monadic(uint32_t right, ws* w);
void sfpfkeys_monadic(uint32_t right, ws* w);
void sfpfkeys_dyadic(uint32_t left, uint32_t right, ws* w);
void sfsql_monadic(uint32_t right, ws* w);
void sfsql_dyadic(uint32_t left, uint32_t right, ws* w);
void sfchart_monadic(uint32_t right, ws* w);
void sfchart_dyadic(uint32_t left, uint32_t right, ws* w);
void sftr_dyadic(uint32_t left, uint32_t right, ws* w);
void sfdl_monadic(uint32_t right, ws* w);
void sfhc_monadic(uint32_t right, ws* w);

// --- Argument and result services of the host-facing functions -------------

// The one number of an argument: DOMAIN ERROR for characters (and every
// type that is not numeric); `count_error` (ranker, lener) when it has not
// exactly one element.
double single_value(uint32_t b, void (*count_error)(ws*), ws* w);
// The same as a whole 32-bit number (DOMAIN ERROR for one that is not).
int32_t single_integer(uint32_t b, void (*count_error)(ws*), ws* w);

// The empty integer vector that a line does not display.
void push_shy_empty(ws* w);


}  // namespace kova
