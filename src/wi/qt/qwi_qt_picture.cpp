// The Picture's widget (see the header).
#include "wi/qt/qwi_qt_picture.h"

#include <string>
#include <vector>

#include "platform/attachments.h"
#include "platform/pictures.h"
#include "platform/quickdraw.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/images.h"
#include "wi/controls/qwi_picture.h"
#include "wi/draw/qwi_draw.h"
#include "wi/qt/qwi_qt_backend.h"

namespace kova {

namespace {

// Shows a Picture as an image pane inside a scroll box and moves image data between that pane and
// the Picture object. Files, picture data, APL pixel arrays and a child Image all end in the pane,
// either as a picture or as a bitmap, after which the scrollable area is fitted to it. Loading
// works on a temporary reader or bitmap first, so data that cannot be read leave the pane as it
// was. The box also keeps a pointer to its object, which the draw attachment and the click handler
// use once it has been attached.
constexpr int bitmap_depth = 16;
// The one code for nearly all failures here, a missing box and an undecodable file included; only
// set_pixels and pixels can pass on codes from their helpers.
constexpr int failed = qwi::qerr::no_memory;
constexpr int cancelled = 1;

// The scroll box of a Picture, with its image pane and the object it reports to.
class picture_box final : public TScrollBox {
 public:
  using TScrollBox::TScrollBox;
  TImage* pane = nullptr;
  // Null until attach is called, so each use tests it first.
  QwiPicture* owner = nullptr;

  // The scrollable area takes the picture's size.
  void fit_to_picture() { ResizeImageTo(pane->GetPictureWidth(), pane->GetPictureHeight(), true); }
};

// Runs before the scroll box draws itself: the child Image's latest picture goes in first.
class picture_attachment final : public LAttachment {
 public:
  // The true lets the box carry on with its own drawing after the attachment has run. SetMessage
  // then narrows the attachment from any message to the draw message.
  explicit picture_attachment(picture_box* box) : LAttachment(msg_AnyMessage, true), box_(box) {
    SetMessage(msg_DrawOrPrint);
  }

 protected:
  void ExecuteSelf(MessageT message, void*) override {
    // With updates turned off the box still draws, but keeps the picture it already has.
    if (message == msg_DrawOrPrint && box_->owner && !box_->owner->updates_off()) box_->owner->PickUpChildImage();
  }

 private:
  picture_box* box_;
};

// Null when the widget's control is not a picture box, which each method checks before touching
// the pane.
picture_box* box_of(qwi_widget* w) { return dynamic_cast<picture_box*>(qt_widget_control(w)); }

class qt_pictures_impl final : public qwi_picture_backend {
 public:
  int load_file(qwi_widget* w, const std::string& display) override {
    picture_box* box = box_of(w);
    if (!box) return failed;
    try {
      // A picture or JPEG file becomes the pane's picture, whose bytes "picture" reads
      // back; any other image file the decoders know is shown as a bitmap.
      TImage reader(static_cast<TComponent*>(nullptr));
      // Success needs both a zero result and a picture handle; anything else falls through to the
      // bitmap decoders below.
      if (reader.LoadPictureFromFile(AnsiString(display.c_str())) == 0 && reader.GetPictureHandle()) {
        // The pane gets a MacPicture of its own, because the reader is destroyed when this block
        // ends.
        box->pane->SetPicture(new MacPicture(*reader.GetPictureHandle()));
        box->fit_to_picture();
        return 0;
      }
      // A file that cannot be decoded leaves the empty picture: a failed load too.
      Graphics::TBitmap bitmap(bitmap_depth);
      if (bitmap.LoadFromFile(AnsiString(display.c_str())) != 0 || bitmap.ShowsEmptyGraphic()) return failed;
      box->pane->AssignBitmap(&bitmap);
      box->fit_to_picture();
    } catch (...) {
      // Exceptions from the image classes stop here and become an error code, so callers have only
      // the result to check.
      return failed;
    }
    return 0;
  }

  int load_data(qwi_widget* w, const uint8_t* bytes, size_t n) override {
    picture_box* box = box_of(w);
    // The reader takes its length as an int, so a size above INT32_MAX is refused before the cast
    // could change it. Empty data fail too.
    if (!box || n == 0 || n > size_t(INT32_MAX)) return failed;
    try {
      // Read on a pane of its own first: data that give no picture leave the one shown.
      TImage reader(static_cast<TComponent*>(nullptr));
      if (reader.LoadPictureFromData(const_cast<uint8_t*>(bytes), int(n)) != 0 || !reader.GetPictureHandle())
        return failed;
      box->pane->SetPicture(new MacPicture(*reader.GetPictureHandle()));
      box->fit_to_picture();
    } catch (...) {
      return failed;
    }
    return 0;
  }

  int set_pixels(qwi_widget* w, const uint8_t* value) override {
    picture_box* box = box_of(w);
    if (!box) return failed;
    try {
      Graphics::TBitmap bitmap(bitmap_depth);
      // A nonzero code from the conversion is returned as it is, before the pane is touched.
      if (const int rc = fill_bitmap_from_apl_data(&bitmap, value)) return rc;
      box->pane->AssignBitmap(&bitmap);
      box->fit_to_picture();
    } catch (...) {
      return failed;
    }
    return 0;
  }

  // Prefers the bitmap the pane already holds. Otherwise the picture is drawn into a temporary
  // bitmap and that is converted; with no picture, or one without height or width, the result is
  // an empty 0 by 0 array.
  int pixels(qwi_widget* w, uint8_t* result, uint32_t space) override {
    picture_box* box = box_of(w);
    if (!box) return failed;
    try {
      if (Graphics::TBitmap* shown = box->pane->GetBitmapPtr()) return return_apl_data_from_bitmap(result, shown, space);
      const int h = box->pane->GetPictureHeight(), wd = box->pane->GetPictureWidth();
      PicHandle picture = box->pane->GetPictureHandle();
      if (!picture || h <= 0 || wd <= 0) return qwi::deliver(result, space, qwi::ints_image({}, {0, 0}));
      // The picture drawn at its own size into a bitmap of it.
      Graphics::TBitmap drawn(bitmap_depth);
      // The bitmap gets its size before its drawing world is asked for, so that the world matches
      // the picture.
      drawn.Width = wd;
      drawn.Height = h;
      {
        // The saver puts the previous drawing world back when this block ends, on the early return
        // as well, so the conversion below runs with the caller's port restored.
        StGWorldSaver saver;
        SetGWorld(drawn.GetGWorldPtr(), nullptr);
        // Pixels must be locked while QuickDraw draws into them; if they cannot be, nothing is
        // drawn and the call fails.
        if (!LockPixels(drawn.GetGWorldPtr())) return failed;
        SetOrigin(0, 0);
        const Rect r = MakeRect(0, 0, wd, h);
        ClipRect(r);
        DrawPicture(picture, r);
        UnlockPixels(drawn.GetGWorldPtr());
      }
      return return_apl_data_from_bitmap(result, &drawn, space);
    } catch (...) {
      return failed;
    }
  }

  std::vector<uint8_t> picture_bytes(qwi_widget* w) override {
    picture_box* box = box_of(w);
    PicHandle picture = box ? box->pane->GetPictureHandle() : nullptr;
    // No box and no picture both give an empty vector.
    return picture ? picture->data : std::vector<uint8_t>{};
  }

  void picture_size(qwi_widget* w, int32_t* height, int32_t* width) override {
    picture_box* box = box_of(w);
    *height = box ? box->pane->GetPictureHeight() : 0;
    *width = box ? box->pane->GetPictureWidth() : 0;
  }

  void pane_size(qwi_widget* w, int32_t* height, int32_t* width) override {
    picture_box* box = box_of(w);
    *height = box ? int32_t(box->pane->Height) : 0;
    *width = box ? int32_t(box->pane->Width) : 0;
  }

  void set_pane_size(qwi_widget* w, int32_t height, int32_t width) override {
    picture_box* box = box_of(w);
    if (!box) return;
    box->pane->Height = height;
    box->pane->Width = width;
    // The scrollable area follows the pane here, not the picture. A later load fits it to the
    // picture again.
    box->ResizeImageTo(box->pane->Width, box->pane->Height, true);
  }

  int32_t setting(qwi_widget* w, qwi_picture_setting which) override {
    picture_box* box = box_of(w);
    if (!box) return 0;
    bool hide_h = true, hide_v = true;
    switch (which) {
      case qwi_picture_setting::border: return box->BorderStyle != 0 ? 1 : 0;
      case qwi_picture_setting::scroll_bars: return box->ScrollBars;
      // The call fills both flags, and each case returns just its own.
      case qwi_picture_setting::hide_vertical: box->GetHideScrollBars(hide_h, hide_v); return hide_v ? 1 : 0;
      case qwi_picture_setting::hide_horizontal: box->GetHideScrollBars(hide_h, hide_v); return hide_h ? 1 : 0;
      case qwi_picture_setting::pane_align: return box->pane->Align;
      case qwi_picture_setting::pane_centre: return box->pane->Center ? 1 : 0;
      case qwi_picture_setting::pane_stretch: return box->pane->Stretch ? 1 : 0;
    }
    return 0;
  }

  void set_setting(qwi_widget* w, qwi_picture_setting which, int32_t value) override {
    picture_box* box = box_of(w);
    if (!box) return;
    bool hide_h = true, hide_v = true;
    // The two flags can only be set as a pair, so the current ones are read first and the other is
    // passed back unchanged. Setting hide_vertical to 0 while hide_h is true passes true and
    // false.
    box->GetHideScrollBars(hide_h, hide_v);
    switch (which) {
      case qwi_picture_setting::border: box->BorderStyle = value; break;
      case qwi_picture_setting::scroll_bars: box->ScrollBars = value; break;
      case qwi_picture_setting::hide_vertical:
        box->SetHideScrollBars(hide_h, value != 0);
        box->AdjustScrollBars();
        break;
      case qwi_picture_setting::hide_horizontal:
        box->SetHideScrollBars(value != 0, hide_v);
        box->AdjustScrollBars();
        break;
      case qwi_picture_setting::pane_align: box->pane->Align = value; break;
      case qwi_picture_setting::pane_centre:
        box->pane->Center = value != 0;
        // Repaints the pane, so the new placing shows at once.
        box->pane->Refresh();
        break;
      case qwi_picture_setting::pane_stretch:
        box->pane->Stretch = value != 0;
        box->pane->Refresh();
        break;
    }
  }

  int choose_file(qwi_widget* w, const std::string& filter, std::string* chosen) override {
    picture_box* box = box_of(w);
    if (!box) return failed;
    return choose_open_file(box, filter, chosen, cancelled, failed);
  }

  // Has no result to report through: a missing box or image, a nonzero code from GetBitmap or an
  // exception simply ends the call. The saver restores the drawing world in each case.
  void take_image(qwi_widget* w, QwiChildImage* image) override {
    picture_box* box = box_of(w);
    if (!box || !image) return;
    StGWorldSaver saver;
    try {
      Graphics::TBitmap bitmap(bitmap_depth);
      if (image->GetBitmap(&bitmap) != 0) return;
      box->pane->AssignBitmap(&bitmap);
      box->fit_to_picture();
    } catch (...) {
    }
  }

  void attach(qwi_widget* w, QwiPicture* owner) override {
    if (picture_box* box = box_of(w)) box->owner = owner;
  }
};

}  // namespace

TControl* make_qt_picture(TComponent* owner) {
  auto* box = new picture_box(owner);
  box->BorderStyle = 0;
  // Attached while the box has no pane or object yet; the attachment does nothing until an object
  // is set.
  box->AddAttachment(new picture_attachment(box), nullptr, true);
  try {
    box->pane = new TImage(static_cast<TComponent*>(box));
  } catch (...) {
    // Nobody else has been handed the box yet, so it is deleted here before the exception goes on.
    delete box;
    throw;
  }
  TImage* pane = box->pane;
  pane->Parent = static_cast<LView*>(box);
  // Starts out filling the box's client area; set_pane_size can change it later.
  pane->Width = box->ClientWidth;
  pane->Height = box->ClientHeight;
  pane->Center = true;
  pane->Stretch = false;
  pane->Align = alNone;
  // Clicks on the picture are the object's.
  pane->OnClick = [box](TObject*) {
    if (box->owner) box->owner->OnClickHandler();
  };
  return box;
}

TControl* qt_picture_pane(TControl* control) {
  auto* box = dynamic_cast<picture_box*>(control);
  return box ? box->pane : nullptr;
}

qwi_picture_backend* qt_pictures() {
  static qt_pictures_impl pictures;
  return &pictures;
}

}  // namespace kova
