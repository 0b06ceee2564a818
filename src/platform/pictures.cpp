// Pictures: opening and closing a recording, drawing, checking, picture files and images.
#include "platform/pictures.h"

#include <cstdio>
#include <utility>
#include <memory>

#include "platform/picture_opcodes.h"
#include "platform/port.h"
#include "platform/quickdraw.h"

using pict::RunPicture;

namespace {

// Records drawing on the current port into a picture, plays picture bytes back, and moves them to
// and from files and images. Bytes from outside go through RunPicture with a null port, which
// checks without drawing, before a picture is made from them or a port is touched. Recording is a
// pair of calls: OpenCPicture hangs a recorder on the current port, and ClosePicture takes it off
// and finishes it. The error kept here is set by DrawPicture alone, on success too; other calls
// return theirs.
OSErr sQDError = noErr;

}  // namespace

// --- The public calls ------------------------------------------------------------------

PicHandle OpenCPicture(const OpenCPicParams* params) {
  LPort* port = LPort::GetCurrent();
  if (port == nullptr || port->Recorder() != nullptr || params == nullptr) return nullptr;
  // The recorder keeps this pointer and hands over the bytes in Finish, so the picture has to
  // outlive the recording.
  auto* picture = new MacPicture;
  port->SetRecorder(std::make_unique<QDPictureRecorder>(picture, *params));
  HidePen();
  return picture;
}

PicHandle OpenPicture(const Rect& frame) {
  OpenCPicParams params;
  params.srcRect = frame;
  return OpenCPicture(&params);
}

void ClosePicture() {
  // Acts on the port current now, which must be the one that was current at opening. ShowPen below
  // balances the HidePen of OpenCPicture.
  LPort* port = LPort::GetCurrent();
  if (port == nullptr || port->Recorder() == nullptr) return;
  std::unique_ptr<QDPictureRecorder> rec = port->TakeRecorder();
  rec->Finish();
  ShowPen();
}

void KillPicture(PicHandle picture) { delete picture; }

OSErr QDError() { return sQDError; }

OSErr DrawPictureData(const uint8_t* data, size_t size, const Rect& dst) {
  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return paramErr;
  OSErr e = RunPicture(data, size, nullptr, dst);  // check everything before drawing
  if (e != noErr || EmptyRect(dst)) return e;
  StColorState colours;
  StPenState pen;
  StTextState text;
  StClipRgnState clip;
  // Put back right after playback, success or not, because the opcodes played work on this same
  // state.
  QDPortState saved = port->State();
  e = RunPicture(data, size, port, dst);
  port->State() = saved;
  return e;
}

void DrawPicture(PicHandle picture, const Rect& dst) {
  if (picture == nullptr) {
    sQDError = paramErr;
    return;
  }
  sQDError = DrawPictureData(picture->data.data(), picture->data.size(), dst);
}

OSErr QDGetPictureBounds(PicHandle picture, Rect* bounds) {
  *bounds = Rect{};
  if (picture == nullptr || picture->data.size() < 10) return paramErr;
  const uint8_t* d = picture->data.data();
  // Big-endian and signed: the bytes FF F6 give 0xFFF6, which reads as -10.
  auto s16 = [&](int at) { return int16_t(uint16_t(d[at] << 8 | d[at + 1])); };
  *bounds = Rect{s16(2), s16(4), s16(6), s16(8)};
  return noErr;
}

size_t GetHandleSize(PicHandle picture) { return picture == nullptr ? 0 : picture->data.size(); }

OSErr ValidatePictureData(const uint8_t* data, size_t size) {
  return RunPicture(data, size, nullptr, Rect{});
}

PicHandle NewPictureFromData(const uint8_t* data, size_t size, OSErr* error) {
  OSErr e = ValidatePictureData(data, size);
  if (error != nullptr) *error = e;
  if (e != noErr) return nullptr;
  auto* picture = new MacPicture;
  picture->data.assign(data, data + size);
  return picture;
}

OSErr WritePICTFile(const std::string& path, PicHandle picture) {
  if (picture == nullptr) return paramErr;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return ioErr;
  static const uint8_t header[512] = {};
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
            std::fwrite(picture->data.data(), 1, picture->data.size(), f) == picture->data.size();
  // Buffered bytes may be written out only at closing, so a failed close counts as a failed write.
  if (std::fclose(f) != 0) ok = false;
  return ok ? noErr : ioErr;
}

bool PictureDataIsWordSwapped(const uint8_t* d, size_t size) {
  if (d == nullptr || size < 16) return false;
  bool natural = (d[10] == 0x11 && d[11] == 1) || (d[10] == 0 && d[11] == 0x11 && d[12] >= 2 && d[12] <= 5);
  // Reversing a word moves byte 10 to 9, 11 to 8 and 12 to 15, hence these indexes and the minimum
  // of 16 bytes. A picture with 00 11 02 from byte 10 shows 11 00 from byte 8 and 02 at byte 15.
  bool swapped = (d[9] == 0x11 && d[8] == 1) || (d[9] == 0 && d[8] == 0x11 && d[15] >= 2 && d[15] <= 5);
  return !natural && swapped;
}

PicHandle NewPictureFromForeignData(const uint8_t* data, size_t size, OSErr* error) {
  if (!PictureDataIsWordSwapped(data, size)) return NewPictureFromData(data, size, error);
  std::vector<uint8_t> repaired(data, data + size);
  // Rounded up before the swap so that the last group has four bytes: 17 bytes become 20.
  repaired.resize((size + 3) / 4 * 4, 0);
  for (size_t i = 0; i < repaired.size(); i += 4) {
    std::swap(repaired[i], repaired[i + 3]);
    std::swap(repaired[i + 1], repaired[i + 2]);
  }
  return NewPictureFromData(repaired.data(), repaired.size(), error);
}

OSErr ReadPictureFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return fnfErr;
  OSErr result = noErr;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    // Tested before appending, so the vector stays within the limit; a file of exactly the limit
    // is accepted.
    if (bytes.size() + n > kMaxPictureFileBytes) {
      result = memFullErr;
      break;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (result == noErr && std::ferror(f) != 0) result = ioErr;
  std::fclose(f);
  if (result != noErr) bytes.clear();
  return result;
}

PicHandle ReadPICTFile(const std::string& path, OSErr* error) {
  auto fail = [&](OSErr e) -> PicHandle {
    if (error != nullptr) *error = e;
    return nullptr;
  };
  std::vector<uint8_t> bytes;
  if (OSErr e = ReadPictureFileBytes(path, bytes)) return fail(e);
  if (bytes.size() < kPICTFileHeaderSize) return fail(ioErr);
  return NewPictureFromData(bytes.data() + kPICTFileHeaderSize, bytes.size() - kPICTFileHeaderSize, error);
}

QImage PictureToImage(PicHandle picture, OSErr* error) {
  Rect frame;
  OSErr e = QDGetPictureBounds(picture, &frame);
  if (e == noErr) e = ValidatePictureData(picture->data.data(), picture->data.size());
  // Multiplied in 64 bits, since the sides of a 16-bit frame can reach 65535 each. The limit is
  // 67,108,864 pixels, so 8192 by 8192 still passes.
  if (e == noErr && (EmptyRect(frame) || int64_t(frame.Width()) * frame.Height() > (1 << 26))) e = paramErr;
  if (error != nullptr) *error = e;
  if (e != noErr) return {};
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, frame) != noErr) {
    if (error != nullptr) *error = memFullErr;
    return {};
  }
  {
    StGWorldSaver saver;
    SetGWorld(world, nullptr);
    DrawPicture(picture, frame);
  }
  // A deep copy, because the pixels of the world go away with it on the next line.
  QImage image = world->Image().copy();
  DisposeGWorld(world);
  return image;
}

PicHandle PictureFromImage(const QImage& image) {
  // The widest row, 4095 pixels of 4 bytes, is 16380 bytes and stays within 0x3FFF (16383). The
  // height has to fit the signed 16-bit frame.
  if (image.isNull() || image.width() > 0x3FFF / 4 || image.height() > 32767) return nullptr;
  QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  Rect frame = MakeRect(0, 0, rgb.width(), rgb.height());
  OpenCPicParams params;
  params.srcRect = frame;
  auto* picture = new MacPicture;
  QDPictureRecorder rec(picture, params);
  LPort scratch(1, 1, 32);
  rec.PixelsOp(scratch, rgb, frame, srcCopy, nullptr);
  rec.Finish();
  return picture;
}
