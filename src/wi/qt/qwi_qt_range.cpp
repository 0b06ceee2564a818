// The range, page, frame and icon widgets of the window objects (see the header).
#include "wi/qt/qwi_qt_range.h"

#include "widgets/controls/images.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/range_controls.h"
#include "wi/controls/qwi_range.h"
#include "wi/controls/qwi_selector.h"

namespace kova {

namespace {

// Makes the progress bar, spinner, scroll bar, selector, page, frame and icon controls, and reads
// and writes their state by a common set of state codes. The factory wires each control's notices
// to the window object through a pointer to the place where that object is kept. The setter and
// getter try the control as each class that has the asked property, and a control of another class
// is passed over. Their bool result tells whether the state code belongs to this group, not
// whether the control had the property.
constexpr int32_t first_style_bit = 1;
constexpr int32_t second_style_bit = 2;

// The object of a control made here, while it has one.
template <typename T>
T* owner_as(QwiVisbase* const* object) {
  // Reads the object afresh at each notice. Once the place holds null, or an object of another
  // class, the notice is dropped.
  return object && *object ? dynamic_cast<T*>(*object) : nullptr;
}

}  // namespace

// The result is null for a kind not made here and for a page without a page control. Only a page
// sets placed, as it is put into its parent here; the caller has still to place the others.
TControl* make_range_control(qwi_widget_kind kind, TComponent* owner, TControl* parent, QwiVisbase* const* object,
                             bool* placed) {
  *placed = false;
  switch (kind) {
    case qwi_widget_kind::progress: return new TProgressBar(owner);
    case qwi_widget_kind::spinner: {
      auto* s = new TUpDown(owner);
      // Captures the address of the object pointer rather than the object, so the object can be
      // cleared while the control lives on. That address itself must stay valid as long as the
      // control.
      s->OnArrowClick = [object](TObject*, TUDBtnType) {
        if (auto* o = owner_as<QwiSpinner>(object)) o->UpDownClick();
      };
      return s;
    }
    case qwi_widget_kind::scroll: {
      auto* s = new TScrollBar(owner);
      s->mVertical = 0;
      s->OnChange = [object](TObject*) {
        if (auto* o = owner_as<QwiScrollBar>(object)) o->OnChangeHandler();
      };
      return s;
    }
    case qwi_widget_kind::selector: {
      auto* p = new TPageControl(owner);
      p->OnChange = [object](TObject*) {
        if (auto* o = owner_as<QwiSelector>(object)) o->OnChangeHandler();
      };
      return p;
    }
    case qwi_widget_kind::page: {
      // A page can exist only inside a page control. The sheet is then owned by that control, and
      // the owner passed in is not used.
      auto* control = dynamic_cast<TPageControl*>(parent);
      if (!control) return nullptr;
      auto* sheet = new TTabSheet(control);
      // Both handlers are set before the sheet joins its page control, so a show or hide raised by
      // the joining would already find them.
      sheet->OnShow = [object](TObject*) {
        if (auto* o = owner_as<QwiPage>(object)) o->OnShowHandler();
      };
      sheet->OnHide = [object](TObject*) {
        if (auto* o = owner_as<QwiPage>(object)) o->OnHideHandler();
      };
      // The sheet is the page control's last page, in its page area.
      sheet->PageControl = control;
      *placed = true;
      return sheet;
    }
    case qwi_widget_kind::frame: return new TGroupBox(owner);
    case qwi_widget_kind::icon: return new TImage(owner);
    default: return nullptr;
  }
}

// Each cast gives null for a control of another class, so the plain tests below pick the right
// one. A property the control lacks is ignored and still answered with true.
bool set_range_state(TControl* control, qwi_state which, int32_t value) {
  auto* bar = dynamic_cast<TProgressBar*>(control);
  auto* arrows = dynamic_cast<TUpDown*>(control);
  auto* scroll = dynamic_cast<TScrollBar*>(control);
  switch (which) {
    case qwi_state::range_position:
      if (bar) bar->Position = value;
      if (arrows) arrows->Position = value;
      if (scroll) scroll->Position = value;
      return true;
    case qwi_state::range_min:
      if (bar) bar->Min = value;
      if (arrows) arrows->Min = value;
      if (scroll) scroll->Min = value;
      return true;
    case qwi_state::range_max:
      if (bar) bar->Max = value;
      if (arrows) arrows->Max = value;
      if (scroll) scroll->Max = value;
      return true;
    case qwi_state::range_step:
      if (bar) bar->mStep = value;
      if (arrows) arrows->mIncrement = value;
      if (scroll) scroll->SmallChange = value;
      return true;
    case qwi_state::range_page_step:
      // Only the scroll bar has a page step and a page size; the bar and the arrows ignore both.
      if (scroll) scroll->LargeChange = value;
      return true;
    case qwi_state::range_page_size:
      if (scroll) scroll->PageSize = value;
      return true;
    case qwi_state::range_style:
      // For the progress bar the value is a pair of bits: 1 sets the flag and 2 the style number.
      // So 3 sets both, and 2 clears the flag and makes the number 1.
      if (bar) {
        bar->mStyleFlag = (value & first_style_bit) != 0;
        bar->mStyleNumber = (value & second_style_bit) != 0 ? 1 : 0;
      }
      // The spinner has no such bits: any nonzero value gives style 1.
      if (arrows) arrows->mStyleNumber = value != 0 ? 1 : 0;
      return true;
    case qwi_state::range_wrap:
      if (arrows) arrows->mWrap = value != 0;
      return true;
    case qwi_state::range_vertical:
      if (scroll) scroll->mVertical = value != 0 ? 1 : 0;
      return true;
    // The number of pages follows from the sheets, so a value given for it is accepted and
    // ignored.
    case qwi_state::page_count: return true;
    case qwi_state::active_page:
      // Pages count from 0: with three pages 0 to 2 are taken, and any other value leaves the
      // active page as it is.
      if (auto* pages = dynamic_cast<TPageControl*>(control); pages && value >= 0 && value < pages->GetProperty_PageCount())
        pages->ActivePage = pages->GetProperty_PageFromIndex(value);
      return true;
    case qwi_state::page_index:
      if (auto* sheet = dynamic_cast<TTabSheet*>(control)) sheet->PageIndex = value;
      return true;
    case qwi_state::icon_id:
      // The cast brings the value to the resource id type, so only ids in that type's range
      // survive unchanged.
      if (auto* image = dynamic_cast<TImage*>(control)) image->SetIconID(static_cast<ResIDT>(value));
      return true;
    default: return false;
  }
}

bool range_state(TControl* control, qwi_state which, int32_t* value) {
  auto* bar = dynamic_cast<TProgressBar*>(control);
  auto* arrows = dynamic_cast<TUpDown*>(control);
  auto* scroll = dynamic_cast<TScrollBar*>(control);
  // The answer for a control that lacks the property asked for; the page and icon cases replace it
  // with -1.
  int32_t v = 0;
  switch (which) {
    case qwi_state::range_position:
      if (bar) v = bar->Position;
      if (arrows) v = arrows->Position;
      if (scroll) v = scroll->Position;
      break;
    case qwi_state::range_min:
      if (bar) v = bar->Min;
      if (arrows) v = arrows->Min;
      if (scroll) v = scroll->Min;
      break;
    case qwi_state::range_max:
      if (bar) v = bar->Max;
      if (arrows) v = arrows->Max;
      if (scroll) v = scroll->Max;
      break;
    case qwi_state::range_step:
      if (bar) v = bar->mStep;
      if (arrows) v = arrows->mIncrement;
      if (scroll) v = scroll->SmallChange;
      break;
    case qwi_state::range_page_step:
      if (scroll) v = scroll->LargeChange;
      break;
    case qwi_state::range_page_size:
      if (scroll) v = scroll->PageSize;
      break;
    case qwi_state::range_style:
      // Puts together the bits the setter took apart: the flag gives 1, a nonzero style number 2,
      // both together 3.
      if (bar) v = (bar->mStyleFlag ? first_style_bit : 0) | (bar->mStyleNumber != 0 ? second_style_bit : 0);
      if (arrows) v = arrows->mStyleNumber != 0 ? 1 : 0;
      break;
    case qwi_state::range_wrap:
      if (arrows) v = arrows->mWrap ? 1 : 0;
      break;
    case qwi_state::range_vertical:
      if (scroll) v = scroll->mVertical;
      break;
    case qwi_state::page_count:
      if (auto* pages = dynamic_cast<TPageControl*>(control)) v = pages->GetProperty_PageCount();
      break;
    case qwi_state::active_page:
      // 0 is the first page, so -1 stands for no active page and for a control that is no page
      // control.
      v = -1;
      if (auto* pages = dynamic_cast<TPageControl*>(control))
        if (TTabSheet* shown = pages->GetProperty_ActivePage()) v = shown->GetProperty_PageIndex();
      break;
    case qwi_state::page_index:
      v = -1;
      if (auto* sheet = dynamic_cast<TTabSheet*>(control)) v = sheet->GetProperty_PageIndex();
      break;
    case qwi_state::icon_id:
      // -1 tells a control that is no image from one that reports an id.
      v = -1;
      if (auto* image = dynamic_cast<TImage*>(control)) v = image->GetIconID();
      break;
    // Leaves the caller's value untouched; it is written only for a code handled above.
    default: return false;
  }
  *value = v;
  return true;
}

}  // namespace kova
