// Images saved in another form: the other byte order, the older 24-bit
// layout, versions without ⎕FC ⎕PR ⎕CS. Works on the image as read (header
// and heap, then the stack; no free gap), before it is placed.
//
// The image is outside input: every walk here is bounded by the image and
// by a step budget, and anything that leads outside it refuses the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "commands/workspace_file.h"

namespace kova::wsfile {

// Converts `image` into this machine's current layout, or refuses it.
// `clear` is a cleared block whose system-variable entries are the model of
// those an older image lacks; `block_size` the size of the block the image
// is to be placed in (the room a 24-bit image may grow into).
status convert_image(std::vector<uint8_t>& image, const ws* clear, uint32_t block_size);

// An image already in this machine's current layout, with ⎕FC ⎕PR ⎕CS
// (`p` its first `n` bytes, at least the reserved symbol entries), and what
// `convert_image` does to such an image, done on those bytes in place.
bool native_image(const uint8_t* p, size_t n);
status convert_native(uint8_t* p, size_t n);

// Reversal of one 16-, 32- or 64-bit field in place.
void swap_word(uint8_t* p);
void swap_long(uint8_t* p);
void swap_longlong(uint8_t* p);

// Brings one array object of the other byte order at `object` of the `n`
// bytes at `base` into this machine's order, items included. False when the
// object does not lie whole inside those bytes (its conversion then stops).
bool swap_variable32(uint8_t* base, size_t n, uint32_t object);

}  // namespace kova::wsfile
