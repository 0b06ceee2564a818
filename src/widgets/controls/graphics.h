// Pictures held as pixels: TGraphic (an offscreen world with bounds and a depth, loaded
// from image files), Graphics::TBitmap (with a canvas, clipboard copy and paste as a
// picture, a colour pattern for brushes and colour icons for tool buttons), its canvas
// Graphics::TBitmapCanvas, and TPicture, the holder of one graphic.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/icons.h"
#include "platform/pictures.h"
#include "platform/quickdraw.h"
#include "widgets/controls/canvas.h"
#include "widgets/core/component.h"

class TGraphic;
class TPicture;

class PropertyGraphicHeight : public TProperty<PropertyGraphicHeight, TGraphic, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyGraphicHeight)
};
class PropertyGraphicWidth : public TProperty<PropertyGraphicWidth, TGraphic, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyGraphicWidth)
};
class PropertyPictureHeight : public TProperty<PropertyPictureHeight, TPicture, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyPictureHeight)
};
class PropertyPictureWidth : public TProperty<PropertyPictureWidth, TPicture, int> {
 public:
  KOVA_PROPERTY_MEMBERS(PropertyPictureWidth)
};

// The largest picture taken from a file or the clipboard, in pixels; larger ones are
// refused with memFullErr before anything is allocated for them.
inline constexpr int64_t kMaxGraphicPixels = int64_t(1) << 25;

class TGraphic : public TPersistent {
 public:
  // Bounds 0, 0, 128, 128 at the depth (8, 16 or 32); throws the layer's error when the
  // world cannot be made. Shows the empty picture.
  explicit TGraphic(int depth);
  TGraphic(TGraphic const&) = delete;
  TGraphic& operator=(TGraphic const&) = delete;
  ~TGraphic() override;

  PropertyGraphicHeight Height{this};
  PropertyGraphicWidth Width{this};

  virtual int GetProperty_Height();
  virtual int SetProperty_Height(int height);
  virtual int GetProperty_Width();
  virtual int SetProperty_Width(int width);
  // Any image file Qt reads, or a picture file; 0, or the error of a bad path (bdNamErr
  // for a path too long, fnfErr for a missing file) or memFullErr for an image beyond
  // the size cap. An unreadable file leaves the empty picture and gives 0.
  virtual OSErr LoadFromFile(AnsiString const& name);
  virtual void SaveToFile(AnsiString const& name);
  // A white box framed in black with both diagonals.
  virtual void SetEmptyGraphic();
  // Whether the graphic shows that box since it was made or last loaded: a file that
  // could not be decoded leaves it so (Assign copies the answer with the pixels).
  bool ShowsEmptyGraphic() const { return mShowsEmpty; }
  virtual void SetBoundsRect(Rect& bounds);
  virtual void GetBoundsRect(Rect& bounds);
  virtual GWorldPtr GetGWorldPtr();

 protected:
  GWorldPtr mWorld = nullptr;
  Rect mBounds{0, 0, 128, 128};
  int32_t mDepth;
  bool mShowsEmpty = true;
};

namespace Graphics {

class TBitmap;

class TBitmapCanvas : public TCanvas {
 public:
  explicit TBitmapCanvas(TBitmap* bitmap) : mBitmap(bitmap) {}
  void GetLocalCanvasRect(Rect& r) override;
  bool SetCanvasPort() override;

 private:
  TBitmap* mBitmap;
};

class TBitmap : public TGraphic {
 public:
  explicit TBitmap(int depth);
  explicit TBitmap(TBitmap* other);  // depth 16, then Assign(other)
  ~TBitmap() override;

  TBitmapCanvas* Canvas;

  void Assign(TBitmap* other);
  void SetEmptyGraphic() override;
  // Bitmaps are not saved to files: throws the framework's exception -1.
  void SaveToFile(AnsiString const& name) override;
  virtual void CopyToClipboard();
  // 0, fnfErr when the clipboard holds no picture, memFullErr when it cannot be had or is
  // beyond the size cap, paramErr when it is damaged; the bitmap is unchanged on failure.
  virtual OSErr PasteFromClipboard();

  PicHandle CreatePICT();
  // The bitmap's pixels as a colour pattern, made on first use and kept until the picture
  // changes; its size is the largest power of two in each direction. Null on failure.
  PixPatHandle GetPixPatHandle();
  // Image `index` of `count` side by side as a colour icon (the caller disposes of it);
  // null on failure.
  CIconHandle CreateColourIcon(int index, int count);
  // The colour-icon bytes CreateColourIcon builds the icon from; empty on failure.
  std::vector<uint8_t> MakeColourIconData(int index, int count);

 private:
  void DisposePattern();

  PixPatHandle mPattern = nullptr;
};

}  // namespace Graphics

class TPicture : public TPersistent {
 public:
  TPicture();
  TPicture(TPicture const&) = delete;
  TPicture& operator=(TPicture const&) = delete;
  ~TPicture() override;

  PropertyPictureHeight Height{this};
  PropertyPictureWidth Width{this};

  virtual OSErr LoadFromFile(AnsiString const& name);
  int GetProperty_PictureHeight() { return mGraphic->Height; }
  int SetProperty_PictureHeight(int h) { return mGraphic->Height = h; }
  int GetProperty_PictureWidth() { return mGraphic->Width; }
  int SetProperty_PictureWidth(int w) { return mGraphic->Width = w; }
  TGraphic* GetGraphic() const { return mGraphic; }

 private:
  TGraphic* mGraphic;
};

KOVA_PROPERTY_ACCESS(PropertyGraphicHeight, Height)
KOVA_PROPERTY_ACCESS(PropertyGraphicWidth, Width)
KOVA_PROPERTY_ACCESS(PropertyPictureHeight, PictureHeight)
KOVA_PROPERTY_ACCESS(PropertyPictureWidth, PictureWidth)
