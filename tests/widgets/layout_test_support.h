// Form layouts of the edit and combo box tests: the objects of a 'PPob' written one by
// one, and the control records of the layer's edit field, little arrows and pop-up button.
#pragma once

#include <functional>
#include <string>

#include "form_test_support.h"

// Writes the 'WIND' and 'PPob' resources of a form whose panes `objects` writes.
inline void AddLayout(ResIDT ppobID, std::function<void(LLayoutWriter&, LStream&)> const& objects) {
  auto& store = LResourceStore::Application();
  SWindResource wind;
  wind.bounds = MakeRect(100, 100, 400, 300);
  wind.title = "Layout";
  store.Add(FourCC("WIND"), ppobID, MakeWindResource(wind));
  LDataStream s;
  s.WriteUInt16(2);
  s.WriteUInt32(FourCC("dopl"));
  s.WriteUInt32(FourCC("TFRM"));
  s.WriteUInt32(FourCC("objd"));
  s.WriteUInt32(0);
  s.WriteUInt32(FourCC("wind"));
  SWindowInfo info;
  info.WINDid = ppobID;
  info.attributes = 0x3F620000;
  WriteWindowInfo(s, info);
  LLayoutWriter w(s);
  w.BeginSubPanes();
  objects(w, s);
  w.EndSubPanes();
  w.End();
  store.Add(FourCC("PPob"), ppobID, s.Data());
}

// The control record: value message, value, minimum, maximum, title, text traits.
inline void WriteControlInfo(LStream& s, MessageT message, int32_t value, int32_t min, int32_t max,
                             std::string const& title = {}) {
  s.WriteInt32(message);
  s.WriteInt32(value);
  s.WriteInt32(min);
  s.WriteInt32(max);
  s.WritePString(title);
  s.WriteInt16(0);
}

// An edit field ('TEDT' or 'TCSP'): the text, its maximum and attributes, the name.
inline void WriteEdit(LLayoutWriter& w, LStream& s, ClassIDT cls, PaneIDT id, Rect frame,
                      std::string const& text = {}, int16_t maxChars = 32767, uint8_t attributes = 0,
                      bool password = false) {
  w.BeginObject(cls);
  WritePaneInfo(s, PaneInfo(id, frame.left, frame.top, frame.Width(), frame.Height()));
  WriteControlInfo(s, 0, 0, 0, 0, text);
  s.WriteInt16(maxChars);
  s.WriteUInt8(attributes);
  s.WriteUInt8(password ? 1 : 0);
  s.WritePString("Edit" + std::to_string(id));
  w.EndObject();
}

// The arrows of a spin edit ('TCSA'), broadcasting 'LARR'.
inline void WriteArrows(LLayoutWriter& w, LStream& s, PaneIDT id, Rect frame, int32_t value, int32_t min,
                        int32_t max) {
  w.BeginObject(FourCC("TCSA"));
  WritePaneInfo(s, PaneInfo(id, frame.left, frame.top, frame.Width(), frame.Height()));
  WriteControlInfo(s, MessageT(FourCC("LARR")), value, min, max);
  w.EndObject();
}

// A combo box ('TCOM') of a menu id.
inline void WriteComboBox(LLayoutWriter& w, LStream& s, PaneIDT id, Rect frame, ResIDT menuID = 200) {
  w.BeginObject(FourCC("TCOM"));
  WritePaneInfo(s, PaneInfo(id, frame.left, frame.top, frame.Width(), frame.Height()));
  WriteControlInfo(s, 0, 1, 1, 0);
  s.WriteInt16(menuID);
  s.WritePString("Combo" + std::to_string(id));
  w.EndObject();
}
