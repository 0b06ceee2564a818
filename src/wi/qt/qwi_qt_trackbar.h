// The Trackbar's widget on the widget framework: a `TTrackBar`, whose changes by the user
// go to its object's onChange.
#pragma once

#include "wi/controls/qwi_gui_backend.h"

namespace kova {

class qwi_trackbar_backend;
qwi_trackbar_backend* qt_trackbars();
// Enters the Trackbar's control with the backend.
void install_qt_trackbars();

}  // namespace kova
