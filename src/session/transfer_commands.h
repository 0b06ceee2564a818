// )OUT and )IN: objects of the active workspace to a transfer file and back.
//
// )OUT writes the transfer form of each object (functions/transfer_form.h) as the
// records of commands/transfer_file.h. The whole file is built first and
// then replaces the old one in one step (written under a temporary name,
// synced, renamed), so a failed )OUT leaves an existing file whole.
// )IN reads the records and defines each object by the restricted reader:
// nothing in a transfer file is ever executed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/command_table.h"
#include "core/workspace.h"

namespace kova {

// The host path of the transfer file a command names: the library's folder,
// the name and ".atf", or the name itself when it is a host path.
std::string transfer_file_path(const command_line& cl, ws* w);

// )OUT and )IN with the scanned command line (a list of names in cl.text,
// or none for every object). 0 done, 12 failed after a report.
int out_common(const command_line& cl, ws* w);
int in_common(const command_line& cl, ws* w);
// )IN of a file's bytes: every object, or those of `names` (each at most 30
// characters) when it is not null.
int in_objects(const uint8_t* data, size_t size, const std::vector<std::vector<uint8_t>>* names, ws* w);

}  // namespace kova
