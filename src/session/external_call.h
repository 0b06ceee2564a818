// The external-call layer: one call of a function of a shared library that
// ⎕NA named (session/external_descriptor.h gives the descriptor), made through
// libffi. The right argument becomes the function's arguments and data
// buffers, the library and the function are found, the function is called
// and the result is built from its result and from the arguments it wrote.
//
// The answer is built at the start of the space given; the buffers that
// arguments passed by address point at are taken from its end, each 8-byte
// aligned and followed by 8 guard bytes. A guard found changed after the
// call means the function wrote past its buffer: a system error (the
// workspace is dumped and cleared). A null pointer returned as the result
// is never read: the result is then an empty vector.
//
// One library handle is kept per library name and one prepared call per
// descriptor, for the life of the layer (the interpreter).
#pragma once

#include <memory>

#include "core/host_links.h"

namespace kova {

std::unique_ptr<external_calls> make_external_calls();

// Puts the layer in the interpreter's place for external calls, unless a
// layer other than the stand-in is already there.
void install_external_calls(ws* w);

}  // namespace kova
