// Images saved in another form: the other byte order, the older 24-bit
// layout, versions without ⎕FC ⎕PR ⎕CS. Works on the image as read, before
// it is placed.
#pragma once

#include <vector>

#include "commands/workspace_file.h"

namespace kova::wsfile {

// Converts `image` into this machine's current layout, or refuses it.
// `clear` is a cleared block whose system-variable entries are the model of
// those an older image lacks.
status convert_image(std::vector<uint8_t>& image, const ws* clear);

}  // namespace kova::wsfile
