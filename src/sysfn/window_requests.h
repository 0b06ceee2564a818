// ⎕WI and ⎕EV: property reads and writes, method calls and the current
// event of the window objects, as requests on components 21 and 15 of the
// host channel (core/host_links.h). The objects, their classes and their
// events belong to the window-object system behind the channel; these turn
// the arguments into requests and the answers into results. (⎕WE, which
// runs handler expressions, is the evaluator's: objects/window_events.h.)
//
// Requests of component 21: write 1 names the object (parameter 0); write 2
// starts a property read, property write or method call with its name (the
// parameter: 0 for a property name given alone, else the number of items of
// the argument); write 3 supplies the values (parameter 1 one value, n - 1
// a list of n - 1, ¯1 property and value pairs); read 2 answers a property
// read, read 3 a write or a call.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// ⎕WI 'property', ⎕WI 'property' value, ⎕WI 'method' arg ..., ⎕WI 'set'
// ('property' value) ..., ⎕WI 'new' 'class' ('property' value) ...; the
// left argument names the object. Every argument error is raised before
// the first request.
void sfwi_monadic(uint32_t right, ws* w);
void sfwi_dyadic(uint32_t left, uint32_t right, ws* w);
// ⎕EV: the record of the event whose handler is running or ran last.
void sfev(ws* w);

}  // namespace kova
