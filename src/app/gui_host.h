// The windows of a terminal session, made when the session first needs
// them: kova starts without Qt; the first request for a window (or for the
// screen) loads the windows' module (gui/gui_module.h), which makes the
// application object and its main form. From then on the module's event
// loop drives the tasks and reads the console.
#pragma once

#include "gui/gui_module.h"

namespace kova::gui_host {

// Makes the window-object system ask for the windows through here.
void install();
// Whether the module is loaded and its application made.
bool hosted();
// Runs the module's event loop until the session ends.
void run(const gui_loop& loop);

}  // namespace kova::gui_host
