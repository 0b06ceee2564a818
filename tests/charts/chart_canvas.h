// A canvas that records every drawing call with the pen, brush and font in force, and
// measures text by fixed metrics: 7 pixels a character, 14 a line. The chart tests read
// the layout from its calls.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"

namespace chart_test {

struct drawn {
  std::string op;        // move line rect fill frame ellipse poly pie arc chord text
  std::vector<int> at;   // the call's numbers in their order (a polygon: x y pairs)
  std::string text;      // text: the text drawn
  TColor pen = 0, brush = 0;
  int pen_style = 0, pen_width = 1, brush_style = 0;
  int font_height = 0, font_style = 0, font_angle = 0;
  TColor font_colour = 0;
};

class recording_canvas : public TCanvas {
 public:
  std::vector<drawn> calls;

  // The calls of one kind, in order.
  std::vector<drawn> of(const std::string& op) const {
    std::vector<drawn> out;
    for (const drawn& d : calls)
      if (d.op == op) out.push_back(d);
    return out;
  }
  // The texts drawn, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const drawn& d : calls)
      if (d.op == "text") out.push_back(d.text);
    return out;
  }

  void MoveTo(int x, int y) override {
    add("move", {x, y});
    PenX = x;
    PenY = y;
  }
  void LineTo(int x, int y) override {
    add("line", {PenX, PenY, x, y});
    PenX = x;
    PenY = y;
  }
  void Rectangle(int l, int t, int r, int b) override { add("rect", {l, t, r, b}); }
  void FillRect(TRect r) override { add("fill", {r.left, r.top, r.right, r.bottom}); }
  void FrameRect(TRect r) override { add("frame", {r.left, r.top, r.right, r.bottom}); }
  void Ellipse(int l, int t, int r, int b) override { add("ellipse", {l, t, r, b}); }
  void Polygon(TPoint const* points, int last) override {
    std::vector<int> at;
    for (int i = 0; i <= last; ++i) {
      at.push_back(points[i].x);
      at.push_back(points[i].y);
    }
    add("poly", at);
  }
  void Pie(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override {
    add("pie", {l, t, r, b, x1, y1, x2, y2});
  }
  void Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override {
    add("arc", {l, t, r, b, x1, y1, x2, y2});
  }
  void Chord(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override {
    add("chord", {l, t, r, b, x1, y1, x2, y2});
  }
  void EasyPie(int l, int t, int r, int b, int start, int arc, bool filled) override {
    add("easypie", {l, t, r, b, start, arc, filled ? 1 : 0});
  }
  int TextWidth(char const* s) override { return 7 * int(std::strlen(s)); }
  int TextWidth(AnsiString s) override { return TextWidth(s.c_str()); }
  int TextHeight(char const*) override { return 14; }
  int TextHeight(AnsiString) override { return 14; }
  TPoint TextExtent(char const* s) override { return TPoint{TextWidth(s), 14}; }
  TPoint TextExtent(AnsiString s) override { return TextExtent(s.c_str()); }
  void TextOut(int x, int y, AnsiString s) override {
    add("text", {x, y}, s.c_str());
    PenX = x + TextWidth(s.c_str());
    PenY = y;
  }
  void TextRect(TRect const& r, int x, int y, AnsiString s) override {
    add("text", {x, y, r.left, r.top, r.right, r.bottom}, s.c_str());
  }
  bool RotatedTextOut(int x, int y, AnsiString s) override {
    add("text", {x, y}, s.c_str());
    return true;
  }

 private:
  void add(const char* op, std::vector<int> at, const char* text = "") {
    drawn d;
    d.op = op;
    d.at = std::move(at);
    d.text = text;
    d.pen = Pen->Color;
    d.pen_style = Pen->Style;
    d.pen_width = Pen->Width;
    d.brush = Brush->Color;
    d.brush_style = Brush->Style;
    d.font_height = Font->Height;
    d.font_style = Font->Style;
    d.font_colour = Font->Color;
    d.font_angle = Font->Angle;
    calls.push_back(std::move(d));
  }
};

}  // namespace chart_test
