// The RichEdit's widget on the widget framework: a `VRichEdit`, whose changes and
// selection moves go to its object's onChange and onSelChange.
#pragma once

#include "wi/controls/qwi_gui_backend.h"

namespace kova {

qwi_rich_edit_backend* qt_rich_edits();
// Enters the RichEdit's control with the backend.
void install_qt_rich_edits();

}  // namespace kova
