// Pictures: drawing recorded between OpenCPicture and ClosePicture, kept in the
// version 2 picture format (big-endian opcodes), played back at any size, read from and
// written to picture files, and converted to and from images.
//
// The reader takes any bytes from outside (clipboard, files, metafiles): it checks every
// length against the data before using it, and a truncated or damaged picture is
// refused with paramErr before anything is drawn.
#pragma once

#include <QImage>
#include <QRegion>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/qd_types.h"

class LPort;

// A picture handle: the bytes of the picture, beginning with the 16-bit size word and
// the frame rectangle.
struct MacPicture {
  std::vector<uint8_t> data;
};
using PicHandle = MacPicture*;

struct OpenCPicParams {
  Rect srcRect;
  int32_t hRes = 0x00480000;  // 72 dots per inch, fixed point
  int32_t vRes = 0x00480000;
  int16_t version = -2;
  int16_t reserved1 = 0;
  int32_t reserved2 = 0;
};

// Opens a picture on the current port: until ClosePicture the drawing calls on that port
// are recorded and the pen is hidden. Null when no port is current or one is open there.
PicHandle OpenCPicture(const OpenCPicParams* params);
PicHandle OpenPicture(const Rect& frame);
void ClosePicture();
void KillPicture(PicHandle picture);
// Plays the picture into the current port, its frame mapped onto dst. The port's pen,
// text, colours and clip are as before afterwards. A damaged picture draws nothing and
// leaves paramErr in QDError().
void DrawPicture(PicHandle picture, const Rect& dst);
OSErr QDError();
OSErr QDGetPictureBounds(PicHandle picture, Rect* bounds);
size_t GetHandleSize(PicHandle picture);

// Picture bytes from outside: checked whole, then copied into a new picture (null and
// the error when damaged).
OSErr ValidatePictureData(const uint8_t* data, size_t size);
PicHandle NewPictureFromData(const uint8_t* data, size_t size, OSErr* error);
// Plays picture bytes into the current port (checked first).
OSErr DrawPictureData(const uint8_t* data, size_t size, const Rect& dst);

// Picture bytes that may come with every 32-bit word byte-reversed (as some writers of
// the clipboard and of older files leave them): when they do not look like a picture as
// they are (the version opcode after the size word and frame) but do with each word
// reversed, they are repaired (padded with zeros to whole words, each word reversed);
// then checked and copied as NewPictureFromData does.
bool PictureDataIsWordSwapped(const uint8_t* data, size_t size);
PicHandle NewPictureFromForeignData(const uint8_t* data, size_t size, OSErr* error);

// Picture files: a 512-byte header of zeros, then the picture's bytes.
constexpr size_t kPICTFileHeaderSize = 512;
// The largest picture or image file read, in bytes.
constexpr size_t kMaxPictureFileBytes = size_t(64) << 20;
// The whole of a picture or image file: fnfErr when it cannot be opened, ioErr when it
// cannot be read, memFullErr when it is longer than kMaxPictureFileBytes.
OSErr ReadPictureFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
OSErr WritePICTFile(const std::string& path, PicHandle picture);
// ioErr for a file shorter than its header; the picture after it is checked.
PicHandle ReadPICTFile(const std::string& path, OSErr* error);

// The picture drawn at its frame's size on white, and a picture holding an image.
QImage PictureToImage(PicHandle picture, OSErr* error);
PicHandle PictureFromImage(const QImage& image);

// The packed region form of pictures: size word, bounds, then the inversion points of
// each line. Decoding returns nothing for damaged data; with `within`, only the part of the
// region inside it is built (the data are checked whole all the same).
std::vector<uint8_t> EncodeRegion(const QRegion& region);
std::optional<QRegion> DecodeRegion(const uint8_t* data, size_t size,
                                    const QRect* within = nullptr);

// Records the drawing calls of one port into picture opcodes. The drawing layer calls it
// before each operation; it writes the state changes the operation depends on first.
class QDPictureRecorder {
 public:
  QDPictureRecorder(PicHandle picture, const OpenCPicParams& params);
  PicHandle Picture() const { return mPicture; }
  Rect Frame() const { return mFrame; }
  void Finish();  // writes the end and hands the bytes to the picture

  // verb: 0 frame, 1 paint, 2 erase, 3 invert, 4 fill (with `pattern`)
  void Line(const LPort& port, Point from, Point to);
  void RectOp(const LPort& port, int verb, const Rect& r, const Pattern* pattern);
  void OvalOp(const LPort& port, int verb, const Rect& r, const Pattern* pattern);
  void RoundRectOp(const LPort& port, int verb, const Rect& r, int16_t ovalWidth,
                   int16_t ovalHeight, const Pattern* pattern);
  void ArcOp(const LPort& port, int verb, const Rect& r, int16_t start, int16_t arc,
             const Pattern* pattern);
  void PolyOp(const LPort& port, int verb, const MacPolygon& poly, const Pattern* pattern);
  void RgnOp(const LPort& port, int verb, const QRegion& region, const Pattern* pattern);
  void Text(const LPort& port, Point location, const uint8_t* bytes, size_t count);
  // Pixels (RGB32) copied to dst (local coordinates), optionally through a mask.
  void PixelsOp(const LPort& port, const QImage& rgb, const Rect& dst, int16_t mode,
                const QRegion* mask);

 private:
  void Op(uint16_t op);
  void U8(uint8_t v) { mOut.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void WriteRect(const Rect& r);
  void WritePoint(Point p);
  void Align();
  void SyncCommon(const LPort& port);  // clip, colours
  void SyncPen(const LPort& port);
  void SyncFill(const Pattern* pattern);
  void SyncText(const LPort& port);

  PicHandle mPicture;
  Rect mFrame;
  std::vector<uint8_t> mOut;
  std::optional<QRegion> mClip;
  std::optional<RGBColor> mFore, mBack;
  std::optional<Point> mPenSize, mOvalSize;
  std::optional<int16_t> mPenMode, mTxFont, mTxFace, mTxMode, mTxSize;
  std::optional<Pattern> mPenPat, mBkPat, mFillPat;
};
