// The rich-edit control: properties, attribute objects, change hooks, pagination and
// printing.
#include "widgets/text/rich_edit.h"

#include <algorithm>
#include <memory>

#include "platform/printing.h"
#include "platform/stream.h"
#include "widgets/controls/form.h"
#include "widgets/controls/screen.h"
#include "widgets/controls/table_controls.h"
#include "widgets/core/framework_exception.h"

// --- Attributes of the selected characters ------------------------------------------------

int TRichEditAttributes::AttributePosition() const {
  // The last selected character, or the one at the caret when nothing is selected.
  return mEdit->mSelEnd > mEdit->mSelStart ? mEdit->mSelEnd - 1 : mEdit->mSelStart;
}

// A selection with mixed colours reports the one at AttributePosition alone, while the setter
// colours the whole selection.
TColor TRichEditAttributes::GetProperty_TAColor() {
  return TColor(mEdit->GetTextColour(AttributePosition()));
}

TColor TRichEditAttributes::SetProperty_TAColor(TColor colour) {
  mEdit->SetTextColour(mEdit->mSelStart, mEdit->mSelEnd - mEdit->mSelStart, colour);
  return colour;
}

int32_t TRichEditAttributes::GetProperty_TAStyle() {
  return mEdit->GetTextStyle(AttributePosition());
}

int32_t TRichEditAttributes::SetProperty_TAStyle(int32_t style) {
  mEdit->SetTextStyle(mEdit->mSelStart, mEdit->mSelEnd - mEdit->mSelStart, style);
  return style;
}

void TRichEditAttributes::Assign(TFont* font) {
  if (font == nullptr) return;
  // Four attribute changes would each redraw, so drawing is off until they are done. If the caller
  // had already turned it off it stays off, and the refresh is left to that caller.
  const bool drawing = mEdit->SetRedraw(false);
  const int start = mEdit->mSelStart;
  const int count = mEdit->mSelEnd - mEdit->mSelStart;
  const ControlFontStyleRec& rec = font->FontStyleRecord();
  mEdit->SetTextFontNumber(start, count, rec.font);
  mEdit->SetTextFontPointSize(start, count, rec.size);
  mEdit->SetTextStyle(start, count, rec.style);
  mEdit->SetTextColour(start, count, ConvertToWindowsColour(rec.foreColor));
  mEdit->SetRedraw(drawing);
  if (drawing) {
    mEdit->Refresh();
    mEdit->ShowCharPosition(mEdit->mSelEnd);
  }
}

void TRichEditAttributes::GetSelectionEndStyle(int16_t& font, int16_t& size, int16_t& style,
                                               RGBColor& colour) const {
  // Unlike AttributePosition, this takes the character before the selection's end even with only a
  // caret: at 5 it reads character 4, where AttributePosition gives 5. At the very start it reads
  // position 0.
  int pos = mEdit->mSelEnd > 0 ? mEdit->mSelEnd - 1 : 0;
  font = int16_t(mEdit->GetTextFontNumber(pos));
  size = int16_t(mEdit->GetTextFontPointSize(pos));
  style = int16_t(mEdit->GetTextStyle(pos));
  colour = ConvertToMacColour(TColor(mEdit->GetTextColour(pos)));
}

// --- Construction -------------------------------------------------------------------------

TRichEdit::TRichEdit(TComponent* owner) : VTextEdit(owner) {
  InitRichEdit();
  SetProperty_BorderStyle(1);
  SetFrameBinding(SBooleanRect{true, true, false, false});
  SetMargins(2, 2, 0, 0);
}

// Border, frame binding and margins are not set here, unlike in the constructor that takes an
// owner.
TRichEdit::TRichEdit(LStream* stream) : VTextEdit(stream) { InitRichEdit(); }

TRichEdit::~TRichEdit() = default;

void TRichEdit::InitRichEdit() {
  // Both pointers lead to members of this control, so they live exactly as long as it does and
  // must not be deleted.
  Paragraph = &mParagraphAttributes;
  SelAttributes = &mTextAttributes;
  mProtected = false;
  // The font shows the size of the text's first style; the text is not told.
  mFont.GetFontStyle()->size = int16_t(GetTextFontPointSize(0));
  WantTabs = false;
}

// --- Properties ---------------------------------------------------------------------------

int32_t TRichEdit::GetProperty_SelStart() { return mSelStart; }

int32_t TRichEdit::SetProperty_SelStart(int32_t start) {
  // A negative start means the end of the text, and that position is what is returned. The
  // selection collapses to a caret, so SelStart has to be set before SelLength: 3 and then 4
  // selects 3 to 7.
  if (start < 0) start = mTextLength;
  SetSelectionRange(start, start);
  return start;
}

int32_t TRichEdit::GetProperty_SelLength() { return mSelEnd - mSelStart; }

int32_t TRichEdit::SetProperty_SelLength(int32_t length) {
  if (length < 0) {
    SetSelectionRange(mSelStart, mTextLength);
    return mTextLength - mSelStart;
  }
  // Added in 64 bits, so a very large length stops at the largest int and does not wrap to a
  // negative end. The result is the length asked for, not the one selected.
  SetSelectionRange(mSelStart, int32_t(std::min<int64_t>(int64_t(mSelStart) + length, INT32_MAX)));
  return length;
}

AnsiString const& TRichEdit::GetProperty_SelText() {
  // The result refers to a member that the next call overwrites, so a caller that needs the text
  // for longer must copy it. GetProperty_Text works the same way with its own member.
  mSelectedText = AnsiString(reinterpret_cast<const char*>(mText.data()) + mSelStart,
                             mSelEnd - mSelStart);
  return mSelectedText;
}

AnsiString const& TRichEdit::SetProperty_SelText(AnsiString const& text) {
  InsertText(const_cast<char*>(text.c_str()), text.Length(), -1);
  return text;
}

char const* TRichEdit::GetProperty_Text_cstr() { return GetPointerToText(); }

AnsiString const& TRichEdit::GetProperty_Text() {
  mWholeText = AnsiString(reinterpret_cast<const char*>(mText.data()), mTextLength);
  return mWholeText;
}

AnsiString const& TRichEdit::SetProperty_Text(AnsiString const& text) {
  Refresh();
  // Selecting everything first makes the insertion replace the whole text. Code that loads text,
  // such as the grid's StartTextEdit, clears Modified afterwards.
  SelectAll();
  InsertText(const_cast<char*>(text.c_str()), text.Length(), -1);
  return text;
}

bool TRichEdit::GetProperty_ReadOnly() { return !HasAttribute(textAttr_Editable); }

bool TRichEdit::SetProperty_ReadOnly(bool readOnly) {
  // The property is the opposite of the stored attribute, here and in the getter.
  SetAttribute(textAttr_Editable, !readOnly);
  return readOnly;
}

int32_t TRichEdit::GetProperty_MaxLength() { return mMaxLength; }
// Only the limit is stored; text that is already longer is not cut here.
int32_t TRichEdit::SetProperty_MaxLength(int32_t length) { return mMaxLength = length; }
bool TRichEdit::GetProperty_Modified() { return mModified; }
bool TRichEdit::SetProperty_Modified(bool modified) { return mModified = modified; }

bool TRichEdit::GetProperty_WordWrap() { return HasAttribute(textAttr_WordWrap); }

bool TRichEdit::SetProperty_WordWrap(bool wrap) {
  // An unchanged value returns early and so keeps the scroll position. A real change goes back to
  // the top left before the lines are laid out again, since old offsets mean nothing in the new
  // layout.
  if (wrap != HasAttribute(textAttr_WordWrap)) {
    SetAttribute(textAttr_WordWrap, wrap);
    ScrollImageTo(0, 0, false);
    RecalculateText(false, 0);
    Refresh();
  }
  return wrap;
}

bool TRichEdit::GetProperty_HideSelection() { return !mHideSelection; }

bool TRichEdit::SetProperty_HideSelection(bool hide) {
  // The field holds the opposite of the property: setting true stores false. Go through these
  // accessors or allow for the inversion.
  if (mHideSelection != !hide) {
    mHideSelection = !hide;
    Refresh();
  }
  return hide;
}

int32_t TRichEdit::GetProperty_Alignment() { return mParagraphFormats[0].alignment; }

int32_t TRichEdit::SetProperty_Alignment(int32_t alignment) {
  // Each paragraph format is changed, whatever is selected, while the getter reads just the first.
  // PAAlignment is the one that follows the selection.
  for (int i = 0; i < mParagraphFormatCount; ++i)
    mParagraphFormats[size_t(i)].alignment = int16_t(alignment);
  RecalculateText(false, 0);
  RedrawTextRange(0, mTextLength, true);
  return alignment;
}

bool TRichEdit::GetProperty_CanUndo() { return mUndoLength != 0 || mUndoInsertCount != 0; }

int32_t TRichEdit::GetProperty_BorderStyle() { return mBorderStyle; }

int32_t TRichEdit::SetProperty_BorderStyle(int32_t style) {
  // Any non-zero style counts as 1, so d is 1, 0 or -1: going from 0 to style 5 moves the bars by
  // 1, and a later change to 3 does nothing.
  const int32_t wanted = style != 0 ? 1 : 0;
  const int32_t d = wanted - mBorderStyle;
  if (d == 0) return mBorderStyle;
  // The bars sit inside the border, as a list's do: they move in or out with it.
  MoveScrollBarsForBorder(*this, d);
  mBorderStyle = wanted;
  Refresh();
  return mBorderStyle;
}

int32_t TRichEdit::SetParagraphs(void (VTextEdit::*set)(int, int, int), int32_t v) {
  (this->*set)(mSelStart, mSelEnd - mSelStart, v);
  return v;
}

// This and the four setters after it hand their engine method to SetParagraphs, which applies it
// to the selected range and returns the value.
int32_t TRichEdit::SetProperty_PAAlignment(int32_t v) {
  return SetParagraphs(&VTextEdit::SetParagraphAlignment, v);
}
int32_t TRichEdit::SetProperty_PAFirstIndent(int32_t v) {
  return SetParagraphs(&VTextEdit::SetParagraphFirstIndent, v);
}
int32_t TRichEdit::SetProperty_PALeftIndent(int32_t v) {
  return SetParagraphs(&VTextEdit::SetParagraphLeftIndent, v);
}
int32_t TRichEdit::SetProperty_PARightIndent(int32_t v) {
  return SetParagraphs(&VTextEdit::SetParagraphRightIndent, v);
}
TNumberingStyle TRichEdit::SetProperty_PANumbering(TNumberingStyle v) {
  return SetParagraphs(&VTextEdit::SetParagraphNumberingStyle, v);
}

// --- Fonts and focus ----------------------------------------------------------------------

void TRichEdit::FontChanged() {
  TextTraitsRecord traits;
  mFont.MakeTextTraitsRecord(traits);
  // The whole text takes the font, so attributes given to single stretches are replaced. The three
  // methods below change one attribute each, also over the whole text.
  SetAllTextToFont(traits);
}

void TRichEdit::FontSizeChanged() {
  SetTextFontPointSize(0, mTextLength, mFont.FontStyleRecord().size);
}

void TRichEdit::FontStyleChanged() {
  SetTextStyle(0, mTextLength, mFont.FontStyleRecord().style);
  Refresh();
}

void TRichEdit::FontColourChanged() {
  SetTextColour(0, mTextLength, ConvertToWindowsColour(mFont.FontStyleRecord().foreColor));
}

void TRichEdit::SetFocus() {
  LCommander* super = GetSuperCommander();
  // The search climbs to the nearest form. If that form is on duty the focus moves at once;
  // otherwise the control is left as its latent sub, to become the target when the form comes on
  // duty.
  for (LCommander* c = super; c != nullptr; c = c->GetSuperCommander()) {
    if (auto* form = dynamic_cast<TForm*>(c)) {
      if (form->IsOnDuty()) {
        TComponent::SetActiveControl(this);
        LCommander::SwitchTarget(this);
      } else {
        form->SetLatentSub(this);
      }
      return;
    }
  }
  // Without a form above, the control waits as the latent sub of its direct commander.
  if (super != nullptr) super->SetLatentSub(this);
}

// --- Change hooks -------------------------------------------------------------------------

void TRichEdit::ContentsAboutToChange(int start, int count, bool& allow) {
  // Unprotected text allows the change without raising the event. For protected text the answer
  // starts as false and the handler may turn it to true; it receives the end of the range, not the
  // count.
  allow = !mProtected;
  if (mProtected && OnProtectedChange)
    OnProtectedChange(static_cast<TComponent*>(this), start, start + count, allow);
}

void TRichEdit::ContentsChanged() {
  // Set before the event, so a handler sees the text as modified and may clear the flag itself.
  mModified = true;
  OnChange(static_cast<TComponent*>(this));
}

// Only changes of the characters mark the text modified; moving the selection does not.
void TRichEdit::SelectionChanged() { OnSelectionChange(static_cast<TComponent*>(this)); }

void TRichEdit::CharacterCountLimitReached() { OnLimitReached(static_cast<TComponent*>(this)); }

void TRichEdit::AdjustMouseSelf(Point portPt, const EventRecord& event, QRegion* mouseRgn) {
  // A cursor set for the whole screen wins over the text's own.
  if (Screen != nullptr && Screen->GetProperty_Cursor() != crDefault) return;
  VTextEdit::AdjustMouseSelf(portPt, event, mouseRgn);
}

void TRichEdit::Draw(const QRegion* region) {
  VTextEdit::Draw(region);
  // Called after the text is drawn, so whatever it paints lies on top.
  EvtPaint();
}

// --- Pagination ---------------------------------------------------------------------------

void TRichEdit::CountPanels(uint32_t& horizontal, uint32_t& vertical) {
  SDimension16 frame;
  GetFrameSize(frame);
  SDimension32 image;
  GetImageSize(image);
  // Rounded up: an image 1000 wide in a frame of 400 needs 999 / 400 + 1 = 3 panels. An empty
  // image still counts as one.
  horizontal = 1;
  if (image.width > 0 && frame.width > 0)
    horizontal = uint32_t((image.width - 1) / frame.width + 1);
  vertical = 1;
  int64_t onPage = 0;
  for (int line = 0; line < mLineCount; ++line) {
    const int64_t height = GetLineHeight(line);
    // Pages break between lines, never through one. With a frame of 100, a margin of 2 and lines
    // of 15, six lines fit and the seventh would reach 107, so 13 lines take 3 pages. The test on
    // onPage gives a line taller than the frame a page to itself without an empty one before it.
    if (onPage >= 1 && onPage + height + mTopMargin > frame.height) {
      ++vertical;
      onPage = 0;
    }
    onPage += height;
  }
}

int64_t TRichEdit::PageTop(uint32_t page) {
  if (page <= 1) return 0;
  SDimension16 frame;
  GetFrameSize(frame);
  uint32_t current = 1;
  int64_t onPage = 0, before = 0;
  for (int line = 0; line < mLineCount; ++line) {
    const int64_t height = GetLineHeight(line);
    // This must stay the same rule as in CountPanels, or pages would start at lines other than
    // those counted. In the example there, page 2 starts at 90, page 3 at 180, and page 4 gives
    // -1.
    if (onPage >= 1 && onPage + height + mTopMargin > frame.height) {
      before += onPage;
      onPage = 0;
      if (++current == page) return before;
    }
    onPage += height;
  }
  return -1;
}

bool TRichEdit::ScrollToPanel(const PanelSpec& panel) {
  const int64_t top = PageTop(panel.vertIndex);
  // A page past the end is refused before anything scrolls.
  if (top < 0) return false;
  SDimension16 frame;
  GetFrameSize(frame);
  // Panels count from 1, so the first starts at 0 and the second one frame width to the right.
  const int64_t left = int64_t(frame.width) * (int64_t(panel.horizIndex) - 1);
  ScrollImageTo(int32_t(left), int32_t(std::min<int64_t>(top, INT32_MAX)), false);
  return true;
}

// --- Printing -----------------------------------------------------------------------------

void TRichEdit::Print(AnsiString) {
  std::unique_ptr<LPrintout> printout(LPrintout::CreatePrintout(kStandardPrintoutID));
  if (!printout) throw LException(kNilPointerError, "printout 1012");
  StPrintSession session(gPrintSpec);
  printout->SetPrintSpec(session);
  for (PaneIDT id : {PaneIDT(101), PaneIDT(102)}) {
    LPane* pane = printout->FindPaneByID(id);
    // The checks that throw come before this control is touched, so a failure up to here needs no
    // restoring.
    if (pane == nullptr) throw LException(kNilPointerError, "printout pane");
    pane->Hide();
  }
  auto* holder = dynamic_cast<LPlaceHolder*>(printout->FindPaneByID(100));
  if (holder == nullptr) throw LException(kNilPointerError, "printout place-holder 100");
  Rect page, paper;
  GetPrintPageRect(gPrintSpec, page);
  GetPrintPaperRect(gPrintSpec, paper);
  // The place-holder is set relative to the paper's corner: with the paper's left at -18 and the
  // page's at 0 it goes to 18.
  holder->PlaceInSuperFrameAt(page.left - paper.left, page.top - paper.top, false);
  holder->ResizeFrameTo(page.Width(), page.Height(), false);

  LScrollBar* hidden[2] = {nullptr, nullptr};
  // Only bars that show now are remembered, so that restoring does not bring up one that was
  // already hidden.
  if (ShowsVertBar() && GetVertBar()->IsVisible()) hidden[0] = GetVertBar();
  if (ShowsHorizBar() && GetHorizBar()->IsVisible()) hidden[1] = GetHorizBar();
  for (LScrollBar* bar : hidden)
    if (bar != nullptr) bar->Hide();
  SPoint32 scrolled;
  GetScrollPosition(scrolled);
  const int selStart = mSelStart, selEnd = mSelEnd;
  // No highlight and no caret on paper.
  SetSelectionRange(selStart, selStart);
  HideInsertionPoint();
  mPrinting = true;
  // The control itself is lent to the printout and takes the page's size, which is the frame that
  // CountPanels and PageTop measure against.
  holder->InstallOccupant(this);
  auto restore = [&] {
    mPrinting = false;
    // The control leaves the printout before its scroll position and selection are put back, so
    // they apply to its place on screen. This also has to happen while the printout still exists.
    holder->RemoveOccupant();
    for (LScrollBar* bar : hidden)
      if (bar != nullptr) bar->Show();
    ScrollImageTo(scrolled.h, scrolled.v, false);
    SetSelectionRange(selStart, selEnd);
    Refresh();
  };
  try {
    printout->DoPrintJob();
  } catch (...) {
    // A failed job puts the control back in the same way before the exception goes on to the
    // caller.
    restore();
    throw;
  }
  restore();
}
