// The standard controls drawn with the application's QStyle into the current port: the
// painter is moved to the control's top-left corner and clipped to its rectangle (and
// the port's clip), since some styles draw outside the rectangle they are given.
#pragma once

#include <QPainter>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/types.h"

enum class EStdControl {
  PushButton,
  CheckBox,
  RadioButton,
  ScrollBar,
  EditFrame,
  ComboBox,
  ProgressBar,
  Tabs,
  Slider,
  LittleArrows,  // an up and a down arrow, one above the other
  DisclosureTriangle,  // value 1: open (pointing down); pressed: hilited
};

struct SStdControlLook {
  QString title;             // button and box captions, the combo box's text
  int32_t value = 0;         // check state (0 off, 1 on, 2 mixed), bar and slider value
  int32_t minimum = 0;
  int32_t maximum = 100;
  bool enabled = true;
  bool pressed = false;
  bool focused = false;
  bool isDefault = false;    // the default push button
  bool horizontal = true;    // scroll bars and sliders
  QStringList tabs;          // the tab titles
  int selectedTab = 0;       // from 0; -1: none
  int32_t pageStep = -1;     // scroll bars: the thumb's proportion (-1: a tenth of the range)
  // The part held down: of scroll bars, and of little arrows (SC_SpinBoxUp, SC_SpinBoxDown).
  QStyle::SubControl activePart = QStyle::SC_None;
  int32_t ticks = 0;         // sliders: the number of tick marks (0: none)
  bool reversed = false;     // sliders: the values run the other way
};

// The style option a scroll bar of that look is drawn with in a rectangle; hit tests of
// the bar's parts use the same option.
QStyleOptionSlider ScrollBarStyleOption(const QRect& rect, const SStdControlLook& look);

// The style option a slider of that look is drawn and hit-tested with.
QStyleOptionSlider SliderStyleOption(const QRect& rect, const SStdControlLook& look);
// The value units between two tick marks of a slider of that look: the range over one
// less than the marks, at least 1.
int SliderTickInterval(const SStdControlLook& look);

// Where the parts of a tabs control of that look lie in a rectangle: the tabs in a row
// along its top from its left edge, each as wide as its title needs (all narrowed alike
// when they do not fit), and the panel below them, which starts PM_TabBarBaseOverlap above
// the tabs' bottom. Hit tests of the tabs use the same layout.
struct STabsLayout {
  std::vector<QRect> tabs;
  QRect panel;
};
STabsLayout TabsLayout(const QRect& rect, const SStdControlLook& look);

// Draws a control in a rectangle of the current port's local coordinates.
void DrawStandardControl(EStdControl kind, const Rect& local, const SStdControlLook& look);

// The focus ring around a rectangle of the current port's local coordinates: a frame two
// pixels wide just outside it, in the palette's highlight colour (drawn here rather than
// by the style, whose focus frame shows only after keyboard focus changes). `focused`
// false draws nothing: the owner draws the area again instead.
void DrawThemeFocusRect(const Rect& local, bool focused);

// Paints into a rectangle of the current port's local coordinates with the same
// translation and clipping: `paint` gets a painter whose origin is the rectangle's top-left
// corner and the rectangle at that origin.
void PaintInLocalRect(const Rect& local, const std::function<void(QPainter&, const QRect&)>& paint);
