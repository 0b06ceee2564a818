// Inputs of the platform readers, shared by the tests and the fuzz targets' seeds: layout
// streams, pictures and resource files built the way the tests build them, and the
// hostile ones that once got through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/picture_opcodes.h"
#include "platform/pictures.h"
#include "platform/quickdraw.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"

namespace platform_inputs {

// --- Layout streams -------------------------------------------------------------------

inline SPaneInfo PaneInfo(PaneIDT id, int left, int top, int width, int height,
                          LView* super = nullptr, SBooleanRect bindings = {}) {
  SPaneInfo info;
  info.paneID = id;
  info.left = left;
  info.top = top;
  info.width = int16_t(width);
  info.height = int16_t(height);
  info.superView = super;
  info.bindings = bindings;
  return info;
}

// One object of the layer's classes: its pane data, and its view data for a view.
inline void WritePane(LLayoutWriter& w, ClassIDT cls, PaneIDT id, int left, int top, int width,
                      int height) {
  w.BeginObject(cls);
  WritePaneInfo(w.Data(), PaneInfo(id, left, top, width, height));
  if (cls == FourCC("view") || cls == FourCC("sclv") || cls == FourCC("plac"))
    WriteViewInfo(w.Data(), SViewInfo{});
  if (cls == FourCC("sclv")) WriteScrollerInfo(w.Data(), 0);
  w.EndObject();
}

// The 'WIND' resource the layouts' windows take their bounds and title from.
constexpr ResIDT kLayoutWind = 128;
inline std::vector<uint8_t> LayoutWind() {
  SWindResource wind;
  wind.bounds = MakeRect(100, 100, 400, 300);
  wind.title = "Layout";
  return MakeWindResource(wind);
}

// A window holding view 10 (pane 11, then view 12 holding pane 13), then pane 14.
inline std::vector<uint8_t> NestedLayout(ClassIDT innerClass = FourCC("pane"),
                                         ClassIDT lastClass = FourCC("pane")) {
  LDataStream s;
  LLayoutWriter w(s);
  w.BeginObject(FourCC("wind"));
  SWindowInfo info;
  info.WINDid = kLayoutWind;
  info.attributes = windAttr_Enabled | windAttr_Targetable;
  WriteWindowInfo(w.Data(), info);
  w.EndObject();
  w.BeginSubPanes();
  WritePane(w, FourCC("view"), 10, 10, 10, 200, 150);
  w.BeginSubPanes();
  WritePane(w, FourCC("pane"), 11, 5, 5, 50, 20);
  WritePane(w, FourCC("view"), 12, 20, 40, 100, 80);
  w.BeginSubPanes();
  WritePane(w, innerClass, 13, 3, 4, 30, 30);
  w.EndSubPanes();
  w.EndSubPanes();
  WritePane(w, lastClass, 14, 250, 0, 40, 40);
  w.EndSubPanes();
  w.End();
  return s.Data();
}

// A window holding a view (the outer pane and view data) that holds one pane.
inline std::vector<uint8_t> ViewInWindow(const SPaneInfo& outer, const SViewInfo& outerView,
                                         const SPaneInfo& inner, ResIDT wind = kLayoutWind) {
  LDataStream s;
  LLayoutWriter w(s);
  w.BeginObject(FourCC("wind"));
  SWindowInfo info;
  info.WINDid = wind;
  WriteWindowInfo(w.Data(), info);
  w.EndObject();
  w.BeginSubPanes();
  w.BeginObject(FourCC("view"));
  WritePaneInfo(w.Data(), outer);
  WriteViewInfo(w.Data(), outerView);
  w.EndObject();
  w.BeginSubPanes();
  w.BeginObject(FourCC("pane"));
  WritePaneInfo(w.Data(), inner);
  w.EndObject();
  w.EndSubPanes();
  w.EndSubPanes();
  w.End();
  return s.Data();
}

// The stream that once overflowed: a view scrolled to -2^31.
inline std::vector<uint8_t> ScrolledToTheEdgeLayout() {
  SPaneInfo pane;
  pane.width = pane.height = 40;
  SViewInfo view;
  view.imageSize = SDimension32{100, 100};
  view.scrollPos = SPoint32{INT32_MIN, 0};
  return ViewInWindow(pane, view, pane);
}

// --- Pictures -------------------------------------------------------------------------

// Picture bytes opcode by opcode, for pictures the recorder would never write.
class PictureBytes {
 public:
  explicit PictureBytes(const Rect& frame) {
    U16(0);
    RectData(frame);
    U16(pict::opVersion).U16(0x02FF);
    U16(pict::opHeader).U16(0xFFFE).U16(0).U32(0x00480000).U32(0x00480000);
    RectData(frame).U32(0);
  }
  PictureBytes& Op(uint16_t op) {
    if (mOut.size() % 2 != 0) U8(0);
    return U16(op);
  }
  PictureBytes& U8(uint8_t v) {
    mOut.push_back(v);
    return *this;
  }
  PictureBytes& U16(uint16_t v) { return U8(uint8_t(v >> 8)).U8(uint8_t(v)); }
  PictureBytes& U32(uint32_t v) { return U16(uint16_t(v >> 16)).U16(uint16_t(v)); }
  PictureBytes& RectData(const Rect& r) {
    U16(uint16_t(r.top)).U16(uint16_t(r.left));
    return U16(uint16_t(r.bottom)).U16(uint16_t(r.right));
  }
  PictureBytes& PointData(int h, int v) { return U16(uint16_t(v)).U16(uint16_t(h)); }
  PictureBytes& Bytes(const std::vector<uint8_t>& b) {
    mOut.insert(mOut.end(), b.begin(), b.end());
    return *this;
  }
  size_t Size() const { return mOut.size(); }
  std::vector<uint8_t> End() {
    Op(pict::opEndPic);
    std::vector<uint8_t> out = mOut;
    out[0] = uint8_t(out.size() >> 8);
    out[1] = uint8_t(out.size());
    return out;
  }

 private:
  std::vector<uint8_t> mOut;
};

const Rect kSceneFrame = MakeRect(0, 0, 120, 80);

// A little of everything the recorder writes, drawn into the current port.
inline void DrawScene() {
  RGBColor blue{0, 0, 0xFFFF}, yellow{0xFFFF, 0xFFFF, 0};
  PaintRect(MakeRect(2, 2, 30, 20));
  RGBForeColor(&blue);
  PenSize(2, 3);
  FrameOval(MakeRect(35, 5, 80, 40));
  PenNormal();
  PenPat(&kGrayPattern);
  PenMode(patOr);
  PaintRoundRect(MakeRect(85, 5, 115, 35), 10, 8);
  PenNormal();
  FillArc(MakeRect(5, 45, 45, 78), 45, 200, &kDarkGrayPattern);
  MoveTo(0, 79);
  LineTo(119, 42);
  RGBBackColor(&yellow);
  TextFont(FontRegistry::Number("KOVA Mac"));
  TextSize(12);
  TextMode(srcCopy);
  MoveTo(50, 60);
  DrawText("APL 123", 0, 7);
  ForeColor(blackColor);
  BackColor(whiteColor);
  ClipRect(MakeRect(60, 62, 110, 80));
  PaintOval(MakeRect(55, 55, 115, 80));
  ClipRect(kSceneFrame);
  PolyHandle poly = OpenPoly();
  MoveTo(100, 40);
  LineTo(118, 50);
  LineTo(100, 60);
  LineTo(100, 40);
  ClosePoly();
  InvertPoly(poly);
  KillPoly(poly);
  // Pixels copied in from another world, scaled.
  GWorldPtr src = nullptr;
  NewGWorld(&src, 32, MakeRect(0, 0, 3, 2));
  LPort* here = GetQDPort();
  SetGWorld(src, nullptr);
  RGBColor red{0xFFFF, 0, 0};
  RGBForeColor(&red);
  PaintRect(MakeRect(1, 0, 2, 2));
  SetGWorld(here, nullptr);
  CopyBits(src, here, MakeRect(0, 0, 3, 2), MakeRect(10, 25, 22, 33), srcCopy, nullptr);
  DisposeGWorld(src);
}

// The scene recorded as a picture (the caller owns it).
inline PicHandle RecordScene() {
  StGWorldSaver saver;
  LPort* port = CreateNewPort();
  SetPort(port);
  PicHandle pic = OpenPicture(kSceneFrame);
  DrawScene();
  ClosePicture();
  DisposePort(port);
  return pic;
}

// A small image of many colours, and a picture of it.
inline QImage TestImage(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.setPixel(x, y, qRgb(x * 30, y * 50, (x + y) % 2 ? 255 : 0));
  return image;
}
inline std::vector<uint8_t> ImagePicture(int width, int height) {
  PicHandle pic = PictureFromImage(TestImage(width, height));
  std::vector<uint8_t> bytes = pic->data;
  KillPicture(pic);
  return bytes;
}

// Pictures the reader accepts whose sizes ask for far more than any destination shows.
// Drawn into a small rectangle, each must cost a small multiple of its pixels.
struct HostilePicture {
  const char* what;
  std::vector<uint8_t> bytes;
};

inline std::vector<HostilePicture> HostilePictures() {
  const Rect frame = MakeRect(0, 0, 50, 50);
  const Rect huge = MakeRect(-32768, -32768, 32767, 32767);
  std::vector<HostilePicture> out;
  {
    // 258 bytes whose text-size opcode says 20992: two glyphs of it once asked for 9 GB.
    PictureBytes p(frame);
    p.Op(pict::opTxSize).U16(20992);
    const size_t text = 2 + 4 + 1 + 2, end = 1 + 2;  // the text opcode, a pad byte, the end
    const size_t fill = 258 - p.Size() - 6 - text - end;
    p.Op(pict::opLongComment).U16(0).U16(uint16_t(fill));
    for (size_t i = 0; i < fill; ++i) p.U8(0);
    p.Op(pict::opLongText).PointData(20, 40).U8(2).U8('W').U8('M');
    out.push_back({"text size 20992", p.End()});
  }
  {
    PictureBytes p(frame);
    p.Op(pict::opPnSize).PointData(32767, 32767);
    p.Op(pict::opLine).PointData(-32768, -32768).PointData(32767, 32000);
    for (int i = 0; i < 300; ++i)
      p.Op(pict::opLineFrom).PointData(i % 2 ? 32767 : -32768, -32000 + i * 210);
    out.push_back({"lines of the widest pen across the plane", p.End()});
  }
  {
    PictureBytes p(frame);
    p.Op(pict::opOvSize).PointData(30000, 30000);
    p.Op(pict::opFrameOval + 1).RectData(huge);  // paint
    for (int i = 0; i < 300; ++i) p.Op(pict::opFrameOval + 8 + i % 5);
    p.Op(pict::opFrameArc + 1).RectData(huge).U16(10).U16(300);
    for (int i = 0; i < 300; ++i) p.Op(pict::opFrameArc + 8 + i % 5).U16(uint16_t(i)).U16(200);
    p.Op(pict::opFrameRRect).RectData(huge);
    for (int i = 0; i < 300; ++i) p.Op(pict::opFrameRRect + 8 + i % 5);
    out.push_back({"ovals, arcs and round rectangles over the plane, again and again", p.End()});
  }
  {
    // A zigzag of 4000 points over the plane, framed and painted again and again.
    PictureBytes p(frame);
    const int n = 4000;
    p.Op(pict::opFramePoly).U16(uint16_t(10 + 4 * n)).RectData(huge);
    for (int i = 0; i < n; ++i) p.PointData(i % 2 ? 32767 : -32768, -32768 + i * 16);
    for (int i = 0; i < 100; ++i) p.Op(pict::opFramePoly + 8 + i % 5);
    out.push_back({"a polygon of 4000 points over the plane", p.End()});
  }
  {
    // A region of 4000 edges, then 5000 lines that each toggle one more edge: 20 million
    // rectangles in all, unless the reader keeps to what shows.
    PictureBytes p(frame);
    std::vector<uint8_t> rgn;
    auto put = [&](int v) {
      rgn.push_back(uint8_t(uint16_t(v) >> 8));
      rgn.push_back(uint8_t(v));
    };
    put(0);  // the size, set below
    put(-30000), put(-30000), put(32000), put(32000);
    put(-30000);
    for (int x = 0; x < 4000; ++x) put(-30000 + 8 * x);
    put(0x7FFF);
    for (int y = 0; y < 5000; ++y) {
      put(-29999 + 12 * y);
      put(-29996 + 8 * (y % 4000));
      put(0x7FFF);
    }
    put(0x7FFF);
    rgn[0] = uint8_t(rgn.size() >> 8);
    rgn[1] = uint8_t(rgn.size());
    p.Op(pict::opFrameRgn + 1).Bytes(rgn);
    p.Op(pict::opClip).Bytes(rgn);
    p.Op(pict::opFrameRgn + 8);
    out.push_back({"a region of 20 million rectangles", p.End()});
  }
  {
    // A one-bit image of 8192 x 8192, each row packed into 16 bytes, drawn over the whole
    // plane: 256 MB of pixels, then 16 GB once scaled.
    PictureBytes p(frame);
    const int side = 8192;
    p.Op(pict::opPackBitsRect).U16(uint16_t(side / 8)).RectData(MakeRect(0, 0, side, side));
    p.RectData(MakeRect(0, 0, side, side)).RectData(huge).U16(srcCopy);
    for (int y = 0; y < side; ++y) {
      p.U16(16);  // eight runs of 128 equal bytes
      for (int run = 0; run < 8; ++run) p.U8(uint8_t(-127)).U8(run % 2 ? 0xAA : 0x0F);
    }
    out.push_back({"a one-bit image of 8192 x 8192 drawn over the plane", p.End()});
  }
  return out;
}

// --- Resource files -------------------------------------------------------------------

// A resource file holding a window layout, its 'WIND' resource, a pattern and a cursor.
inline std::vector<uint8_t> LayoutResourceFile() {
  LResourceStore store;
  store.Add(FourCC("WIND"), kLayoutWind, LayoutWind(), "layout window");
  store.Add(FourCC("PPob"), 200, NestedLayout());
  store.Add(FourCC("PAT "), 128, {1, 2, 3, 4, 5, 6, 7, 8}, "gray");
  store.Add(FourCC("CURS"), 130, std::vector<uint8_t>(68, 0xAA));
  return store.WriteBytes();
}

}  // namespace platform_inputs
