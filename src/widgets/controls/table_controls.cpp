// What the table controls share.
#include "widgets/controls/table_controls.h"

#include <cctype>
#include <cstdlib>

#include "platform/commander.h"
#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/table_view.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/core/component.h"

namespace UTableControl {

Rect VisibleArea(const LView& view, const CScrollBars& bars, bool border) {
  Rect area;
  view.CalcLocalFrameRect(area);
  if (bars.ShowsVertBar()) area.right = int16_t(area.right - bars.GetBarWidth());
  if (bars.ShowsHorizBar()) area.bottom = int16_t(area.bottom - bars.GetBarWidth());
  if (border) InsetRect(area, 1, 1);
  return area;
}

void FitBarsToBorder(CScrollBars& bars, int32_t d) {
  if (d == 0) return;
  if (LScrollBar* h = bars.GetHorizBar()) {
    h->MoveBy(d, -d, true);
    h->ResizeFrameBy(int16_t(-2 * d), 0, true);
  }
  if (LScrollBar* v = bars.GetVertBar()) {
    v->MoveBy(-d, d, true);
    v->ResizeFrameBy(0, int16_t(-2 * d), true);
  }
}

void ScrollBits(LView& view, const CScrollBars& bars, bool border, int32_t dh, int32_t dv) {
  if (!view.FocusExposed()) return;
  Rect frame, area;
  view.CalcPortFrameRect(frame);
  if (!SectRect(view.CalcRevealedRect(), frame, area)) return;
  if (border) InsetRect(area, 1, 1);
  if (bars.ShowsVertBar()) area.right = int16_t(area.right - (bars.GetBarWidth() + 1));
  if (bars.ShowsHorizBar()) area.bottom = int16_t(area.bottom - (bars.GetBarWidth() + 1));
  if (EmptyRect(area)) return;
  view.ScrollPortArea(ToQRect(area), dh, dv);
}

void SetFocus(LCommander* commander, TComponent* control) {
  LCommander* super = commander->GetSuperCommander();
  if (super == nullptr) return;
  if (super->IsOnDuty()) {
    TComponent::SetActiveControl(control);
    LCommander::SwitchTarget(commander);
  } else {
    super->SetLatentSub(commander);
  }
}

void ResizeColumnsBy(LTableView& table, int16_t dw) {
  TableIndexT rows, cols;
  table.GetTableSize(rows, cols);
  if (cols == 0) return;
  int width = table.GetColWidth(1) + dw;
  table.SetColWidth(uint16_t(width < 0 ? 0 : width), 1, cols, false);
}

FontInfo FontMetrics(const TextTraitsRecord& traits) {
  StGWorldSaver portSaver;
  GWorldPtr scratch = nullptr;
  FontInfo info{};
  if (GetQDPort() == nullptr) {
    if (NewGWorld(&scratch, 32, MakeRect(0, 0, 1, 1)) != noErr) return info;
    SetGWorld(scratch, nullptr);
  }
  {
    StTextState textSaver;
    StColorState colourSaver;
    UTextTraits::SetPortTextTraits(traits);
    GetFontInfo(&info);
  }
  if (scratch != nullptr) {
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(scratch);
  }
  return info;
}

RGBColor Dimmed(RGBColor c) {
  auto half = [](uint16_t v) { return uint16_t(v + (0xFFFF - v) / 2); };
  return RGBColor{half(c.red), half(c.green), half(c.blue)};
}

}  // namespace UTableControl

// ---------------------------------------------------------------------------------------

void CTypeAhead::Clear() {
  mLength = 0;
  mBuffer[0] = 0;
}

void CTypeAhead::Type(uint8_t c, uint32_t when) {
  if (uint32_t(when - mLastTypeTime) > kPauseTicks) Clear();
  mLastTypeTime = when;
  if (mLength < kCapacity) {
    mBuffer[mLength++] = char(std::tolower(c));
    mBuffer[mLength] = 0;
  }
}

void CTypeAhead::Compare(const char* text, int& matched, int& distance) const {
  matched = 0;
  distance = 0;
  for (int i = 0; i < mLength; ++i) {
    int typed = static_cast<unsigned char>(mBuffer[i]);
    int own = std::tolower(static_cast<unsigned char>(text[i]));
    if (typed != own) {
      distance = std::abs(typed - own);
      return;
    }
    ++matched;
  }
}
