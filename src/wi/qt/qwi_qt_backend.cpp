// The window objects' widgets on the widget framework (see the header).
#include "wi/qt/qwi_qt_backend.h"

#include <QWidget>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/window.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/form.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/panels.h"
#include "widgets/controls/screen.h"
#include "widgets/text/rich_edit.h"
#include "wi/controls/qwi_controls.h"
#include "wi/draw/qwi_draw.h"
#include "wi/qt/qwi_qt_range.h"
#include "wi/controls/qwi_lists.h"
#include "wi/qt/qwi_qt_shapes.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/shapes.h"
#include "wi/qt/qwi_qt_tree.h"
#include "wi/qt/qwi_qt_picture.h"
#include "wi/qt/qwi_qt_movie.h"
#include "wi/qt/qwi_qt_rich_edit.h"
#include "wi/qt/qwi_qt_splitter.h"
#include "wi/qt/qwi_qt_trackbar.h"

// A widget of this backend: the framework control, with its form when it
// is a window, and the object it reports to.
struct kova::qwi_widget {
  TControl* control = nullptr;
  TForm* form = nullptr;
  TCheckBox* check = nullptr;
  TGroupedRadioButton* option = nullptr;
  TButton* button = nullptr;
  TLabel* label = nullptr;
  TRichEdit* edit = nullptr;  // a Document's text control, an Edit's control
  TBevel* bevel = nullptr;
  // Shapes and lists (qwi_qt_shapes.cpp).
  TShapeChild* shape = nullptr;
  TListBox* list = nullptr;
  kova::qwi_widget_kind kind = kova::qwi_widget_kind::form;
  kova::QwiVisbase* owner = nullptr;
  // Set while the backend itself moves or sizes the widget: no event then.
  bool quiet = false;
  // The Draw method's interpreter, made on the first Draw, and the canvas a control's
  // interpreter draws on (a window's draws on the form's own); the interpreter goes first.
  std::unique_ptr<TCanvas> draw_canvas;
  std::unique_ptr<kova::QwiDraw> draw;
  void end_drawing() {
    draw.reset();
    draw_canvas.reset();
  }
};

namespace kova {

namespace {

// ⎕WI colours and the framework's are both red in the low byte.
constexpr int32_t default_colour = -2;
// The theme brushes of a modeless dialog's background, active and inactive.
constexpr int16_t kModelessDialogActiveBrush = 5;
constexpr int16_t kModelessDialogInactiveBrush = 6;

// The classes that bring their own controls, by class id.
struct component_class {
  qt_component_maker make = nullptr;
};
std::unordered_map<int32_t, component_class>& component_classes() {
  static std::unordered_map<int32_t, component_class> classes;
  return classes;
}
const component_class* find_component(int32_t class_id) {
  auto it = component_classes().find(class_id);
  return it == component_classes().end() ? nullptr : &it->second;
}

class qt_backend final : public qwi_gui_backend {
 public:
  qwi_widget* make_widget(qwi_widget_kind kind, QwiVisbase* owner, qwi_widget* parent) override {
    auto* w = new qwi_widget;
    w->kind = kind;
    w->owner = owner;
    try {
      switch (kind) {
        case qwi_widget_kind::form:
        case qwi_widget_kind::dialog:
        case qwi_widget_kind::document: make_form(w); break;
        default: make_control(w, parent); break;
      }
    } catch (...) {
      delete w;
      return nullptr;
    }
    if (!w->control) {
      delete w;
      return nullptr;
    }
    w->control->Tag = reinterpret_cast<intptr_t>(static_cast<qwi_object*>(owner));
    made_[w->control] = w;
    // A Picture's image pane stands for it in drags.
    if (TControl* pane = qt_picture_pane(w->control)) made_[pane] = w;
    return w;
  }

  void destroy_widget(qwi_widget* w) override {
    if (!w) return;
    w->owner = nullptr;
    w->end_drawing();
    if (w->control) w->control->OnPaint.Clear();
    if (TControl* pane = qt_picture_pane(w->control)) {
      pane->OnPaint.Clear();
      made_.erase(pane);
    }
    if (w->control) made_.erase(w->control);
    if (w->form) {
      TForm* f = w->form;
      f->OnCloseQuery.Clear();
      f->OnResize.Clear();
      f->OnMove.Clear();
      f->OnZoom.Clear();
      f->OnDestroy.Clear();
      unhook_mouse(f);
      if (w->edit) {
        w->edit->OnChange.Clear();
        unhook_mouse(w->edit);
      }
      // The window's menu bar goes with it (its menus went with their objects).
      delete f->GetProperty_Menu();
      // Closed from inside its own close box the form may still be at work:
      // it goes once the click is over.
      f->Hide();
      if (f->GetMacWindow()) f->GetMacWindow()->setWindowModality(Qt::NonModal);
      f->Release();
    } else if (!gone_with_form(w)) {
      w->control->OnClick.Clear();
      w->control->OnStartDrag.Clear();
      w->control->OnDragOver.Clear();
      w->control->OnDragDrop.Clear();
      w->control->OnEndDrag.Clear();
      delete w->control;
    }
    delete w;
  }

  void set_geometry(qwi_widget* w, const qwi_rect& r) override {
    if (!w || !w->control) return;
    w->quiet = true;
    TControl* c = w->control;
    c->Left = r.left;
    c->Top = r.top;
    if (w->form) {
      c->ClientHeight = r.height;
      c->ClientWidth = r.width;
    } else {
      c->Height = r.height;
      c->Width = r.width;
    }
    w->quiet = false;
  }

  qwi_rect geometry(qwi_widget* w) override {
    qwi_rect r;
    if (!w || !w->control) return r;
    TControl* c = w->control;
    r.left = c->Left;
    r.top = c->Top;
    r.height = w->form ? int32_t(c->ClientHeight) : int32_t(c->Height);
    r.width = w->form ? int32_t(c->ClientWidth) : int32_t(c->Width);
    return r;
  }

  void set_caption(qwi_widget* w, const std::string& display) override {
    if (w && w->control) w->control->Caption = AnsiString(display.data(), int(display.size()));
  }

  std::string caption(qwi_widget* w) override {
    if (!w || !w->control) return {};
    AnsiString c = w->control->Caption;
    return std::string(c.c_str(), size_t(c.Length()));
  }

  void set_hint(qwi_widget* w, const std::string& display) override {
    if (!w || !w->control) return;
    w->control->Hint = AnsiString(display.data(), int(display.size()));
    w->control->ShowHint = true;
  }

  void set_font(qwi_widget* w, const qwi_font_spec& font) override {
    if (!w || !w->control) return;
    // A Document's font is its text control's.
    TFont* f = w->edit ? static_cast<TFont*>(w->edit->Font) : static_cast<TFont*>(w->control->Font);
    if (!f) return;
    if (!font.name.empty()) f->Name = AnsiString(font.name.c_str());
    if (font.points > 0) f->Size = font.points;
    f->Style = font.style;
  }

  void set_colours(qwi_widget* w, int32_t fore, int32_t back) override {
    if (!w || !w->control) return;
    // A Document's colours are its text control's.
    TControl* c = w->edit ? static_cast<TControl*>(w->edit) : w->control;
    if (fore >= 0)
      if (TFont* f = c->Font) f->Color = TColor(fore);
    if (back >= 0) {
      c->Color = TColor(back);
      // A colour the program gives a Dialog takes the place of its theme's background.
      if (w->kind == qwi_widget_kind::dialog && w->form) w->form->SetThemeData(0, 0, 0, 0);
    }
  }

  std::string text(qwi_widget* w, bool selection) override {
    if (!w || !w->edit) return {};
    const AnsiString t = selection ? w->edit->GetProperty_SelText() : w->edit->GetProperty_Text();
    return std::string(t.c_str(), size_t(t.Length()));
  }

  void set_text(qwi_widget* w, const std::string& display, bool selection) override {
    if (!w || !w->edit) return;
    const AnsiString t(display.data(), int(display.size()));
    if (selection) w->edit->SetProperty_SelText(t);
    else w->edit->SetProperty_Text(t);
  }

  void selection(qwi_widget* w, int32_t* start, int32_t* length) override {
    if (!w || !w->edit) return;
    *start = w->edit->GetProperty_SelStart();
    *length = w->edit->GetProperty_SelLength();
  }

  void set_selection(qwi_widget* w, int32_t start, int32_t length) override {
    if (!w || !w->edit) return;
    w->edit->SetProperty_SelStart(start);
    w->edit->SetProperty_SelLength(length);
  }

  void edit(qwi_widget* w, qwi_edit command) override {
    if (!w || !w->edit) return;
    switch (command) {
      case qwi_edit::clear: w->edit->ClearSelection(); break;
      case qwi_edit::copy: w->edit->CopyToClipboard(); break;
      case qwi_edit::cut: w->edit->CutToClipboard(); break;
      case qwi_edit::paste: w->edit->PasteFromClipboard(); break;
      case qwi_edit::undo: w->edit->Undo(); break;
    }
  }

  bool can_undo(qwi_widget* w) override { return w && w->edit && w->edit->GetProperty_CanUndo(); }

  void set_visible(qwi_widget* w, bool visible) override {
    if (!w || !w->control) return;
    if (w->form) {
      if (visible) w->form->Show();
      else w->form->Hide();
      return;
    }
    w->control->Visible = visible;
  }

  bool visible(qwi_widget* w) override { return w && w->control && w->control->Visible; }

  void set_enabled(qwi_widget* w, bool enabled) override {
    if (w && w->control) w->control->Enabled = enabled;
  }

  bool enabled(qwi_widget* w) override { return w && w->control && w->control->Enabled; }

  void set_state(qwi_widget* w, qwi_state which, int32_t value) override {
    if (!w || !w->control) return;
    if (set_range_state(w->control, which, value)) return;
    if (is_list_edit_state(which)) {
      set_list_edit_state(w->list, w->edit, which, value);
      return;
    }
    switch (which) {
      case qwi_state::checked:
        if (w->option) w->option->SetChecked(value != 0);
        else if (w->check) w->check->Checked = value != 0;
        break;
      case qwi_state::button_role:
        if (!w->button) break;
        w->button->Default = value == 1;
        w->button->Cancel = value == 2;
        break;
      case qwi_state::option_group:
        if (w->option) w->option->mGroupNumber = value;
        break;
      case qwi_state::window_state:
        if (w->form) w->form->WindowState = value;
        break;
      case qwi_state::border_style:
        if (w->form) w->form->BorderStyle = value;
        break;
      case qwi_state::close_box:
        if (w->form) w->form->SetCloseBox(value != 0);
        break;
      case qwi_state::zoom_box:
        if (w->form) w->form->SetZoomBox(value != 0);
        break;
      case qwi_state::label_wrap:
        if (w->label) w->label->WordWrap = value != 0;
        break;
      case qwi_state::label_autosize:
        if (w->label) w->label->AutoSize = value != 0;
        break;
      case qwi_state::label_transparent:
        if (w->label) w->label->SetProperty_Transparent(value != 0);
        break;
      case qwi_state::label_border:
        if (w->label) w->label->BorderStyle = value != 0 ? 1 : 0;
        break;
      case qwi_state::tie: w->control->GetPaneObject()->SetPaneID(value); break;
      case qwi_state::align: w->control->Align = value; break;
      case qwi_state::anchors:
        if (LPane* pane = w->control->GetPaneObject()) {
          SBooleanRect b;
          b.top = (value & 1) != 0;
          b.left = (value & 2) != 0;
          b.bottom = (value & 4) != 0;
          b.right = (value & 8) != 0;
          pane->SetFrameBinding(b);
        }
        break;
      case qwi_state::cursor: w->control->Cursor = value; break;
      case qwi_state::min_height: w->control->MinHeight = frame_limit(w, value, true); break;
      case qwi_state::min_width: w->control->MinWidth = frame_limit(w, value, false); break;
      case qwi_state::max_height: w->control->MaxHeight = frame_limit(w, value, true); break;
      case qwi_state::max_width: w->control->MaxWidth = frame_limit(w, value, false); break;
      case qwi_state::drag_mode:
        w->control->DragMode = value;
        // A Picture is dragged by its image pane, which covers it.
        if (w->kind == qwi_widget_kind::picture)
          if (TControl* pane = qt_picture_pane(w->control)) pane->DragMode = value;
        break;
      case qwi_state::bevel_shape:
        if (w->bevel) w->bevel->Shape = value;
        break;
      case qwi_state::bevel_style:
        if (w->bevel) w->bevel->Style = value;
        break;
      case qwi_state::tab_order:
        if (auto* c = dynamic_cast<TWinControl*>(w->control)) c->TabOrder = value;
        break;
      case qwi_state::tab_stop:
        if (auto* c = dynamic_cast<TWinControl*>(w->control)) c->TabStop = value != 0;
        break;
      default: break;
    }
  }

  int32_t state(qwi_widget* w, qwi_state which) override {
    if (!w || !w->control) return 0;
    if (int32_t v = 0; range_state(w->control, which, &v)) return v;
    if (is_list_edit_state(which)) return list_edit_state(w->list, w->edit, which);
    switch (which) {
      case qwi_state::checked:
        if (w->option) return w->option->IsChecked() ? 1 : 0;
        if (w->check) return w->check->Checked ? 1 : 0;
        return 0;
      case qwi_state::button_role:
        return w->button ? (w->button->Default ? 1 : w->button->Cancel ? 2 : 0) : 0;
      case qwi_state::option_group: return w->option ? w->option->mGroupNumber : 0;
      case qwi_state::window_state: return w->form ? int32_t(w->form->WindowState) : 0;
      case qwi_state::border_style: return w->form ? int32_t(w->form->BorderStyle) : 0;
      case qwi_state::close_box: return w->form && w->form->GetCloseBox() ? 1 : 0;
      case qwi_state::zoom_box: return w->form && w->form->GetZoomBox() ? 1 : 0;
      case qwi_state::label_wrap: return w->label && w->label->WordWrap ? 1 : 0;
      case qwi_state::label_autosize: return w->label && w->label->AutoSize ? 1 : 0;
      case qwi_state::label_transparent: return w->label && w->label->GetProperty_Transparent() ? 1 : 0;
      case qwi_state::label_border: return w->label && int32_t(w->label->BorderStyle) != 0 ? 1 : 0;
      case qwi_state::tie: return w->control->GetPaneObject()->GetPaneID();
      case qwi_state::align: return w->control->Align;
      case qwi_state::anchors: {
        const LPane* pane = w->control->GetPaneObject();
        if (!pane) return 0;
        SBooleanRect b;
        pane->GetFrameBinding(b);
        return (b.top ? 1 : 0) | (b.left ? 2 : 0) | (b.bottom ? 4 : 0) | (b.right ? 8 : 0);
      }
      case qwi_state::cursor: return w->control->Cursor;
      case qwi_state::min_height: return client_limit(w, w->control->MinHeight, true);
      case qwi_state::min_width: return client_limit(w, w->control->MinWidth, false);
      case qwi_state::max_height: return client_limit(w, w->control->MaxHeight, true);
      case qwi_state::max_width: return client_limit(w, w->control->MaxWidth, false);
      case qwi_state::drag_mode: return w->control->DragMode;
      case qwi_state::bevel_shape: return w->bevel ? int32_t(w->bevel->Shape) : 0;
      case qwi_state::bevel_style: return w->bevel ? int32_t(w->bevel->Style) : 0;
      case qwi_state::tab_order: {
        auto* c = dynamic_cast<TWinControl*>(w->control);
        return c ? int32_t(c->TabOrder) : 0;
      }
      case qwi_state::tab_stop: {
        auto* c = dynamic_cast<TWinControl*>(w->control);
        return c && c->TabStop ? 1 : 0;
      }
      default: break;
    }
    return 0;
  }

  void set_modal(qwi_widget* w, bool modal) override {
    if (!w || !w->form) return;
    QWidget* q = w->form->GetMacWindow();
    if (!q) return;
    const Qt::WindowModality m = modal ? Qt::ApplicationModal : Qt::NonModal;
    if (q->windowModality() == m) return;
    // The window system takes a new modality only while the window is hidden.
    const bool shown = q->isVisible();
    if (shown) q->hide();
    q->setWindowModality(m);
    if (shown) q->show();
  }

  void bring_to_front(qwi_widget* w) override {
    if (w && w->form && w->form->IsVisible()) w->form->SetFocus();
  }

  void set_focus(qwi_widget* w) override {
    auto* c = w ? dynamic_cast<TWinControl*>(w->control) : nullptr;
    if (!c || w->form) return;
    TComponent* previous = TComponent::GetActiveControl();
    if (previous == c) return;
    // The control's own way first; a control without one takes it as Tab gives it.
    c->SetFocus();
    if (TComponent::GetActiveControl() != c) {
      LCommander* commander = c->GetCommander();
      LCommander* super = commander ? commander->GetSuperCommander() : nullptr;
      if (!super) return;
      if (!super->IsOnDuty()) {
        super->SetLatentSub(commander);
        return;
      }
      TComponent::SetActiveControl(c);
      LCommander::SwitchTarget(commander);
    }
    if (TComponent::GetActiveControl() != c) return;
    // The focus moved: the control left tells its owner, then the one that took it.
    if (previous && !previous->OnExit.IsEmpty()) {
      previous->EvtExit();
      if (TComponent::GetActiveControl() != c) return;
    }
    c->EvtEnter();
  }

  void hook_keys(qwi_widget* w) override {
    if (w && w->control && !w->form) hook_key_events(w, w->control);
  }

  void hook_focus(qwi_widget* w) override {
    if (!w) return;
    if (w->form) {
      // A window's focus is its form's activation.
      w->form->OnActivate = [w](TObject*) {
        if (w->owner) w->owner->OnActivateHandler();
      };
      w->form->OnDeactivate = [w](TObject*) {
        if (w->owner) w->owner->OnDeactivateHandler();
      };
    } else if (w->control) {
      hook_focus_events(w, w->control);
    }
  }

  int form_image(qwi_widget* w, uint8_t* result, uint32_t space) override {
    if (!w || !w->form) return draw::no_memory;
    std::unique_ptr<Graphics::TBitmap> image;
    try {
      image.reset(w->form->GetFormImage());
    } catch (...) {
      return draw::no_memory;
    }
    return return_apl_data_from_bitmap(result, image.get(), space);
  }

  void repaint(qwi_widget* w) override {
    if (w && w->control) w->control->Invalidate();
  }

  int draw(qwi_widget* w, const uint8_t* command) override {
    if (!w || !w->control || !w->owner) return draw::nonce;
    if (!w->draw) {
      try {
        TCanvas* canvas = nullptr;
        if (w->form) {
          canvas = w->form->Canvas;
        } else {
          w->draw_canvas = std::make_unique<TCanvas>();
          w->draw_canvas->SetControl(w->control);
          canvas = w->draw_canvas.get();
        }
        w->draw = std::make_unique<QwiDraw>(w->owner, canvas, w->control);
      } catch (...) {
        w->end_drawing();
        return draw::nonce;
      }
      // Every paint draws the kept commands again, then tells the program. A Picture's
      // paints are its image pane's.
      TControl* painted = qt_picture_pane(w->control);
      (painted ? painted : w->control)->OnPaint = [w](TObject*) {
        if (w->draw && w->owner && w->owner->autodraw()) w->draw->ReplayCommands();
        if (w->owner) w->owner->CheckUserEvent(qwi::ev::paint);
      };
    }
    try {
      return w->draw->Draw(command);
    } catch (...) {
      return draw::domain;
    }
  }

  qwi_rect work_area() override {
    const Rect a = LWindow::ScreenClientRect();
    return qwi_rect{a.top, a.left, a.bottom - a.top, a.right - a.left};
  }

  qwi_rect screen_area() override {
    qwi_rect r;
    if (Screen) {
      r.height = Screen->ScreenHeight;
      r.width = Screen->ScreenWidth;
    }
    return r;
  }

  // --- Shapes, lists, edit fields and menus (qwi_qt_shapes.cpp) ---------------------------
  void set_figure(qwi_widget* w, const qwi_shape_figure& figure) override {
    if (w) set_shape_figure(w->shape, figure);
  }
  void set_items(qwi_widget* w, const std::vector<std::string>& display) override {
    if (w && w->list) set_list_items(w->list, display);
  }
  void items(qwi_widget* w, std::vector<std::string>* out) override {
    if (w && w->list) list_items(w->list, out);
    else out->clear();
  }
  int32_t item_count(qwi_widget* w) override { return w && w->list ? list_item_count(w->list) : 0; }
  bool item_selected(qwi_widget* w, int32_t i) override { return w && w->list && list_item_selected(w->list, i); }
  void select_item(qwi_widget* w, int32_t i, bool on) override {
    if (w && w->list) select_list_item(w->list, i, on);
  }
  qwi_menu* make_menu_title(QwiMenu* owner, qwi_widget* form) override {
    return form ? make_qt_menu_title(owner, form->form) : nullptr;
  }
  qwi_menu* make_menu_item(QwiMenu* owner, qwi_menu* parent) override { return make_qt_menu_item(owner, parent); }
  qwi_menu* make_popup_menu(QwiMenu* owner) override { return make_qt_popup_menu(owner); }
  void destroy_menu(qwi_menu* m) override { destroy_qt_menu(m); }
  void set_menu_caption(qwi_menu* m, const std::string& display) override { set_qt_menu_caption(m, display); }
  std::string menu_caption(qwi_menu* m) override { return qt_menu_caption(m); }
  void set_menu_state(qwi_menu* m, qwi_menu_state which, int32_t value) override {
    set_qt_menu_state(m, which, value);
  }
  int32_t menu_state(qwi_menu* m, qwi_menu_state which) override { return qt_menu_state(m, which); }
  void popup(qwi_menu* m, int32_t x, int32_t y, bool at_mouse) override { qt_popup(m, x, y, at_mouse); }
  bool form_active(qwi_widget* form) override { return form && form->form && form->form->Active; }
  void activate_form(qwi_widget* form) override {
    if (form && form->form) form->form->Activate();
  }

  void screen_to_client(qwi_widget* w, int32_t* y, int32_t* x) override {
    if (!w || !w->control) return;
    const TPoint p = w->control->ScreenToClient(TPoint{*x, *y});
    *x = p.x;
    *y = p.y;
  }

  qwi_tree_backend* trees() override { return qt_trees(); }
  qwi_combo_backend* combos() override { return qt_combos(); }
  qwi_picture_backend* pictures() override { return qt_pictures(); }
  // Trackbar, Splitter and ToolButton, RichEdit, Movie.
  qwi_trackbar_backend* trackbars() override { return qt_trackbars(); }
  qwi_splitter_backend* splitters() override { return qt_splitters(); }
  qwi_tool_button_backend* tool_buttons() override { return qt_tool_buttons(); }
  qwi_rich_edit_backend* rich_edits() override { return qt_rich_edits(); }
  qwi_movie_backend* movies() override { return qt_movies(); }

  void client_to_screen(qwi_widget* w, int32_t* y, int32_t* x) override {
    if (!w || !w->control) return;
    const TPoint p = w->control->ClientToScreen(TPoint{*x, *y});
    *x = p.x;
    *y = p.y;
  }

 private:
  // A form's size limits are its frame's: a client limit takes the frame
  // around the client area with it, and 0 (no limit) stays 0.
  static int32_t frame_part(qwi_widget* w, bool vertical) {
    TControl* c = w->control;
    return vertical ? int32_t(c->Height) - int32_t(c->ClientHeight) : int32_t(c->Width) - int32_t(c->ClientWidth);
  }
  static int32_t frame_limit(qwi_widget* w, int32_t client, bool vertical) {
    return w->form && client != 0 ? client + frame_part(w, vertical) : client;
  }
  static int32_t client_limit(qwi_widget* w, int32_t frame, bool vertical) {
    return w->form && frame != 0 ? frame - frame_part(w, vertical) : frame;
  }

  // Whether the control's form is already gone (the form's deletion took
  // its controls with it).
  static bool gone_with_form(qwi_widget* w) { return w->control == nullptr; }

  // The mouse's presses, releases and moves over a control reach its object (its
  // window's handler first), and its double clicks; `c` is the control the object's
  // widget shows them through, and a `placed` pane inside the widget (null: none) adds its
  // place in it to the points.
  static void hook_mouse(qwi_widget* w, TControl* c, bool presses, TControl* placed = nullptr) {
    if (presses) {
      const auto left = [placed] { return placed ? int(placed->Left) : 0; };
      const auto top = [placed] { return placed ? int(placed->Top) : 0; };
      c->OnMouseDown = [w, left, top](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        if (w->owner) w->owner->OnMouseDownHandler(button, uint32_t(shift), x + left(), y + top());
      };
      c->OnMouseUp = [w, left, top](TObject*, TMouseButton button, TShiftState shift, int x, int y) {
        if (w->owner) w->owner->OnMouseUpHandler(button, uint32_t(shift), x + left(), y + top());
      };
      c->OnMouseMove = [w, left, top](TObject*, TShiftState shift, int x, int y) {
        if (w->owner) w->owner->OnMouseMoveHandler(uint32_t(shift), x + left(), y + top());
      };
    }
    c->OnDblClick = [w](TObject*) {
      if (w->owner) w->owner->OnDblClickHandler();
    };
  }
  // The keys a control takes reach its object, which reads the key record the
  // application's dispatcher filled for the key.
  static void hook_key_events(qwi_widget* w, TControl* c) {
    c->OnKeyDown = [w](TObject*, unsigned short&, TShiftState) {
      if (w->owner) w->owner->OnKeyDownHandler();
    };
    c->OnKeyUp = [w](TObject*, unsigned short&, TShiftState) {
      if (w->owner) w->owner->OnKeyUpHandler();
    };
    c->OnKeyPress = [w](TObject*, char&) {
      if (!w->owner) return;
      if (QwiSystem* sys = w->owner->system())
        w->owner->OnKeyPressHandler(uint8_t(sys->key.code), uint8_t(sys->key.internal));
    };
  }
  // Taking the focus and leaving it.
  static void hook_focus_events(qwi_widget* w, TControl* c) {
    c->OnEnter = [w](TObject*) {
      if (w->owner) w->owner->OnActivateHandler();
    };
    c->OnExit = [w](TObject*) {
      if (w->owner) w->owner->OnDeactivateHandler();
    };
  }
  static void unhook_mouse(TControl* c) {
    c->OnKeyDown.Clear();
    c->OnKeyUp.Clear();
    c->OnKeyPress.Clear();
    c->OnEnter.Clear();
    c->OnExit.Clear();
    c->OnMouseDown.Clear();
    c->OnMouseUp.Clear();
    c->OnMouseMove.Clear();
    c->OnDblClick.Clear();
  }

  // The object of a control this backend made, else null (a control of
  // anything else is no ⎕WI object, whatever its tag).
  static QwiObj* object_of(TObject* control) {
    auto* c = dynamic_cast<TControl*>(control);
    const auto at = c ? made_.find(c) : made_.end();
    return at == made_.end() ? nullptr : at->second->owner;
  }

  static void controls_gone(QwiObj* o) {
    for (QwiObj* c : o->children()) {
      controls_gone(c);
      if (auto* v = dynamic_cast<QwiVisbase*>(c); v && v->widget()) {
        // The controls may be on their way out: their entries go by the widget alone.
        std::erase_if(made_, [&](const auto& entry) { return entry.second == v->widget(); });
        v->widget()->end_drawing();
        v->widget()->control = nullptr;
        v->widget()->owner = nullptr;
      }
    }
  }

  void make_form(qwi_widget* w) {
    auto* f = new TForm(nullptr);
    w->form = f;
    w->control = f;
    f->mOwnerWord = static_cast<qwi_object*>(w->owner);
    f->mTask = w->owner ? w->owner->task() : nullptr;
    f->Color = TColor(0xFFFFFF);
    // The form's own mouse events and double clicks (queued only for handlers).
    hook_mouse(w, f, true);
    // A Dialog has the background of the theme's modeless dialogs, its text their colours.
    if (w->kind == qwi_widget_kind::dialog) f->SetThemeData(kModelessDialogActiveBrush, kModelessDialogInactiveBrush, 0, 0);
    // The close box asks the object: with an onClose handler the program
    // decides, without one the object goes (and its form with it).
    f->OnCloseQuery = [w](TObject*, bool& can_close) {
      can_close = false;
      if (auto* window = dynamic_cast<QwiWindow*>(w->owner)) window->OnCloseHandler();
    };
    f->OnResize = [w](TObject*) {
      // A drawing in user units stretches with its window, whoever sized it.
      if (w->draw && w->draw->rescaleOnResize) {
        try {
          w->draw->RethinkScale();
        } catch (int) {
        }
        w->control->Repaint();
      }
      if (w->quiet) return;
      if (auto* window = dynamic_cast<QwiWindow*>(w->owner))
        window->OnResizeHandler(w->form->ClientHeight, w->form->ClientWidth);
    };
    f->OnMove = [w](TObject*) {
      if (w->quiet) return;
      if (auto* window = dynamic_cast<QwiWindow*>(w->owner)) window->OnMoveHandler(w->form->Top, w->form->Left);
    };
    // A zoom is refused: the program sets the size.
    f->OnZoom = [](TObject*, bool, bool& allow) { allow = false; };
    // A form deleted from outside (its owner went) took its controls with
    // it: their objects keep their values and go on without widgets.
    f->OnDestroy = [w](TObject*) {
      if (QwiVisbase* o = w->owner) {
        controls_gone(o);
        o->widget_gone();
      }
      // Its menu bar goes with it; the items stay with their menu objects.
      delete w->form->GetProperty_Menu();
      made_.erase(w->control);
      delete w;
    };
    if (w->kind == qwi_widget_kind::document) make_text_control(w);
  }

  // A Document's text control fills its form: no border, wrapping, taking
  // Return into the text, a vertical scroll bar.
  static void make_text_control(qwi_widget* w) {
    auto* e = new TRichEdit(w->form);
    w->edit = e;
    LView* view = nullptr;
    for (LPane* p = w->form->GetPaneObject(); p && !view; p = p->GetSuperView()) view = dynamic_cast<LView*>(p);
    if (view) e->Parent = view;
    e->Align = alClient;
    e->SetProperty_BorderStyle(0);
    e->SetProperty_WordWrap(true);
    e->WantReturns = true;
    e->ScrollBars = ssVertical;
    // The document's text control reports the mouse and the keys as the window's.
    hook_mouse(w, e, true);
    hook_key_events(w, e);
    hook_focus_events(w, e);
    // A change the user made (the control's modified flag) is the window's
    // onChange, once; the flag is cleared.
    e->OnChange = [w](TObject*) {
      if (!w->edit || !w->edit->Modified) return;
      w->edit->Modified = false;
      if (auto* window = dynamic_cast<QwiWindow*>(w->owner)) window->EditChangeHandler();
    };
  }

  void make_control(qwi_widget* w, qwi_widget* parent) {
    TComponent* owner = parent ? static_cast<TComponent*>(parent->control) : nullptr;
    bool placed = false;  // a control that its maker put in its place
    switch (w->kind) {
      case qwi_widget_kind::button: w->control = w->button = new TButton(owner); break;
      case qwi_widget_kind::check: w->control = w->check = new TCheckBox(owner); break;
      case qwi_widget_kind::option: w->control = w->option = new TGroupedRadioButton(owner); break;
      case qwi_widget_kind::label:
        w->control = w->label = new TLabel(owner);
        w->label->WordWrap = false;
        w->label->AutoSize = true;
        break;
      case qwi_widget_kind::bevel: w->control = w->bevel = new TBevel(owner); break;
      case qwi_widget_kind::shape:
      case qwi_widget_kind::list:
      case qwi_widget_kind::edit:
        make_shapes_group(w, owner);
        break;
      // Tree and Combo (qwi_qt_tree.cpp).
      case qwi_widget_kind::tree: w->control = make_qt_tree(owner); break;
      case qwi_widget_kind::combo: w->control = make_qt_combo(owner); break;
      // Picture (qwi_qt_picture.cpp).
      case qwi_widget_kind::picture: w->control = make_qt_picture(owner); break;
      // The classes that make their own controls.
      case qwi_widget_kind::component: {
        const component_class* c = w->owner ? find_component(w->owner->class_id()) : nullptr;
        if (!c) return;
        w->control = c->make(w->owner, owner);
        if (!w->control) return;
        break;
      }
      default:
        // The range controls, Selector and Page, Frame and Icon.
        w->control = make_range_control(w->kind, owner, parent ? parent->control : nullptr, &w->owner, &placed);
        if (!w->control) return;
        break;
    }
    // The control's view: the nearest view at or above the parent's pane.
    LView* view = nullptr;
    if (parent && parent->control && !placed)
      for (LPane* p = parent->control->GetPaneObject(); p && !view; p = p->GetSuperView())
        view = dynamic_cast<LView*>(p);
    if (view) w->control->Parent = view;
    w->control->OnClick = [w](TObject*) {
      if (w->owner) w->owner->OnClickHandler();
    };
    // A control inside a window reports the mouse, every control its double clicks (the
    // object asks for the keys and the focus: hook_keys, hook_focus).
    hook_mouse(w, w->control, w->owner && w->owner->window());
    // A Picture's image pane reports them too, at its place in the picture.
    if (w->kind == qwi_widget_kind::picture)
      if (TControl* pane = qt_picture_pane(w->control)) hook_mouse(w, pane, w->owner && w->owner->window(), pane);
    hook_drags(w, w->control);
    // A Picture's image pane takes the drags and drops too.
    if (w->kind == qwi_widget_kind::picture)
      if (TControl* pane = qt_picture_pane(w->control)) hook_drags(w, pane);
  }

  // Drag and drop between the objects: a drag starts only in drag mode 1 (source formats
  // set); the objects decide what is accepted.
  static void hook_drags(qwi_widget* w, TControl* c) {
    c->OnStartDrag = [](TObject*, TDragObject*&) {};
    c->OnDragOver = [w](TObject*, TObject* source, int, int, TDragState, bool& accept) {
      accept = w->owner && w->owner->OnDragOverHandler(object_of(source));
    };
    c->OnDragDrop = [w](TObject*, TObject* source, int, int) {
      if (w->owner) w->owner->OnDragDropHandler(object_of(source));
    };
    c->OnEndDrag = [w](TObject*, TObject* target, int, int) {
      if (w->owner) w->owner->OnEndDragHandler(object_of(target));
    };
  }

  // Shapes, lists and edit fields: their controls and their own events.
  static void make_shapes_group(qwi_widget* w, TComponent* owner) {
    TControl* c = make_shapes_group_control(w->kind, owner);
    w->control = c;
    w->shape = dynamic_cast<TShapeChild*>(c);
    w->list = dynamic_cast<TListBox*>(c);
    w->edit = dynamic_cast<TRichEdit*>(c);
    // The owner of a List's or Edit's widget is of that class.
    if (w->list)
      w->list->OnChange = [w](TObject*) {
        if (w->owner) static_cast<QwiListBox*>(w->owner)->OnChangeHandler();
      };
    if (w->edit) {
      w->edit->OnChange = [w](TObject*) {
        if (w->owner) static_cast<QwiEdit*>(w->owner)->EditChangeHandler();
      };
      w->edit->OnLimitReached = [w](TObject*) {
        if (w->owner) static_cast<QwiEdit*>(w->owner)->OnLimitHandler();
      };
    }
  }

  static inline std::unordered_map<TControl*, qwi_widget*> made_;
};

}  // namespace

qwi_gui_backend* qt_window_widgets() {
  static qt_backend backend;
  return &backend;
}

TControl* qt_widget_control(const qwi_widget* widget) { return widget ? widget->control : nullptr; }

TRichEdit* qt_widget_text(const qwi_widget* widget) { return widget ? widget->edit : nullptr; }

QwiDraw* qt_widget_draw(const qwi_widget* widget) { return widget ? widget->draw.get() : nullptr; }

void register_qt_component(int32_t class_id, qt_component_maker make) {
  component_classes()[class_id] = component_class{make};
}

void install_qt_window_widgets() {
  set_gui_backend(qt_window_widgets());
  install_qt_dialogs();
  // The controls that Trackbar, Splitter and ToolButton, RichEdit and Movie bring.
  install_qt_trackbars();
  install_qt_splitters();
  install_qt_rich_edits();
  install_qt_movies();
}

int choose_open_file(TComponent* owner, const std::string& filter, std::string* chosen, int cancelled, int failed) {
  try {
    TOpenDialog dialog(owner);
    dialog.Filter = AnsiString(filter.c_str());
    dialog.FileName = AnsiString("");
    if (!dialog.Execute()) return cancelled;
    *chosen = std::string(dialog.FileName.c_str(), size_t(dialog.FileName.Length()));
  } catch (...) {
    return failed;
  }
  return 0;
}

}  // namespace kova
