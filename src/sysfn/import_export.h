// ⎕IMPORT and ⎕EXPORT: the argument checks over the import and export of
// files/interchange.h.
//
// The file is named by a character vector, or by a vector of two: the name
// and the format's type word (csv tsv slk htm html txt utf8 utf-8 utf16
// utf-16 xml), which otherwise comes from the name's extension.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// ⎕IMPORT file: the file's array.
void sfimport_monadic(uint32_t right, ws* w);
// array ⎕EXPORT file: writes the file; the result is a 0 by 0 character matrix.
void sfexport_dyadic(uint32_t left, uint32_t right, ws* w);

}  // namespace kova
