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

// A view in the fixed-pitch font with zero margins and a text area `columns` wide.
inline void MakeMono(VTextEdit& v, int columns) {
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
