// The widgets of the range controls (Progress, Spinner, Scroll), of the
// Selector with its pages, of the Frame and of the Icon on the widget
// framework: a progress bar, an up-down pair of arrows, a scroll bar, a
// page control with its tab sheets, a group box and an image. The backend
// of the window objects makes them through these and asks them for their
// own settings.
#pragma once

#include <cstdint>

#include "wi/controls/qwi_gui_backend.h"

class TComponent;
class TControl;

namespace kova {

// Makes the control of one of these kinds, owned by `owner`, for the
// object in `*object` (read at each event: null once the object has let go
// of it). `parent` is the control of the parent object. `*placed` tells
// whether the control is already in its place (a tab sheet is a page of its
// page control, not a control of the parent's view). Null for other kinds.
TControl* make_range_control(qwi_widget_kind kind, TComponent* owner, TControl* parent, QwiVisbase* const* object,
                             bool* placed);
// One number of such a control: false when the setting is not one of theirs.
bool set_range_state(TControl* control, qwi_state which, int32_t value);
bool range_state(TControl* control, qwi_state which, int32_t* value);

}  // namespace kova
