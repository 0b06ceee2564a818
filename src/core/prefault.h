// Pages made present ahead of the loops that will write them.
//
// A large result written into memory the process has never touched pays
// for the kernel's zeroing of every page inside the loop that writes it,
// and that zeroing moves as many bytes as the loop itself. Here a thread of
// the process asks for such a stretch front to back, in 2 MB steps, with
// MADV_POPULATE_WRITE while the interpreter goes on: the loop then runs
// behind it on pages that are already there, and a stretch asked for ahead
// of the heap's frontier is ready before the next large result needs it.
//
// MADV_POPULATE_WRITE maps the pages as a write would but never changes
// what they hold, so the interpreter may read and write them at the same
// time; a page the loop reaches first is simply faulted in by the loop.
#pragma once

namespace kova {

// The kernel can populate pages without writing them (Linux 5.14 on). When
// it cannot, nothing is queued and the caller touches the pages itself.
bool prefault_available();

// Ask for [lo, hi) of the mapping that `owner` names, before any stretch
// asked for earlier. False when no thread could be had; nothing is queued.
bool prefault(const void* owner, void* lo, void* hi);

// Drop what is still queued for `owner` and wait for a step of it in
// flight, so that its mapping can go.
void prefault_forget(const void* owner);

}  // namespace kova
