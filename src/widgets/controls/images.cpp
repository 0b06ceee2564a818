/*
 * Puts pictures, bitmaps and colour icons into panes, and runs a scrolling container and a pane
 * painted by its handler. An image loaded from a file or from memory is sorted into JPEG or
 * picture data, and both kinds meet in TakePicture, which checks the size and hands over to
 * SetPicture. The image pane owns what it shows, and drawing prefers the bitmap, then the picture,
 * then the icon, so a setter must drop whatever would hide its new content. In the scroll box,
 * which bars are showing decides hit testing, how far the image may scroll and which pixels are
 * moved.
 */
#include "widgets/controls/images.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/host_files.h"
#include "platform/jpeg.h"
#include "platform/quickdraw.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/standard_pane.h"

namespace {

// The length test comes first because name.size() - n would wrap round for a shorter name. The
// comparison is case-sensitive, hence the paired endings in LoadPictureFromFile.
bool EndsWith(std::string const& name, char const* ending) {
  size_t n = std::strlen(ending);
  return name.size() >= n && name.compare(name.size() - n, n, ending) == 0;
}

// Frame sizes are 16-bit: 40000 becomes 32767 here, where a plain cast would give -25536.
int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }

// Negative for an inverted rectangle, a case TakePicture tests for.
int BoundsWidth(Rect const& r) { return int(r.right) - r.left; }
int BoundsHeight(Rect const& r) { return int(r.bottom) - r.top; }

}  // namespace

// ---------------------------------------------------------------------------------------
// TImage

TImage::TImage(LStream* stream) : LIconPane(stream), TControl(static_cast<LIconPane*>(this), nullptr) {
  mIconID = -1;
}

// LIconPane comes before TControl in the base list, so the pane is already built when TControl
// receives its pointer. The frame stays 0 x 0 until content or a caller sizes it.
TImage::TImage(TComponent* owner)
    : LIconPane(StandardPaneInfo(0, 0), -1), TControl(static_cast<LIconPane*>(this), owner) {}

// The picture, the bitmap copy and the icon all belong to the image, so handles obtained from its
// getters must not be used after this.
TImage::~TImage() {
  KillPicture(mPicture);
  delete mBitmap;
  DisposeCIcon(mIcon);
}

// The bitmap goes first because it would be drawn in place of the picture. Passing the handle
// already held must return before KillPicture, which would otherwise destroy the picture being
// kept. Null removes the picture, leaves the frame's size alone and lets an icon set earlier show
// again.
void TImage::SetPicture(PicHandle picture) {
  delete mBitmap;
  mBitmap = nullptr;
  if (picture == mPicture) return;
  KillPicture(mPicture);
  mPicture = picture;
  if (picture != nullptr) {
    Rect bounds;
    QDGetPictureBounds(picture, &bounds);
    ResizeFrameTo(Clamp16(std::max(0, BoundsWidth(bounds))), Clamp16(std::max(0, BoundsHeight(bounds))), true);
  }
  Refresh();
}

// The private 16-bit copy is made once and reused by later calls. A null bitmap still drops the
// picture, but the frame keeps its size.
void TImage::AssignBitmap(Graphics::TBitmap* bitmap) {
  KillPicture(mPicture);
  mPicture = nullptr;
  if (mBitmap == nullptr) mBitmap = new Graphics::TBitmap(16);
  if (bitmap == nullptr) return;
  mBitmap->Assign(bitmap);
  ResizeFrameTo(Clamp16(mBitmap->Width), Clamp16(mBitmap->Height), true);
  Refresh();
}

// Bitmap and picture are removed even when the id is unchanged, since either would hide the icon.
// The shortcut also needs a loaded icon, so an id whose icon could not be found is looked up again
// on the next call.
void TImage::SetIconID(ResIDT id) {
  delete mBitmap;
  mBitmap = nullptr;
  KillPicture(mPicture);
  mPicture = nullptr;
  if (id == mIconID && mIcon != nullptr) return;
  mIconID = id;
  DisposeCIcon(mIcon);
  mIcon = GetCIcon(id);
  ResizeFrameTo(32, 32, true);
  Refresh();
}

// Follows the order used for drawing. An icon does not count, so an image showing only an icon
// reports 0.
int TImage::GetPictureHeight() {
  if (mBitmap != nullptr) return mBitmap->Height;
  Rect bounds;
  if (mPicture != nullptr && QDGetPictureBounds(mPicture, &bounds) == noErr) return BoundsHeight(bounds);
  return 0;
}

int TImage::GetPictureWidth() {
  if (mBitmap != nullptr) return mBitmap->Width;
  Rect bounds;
  if (mPicture != nullptr && QDGetPictureBounds(mPicture, &bounds) == noErr) return BoundsWidth(bounds);
  return 0;
}

// Gives the picture if there is one, else the icon, which may be null; a bitmap is not reported.
void* TImage::GetMacObjectHandle() {
  return mPicture != nullptr ? static_cast<void*>(mPicture) : static_cast<void*>(mIcon);
}

// Owns the handle from here on: a refused picture is killed, an accepted one passes to SetPicture,
// so callers never release it. A refusal leaves the current content in place, while null is let
// through and clears the picture. The product is taken in 64 bits because two 16-bit extents can
// exceed 32 bits.
OSErr TImage::TakePicture(PicHandle picture) {
  Rect bounds;
  if (picture != nullptr && QDGetPictureBounds(picture, &bounds) == noErr &&
      (BoundsWidth(bounds) < 0 || BoundsHeight(bounds) < 0 ||
       int64_t(BoundsWidth(bounds)) * BoundsHeight(bounds) > kMaxGraphicPixels)) {
    KillPicture(picture);
    return memFullErr;
  }
  SetPicture(picture);
  return noErr;
}

OSErr TImage::LoadPictureFromFile(AnsiString name) {
  std::string path = host_process_filename(name.c_str(), 2);
  std::vector<uint8_t> bytes;
  if (OSErr e = ReadPictureFileBytes(path, bytes)) return e;
  enum class Kind { unknown, picture, jpeg } kind = Kind::unknown;
  uint32_t creator = 0, type = 0;
  // The file type outranks the name, and the name outranks the contents: an untyped file ending in
  // .jpg goes to the JPEG converter whatever its bytes are.
  if (GetFileCreatorAndType(path.c_str(), creator, type)) {
    if (type == FourCC("PICT")) kind = Kind::picture;
    if (type == FourCC("JPEG")) kind = Kind::jpeg;
  }
  if (kind == Kind::unknown) {
    if (EndsWith(path, ".jpeg") || EndsWith(path, ".JPEG") || EndsWith(path, ".jpg") || EndsWith(path, ".JPG"))
      kind = Kind::jpeg;
    else if (EndsWith(path, ".pict") || EndsWith(path, ".PICT"))
      kind = Kind::picture;
    else
      kind = LooksLikeJPEG(bytes.data(), bytes.size()) ? Kind::jpeg : Kind::picture;
  }
  if (kind == Kind::jpeg) {
    // A JPEG that cannot be converted leaves no picture.
    return TakePicture(ConvertJPEGToPICT(bytes.data(), bytes.size()));
  }
  // Picture files start with a header that is not part of the picture. The test keeps the
  // subtraction below from wrapping round.
  if (bytes.size() < kPICTFileHeaderSize) return ioErr;
  OSErr error = noErr;
  PicHandle picture = NewPictureFromData(bytes.data() + kPICTFileHeaderSize, bytes.size() - kPICTFileHeaderSize, &error);
  // Returning here leaves the image showing what it had before.
  if (picture == nullptr) return error;
  return TakePicture(picture);
}

// Data in memory carries no file header, so the picture is read from the first byte. Lengths below
// 1 are refused before the cast to size_t, which would turn a negative one into a huge size.
OSErr TImage::LoadPictureFromData(void* data, int length) {
  if (length < 1 || data == nullptr) return paramErr;
  auto* bytes = static_cast<uint8_t const*>(data);
  if (LooksLikeJPEG(bytes, size_t(length))) return TakePicture(ConvertJPEGToPICT(bytes, size_t(length)));
  OSErr error = noErr;
  PicHandle picture = NewPictureFromForeignData(bytes, size_t(length), &error);
  if (picture == nullptr) return error;
  return TakePicture(picture);
}

// EvtPaint comes after the pane's own drawing, so a paint handler draws on top of it.
void TImage::Draw(QRegion const* region) {
  LPane::Draw(region);
  EvtPaint();
}

// Works out a source s in picture coordinates and a destination d relative to the frame's corner,
// then moves d to the frame's place. Does nothing when the frame cannot be had.
void TImage::DrawSelf() {
  int h = GetPictureHeight(), w = GetPictureWidth();
  Rect f;
  if (!CalcLocalFrameRect(f)) return;
  int fw = BoundsWidth(f), fh = BoundsHeight(f);
  auto erase = [&] {
    RGBColor back = ConvertToMacColour(Color);
    RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    RGBBackColor(&back);
    EraseRect(f);
  };
  Rect s, d;
  if (Stretch) {
    s = MakeRect(0, 0, w, h);
    d = MakeRect(0, 0, fw, fh);
  } else if (Center) {
    erase();
    s = MakeRect(0, 0, w, h);
    // A 40 x 20 picture in a 100 x 80 frame lands at left 30, top 30. A picture larger than the
    // frame gets negative offsets, so it overhangs on both sides.
    int top = (fh - h) / 2, left = (fw - w) / 2;
    d = MakeRect(left, top, left + w, top + h);
  } else {
    // Source and destination are the same overlap of picture and frame, so a bitmap is cropped and
    // not scaled.
    d = MakeRect(0, 0, std::min(w, fw), std::min(h, fh));
    s = d;
    // The background is cleared only if the picture leaves part of the frame bare.
    if ((w < fw || h < fh) && mIcon == nullptr) erase();
  }
  // The destination is placed in the frame (local coordinates are the super view's).
  OffsetRect(d, f.left, f.top);
  if (mBitmap != nullptr) {
    StColorState colours;
    StColorState::Normalize();
    CopyBits(mBitmap->GetGWorldPtr(), GetQDPort(), s, d, srcCopy, nullptr);
  } else if (mPicture != nullptr) {
    DrawPicture(mPicture, d);
  } else if (mIcon != nullptr) {
    PenNormal();
    StColorState colours;
    StColorState::Normalize();
    // The icon fills the frame and ignores s and d. It is dimmed while the pane is inactive or
    // disabled, so changes of those states need a redraw.
    PlotCIconHandle(f, kAlignNone, IsActive() && IsEnabled() ? kTransformNone : kTransformDisabled, mIcon);
  }
}

// ---------------------------------------------------------------------------------------
// TScrollBox

TScrollBox::TScrollBox(TComponent* owner)
    : LView(),
      TWinControl(static_cast<LView*>(this), owner),
      CScrollBars(this),
      CAligner(this),
      CTabGroup(this) {
  ResizeImageTo(100, 100, false);
  ResizeFrameTo(100, 100, false);
  SBooleanRect bindings;
  bindings.left = true;
  bindings.top = true;
  SetFrameBinding(bindings);
  mBorderStyle = 1;
  // The bars must exist before the two getters below are called; the pointers are kept for
  // drawing, hit testing and border changes.
  MakeScrollBars(0, -1, true, 0, 0, true, true);
  mVertical = GetVertBar();
  mHorizontal = GetHorizBar();
  TabStop = true;
}

// d is 1 when the border appears and -1 when it goes. For 1 the horizontal bar moves one pixel
// right and up and loses two in width, and the vertical bar moves left and down and loses two in
// height; -1 undoes exactly that. An unchanged style must return early.
int32_t TScrollBox::SetProperty_BorderStyle(int32_t style) {
  int32_t border = style != 0 ? 1 : 0;
  int32_t d = border - mBorderStyle;
  if (d == 0) return mBorderStyle;
  if (mHorizontal != nullptr) {
    mHorizontal->MoveBy(d, -d, true);
    mHorizontal->ResizeFrameBy(int16_t(-2 * d), 0, true);
  }
  if (mVertical != nullptr) {
    mVertical->MoveBy(-d, d, true);
    mVertical->ResizeFrameBy(0, int16_t(-2 * d), true);
  }
  mBorderStyle = border;
  Refresh();
  return mBorderStyle;
}

// The bars are fitted to the new frame first, then adjusted to the new visible extent.
void TScrollBox::ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) {
  LView::ResizeFrameBy(dh, dv, refresh);
  FitScrollBarsToWindow(mBorderStyle != 0, GetSuperView());
  AdjustScrollBars();
}

void TScrollBox::ResizeImageBy(int32_t dh, int32_t dv, bool refresh) {
  LView::ResizeImageBy(dh, dv, refresh);
  AdjustScrollBars();
}

// A bar counts only if it is both in use and visible; null gives false.
bool TScrollBox::BarShown(LScrollBar* bar) const {
  if (bar == nullptr) return false;
  bool inUse = bar == mVertical ? HasVertBar() : HasHorizBar();
  return inUse && bar->IsVisible();
}

// Visible bars are tried before the contents, so a child reaching under a bar does not take its
// clicks.
LPane* TScrollBox::FindDeepSubPaneContaining(int32_t h, int32_t v) const {
  for (LScrollBar* bar : {mVertical, mHorizontal})
    if (BarShown(bar) && bar->IsHitBy(h, v)) return bar;
  return LView::FindDeepSubPaneContaining(h, v);
}

// The order sets what lies on top: contents, bars, border, then the paint handler's drawing.
void TScrollBox::Draw(QRegion const* region) {
  LView::Draw(region);
  for (LScrollBar* bar : {mVertical, mHorizontal})
    if (BarShown(bar)) bar->Draw(nullptr);
  if (FocusDraw()) DrawSelf();
  EvtPaint();
}

void TScrollBox::DrawSelf() {
  if (mBorderStyle == 0) return;
  Rect f;
  if (!CalcLocalFrameRect(f)) return;
  PenNormal();
  RGBColor grey{0x8000, 0x8000, 0x8000};
  RGBForeColor(&grey);
  FrameRect(f);
}

bool TScrollBox::ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) {
  // A delta that would leave the image short of the usable frame's edge is cut to it.
  auto pin = [](int64_t delta, int64_t frameStart, int64_t frameEnd, int64_t imageStart, int64_t imageEnd) {
    // Negative deltas stop where the image's start meets the frame's: with the image at -30 and
    // the frame at 0, -50 becomes -30. Positive ones stop at the far edges: an image ending at 300
    // in a frame ending at 200 allows at most 100. An image already short of that edge does not
    // move.
    if (delta < 0) {
      int64_t least = imageStart - frameStart;
      return int32_t(least > 0 ? 0 : std::max(delta, least));
    }
    if (delta > 0) {
      int64_t most = imageEnd - frameEnd;
      return int32_t(most < 0 ? 0 : std::min(delta, most));
    }
    return int32_t(0);
  };
  int64_t width = mFrameSize.width, height = mFrameSize.height;
  if (BarShown(mVertical)) width -= GetBarWidth();
  if (BarShown(mHorizontal)) height -= GetBarWidth();
  if (dh != 0)
    dh = pin(dh, mFrameLocation.h, mFrameLocation.h + width, mImageLocation.h, mImageLocation.h + int64_t(mImageSize.width));
  if (dv != 0)
    dv = pin(dv, mFrameLocation.v, mFrameLocation.v + height, mImageLocation.v, mImageLocation.v + int64_t(mImageSize.height));
  // False tells the caller that nothing was scrolled, either because no movement was asked for or
  // because both deltas were cut to zero.
  if (dh == 0 && dv == 0) return false;
  ScrollImageBy(dh, dv, refresh);
  return true;
}

void TScrollBox::ScrollBits(int32_t dh, int32_t dv) {
  StColorState colours;
  RGBColor back = ConvertToMacColour(Color);
  if (!FocusExposed(false)) return;
  // ScrollRect fills the strip it uncovers with the background colour, so the box's own colour is
  // set first.
  RGBBackColor(&back);
  Rect revealed = CalcRevealedRect();
  // The revealed rectangle is in port coordinates; its corners are converted so it can be
  // intersected with the local frame.
  Point tl{revealed.top, revealed.left}, br{revealed.bottom, revealed.right};
  PortToLocalPoint(tl);
  PortToLocalPoint(br);
  Rect area = MakeRect(tl.h, tl.v, br.h, br.v);
  Rect frame;
  CalcLocalFrameRect(frame);
  if (mBorderStyle != 0) InsetRect(frame, 1, 1);
  if (BarShown(mHorizontal)) frame.bottom = int16_t(frame.bottom - (GetBarWidth() - 1));
  if (BarShown(mVertical)) frame.right = int16_t(frame.right - (GetBarWidth() - 1));
  Rect common;
  if (!SectRect(area, frame, common)) return;
  // A shift at least as large as the area leaves no pixel worth moving, so the whole area is
  // redrawn: 80 pixels across an 80-wide area, for example. This also limits the deltas before
  // they are narrowed to 16 bits.
  if (std::abs(int64_t(dh)) >= BoundsWidth(common) || std::abs(int64_t(dv)) >= BoundsHeight(common)) {
    Rect port = common;
    SPoint32 offset = LocalToPortOffset();
    OffsetRect(port, int16_t(offset.h), int16_t(offset.v));
    InvalPortRect(port);
    return;
  }
  QRegion update;
  // Scrolling forward moves the pixels back, hence the minus signs. The uncovered region comes
  // back in local coordinates and is shifted to the port's before being invalidated.
  ScrollRect(common, int16_t(-dh), int16_t(-dv), &update);
  SPoint32 offset = LocalToPortOffset();
  InvalPortRgn(update.translated(offset.h, offset.v));
}

// ---------------------------------------------------------------------------------------
// TPaintBox

TPaintBox::TPaintBox(LStream* stream) : LPane(stream), TControl(static_cast<LPane*>(this), nullptr) {}

TPaintBox::TPaintBox(TComponent* owner) : LPane(StandardPaneInfo(0, 0)), TControl(static_cast<LPane*>(this), owner) {}

// DrawSelf is empty for this class, so the visible content comes from the paint handler.
void TPaintBox::Draw(QRegion const* region) {
  LPane::Draw(region);
  EvtPaint();
}
