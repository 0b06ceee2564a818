// What the workspace explorer shows of the selected node, and the class summary it
// shows for a class node.
#pragma once

#include "task/apl_task.h"

class TAPLShellText;

// The colours of the explorer's read-only contents (0x00BBGGRR).
namespace explorer_colour {
constexpr unsigned long name = 0xFF0000;     // blue
constexpr unsigned long summary = 0x80;      // dark red
constexpr unsigned long body = 0;            // black
constexpr unsigned long size = 0x808080;     // grey
}  // namespace explorer_colour


