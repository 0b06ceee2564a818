// The framework's side of the shapes, lists, edit fields and menus (see the header).
#include "wi/qt/qwi_qt_shapes.h"

#include "platform/resources.h"
#include "platform/stream.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/form.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/shapes.h"
#include "widgets/controls/timer.h"
#include "widgets/text/rich_edit.h"
#include "wi/controls/qwi_menus.h"

// A menu of the backend: a title or item, or a pop-up menu, and the object
// it reports to.
struct kova::qwi_menu {
  // Set for a title or an item and null for a pop-up menu, which sets popup instead. The functions
  // below tell the two sorts apart by which pointer is set.
  TMenuItem* item = nullptr;
  TPopupMenu* popup = nullptr;
  TMenuItem* in = nullptr;  // the menu an item is in (a title's: none)
  // Null once destroy_qt_menu has begun, so the event handlers test it at each event.
  kova::QwiMenu* owner = nullptr;
};

namespace kova {

namespace {

constexpr int32_t list_border = 1;
// A new Edit's margins, in the order of VTextEdit::SetMargins.
constexpr int margin_top = 2, margin_left = 2, margin_bottom = 0, margin_right = 2;
// The menu id of a pop-up menu.
constexpr ResIDT popup_menu_id = 150;
// The menu bar resource a form's own menu bar is made from.
constexpr ResIDT form_menu_bar_id = 130;

AnsiString ansi(const std::string& s) { return AnsiString(s.data(), int(s.size())); }
std::string plain(const AnsiString& s) { return std::string(s.c_str(), size_t(s.Length())); }

// Lists and edit fields share the CScrollBars base, so the scroll bar settings need no separate
// code for each. The list wins if both are given; null means there are no bars to set.
CScrollBars* bars_of(TListBox* list, TRichEdit* edit) {
  if (list) return list;
  if (edit) return edit;
  return nullptr;
}

}  // namespace

TControl* make_shapes_group_control(qwi_widget_kind kind, TComponent* owner) {
  switch (kind) {
    case qwi_widget_kind::shape: return new TShapeChild(owner);
    case qwi_widget_kind::list: {
      auto* list = new TListBox(owner);
      list->SetProperty_BorderStyle(list_border);
      // Both bars, so that the style may choose: the vertical one in use, as
      // the list's own.
      list->MakeScrollBars(0, -1, true, 0, -1, true, true);
      // The style can choose only among bars that exist, so it is set after MakeScrollBars.
      list->SetProperty_ScrollStyle(ssVertical);
      return list;
    }
    case qwi_widget_kind::edit: {
      // An Edit object gets a TRichEdit too, which is why the edit settings below take that type.
      auto* edit = new TRichEdit(owner);
      edit->SetMargins(margin_top, margin_left, margin_bottom, margin_right);
      return edit;
    }
    default: return nullptr;
  }
}

// All fields are copied whatever the kind of the figure, so nothing of an earlier figure stays
// behind in the control.
void set_shape_figure(TShapeChild* shape, const qwi_shape_figure& f) {
  if (!shape) return;
  shape->Kind = f.kind;
  shape->Filled = f.filled;
  shape->CornerHeight = f.corner_height;
  shape->CornerWidth = f.corner_width;
  shape->StartAngle = f.start_angle;
  shape->ArcAngle = f.arc_angle;
  shape->LineStartX = f.line_start_x;
  shape->LineStartY = f.line_start_y;
  shape->LineEndX = f.line_end_x;
  shape->LineEndY = f.line_end_y;
  // Pen and brush belong to the canvas. Without one the colours and pen size are skipped, but the
  // geometry above is still taken. SetPenSize gets the height before the width.
  if (TCanvas* c = shape->Canvas) {
    c->Pen->Color = TColor(f.pen_colour);
    c->Pen->SetPenSize(f.pen_height, f.pen_width);
    c->Brush->Color = TColor(f.brush_colour);
  }
  // Comes last, so that the repaint finds the whole new figure.
  shape->Invalidate();
}

// --- Lists ----------------------------------------------------------------------------------

void set_list_items(TListBox* list, const std::vector<std::string>& display) {
  TStrings* items = list->Items;
  items->Clear();
  for (const std::string& s : display) items->Add(ansi(s));
}

void list_items(TListBox* list, std::vector<std::string>* out) {
  TStrings* items = list->Items;
  const int n = items->GetProperty_Count();
  // The caller's vector may hold an earlier answer; clearing it makes entry i of the result item i
  // of the list.
  out->clear();
  out->reserve(size_t(n));
  for (int i = 0; i < n; ++i) out->push_back(plain(items->GetProperty_StringByIndex(i)));
}

int32_t list_item_count(TListBox* list) { return list->Items->GetProperty_Count(); }

bool list_item_selected(TListBox* list, int32_t i) { return list->GetProperty_Selected(i); }

void select_list_item(TListBox* list, int32_t i, bool on) { list->SetProperty_Selected(i, on); }

// Goes by the order of the enum: control_border and every value after it count. A state meant for
// other controls has to be declared before control_border, or this test claims it.
bool is_list_edit_state(qwi_state which) { return which >= qwi_state::control_border; }

// The caller passes the control under its own type and null for the other. A setting that does not
// fit the given control is ignored, such as multi_select for an edit field.
void set_list_edit_state(TListBox* list, TRichEdit* edit, qwi_state which, int32_t value) {
  CScrollBars* bars = bars_of(list, edit);
  switch (which) {
    case qwi_state::control_border:
      if (list) list->SetProperty_BorderStyle(value);
      if (edit) edit->SetProperty_BorderStyle(value);
      break;
    case qwi_state::scroll_bars:
      if (bars) bars->SetProperty_ScrollStyle(value);
      break;
    case qwi_state::hide_bars:
      // One number drives both bars. Reading gives 1 if either is hidden, so writing back a value
      // read with only one bar hidden hides both.
      if (bars) bars->SetHideScrollBars(value != 0, value != 0);
      break;
    case qwi_state::multi_select:
      if (list) list->SetProperty_MultiSelect(value != 0);
      break;
    case qwi_state::whole_rows:
      if (list) list->HidePartialRows = value != 0;
      break;
    case qwi_state::top_index:
      if (list) list->SetProperty_TopIndex(value);
      break;
    case qwi_state::item_index:
      if (!list) break;
      // A negative index means no item, so the selection is taken off instead of an index being
      // set.
      if (value < 0) list->UnselectAllCells();
      else list->SetProperty_ItemIndex(value);
      break;
    case qwi_state::word_wrap:
      if (edit) edit->SetProperty_WordWrap(value != 0);
      break;
    case qwi_state::want_returns:
      if (edit) edit->WantReturns = value != 0;
      break;
    case qwi_state::want_tabs:
      if (edit) edit->WantTabs = value != 0;
      break;
    case qwi_state::alignment:
      if (edit) edit->SetProperty_Alignment(value);
      break;
    case qwi_state::hide_selection:
      if (edit) edit->SetProperty_HideSelection(value != 0);
      break;
    case qwi_state::read_only:
      if (edit) edit->SetProperty_ReadOnly(value != 0);
      break;
    case qwi_state::max_length:
      if (edit) edit->SetProperty_MaxLength(value);
      break;
    case qwi_state::modified:
      if (edit) edit->SetProperty_Modified(value != 0);
      break;
    default: break;
  }
}

// A setting the given control does not have reads as 0, except item_index. In the lines of the
// form "a && b ? 1 : 0" the && binds first, so a null control gives 0 and is not followed.
int32_t list_edit_state(TListBox* list, TRichEdit* edit, qwi_state which) {
  CScrollBars* bars = bars_of(list, edit);
  switch (which) {
    case qwi_state::control_border:
      if (list) return list->GetProperty_BorderStyle();
      if (edit) return edit->GetProperty_BorderStyle();
      return 0;
    case qwi_state::scroll_bars: return bars ? bars->GetProperty_ScrollStyle() : 0;
    case qwi_state::hide_bars: {
      if (!bars) return 0;
      bool h = false, v = false;
      bars->GetHideScrollBars(h, v);
      return h || v ? 1 : 0;
    }
    case qwi_state::multi_select: return list && list->GetProperty_MultiSelect() ? 1 : 0;
    case qwi_state::whole_rows: return list && list->HidePartialRows ? 1 : 0;
    case qwi_state::top_index: return list ? list->GetProperty_TopIndex() : 0;
    // Without a list the answer is "no item", as 0 would name the first one.
    case qwi_state::item_index: return list ? list->GetProperty_ItemIndex() : -1;
    case qwi_state::word_wrap: return edit && edit->GetProperty_WordWrap() ? 1 : 0;
    case qwi_state::want_returns: return edit && edit->WantReturns ? 1 : 0;
    case qwi_state::want_tabs: return edit && edit->WantTabs ? 1 : 0;
    case qwi_state::alignment: return edit ? edit->GetProperty_Alignment() : 0;
    case qwi_state::hide_selection: return edit && edit->GetProperty_HideSelection() ? 1 : 0;
    case qwi_state::read_only: return edit && edit->GetProperty_ReadOnly() ? 1 : 0;
    case qwi_state::max_length: return edit ? edit->GetProperty_MaxLength() : 0;
    case qwi_state::modified: return edit && edit->GetProperty_Modified() ? 1 : 0;
    default: return 0;
  }
}

// --- Menus -----------------------------------------------------------------------------------

namespace {

// The handler keeps the menu record, not the object, and reads the owner at each click; that lets
// destroy_qt_menu cut the link. The item must be set before this is called.
qwi_menu* hooked(qwi_menu* m) {
  m->item->OnClick = [m](TObject*) {
    if (m->owner) m->owner->OnClickHandler();
  };
  return m;
}

// A form's menu bar starts from the application's empty 'MBAR' 130: one is
// added when the resources have none.
void ensure_form_menu_bar_resource() {
  LResourceStore& store = LResourceStore::Application();
  // A resource the application already has is left alone, and repeated calls add it only once.
  if (store.Find(FourCC("MBAR"), form_menu_bar_id)) return;
  LDataStream empty;
  // An 'MBAR' resource begins with a 16-bit count of its menus, so a single zero describes a bar
  // with none.
  empty.WriteInt16(0);
  store.Add(FourCC("MBAR"), form_menu_bar_id, empty.Data());
}

}  // namespace

qwi_menu* make_qt_menu_title(QwiMenu* owner, TForm* form) {
  if (!form) return nullptr;
  TMainMenu* bar = form->GetProperty_Menu();
  if (!bar) {
    // Must come before the TMainMenu is made, since the bar is built from that resource. Later
    // titles of the form find the bar through GetProperty_Menu and share it.
    ensure_form_menu_bar_resource();
    bar = new TMainMenu(form);
    form->SetProperty_Menu(bar);
  }
  auto* m = new qwi_menu;
  m->owner = owner;
  // The title's `in` stays null, which is how set_qt_menu_state knows to move it in the bar.
  m->item = new TMenuItem(bar, 0);
  bar->AddMenu(m->item);
  return hooked(m);
}

qwi_menu* make_qt_menu_item(QwiMenu* owner, qwi_menu* parent) {
  if (!parent) return nullptr;
  // A pop-up menu is itself a TMenuItem, so items go into it the same way as into a title or a
  // submenu.
  TMenuItem* in = parent->popup ? static_cast<TMenuItem*>(parent->popup) : parent->item;
  if (!in) return nullptr;
  auto* m = new qwi_menu;
  m->owner = owner;
  m->item = new TMenuItem(in, 0);
  m->in = in;
  in->Add(m->item);
  return hooked(m);
}

qwi_menu* make_qt_popup_menu(QwiMenu* owner) {
  auto* m = new qwi_menu;
  m->owner = owner;
  // Made without an owning component, so destroy_qt_menu has to delete it. Each pop-up menu gets
  // the same menu id.
  m->popup = new TPopupMenu(nullptr, popup_menu_id);
  m->popup->OnPopup = [m](TObject*) {
    if (m->owner) m->owner->OnPopupHandler();
  };
  return m;
}

void destroy_qt_menu(qwi_menu* m) {
  if (!m) return;
  // The order matters: the owner is cleared first, then the handler, and only then is the control
  // deleted. An event sent meanwhile thus finds no object to call, and the record its handler
  // reads is freed last.
  m->owner = nullptr;
  if (m->item) {
    m->item->OnClick.Clear();
    delete m->item;
  }
  if (m->popup) {
    m->popup->OnPopup.Clear();
    delete m->popup;
  }
  delete m;
}

void set_qt_menu_caption(qwi_menu* m, const std::string& display) {
  if (m && m->item) m->item->Caption = ansi(display);
}

std::string qt_menu_caption(qwi_menu* m) { return m && m->item ? plain(m->item->GetProperty_Caption()) : std::string(); }

void set_qt_menu_state(qwi_menu* m, qwi_menu_state which, int32_t value) {
  // Pop-up menus have no item, so they take no state here and read as 0 in qt_menu_state.
  if (!m || !m->item) return;
  TMenuItem* i = m->item;
  switch (which) {
    case qwi_menu_state::checked: i->SetProperty_MenuItemChecked(value != 0); break;
    case qwi_menu_state::enabled: i->SetProperty_MenuItemEnabled(value != 0); break;
    case qwi_menu_state::visible: i->SetProperty_MenuItemVisible(value != 0); break;
    case qwi_menu_state::group:
      // A group also makes the item a radio item: 2 gives GroupIndex 2 with RadioItem on, and 0
      // turns both off again.
      i->GroupIndex = value;
      i->RadioItem = value != 0;
      break;
    case qwi_menu_state::position:
      // The item moves to its place in its menu, a title in its bar.
      if (TMenuItem* in = m->in) in->MoveItem(i, value);
      else if (TMainMenu* bar = i->GetMenuBar()) bar->MoveMenu(i, value);
      break;
    // Only the low byte is kept: 65 stays 65, and 321 becomes 65 as well.
    case qwi_menu_state::key: i->SetItemCmd(uint8_t(value)); break;
  }
}

int32_t qt_menu_state(qwi_menu* m, qwi_menu_state which) {
  if (!m || !m->item) return 0;
  TMenuItem* i = m->item;
  switch (which) {
    case qwi_menu_state::checked: return i->GetProperty_MenuItemChecked() ? 1 : 0;
    case qwi_menu_state::enabled: return i->GetProperty_MenuItemEnabled() ? 1 : 0;
    case qwi_menu_state::visible: return i->GetProperty_MenuItemVisible() ? 1 : 0;
    case qwi_menu_state::group: return i->GroupIndex;
    case qwi_menu_state::position: return i->GetProperty_MenuIndex();
    case qwi_menu_state::key: return i->GetItemCmd();
  }
  return 0;
}

void qt_popup(qwi_menu* m, int32_t x, int32_t y, bool at_mouse) {
  if (!m || !m->popup) return;
  // The pointer's position at this moment replaces the x and y passed in, which then do not
  // matter.
  if (at_mouse) {
    x = Mouse->x;
    y = Mouse->y;
  }
  m->popup->Popup(x, y);
}

}  // namespace kova
