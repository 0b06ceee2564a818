// Metafiles: a drawing recorded as a picture. Make a TMetafile, give it its Width and
// Height (the recording's frame), make a TMetafileCanvas on it, draw on the canvas, and
// destroy the canvas: the recording is closed and handed to the metafile, which can then
// put it on the clipboard or save it as a picture file.
#pragma once

#include "platform/pictures.h"
#include "platform/quickdraw.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/graphics.h"

class TMetafile : public TGraphic {
 public:
  TMetafile();
  ~TMetafile() override;

  // Null until a recording has been handed over.
  virtual PicHandle GetPictureHandle() { return mPicture; }
  // The picture as the clipboard's 'PICT', when there is one.
  virtual void CopyToClipboard();
  // A picture file: 512 zero bytes, then the picture's bytes, typed 'PICT' with creator
  // '????'. Written to a new file beside it that then replaces the named one, so that a
  // failed save leaves the old file whole. Nothing at all without a picture; the
  // framework's exception -1 when the file cannot be written.
  void SaveToFile(AnsiString const& name) override;

  // Takes the recording of a closing canvas (the previous picture is disposed of).
  void TakeRecording(PicHandle picture);

 private:
  PicHandle mPicture = nullptr;
};

class TMetafileCanvas : public TCanvas {
 public:
  // Opens the recording on a port of its own, frame (0, 0)-(Width, Height) of the
  // metafile at 72 dots per inch. With no metafile, or when no port can be had, the
  // canvas draws nothing.
  TMetafileCanvas(TMetafile* metafile, int unused);
  ~TMetafileCanvas() override;

  void GetLocalCanvasRect(Rect& r) override;
  bool SetCanvasPort() override;

 private:
  TMetafile* mMetafile;
  PicHandle mPicture = nullptr;
  CGrafPtr mPort = nullptr;
};
