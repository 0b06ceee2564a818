// The Splitter's and ToolButton's widgets on the widget framework: a `TSplitter`, whose
// finished drags go to its object's onChange, and a `TSpeedButton`.
#pragma once

#include "wi/controls/qwi_gui_backend.h"

namespace kova {

class qwi_splitter_backend;
class qwi_tool_button_backend;
qwi_splitter_backend* qt_splitters();
qwi_tool_button_backend* qt_tool_buttons();
// Enters both controls with the backend.
void install_qt_splitters();

}  // namespace kova
