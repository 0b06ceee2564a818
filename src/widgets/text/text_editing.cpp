// The styled text view's changes: inserting and deleting characters, the selection, the
// text buffers, drawing and layout switched off for a batch, and the editable area.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/ticks.h"
#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

// --- Changing the text -------------------------------------------------------------------
// Insertion and deletion are the only code that changes the characters: they keep the
// style indices, the paragraph index, the line table, the selection and the view in step.

void VTextEdit::InsertText(char* text, int count, int style) {
  bool allow = true;
  ContentsAboutToChange(mSelStart, mSelEnd - mSelStart, allow);
  if (!allow) return;
  bool deleted = false;
  if (mSelStart < mSelEnd) {
    DeleteText(mSelStart, mSelEnd - mSelStart, true);
    deleted = true;
  }
  const uint8_t* in = reinterpret_cast<const uint8_t*>(text);
  if (in == nullptr || count < 0) count = 0;
  int n = count;
  int breaks = 0;
  for (int i = 0; i < count; ++i) {
    if (in[i] == kCR && i + 1 < count && in[i + 1] == kLF) {
      --n;
      ++breaks;
      ++i;
    } else if (in[i] == kCR || in[i] == kLF) {
      ++breaks;
    }
  }
  if (n == 0) {
    if (deleted) ContentsChanged();
    return;
  }
  if (mMaxLength != 0 && int64_t(mMaxLength) < int64_t(mTextLength) + n) {
    CharacterCountLimitReached();
    return;
  }
  HideInsertionPoint();
  // Room first, for the characters and for the paragraph index, so that a failure leaves
  // the model as it was.
  int64_t need = int64_t(mTextLength) + n + 1;
  if (need > mTextCapacity) {
    if (need > kMaxTextCapacity) {
      SysBeep(1);
      return;
    }
    int64_t capacity = std::min<int64_t>(int64_t(mTextCapacity) + n + 10000, kMaxTextCapacity);
    // The arrays take the new size in place; their memory grows by half at a time, so
    // that a text growing in steps of 10000 is not copied whole at every step.
    auto room = [&](auto& array) {
      if (size_t(capacity) <= array.capacity()) return;
      size_t more = std::max(size_t(capacity), array.capacity() + array.capacity() / 2);
      try {
        array.reserve(more);
      } catch (const std::bad_alloc&) {
        array.reserve(size_t(capacity));
      }
    };
    try {
      room(mText);
      room(mStyleIndex);
      mText.resize(size_t(capacity), 0);
      mStyleIndex.resize(size_t(capacity), 0);
    } catch (const std::bad_alloc&) {
      SysBeep(1);
      return;
    }
    mTextCapacity = int32_t(capacity);
  }
  if (breaks > 0 && int64_t(mParagraphBreakCount) + breaks >= mParagraphIndexCapacity) {
    int64_t capacity = int64_t(mParagraphIndexCapacity) + breaks + 100;
    try {
      mParagraphIndex.resize(size_t(capacity));
    } catch (const std::bad_alloc&) {
      SysBeep(1);
      return;
    }
    mParagraphIndexCapacity = int32_t(capacity);
  }

  int p = mInsertionPoint;
  int oldLength = mTextLength;
  const int oldLines = mLineCount;
  int paragraph = breaks > 0 ? BreaksBefore(p) : -1;
  std::memmove(&mText[size_t(p + n)], &mText[size_t(p)], size_t(mTextLength - p));
  std::memmove(&mStyleIndex[size_t(p + n)], &mStyleIndex[size_t(p)],
               size_t(mTextLength - p) * sizeof(uint16_t));
  if (style < 0 || style >= mStyleCount) style = mTypingStyle;
  int at = p;
  for (int i = 0; i < count; ++i) {
    uint8_t c = in[i];
    if (c == kCR || c == kLF) {
      if (c == kCR && i + 1 < count && in[i + 1] == kLF) ++i;
      c = kCR;
    }
    mText[size_t(at)] = c;
    mStyleIndex[size_t(at)] = uint16_t(style);
    ++at;
  }
  mTextLength += n;
  mModified = true;
  if (mBreakCachePos > p) {
    mBreakCachePos += n;
    mBreakCacheCount += breaks;
  }
  if (breaks > 0) {
    uint16_t* index = mParagraphIndex.data();
    std::memmove(index + paragraph + breaks, index + paragraph,
                 size_t(mParagraphBreakCount - paragraph + 1) * sizeof(uint16_t));
    for (int i = paragraph + 1; i < paragraph + breaks; ++i) index[i] = index[paragraph];
    mParagraphBreakCount += breaks;
  }
  if (p == oldLength) {
    RecalculateText(true, p);
  } else {
    if (paragraph >= 0) {  // already counted: the breaks before p are as they were
      mAnchorPos = p;
      mAnchorBreaks = paragraph;
    }
    RecalculateAfterEdit(p, 0, n);
    mAnchorBreaks = -1;
  }
  SetInsertionPoint(p + n, false);
  RedrawAfterChange(p, oldLines);
  ContentsChanged();
}

void VTextEdit::DeleteText(int start, int count, bool internal) {
  if (start < 0 || start >= mTextLength) return;
  count = std::min(count, mTextLength - start);
  if (count <= 0) return;
  if (!internal) {
    bool allow = true;
    ContentsAboutToChange(start, count, allow);
    if (!allow) return;
  }
  HideInsertionPoint();
  int breaks = int(std::count(mText.begin() + start, mText.begin() + start + count, kCR));
  if (mBreakCachePos > start) {
    if (mBreakCachePos >= start + count) {
      mBreakCachePos -= count;
      mBreakCacheCount -= breaks;
    } else {
      mBreakCacheCount -= int(std::count(mText.begin() + start, mText.begin() + mBreakCachePos, kCR));
      mBreakCachePos = start;
    }
  }
  std::memmove(&mText[size_t(start)], &mText[size_t(start + count)],
               size_t(mTextLength - start - count));
  std::memmove(&mStyleIndex[size_t(start)], &mStyleIndex[size_t(start + count)],
               size_t(mTextLength - start - count) * sizeof(uint16_t));
  mTextLength -= count;
  mModified = true;
  bool formatsJoined = false;
  if (breaks > 0) {
    const int oldBreaks = mParagraphBreakCount;
    mParagraphBreakCount -= breaks;
    int paragraph = BreaksBefore(start);
    const bool inside = start > 0 && mText[size_t(start - 1)] != kCR;
    if (inside) ++paragraph;
    uint16_t* index = mParagraphIndex.data();
    // Joined inside a paragraph, the rest of the last paragraph touched takes another
    // format: its lines are laid out again too.
    if (inside && index[paragraph - 1] != index[paragraph + breaks - 1])
      formatsJoined = true;
    int tail = oldBreaks + 1 - (paragraph + breaks);
    if (tail > 0)
      std::memmove(index + paragraph, index + paragraph + breaks, size_t(tail) * sizeof(uint16_t));
  }
  // The caret as it was. An empty selection moved below takes the caret with it (once);
  // a range that survives keeps the caret hidden behind it, moved with the text.
  const int caret = mInsertionPoint;
  bool previous = mDrawingSuppressed;
  mDrawingSuppressed = true;
  if (mSelStart < start) {
    if (start < mSelEnd) SetSelectionRange(mSelStart, start);
  } else if (mSelStart < start + count) {
    SetSelectionRange(start, mSelEnd - count);
  } else {
    SetSelectionRange(mSelStart - count, mSelEnd - count);
  }
  mDrawingSuppressed = previous;
  const int oldLines = mLineCount;
  if (formatsJoined)
    RecalculateText(false, 0);
  else
    RecalculateAfterEdit(start, count, 0);
  RedrawAfterChange(start, oldLines);
  if (mSelStart < mSelEnd) {
    if (caret >= start + count)
      mInsertionPoint = caret - count;
    else if (start < caret)
      mInsertionPoint = start;
  }
  ShowCharPosition(mInsertionPoint);
  if (!internal) ContentsChanged();
}

void VTextEdit::SetInsertionPoint(int position, bool takeStyle) {
  HideInsertionPoint();
  position = std::clamp(position, 0, mTextLength);
  if (mSelStart < mSelEnd) {
    // Drawing the old selection's characters again takes their highlight away.
    const int oldStart = mSelStart, oldEnd = mSelEnd;
    mSelStart = mSelEnd = position;
    RedrawTextRange(oldStart, oldEnd - oldStart, oldEnd >= mTextLength);
  } else {
    mSelStart = mSelEnd = position;
  }
  mInsertionPoint = position;
  if (takeStyle && mTextLength > 0) {
    if (position == 0 || (mText[size_t(position - 1)] == kCR && position < mTextLength))
      mTypingStyle = mStyleIndex[size_t(position)];
    else
      mTypingStyle = mStyleIndex[size_t(position - 1)];
  }
  ShowCharPosition(mInsertionPoint);
  if (!mRecalcSuppressed) CalculateIdealInsertionColumn();
  SelectionChanged();
}

void VTextEdit::SetSelectionRange(int start, int end) {
  start = std::clamp(start, 0, mTextLength);
  end = end < start ? start : std::min(end, mTextLength);
  HideInsertionPoint();
  const int oldStart = mSelStart, oldEnd = mSelEnd;
  if (!mDrawingSuppressed) {
    // The highlight is an inversion: only what differs is toggled.
    const bool active = IsActive();
    if (oldStart < end && start < oldEnd) {
      if (oldStart != start)
        HilightCharRange(active, std::min(oldStart, start), std::max(oldStart, start));
      if (oldEnd != end) HilightCharRange(active, std::min(oldEnd, end), std::max(oldEnd, end));
    } else {
      HilightCharRange(active, oldStart, oldEnd);
      HilightCharRange(active, start, end);
    }
  }
  mSelStart = start;
  mSelEnd = end;
  if (start == end) {
    SetInsertionPoint(end, false);  // which reports the move
    return;
  }
  if (start != oldStart || end != oldEnd) SelectionChanged();
}

void VTextEdit::GetSelectionRange(int* start, int* end) {
  const bool empty = mSelStart == mSelEnd;
  if (start != nullptr) *start = empty ? mInsertionPoint : mSelStart;
  if (end != nullptr) *end = empty ? mInsertionPoint : mSelEnd;
}


bool VTextEdit::SetRecalculate(bool on) {
  bool previous = !mRecalcSuppressed;
  mRecalcSuppressed = !on;
  if (on && !previous) {
    RecalculateText(false, 0);
    CalculateIdealInsertionColumn();
  }
  return previous;
}

void VTextEdit::InsertString(char* s, int style) { InsertText(s, int(std::strlen(s)), style); }

// What a change left to draw: with word wrap, from the line above the change to the end;
// without, the changed line, or to the end when the line count changed.
void VTextEdit::RedrawAfterChange(int position, int oldLines) {
  if (mDrawingSuppressed) return;
  if (mAttributes & textAttr_WordWrap) {
    int line = CharToLineNum(position);
    int from = mLineStarts[size_t(std::max(line - 1, 0))];
    RedrawTextRange(from, mTextLength - from, true);
    return;
  }
  int from = position;
  bool aligned = false;
  for (int i = 0; i < mParagraphFormatCount; ++i)
    if (mParagraphFormats[size_t(i)].alignment != -2) aligned = true;
  bool has;
  if (aligned && FormatOfParagraph(BreaksBefore(position), has).alignment != -2)
    from = CharToLineStart(position);
  if (mLineCount != oldLines) {
    RedrawTextRange(from, mTextLength - from, true);
    return;
  }
  int line = CharToLineNum(position);
  int to = line + 1 < mLineCount ? mLineStarts[size_t(line) + 1] : mTextLength;
  RedrawTextRange(from, std::max(to - from, 0), false);
}

// --- Selection and the text buffers ------------------------------------------------------

void VTextEdit::HilightSelection(bool on) { HilightCharRange(on, mSelStart, mSelEnd); }

void VTextEdit::SelectAll() { SetSelectionRange(0, mTextLength); }

void VTextEdit::ClearSelection() {
  if (!IsEnabled() || !(mAttributes & textAttr_Editable) || mSelStart >= mSelEnd) return;
  SaveUndoInfo();
  DeleteText(mSelStart, mSelEnd - mSelStart, false);
  UserChangedText();
}

char* VTextEdit::GetPointerToText() {
  mBreakCachePos = -1;  // the caller may change the characters
  mText[size_t(mTextLength)] = 0;
  return reinterpret_cast<char*>(mText.data());
}

namespace {
int CopyOut(const uint8_t* from, int count, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  int n = std::min(count, size - 1);
  if (n > 0) std::memcpy(buffer, from, size_t(n));
  buffer[std::max(n, 0)] = 0;
  return std::max(n, 0);
}
}  // namespace

int VTextEdit::GetTextBuf(char* buffer, int size) {
  return CopyOut(mText.data(), mTextLength, buffer, size);
}

int VTextEdit::GetSelTextBuf(char* buffer, int size) {
  return CopyOut(mText.data() + mSelStart, mSelEnd - mSelStart, buffer, size);
}

void VTextEdit::SetTextBuf(char* text) {
  DeleteText(0, mTextLength, false);
  InsertString(text, mTypingStyle);
}

void VTextEdit::SetSelTextBuf(char* text) { InsertString(text, mTypingStyle); }

int VTextEdit::LineToChar(int line) {
  if (line < 0) return 0;
  if (line >= mLineCount) return -1;
  return mLineStarts[size_t(line)];
}

int VTextEdit::LineLength(int line) {
  if (line < 0 || line >= mLineCount) return 0;
  int start = mLineStarts[size_t(line)];
  int next = mLineStarts[size_t(line) + 1];
  if (next > start && mText[size_t(next - 1)] == kCR) --next;
  return next - start;
}

// --- Batches, refresh and resizing -------------------------------------------------------

bool VTextEdit::SetRedraw(bool on) {
  bool previous = !mDrawingSuppressed;
  mDrawingSuppressed = !on;
  if (on && !previous) ShowCharPosition(mInsertionPoint);
  return previous;
}

void VTextEdit::Refresh() {
  if (!mDrawingSuppressed) LView::Refresh();
}

void VTextEdit::ResizeFrameBy(int16_t widthDelta, int16_t heightDelta, bool refresh) {
  LView::ResizeFrameBy(widthDelta, heightDelta, true);
  FitScrollBarsToWindow(mBorderStyle != 0 ? 1 : 0, GetSuperView());
  bool flushLeft = true;
  for (int i = 0; i < mParagraphFormatCount; ++i)
    if (mParagraphFormats[size_t(i)].alignment != -2) flushLeft = false;
  if (!(mAttributes & textAttr_WordWrap) && flushLeft) {
    AdjustScrollBars();
  } else {
    HideInsertionPoint();
    RecalculateText(false, 0);
  }
  if (refresh) Refresh();
}
