// The styled text view's keys, mouse, caret and edit commands: typing and the delete
// keys with their undo records, the arrow and navigation keys with every modifier, clicks
// and drags, the blinking exclusive-or caret, and the standard edit commands.
#include <algorithm>
#include <cstring>

#include "platform/mouse_cursors.h"
#include "platform/mouse_polling.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

namespace {

// Turns key events, clicks, idle time and menu commands into edits and selection changes.
// HandleKeyPress sorts a key into typing, deletion or caret movement; the first two update the
// undo record before the text changes, the last goes to CursorKeyPressed. The selection runs from
// mSelStart to mSelEnd, and mInsertionPoint is the end that stays put while a Shift-arrow or a
// drag moves the other. The caret is drawn by exclusive-or, so mCaretVisible has to match what is
// on the screen: drawing the caret a second time is what erases it.
bool IsSpace(uint8_t c) { return c == ' ' || c == kTab || c == kCR; }

bool IsPageKey(uint8_t code) {
  return code == char_Home || code == char_End || code == char_PageUp || code == char_PageDown;
}

constexpr uint8_t kClearKeyCode = 0x47;

}  // namespace

// --- Keys --------------------------------------------------------------------------------

bool VTextEdit::HandleKeyPress(const EventRecord& event) {
  uint8_t code = event.CharCode();
  EKeyStatus status = UKeyFilters::PrintingCharField(event);
  if (code == char_Tab) status = EKeyStatus::Input;
  // With Command held, whatever is not a cursor key goes up the command chain. Return and Enter
  // are the exception: both are typed as a return, also when the filter would have passed them up.
  if (((event.modifiers & cmdKey) && status != EKeyStatus::TECursor) || status == EKeyStatus::PassUp) {
    if (code == char_Return || code == char_Enter) {
      status = EKeyStatus::Input;
      code = char_Return;
    } else {
      status = EKeyStatus::PassUp;
    }
  }
  const bool editable = (mAttributes & textAttr_Editable) != 0;
  // Both the character and the key code must match, so another key that yields the same character
  // is not taken for Clear.
  const bool clearKey = code == char_Clear && event.KeyCode() == kClearKeyCode;
  // A read-only view gives up typing and both deletions here but keeps the cursor and page keys,
  // so its text can still be scrolled and selected.
  if (!editable && (status == EKeyStatus::Input || status == EKeyStatus::TEDelete ||
                    (status == EKeyStatus::ExtraEdit && code == char_FwdDelete)))
    status = EKeyStatus::PassUp;

  bool handled = true;
  // True while the caret stands right behind the run typed last. With mUndoStart 10 and three
  // characters typed, the caret at 13 joins and a fourth extends the same record; a caret moved to
  // 12 starts a new one.
  const bool joins = mSelStart == mSelEnd && mInsertionPoint == mUndoStart + mUndoInsertCount;
  switch (status) {
    case EKeyStatus::Input: {
      // A disabled view swallows the key: handled stays true, so it does not travel up the chain.
      if (!IsEnabled()) break;
      if (joins) {
        ++mUndoInsertCount;
      } else {
        SaveUndoInfo();
        mUndoInsertCount = 1;
      }
      // Worked out before InsertText changes the length and the selection. With 100 characters of
      // which 4 are selected, one accepted character leaves 97; another length means it was
      // refused.
      const int32_t expected = mTextLength - (mSelEnd - mSelStart) + 1;
      char c = char(code);
      InsertText(&c, 1, mTypingStyle);
      // A refused character (the length limit, a protected range) is not in the record.
      if (mTextLength != expected && mUndoInsertCount > 0) --mUndoInsertCount;
      UserChangedText();
      break;
    }
    case EKeyStatus::TEDelete:
    case EKeyStatus::ExtraEdit:
      if (status == EKeyStatus::ExtraEdit && code != char_FwdDelete) {
        // Home, End and the page keys arrive as ExtraEdit and move the view; Clear is consumed
        // without effect.
        if (!clearKey) CursorKeyPressed(event);
        break;
      }
      if (!IsEnabled()) break;
      // A refused deletion (a protected range) leaves its characters out of the record, as
      // a refused character typed does.
      if (mSelStart != mSelEnd) {
        // The record is taken first, while the selected characters are still in the text. If the
        // deletion is refused, a zero mUndoLength leaves nothing to put back.
        SaveUndoInfo();
        const int32_t length = mTextLength;
        DeleteText(mSelStart, mSelEnd - mSelStart, false);
        if (mTextLength == length) mUndoLength = 0;
      } else {
        const bool backward = status == EKeyStatus::TEDelete;
        if (!joins) SaveUndoInfo();
        // The record must grow before the character is gone, so the mark remembers its earlier
        // state for RetractUndoInfo. At the text's start or end no deletion is tried, and so none
        // counts as refused.
        SUndoMark mark = MarkUndoInfo();
        ExtendUndoInfo(backward);
        const int32_t length = mTextLength;
        bool tried = true;
        if (backward && mInsertionPoint > 0)
          DeleteText(mInsertionPoint - 1, 1, false);
        else if (!backward && mInsertionPoint < mTextLength)
          DeleteText(mInsertionPoint, 1, false);
        else
          tried = false;
        if (tried && mTextLength == length) RetractUndoInfo(mark, backward);
      }
      UserChangedText();
      break;
    case EKeyStatus::TECursor:
      CursorKeyPressed(event);
      break;
    default:
      handled = LCommander::HandleKeyPress(event);
      break;
  }
  if (handled) ObscureCursor();
  return handled;
}

// The start of the word at p, or of the word before when p is at a word's start.
int VTextEdit::WordStartBefore(int p) {
  int start, end;
  FindWord(p, &start, &end);
  // FindWord returns p itself both at a word's start and outside a word, so in either case the
  // search goes back over white space. In "ab cd" with p at 3, q passes the blank to 1 and the
  // result is 0.
  if (p == start && p > 0) {
    int q = p - 1;
    while (q > 0 && IsSpace(mText[size_t(q)])) --q;
    FindWord(q, &start, &end);
  }
  return start;
}

// The end of the word p lies in, or of the next word when p is at a word's end or not in
// a word at all.
int VTextEdit::WordEndAfter(int p) {
  // The end of the first word at or after r (the text end when there is none).
  auto nextWordEnd = [&](int r) {
    for (; r < mTextLength; ++r) {
      int s, e;
      FindWord(r, &s, &e);
      // FindWord gives an empty range at r for a character outside a word, so e > r holds just for
      // a word character.
      if (e > r) return e;
    }
    return mTextLength;
  };
  // The character before p decides, so that a caret at the end of a word goes on to the next one.
  // In "ab cd", p at 2 gives q 1 and end 2; the blank is skipped and the result is 5.
  const int q = p > 0 ? p - 1 : 0;
  int start, end;
  FindWord(q, &start, &end);
  if (end <= q) return nextWordEnd(p);  // the character before p is in no word
  if (end == q + 1 && q + 1 < mTextLength) {
    int r = q + 1;
    while (r < mTextLength && IsSpace(mText[size_t(r)])) ++r;
    return nextWordEnd(r);
  }
  return end;
}

int VTextEdit::PositionAtIdealColumn(int line) {
  // The entry at mLineCount is valid: the layout stores the text length there, which makes it an
  // empty line at the end.
  line = std::clamp(line, 0, mLineCount);
  const int start = mLineStarts[size_t(line)];
  // Stops before the line's last character, which is the return on a line that has one. If a line
  // starts at 10 and the next at 16, the furthest result is 15, however large the ideal column. A
  // tab that jumps past the ideal column ends the walk just behind it.
  const int end = line + 1 < mLineCount ? mLineStarts[size_t(line) + 1] - 1 : mTextLength;
  int q = start, column = 0;
  while (q < end && column < mIdealColumn) column = ColumnAdvance(column, mText[size_t(q++)]);
  return q;
}

// Counts from column 0 at the line's start, without the hanging indent, exactly as
// PositionAtIdealColumn does. The two must agree, or a move up and down again would drift
// sideways.
void VTextEdit::CalculateIdealInsertionColumn() {
  const int p = std::clamp(mInsertionPoint, 0, mTextLength);
  const int start = mLineStarts[size_t(std::min(CharToLineNum(p), mLineCount))];
  int column = 0;
  for (int q = start; q < p; ++q) column = ColumnAdvance(column, mText[size_t(q)]);
  mIdealColumn = column;
}

// The line that Page Up or Page Down brings into view: the lines at the frame's top-left
// and bottom-right corners give the page, less three lines of overlap.
int VTextEdit::PageTarget(bool down) {
  SRect32 f;
  CalcTextArea(f);
  int top, bottom;
  FindCharContainingPoint(SPoint32{f.left, f.top}, top);
  FindCharContainingPoint(SPoint32{f.right - 1, f.bottom - 1}, bottom);
  // A point below the text yields the text length, which after a final return belongs to the empty
  // line past the last one. Stepping back one character counts real lines only.
  if (mTextLength > 0 && bottom >= mTextLength) bottom = mTextLength - 1;
  const int first = CharToLineNum(top), last = CharToLineNum(bottom);
  const int n = last - first + 1;
  if (down) return std::min(n >= 4 ? last + n - 3 : last + n - 1, mLineCount);
  return std::max(n >= 4 ? first - n + 3 : first - n + 1, 0);
}

void VTextEdit::CursorKeyPressed(const EventRecord& event) {
  const uint8_t code = event.CharCode();
  const uint16_t m = event.modifiers;
  const bool command = (m & cmdKey) != 0;
  // Command wins over Option when both are held.
  const bool option = !command && (m & (optionKey | rightOptionKey)) != 0;
  const bool extend = (m & (shiftKey | rightShiftKey)) != 0 && (mAttributes & textAttr_Selectable);
  const int A = mInsertionPoint, S = mSelStart, E = mSelEnd;
  // An unshifted arrow on a selection just collapses it to the insertion point; the move itself
  // needs another key press. The page keys leave the selection alone.
  if (!extend && !IsPageKey(code) && S != E) {
    SetInsertionPoint(A, true);
    return;
  }
  // While extending, both are the end that moves, the one opposite A. For a selection 5 to 9 with
  // A at 9 that is 5; with A at 5 it is 9.
  const int leftP = extend ? (A == E ? S : E) : A;
  const int rightP = extend ? (A == S ? E : S) : A;
  auto caretTo = [&](int t) { SetInsertionPoint(t, true); };
  // A vertical move keeps the ideal column.
  auto caretKeepingColumn = [&](int t) {
    // The column is put back after the call so that a run of vertical moves through short lines
    // returns to the column it began in.
    const int32_t column = mIdealColumn;
    SetInsertionPoint(t, true);
    mIdealColumn = column;
  };
  auto selectKeepingColumn = [&](int from, int to) {
    const int32_t column = mIdealColumn;
    SetSelectionRange(from, to);
    mIdealColumn = column;
  };
  // Selects [from, to) and shows its start (true) or its end.
  auto select = [&](int from, int to, bool showStart) {
    SetSelectionRange(from, to);
    ShowCharPosition(showStart ? mSelStart : mSelEnd);
  };

  switch (code) {
    case char_Home:
      ShowCharPosition(0);
      break;
    case char_End:
      ShowCharPosition(mTextLength);
      break;
    case char_PageUp:
    case char_PageDown:
      ShowCharPosition(mLineStarts[size_t(PageTarget(code == char_PageDown))]);
      break;

    case char_LeftArrow:
      if (command || option) {
        // With the anchor at S, Command-Shift-Left pulls the end back to the line's start but
        // stops at S, which leaves an empty selection rather than crossing the anchor.
        const int T = command ? mLineStarts[size_t(std::min(CharToLineNum(leftP), mLineCount))]
                              : WordStartBefore(leftP);
        if (!extend)
          caretTo(T);
        else if (A == E)
          select(T, A, true);
        else
          select(S, command ? std::max(T, S) : T, false);
      } else if (!extend) {
        if (A > 0) caretTo(A - 1);
      } else if (A == E) {
        select(S - 1, E, true);
      } else {
        select(S, E - 1, false);
      }
      break;

    case char_RightArrow:
      if (command) {
        const int T = CharToLineEnd(rightP);
        if (!extend)
          caretTo(T);
        else if (A == S)
          select(A, T, false);
        else
          select(std::min(T, E), E, true);
      } else if (option) {
        const int T = WordEndAfter(rightP);
        if (!extend)
          caretTo(T);
        else if (A != S)
          select(T, E, true);
        else
          select(A, T, false);
      } else if (!extend) {
        if (A < mTextLength) caretTo(A + 1);
      } else if (A == S) {
        select(S, E + 1, false);
      } else {
        select(S + 1, E, true);
      }
      break;

    case char_UpArrow:
      if (command) {
        if (!extend)
          caretTo(0);
        else
          select(0, A, true);
      } else if (option) {
        const uint8_t* text = mText.data();
        // Steps over a return directly before leftP, so a caret already at a paragraph's start
        // goes to the previous one. In "ab", return, "cd", position 5 goes to 3 and position 3
        // goes to 0.
        int q = leftP - 1;
        if (leftP > 0 && text[leftP - 1] == kCR) --q;
        while (q >= 0 && text[q] != kCR) --q;
        const int T = q + 1;
        if (!extend)
          caretTo(T);
        else if (A == E)
          select(T, A, true);
        else
          select(S, std::max(T, S), false);
      } else {
        int P = A;
        if (extend) {
          // The line to move from is that of the moving end, not of the anchor.
          if (S < A) {
            if (S == 0) break;
            P = S;
          } else if (A < E) {
            P = E;
          }
        }
        const int line = std::min(CharToLineNum(P), mLineCount);
        int T;
        // On the first line there is nowhere higher to go, so the caret goes to the text's start
        // and the ideal column is reset to match.
        if (mLineStarts[size_t(line)] == 0) {
          T = 0;
          mIdealColumn = 0;
        } else {
          T = PositionAtIdealColumn(line - 1);
        }
        if (!extend) {
          caretKeepingColumn(T);
        } else {
          // Built from anchor and target by min and max, so the moving end may cross the anchor
          // and the selection turns round.
          selectKeepingColumn(std::min(A, T), std::max(A, T));
          ShowCharPosition(T);
        }
      }
      break;

    case char_DownArrow:
      if (command) {
        if (!extend)
          caretTo(mTextLength);
        else
          select(A, mTextLength, false);
      } else if (option) {
        const uint8_t* text = mText.data();
        int r = rightP;
        // The mirror of Option-Up: a caret sitting before a return steps past it first, otherwise
        // the search would find that same return again and not move.
        if (r < mTextLength && text[r] == kCR) ++r;
        const void* hit = r < mTextLength ? std::memchr(text + r, kCR, size_t(mTextLength - r)) : nullptr;
        const int T = hit != nullptr ? int(static_cast<const uint8_t*>(hit) - text) : mTextLength;
        if (!extend)
          caretTo(T);
        else if (A == S)
          select(A, T, false);
        else
          select(std::min(T, E), E, true);
      } else {
        int P = A;
        if (extend) {
          if (A < E) {
            if (E == mTextLength) break;
            P = E;
          } else if (S < A) {
            P = S;
          }
        }
        const int line = CharToLineNum(P);
        // Also true for the empty line after a final return, whose number is mLineCount. From the
        // last line the move goes to the text's end.
        if (line >= mLineCount - 1) {
          if (!extend) {
            caretTo(mTextLength);  // the ideal column is taken anew
          } else {
            selectKeepingColumn(std::min(A, mTextLength), mTextLength);
            ShowCharPosition(mTextLength);
          }
          break;
        }
        const int T = PositionAtIdealColumn(line + 1);
        if (!extend) {
          caretKeepingColumn(T);
        } else {
          selectKeepingColumn(std::min(A, T), std::max(A, T));
          ShowCharPosition(T);
        }
      }
      break;

    default:
      break;
  }
  // The caret shows at once after a move instead of at the next blink.
  if (mSelStart == mSelEnd && !mCaretVisible) ToggleInsertionPoint();
}

// --- The caret ---------------------------------------------------------------------------

void VTextEdit::CaretLine(int32_t& x, int32_t& top, int32_t& bottom) {
  // The caret hangs on the character before it. At a break made by word wrap it therefore shows at
  // the end of the upper line, not at the start of the lower.
  const int p = std::clamp(mInsertionPoint, 0, mTextLength);
  SRect32 box;
  if (p == 0) {
    GetCharRectangle(0, box);
    x = box.left;
    top = box.top;
    bottom = box.bottom;
  } else if (mText[size_t(p - 1)] == kCR) {
    // After a return the caret opens the next line, which may be the empty one past the last; its
    // offset is the extra entry that the layout writes at mLineCount.
    const int line = std::min(CharToLineNum(p), mLineCount);
    GetCharRectangle(p - 1, box);
    x = mLeftMargin + mLineOffsets[size_t(line)];
    top = box.bottom;
    bottom = top + GetLineHeight(line);
  } else {
    GetCharRectangle(p - 1, box);
    x = box.right - 1;
    top = box.top;
    bottom = box.bottom;
  }
}

bool VTextEdit::XorCaret() {
  int32_t x, top, bottom;
  CaretLine(x, top, bottom);
  SRect32 frame;
  CalcFrameRect32(frame);
  auto inside = [&](int32_t v) {
    return x >= frame.left && x < frame.right && v >= frame.top && v < frame.bottom;
  };
  // False tells ToggleInsertionPoint that nothing was drawn. A caret with its top or its bottom
  // pixel in the frame still counts; the clip below cuts off the rest.
  if (bottom <= top || (!inside(top) && !inside(bottom - 1))) return false;
  LPort* port = LPort::GetCurrent();
  if (port == nullptr) return false;
  SRect32 area = frame;
  if (mBorderStyle != 0) {
    ++area.left;
    ++area.top;
    --area.right;
    --area.bottom;
  }
  area.right -= VerticalBarWidth();
  area.bottom -= HorizontalBarHeight();
  StClipRgnState clip;
  // Intersected with the present clip, so the caret stays off the border and scroll bars without
  // painting outside what the caller allowed. StClipRgnState restores the clip on return.
  port->SetClip(port->GetClip().intersected(PortRectOf(area, mImageLocation)));
  StPenState pen;
  PenNormal();
  PenMode(patXor);
  Point from, to;
  ImageToLocalPoint(SPoint32{x, top}, from);
  // The one-pixel pen paints its end point too, so the line stops at bottom - 1.
  ImageToLocalPoint(SPoint32{x, bottom - 1}, to);
  MoveTo(from.h, from.v);
  LineTo(to.h, to.v);
  return true;
}

void VTextEdit::ToggleInsertionPoint() {
  if (!(mAttributes & textAttr_Editable)) return;
  // These conditions bar the caret from appearing, not from going: a visible one may still be
  // toggled off after the view has lost the target.
  if (!mCaretVisible && !mShowCaretWhenInactive &&
      !(IsTarget() && IsEnabled() && !mDrawingSuppressed))
    return;
  if (!FocusExposed()) return;
  // The flag flips only when pixels were inverted. Flipping it without drawing would make the next
  // toggle leave a stray caret behind.
  if (XorCaret())
    mCaretVisible = !mCaretVisible;
  else
    mCaretVisible = false;
}

void VTextEdit::HideInsertionPoint() {
  if (mCaretVisible) ToggleInsertionPoint();
  // ToggleInsertionPoint can return early, for instance when the view cannot be focused, so the
  // flag is cleared here in every case.
  mCaretVisible = false;
}

bool VTextEdit::ShowCursorWhenInactive(bool show) {
  // Hidden before the setting changes; the old setting is returned so that a caller can restore
  // it.
  HideInsertionPoint();
  const bool previous = mShowCaretWhenInactive;
  mShowCaretWhenInactive = show;
  return previous;
}

void VTextEdit::SpendTime(const EventRecord&) {
  if (mSelStart != mSelEnd) return;
  const uint32_t now = TickCount();
  // Unsigned subtraction keeps the interval right when the tick counter wraps. The caret changes
  // state after more than 30 ticks, about half a second.
  if (now - mLastBlinkTicks <= 30) return;
  mLastBlinkTicks = now;
  ToggleInsertionPoint();
}

void VTextEdit::BeTarget() { StartIdling(); }

void VTextEdit::DontBeTarget() {
  if (mShowCaretWhenInactive) return;
  StopIdling();
  HideInsertionPoint();
}

void VTextEdit::DeactivateSelf() {
  if (!mShowCaretWhenInactive) {
    StopIdling();
    HideInsertionPoint();
  }
  if (!mHideSelection) {
    HilightSelection(true);
    HilightSelection(false);
  }
}

void VTextEdit::EnableSelf() {
  LView::EnableSelf();
  Refresh();
}

void VTextEdit::DisableSelf() {
  LView::DisableSelf();
  Refresh();
}

// --- The mouse ---------------------------------------------------------------------------

void VTextEdit::ClickSelf(const SMouseDownEvent& mouseDown) {
  if (!IsEnabled() || !(mAttributes & textAttr_Selectable)) return;
  if (!IsTarget()) LCommander::SwitchTarget(this);
  auto positionAt = [&](Point local) {
    SPoint32 image;
    LocalToImagePoint(local, image);
    // Shifting by three pixels makes a click on a character's last three pixels fall behind it.
    // For a character from 10 to 18, a click at 14 gives its own position and one at 15 the next.
    image.h += 3;
    int p;
    FindCharContainingPoint(image, p);
    return p;
  };
  const int p = positionAt(mouseDown.whereLocal);
  const int clicks = GetClickCount();
  if (clicks <= 1) {
    if ((mouseDown.macEvent.modifiers & (shiftKey | rightShiftKey)) != 0) {
      // With 5 to 9 selected, a Shift-click at 3 gives 3 to 9, one at 12 gives 5 to 12, and one at
      // 7 shortens the selection to 5 to 7.
      if (p < mSelStart)
        SetSelectionRange(p, mSelEnd);
      else
        SetSelectionRange(mSelStart, p);
    } else {
      SetInsertionPoint(p, true);
    }
  } else if (clicks == 2) {
    int start, end;
    FindWord(p, &start, &end);
    SetSelectionRange(std::min(start, mSelStart), std::max(end, mSelEnd));
  } else {
    const int line = std::min(CharToLineNum(p), mLineCount);
    // Ends at the next line's start, so the selection takes in the line's return.
    const int end = line + 1 < mLineCount ? mLineStarts[size_t(line) + 1] : mTextLength;
    SetSelectionRange(mLineStarts[size_t(line)], end);
  }

  // The drag: the selection follows the mouse from the anchor, scrolling as it leaves.
  LWindow* window = GetContainingWindow();
  Point global;
  // Until the mouse reaches another position nothing is reselected, which keeps a double-clicked
  // word or a triple-clicked line whole when the hand is still.
  int last = p;
  while (UMousePolling::Poll(global, window)) {
    Point local = global;
    // Converted afresh on each pass, because ShowCharPosition may have scrolled the image under a
    // mouse that did not move.
    GlobalToPortPoint(local);
    PortToLocalPoint(local);
    const int q = positionAt(local);
    if (q == last) continue;
    last = q;
    ShowCharPosition(q);
    const int anchor = mInsertionPoint;
    SetSelectionRange(std::min(anchor, q), std::max(anchor, q));
  }
}

void VTextEdit::AdjustMouseSelf(Point, const EventRecord&, QRegion*) {
  const bool text = (mAttributes & textAttr_Selectable) && IsEnabled() && IsActive();
  SetThemeCursor(text ? kThemeIBeamCursor : kThemeArrowCursor);
}

// --- Commands ----------------------------------------------------------------------------

bool VTextEdit::ObeyCommand(CommandT command, void* param) {
  switch (command) {
    case cmd_Undo:
      if (!mUndoEnabled) return false;
      Undo();
      return true;
    case cmd_Cut:
      CutToClipboard();
      return true;
    case cmd_Copy:
      CopyToClipboard();
      return true;
    case cmd_Paste:
      PasteFromClipboard();
      return true;
    case cmd_Clear:
      ClearSelection();
      return true;
    case cmd_SelectAll:
      SelectAll();
      return true;
    default:
      return LCommander::ObeyCommand(command, param);
  }
}

void VTextEdit::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                  std::string& name) {
  const bool shown = IsVisible();
  const bool editable = IsEnabled() && shown && (mAttributes & textAttr_Editable);
  const bool selection = mSelStart < mSelEnd;
  switch (command) {
    case cmd_Undo:
      if (!mUndoEnabled) {
        LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
        break;
      }
      // The record is worth undoing if it holds removed characters or typed ones; refused edits
      // have been taken out of both counts.
      enabled = editable && (mUndoLength != 0 || mUndoInsertCount != 0);
      break;
    case cmd_Cut:
    case cmd_Clear:
      enabled = editable && selection;
      break;
    case cmd_Copy:
      // Needs neither an editable nor an enabled view: read-only text can be copied.
      enabled = shown && selection;
      break;
    case cmd_Paste:
      enabled = PasteFromClipboardPossible();
      break;
    case cmd_SelectAll:
      enabled = (mAttributes & textAttr_Selectable) && shown && mTextLength >= 1;
      break;
    default:
      LCommander::FindCommandStatus(command, enabled, usesMark, mark, name);
      break;
  }
  usesMark = false;
}
