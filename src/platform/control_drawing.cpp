// Standard controls through QStyle.
#include "platform/control_drawing.h"

#include <QApplication>
#include <QPainter>
#include <QSlider>
#include <QTabBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "platform/pixels.h"
#include "platform/quickdraw.h"

// Draws standard controls and a focus ring into the current port. DrawStandardControl passes a
// rectangle and a look to PaintInLocalRect, which prepares a clipped painter on the port's image;
// inside it, Draw fills a style option from the look and hands it to the application's QStyle. The
// option builders and TabsLayout serve hit tests as well as drawing, so a change there moves both
// what is seen and what answers a click. Style, palette and font come from QApplication, which
// must exist first.
int SliderTickInterval(const SStdControlLook& look) {
  int64_t span = int64_t(look.maximum) - look.minimum;
  // With fewer than two marks there is no gap to divide by, so the whole range is the interval; an
  // empty or reversed range gives 1.
  if (look.ticks < 2 || span <= 0) return int(std::clamp<int64_t>(span, 1, INT32_MAX));
  // Five marks on 0 to 100 leave four gaps, so the interval is 25.
  return int(std::clamp<int64_t>(span / (look.ticks - 1), 1, INT32_MAX));
}

namespace {

// Sets what all the option kinds share. It overwrites the state, so callers add bits such as
// State_Sunken after this call, not before.
void Fill(QStyleOption& option, const QRect& r, const SStdControlLook& look) {
  option.rect = r;
  option.palette = QApplication::palette();
  option.fontMetrics = QFontMetrics(QApplication::font());
  option.state = QStyle::State_None;
  if (look.enabled) option.state |= QStyle::State_Enabled | QStyle::State_Active;
  if (look.focused) option.state |= QStyle::State_HasFocus;
  if (look.horizontal) option.state |= QStyle::State_Horizontal;
  option.direction = Qt::LeftToRight;
}

// The rectangle stays empty: measuring does without it, and the drawing code sets it. An index
// past the titles gives a tab without text.
QStyleOptionTab TabOption(const SStdControlLook& look, int i, int n) {
  QStyleOptionTab o;
  Fill(o, QRect(), look);
  o.text = i < look.tabs.size() ? look.tabs[i] : QString();
  o.shape = QTabBar::RoundedNorth;
  o.position = n == 1       ? QStyleOptionTab::OnlyOneTab
               : i == 0     ? QStyleOptionTab::Beginning
               : i == n - 1 ? QStyleOptionTab::End
                            : QStyleOptionTab::Middle;
  return o;
}

void Draw(QPainter& p, QStyle* style, EStdControl kind, const QRect& r, const SStdControlLook& look) {
  switch (kind) {
    case EStdControl::PushButton:
    case EStdControl::CheckBox:
    case EStdControl::RadioButton: {
      QStyleOptionButton o;
      Fill(o, r, look);
      o.text = look.title;
      if (kind == EStdControl::PushButton) {
        o.state |= look.pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (look.isDefault) o.features |= QStyleOptionButton::DefaultButton;
        style->drawControl(QStyle::CE_PushButton, &o, &p);
      } else {
        // Only 1 and 2 are special; another value, such as 0 or 3, draws as unchecked.
        o.state |= look.value == 1 ? QStyle::State_On : look.value == 2 ? QStyle::State_NoChange
                                                                        : QStyle::State_Off;
        if (look.pressed) o.state |= QStyle::State_Sunken;
        style->drawControl(kind == EStdControl::CheckBox ? QStyle::CE_CheckBox : QStyle::CE_RadioButton,
                           &o, &p);
      }
      break;
    }
    case EStdControl::ScrollBar:
    case EStdControl::Slider: {
      if (kind == EStdControl::Slider) {
        QStyleOptionSlider o = SliderStyleOption(r, look);
        style->drawComplexControl(QStyle::CC_Slider, &o, &p);
      } else {
        QStyleOptionSlider o = ScrollBarStyleOption(r, look);
        style->drawComplexControl(QStyle::CC_ScrollBar, &o, &p);
      }
      break;
    }
    case EStdControl::EditFrame: {
      QStyleOptionFrame o;
      Fill(o, r, look);
      o.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &o);
      o.midLineWidth = 0;
      o.state |= QStyle::State_Sunken;
      style->drawPrimitive(QStyle::PE_PanelLineEdit, &o, &p);
      break;
    }
    case EStdControl::ComboBox: {
      QStyleOptionComboBox o;
      Fill(o, r, look);
      o.currentText = look.title;
      o.editable = false;
      o.frame = true;
      o.subControls = QStyle::SC_All;
      // This draws the frame and the arrow but not the text, which needs the label call after it.
      style->drawComplexControl(QStyle::CC_ComboBox, &o, &p);
      style->drawControl(QStyle::CE_ComboBoxLabel, &o, &p);
      break;
    }
    case EStdControl::ProgressBar: {
      QStyleOptionProgressBar o;
      Fill(o, r, look);
      o.minimum = look.minimum;
      o.maximum = look.maximum;
      o.progress = look.value;
      o.textVisible = false;
      style->drawControl(QStyle::CE_ProgressBar, &o, &p);
      break;
    }
    case EStdControl::LittleArrows: {
      // An odd height gives its spare row to the lower arrow: 15 pixels split into 7 and 8.
      int half = r.height() / 2;
      QRect halves[2] = {QRect(r.left(), r.top(), r.width(), half),
                         QRect(r.left(), r.top() + half, r.width(), r.height() - half)};
      QStyle::SubControl parts[2] = {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown};
      for (int i = 0; i < 2; ++i) {
        QStyleOption o;
        Fill(o, halves[i], look);
        bool down = look.pressed && look.activePart == parts[i];
        o.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        style->drawPrimitive(QStyle::PE_PanelButtonBevel, &o, &p);
        o.rect = halves[i].adjusted(2, 2, -2, -2);
        style->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown, &o, &p);
      }
      break;
    }
    case EStdControl::DisclosureTriangle: {
      QStyleOption o;
      Fill(o, r, look);
      // Qt's styles draw a branch's arrow only for an item with children, so without this bit no
      // triangle would appear.
      o.state |= QStyle::State_Children;
      if (look.value == 1) o.state |= QStyle::State_Open;
      if (look.pressed) {
        // Styles differ in the role they colour the arrow with, so three are changed, in this
        // option's own palette only.
        QColor hilite = o.palette.color(QPalette::Highlight);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
          o.palette.setColor(role, hilite);
      }
      style->drawPrimitive(QStyle::PE_IndicatorBranch, &o, &p);
      break;
    }
    case EStdControl::Tabs: {
      STabsLayout layout = TabsLayout(r, look);
      int n = int(layout.tabs.size());
      // An index out of range becomes -1, so the code below may index the tabs with it whenever it
      // is not negative.
      int selected = look.selectedTab >= 0 && look.selectedTab < n ? look.selectedTab : -1;
      QStyleOptionTabWidgetFrame frame;
      Fill(frame, layout.panel, look);
      frame.shape = QTabBar::RoundedNorth;
      frame.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame);
      frame.midLineWidth = 0;
      int row = layout.panel.top() - r.top();
      int rowWidth = n > 0 ? layout.tabs.back().right() + 1 - r.left() : 0;
      frame.tabBarSize = QSize(rowWidth, row);
      frame.tabBarRect = QRect(r.left(), r.top(), rowWidth, row);
      if (selected >= 0) frame.selectedTabRect = layout.tabs[size_t(selected)];
      if (!layout.panel.isEmpty()) style->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &p);
      // The chosen tab last, over its neighbours and the panel's edge.
      auto drawTab = [&](int i) {
        QStyleOptionTab o = TabOption(look, i, n);
        o.rect = layout.tabs[size_t(i)];
        if (i == selected) o.state |= QStyle::State_Selected;
        // The test for no selection must come first: -1 equals i - 1 for tab 0, which would then
        // be drawn as if a chosen tab stood before it.
        o.selectedPosition = selected < 0           ? QStyleOptionTab::NotAdjacent
                             : selected == i - 1 ? QStyleOptionTab::PreviousIsSelected
                             : selected == i + 1 ? QStyleOptionTab::NextIsSelected
                                                 : QStyleOptionTab::NotAdjacent;
        style->drawControl(QStyle::CE_TabBarTab, &o, &p);
      };
      for (int i = 0; i < n; ++i)
        if (i != selected) drawTab(i);
      if (selected >= 0) drawTab(selected);
      break;
    }
  }
}

}  // namespace

QStyleOptionSlider ScrollBarStyleOption(const QRect& rect, const SStdControlLook& look) {
  QStyleOptionSlider o;
  Fill(o, rect, look);
  o.orientation = look.horizontal ? Qt::Horizontal : Qt::Vertical;
  o.minimum = look.minimum;
  o.maximum = std::max(look.minimum, look.maximum);
  o.sliderPosition = o.sliderValue = std::clamp(look.value, o.minimum, o.maximum);
  // A negative page step means a tenth of the range, 10 for 0 to 100, but at least 1 for short
  // ranges; a step of 0 is kept.
  o.pageStep = look.pageStep >= 0 ? look.pageStep : std::max(1, (o.maximum - o.minimum) / 10);
  o.singleStep = 1;
  o.subControls = QStyle::SC_All;
  o.activeSubControls = look.activePart;
  if (look.activePart != QStyle::SC_None && look.pressed) o.state |= QStyle::State_Sunken;
  return o;
}

QStyleOptionSlider SliderStyleOption(const QRect& rect, const SStdControlLook& look) {
  // The range, the clamped value and the pressed part are worked out as for a scroll bar; only the
  // sub-controls, direction and ticks differ.
  QStyleOptionSlider o = ScrollBarStyleOption(rect, look);
  o.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
  // Qt puts the minimum of a vertical slider at the top unless upsideDown is set, so vertical ones
  // set it when not reversed and horizontal ones when reversed.
  o.upsideDown = look.horizontal == look.reversed;  // vertical sliders grow upwards
  if (look.ticks > 0) {
    o.subControls |= QStyle::SC_SliderTickmarks;
    o.tickPosition = look.horizontal ? QSlider::TicksBelow : QSlider::TicksRight;
    o.tickInterval = SliderTickInterval(look);
  }
  return o;
}

// Measures all the tabs before placing any, because narrowing needs their total width and the
// panel needs the final row height. With no tabs, the bare tab alone sets the height.
STabsLayout TabsLayout(const QRect& rect, const SStdControlLook& look) {
  QStyle* style = QApplication::style();
  const int n = int(look.tabs.size());
  const QFontMetrics fm(QApplication::font());
  auto sizeOf = [&](int i) {
    QStyleOptionTab o = TabOption(look, i, std::max(n, 1));
    QSize contents(fm.horizontalAdvance(o.text) + style->pixelMetric(QStyle::PM_TabBarTabHSpace, &o),
                   fm.height() + style->pixelMetric(QStyle::PM_TabBarTabVSpace, &o));
    return style->sizeFromContents(QStyle::CT_TabBarTab, &o, contents);
  };
  // The row is as high as its tallest tab, and never lower than a tab without a title, so
  // that the panel lies where it lies whatever the titles.
  SStdControlLook untitled;
  QStyleOptionTab bare = TabOption(untitled, 0, 1);
  int row = style->sizeFromContents(QStyle::CT_TabBarTab, &bare,
                                    QSize(style->pixelMetric(QStyle::PM_TabBarTabHSpace, &bare),
                                          fm.height() + style->pixelMetric(QStyle::PM_TabBarTabVSpace, &bare)))
                .height();
  std::vector<int> widths;
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    QSize s = sizeOf(i);
    widths.push_back(std::max(1, s.width()));
    row = std::max(row, s.height());
    total += widths.back();
  }
  STabsLayout layout;
  const int64_t room = std::max(0, rect.width());
  int64_t x = rect.left(), used = 0;
  for (int i = 0; i < n; ++i) {
    int64_t w = widths[size_t(i)];
    if (total > room) {  // narrowed alike; the last one takes what the rounding left
      // Edges are scaled rather than widths, so rounding errors do not add up: three tabs of 60 in
      // a room of 100 end at 33, 66 and 100, which makes them 33, 33 and 34 wide.
      int64_t end = i == n - 1 ? room : (used + w) * room / total;
      w = end - (used * room / total);
    }
    used += widths[size_t(i)];
    // Some styles clip a tab to its own rectangle in place of the clip they are given: the
    // tabs never reach below the control.
    layout.tabs.push_back(QRect(int(x), rect.top(), int(std::max<int64_t>(w, 0)), std::min(row, rect.height())));
    x += w;
  }
  QStyleOptionTab o = TabOption(look, 0, std::max(n, 1));
  int overlap = style->pixelMetric(QStyle::PM_TabBarBaseOverlap, &o);
  // QRect's bottom() is the last row inside, so the edge is one further. In a control too low for
  // the row the panel starts at that edge with height 0, and Draw leaves it out.
  int top = std::min(rect.top() + row - overlap, rect.bottom() + 1);
  layout.panel = QRect(rect.left(), top, rect.width(), std::max(0, rect.bottom() + 1 - top));
  return layout;
}

// Does not call `paint` at all when the rectangle is empty, the pen is hidden or the clip leaves
// nothing, so `paint` must not do work its caller relies on.
void PaintInLocalRect(const Rect& local, const std::function<void(QPainter&, const QRect&)>& paint) {
  LPort& port = qd::CurrentPort();
  if (EmptyRect(local) || port.State().pnVis < 0) return;
  SPoint32 o = port.GetOrigin();
  // Taking off the origin turns local into image coordinates: with an origin of h 10, a left edge
  // of 30 lands on column 20.
  QRect target = ToQRect(local).translated(-o.h, -o.v);
  QRegion area = port.GetClip().intersected(target).intersected(port.Image().rect());
  if (area.isEmpty()) return;
  QImage& image = port.Image();
  // QPainter cannot draw on 8-bit ports: they are drawn on through an RGB copy.
  bool indexed = image.format() == QImage::Format_Indexed8;
  QImage rgb = indexed ? ToRgb32(image) : QImage();
  QImage& canvas = indexed ? rgb : image;
  {
    // The painter must be gone before the pixels are copied back below, so that its drawing is
    // complete; hence the inner block.
    QPainter p(&canvas);
    // Set before the translation because the area is in image coordinates; the clip after it is in
    // the rectangle's own.
    p.setClipRegion(area);
    p.translate(target.topLeft());
    p.setClipRect(QRect(QPoint(0, 0), target.size()), Qt::IntersectClip);
    p.setFont(QApplication::font());
    paint(p, QRect(QPoint(0, 0), target.size()));
  }
  // Only the clipped area goes back, so indexed pixels outside it keep their values instead of
  // being matched again from RGB.
  if (indexed) CopyImageArea(image, QPoint(0, 0), rgb, rgb.rect(), area);
  port.Changed(area.boundingRect());
}

void DrawStandardControl(EStdControl kind, const Rect& local, const SStdControlLook& look) {
  PaintInLocalRect(local, [&](QPainter& p, const QRect& r) { Draw(p, QApplication::style(), kind, r, look); });
}

void DrawThemeFocusRect(const Rect& local, bool focused) {
  if (!focused || EmptyRect(local)) return;
  constexpr int kRing = 2;
  Rect outer = local;
  // A negative inset grows the rectangle, so edges at 10 and 30 move to 8 and 32. Painting into
  // `local` itself would clip the ring away.
  InsetRect(outer, -kRing, -kRing);
  QColor colour = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
  PaintInLocalRect(outer, [&](QPainter& p, const QRect& r) {
    QRegion ring = QRegion(r).subtracted(QRegion(r.adjusted(kRing, kRing, -kRing, -kRing)));
    for (const QRect& part : ring) p.fillRect(part, colour);
  });
}
