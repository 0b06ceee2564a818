// The Splitter's and ToolButton's widgets (see the header).
#include "wi/qt/qwi_qt_splitter.h"

#include "widgets/controls/font.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/speed_button.h"
#include "widgets/controls/splitter.h"
#include "wi/controls/qwi_splitter.h"
#include "wi/draw/qwi_draw.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

namespace {

constexpr int32_t splitter_class = 38;
constexpr int32_t tool_button_class = 60;
constexpr int bitmap_depth = 16;

// Null for a missing control and for one of another kind; the methods below then return 0 or do
// nothing.
TSplitter* splitter_of(qwi_widget* w) { return dynamic_cast<TSplitter*>(qt_widget_control(w)); }
TSpeedButton* button_of(qwi_widget* w) { return dynamic_cast<TSpeedButton*>(qt_widget_control(w)); }

// Keeps no state: each call finds its splitter from the widget, so one instance serves them all.
// The two methods must handle the same settings in the same units, so that a value read can be
// written back.
class qt_splitters_impl final : public qwi_splitter_backend {
 public:
  int32_t setting(qwi_widget* w, qwi_splitter_setting which) override {
    TSplitter* s = splitter_of(w);
    if (!s) return 0;
    switch (which) {
      case qwi_splitter_setting::min_size: return s->MinSize;
      case qwi_splitter_setting::flag: return s->mWindowObjectFlag ? 1 : 0;
      case qwi_splitter_setting::colour: return int32_t(s->Color);
    }
    return 0;
  }
  void set_setting(qwi_widget* w, qwi_splitter_setting which, int32_t v) override {
    TSplitter* s = splitter_of(w);
    if (!s) return;
    switch (which) {
      case qwi_splitter_setting::min_size: s->MinSize = v; break;
      case qwi_splitter_setting::flag: s->mWindowObjectFlag = v != 0; break;
      case qwi_splitter_setting::colour: s->Color = TColor(v); break;
    }
  }
};

// Works like the splitter's backend, with the glyph apart from the numeric settings because it
// travels as an APL value and can fail with an error code.
class qt_tool_buttons_impl final : public qwi_tool_button_backend {
 public:
  int32_t setting(qwi_widget* w, qwi_tool_button_setting which) override {
    TSpeedButton* b = button_of(w);
    if (!b) return 0;
    switch (which) {
      case qwi_tool_button_setting::down: return b->Down ? 1 : 0;
      case qwi_tool_button_setting::group: return b->GroupIndex;
      case qwi_tool_button_setting::layout: return b->Layout;
      case qwi_tool_button_setting::flat: return b->Flat ? 1 : 0;
      case qwi_tool_button_setting::allow_all_up: return b->AllowAllUp ? 1 : 0;
      case qwi_tool_button_setting::transparent: return b->Transparent ? 1 : 0;
      case qwi_tool_button_setting::glyph_count: return b->NumGlyphs;
      case qwi_tool_button_setting::font_colour: {
        // A button without a font reads as colour 0, and a colour set on it is dropped.
        TFont* f = b->Font;
        return f ? int32_t(TColor(f->Color)) : 0;
      }
    }
    return 0;
  }
  void set_setting(qwi_widget* w, qwi_tool_button_setting which, int32_t v) override {
    TSpeedButton* b = button_of(w);
    if (!b) return;
    switch (which) {
      case qwi_tool_button_setting::down: b->Down = v != 0; break;
      case qwi_tool_button_setting::group: b->GroupIndex = v; break;
      case qwi_tool_button_setting::layout: b->Layout = v; break;
      case qwi_tool_button_setting::flat: b->Flat = v != 0; break;
      case qwi_tool_button_setting::allow_all_up: b->AllowAllUp = v != 0; break;
      case qwi_tool_button_setting::transparent: b->Transparent = v != 0; break;
      case qwi_tool_button_setting::glyph_count: b->NumGlyphs = v; break;
      case qwi_tool_button_setting::font_colour:
        if (TFont* f = b->Font) f->Color = TColor(v);
        break;
    }
  }
  // Returns 0 for success and otherwise an error code. A widget without a button is reported as
  // no_memory.
  int set_glyph(qwi_widget* w, const uint8_t* value) override {
    TSpeedButton* b = button_of(w);
    if (!b) return qwi::qerr::no_memory;
    Graphics::TBitmap bitmap(bitmap_depth);
    // The value is turned into a separate bitmap first. If that fails, its code is returned before
    // the button is touched, so the old glyph stays.
    if (const int rc = fill_bitmap_from_apl_data(&bitmap, value)) return rc;
    b->Glyph = &bitmap;
    return 0;
  }
  int glyph(qwi_widget* w, uint8_t* result, uint32_t space) override {
    TSpeedButton* b = button_of(w);
    // Without a button a null bitmap is passed on, so the conversion decides what an absent glyph
    // gives, as it does for the result and its space.
    return return_apl_data_from_bitmap(result, b ? static_cast<Graphics::TBitmap*>(b->Glyph) : nullptr, space);
  }
};

TControl* make_splitter(QwiVisbase* owner, TComponent* parent) {
  auto* s = new TSplitter(parent);
  // The handler keeps this pointer, so the object must outlive the splitter's events. An owner of
  // another class gives null, and moves then go unreported.
  auto* object = dynamic_cast<QwiSplitter*>(owner);
  s->OnMoved = [object](TObject*) {
    if (object) object->OnChangeHandler();
  };
  return s;
}

// The object is not used: no event is connected here, unlike in make_splitter.
TControl* make_tool_button(QwiVisbase*, TComponent* parent) { return new TSpeedButton(parent); }

}  // namespace

qwi_splitter_backend* qt_splitters() {
  // Made at the first call and shared by all callers until the program ends, as is the tool button
  // backend below.
  static qt_splitters_impl impl;
  return &impl;
}

qwi_tool_button_backend* qt_tool_buttons() {
  static qt_tool_buttons_impl impl;
  return &impl;
}

// Enters both makers under their class numbers; it has to run before the backend is asked for
// either control.
void install_qt_splitters() {
  register_qt_component(splitter_class, make_splitter);
  register_qt_component(tool_button_class, make_tool_button);
}

}  // namespace kova
