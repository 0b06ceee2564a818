// What the table controls share.
#include "widgets/controls/table_controls.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/commander.h"
#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/scroll_bar.h"
#include "platform/table_view.h"
#include "platform/view.h"
#include "widgets/controls/scroll_bars.h"
#include "widgets/core/component.h"

// Gathers typed keys and matches them against row texts, and does the geometry, scrolling, focus,
// column width and text drawing that table controls have in common. Type-ahead takes two steps:
// Add puts a lower-cased key in the buffer, and BestMatch then scores candidate texts against what
// the buffer holds. The free functions keep no state of their own; they work on the view, bars or
// border value passed in, or on the current port. TableVisibleArea and ScrollBits both cut the
// bars and the border off a frame, the first in local coordinates, the second in port coordinates.
void CTypeAhead::Add(uint8_t ch, uint32_t when) {
  // Unsigned subtraction survives a wrap of the tick counter: a key at tick 5 after one at
  // 0xFFFFFFFB is 10 ticks later, so the buffer is kept.
  if (uint32_t(when - mLastTypeTime) > kPauseTicks) Clear();
  mLastTypeTime = when;
  // The time is already noted, so even a dropped key puts off the restart of the buffer.
  if (mLength >= kMaxChars) return;
  mBuffer[mLength++] = char(std::tolower(ch));
  mBuffer[mLength] = 0;
}

// With "c" typed, "apple" is 2 away, "bear" is 1 away and replaces it, and "dog", also 1 away,
// does not: the answer is 1.
int CTypeAhead::BestMatch(int count, const std::function<const char*(int)>& textAt, int initial) const {
  int best = initial, bestMatched = 0, bestDistance = 9999999;
  for (int i = 0; i < count; ++i) {
    const auto* text = reinterpret_cast<const unsigned char*>(textAt(i));
    if (text == nullptr) continue;
    int matched = 0, distance = 0;
    for (; matched < mLength; ++matched) {
      int typed = static_cast<unsigned char>(mBuffer[matched]);
      int own = std::tolower(text[matched]);
      if (typed != own) {
        distance = std::abs(typed - own);
        break;
      }
    }
    // A full match has distance 0, and nothing is strictly less, so the first one stays.
    if (matched >= bestMatched && distance < bestDistance) {
      best = i;
      bestMatched = matched;
      bestDistance = distance;
    }
  }
  return best;
}

void MoveScrollBarsForBorder(CScrollBars& bars, int32_t d) {
  if (d == 0) return;
  if (LScrollBar* h = bars.GetHorizBar()) {
    // With d = 1 the bar goes one pixel right and up and loses two in width, which leaves one free
    // at each end; d = -1 undoes exactly that.
    h->MoveBy(d, -d, true);
    h->ResizeFrameBy(int16_t(-2 * d), 0, true);
  }
  if (LScrollBar* v = bars.GetVertBar()) {
    v->MoveBy(-d, d, true);
    v->ResizeFrameBy(0, int16_t(-2 * d), true);
  }
}

bool ChangeTableBorder(CScrollBars& bars, int32_t& border, int32_t style) {
  const int32_t wanted = style != 0 ? 1 : 0;
  if (wanted == border) return false;
  // The step needs the old border, so the new value is stored afterwards: 0 to 1 gives 1, 1 to 0
  // gives -1.
  MoveScrollBarsForBorder(bars, wanted - border);
  border = wanted;
  return true;
}

Rect TableVisibleArea(const LView& view, const CScrollBars& bars, bool border) {
  Rect area;
  view.CalcLocalFrameRect(area);
  if (bars.ShowsVertBar()) area.right = int16_t(area.right - bars.GetBarWidth());
  if (bars.ShowsHorizBar()) area.bottom = int16_t(area.bottom - bars.GetBarWidth());
  // A frame 200 by 100 with only a vertical bar 15 wide and a border leaves 1 to 184 across and 1
  // to 99 down.
  if (border) InsetRect(area, 1, 1);
  return area;
}

int16_t SetPortFontStyle(const ControlFontStyleRec& font) {
  TextTraitsRecord traits;
  traits.size = font.size;
  traits.style = font.style;
  traits.mode = font.mode;
  traits.color = font.foreColor;
  traits.fontNumber = font.font;
  UTextTraits::SetPortTextTraits(traits);
  return font.just;
}

void DimTextColor() {
  RGBColor fore, back;
  GetForeColor(&fore);
  GetBackColor(&back);
  // The sums are made in int, so two bright components do not wrap at 16 bits.
  RGBColor dim{uint16_t((fore.red + back.red) / 2), uint16_t((fore.green + back.green) / 2),
               uint16_t((fore.blue + back.blue) / 2)};
  RGBForeColor(&dim);
}

void DrawWithJustification(const char* text, int32_t length, const Rect& box, int16_t justification) {
  if (EmptyRect(box)) return;
  // A negative length counts as 0 here; as a size_t it would be huge.
  if (const void* cr = std::memchr(text, '\r', size_t(std::max(0, length))))
    length = int32_t(static_cast<const char*>(cr) - text);
  int16_t count = int16_t(std::clamp(length, 0, 32767));
  int width = TextWidth(text, 0, count);
  // In a box from 10 to 110, text 40 wide starts at 40 when centred and at 70 when
  // right-justified.
  int left = justification == 1 ? box.left + (box.right - box.left - width) / 2
             : justification == -1 ? box.right - width
                                   : box.left;
  FontInfo info;
  GetFontInfo(&info);
  LPort& port = qd::CurrentPort();
  QRegion saved = port.GetClip();
  SPoint32 o = port.GetOrigin();
  // The box is in local coordinates and the clip is not, so the port's origin is taken off before
  // they are intersected.
  port.SetClip(saved.intersected(ToQRect(box).translated(-o.h, -o.v)));
  MoveTo(int16_t(left), int16_t(box.top + info.ascent));
  DrawText(text, 0, count);
  port.SetClip(saved);
}

// ---------------------------------------------------------------------------------------

namespace UTableControl {

void ScrollBits(LView& view, const CScrollBars& bars, bool border, int32_t dh, int32_t dv) {
  if (!view.FocusExposed()) return;
  Rect frame, area;
  view.CalcPortFrameRect(frame);
  if (!SectRect(view.CalcRevealedRect(), frame, area)) return;
  if (border) InsetRect(area, 1, 1);
  if (bars.ShowsVertBar()) area.right = int16_t(area.right - (bars.GetBarWidth() + 1));
  if (bars.ShowsHorizBar()) area.bottom = int16_t(area.bottom - (bars.GetBarWidth() + 1));
  // A frame no larger than its bars and border has no pixels to move.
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
  // Worked out in int: a width of 50 changed by -80 becomes 0 instead of wrapping to 65506.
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
    // Both savers end with this block, while the port they restore still exists.
    StTextState textSaver;
    StColorState colourSaver;
    UTextTraits::SetPortTextTraits(traits);
    GetFontInfo(&info);
  }
  if (scratch != nullptr) {
    // The scratch world stops being the current port before it is disposed of.
    SetGWorld(nullptr, nullptr);
    DisposeGWorld(scratch);
  }
  return info;
}

RGBColor Dimmed(RGBColor c) {
  // Black becomes 32767, and white stays 65535.
  auto half = [](uint16_t v) { return uint16_t(v + (0xFFFF - v) / 2); };
  return RGBColor{half(c.red), half(c.green), half(c.blue)};
}

}  // namespace UTableControl
