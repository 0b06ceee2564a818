/*
 * Plots a colour icon into the pane's frame, loading it by resource id at each draw and disposing
 * of it straight after, so none is held between draws.
 */
#include "platform/icon_pane.h"

#include "platform/stream.h"

LIconPane::LIconPane(LStream* stream) : LPane(stream) { mIconID = stream->ReadInt16(); }

void LIconPane::SetIconID(ResIDT id) {
  if (id == mIconID) return;
  mIconID = id;
  Refresh();
}

void LIconPane::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  CIconHandle icon = GetCIcon(mIconID);
  if (icon == nullptr) return;
  PlotCIconHandle(frame, kAlignNone, IsActive() && IsEnabled() ? kTransformNone : kTransformDisabled, icon);
  DisposeCIcon(icon);
}
