// Operations on a whole located file: file information, the access matrix,
// the allocation limit, the file hold, and deleting the file from its
// user's file table. Each runs after `ffind` and `frdrcd` (cf_access.h);
// failures go through `fercm`.
//
// Access rights are advisory: they trust the user number of the `id`
// setting, and passnumbers are stored in the file in clear.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

struct file_state;  // cf_format.h

// File information: 12 words in the value buffer (16 in mode 1000).
// Returns the required rights of the request.
uint32_t frdfi(file_state& fs, ws* w);

// The access matrix as an integer-matrix image in the value buffer. Result:
// the matrix block, or 0 when the image was built from the header's codes.
uint32_t frda(file_state& fs, ws* w);

// Sets the access matrix from the integer-matrix image in the value buffer
// (2 or 3 columns; an image longer than 256 bytes: DOMAIN ERROR (12)).
void fwra(file_state& fs, ws* w);

// Sets the file's allocation limit to the request's component-number field;
// returns the previous limit. A limit below the bytes allocated leaves no
// bytes remaining.
uint32_t fsaf(file_state& fs, ws* w);

// Holds the file with the request's hold kind, or releases it (hold kind
// 0). Result 1 done, 0 refused because of a hold.
int fhf(file_state& fs, ws* w);

// Deletes the file from its user's file table, giving its blocks back.
// Result 1 done, 0 refused because of a hold.
int fdelf(file_state& fs, ws* w);

// FILE LOCKED (84) unless the request's passnumber is the header's lock
// passnumber.
void fcklk(file_state& fs, ws* w);

}  // namespace kova
