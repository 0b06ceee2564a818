// The styled text view: construction, the tables, and the small model operations.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/fonts.h"
#include "platform/registrar.h"
#include "platform/stream.h"
#include "platform/ticks.h"
#include "widgets/core/framework_exception.h"
#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

VTextEdit::VTextEdit(TComponent* owner)
    : LView(), LCommander(nullptr), LPeriodical(), TWinControl(static_cast<LView*>(this), owner) {
  mAttributes = textAttr_WordWrap | textAttr_Selectable | textAttr_Editable;
  mTextTraitsID = 0;
  InitTextEdit();
  mHangingIndent = 0;
  mTopMargin = 3;
  ResizeImageTo(185, 89, false);
  ResizeFrameTo(185, 89, false);
}

VTextEdit::VTextEdit(LStream* stream)
    : LView(stream), LCommander(), LPeriodical(), TWinControl(static_cast<LView*>(this), nullptr) {
  mAttributes = stream->ReadUInt16();
  mTextTraitsID = stream->ReadInt16();
  (void)stream->ReadUInt16();
  std::string name = stream->ReadPString();
  Name = AnsiString(name.data(), int(name.size()));
  InitTextEdit();
}

VTextEdit::~VTextEdit() = default;

void VTextEdit::InitTextEdit() {
  mModified = mDrawingSuppressed = mRecalcSuppressed = false;
  mInsertionPoint = 0;
  mIdealColumn = 0;
  mCaretVisible = false;
  mLastBlinkTicks = 0;
  mSelStart = mSelEnd = 0;
  mHideSelection = mShowCaretWhenInactive = false;

  mLeftMargin = 10;
  mRightMargin = 3;
  mTopMargin = 10;
  mBottomMargin = 3;
  mMarginsSet = false;
  mMaxLength = 0;
  mTabStop = 4;
  mHangingIndent = 4;
  mMonoSpaced = true;
  mBorderStyle = 0;

  WantReturns = true;
  mPrinting = false;
  mStyledCopy = mStyledPaste = false;
  mUndoStart = mUndoLength = mUndoTextOffset = mUndoInsertCount = 0;
  mUndoEnabled = true;

  try {
    mStyles.assign(50, TextStyleEntry{});
    mStyleCapacity = 50;
    mStyleCount = 0;
    mTypingStyle = 0;
    mText.assign(1000, 0);
    mStyleIndex.assign(1000, 0);
    mTextCapacity = 1000;
    mTextLength = 0;
    mLineStarts.assign(10, 0);
    mLineOffsets.assign(10, 0);
    mLineCapacity = 10;
    mLineCount = 0;
    mParagraphFormats.assign(10, ParagraphInfo{});
    mParagraphFormatCapacity = 10;
    mParagraphFormatCount = 1;
    mParagraphIndex.assign(10, 0);
    mParagraphIndexCapacity = 10;
    mParagraphBreakCount = 0;
  } catch (const std::bad_alloc&) {
    throw LException(kNilPointerError, "text tables");
  }

  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(traits, mTextTraitsID);
  mDrawingSuppressed = true;
  SetAllTextToFont(traits);
  mDrawingSuppressed = false;

  mEditableLines = mEditableColumns = -1;
  mProtectedColour = RGBColor{0xDDDD, 0xDDDD, 0xDDDD};
}

// --- Lookups ---------------------------------------------------------------------------

int VTextEdit::GetStyleIndex(int font, int size, int face, unsigned long colour) {
  for (int i = 0; i < mStyleCount; ++i) {
    const TextStyleEntry& s = mStyles[size_t(i)];
    if (s.font == font && s.size == size && s.face == int16_t(face) &&
        s.colourValue == uint32_t(colour))
      return i;
  }
  if (mStyleCount >= mStyleCapacity) {
    try {
      mStyles.resize(size_t(mStyleCapacity) + 50);
    } catch (const std::bad_alloc&) {
      SysBeep(1);
      return 0;
    }
    mStyleCapacity += 50;
  }
  TextStyleEntry& e = mStyles[size_t(mStyleCount)];
  e.face = int16_t(face);
  e.colourValue = uint32_t(colour);
  e.colour = ConvertToMacColour(TColor(colour));
  e.font = font;
  e.size = size;
  {
    MeasureScope scope;
    TextFont(int16_t(font));
    TextSize(int16_t(size));
    TextFace(int16_t(face));
    GetFontInfo(&e.metrics);
  }
  return mStyleCount++;
}

int VTextEdit::GetParagraphStyleIndex(ParagraphInfo& info) {
  for (int i = 0; i < mParagraphFormatCount; ++i)
    if (mParagraphFormats[size_t(i)] == info) return i;
  if (mParagraphFormatCount >= mParagraphFormatCapacity) {
    try {
      mParagraphFormats.resize(size_t(mParagraphFormatCapacity) + 10);
    } catch (const std::bad_alloc&) {
      SysBeep(1);
      return 0;
    }
    mParagraphFormatCapacity += 10;
  }
  mParagraphFormats[size_t(mParagraphFormatCount)] = info;
  return mParagraphFormatCount++;
}

const TextStyleEntry& VTextEdit::StyleAt(int index) const {
  if (index < 0 || index >= mStyleCount) index = 0;
  return mStyles[size_t(index)];
}

const ParagraphInfo& VTextEdit::FormatOfParagraph(int paragraph, bool& has) const {
  has = paragraph >= 0 && paragraph <= mParagraphBreakCount;
  int index = has ? mParagraphIndex[size_t(paragraph)] : 0;
  if (index >= mParagraphFormatCount) index = 0;
  return mParagraphFormats[size_t(index)];
}

// --- Small operations ----------------------------------------------------------------

void VTextEdit::GetMargins(int& top, int& left, int& bottom, int& right) {
  top = mTopMargin;
  left = mLeftMargin;
  bottom = mBottomMargin;
  right = mRightMargin;
}

void VTextEdit::SetMargins(int top, int left, int bottom, int right) {
  mMarginsSet = true;
  mTopMargin = top;
  mLeftMargin = left;
  mBottomMargin = bottom;
  mRightMargin = right;
  RecalculateText(false, 0);
  Refresh();
}

void VTextEdit::SetTabStop(int columns) {
  mTabStop = std::max(columns, 1);
  RecalculateText(false, 0);
  Refresh();
}

void VTextEdit::SetHangingIndent(int columns) {
  mHangingIndent = columns;
  RecalculateText(false, 0);
  Refresh();
}

void VTextEdit::SetMonoSpacedFont(bool on) { mMonoSpaced = on; }

void VTextEdit::SetEditableAreaIndicator(int lines, int columns) {
  mEditableLines = lines;
  mEditableColumns = columns;
}

void VTextEdit::GetEditableAreaIndicator(int& lines, int& columns) {
  lines = mEditableLines;
  columns = mEditableColumns;
}

void VTextEdit::GetEditableAreaLocalRect(Rect& r) {
  r.top = 0;
  r.left = 0;
  r.bottom = int16_t(mTopMargin + mEditableLines * GetLineHeight(-1));
  r.right = int16_t(mLeftMargin + mEditableColumns * mBlankWidth);
}

bool VTextEdit::IsEditablePosition(int pos) {
  if (mEditableLines < 0 || mEditableColumns < 0) return true;
  if (pos < 0) return false;
  int line = CharToLineNum(pos);
  int start = mLineStarts[size_t(std::min(line, mLineCount))];
  return line < mEditableLines && pos - start < mEditableColumns;
}

void VTextEdit::Clear() {
  DeleteText(0, mTextLength, false);
  if (mTypingStyle != 0) {
    mStyles[0] = StyleAt(mTypingStyle);
    mTypingStyle = 0;
  }
  mStyleCount = 1;
}

void VTextEdit::InsertString(char* s, int style) { InsertText(s, int(std::strlen(s)), style); }

void VTextEdit::CalcFrameRect32(SRect32& r) {
  SPoint32 frame;
  GetFrameLocation(frame);
  SDimension16 size;
  GetFrameSize(size);
  r.left = frame.h - mImageLocation.h;
  r.top = frame.v - mImageLocation.v;
  r.right = r.left + size.width;
  r.bottom = r.top + size.height;
}

void VTextEdit::ImageToLocalRect(SRect32& in, Rect& out) {
  Point topLeft, bottomRight;
  ImageToLocalPoint(SPoint32{in.left, in.top}, topLeft);
  ImageToLocalPoint(SPoint32{in.right, in.bottom}, bottomRight);
  out.top = topLeft.v;
  out.left = topLeft.h;
  out.bottom = bottomRight.v;
  out.right = bottomRight.h;
}

void VTextEdit::ClipRectangleToBoundary(Rect& r, Rect& bound) {
  r.top = std::max(r.top, bound.top);
  r.left = std::max(r.left, bound.left);
  r.bottom = std::min(r.bottom, bound.bottom);
  r.right = std::min(r.right, bound.right);
}

void VTextEdit::ContentsAboutToChange(int, int, bool& allow) { allow = true; }

bool VTextEdit::HasAttribute(unsigned short mask) { return (mAttributes & mask) != 0; }

void VTextEdit::SetAttribute(unsigned short mask, bool on) {
  if (on) {
    mAttributes |= mask;
  } else {
    mAttributes &= uint16_t(~mask);
    if ((mAttributes & textAttr_Editable) == 0) HideInsertionPoint();
  }
  if (mask & textAttr_WordWrap) {
    RecalculateText(false, 0);
    Refresh();
  }
}

bool VTextEdit::SetRecalculate(bool on) {
  bool previous = !mRecalcSuppressed;
  mRecalcSuppressed = !on;
  if (on && !previous) RecalculateText(false, 0);
  return previous;
}

// --- Changing the text -------------------------------------------------------------------
// The model's side of insertion and deletion: the arrays, the paragraph index, the line
// table and the selection. Drawing the change and the caret belong to the view's drawing.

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
    try {
      std::vector<uint8_t> newText(size_t(capacity), 0);
      std::vector<uint16_t> newStyles(size_t(capacity), 0);
      std::copy_n(mText.begin(), mTextLength, newText.begin());
      std::copy_n(mStyleIndex.begin(), mTextLength, newStyles.begin());
      mText.swap(newText);
      mStyleIndex.swap(newStyles);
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
  RedrawTextRange(CharToLineStart(p), mTextLength - CharToLineStart(p), true);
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
  // The caret as it was: moving an empty selection below moves the caret too, and it
  // must move only once.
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
  if (formatsJoined)
    RecalculateText(false, 0);
  else
    RecalculateAfterEdit(start, count, 0);
  int from = CharToLineStart(start);
  RedrawTextRange(from, mTextLength - from, true);
  if (mSelStart < mSelEnd) {
    // A selection that survives the deletion stays; the caret moves with the text.
    if (caret >= start + count)
      mInsertionPoint = caret - count;
    else if (start < caret)
      mInsertionPoint = start;
    ShowCharPosition(mInsertionPoint);
  } else if (caret >= start + count)
    SetInsertionPoint(caret - count, false);
  else if (start < caret)
    SetInsertionPoint(start, false);
  else
    ShowCharPosition(mInsertionPoint);
  if (!internal) ContentsChanged();
}

void VTextEdit::RedrawTextRange(int, int, bool) {}
void VTextEdit::HideInsertionPoint() { mCaretVisible = false; }
void VTextEdit::ShowCharPosition(int) {}

void VTextEdit::SetInsertionPoint(int position, bool takeStyle) {
  HideInsertionPoint();
  position = std::clamp(position, 0, mTextLength);
  mSelStart = mSelEnd = position;
  mInsertionPoint = position;
  if (takeStyle && mTextLength > 0) {
    if (position == 0 || (mText[size_t(position - 1)] == kCR && position < mTextLength))
      mTypingStyle = mStyleIndex[size_t(position)];
    else
      mTypingStyle = mStyleIndex[size_t(position - 1)];
  }
  ShowCharPosition(mInsertionPoint);
  SelectionChanged();
}

void VTextEdit::SetSelectionRange(int start, int end) {
  start = std::clamp(start, 0, mTextLength);
  end = end < start ? start : std::min(end, mTextLength);
  HideInsertionPoint();
  bool changed = start != mSelStart || end != mSelEnd;
  mSelStart = start;
  mSelEnd = end;
  if (start == end) {
    SetInsertionPoint(end, false);
    return;
  }
  if (changed) SelectionChanged();
}

void VTextEdit::GetSelectionRange(int* start, int* end) {
  if (start != nullptr) *start = mSelStart;
  if (end != nullptr) *end = mSelEnd;
}

void RegisterTextEngineClasses() { URegistrar::RegisterClass<VTextEdit>(VTextEdit::class_ID); }
