// Bevel buttons.
#include "platform/bevel_button.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "platform/control_drawing.h"
#include "platform/fonts.h"
#include "platform/stream.h"

namespace {

// PlaceContent takes this off each side, so a 100 by 30 button leaves 96 by 26 for its content.
constexpr int kBevelInset = 2;  // the bevel's own edge
constexpr int kContentGap = 2;  // between the icon and the title

// The result of PlaceContent. A part the button doesn't show keeps its null rectangle. The flags
// matter when the title's rectangle is wider than the text; beside or around an icon it has the
// text's own size, and centring is enough.
struct ContentPlaces {
  QRect icon;
  QRect title;
  int titleFlags = Qt::AlignCenter;
};

// Where the icon and the title go inside the button's rectangle.
ContentPlaces PlaceContent(const QRect& r, QSize iconSize, QSize titleSize, const SBevelButtonInfo& info) {
  ContentPlaces places;
  QRect inner = r.adjusted(kBevelInset, kBevelInset, -kBevelInset, -kBevelInset);
  // QSize() is -1 by -1 and so counts as empty, which is how DrawSelf says that there is no icon
  // or no title.
  bool hasIcon = !iconSize.isEmpty(), hasTitle = !titleSize.isEmpty();
  // Halves the spare room, an odd pixel going to the right or bottom: 7 spare pixels give 3 before
  // and 4 after. Content larger than the area is not shrunk but sticks out on both sides.
  auto centredIn = [](const QRect& area, QSize size) {
    return QRect(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2,
                 size.width(), size.height());
  };
  // The graphic offset moves the icon only here, when it stands alone; together with a title it is
  // not applied.
  if (hasIcon && !hasTitle) {
    places.icon = centredIn(inner, iconSize).translated(info.graphicOffset.h, info.graphicOffset.v);
    return places;
  }
  // With neither icon nor title this also runs, harmlessly, since DrawSelf draws no empty title.
  if (!hasIcon) {
    places.title = inner;
    if (info.titleAlignment == kControlBevelButtonAlignTextFlushLeft) {
      // The offset counts from the button's outer edge, not from the inset one. With r from 0 to
      // 99 and an offset of 8 the title spans 8 to 97 flush left, and 2 to 91 flush right.
      places.title.setLeft(r.left() + info.titleOffset);
      places.titleFlags = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (info.titleAlignment == kControlBevelButtonAlignTextFlushRight) {
      places.title.setRight(r.right() - info.titleOffset);
      places.titleFlags = Qt::AlignRight | Qt::AlignVCenter;
    }
    return places;
  }
  int placement = info.titlePlacement;
  // Values outside 1 to 4, among them 0 and -1, become 1. The comparison for sideBySide and the
  // switch below rely on that range and on the order of the constants: 1 and 2 are side by side, 3
  // and 4 stacked.
  if (placement < kControlBevelButtonPlaceToRightOfGraphic || placement > kControlBevelButtonPlaceAboveGraphic)
    placement = kControlBevelButtonPlaceToRightOfGraphic;
  bool sideBySide = placement <= kControlBevelButtonPlaceToLeftOfGraphic;
  // Icon, gap and title are centred as one block: the sizes add up along the direction of
  // placement, and the larger one counts across it. A 16 by 16 icon with a 40 by 12 title to its
  // right makes 58 by 16.
  QSize group = sideBySide ? QSize(iconSize.width() + kContentGap + titleSize.width(),
                                   std::max(iconSize.height(), titleSize.height()))
                           : QSize(std::max(iconSize.width(), titleSize.width()),
                                   iconSize.height() + kContentGap + titleSize.height());
  QRect g = centredIn(inner, group);
  // Each band spans the whole block across the direction of placement, so that the smaller part
  // can be centred against the larger one afterwards.
  QRect iconBand, titleBand;
  switch (placement) {
    case kControlBevelButtonPlaceToRightOfGraphic:
      iconBand = QRect(g.left(), g.top(), iconSize.width(), g.height());
      // QRect::right() is the last pixel inside, hence the + 1. In a 100 by 30 button at 0,0 the
      // 58 by 16 block starts at 21,7; a 16 pixel icon covers 21 to 36 and the title starts at 39.
      titleBand = QRect(iconBand.right() + 1 + kContentGap, g.top(), titleSize.width(), g.height());
      break;
    case kControlBevelButtonPlaceToLeftOfGraphic:
      titleBand = QRect(g.left(), g.top(), titleSize.width(), g.height());
      iconBand = QRect(titleBand.right() + 1 + kContentGap, g.top(), iconSize.width(), g.height());
      break;
    case kControlBevelButtonPlaceBelowGraphic:
      iconBand = QRect(g.left(), g.top(), g.width(), iconSize.height());
      titleBand = QRect(g.left(), iconBand.bottom() + 1 + kContentGap, g.width(), titleSize.height());
      break;
    default:  // above
      titleBand = QRect(g.left(), g.top(), g.width(), titleSize.height());
      iconBand = QRect(g.left(), titleBand.bottom() + 1 + kContentGap, g.width(), iconSize.height());
      break;
  }
  // Centring a 12 pixel high title in a 16 pixel band moves it down by 2, so icon and title share
  // a middle line.
  places.icon = centredIn(iconBand, iconSize);
  places.title = centredIn(titleBand, titleSize);
  return places;
}

}  // namespace

LBevelButton::LBevelButton(const SPaneInfo& pane, MessageT valueMessage, const SBevelButtonInfo& bevel,
                           ResIDT textTraitsID, const std::string& title, int32_t value)
    : LControlPane(pane, SControlInfo{valueMessage, value, 0, 1}, title, textTraitsID), mInfo(bevel) {
  // The virtual call runs this class's own version during construction. It loads the icon if the
  // content is a resource; no handle can come from SBevelButtonInfo, so that field is null.
  SetContentInfo(ControlButtonContentInfo{bevel.contentType, bevel.contentResID, nullptr});
}

// LControlPane reads its part of the stream first. The fields after it must be read in exactly
// this order, as each read moves the stream on.
LBevelButton::LBevelButton(LStream* stream) : LControlPane(stream) {
  mInfo.bevelKind = stream->ReadInt16();
  mInfo.behavior = stream->ReadInt16();
  mInfo.contentType = stream->ReadInt16();
  mInfo.contentResID = stream->ReadInt16();
  mInfo.titlePlacement = stream->ReadInt16();
  mInfo.titleAlignment = stream->ReadInt16();
  mInfo.titleOffset = stream->ReadInt16();
  mInfo.graphicAlignment = stream->ReadInt16();
  mInfo.graphicOffset.h = stream->ReadInt16();
  mInfo.graphicOffset.v = stream->ReadInt16();
  // The range is not taken from the stream's control data: a bevel button is 0 or 1, so a stored
  // value of 5 becomes 1 and -3 becomes 0.
  mMinValue = 0;
  mMaxValue = 1;
  mValue = std::clamp(mValue, 0, 1);
  // Comes after the reads because it needs the content type and resource number, and loads the
  // icon from them.
  SetContentInfo(ControlButtonContentInfo{mInfo.contentType, mInfo.contentResID, nullptr});
}

LBevelButton::~LBevelButton() { DisposeOwnIcon(); }

// Touches only the icon that SetContentInfo loaded, never a caller's handle, which is kept in
// mContent alone. Clearing the pointer keeps a later call from disposing of the same icon twice.
void LBevelButton::DisposeOwnIcon() {
  DisposeCIcon(mOwnIcon);
  mOwnIcon = nullptr;
}

void LBevelButton::SetContentInfo(const ControlButtonContentInfo& content) {
  // Works on a copy so that a handle passed along with another content type is dropped and not
  // kept in mContent.
  ControlButtonContentInfo next = content;
  if (next.contentType != kControlContentCIconHandle) next.cIconHandle = nullptr;
  // Setting the same resource again keeps the loaded icon. If the earlier load gave null, the test
  // fails and the load is tried again.
  bool sameResource = next.contentType == kControlContentCIconRes &&
                      mContent.contentType == kControlContentCIconRes && next.resID == mContent.resID &&
                      mOwnIcon != nullptr;
  if (!sameResource) {
    DisposeOwnIcon();
    if (next.contentType == kControlContentCIconRes) mOwnIcon = GetCIcon(next.resID);
  }
  mContent = next;
  // Keeps the two records of the content type in step.
  mInfo.contentType = next.contentType;
  Refresh();
}

void LBevelButton::SetTextPlacement(int16_t placement) {
  if (placement == mInfo.titlePlacement) return;
  mInfo.titlePlacement = placement;
  Refresh();
}

void LBevelButton::SetGraphicAlignment(int16_t alignment) {
  if (alignment == mInfo.graphicAlignment) return;
  mInfo.graphicAlignment = alignment;
  Refresh();
}

bool LBevelButton::IsShownDown() const {
  // The value counts only for behaviours other than the push button, so a push button with a value
  // of 1 is still drawn raised when not pressed.
  return IsPressed() || (mInfo.behavior != kControlBehaviorPushbutton && mValue != 0);
}

// The handle returned stays with its owner, the caller or this button. It may be null even for
// icon content, so users must test it.
CIconHandle LBevelButton::ShownIcon() const {
  if (mContent.contentType == kControlContentCIconHandle) return mContent.cIconHandle;
  if (mContent.contentType == kControlContentCIconRes) return mOwnIcon;
  return nullptr;
}

void LBevelButton::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  TextTraitsRecord traits = GetEffectiveTextTraits();
  std::string bytes = GetDescriptor();
  // The descriptor holds bytes in the font's own encoding, so the font number is needed to turn
  // them into Unicode.
  QString title = FontBytesToUnicode(traits.fontNumber, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     bytes.size());
  CIconHandle icon = ShownIcon();
  bool enabled = IsEnabled();
  bool down = IsShownDown();
  // The lambda holds the locals above by reference and must therefore run before DrawSelf returns.
  PaintInLocalRect(frame, [&](QPainter& p, const QRect& r) {
    QStyle* style = QApplication::style();
    QFont font = FontRegistry::QtFont(traits.fontNumber, traits.size, traits.style);
    p.setFont(font);
    QStyleOptionButton o;
    o.rect = r;
    o.palette = QApplication::palette();
    o.fontMetrics = QFontMetrics(font);
    o.direction = Qt::LeftToRight;
    // The bevel looks enabled only if the pane is both enabled and active. Icon and title below go
    // by enabled alone, so an inactive but enabled button keeps them undimmed.
    o.state = enabled && IsActive() ? QStyle::State_Enabled | QStyle::State_Active : QStyle::State_None;
    o.state |= down ? QStyle::State_Sunken | QStyle::State_On : QStyle::State_Raised;
    style->drawControl(QStyle::CE_PushButtonBevel, &o, &p);
    QSize iconSize = icon != nullptr ? icon->image.size() : QSize();
    // Measured with the same font the painter uses, so that the title fits the rectangle
    // PlaceContent makes for it.
    QSize titleSize = title.isEmpty() ? QSize() : QSize(o.fontMetrics.horizontalAdvance(title), o.fontMetrics.height());
    ContentPlaces places = PlaceContent(r, iconSize, titleSize, mInfo);
    if (icon != nullptr) {
      QPixmap pixmap = QPixmap::fromImage(icon->image);
      if (!enabled) pixmap = style->generatedIconPixmap(QIcon::Disabled, pixmap, &o);
      p.drawPixmap(places.icon.topLeft(), pixmap);
    }
    if (!title.isEmpty())
      style->drawItemText(&p, places.title, places.titleFlags, o.palette, enabled, title, QPalette::ButtonText);
  });
}

void LBevelButton::HotSpotResult(int16_t) {
  switch (mInfo.behavior) {
    case kControlBehaviorToggles:
      SetValue(mValue != 0 ? 0 : 1);
      break;
    case kControlBehaviorSticky:
      SetValue(1);
      break;
    // Push buttons, and any other behaviour value, leave the value alone and only broadcast.
    default:
      if (mValueMessage != msg_Nothing) {
        // Listeners get a pointer to this local copy: it is valid only during the broadcast, and
        // writing through it does not change the button.
        int32_t value = mValue;
        BroadcastMessage(mValueMessage, &value);
      }
      break;
  }
}
