// The Trackbar's widget (see the header).
#include "wi/qt/qwi_qt_trackbar.h"

#include "widgets/controls/range_controls.h"
#include "wi/controls/qwi_trackbar.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

namespace {

using S = qwi_trackbar_setting;

// Null when the widget's control is missing or is no `TTrackBar`. The methods below test for that:
// reads give 0 and writes do nothing.
TTrackBar* bar_of(qwi_widget* w) { return dynamic_cast<TTrackBar*>(qt_widget_control(w)); }

class qt_trackbars_impl final : public qwi_trackbar_backend {
 public:
  int32_t setting(qwi_widget* w, S which) override {
    TTrackBar* b = bar_of(w);
    if (!b) return 0;
    switch (which) {
      case S::position: return b->Position;
      case S::min: return b->Min;
      case S::max: return b->Max;
      case S::frequency: return b->Frequency;
      case S::tick_style: return b->TickStyle;
      case S::page_size: return b->PageSize;
      case S::line_size: return b->mLineSize;
      case S::orientation: return b->mOrientation;
      case S::tick_side: return b->mTickMarkPosition;
      case S::selection_start: return b->mSelectionStart;
      case S::selection_end: return b->mSelectionEnd;
      case S::slider_flag: return b->mThumbFlag ? 1 : 0;
      case S::slider_length: return b->mThumbLength;
    }
    return 0;
  }
  void set_setting(qwi_widget* w, S which, int32_t v) override {
    TTrackBar* b = bar_of(w);
    if (!b) return;
    switch (which) {
      case S::position: b->Position = v; break;
      case S::min: b->Min = v; break;
      case S::max: b->Max = v; break;
      case S::frequency: b->Frequency = v; break;
      case S::tick_style: b->TickStyle = v; break;
      case S::page_size: b->PageSize = v; break;
      case S::line_size: b->mLineSize = v; break;
      case S::orientation: b->mOrientation = v; break;
      case S::tick_side: b->mTickMarkPosition = v; break;
      case S::selection_start: b->mSelectionStart = v; break;
      case S::selection_end: b->mSelectionEnd = v; break;
      // Any non-zero value sets the flag, so a 2 written here reads back as 1.
      case S::slider_flag: b->mThumbFlag = v != 0; break;
      case S::slider_length: b->mThumbLength = v; break;
    }
  }
  void set_tick(qwi_widget* w, int32_t position) override {
    if (TTrackBar* b = bar_of(w)) b->SetTick(position);
  }
};

constexpr int32_t trackbar_class = 33;

// The handler holds a bare pointer to the object, so the object must outlive the last change the
// control can report. The control itself belongs to `parent`.
TControl* make_trackbar(QwiVisbase* owner, TComponent* parent) {
  auto* b = new TTrackBar(parent);
  auto* object = dynamic_cast<QwiTrackBar*>(owner);
  b->OnChange = [object](TObject*) {
    // `object` is null when `owner` is no `QwiTrackBar`; the control still works then, but its
    // changes are reported to nobody.
    if (object) object->OnChangeHandler();
  };
  return b;
}

}  // namespace

qwi_trackbar_backend* qt_trackbars() {
  // One instance serves every trackbar. It has no fields, since the state is in the controls, and
  // callers must not delete the pointer.
  static qt_trackbars_impl impl;
  return &impl;
}

// Has to run before the backend is asked for a control of this class, as it ties the class number
// to `make_trackbar`.
void install_qt_trackbars() { register_qt_component(trackbar_class, make_trackbar); }

}  // namespace kova
