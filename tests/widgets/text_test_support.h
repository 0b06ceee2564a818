// Shared helpers of the text engine's tests: views in the fixed-pitch display font with
// known margins and a text area a given number of columns wide.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "control_test_support.h"
#include "platform/fonts.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "widgets/text/text_edit.h"

constexpr int kMonoFont = 2000;  // a fixed-pitch display font
inline TComponent* const kNoOwner = nullptr;

// Appends text at the end, as typing at the end would.
inline void Append(VTextEdit& v, const std::string& s, int style = -1) {
  v.SetInsertionPoint(v.mTextLength, false);
  std::vector<char> bytes(s.begin(), s.end());
  v.InsertText(bytes.data(), int(bytes.size()), style);
}

inline std::string TextOf(VTextEdit& v) {
  return std::string(reinterpret_cast<const char*>(v.mText.data()), size_t(v.mTextLength));
}

inline std::vector<int> LineStarts(VTextEdit& v) {
  return std::vector<int>(v.mLineStarts.begin(), v.mLineStarts.begin() + v.mLineCount);
}

// A view in the fixed-pitch font with zero margins and a text area `columns` wide; its
// scroll bars, when it has them, are put out of use.
inline void MakeMono(VTextEdit& v, int columns) {
  v.SetProperty_ScrollStyle(ssNone);
  TextTraitsRecord traits;
  traits.fontNumber = kMonoFont;
  traits.size = 12;
  v.SetAllTextToFont(traits);
  v.SetMargins(0, 0, 0, 0);
  v.ResizeFrameTo(int16_t(columns * v.mBlankWidth), 200, false);
  v.RecalculateText(false, 0);
}

// The 'VTXT' data of a view: pane and view data, then attributes, traits id, reserved,
// name.
inline std::vector<uint8_t> TextViewStream(uint16_t attributes, uint16_t reserved,
                                           const std::string& name) {
  LDataStream s;
  WritePaneInfo(s, PaneInfo(5, 0, 0, 200, 100), false);
  SViewInfo view;
  view.imageSize = SDimension32{200, 100};
  WriteViewInfo(s, view);
  s.WriteUInt16(attributes);
  s.WriteInt16(0);
  s.WriteUInt16(reserved);
  s.WritePString(name);
  return s.Data();
}

// A view in the fixed-pitch font with zero margins inside a shown window: its frame at
// (10, 10) in the window, `columns` blanks wide and `rows` lines high. The window owns it.
struct WindowedView {
  TestWindow* window = nullptr;
  VTextEdit* view = nullptr;

  explicit WindowedView(int columns, int rows, VTextEdit* made = nullptr) {
    window = MakeTestWindow(420, 320);
    view = made != nullptr ? made : new VTextEdit(kNoOwner);
    view->PutInside(window);
    view->PlaceInSuperFrameAt(10, 10, false);
    MakeMono(*view, columns);
    view->ResizeFrameTo(int16_t(columns * view->mBlankWidth),
                        int16_t(rows * view->GetLineHeight(-1)), false);
    view->RecalculateText(false, 0);
  }
  ~WindowedView() { delete window; }
  WindowedView(const WindowedView&) = delete;
  WindowedView& operator=(const WindowedView&) = delete;

  QImage& Pixels() { return window->GetPort()->Image(); }
  // The pixels of the view's frame.
  QImage Frame() {
    SPoint32 at;
    view->GetFrameLocation(at);
    SDimension16 size;
    view->GetFrameSize(size);
    return Pixels().copy(at.h, at.v, size.width, size.height);
  }
  // The pixel at a point of the view's frame (0, 0 its top-left corner).
  QRgb At(int h, int v) {
    SPoint32 at;
    view->GetFrameLocation(at);
    return Pixels().pixel(at.h + h, at.v + v);
  }
  void DrawAll() { view->Draw(nullptr); }
};
