// The records of window resources: the pane, view, scroller and window data that the
// objects of a layout stream ('PPob') begin with, and the 'WIND' window header. Each record
// is written and read by one pair of functions, side by side, so that the two sides keep
// the same layout. All numbers are big-endian.
//
// The readers take data from outside. Every field that later takes part in coordinate
// arithmetic is checked here, before any of it is used; a record that cannot be honoured
// throws LException(err_BadLayout), and one cut short throws err_EndOfStream.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/types.h"

class LStream;
class LView;

// The largest window content, in pixels each way: the default maximum size of a window.
constexpr int kMaxWindowExtent = 16000;

// Pane data: id, width and height, visible, enabled, the four bindings, left and top in the
// superview's image, user constant, and the superview: -1 the default view, 0 none.
// Sizes are 0 or more; left and top lie in the image range.
void WritePaneInfo(LStream& out, const SPaneInfo& info, bool inDefaultView = true);
SPaneInfo ReadPaneInfo(LStream& in, LView* defaultView);

// View data, after the pane data: image width and height, scroll position h and v, scroll
// unit h and v, reconcile overhang. The image size and scroll position lie in the image
// range, the size 0 or more.
void WriteViewInfo(LStream& out, const SViewInfo& info);
SViewInfo ReadViewInfo(LStream& in);

// Scroller data, after the view data: the pane id of the view it scrolls (0 none).
void WriteScrollerInfo(LStream& out, PaneIDT scrollingViewID);
PaneIDT ReadScrollerInfo(LStream& in);

// The window header of a layout stream.
void WriteWindowInfo(LStream& out, const SWindowInfo& info);
SWindowInfo ReadWindowInfo(LStream& in);

// The 'WIND' resource. Bounds wider or higher than kMaxWindowExtent are refused; empty
// bounds are kept (the window makes them one pixel).
void WriteWindResource(LStream& out, const SWindResource& w);
SWindResource ReadWindResource(LStream& in);
std::vector<uint8_t> MakeWindResource(const SWindResource& w);
