// The one-line text field.
#include "platform/edit_text.h"

#include <algorithm>
#include <cctype>

#include "platform/clipboard.h"
#include "platform/control_drawing.h"
#include "platform/control_tracking.h"
#include "platform/mouse_cursors.h"
#include "platform/fonts.h"
#include "platform/port.h"
#include "platform/quickdraw.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "platform/window.h"

namespace {

// Implements a one-line text field that is both a control and a commander. The text is a string of
// bytes no longer than mMaxChars, with 0 <= mSelStart <= mSelEnd <= its length and mAnchor as the
// end that stays put. Typing, deleting and pasting go through ReplaceSelection, the arrow keys
// through MoveCaret and the mouse through TrackHotSpot; each sets the selection and redraws at
// once. Measure supplies the character edges shared by drawing, hit testing and scrolling. The
// caret is drawn in XOR, so a change of mCaretShown has to go with an XOR or a redraw.
int16_t PinnedMax(int16_t maxChars) { return std::clamp<int16_t>(maxChars, 0, LEditText::kMaxChars); }

// Measuring needs a port: the window's, or a scratch port while the field has none.
LPort& MeasuringPort(LPort* port) {
  // One pixel is enough, as the port is only asked for font metrics and character widths.
  static LPort scratch(1, 1, 32);
  return port != nullptr ? *port : scratch;
}

// Bytes from 128 up count as parts of a word whatever the encoding, so an accented letter does not
// split one.
bool IsWordByte(uint8_t c) { return c >= 128 || std::isalnum(c) != 0; }

}  // namespace

LEditText::LEditText(const SPaneInfo& pane, LCommander* super, const std::string& initialText,
                     ResIDT textTraitsID, MessageT valueMessage, int16_t maxChars,
                     uint8_t attributes, bool password, ClassIDT implementation)
    : LControlPane(pane, SControlInfo{valueMessage, 0, 0, 0}, {}, textTraitsID),
      LCommander(super),
      mMaxChars(PinnedMax(maxChars)),
      mAttributes(attributes),
      mPassword(password),
      mImplementation(implementation) {
  // Text over the limit is cut without a beep, and the caret starts after the last byte.
  mText = initialText.substr(0, size_t(mMaxChars));
  mSelStart = mSelEnd = mAnchor = int16_t(mText.size());
}

LEditText::LEditText(LStream* stream, ClassIDT implementation)
    : LControlPane(stream), LCommander(), mImplementation(implementation) {
  // LControlPane has read its part of the stream by now. The reads here must keep their order: the
  // limit, the attributes, then the password flag.
  mMaxChars = PinnedMax(stream->ReadInt16());
  mAttributes = stream->ReadUInt8();
  mPassword = stream->ReadUInt8() != 0;
  // The control's title from the stream becomes the field's text and is then cleared, so that
  // mText alone holds it.
  mText = mTitle.substr(0, size_t(mMaxChars));
  mTitle.clear();
  mSelStart = mSelEnd = mAnchor = int16_t(mText.size());
}

// --- Text and selection ------------------------------------------------------------------

std::string LEditText::GetDescriptor() const { return mText.substr(0, 255); }

// Replaces the whole text from code. Unlike ReplaceSelection, it cuts what is too long instead of
// refusing it, and does not call UserChangedText.
void LEditText::SetDescriptor(const std::string& text) {
  mText = text.substr(0, size_t(mMaxChars));
  mSelStart = mSelEnd = mAnchor = int16_t(mText.size());
  mScroll = 0;
  RedrawNow();
}

void LEditText::GetSelection(int16_t& start, int16_t& end) const {
  start = mSelStart;
  end = mSelEnd;
}

// Takes the ends in either order and outside the text: with 5 bytes, 9 and 2 become the range 2 to
// 5.
void LEditText::SetSelection(int16_t start, int16_t end) {
  int16_t length = int16_t(mText.size());
  start = std::clamp<int16_t>(start, 0, length);
  end = std::clamp<int16_t>(end, 0, length);
  if (start > end) std::swap(start, end);
  // Set even when the range stays the same, since an earlier backward extension may have left the
  // anchor at the other end.
  mAnchor = start;
  if (start == mSelStart && end == mSelEnd) return;
  mSelStart = start;
  mSelEnd = end;
  mCaretShown = start == end && IsTarget() && IsEnabled();
  mLastBlink = TickCount();
  ScrollToShow(end);
  RedrawNow();
}

// Puts the bytes in place of the selection and leaves the caret after them. It is all or nothing:
// bytes that do not fit are refused as a whole with a beep, and false means that the text is
// unchanged.
bool LEditText::ReplaceSelection(const std::string& bytes) {
  // The limit is tested on the text as it will be: with a limit of 10, 10 bytes present and 3 of
  // them selected, kept is 7 and up to 3 new bytes fit.
  size_t kept = mText.size() - size_t(mSelEnd - mSelStart);
  if (kept + bytes.size() > size_t(mMaxChars)) {
    SysBeep(1);
    return false;
  }
  if (bytes.empty() && mSelStart == mSelEnd) return false;
  mText.replace(size_t(mSelStart), size_t(mSelEnd - mSelStart), bytes);
  mSelStart = mSelEnd = mAnchor = int16_t(mSelStart + int16_t(bytes.size()));
  mCaretShown = IsTarget() && IsEnabled();
  mLastBlink = TickCount();
  ScrollToShow(mSelEnd);
  RedrawNow();
  // Called last, when text, selection and display agree, so that an override sees the finished
  // state.
  UserChangedText();
  return true;
}

std::string LEditText::DisplayBytes() const {
  if (!mPassword) return mText;
  // A bullet in the fonts of Mac Roman, an asterisk in the APL display fonts.
  TextTraitsRecord traits = GetEffectiveTextTraits();
  bool roman = FontRegistry::Encoding(traits.fontNumber) == FontEncoding::MacRoman;
  // One sign for each byte keeps offsets the same in the shown text and in mText.
  return std::string(mText.size(), roman ? char(0xA5) : '*');
}

// --- Measuring ---------------------------------------------------------------------------

void LEditText::Measure(std::vector<int32_t>& edges, int16_t& ascent, int16_t& descent) const {
  StGWorldSaver saver;
  SetPort(&MeasuringPort(GetMacPort()));
  // Locals are destroyed in reverse order, so the text settings are put back while the measuring
  // port is still current, and the former port returns after that.
  StTextState textState;
  UTextTraits::SetPortTextTraits(GetEffectiveTextTraits());
  FontInfo info;
  GetFontInfo(&info);
  ascent = info.ascent;
  descent = info.descent;
  std::string bytes = DisplayBytes();
  // One entry more than there are bytes: edges[i] is the left edge of byte i and the last entry is
  // the full width. Widths of 7, 3 and 8 give 0, 7, 10, 18.
  edges.assign(bytes.size() + 1, 0);
  int32_t x = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    x += CharWidth(uint8_t(bytes[i]));
    edges[i + 1] = x;
  }
}

std::vector<int32_t> LEditText::Advances() const {
  std::vector<int32_t> edges;
  int16_t ascent, descent;
  Measure(edges, ascent, descent);
  return edges;
}

Rect LEditText::GetTextArea() const {
  // The lower bounds keep the rectangle from turning inside out when the frame is smaller than its
  // insets.
  return MakeRect(kTextInset, 1, std::max<int>(kTextInset, int(mFrameSize.width) - kTextInset),
                  std::max<int>(1, int(mFrameSize.height) - 1));
}

int32_t LEditText::OffsetX(int16_t offset) const {
  std::vector<int32_t> edges = Advances();
  offset = std::clamp<int16_t>(offset, 0, int16_t(edges.size() - 1));
  return GetTextArea().left + edges[size_t(offset)] - mScroll;
}

// Moves the point into text coordinates and compares it with the middle of each character. With
// edges 0, 7, 10 the first middle is (0 + 7 + 1) / 2 = 4, so x = 3 gives offset 0 and x = 4 gives
// 1. A point past the last middle gives the text's length.
int16_t LEditText::OffsetAt(Point fieldPt) const {
  std::vector<int32_t> edges = Advances();
  int32_t x = fieldPt.h - GetTextArea().left + mScroll;
  // The boundary nearest the point: past half of a character counts as after it.
  for (size_t i = 0; i + 1 < edges.size(); ++i)
    if (x < (edges[i] + edges[i + 1] + 1) / 2) return int16_t(i);
  return int16_t(edges.size() - 1);
}

Point LEditText::ToField(Point localPt) const {
  Rect frame;
  CalcLocalFrameRect(frame);
  return Point{int16_t(localPt.v - frame.top), int16_t(localPt.h - frame.left)};
}

// Scrolls by the least amount that shows the boundary. With a width of 50, no scroll and a
// boundary at 80, mScroll becomes 80 - 50 + 1 = 31, which puts the boundary on column 49, the last
// one visible. The final clamp allows one column beyond the text.
void LEditText::ScrollToShow(int16_t offset) {
  std::vector<int32_t> edges = Advances();
  Rect area = GetTextArea();
  int32_t width = std::max(1, int(area.right - area.left));
  int32_t x = edges[size_t(std::clamp<int16_t>(offset, 0, int16_t(edges.size() - 1)))];
  int32_t textWidth = edges.back();
  if (x < mScroll)
    mScroll = x;
  else if (x >= mScroll + width)
    mScroll = x - width + 1;
  // No empty room after the text while some of it is scrolled off.
  mScroll = std::clamp(mScroll, 0, std::max(0, textWidth + 1 - width));
}

// --- Drawing -----------------------------------------------------------------------------

bool LEditText::SelectionShows() const {
  const LWindow* window = GetContainingWindow();
  return IsTarget() && IsActive() && IsEnabled() && (window == nullptr || window->IsActive());
}

// Focuses the exposed part of the field and narrows the port's clip to the text area. False means
// that none of it can be seen and the caller should not draw. The clip is not put back here.
bool LEditText::ClipToTextArea() {
  if (!FocusExposed()) return false;
  Rect frame;
  CalcLocalFrameRect(frame);
  Rect area = GetTextArea();
  OffsetRect(area, frame.left, frame.top);
  LPort* port = LPort::GetCurrent();
  port->SetClip(port->GetClip().intersected(qd::LocalToPortRegion(*port, QRegion(ToQRect(area)))));
  return !port->GetClip().isEmpty();
}

void LEditText::DrawSelf() {
  Rect frame;
  if (!CalcLocalFrameRect(frame)) return;
  SStdControlLook look;
  look.enabled = IsEnabled();
  look.focused = SelectionShows();
  DrawStandardControl(EStdControl::EditFrame, frame, look);

  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return;
  StClipRgnState clipState;
  Rect area = GetTextArea();
  OffsetRect(area, frame.left, frame.top);
  // The clip is narrowed and not replaced, so that drawing stays within the part being updated.
  // The frame is drawn before this, as it lies outside the text area.
  port->SetClip(port->GetClip().intersected(qd::LocalToPortRegion(*port, QRegion(ToQRect(area)))));
  std::vector<int32_t> edges;
  int16_t ascent, descent;
  Measure(edges, ascent, descent);
  StTextState textState;
  StColorState colourState;
  TextTraitsRecord traits = GetEffectiveTextTraits();
  UTextTraits::SetPortTextTraits(traits);
  if (!IsEnabled()) TextMode(grayishTextOr);
  // Centres the line: an area from 1 to 21 with ascent 12 and descent 4 has 4 rows to spare, so
  // the baseline is 1 + 2 + 12 = 15. A line taller than the area starts at its top.
  int baseline = area.top + std::max(0, (area.bottom - area.top - ascent - descent) / 2) + ascent;
  // From the first character that shows, so that the pen stays within 16 bits.
  size_t first = size_t(std::upper_bound(edges.begin(), edges.end(), mScroll) - edges.begin());
  // The step back reaches the character that the left edge cuts through: edges 0, 7, 10 and a
  // scroll of 8 give index 2, so drawing starts with character 1, which spans 7 to 10.
  first = first > 0 ? first - 1 : 0;
  std::string bytes = DisplayBytes();
  size_t last = first;
  int32_t right = mScroll + (area.right - area.left);
  while (last < bytes.size() && edges[last] <= right) ++last;
  if (last > first) {
    MoveTo(int16_t(area.left + edges[first] - mScroll), int16_t(baseline));
    DrawText(bytes.data(), int16_t(first), int16_t(last - first));
  }
  if (SelectionShows() && mSelStart < mSelEnd) {
    // Both ends are held to the area, so the values fit a Rect however long the text is, and a
    // selection scrolled out of view leaves from >= to and inverts nothing.
    int32_t from = std::max<int32_t>(area.left + edges[size_t(mSelStart)] - mScroll, area.left);
    int32_t to = std::min<int32_t>(area.left + edges[size_t(mSelEnd)] - mScroll, area.right);
    if (from < to) InvertRect(MakeRect(from, area.top, to, area.bottom));
  }
  // The field has just been painted anew, so a single XOR makes the caret match the flag.
  if (mCaretShown) XorCaret();
}

// Toggles the caret at mSelEnd. A second call restores the pixels only if text, scroll and
// selection are the same as at the first, so code that changes them redraws the field instead.
void LEditText::XorCaret() {
  Rect frame;
  CalcLocalFrameRect(frame);
  std::vector<int32_t> edges;
  int16_t ascent, descent;
  Measure(edges, ascent, descent);
  Rect area = GetTextArea();
  OffsetRect(area, frame.left, frame.top);
  int32_t x = area.left + edges[size_t(mSelEnd)] - mScroll;
  if (mSelEnd > 0) --x;  // on the last column of the character before
  int top = area.top + std::max(0, (area.bottom - area.top - ascent - descent) / 2);
  int bottom = std::min<int>(area.bottom, top + ascent + descent) - 1;
  if (x < area.left || x >= area.right) return;
  StPenState pen;
  PenNormal();
  PenMode(patXor);
  MoveTo(int16_t(x), int16_t(top));
  LineTo(int16_t(x), int16_t(bottom));
}

void LEditText::ShowCaret(bool on) {
  // A repeated request must not reach XorCaret, which would turn the caret to the opposite state.
  if (on == mCaretShown) return;
  mCaretShown = on;
  StGWorldSaver saver;
  if (!ClipToTextArea()) return;
  XorCaret();
}

void LEditText::RedrawNow() {
  // The window draws the field's area now, what lies under it first: the frame's shaded
  // edges are not drawn over themselves.
  if (!IsVisible()) return;
  LWindow* window = GetContainingWindow();
  Rect revealed = CalcRevealedRect();
  if (window == nullptr || EmptyRect(revealed)) return;
  StGWorldSaver saver;
  QRegion area(ToQRect(revealed));
  // What is drawn now is taken off the pending update first, or the same area would be drawn again
  // in a later pass.
  window->RemoveFromUpdateRegion(area);
  window->Draw(&area);
}

void LEditText::ActivateSelf() { Refresh(); }

void LEditText::DeactivateSelf() {
  // No XOR is needed to remove the caret, as the refresh has the field drawn again without it.
  mCaretShown = false;
  Refresh();
}

void LEditText::EnableSelf() { Refresh(); }

void LEditText::DisableSelf() {
  mCaretShown = false;
  Refresh();
}

// --- Target and caret --------------------------------------------------------------------

void LEditText::BeTarget() {
  // Idle time drives the blinking in SpendTime, so it is asked for only while the field is the
  // target.
  StartIdling();
  mLastBlink = TickCount();
  mCaretShown = mSelStart == mSelEnd && IsEnabled();
  RedrawNow();
}

void LEditText::DontBeTarget() {
  StopIdling();
  mCaretShown = false;
  RedrawNow();
}

void LEditText::SpendTime(const EventRecord&) {
  const LWindow* window = GetContainingWindow();
  bool can = IsTarget() && IsEnabled() && IsVisible() && mSelStart == mSelEnd &&
             (window == nullptr || window->IsActive());
  if (!can) {
    // This removes a caret left showing when, for example, the window has gone inactive between
    // two calls.
    ShowCaret(false);
    return;
  }
  uint32_t now = TickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFE to 4 is 6
  // ticks.
  if (now - mLastBlink <= kBlinkTicks) return;
  mLastBlink = now;
  ShowCaret(!mCaretShown);
}

// --- Keys and commands -------------------------------------------------------------------

void LEditText::MoveCaret(int16_t to, bool extend) {
  int16_t length = int16_t(mText.size());
  // The arrow keys pass one less or one more than the current offset without a check and rely on
  // this clamp at either end of the text.
  to = std::clamp<int16_t>(to, 0, length);
  // Extending keeps the anchor, so the range can flip over it: with the anchor at 2, moving to 6
  // selects 2 to 6, and then to 1 selects 1 to 2. Without extending, both ends meet at the new
  // offset.
  int16_t anchor = extend ? mAnchor : to;
  int16_t start = std::min(anchor, to), end = std::max(anchor, to);
  mAnchor = anchor;
  ScrollToShow(to);
  mSelStart = start;
  mSelEnd = end;
  // The caret shows at once after a move, and the blink starts over.
  mCaretShown = start == end && IsTarget() && IsEnabled();
  mLastBlink = TickCount();
  RedrawNow();
}

bool LEditText::HandleKeyPress(const EventRecord& keyEvent) {
  if (!IsEnabled()) return LCommander::HandleKeyPress(keyEvent);
  uint8_t c = keyEvent.CharCode();
  bool shift = (keyEvent.modifiers & (shiftKey | rightShiftKey)) != 0;
  bool command = (keyEvent.modifiers & cmdKey) != 0;
  int16_t length = int16_t(mText.size());
  // The moving end of the selection: the one away from the anchor.
  int16_t active = mAnchor == mSelStart ? mSelEnd : mSelStart;
  switch (c) {
    case char_LeftArrow:
      // A plain arrow on a range only collapses it to that side: with 2 to 5 selected, the left
      // arrow goes to 2 and not to 1.
      if (command)
        MoveCaret(0, shift);
      else if (!shift && mSelStart != mSelEnd)
        MoveCaret(mSelStart, false);
      else
        MoveCaret(int16_t(active - 1), shift);
      return true;
    case char_RightArrow:
      if (command)
        MoveCaret(length, shift);
      else if (!shift && mSelStart != mSelEnd)
        MoveCaret(mSelEnd, false);
      else
        MoveCaret(int16_t(active + 1), shift);
      return true;
    case char_UpArrow:
    case char_Home:
      MoveCaret(0, shift);
      return true;
    case char_DownArrow:
    case char_End:
      MoveCaret(length, shift);
      return true;
    case char_Backspace:
    case char_FwdDelete:
      // With the command key held, the deletion keys also fail the typing test below and so go on
      // to LCommander.
      if (command) break;
      // With no range, the selection is widened over the neighbouring byte, which ReplaceSelection
      // then removes. At the end of the text in that direction the key is used up without effect.
      if (mSelStart == mSelEnd) {
        if (c == char_Backspace && mSelStart > 0)
          --mSelStart;
        else if (c == char_FwdDelete && mSelEnd < length)
          ++mSelEnd;
        else
          return true;
      }
      ReplaceSelection({});
      return true;
    default:
      break;
  }
  // Bytes from 128 up are typed as text. Control codes such as Return and Tab are not inserted but
  // go on to LCommander.
  if (!command && (c >= 32 && c != char_FwdDelete)) {
    ReplaceSelection(std::string(1, char(c)));
    return true;
  }
  return LCommander::HandleKeyPress(keyEvent);
}

bool LEditText::ObeyCommand(CommandT command, void* param) {
  bool selected = mSelStart < mSelEnd;
  switch (command) {
    case cmd_Cut:
    case cmd_Copy:
      // Returning true ends the command here although nothing was copied, so it is not passed on
      // to LCommander.
      if (!selected || mPassword) return true;
      UScrap::SetData(ResType_Text, mText.data() + mSelStart, mSelEnd - mSelStart);
      // Removal comes after the copy, because ReplaceSelection deletes the bytes and collapses the
      // selection.
      if (command == cmd_Cut) ReplaceSelection({});
      return true;
    case cmd_Paste: {
      std::vector<uint8_t> bytes;
      if (UScrap::GetData(ResType_Text, &bytes) <= 0) return true;
      ReplaceSelection(std::string(bytes.begin(), bytes.end()));
      return true;
    }
    case cmd_Clear:
      if (selected) ReplaceSelection({});
      return true;
    case cmd_SelectAll:
      SelectAll();
      mCaretShown = false;
      return true;
    default:
      return LCommander::ObeyCommand(command, param);
  }
}

void LEditText::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                  std::string& name) {
  bool selected = mSelStart < mSelEnd;
  switch (command) {
    case cmd_Cut:
    case cmd_Copy:
      // The password test matches the one in ObeyCommand, so the menu does not offer a cut or copy
      // that would do nothing.
      enabled = selected && !mPassword && IsEnabled();
      return;
    case cmd_Clear:
      enabled = selected && IsEnabled();
      return;
    case cmd_Paste:
      enabled = IsEnabled() && UScrap::HasData(ResType_Text);
      return;
    case cmd_SelectAll:
      enabled = !mText.empty();
      return;
    default:
      LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
  }
}

// --- The mouse ---------------------------------------------------------------------------

int16_t LEditText::WordStart(int16_t offset) const {
  while (offset > 0 && IsWordByte(uint8_t(mText[size_t(offset - 1)]))) --offset;
  return offset;
}

// With WordStart this bounds the run of word bytes around an offset: in "ab cd", offset 4 gives 3
// and 5. Between two bytes that belong to no word both return the offset itself, an empty range.
int16_t LEditText::WordEnd(int16_t offset) const {
  int16_t length = int16_t(mText.size());
  while (offset < length && IsWordByte(uint8_t(mText[size_t(offset)]))) ++offset;
  return offset;
}

void LEditText::ClickSelf(const SMouseDownEvent& mouseDown) {
  // The field becomes the target before the click is handled, because SelectionShows lets only the
  // target display a selection.
  if (!IsTarget()) SwitchTarget(this);
  LControlPane::ClickSelf(mouseDown);
}

bool LEditText::TrackHotSpot(int16_t, Point localPt, int16_t modifiers) {
  bool shift = (modifiers & (shiftKey | rightShiftKey)) != 0;
  // Shift takes precedence over a double click: it extends from the anchor byte by byte.
  bool words = GetClickCount() >= 2 && !shift;
  int16_t at = OffsetAt(ToField(localPt));
  // The fixed end of the selection and, for words, the word clicked.
  int16_t anchorStart = shift ? mAnchor : at;
  int16_t anchorEnd = anchorStart;
  if (words) {
    anchorStart = WordStart(at);
    anchorEnd = WordEnd(at);
  }
  auto select = [&](int16_t to, bool scroll) {
    int16_t start, end;
    if (words) {
      // The clicked word stays selected whichever way the mouse goes: in "ab cd ef", a double
      // click on "cd" holds 3 to 5, and dragging back to offset 1 selects 0 to 5.
      start = std::min(anchorStart, WordStart(to));
      end = std::max(anchorEnd, WordEnd(to));
    } else {
      start = std::min(anchorStart, to);
      end = std::max(anchorStart, to);
    }
    mCaretShown = false;
    mSelStart = start;
    mSelEnd = end;
    // The anchor goes to the side away from the mouse, so that a later Shift with an arrow moves
    // the end last dragged.
    mAnchor = to < anchorStart ? end : start;
    if (scroll) ScrollToShow(to);
    RedrawNow();
  };
  // The first selection does not scroll, so the text stays still under the mouse at the click.
  select(at, false);
  Point local = localPt;
  while (UControlTracking::PollLocal(*this, local)) {
    Point field = ToField(local);
    int16_t to = OffsetAt(field);
    // Past either end, a field that scrolls by itself takes the next character in.
    Rect area = GetTextArea();
    if (mAttributes & editAttr_AutoScroll) {
      // Taking the offset at the edge and going one beyond it brings in a further character at
      // each poll. The result cannot fall below 0, since the offset at the edge is at least the
      // positive one found farther left.
      if (field.h < area.left && to > 0) to = int16_t(OffsetAt(Point{field.v, area.left}) - 1);
      if (field.h >= area.right && to < int16_t(mText.size()))
        to = int16_t(OffsetAt(Point{field.v, int16_t(area.right - 1)}) + 1);
    } else {
      // Without automatic scrolling the point is held inside the area, so a drag selects only up
      // to the text in view.
      field.h = std::clamp<int16_t>(field.h, area.left, int16_t(area.right - 1));
      to = OffsetAt(field);
    }
    int16_t active = mAnchor == mSelStart ? mSelEnd : mSelStart;
    if (to != active) select(to, (mAttributes & editAttr_AutoScroll) != 0);
  }
  // The tracking took the release: it reaches no one else.
  EventRecord release;
  UEventQueue::Take(mUpMask, release);
  mLastBlink = TickCount();
  // The caret stayed hidden during the drag and returns only if the selection ended empty.
  mCaretShown = mSelStart == mSelEnd && IsTarget();
  RedrawNow();
  return true;
}

void LEditText::AdjustMouseSelf(Point, const EventRecord&, QRegion*) {
  SetThemeCursor(IsEnabled() && IsActive() ? kThemeIBeamCursor : kThemeArrowCursor);
}
