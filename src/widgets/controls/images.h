// TImage ('CICN'): a picture (from picture or JPEG files or data), a bitmap or a colour
// icon, drawn unscaled from the top-left, centred, or stretched to the frame. TScrollBox:
// a scrolling container with an optional one-pixel border and two scroll bars that hide
// while there is nothing to scroll, which aligns its children and is a tab group.
// TPaintBox ('TPBX'): an empty pane whose drawing is its OnPaint handler's.
//
// Picture data taken from files or callers go through the layer's checked picture reader
// (a damaged picture is refused with paramErr) and pictures are capped in size: a frame
// of negative extent or more than kMaxGraphicPixels pixels is refused with memFullErr.
#pragma once

#include <cstdint>

#include "platform/icon_pane.h"
#include "platform/pictures.h"
#include "platform/scroll_bar.h"
#include "platform/view.h"
#include "widgets/controls/aligner.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/graphics.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/controls/win_control.h"

class TImage : public LIconPane, public TControl {
 public:
  static constexpr ClassIDT class_ID = FourCC("CICN");

  // The pane's data and an icon id, which is dropped (no icon); no component name.
  explicit TImage(LStream* stream);
  explicit TImage(TComponent* owner);
  ~TImage() override;

  // Centred in the frame; stretched to it (stretching wins).
  bool Center = false;
  bool Stretch = false;

  // The bitmap's size, else the picture's frame, else 0.
  virtual int GetPictureHeight();
  virtual int GetPictureWidth();
  // 0, or fnfErr when the file cannot be opened, ioErr when it cannot be read (a picture
  // file shorter than its 512-byte header among them), memFullErr beyond the size caps,
  // paramErr for a damaged picture. The kind: the file type 'PICT' or 'JPEG', else the
  // name's ending (.jpeg .JPEG .jpg .JPG, .pict .PICT), else JPEG when the data begin with
  // 0xFF 0xD8, else picture. A JPEG that cannot be converted leaves no picture (and 0).
  virtual OSErr LoadPictureFromFile(AnsiString name);
  // 0, or paramErr for a length below 1 or a damaged picture, memFullErr beyond the caps.
  // JPEG when the data begin with 0xFF 0xD8, else a picture, repaired when its 32-bit words
  // come byte-reversed.
  virtual OSErr LoadPictureFromData(void* data, int length);
  // Takes ownership; drops the bitmap; the frame takes the picture's size.
  virtual void SetPicture(PicHandle picture);
  // Copies the bitmap (the caller keeps its own); drops the picture.
  virtual void AssignBitmap(Graphics::TBitmap* bitmap);
  virtual Graphics::TBitmap* GetBitmapPtr() { return mBitmap; }
  // Drops the picture and the bitmap; the frame becomes 32 x 32.
  void SetIconID(ResIDT id) override;
  virtual PicHandle GetPictureHandle() { return mPicture; }
  void* GetMacObjectHandle() override;
  CIconHandle GetIconHandle() const { return mIcon; }

  void Draw(QRegion const* region) override;
  void DrawSelf() override;
  void ActivateSelf() override { Refresh(); }
  void DeactivateSelf() override { Refresh(); }
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }

 private:
  // The cap on a picture's frame, then SetPicture.
  OSErr TakePicture(PicHandle picture);

  CIconHandle mIcon = nullptr;
  PicHandle mPicture = nullptr;
  Graphics::TBitmap* mBitmap = nullptr;
};

class TScrollBox : public LView,
                   public TWinControl,
                   public CScrollBars,
                   public CAligner,
                   public CTabGroup,
                   public BorderStyleOwner {
 public:
  // 100 x 100, both bars (hidden while there is nothing to scroll), the border on.
  explicit TScrollBox(TComponent* owner);

  PropertyControlBorderStyle BorderStyle{this};

  int32_t GetProperty_BorderStyle() override { return mBorderStyle; }
  // Any value other than 0 is 1; the bars move and shrink to stay inside the border.
  int32_t SetProperty_BorderStyle(int32_t style) override;

  LScrollBar* GetVerticalBar() const { return mVertical; }
  LScrollBar* GetHorizontalBar() const { return mHorizontal; }

  void ResizeFrameBy(int16_t dh, int16_t dv, bool refresh) override;
  void ResizeImageBy(int32_t dh, int32_t dv, bool refresh) override;
  LPane* FindDeepSubPaneContaining(int32_t h, int32_t v) const override;
  void Draw(QRegion const* region) override;
  void DrawSelf() override;
  // Pinned to the part of the frame the visible bars leave.
  bool ScrollPinnedImageBy(int32_t dh, int32_t dv, bool refresh) override;
  // Moves the pixels inside the border and clear of the bars.
  void ScrollBits(int32_t dh, int32_t dv) override;

 private:
  bool BarShown(LScrollBar* bar) const;

  LScrollBar* mVertical = nullptr;
  LScrollBar* mHorizontal = nullptr;
  int32_t mBorderStyle = 1;
};

class TPaintBox : public LPane, public TControl {
 public:
  static constexpr ClassIDT class_ID = FourCC("TPBX");

  explicit TPaintBox(LStream* stream);  // the pane's data; no component name
  explicit TPaintBox(TComponent* owner);

  void Draw(QRegion const* region) override;
  void DrawSelf() override {}
  void ActivateSelf() override { Refresh(); }
  void DeactivateSelf() override { Refresh(); }
  void EnableSelf() override { Refresh(); }
  void DisableSelf() override { Refresh(); }
  void Invalidate() override { Refresh(); }
};
