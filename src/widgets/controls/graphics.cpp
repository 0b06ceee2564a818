// Graphics and bitmaps over the layer's offscreen worlds, pictures and clipboard.
#include "widgets/controls/graphics.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <new>

#include "host/host_files.h"
#include "platform/clipboard.h"
#include "platform/pixels.h"

namespace {

constexpr OSErr bdNamErr = -37;
// The largest clipboard picture read, in bytes.
constexpr int32_t kMaxPictureBytes = 64 << 20;

// Rect coordinates are 16-bit, so a side above 32767 cannot be stored, and the 64-bit product
// cannot overflow for sides that pass. 8192 x 4096 is exactly 2^25 pixels and is accepted; 8192 x
// 4097 is refused.
bool BeyondCap(int64_t width, int64_t height) {
  return width > 32767 || height > 32767 || width * height > kMaxGraphicPixels;
}

// Doubles p until the next step would pass v: 100 gives 64, 64 gives 64. Values below 2, zero
// included, give 1.
int PowerOfTwoAtMost(int v) {
  if (v < 2) return 1;
  int p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

// Stores the low 16 bits of v, high byte first; out must already reach at + 1, since nothing here
// grows it.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 8);
  out[at + 1] = uint8_t(v);
}

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  Put16(out, at, v >> 16);
  Put16(out, at + 2, v & 0xFFFF);
}

}  // namespace

// --- TGraphic ----------------------------------------------------------------------------

TGraphic::TGraphic(int depth) : mDepth(depth) {
  // mBounds already holds its 128 x 128 default here, because member initialisers run before the
  // body.
  if (OSErr e = NewGWorld(&mWorld, int16_t(depth), mBounds)) throw LException(e, "NewGWorld");
  TGraphic::SetEmptyGraphic();
}

TGraphic::~TGraphic() { DisposeGWorld(mWorld); }

int TGraphic::GetProperty_Height() { return mBounds.bottom - mBounds.top; }
int TGraphic::GetProperty_Width() { return mBounds.right - mBounds.left; }

int TGraphic::SetProperty_Height(int height) {
  Rect r = mBounds;
  r.bottom = int16_t(r.top + height);
  SetBoundsRect(r);
  return height;
}

int TGraphic::SetProperty_Width(int width) {
  Rect r = mBounds;
  r.right = int16_t(r.left + width);
  SetBoundsRect(r);
  return width;
}

// UpdateGWorld takes the address of mWorld and may put another world there, so code that has made
// mWorld the current port must call SetGWorld again after this.
void TGraphic::SetBoundsRect(Rect& bounds) {
  mBounds = bounds;
  UpdateGWorld(&mWorld, int16_t(mDepth), mBounds);
}

void TGraphic::GetBoundsRect(Rect& bounds) { bounds = mBounds; }
GWorldPtr TGraphic::GetGWorldPtr() { return mWorld; }
void TGraphic::SaveToFile(AnsiString const&) {}

// Draws within the current mBounds and leaves the size alone. The saver gives the caller its port
// back on every return, the one for a failed lock included.
void TGraphic::SetEmptyGraphic() {
  mShowsEmpty = true;
  StGWorldSaver saver;
  SetGWorld(mWorld, nullptr);
  if (!LockPixels(mWorld)) return;
  SetOrigin(0, 0);
  PenNormal();
  ForeColor(whiteColor);
  PaintRect(mBounds);
  ForeColor(blackColor);
  ::FrameRect(mBounds);
  ::MoveTo(mBounds.left, mBounds.top);
  ::LineTo(mBounds.right, mBounds.bottom);
  ::MoveTo(mBounds.right, mBounds.top);
  ::LineTo(mBounds.left, mBounds.bottom);
  UnlockPixels(mWorld);
}

// Draws the empty box before anything can fail, so each early return leaves that box and not the
// previous picture. The call is virtual: for a TBitmap it also drops the cached pattern.
// mShowsEmpty turns false only after an image has been drawn.
OSErr TGraphic::LoadFromFile(AnsiString const& name) {
  SetEmptyGraphic();
  std::string path = host_process_filename(name.c_str(), 0);
  if (path.size() > 255) return bdNamErr;
  QString file = QString::fromStdString(path);
  if (path.empty() || !QFileInfo(file).isFile()) return fnfErr;
  StGWorldSaver saver;
  SetGWorld(mWorld, nullptr);
  if (!LockPixels(mWorld)) return noErr;
  SetOrigin(0, 0);
  OSErr result = noErr;
  try {
    QImageReader reader(file);
    // The bytes decide the format, so a file with a misleading ending still loads.
    reader.setDecideFormatFromContent(true);
    if (reader.canRead()) {
      QSize size = reader.size();
      // The size announced by the file is tested before decoding. Some formats announce none,
      // which is why the decoded image is tested again below.
      if (size.isValid() && BeyondCap(size.width(), size.height())) {
        result = memFullErr;
      } else {
        // The limit is in megabytes: 2^25 pixels at 4 bytes each, shifted right by 20, is 128.
        reader.setAllocationLimit(int(kMaxGraphicPixels * 4 >> 20));
        QImage image;
        if (reader.read(&image) && !image.isNull()) {
          if (BeyondCap(image.width(), image.height())) {
            result = memFullErr;
          } else {
            // Painting over a white RGB32 image settles transparency: clear pixels come out white,
            // half-clear ones are blended with white.
            QImage rgb(image.size(), QImage::Format_RGB32);
            rgb.fill(Qt::white);
            {
              QPainter painter(&rgb);
              painter.drawImage(0, 0, image);
            }
            Rect r = MakeRect(0, 0, rgb.width(), rgb.height());
            SetBoundsRect(r);
            // SetBoundsRect may have replaced the world, so port, origin and clip are set afresh
            // for the new one.
            SetGWorld(mWorld, nullptr);
            SetOrigin(0, 0);
            ClipRect(r);
            qd::CopyImage(rgb, rgb.rect(), *mWorld, r, srcCopy, nullptr);
            mShowsEmpty = false;
          }
        }
      }
    } else {
      // Whatever Qt does not recognise is tried as a picture file.
      OSErr error = noErr;
      if (PicHandle picture = ReadPICTFile(path, &error)) {
        Rect frame;
        QDGetPictureBounds(picture, &frame);
        if (BeyondCap(frame.Width(), frame.Height())) {
          result = memFullErr;
        } else if (!EmptyRect(frame)) {
          // The frame is moved to the origin at its own size, so the drawing shifts without
          // scaling: a frame with left 10, top 20, right 110, bottom 70 becomes 100 wide and 50
          // high at 0, 0.
          Rect r = MakeRect(0, 0, frame.Width(), frame.Height());
          SetBoundsRect(r);
          SetGWorld(mWorld, nullptr);
          SetOrigin(0, 0);
          ClipRect(r);
          DrawPicture(picture, r);
          mShowsEmpty = false;
        }
        KillPicture(picture);
      }
    }
  } catch (...) {
    // An unreadable image leaves the empty picture.
  }
  UnlockPixels(mWorld);
  return result;
}

// --- TBitmapCanvas -----------------------------------------------------------------------

namespace Graphics {

void TBitmapCanvas::GetLocalCanvasRect(Rect& r) {
  r = mBitmap == nullptr ? Rect{} : MakeRect(0, 0, mBitmap->Width, mBitmap->Height);
}

// Leaves the bitmap's world as the current port and its pixels locked when it returns true;
// neither is undone here.
bool TBitmapCanvas::SetCanvasPort() {
  if (mBitmap == nullptr) return false;
  SetGWorld(mBitmap->GetGWorldPtr(), nullptr);
  return LockPixels(mBitmap->GetGWorldPtr());
}

// --- TBitmap -----------------------------------------------------------------------------

TBitmap::TBitmap(int depth) : TGraphic(depth), Canvas(new TBitmapCanvas(this)) {}

// The base constructor has already drawn the empty box, which stays if other is null. A source of
// another depth is converted to 16 bits by the copy.
TBitmap::TBitmap(TBitmap* other) : TGraphic(16), Canvas(new TBitmapCanvas(this)) {
  Assign(other);
}

TBitmap::~TBitmap() {
  DisposePattern();
  delete Canvas;
}

// Clearing the pointer makes a second call do nothing and makes GetPixPatHandle build a new
// pattern when next asked.
void TBitmap::DisposePattern() {
  if (mPattern != nullptr) DisposePixPat(mPattern);
  mPattern = nullptr;
}

// A null source drops the pattern but keeps size and pixels. Otherwise this bitmap takes the
// source's bounds first, so the copy is one to one.
void TBitmap::Assign(TBitmap* other) {
  DisposePattern();
  if (other == nullptr) return;
  Rect bounds;
  other->GetBoundsRect(bounds);
  SetBoundsRect(bounds);
  StGWorldSaver saver;
  SetGWorld(mWorld, nullptr);
  // CopyBits tints its result with the port's foreground and background colours, so they are reset
  // before copying.
  StColorState::Normalize();
  CopyBits(other->GetGWorldPtr(), mWorld, bounds, bounds, srcCopy, nullptr);
  mShowsEmpty = other->mShowsEmpty;
}

void TBitmap::SetEmptyGraphic() {
  DisposePattern();
  TGraphic::SetEmptyGraphic();
}

void TBitmap::SaveToFile(AnsiString const&) { throw LException(-1, "bitmaps are not saved"); }

// Records a single CopyBits into a picture by drawing it in a temporary port between OpenCPicture
// and ClosePicture. The caller owns the result and must kill it; null means the port or the
// picture could not be made.
PicHandle TBitmap::CreatePICT() {
  StGWorldSaver saver;
  CGrafPtr port = CreateNewPort();
  if (port == nullptr) return nullptr;
  SetPort(port);
  OpenCPicParams params;
  params.srcRect = mBounds;
  PicHandle picture = OpenCPicture(&params);
  if (picture != nullptr) {
    ClipRect(mBounds);
    StColorState::Normalize();
    CopyBits(mWorld, port, mBounds, mBounds, srcCopy, nullptr);
    ClosePicture();
  }
  DisposePort(port);
  return picture;
}

void TBitmap::CopyToClipboard() {
  if (PicHandle picture = CreatePICT()) {
    UScrap::SetData(ResType_Picture, picture->data.data(), int32_t(picture->data.size()), true);
    KillPicture(picture);
  }
}

// The picture is fetched, parsed and measured before the bitmap is touched, so each error return
// before the drawing step leaves the bitmap as it was.
OSErr TBitmap::PasteFromClipboard() {
  PicHandle picture = nullptr;
  try {
    // A null buffer asks for the size alone, so a picture over the byte limit is turned away
    // before memory is taken for it.
    int32_t size = UScrap::GetData(ResType_Picture, nullptr);
    if (size <= 0) return fnfErr;
    if (size > kMaxPictureBytes) return memFullErr;
    std::vector<uint8_t> bytes;
    if (UScrap::GetData(ResType_Picture, &bytes) <= 0 || bytes.empty()) return memFullErr;
    OSErr error = noErr;
    picture = NewPictureFromData(bytes.data(), bytes.size(), &error);
    if (picture == nullptr) return error != noErr ? error : paramErr;
    Rect frame;
    QDGetPictureBounds(picture, &frame);
    OSErr result = noErr;
    if (EmptyRect(frame)) {
      result = paramErr;
    } else if (BeyondCap(frame.Width(), frame.Height())) {
      result = memFullErr;
    } else {
      StGWorldSaver saver;
      SetGWorld(mWorld, nullptr);
      SetBoundsRect(frame);
      if (LockPixels(mWorld)) {
        DrawPicture(picture, mBounds);
        UnlockPixels(mWorld);
      }
    }
    KillPicture(picture);
    return result;
  } catch (...) {
    // The handle is declared outside the try block so that it can be released here after an
    // exception.
    if (picture != nullptr) KillPicture(picture);
    return memFullErr;
  }
}

// The pattern is a crop of the top-left corner, not a scaled copy: 100 x 50 pixels give a 64 x 32
// pattern. The bitmap keeps ownership, and the handle dies with the next DisposePattern. A failure
// is not remembered, so the next call tries again.
PixPatHandle TBitmap::GetPixPatHandle() {
  if (mPattern != nullptr) return mPattern;
  PixPatHandle pattern = NewPixPat();
  if (pattern == nullptr) return nullptr;
  const QImage& pixels = mWorld->Image();
  int w = PowerOfTwoAtMost(pixels.width()), h = PowerOfTwoAtMost(pixels.height());
  pattern->image = ToRgb32(pixels).copy(0, 0, w, h);
  if (pattern->image.isNull()) {
    DisposePixPat(pattern);
    return nullptr;
  }
  mPattern = pattern;
  return mPattern;
}

// Turns one image of the strip into 8-bit indexes, a colour table and a mask, then lays them out
// as big-endian 'cicn' data. With count above 1 the width is divided evenly: 64 pixels and a count
// of 4 give images 16 wide, and index 2 starts at x = 32. With a count of 1 or less, index is
// ignored.
std::vector<uint8_t> TBitmap::MakeColourIconData(int index, int count) {
  int w = mBounds.right - mBounds.left, h = mBounds.bottom - mBounds.top;
  int x0 = mBounds.left;
  if (count > 1) {
    w /= count;
    x0 = index * w;
  }
  if (w <= 0 || h <= 0) return {};
  // Rows are padded to a multiple of 8 pixels so that a mask row, one bit per pixel, fills whole
  // bytes: a width of 20 gives R = 24 and 3 mask bytes.
  size_t R = size_t(w + 7) & ~size_t(7);
  std::vector<uint8_t> indexes, mask;
  try {
    indexes.assign(size_t(h) * R, 0);
    mask.assign(size_t(h) * R / 8, 0);
  } catch (std::bad_alloc&) {
    return {};
  }
  std::vector<RGBColor> table;
  {
    StGWorldSaver saver;
    SetGWorld(mWorld, nullptr);
    RGBColor transparentColour;
    // The bottom-left pixel of the image sets the transparent colour. It becomes table entry 0, so
    // each pixel of that colour gets index 0 and no mask bit.
    GetCPixel(int16_t(x0), int16_t(mBounds.bottom - 1), &transparentColour);
    table.push_back(transparentColour);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        RGBColor c;
        GetCPixel(int16_t(x0 + x), int16_t(mBounds.top + y), &c);
        size_t i = 0;
        while (i < table.size() && !(table[i] == c)) ++i;
        if (i == table.size()) {
          // An index is one byte, so the table stops at 256 colours.
          if (table.size() < 256)
            table.push_back(c);
          else
            i = 0;  // a full table: the colour shows as transparent
        }
        indexes[size_t(y) * R + size_t(x)] = uint8_t(i);
        // The leftmost pixel is the highest bit: x = 10 sets bit 5 (0x20) of the row's byte 1.
        if (i != 0) mask[size_t(y) * (R / 8) + size_t(x) / 8] |= uint8_t(1 << (7 - x % 8));
      }
  }
  size_t n = table.size();
  size_t maskBytes = size_t(h) * R / 8;
  // 82 bytes of headers, two one-bit planes, an 8-byte colour table header, 8 bytes per colour,
  // then the indexes. A 16 x 16 icon with 3 colours takes 82 + 64 + 8 + 24 + 256 = 434. Fields not
  // written below stay zero.
  std::vector<uint8_t> out(82 + 8 + 8 * n + 2 * maskBytes + size_t(h) * R, 0);
  // Pixel map.
  Put16(out, 4, uint32_t(R) | 0x8000);
  Put16(out, 10, uint32_t(h));
  Put16(out, 12, uint32_t(w));
  Put32(out, 22, 0x00480000);
  Put32(out, 26, 0x00480000);
  Put16(out, 32, 8);  // pixel size
  Put16(out, 34, 1);  // component count
  Put16(out, 36, 8);  // component size
  Put32(out, 38, 8);  // pixel format
  // Mask and one-bit image bitmaps.
  for (size_t at : {size_t(50), size_t(64)}) {
    Put16(out, at + 4, uint32_t(R / 8));
    Put16(out, at + 10, uint32_t(h));
    Put16(out, at + 12, uint32_t(w));
  }
  size_t at = 82;
  std::copy(mask.begin(), mask.end(), out.begin() + long(at));
  at += maskBytes;
  // The one-bit image repeats the mask, so it shows the icon's solid silhouette.
  std::copy(mask.begin(), mask.end(), out.begin() + long(at));
  at += maskBytes;
  // The format stores the number of colours less one; n is at least 1 because the transparent
  // colour is in the table.
  Put16(out, at + 6, uint32_t(n - 1));
  at += 8;
  for (size_t i = 0; i < n; ++i, at += 8) {
    Put16(out, at, uint32_t(i));
    Put16(out, at + 2, table[i].red);
    Put16(out, at + 4, table[i].green);
    Put16(out, at + 6, table[i].blue);
  }
  std::copy(indexes.begin(), indexes.end(), out.begin() + long(at));
  return out;
}

// The data is only needed while the icon is being built; empty data gives null.
CIconHandle TBitmap::CreateColourIcon(int index, int count) {
  std::vector<uint8_t> data = MakeColourIconData(index, count);
  if (data.empty()) return nullptr;
  return NewCIconFromData(data.data(), data.size());
}

}  // namespace Graphics

// --- TPicture ----------------------------------------------------------------------------

TPicture::TPicture() : mGraphic(new TGraphic(16)) {}
TPicture::~TPicture() { delete mGraphic; }
OSErr TPicture::LoadFromFile(AnsiString const& name) { return mGraphic->LoadFromFile(name); }
