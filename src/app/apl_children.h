// The terminal's front end for the children of APL objects.
#pragma once

namespace kova {

// Enters the APL class and the terminal's way of making its children.
void install_terminal_children();

}  // namespace kova
