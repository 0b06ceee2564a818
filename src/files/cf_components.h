// Operations on single components of a located file: write (append,
// insert before a component, replace), read, component information and
// size, delete. Each runs after `ffind` and `frdrcd` (cf_access.h) with the
// request in the file state; component numbers are internal (the entry
// point has taken off the base). Failures go through `fercm`.
//
// Writes are ordered so that a process killed at any point leaves every
// component old or new and no block both used and listed free (a block may
// be lost to both): the record's data first, then the free queue with the
// blocks taken, then the directory entry and header (the commit), with the
// data synced before the commit and everything at the end; blocks given up
// are listed free only after the commit. A directory of more than one block
// that must change in the middle (insertion, deletion, growth) is written
// whole to a new run, which the file entry then names.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "files/cf_format.h"

namespace kova {

struct file_state;  // cf_format.h

// Write. The request's component number c: 0 or N + 1 append, 1 to N
// replace, negative insert before −c. The value buffer holds the value's
// workspace image (its length at byte 4). On return the request's component
// number is the internal number written.
void fwrc(file_state& fs, ws* w);

// Read component c (0: the last). The value buffer (capacity in the
// request) receives the stored value's image, checked as the workspace
// loader checks a value (type, rank, shape against its length, nested items
// inside the image; else DATA DAMAGED (80)) and brought into this machine's
// order: the caller adopts it as it is. Result: the data blocks read.
uint32_t frdc(file_state& fs, ws* w);

// Component information: nine words in the value buffer (file number,
// component number at writing, writer, date, time, bytes reserved, the
// internal number asked for, holder, hold kind). Result: the number read.
uint32_t frdci(file_state& fs, ws* w);

// Component size: two words in the value buffer, the stored image's length
// and the data bytes reserved (bytes reserved − 256).
void frdcsize(file_state& fs, ws* w);

// Delete component c (0: the last); with the keep-numbers flag the base
// rises by one. Result 1 done, 0 refused because of a hold.
int fcdl(file_state& fs, ws* w);

// The directory entry of component c (1 ≤ c ≤ N): reads its block of the
// record directory into the record buffer and returns the entry's byte
// offset in that buffer.
uint32_t fcomp(file_state& fs, uint32_t c, ws* w);

// The file header in the record buffer, read again when a later directory
// block has taken its place there (the mask the entry point set is kept).
cf::record_header& header_again(file_state& fs);

// Whether the current user may use a component with this holder and hold
// kind for reading (readers pass a hold kind whose low 16 bits are 1).
bool fckhlc(uint32_t holder, uint32_t hold_kind, bool reading, ws* w);

// The byte-order mark this system writes in word 11 of a component header:
// "LSBF" for an image stored least significant byte first, "MSBF" for most.
constexpr uint32_t order_lsb_first = 0x4C534246;  // "LSBF"
constexpr uint32_t order_msb_first = 0x4D534246;  // "MSBF"

// The stored image of `bytes` bytes (the data blocks of a record of
// `record_blocks` blocks): decides its byte order (the header's `mark`, or
// without one the old guess, taken only when the length it gives fits the
// record), brings it into this machine's order and checks it. False when it
// is not a sound value.
bool adopt_component_image(uint8_t* image, uint32_t bytes, uint32_t record_blocks, uint32_t mark);

}  // namespace kova
