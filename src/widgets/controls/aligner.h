// CAligner: the mix-in of a container view that lays out its child controls by their
// Align values. Children docked to the top, bottom, left or right take the whole length
// of what remains of that side, in subpane order; client children share what is left.
// Docked children are bound to their sides, so that they follow later resizes of the
// container until the next alignment.
#pragma once

#include "platform/types.h"

class LView;

class CAligner {
 public:
  explicit CAligner(LView* container = nullptr) : mContainer(container) {}
  CAligner(CAligner const&) = delete;
  CAligner& operator=(CAligner const&) = delete;
  virtual ~CAligner() = default;

  virtual void AlignControls();
  // The rectangle to share out, in the container's local coordinates: its local frame.
  virtual void CalcAlignRect(Rect& rect);

  LView* GetAlignContainer() const { return mContainer; }
  void SetAlignContainer(LView* container) { mContainer = container; }

 protected:
  LView* mContainer;
};
