// Static text, text group boxes and justified text.
#include "platform/static_text.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

#include "platform/control_drawing.h"
#include "platform/fonts.h"
#include "platform/quickdraw.h"
#include "platform/stream.h"

namespace {

// Text of a font's bytes as Qt draws it: carriage returns break lines.
QString DrawnText(const TextTraitsRecord& traits, const std::string& bytes) {
  // The bytes are in the encoding of the font, so the same bytes can give other characters under
  // another font number; the number must come from the traits the text is drawn with.
  QString text = FontBytesToUnicode(traits.fontNumber, reinterpret_cast<const uint8_t*>(bytes.data()),
                                    bytes.size());
  // Qt breaks drawn text at line feeds, not at carriage returns. The swap keeps the length, and
  // two returns in a row still leave an empty line.
  text.replace(QChar('\r'), QChar('\n'));
  return text;
}

QFont FontOf(const TextTraitsRecord& traits) {
  return FontRegistry::QtFont(traits.fontNumber, traits.size, traits.style);
}

Qt::Alignment AlignmentOf(int16_t justification) {
  // Values other than 1 and -1 fall through to flush left, so 0 and an unexpected 2 are drawn
  // alike.
  if (justification == 1) return Qt::AlignHCenter;
  if (justification == -1) return Qt::AlignRight;
  return Qt::AlignLeft;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---------------------------------------------------------------------------------------

LStaticText::LStaticText(const SPaneInfo& pane, const std::string& text, ResIDT textTraitsID)
    : LControlPane(pane, SControlInfo{}, text, textTraitsID) {}

LStaticText::LStaticText(LStream* stream) : LControlPane(stream) {}

void LStaticText::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  TextTraitsRecord traits = GetEffectiveTextTraits();
  QString text = DrawnText(traits, GetDescriptor());
  bool live = IsEnabled() && IsActive();
  RGBColor colour = traits.color;
  // Only the local copy of the colour is dimmed, so the traits keep the full colour.
  if (!live) UTextDrawing::DimTextColor(colour);
  PaintInLocalRect(frame, [&](QPainter& p, const QRect& r) {
    QFont font = FontOf(traits);
    p.setFont(font);
    QPalette palette = QApplication::palette();
    // Set without a colour group, the role changes for active, inactive and disabled alike, so the
    // text gets this colour whichever group the palette has current.
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    // The style is told that the text is enabled even when the pane is not: the colour is dimmed
    // already, and false would let the style add its own disabled look on top.
    QApplication::style()->drawItemText(&p, r, int(AlignmentOf(traits.justification) | Qt::AlignTop |
                                                   Qt::TextWordWrap),
                                        palette, true, text, QPalette::WindowText);
  });
}

// ---------------------------------------------------------------------------------------

LTextGroupBox::LTextGroupBox(const SPaneInfo& pane, const SViewInfo& view, bool primary,
                             ResIDT textTraitsID, const std::string& title)
    : LView(pane, view), mTitle(title.substr(0, 255)), mTextTraitsID(textTraitsID), mPrimary(primary) {}

// LView takes its own data first, and the three reads must keep this order. After the view's data,
// the bytes 01 00 80 03 41 62 63 give a primary box, traits id 128 and the title bytes "Abc".
LTextGroupBox::LTextGroupBox(LStream* stream) : LView(stream) {
  mPrimary = stream->ReadBool();
  mTextTraitsID = stream->ReadInt16();
  mTitle = stream->ReadPString();
}

void LTextGroupBox::SetDescriptor(const std::string& title) {
  std::string cut = title.substr(0, 255);
  // The cut title is compared, so a new title that differs only after byte 255 counts as unchanged
  // and causes no refresh.
  if (cut == mTitle) return;
  mTitle = cut;
  Refresh();
}

void LTextGroupBox::SetTextTraitsID(ResIDT id) {
  if (id == mTextTraitsID) return;
  mTextTraitsID = id;
  Refresh();
}

void LTextGroupBox::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  TextTraitsRecord traits;
  // The traits are looked up by id at each drawing, so SetTextTraitsID needs only to store the id
  // and refresh.
  UTextTraits::LoadTextTraits(traits, mTextTraitsID);
  QString title = DrawnText(traits, mTitle);
  bool live = IsEnabled() && IsActive();
  PaintInLocalRect(frame, [&](QPainter& p, const QRect& r) {
    QFont font = FontOf(traits);
    p.setFont(font);
    QStyleOptionGroupBox o;
    o.rect = r;
    o.palette = QApplication::palette();
    o.fontMetrics = QFontMetrics(font);
    o.state = live ? QStyle::State_Enabled | QStyle::State_Active : QStyle::State_None;
    o.direction = Qt::LeftToRight;
    o.text = title;
    o.textAlignment = Qt::AlignLeft;
    o.textColor = ToQColor(traits.color);
    o.lineWidth = 1;
    o.midLineWidth = 0;
    o.features = mPrimary ? QStyleOptionFrame::None : QStyleOptionFrame::Flat;
    o.subControls = QStyle::SC_GroupBoxFrame;
    // With no title the label part is left out, and the style is asked for the frame alone.
    if (!title.isEmpty()) o.subControls |= QStyle::SC_GroupBoxLabel;
    QApplication::style()->drawComplexControl(QStyle::CC_GroupBox, &o, &p);
  });
}

// ---------------------------------------------------------------------------------------

RGBColor GetEmbeddedTextColor(bool activeAndEnabled) {
  if (activeAndEnabled) return RGBColor{0, 0, 0};
  return RGBColor{0x7777, 0x7777, 0x7777};
}

namespace UTextDrawing {

void DimTextColor(RGBColor& colour) {
  LPort* port = LPort::GetCurrent();
  // White stands in for the back colour when there is no current port to ask.
  RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
  if (port != nullptr) GetBackColor(&back);
  // The sum is taken in 32 bits, as two 16-bit channels can exceed 65535. Black on a white ground
  // gives (0 + 65535) / 2 = 32767 in each channel.
  colour.red = uint16_t((uint32_t(colour.red) + back.red) / 2);
  colour.green = uint16_t((uint32_t(colour.green) + back.green) / 2);
  colour.blue = uint16_t((uint32_t(colour.blue) + back.blue) / 2);
}

void DrawWithJustification(const char* text, int32_t length, const Rect& rect, int16_t justification,
                           bool wrap) {
  if (text == nullptr || length <= 0 || EmptyRect(rect)) return;
  // Cut to the rectangle within the clip; the clip comes back on the way out.
  StClipRgnState clip;
  RgnHandle area = NewRgn();
  // Starting from the clip in force and intersecting it with the rectangle means that drawing can
  // only be narrowed, never let out beyond what the caller allowed.
  GetClip(area);
  RgnHandle box = NewRgn();
  RectRgn(box, rect);
  SectRgn(area, box, area);
  SetClip(area);
  DisposeRgn(box);
  DisposeRgn(area);

  FontInfo info;
  GetFontInfo(&info);
  int lineHeight = info.ascent + info.descent + info.leading;
  int width = rect.right - rect.left;
  auto bytes = reinterpret_cast<const uint8_t*>(text);
  // v is the baseline of the current line and v - ascent its top. With a top of 10, ascent 12,
  // descent 3 and leading 1, the baselines are 22, 38, 54.
  int32_t v = rect.top + info.ascent;
  int32_t at = 0;
  auto drawLine = [&](int32_t from, int32_t to) {
    // Blanks at the end of a line take no room.
    int32_t end = to;
    while (end > from && IsBlank(bytes[end - 1])) --end;
    int32_t w = 0;
    for (int32_t i = from; i < end; ++i) w += CharWidth(bytes[i]);
    int32_t h = rect.left;
    if (justification == 1)
      h = rect.left + (width - w) / 2;
    else if (justification == -1)
      h = rect.right - w;
    // MoveTo takes 16-bit coordinates; an overlong line set flush right could otherwise wrap round
    // to the other side.
    MoveTo(int16_t(std::clamp<int32_t>(h, -32768, 32767)), int16_t(std::min<int32_t>(v, 32767)));
    // The byte count is 16-bit too, so a long line goes out in pieces, each carrying on where the
    // pen stopped: 70000 bytes are drawn as 32767, 32767 and 4466.
    for (int32_t i = from; i < end; i += 32767) DrawText(text + i, 0, int16_t(std::min(end - i, 32767)));
  };
  // A line is drawn as long as its top is above the bottom edge, so the last one may be cut by the
  // clip.
  while (at <= length && v - info.ascent < rect.bottom) {
    // One line: up to the next carriage return, or as much as fits when wrapping.
    int32_t end = at;
    while (end < length && bytes[end] != '\r') ++end;
    int32_t next = end + 1;
    if (wrap) {
      int32_t w = 0, lastBreak = -1;
      for (int32_t i = at; i < end; ++i) {
        w += CharWidth(bytes[i]);
        // Blanks may hang over the edge without causing a break, and i > at keeps at least one
        // character on each line, so the loop moves on even in a very narrow rectangle. At 10 per
        // character and a width of 50, "abcd efgh" overflows at "f" and breaks before "e", while
        // "abcdefgh" breaks before "f".
        if (w > width && i > at && !IsBlank(bytes[i])) {
          if (lastBreak > at) {
            end = lastBreak;
            next = lastBreak;
          } else {
            end = i;
            next = i;
          }
          while (next < length && IsBlank(bytes[next])) ++next;
          break;
        }
        if (IsBlank(bytes[i])) lastBreak = i + 1;
      }
    }
    drawLine(at, end);
    if (end >= length) break;
    at = next;
    v += lineHeight;
  }
}

}  // namespace UTextDrawing
