// The dump of a workspace whose state was found inconsistent.
#pragma once

#include <string>

#include "core/workspace.h"

namespace kova {

// Writes the workspace as it stands (header and heap, then the value stack,
// as a saved workspace holds them; the location text at header offset 56)
// to "KOVAERR" + counter + ".dmp" in library 0's folder, created with mode
// 0600. The counter (one for the process) moves on after every dump
// written. The value stack is left moved down: the workspace is to be
// cleared next. Failures are not reported; answers whether the dump was
// written.
bool write_system_error_dump(const std::string& location, ws* w);

// The location text of a system error: "Location: unit[line]" with the
// unit's name after its last "/", cut to 200 characters.
std::string system_error_location(const char* unit, int line);

// The folder of library 0, as the libraries give it (none set: the current
// folder).
using dump_folder_fn = std::string (*)(ws* w);
void set_dump_folder(dump_folder_fn f);

}  // namespace kova
