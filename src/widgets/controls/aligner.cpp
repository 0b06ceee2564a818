/*
 * Shares out a container view's frame among its visible child controls, then has those children
 * arrange their own content. `AlignControls` goes twice over one copy of the subpane list. The
 * first pass cuts a strip off the remaining rectangle for each docked child; the second gives the
 * remainder to the client children, so these come last wherever they stand in the list. The second
 * pass also descends into nested aligners and refits scroll bars.
 */
#include "widgets/controls/aligner.h"

#include <vector>

#include "platform/view.h"
#include "widgets/controls/border_style.h"
#include "widgets/controls/control.h"
#include "widgets/controls/scroll_bars.h"

void CAligner::CalcAlignRect(Rect& rect) {
  rect = Rect{};
  if (mContainer != nullptr) mContainer->CalcLocalFrameRect(rect);
}

void CAligner::AlignControls() {
  if (mContainer == nullptr) return;
  Rect r;
  CalcAlignRect(r);
  // Work in 16-bit QuickDraw coordinates, as the rectangle comes.
  int16_t top = r.top, left = r.left, bottom = r.bottom, right = r.right;

  // Aligning a child may add or remove subpanes (through its handlers): take a copy.
  std::vector<LPane*> panes = mContainer->GetSubPanes();
  // Null means the pane is left out. Both passes ask again, since handlers run by the first may
  // have hidden a pane.
  auto takesPart = [](LPane* pane) -> TControl* {
    if (pane->GetVisibleState() == ETriState::Off) return nullptr;
    return TControl::FromPane(pane);
  };

  for (LPane* pane : panes) {
    TControl* control = takesPart(pane);
    if (control == nullptr) continue;
    SDimension16 size;
    pane->GetFrameSize(size);
    int16_t w = size.width, h = size.height;
    SBooleanRect bind{true, true, true, true};
    switch (control->GetProperty_Align()) {
      case alTop:
        // Freeing the opposite side keeps the child's height when the container is resized; only
        // its width follows.
        bind.bottom = false;
        pane->SetFrameBinding(bind);
        pane->ResizeFrameTo(int16_t(right - left), h, true);
        pane->PlaceInSuperImageAt(left, top, true);
        // In a 200 by 100 frame, a top child 20 high gets 200 by 20 and moves `top` to 20. A left
        // child 50 wide then gets 50 by 80 at (50 - 50, 20), leaving a client 150 by 80 at (50,
        // 20).
        top = int16_t(top + h);
        break;
      case alBottom:
        bind.top = false;
        pane->SetFrameBinding(bind);
        pane->ResizeFrameTo(int16_t(right - left), h, true);
        // The edge moves before the placing, because the new bottom is the child's top.
        bottom = int16_t(bottom - h);
        pane->PlaceInSuperImageAt(left, bottom, true);
        break;
      case alLeft:
        bind.right = false;
        pane->SetFrameBinding(bind);
        pane->ResizeFrameTo(w, int16_t(bottom - top), true);
        pane->PlaceInSuperImageAt(left, top, true);
        left = int16_t(left + w);
        break;
      case alRight:
        bind.left = false;
        pane->SetFrameBinding(bind);
        pane->ResizeFrameTo(w, int16_t(bottom - top), true);
        right = int16_t(right - w);
        pane->PlaceInSuperImageAt(right, top, true);
        break;
      default:
        break;
    }
  }

  int16_t width = int16_t(right - left), height = int16_t(bottom - top);
  for (LPane* pane : panes) {
    TControl* control = takesPart(pane);
    if (control == nullptr) continue;
    if (control->GetProperty_Align() == alClient) {
      pane->SetFrameBinding(SBooleanRect{true, true, true, true});
      pane->ResizeFrameTo(width, height, true);
      pane->PlaceInSuperImageAt(left, top, true);
    }
    // Nested containers are laid out once their own size is final.
    if (auto* nested = dynamic_cast<CAligner*>(pane))
      nested->AlignControls();
    else if (auto* wrapped = dynamic_cast<CAligner*>(control))
      wrapped->AlignControls();
    // Its own scroll bars follow the size it was given, inside its border when it draws one.
    CScrollBars* bars = dynamic_cast<CScrollBars*>(pane);
    if (bars == nullptr) bars = dynamic_cast<CScrollBars*>(control);
    if (bars != nullptr) {
      auto* owner = dynamic_cast<BorderStyleOwner*>(control);
      int32_t border = owner != nullptr ? owner->GetProperty_BorderStyle() : 0;
      bars->FitScrollBarsToWindow(uint8_t(border != 0), mContainer);
    }
  }
}
