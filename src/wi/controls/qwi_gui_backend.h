// The widgets behind the visible window objects, through one interface so
// that any front end can host them: the desktop installs its own, and so
// may a terminal session that loads a widget module. Without a backend the
// objects keep their values themselves and nothing is shown (a `kova`
// without a display works as it always has).
//
// Every call is made on the main side, where the objects live. A widget is
// the backend's own opaque handle. The object that owns it is given when it
// is made; the backend reports the widget's events to its owner through
// the owner's handlers (`OnClickHandler`; a window's close box `QwiWindow::OnCloseHandler`,
// which may delete the object and so the widget, `OnResizeHandler`,
// `OnMoveHandler` ...) and calls
// `QwiVisbase::widget_gone` when a widget goes without being asked to.
//
// Geometry is in pixels: a control's place in its parent's client area and
// its own size; a window's place on the screen and its client size.
// Texts are in the display font's encoding. Colours are ⎕WI colour numbers
// (red + 256 × green + 65536 × blue); -2 is the widget's default.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kova {

class QwiVisbase;

// A widget of a backend: defined by each backend.
struct qwi_widget;

enum class qwi_widget_kind : int32_t {
  form, dialog, document, button, check, option, label,
  // The range controls, the tabbed selector with its pages, the frame and the icon.
  progress, spinner, scroll, selector, page, frame, icon,
  // The bevel of the timer and dialog classes (qwi_dialogs.h).
  bevel,
  // Shapes, lists and edit fields (qwi_shapes.h, qwi_lists.h).
  shape, list, edit,
  // Tree and Combo (their own interfaces below).
  tree, combo,
  // Picture: a scroll box with its image pane (qwi_picture.h).
  picture,
  // A control that the object's class makes itself, on the widget side
  // (charts, grids, images: their classes live beside their components).
  component,
};

struct qwi_rect {
  int32_t top = 0, left = 0, height = 0, width = 0;
};

struct qwi_font_spec {
  std::string name;    // display font
  int32_t points = 12;  // size in points
  int32_t style = 0;    // 1 bold, 2 italic, 4 underline, 8 outline
};

// The settings of a widget that are one number each.
enum class qwi_state : int32_t {
  checked,        // Check, Option: 0 or 1
  button_role,    // Button: 0 plain, 1 default, 2 cancel
  option_group,   // Option: its group number (0–255)
  window_state,   // window: 0 normal, 1 minimised, 2 maximised
  border_style,   // window: the form's border style 0–5
  close_box,      // window: 0 or 1
  zoom_box,       // window: 0 or 1
  label_wrap,     // Label: wraps at blanks, 0 or 1
  label_autosize, // Label: sizes itself to its text, 0 or 1
  label_transparent,
  label_border,
  tie,            // the object's tie, which the widget carries as its id
  align,          // the framework's alignment code 0–5 in the parent's client area
  anchors,        // the sides the widget keeps its distance to: 1 top, 2 left, 4 bottom, 8 right
  cursor,         // the framework's cursor code 0–19 over the widget
  min_height,     // size limits in pixels, a window's of its client area; 0 no limit
  min_width,
  max_height,
  max_width,
  drag_mode,      // 0 manual, 1 dragged when clicked
  // The range controls (Progress, Spinner, Scroll): the value kept within
  // the minimum and maximum; the step (a progress bar's step, a spinner's
  // increment, a scroll bar's arrow step); a scroll bar's page step and page
  // size; the style flags only the objects read (a progress bar's two as
  // bits 1 and 2, a spinner's one as 0 or 1); a spinner's wrap; a scroll
  // bar's orientation, 1 vertical.
  range_position,
  range_min,
  range_max,
  range_step,
  range_page_step,
  range_page_size,
  range_style,
  range_wrap,
  range_vertical,
  // A Selector: its number of pages and its shown page from 0 (-1 none;
  // setting it shows that page). A Page: its place among its Selector's
  // pages from 0 (setting it moves the page there).
  page_count,
  active_page,
  page_index,
  // An Icon: the colour icon resource it shows.
  icon_id,
  // Bevel: its shape code (0 box, 1 frame, 2 to 5 a line at the top, bottom,
  // left or right, 6 nothing) and style code (1 raised, 0 lowered).
  bevel_shape,
  bevel_style,
  // A control that takes the keyboard: its place in its window's tab order
  // from 0, and whether Tab stops at it (0 or 1).
  tab_order,
  tab_stop,
  // Lists and edit fields (qwi_lists.h); these come last.
  control_border, // List, Edit: the control's border style, 0 or 1
  scroll_bars,    // List, Edit: 0 none, 1 horizontal, 2 vertical, 3 both
  hide_bars,      // List, Edit: 1 when the bars hide while there is nothing to scroll
  multi_select,   // List: 0 or 1
  whole_rows,     // List: the cell-alignment flag (rows not wholly in view are not drawn)
  top_index,      // List: the top visible item, from 0
  item_index,     // List: the selected item of a single selection, from 0 (-1: none)
  word_wrap,      // Edit: 0 or 1
  want_returns,   // Edit: Return and Enter go into the text
  want_tabs,      // Edit: Tab goes into the text
  alignment,      // Edit: the framework's paragraph alignment code
  hide_selection, // Edit: the selection hides while the control has no focus
  read_only,      // Edit: 0 or 1
  max_length,     // Edit: the most characters (0: no limit)
  modified,       // Edit: the control's modified flag
};

// A shape control's figure (qwi_shapes.h): the fields it paints from.
struct qwi_shape_figure {
  int32_t kind = 0;  // 11 line, 12 rectangle, 13 rounded rectangle, 14 arc or ellipse
  int32_t filled = 0;
  int32_t corner_height = 8, corner_width = 8;
  int32_t start_angle = 0, arc_angle = 0;
  int32_t line_start_x = 0, line_start_y = 0, line_end_x = 0, line_end_y = 0;
  int32_t pen_colour = 0, brush_colour = 0xFFFFFF;
  int32_t pen_height = 1, pen_width = 1;  // the pen's vertical and horizontal thickness
};

class QwiMenu;
// A menu title, menu item or pop-up menu of a backend (qwi_menus.h).
struct qwi_menu;

// The settings of a menu item that are one number each.
enum class qwi_menu_state : int32_t {
  checked,   // 0 or 1
  enabled,   // 0 or 1
  visible,   // 0 or 1
  group,     // the radio group, 0 none
  position,  // the item's position in its menu, from 0
  key,       // the command key
};

// The edit commands of a Document's text control.
enum class qwi_edit : int32_t { clear, copy, cut, paste, undo };

class qwi_tree_backend;
class qwi_combo_backend;
class qwi_picture_backend;
// Trackbar, Splitter and ToolButton, RichEdit and Movie (their own headers).
class qwi_trackbar_backend;
class qwi_splitter_backend;
class qwi_tool_button_backend;
class qwi_rich_edit_backend;
class qwi_movie_backend;

class qwi_gui_backend {
 public:
  virtual ~qwi_gui_backend() = default;

  // Makes the widget of `owner` inside the widget `parent` (null: a
  // top-level window, owned by the main form). Null when it cannot be made.
  virtual qwi_widget* make_widget(qwi_widget_kind kind, QwiVisbase* owner, qwi_widget* parent) = 0;
  // Deletes the widget with the widgets inside it; their owners hear
  // nothing more from them.
  virtual void destroy_widget(qwi_widget* w) = 0;

  virtual void set_geometry(qwi_widget* w, const qwi_rect& r) = 0;
  virtual qwi_rect geometry(qwi_widget* w) = 0;
  virtual void set_caption(qwi_widget* w, const std::string& display) = 0;
  virtual std::string caption(qwi_widget* w) = 0;
  virtual void set_hint(qwi_widget* w, const std::string& display) = 0;
  virtual void set_font(qwi_widget* w, const qwi_font_spec& font) = 0;
  virtual void set_colours(qwi_widget* w, int32_t fore, int32_t back) = 0;
  virtual void set_visible(qwi_widget* w, bool visible) = 0;
  virtual bool visible(qwi_widget* w) = 0;
  virtual void set_enabled(qwi_widget* w, bool enabled) = 0;
  virtual bool enabled(qwi_widget* w) = 0;
  virtual void set_state(qwi_widget* w, qwi_state which, int32_t value) = 0;
  virtual int32_t state(qwi_widget* w, qwi_state which) = 0;

  // A Document's text control: the whole text or the selected text (lines
  // end in CR), the selection as (start, length) from 0, its edit commands
  // and whether it can undo.
  virtual std::string text(qwi_widget* w, bool selection) = 0;
  virtual void set_text(qwi_widget* w, const std::string& display, bool selection) = 0;
  virtual void selection(qwi_widget* w, int32_t* start, int32_t* length) = 0;
  virtual void set_selection(qwi_widget* w, int32_t start, int32_t length) = 0;
  virtual void edit(qwi_widget* w, qwi_edit command) = 0;
  virtual bool can_undo(qwi_widget* w) = 0;

  // A window: made application-modal (or no longer), brought to the front
  // with the focus.
  virtual void set_modal(qwi_widget* w, bool modal) = 0;
  virtual void bring_to_front(qwi_widget* w) = 0;
  virtual void repaint(qwi_widget* w) = 0;
  // Runs a Draw argument on the widget's drawing interpreter (made on the first call):
  // 0 or an interpreter error code; a value it answers is left as the task's pending
  // result. A backend without drawing answers NONCE ERROR.
  virtual int draw(qwi_widget*, const uint8_t* /*command*/) { return 24; }

  // A control takes the keyboard focus when it is enabled and shown.
  virtual void set_focus(qwi_widget* /*w*/) {}
  // A control's keys (down, up, press) go to its owner's key handlers from
  // now on; and its taking and leaving the focus to `OnActivateHandler` and
  // `OnDeactivateHandler`.
  virtual void hook_keys(qwi_widget* /*w*/) {}
  virtual void hook_focus(qwi_widget* /*w*/) {}
  // A window's form drawn whole, as a pixel matrix in the result area: 0 or
  // an interpreter error code (FILE I/O ERROR when the form gives no image).
  virtual int form_image(qwi_widget* /*w*/, uint8_t* /*result*/, uint32_t /*space*/) { return 68; }

  // The screen: its area in pixels, and a point (y, x) between the
  // screen's coordinates and a widget's own.
  virtual qwi_rect screen_area() = 0;
  // The part of the main screen that windows may use, in screen pixels.
  virtual qwi_rect work_area() = 0;
  virtual void screen_to_client(qwi_widget* w, int32_t* y, int32_t* x) = 0;
  virtual void client_to_screen(qwi_widget* w, int32_t* y, int32_t* x) = 0;

  // --- Shapes, lists and edit fields (qwi_shapes.h, qwi_lists.h) ---------------------
  // A shape takes its figure and paints it again.
  virtual void set_figure(qwi_widget* /*w*/, const qwi_shape_figure& /*figure*/) {}
  // A List's items (display font): replaced all at once, and read.
  virtual void set_items(qwi_widget* /*w*/, const std::vector<std::string>& /*display*/) {}
  virtual void items(qwi_widget* /*w*/, std::vector<std::string>* out) { out->clear(); }
  virtual int32_t item_count(qwi_widget* /*w*/) { return 0; }
  // A List's selection of several items: item i (from 0) selected or not.
  virtual bool item_selected(qwi_widget* /*w*/, int32_t /*i*/) { return false; }
  virtual void select_item(qwi_widget* /*w*/, int32_t /*i*/, bool /*on*/) {}

  // --- Menus (qwi_menus.h) -------------------------------------------------------------
  // A menu title in the menu bar of the window `form` (the bar is made with
  // the first), an item at the end of the menu `parent` (a title, an item or
  // a pop-up), or a pop-up menu. Null when it cannot be made. The owner
  // hears its choices (`QwiMenu::OnClickHandler`, `OnPopupHandler`).
  virtual qwi_menu* make_menu_title(QwiMenu* /*owner*/, qwi_widget* /*form*/) { return nullptr; }
  virtual qwi_menu* make_menu_item(QwiMenu* /*owner*/, qwi_menu* /*parent*/) { return nullptr; }
  virtual qwi_menu* make_popup_menu(QwiMenu* /*owner*/) { return nullptr; }
  virtual void destroy_menu(qwi_menu* /*m*/) {}
  virtual void set_menu_caption(qwi_menu* /*m*/, const std::string& /*display*/) {}
  virtual std::string menu_caption(qwi_menu* /*m*/) { return {}; }
  virtual void set_menu_state(qwi_menu* /*m*/, qwi_menu_state /*which*/, int32_t /*value*/) {}
  virtual int32_t menu_state(qwi_menu* /*m*/, qwi_menu_state /*which*/) { return 0; }
  // A pop-up opens at (x, y) in screen pixels, or at the mouse.
  virtual void popup(qwi_menu* /*m*/, int32_t /*x*/, int32_t /*y*/, bool /*at_mouse*/) {}
  // Whether a window's form is the active one, and activates it again (its
  // menu bar shows a change at once).
  virtual bool form_active(qwi_widget* /*form*/) { return false; }
  virtual void activate_form(qwi_widget* /*form*/) {}
  // The tree views and combo boxes (null: the backend has none).
  virtual qwi_tree_backend* trees() { return nullptr; }
  virtual qwi_combo_backend* combos() { return nullptr; }
  // The Pictures' widgets (null: the backend has none).
  virtual qwi_picture_backend* pictures() { return nullptr; }
  // The Trackbars', Splitters', ToolButtons', RichEdits' and Movies' widgets (null: the
  // backend has none).
  virtual qwi_trackbar_backend* trackbars() { return nullptr; }
  virtual qwi_splitter_backend* splitters() { return nullptr; }
  virtual qwi_tool_button_backend* tool_buttons() { return nullptr; }
  virtual qwi_rich_edit_backend* rich_edits() { return nullptr; }
  virtual qwi_movie_backend* movies() { return nullptr; }
};
// --- Tree views ------------------------------------------------------------------------
// A node of a tree widget: the backend's own handle. Rows count the nodes
// from 1 in depth-first order (parents before their children, every node
// whether shown or not); levels count from 0 at the top.
struct qwi_tree_node;
// The tree widget's settings that are one number each.
enum class qwi_tree_option : int32_t {
  show_buttons,             // 0 or 1
  show_lines,               // 0 or 1
  show_root,                // lines at the roots, 0 or 1
  hide_inactive_selection,  // 0 or 1
  extra_style,              // the widget's spare style flag, 0 or 1
  scroll_bars,              // both scroll bars shown, 0 or 1
  border,                   // 0 or 1
  indent,                   // pixels
};
// The node state bits of a tree widget.
namespace qwi_tree_state {
constexpr uint32_t bold = 1, cut = 2, drop = 4, expanded = 8, expanded_once = 16, selected = 32;
}
class qwi_tree_backend {
 public:
  virtual ~qwi_tree_backend() = default;
  virtual int32_t count(qwi_widget* w) = 0;
  virtual qwi_tree_node* node_at(qwi_widget* w, int32_t row) = 0;  // null outside 1 .. count
  virtual int32_t row_of(qwi_widget* w, qwi_tree_node* n) = 0;      // 0 for none
  virtual int32_t level_at(qwi_widget* w, int32_t row) = 0;
  virtual std::string text(qwi_tree_node* n) = 0;  // display font
  virtual void set_text(qwi_widget* w, qwi_tree_node* n, const std::string& display) = 0;
  virtual int32_t data(qwi_tree_node* n) = 0;
  virtual void set_data(qwi_tree_node* n, int32_t v) = 0;
  // The four image numbers the node carries.
  virtual void images(qwi_tree_node* n, int32_t out[4]) = 0;
  virtual void set_images(qwi_tree_node* n, const int32_t v[4]) = 0;
  // The widget reports that the row after the node is its child.
  virtual bool has_children(qwi_widget* w, qwi_tree_node* n) = 0;
  // New nodes: the last or first child of `parent` (null: the top of the
  // tree), or just before `before`, a sibling. Null when nothing was added.
  virtual qwi_tree_node* add_child(qwi_widget* w, qwi_tree_node* parent, const std::string& display) = 0;
  virtual qwi_tree_node* add_child_first(qwi_widget* w, qwi_tree_node* parent, const std::string& display) = 0;
  virtual qwi_tree_node* insert_before(qwi_widget* w, qwi_tree_node* before, const std::string& display) = 0;
  // The node with its descendants goes; every node goes.
  virtual void remove(qwi_widget* w, qwi_tree_node* n) = 0;
  virtual void clear(qwi_widget* w) = 0;
  // The state bits the widget reports (false when it refuses), and a change
  // of those of `mask` to those of `state`.
  virtual bool state(qwi_widget* w, qwi_tree_node* n, uint32_t* bits) = 0;
  virtual bool set_state(qwi_widget* w, qwi_tree_node* n, uint32_t mask, uint32_t state) = 0;
  virtual qwi_tree_node* selected(qwi_widget* w) = 0;
  virtual void select(qwi_widget* w, qwi_tree_node* n) = 0;  // null: none
  virtual qwi_tree_node* top_item(qwi_widget* w) = 0;
  virtual void set_top_item(qwi_widget* w, qwi_tree_node* n) = 0;
  // The node a drop would go to, kept by the widget (null: none); the
  // widget forgets it when the node goes.
  virtual qwi_tree_node* drop_target(qwi_widget* w) = 0;
  virtual void set_drop_target(qwi_widget* w, qwi_tree_node* n) = 0;
  virtual void make_visible(qwi_widget* w, qwi_tree_node* n) = 0;
  virtual void expand(qwi_widget* w, qwi_tree_node* n, bool expand, bool recurse) = 0;
  virtual bool expanded(qwi_widget* w, qwi_tree_node* n) = 0;
  // Whether the node's row shows (every ancestor expanded).
  virtual bool shown(qwi_widget* w, qwi_tree_node* n) = 0;
  // The node's row (or its label) within the widget, in pixels; all 0
  // while it does not show.
  virtual qwi_rect node_rect(qwi_widget* w, qwi_tree_node* n, bool label) = 0;
  virtual int32_t rows_fully_visible(qwi_widget* w) = 0;
  virtual int32_t option(qwi_widget* w, qwi_tree_option which) = 0;
  virtual void set_option(qwi_widget* w, qwi_tree_option which, int32_t value) = 0;
  // Each change of the selected node goes to the owner's
  // `QwiTreeView::OnSelChangeHandler` while hooked.
  virtual void hook_change(qwi_widget* w, bool hooked) = 0;
};
// --- Combo boxes -----------------------------------------------------------------------
class qwi_combo_backend {
 public:
  virtual ~qwi_combo_backend() = default;
  virtual void clear(qwi_widget* w) = 0;
  virtual void add(qwi_widget* w, const std::string& display) = 0;
  // Every item followed by a carriage return (display font).
  virtual std::string item_list(qwi_widget* w) = 0;
  virtual std::string text(qwi_widget* w) = 0;
  virtual void set_text(qwi_widget* w, const std::string& display) = 0;
  virtual int32_t index(qwi_widget* w) = 0;  // from 0; -1 for none
  virtual void set_index(qwi_widget* w, int32_t index) = 0;
  virtual int32_t style(qwi_widget* w) = 0;
  virtual void set_style(qwi_widget* w, int32_t style) = 0;
  // Each new value goes to the owner's `QwiCombo::OnChangeHandler` while hooked.
  virtual void hook_change(qwi_widget* w, bool hooked) = 0;
};

// The backend of the process (null: no widgets). Objects made while one is
// installed keep theirs until they go; the installer keeps it alive until
// every object it made a widget for is gone.
qwi_gui_backend* gui_backend();
void set_gui_backend(qwi_gui_backend* backend);

}  // namespace kova
