/*
 * Implements a self-sizing text label and a captioned group box on top of native panes. A label's
 * text is held twice, as the component's caption and as the static text's descriptor; setting
 * either one updates the other, and sSettingCaption stops the two setters from calling each other
 * without end. Font changes go into mTraits, which both measuring and the label's own drawing
 * read, so the traits have to be rebuilt before either. The group box enters the radio buttons
 * among its sub panes in its radio group and passes their clicks on to it. Both controls draw
 * natively first and raise their paint event afterwards.
 */
#include "widgets/controls/labels.h"

#include <cstring>

#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/stream.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/standard_pane.h"

namespace {

// The longest caption a label draws itself.
constexpr size_t kMaxDrawnCaption = 4999;

// CR LF pairs and lone LFs become one CR each; at most `limit` characters are kept.
std::string WithCarriageReturns(char const* text, size_t length, size_t limit) {
  std::string out;
  out.reserve(std::min(length, limit));
  // The limit counts characters written, not read, so a CR LF pair takes one place: with a limit
  // of 2, "a", CR, LF, "b" yields "a" and one CR.
  for (size_t i = 0; i < length && out.size() < limit; ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < length && text[i + 1] == '\n') ++i;
    out.push_back(c == '\n' ? '\r' : c);
  }
  return out;
}

bool IsScreenFont(std::string const& name) { return name == "KOVA Bitmapped" || name == "KOVA Mac"; }

// The port a label measures in: its window's, else a scratch port of its own.
LPort& MeasuringPort() {
  // Built on the first call and kept from then on, so later measurements reuse it. One pixel is
  // enough, since text is only measured there.
  static LPort port(1, 1, 32);
  return port;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TLabel

SPaneInfo const TLabel::sDefaultPaneInfo = StandardPaneInfo(75, 16);
bool TLabel::sSettingCaption = false;

TLabel::TLabel(TComponent* owner) : LStaticText(sDefaultPaneInfo, "Label", 0), TControl(this, owner) {
  InitLabel();
}

TLabel::TLabel(LStream* stream) : LStaticText(stream), TControl(stream, this) {
  // Both flags must be read before InitLabel, because setting the caption there runs
  // ResizeControl, which consults them. Their order is that of the stream's data.
  AutoSize = stream->ReadUInt8() != 0;
  WordWrap = stream->ReadUInt8() != 0;
  InitLabel();
}

void TLabel::InitLabel() {
  mFont.SetFontRecord(GetTextTraitsID(), true);
  UpdateCaption();
  StoreControlHandle();
}

void TLabel::StoreControlHandle() { mMacObjectHandle = static_cast<LControlPane*>(this); }

AnsiString const& TLabel::SetProperty_Caption(AnsiString const& caption) {
  // Reached when SetDescriptor below assigns Caption during the outer call. Returning early keeps
  // the full caption stored, where the nested assignment carries only the copy cut to 255
  // characters.
  if (sSettingCaption) return TComponent::GetProperty_Caption();
  AnsiString const& stored = TComponent::SetProperty_Caption(caption);
  ResizeControl();
  // The static text hears of it through SetDescriptor, which would set the caption again.
  struct Guard {
    Guard() { sSettingCaption = true; }
    ~Guard() { sSettingCaption = false; }
  } guard;
  SetDescriptor(WithCarriageReturns(stored.c_str(), size_t(stored.Length()), 255));
  return stored;
}

void TLabel::SetDescriptor(std::string const& text) {
  Caption = AnsiString(text.data(), int(text.size()));
  LStaticText::SetDescriptor(text);
  Refresh();
}

void TLabel::UpdateCaption() {
  std::string text = GetDescriptor();
  Caption = AnsiString(text.data(), int(text.size()));
}

TColor TLabel::SetProperty_Color(TColor colour) { return TControl::SetProperty_Color(colour); }

int32_t TLabel::SetProperty_BorderStyle(int32_t style) {
  if (style != mBorderStyle) {
    mBorderStyle = style;
    Refresh();
  }
  return style;
}

bool TLabel::SetProperty_Transparent(bool transparent) {
  if (transparent != mTransparent) {
    mTransparent = transparent;
    Refresh();
  }
  return transparent;
}

void TLabel::SetTextTraitsID(ResIDT id) {
  LStaticText::SetTextTraitsID(id);
  static_cast<TCanvas*>(Canvas)->SetTextTraits(id);
}

void TLabel::FontChanged() {
  // The traits come first: ResizeControl measures with mTraits and DrawSelf draws with them, so
  // resizing earlier would fit the label to the old font.
  mFont.MakeTextTraitsRecord(mTraits);
  SetFontStyle(*mFont.GetFontStyle());
  ResizeControl();
  Refresh();
}

void TLabel::ResizeControl() {
  if (!AutoSize) return;
  // Declared before the port can change, so it is destroyed last: the text and colour savers below
  // first restore the port that was measured in, then the caller's port comes back.
  StGWorldSaver portSaver;
  if (!FocusDraw()) SetPort(&MeasuringPort());
  StTextState textState;
  StColorState colourState;
  UTextTraits::SetPortTextTraits(mTraits);
  FontInfo info;
  GetFontInfo(&info);
  AnsiString const& caption = GetProperty_Caption();
  SDimension16 frame;
  GetFrameSize(frame);
  // Measures the whole caption, not the 255-character descriptor. Without WordWrap, a one-line
  // caption whose characters add up to 40, in a font of 9 + 2 + 1, gives a label 50 wide and 12
  // high.
  SDimension16 size = LabelCaptionSize(std::string(caption.c_str(), size_t(caption.Length())),
                                       info.ascent + info.descent + info.leading, frame.width, WordWrap,
                                       [](uint8_t c) { return int(CharWidth(c)); });
  ResizeFrameTo(size.width, size.height, true);
}

void TLabel::Draw(QRegion const* region) {
  LStaticText::Draw(region);
  EvtPaint();
}

void TLabel::DrawSelf() {
  // In other fonts the static text draws its own descriptor; only the path below draws from the
  // stored caption and so gets past 255 characters.
  if (!IsScreenFont(mTraits.fontName)) {
    LStaticText::DrawSelf();
    return;
  }
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  StTextState textState;
  StColorState colourState;
  UTextTraits::SetPortTextTraits(mTraits);
  StColorState::Normalize();
  bool live = IsActive() && IsEnabled();
  RGBColor colour = mTraits.color;
  // Black gives way to the embedded text colour, which already takes the live state into account.
  // A colour of the font's own is kept, and dimmed only when the label is inactive or disabled.
  if (colour == RGBColor{})
    colour = GetEmbeddedTextColor(live);
  else if (!live)
    UTextDrawing::DimTextColor(colour);
  RGBForeColor(&colour);
  AnsiString const& caption = GetProperty_Caption();
  std::string text = WithCarriageReturns(caption.c_str(), size_t(caption.Length()), kMaxDrawnCaption);
  UTextDrawing::DrawWithJustification(text.data(), int32_t(text.size()), frame, mTraits.justification, true);
}

// ---------------------------------------------------------------------------------------
// TGroupBox

SPaneInfo const TGroupBox::sDefaultPaneInfo = StandardPaneInfo(100, 100);
SViewInfo const TGroupBox::sDefaultViewInfo = [] {
  SViewInfo info;
  info.imageSize = SDimension32{100, 100};
  return info;
}();

TGroupBox::TGroupBox(TComponent* owner)
    : LTextGroupBox(sDefaultPaneInfo, sDefaultViewInfo, true, 0, std::string()),
      TWinControl(static_cast<LTextGroupBox*>(this), owner),
      CAligner(this),
      CTabGroup(this) {
  InitGroupBox();
}

TGroupBox::TGroupBox(LStream* stream)
    : LTextGroupBox(stream), TWinControl(stream, static_cast<LTextGroupBox*>(this)), CAligner(this), CTabGroup(this) {
  InitGroupBox();
}

void TGroupBox::InitGroupBox() {
  static_cast<TCanvas*>(Canvas)->SetTextTraits(GetTextTraitsID());
  mMacObjectHandle = static_cast<LTextGroupBox*>(this);
  TabStop = true;
}

void TGroupBox::Draw(QRegion const* region) {
  LTextGroupBox::Draw(region);
  EvtPaint();
}

void TGroupBox::AddSubPane(LPane* pane) {
  LTextGroupBox::AddSubPane(pane);
  // A pane still being made is not yet a radio button: those join in FinishCreateSelf.
  if (auto* radio = dynamic_cast<TRadioButton*>(pane)) AddRadio(radio);
}

void TGroupBox::RemoveSubPane(LPane* pane) {
  LTextGroupBox::RemoveSubPane(pane);
  // Found by address: the pane may be a radio button on its way out, whose type can no
  // longer be asked.
  for (LRadioButton* radio : GetRadios())
    if (static_cast<LPane*>(radio) == pane) {
      RemoveRadio(radio);
      // The walk must end here, since RemoveRadio may change the list being walked.
      break;
    }
}

void TGroupBox::ListenToMessage(MessageT message, void* param) {
  // A dying radio button is forgotten by the group, which itself lives on.
  if (message == msg_BroadcasterDied) {
    LRadioGroup::ListenToMessage(message, param);
  } else if (message == msg_ControlClicked) {
    LRadioGroup::ListenToMessage(message, param);
    Refresh();
  }
}

void TGroupBox::CalcAlignRect(Rect& rect) {
  rect = Rect{};
  CalcLocalFrameRect(rect);
  // Without a caption the whole frame is free for children. With one, a frame of 0, 0 to 100, 100
  // leaves left 1, top 21, right 99 and bottom 99.
  if (GetProperty_Caption().Length() == 0) return;
  rect.left = int16_t(rect.left + 1);
  rect.right = int16_t(rect.right - 1);
  rect.bottom = int16_t(rect.bottom - 1);
  rect.top = int16_t(rect.top + 21);
}

void TGroupBox::FinishCreateSelf() {
  LTextGroupBox::FinishCreateSelf();
  // The loop walks a copy, so it does not depend on the box's own list staying unchanged while
  // buttons join.
  std::vector<LPane*> panes = GetSubPanes();
  for (LPane* pane : panes)
    if (auto* radio = dynamic_cast<TRadioButton*>(pane)) AddRadio(radio);
}
