// The records of window resources, each writer beside its reader.
#include "platform/resource_records.h"

#include "platform/stream.h"

namespace {

// Converts pane, view, scroller and window records between structs and a flat stream of fields.
// The records carry no field tags or lengths of their own, so each reader has to take the fields
// in exactly the order and widths its writer used. The two helpers here read one 32-bit number and
// throw err_BadLayout when it is out of range, naming the field in the message; the pane and view
// readers use them for positions and sizes. The writers check nothing, so a bad value shows up
// only when it is read back.
int32_t ReadImageCoordinate(LStream& in, const char* what) {
  int32_t v = in.ReadInt32();
  if (!InImageRange(v))
    throw LException(err_BadLayout, std::string(what) + " beyond the image range");
  return v;
}

// The range check comes first, so a number far below zero is reported as beyond the image range
// and only a small negative one as a negative size. Zero passes.
int32_t ReadImageSize(LStream& in, const char* what) {
  int32_t v = ReadImageCoordinate(in, what);
  if (v < 0) throw LException(err_BadLayout, std::string("negative ") + what);
  return v;
}

}  // namespace

void WritePaneInfo(LStream& out, const SPaneInfo& info, bool inDefaultView) {
  out.WriteInt32(info.paneID);
  out.WriteInt16(info.width);
  out.WriteInt16(info.height);
  out.WriteBool(info.visible);
  out.WriteBool(info.enabled);
  out.WriteBool(info.bindings.left);
  out.WriteBool(info.bindings.top);
  out.WriteBool(info.bindings.right);
  out.WriteBool(info.bindings.bottom);
  out.WriteInt32(info.left);
  out.WriteInt32(info.top);
  out.WriteInt32(info.userCon);
  // A pointer means nothing in a stream, so only the choice between default view and no view is
  // stored; info.superView is not written.
  out.WriteInt32(inDefaultView ? -1 : 0);
}

SPaneInfo ReadPaneInfo(LStream& in, LView* defaultView) {
  SPaneInfo info;
  info.paneID = in.ReadInt32();
  info.width = in.ReadInt16();
  info.height = in.ReadInt16();
  info.visible = in.ReadBool();
  info.enabled = in.ReadBool();
  info.bindings.left = in.ReadBool();
  info.bindings.top = in.ReadBool();
  info.bindings.right = in.ReadBool();
  info.bindings.bottom = in.ReadBool();
  info.left = ReadImageCoordinate(in, "pane position");
  info.top = ReadImageCoordinate(in, "pane position");
  info.userCon = in.ReadInt32();
  int32_t super = in.ReadInt32();
  // The caller supplies the view that -1 stands for. A pane left with a null superview is still
  // placed if its record lies between 'begs' and 'ends', because ObjectsFromStream puts it in the
  // open view.
  if (super == -1) {
    info.superView = defaultView;
  } else if (super == 0) {
    info.superView = nullptr;
  } else {
    throw LException(err_BadLayout, "pane data names an unknown superview");
  }
  // Only the sign needs a test: a 16-bit number cannot exceed 32767. It waits until the whole
  // record is read, so a record cut short reports the end of the stream first.
  if (info.width < 0 || info.height < 0) throw LException(err_BadLayout, "negative pane size");
  return info;
}

void WriteViewInfo(LStream& out, const SViewInfo& info) {
  out.WriteInt32(info.imageSize.width);
  out.WriteInt32(info.imageSize.height);
  out.WriteInt32(info.scrollPos.h);
  out.WriteInt32(info.scrollPos.v);
  out.WriteInt32(info.scrollUnit.h);
  out.WriteInt32(info.scrollUnit.v);
  out.WriteBool(info.reconcileOverhang);
}

SViewInfo ReadViewInfo(LStream& in) {
  SViewInfo info;
  info.imageSize.width = ReadImageSize(in, "image size");
  info.imageSize.height = ReadImageSize(in, "image size");
  // Unlike the image size, a scroll position may be negative as long as it lies in the image
  // range.
  info.scrollPos.h = ReadImageCoordinate(in, "scroll position");
  info.scrollPos.v = ReadImageCoordinate(in, "scroll position");
  info.scrollUnit.h = in.ReadInt32();
  info.scrollUnit.v = in.ReadInt32();
  info.reconcileOverhang = in.ReadBool();
  return info;
}

void WriteScrollerInfo(LStream& out, PaneIDT scrollingViewID) { out.WriteInt32(scrollingViewID); }

PaneIDT ReadScrollerInfo(LStream& in) { return in.ReadInt32(); }

// Keep this order in step with ReadWindowInfo. Swapping two 16-bit fields on one side only would
// leave the record's length right, so the length check in ObjectsFromStream would not notice.
void WriteWindowInfo(LStream& out, const SWindowInfo& info) {
  out.WriteInt16(info.WINDid);
  out.WriteInt16(info.layer);
  out.WriteUInt32(info.attributes);
  out.WriteInt16(info.minWidth);
  out.WriteInt16(info.minHeight);
  out.WriteInt16(info.maxWidth);
  out.WriteInt16(info.maxHeight);
  out.WriteInt16(info.standardWidth);
  out.WriteInt16(info.standardHeight);
  out.WriteInt32(info.userCon);
}

SWindowInfo ReadWindowInfo(LStream& in) {
  SWindowInfo info;
  info.WINDid = in.ReadInt16();
  info.layer = in.ReadInt16();
  info.attributes = in.ReadUInt32();
  info.minWidth = in.ReadInt16();
  info.minHeight = in.ReadInt16();
  info.maxWidth = in.ReadInt16();
  info.maxHeight = in.ReadInt16();
  info.standardWidth = in.ReadInt16();
  info.standardHeight = in.ReadInt16();
  info.userCon = in.ReadInt32();
  return info;
}

void WriteWindResource(LStream& out, const SWindResource& w) {
  out.WriteRect(w.bounds);
  out.WriteInt16(w.procID);
  out.WriteBool(w.visible);
  out.WriteBool(w.goAway);
  out.WriteInt32(w.refCon);
  out.WritePString(w.title);
}

SWindResource ReadWindResource(LStream& in) {
  SWindResource w;
  w.bounds = in.ReadRect();
  w.procID = in.ReadInt16();
  w.visible = in.ReadBool();
  w.goAway = in.ReadBool();
  w.refCon = in.ReadInt32();
  w.title = in.ReadPString();
  // Measured in int: a 16-bit width wraps for bounds that span more than half the plane.
  if (int(w.bounds.right) - w.bounds.left > kMaxWindowExtent ||
      int(w.bounds.bottom) - w.bounds.top > kMaxWindowExtent)
    throw LException(err_BadLayout, "window bounds larger than a window can be");
  return w;
}

// Gives the bytes in the form ReadWindResource takes, ready to be stored as a resource's data.
std::vector<uint8_t> MakeWindResource(const SWindResource& w) {
  LDataStream s;
  WriteWindResource(s, w);
  return s.Data();
}
