// The desktop's front end for the children of APL objects: each child has
// a shell and, unless it runs in the background, a session window.
#pragma once

namespace kova {

// Enters the APL class and the desktop's way of making its children.
void install_desktop_children();

}  // namespace kova
