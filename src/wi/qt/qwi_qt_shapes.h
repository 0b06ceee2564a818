// The framework's side of the shapes, lists, edit fields and menus of the
// window objects: the backend (qwi_qt_backend.cpp) makes their controls
// and menu items here and hands their settings on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wi/controls/qwi_gui_backend.h"

class TComponent;
class TControl;
class TForm;
class TListBox;
class TRichEdit;
class TShapeChild;

namespace kova {

// The control of a shape, List or Edit object owned by `owner` (null for
// another kind), set up as a new object's: a List with a border, an Edit
// with its margins.
TControl* make_shapes_group_control(qwi_widget_kind kind, TComponent* owner);
// The figure into a shape control, which paints it again.
void set_shape_figure(TShapeChild* shape, const qwi_shape_figure& figure);

void set_list_items(TListBox* list, const std::vector<std::string>& display);
void list_items(TListBox* list, std::vector<std::string>* out);
int32_t list_item_count(TListBox* list);
bool list_item_selected(TListBox* list, int32_t i);
void select_list_item(TListBox* list, int32_t i, bool on);

// The settings of lists and edit fields (qwi_state from control_border on).
bool is_list_edit_state(qwi_state which);
void set_list_edit_state(TListBox* list, TRichEdit* edit, qwi_state which, int32_t value);
int32_t list_edit_state(TListBox* list, TRichEdit* edit, qwi_state which);

// Menus.
qwi_menu* make_qt_menu_title(QwiMenu* owner, TForm* form);
qwi_menu* make_qt_menu_item(QwiMenu* owner, qwi_menu* parent);
qwi_menu* make_qt_popup_menu(QwiMenu* owner);
void destroy_qt_menu(qwi_menu* m);
void set_qt_menu_caption(qwi_menu* m, const std::string& display);
std::string qt_menu_caption(qwi_menu* m);
void set_qt_menu_state(qwi_menu* m, qwi_menu_state which, int32_t value);
int32_t qt_menu_state(qwi_menu* m, qwi_menu_state which);
void qt_popup(qwi_menu* m, int32_t x, int32_t y, bool at_mouse);

}  // namespace kova
