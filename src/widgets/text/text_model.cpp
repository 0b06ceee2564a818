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

// Builds a text view and keeps the tables the rest of it works from: the characters, a style index
// per character, line starts, and a format index per paragraph. Both constructors set the traits
// ID and then run InitTextEdit, which sizes the tables and applies the base font. Styles and
// formats are stored once and shared by index, so a lookup either finds a matching entry or
// appends one. The setters for margins, tabs, indent and word wrap store the new value first, then
// recalculate the text, then refresh.
VTextEdit::VTextEdit(TComponent* owner)
    : LView(),
      LCommander(nullptr),
      LPeriodical(),
      TWinControl(static_cast<LView*>(this), owner),
      CScrollBars(this) {
  mAttributes = textAttr_WordWrap | textAttr_Selectable | textAttr_Editable;
  mTextTraitsID = 0;
  InitTextEdit();
  // These two follow InitTextEdit because it sets the indent to 4 and lets the base font replace
  // the top margin.
  mHangingIndent = 0;
  mTopMargin = 3;
  ResizeImageTo(185, 89, false);
  ResizeFrameTo(185, 89, false);
  MakeScrollBars(0, -1, false, 0, -1, false, true);
}

VTextEdit::VTextEdit(LStream* stream)
    : LView(stream),
      LCommander(),
      LPeriodical(),
      TWinControl(static_cast<LView*>(this), nullptr),
      CScrollBars(this) {
  // Each read advances the stream, so the order is fixed: attributes, traits ID, one 16-bit value
  // that is dropped, then the name.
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

  // The two 10s are provisional: while mMarginsSet is false, SetAllTextToFont replaces non-zero
  // top and left margins with font measurements. The 3s stay.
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
    // SetAllTextToFont writes entry 0 directly, so the entries must exist before that call even
    // though the count is still 0.
    mStyles.assign(50, TextStyleEntry{});
    mStyleCapacity = 50;
    mStyleCount = 0;
    mTypingStyle = 0;
    mText.assign(1000, 0);
    mStyleIndex.assign(1000, 0);
    mTextCapacity = 1000;
    mTextLength = 0;
    mBreakCachePos = -1;
    mLineStarts.assign(10, 0);
    mLineOffsets.assign(10, 0);
    mLineWidths.assign(10, 0);
    mWidestLine = mWidestCount = 0;
    mLineCapacity = 10;
    mLineCount = 0;
    mParagraphFormats.assign(10, ParagraphInfo{});
    mParagraphFormatCapacity = 10;
    // Entry 0, the default format, counts as used from the start: the zeroed paragraph index
    // points to it and lookups fall back on it.
    mParagraphFormatCount = 1;
    mParagraphIndex.assign(10, 0);
    mParagraphIndexCapacity = 10;
    mParagraphBreakCount = 0;
  } catch (const std::bad_alloc&) {
    throw LException(kNilPointerError, "text tables");
  }

  TextTraitsRecord traits;
  UTextTraits::LoadTextTraits(traits, mTextTraitsID);
  // Keeps SetAllTextToFont from refreshing and scrolling while the view is still being built.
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
    // GetFontInfo measures the port's current font, so font, size and face have to be set first.
    TextFont(int16_t(font));
    TextSize(int16_t(size));
    TextFace(int16_t(face));
    GetFontInfo(&e.metrics);
  }
  return mStyleCount++;
}

// Works like GetStyleIndex but matches whole formats and grows by 10; format 0 is the answer when
// memory runs out.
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
  // Entry 0 can be returned even when no style is in use, because the table is allocated with 50
  // entries.
  if (index < 0 || index >= mStyleCount) index = 0;
  return mStyles[size_t(index)];
}

const ParagraphInfo& VTextEdit::FormatOfParagraph(int paragraph, bool& has) const {
  // Paragraphs number one more than the breaks: two breaks give paragraphs 0, 1 and 2. For a
  // paragraph outside that range, the reference still points to format 0.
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
  // From here on a change of base font leaves the top and left margins alone.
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
  // Lines and columns are counted from inside the margins: a top margin of 3 and 4 lines of height
  // 12 give a bottom of 51.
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
    // The typing style moves to entry 0 so that it outlives the cut to one entry. It must be read
    // before mStyleCount drops, or StyleAt would fall back to entry 0.
    mStyles[0] = StyleAt(mTypingStyle);
    mTypingStyle = 0;
  }
  mStyleCount = 1;
}

void VTextEdit::CalcFrameRect32(SRect32& r) {
  SPoint32 frame;
  GetFrameLocation(frame);
  SDimension16 size;
  GetFrameSize(size);
  // The result is relative to the image: a frame at 100 over an image at 60 starts at 40.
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

// Shrinks r to its overlap with bound. If the two do not meet, r comes out with an edge past its
// opposite one.
void VTextEdit::ClipRectangleToBoundary(Rect& r, Rect& bound) {
  r.top = std::max(r.top, bound.top);
  r.left = std::max(r.left, bound.left);
  r.bottom = std::min(r.bottom, bound.bottom);
  r.right = std::min(r.right, bound.right);
}

void VTextEdit::ContentsAboutToChange(int, int, bool& allow) { allow = true; }

// With several bits in the mask, one of them being set is enough.
bool VTextEdit::HasAttribute(unsigned short mask) { return (mAttributes & mask) != 0; }

void VTextEdit::SetAttribute(unsigned short mask, bool on) {
  if (on) {
    mAttributes |= mask;
  } else {
    // The caret is taken away while the view still draws it.
    if (mask & textAttr_Editable) HideInsertionPoint();
    mAttributes &= uint16_t(~mask);
  }
  // Line breaks depend on this bit, so the layout is redone after mAttributes holds its new value.
  if (mask & textAttr_WordWrap) {
    RecalculateText(false, 0);
    Refresh();
  }
}


void RegisterTextEngineClasses() { URegistrar::RegisterClass<VTextEdit>(VTextEdit::class_ID); }
