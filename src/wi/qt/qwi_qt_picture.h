// The Picture's widget on the widget framework: a `TScrollBox` without border holding one
// `TImage`, the image pane that shows the picture; an attachment of the scroll box takes a
// child Image's picture over each time the box draws.
#pragma once

#include "wi/controls/qwi_gui_backend.h"

class TComponent;
class TControl;

namespace kova {

class qwi_picture_backend;

// The scroll box with its image pane, owned by `owner` (null: none).
TControl* make_qt_picture(TComponent* owner);
// The image pane of a Picture's scroll box; null for any other control.
TControl* qt_picture_pane(TControl* control);
// The interface the backend hands the Picture objects.
qwi_picture_backend* qt_pictures();

}  // namespace kova
