// )COPY and )PCOPY: objects of a saved workspace brought into the active one.
//
// Only one workspace fits in the block, so a copy goes through two of the
// task's temporary files: the active workspace is saved, the source is
// loaded in its place, the chosen objects are written as records to the
// object file (commands/copy_records.h), the saved workspace is loaded back
// and the records are read and inserted. Arrays travel as their blocks;
// functions and operators as their listed text, defined again here through
// the definition machinery. From the save on, the saved image is the only
// copy of the active workspace: every failure loads it back, and when even
// that fails the file is kept and its path is written.
#pragma once

#include <cstdint>

#include "commands/command_table.h"
#include "core/workspace.h"

namespace kova {

namespace copy_mode {
constexpr int copy_list = 0;
constexpr int protected_list = 1;
constexpr int copy_all = 2;
constexpr int protected_all = 3;
}  // namespace copy_mode

// The command (`ccopc`) on what the command table read. 0 when it ended
// (copied, or refused with a message), 12 after a failure report.
int ccopc(const command_line& cl, int mode, ws* w);

}  // namespace kova
