// The Tree and Combo widgets of the window objects on the widget
// framework: a `TTreeView` whose `TTreeNode`s are the tree's nodes, and a
// `TComboBox`.
#pragma once

#include "wi/controls/qwi_gui_backend.h"

class TComponent;
class TControl;

namespace kova {

// The controls, owned by `owner` (null: none).
TControl* make_qt_tree(TComponent* owner);
TControl* make_qt_combo(TComponent* owner);
// The interfaces the backend hands the objects.
qwi_tree_backend* qt_trees();
qwi_combo_backend* qt_combos();

}  // namespace kova
