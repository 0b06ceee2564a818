// The window objects' widgets on the desktop's widget framework: Form,
// Dialog and Document windows are `TForm`s, Button, Check and Option the
// framework's buttons (options as grouped radio buttons), Label a `TLabel`.
// The widgets' clicks, close boxes, moves and resizes go to their objects'
// handlers, and so into the task's event queue.
#pragma once

#include <string>

#include "wi/controls/qwi_gui_backend.h"

class TComponent;
class TControl;
class TRichEdit;

namespace kova {

// The framework control behind a widget of this backend (a window's is its
// `TForm`); null when it is gone.
TControl* qt_widget_control(const qwi_widget* widget);
// A Document's text control (an Edit's too); null for a widget without one.
TRichEdit* qt_widget_text(const qwi_widget* widget);
// The widget's drawing interpreter, made by its first Draw; null before.
class QwiDraw;
QwiDraw* qt_widget_draw(const qwi_widget* widget);

// The classes whose objects bring their own control: a class enters its
// maker once, and the backend makes a widget of kind `component` for one of
// its objects through it, placed, sized and hooked like the built-in
// controls; an object that takes the keyboard asks for its keys and focus.
class QwiVisbase;
using qt_component_maker = TControl* (*)(QwiVisbase* owner, TComponent* parent);
void register_qt_component(int32_t class_id, qt_component_maker make);

// The file-open dialog over `owner` with the file-type `filter`: 0 with the
// file's path in `chosen`, `cancelled` when the user cancels it, `failed`
// when it cannot run.
int choose_open_file(TComponent* owner, const std::string& filter, std::string* chosen, int cancelled, int failed);

// The backend of the process (one for its life).
qwi_gui_backend* qt_window_widgets();
// Installs it as the process's backend.
void install_qt_window_widgets();
// The timers, dialogs and printer of the window objects (qwi_qt_dialogs.cpp);
// installed with the widgets.
void install_qt_dialogs();

}  // namespace kova
