// Character styles and paragraph formats of ranges of the styled text view.
#include <algorithm>

#include "platform/fonts.h"
#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

// Changes the look of ranges of text by pointing characters and paragraphs at other entries of the
// shared style and format tables. The character setters all go through SetCharAttribute and the
// paragraph setters through SetParagraphField. Both copy the old entry, replace one field, and
// look the result up, so other text that uses the old entry is unaffected. SetAllTextToFont works
// differently: it overwrites style 0 and drops the rest. After a range change the text is
// recalculated if its layout can differ, and then redrawn.
void VTextEdit::SetAllTextToFont(const TextTraitsRecord& traits) {
  TextStyleEntry& base = mStyles[0];
  base.font = traits.fontNumber;
  base.size = traits.size;
  base.face = 0;
  base.colour = traits.color;
  // The colour is kept in two forms that must agree: GetStyleIndex matches on colourValue, while
  // style scraps use colour.
  base.colourValue = ConvertToWindowsColour(traits.color);
  mStyleCount = 1;
  // With only entry 0 left in use, every character has to point to it.
  std::fill_n(mStyleIndex.begin(), mTextLength, uint16_t(0));
  mTypingStyle = 0;
  mSingleStyle = true;
  int32_t h;
  {
    MeasureScope scope;
    UTextTraits::SetPortTextTraits(traits);
    GetFontInfo(&base.metrics);
    h = base.Height();
    // A narrow and a wide character of equal width mark the font as monospaced: widths of 7 and 7
    // do, 3 and 11 do not.
    mMonoSpaced = TextWidth("|", 0, 1) == TextWidth("M", 0, 1);
    mBlankWidth = TextWidth(" ", 0, 1);
  }
  // Margins that nobody has set follow the font: a height of 12 and a blank of 7 give a top margin
  // of 12 and a left margin of 7. A margin of 0 stays 0.
  if (!mMarginsSet) {
    if (mTopMargin != 0) mTopMargin = h;
    if (mLeftMargin != 0) mLeftMargin = mBlankWidth;
  }
  RecalculateText(false, 0);
  // The vertical scroll unit is kept at one or more, even if the font reports no height.
  SetScrollUnit(SPoint32{mBlankWidth, std::max(h, 1)});
  AdjustScrollBars();
  if (!mDrawingSuppressed) {
    Refresh();
    ShowCharPosition(mInsertionPoint);
  }
}

void VTextEdit::SetBackgroundColour(RGBColor& colour) {
  SetProperty_Color(ConvertToWindowsColour(colour));
  Refresh();
}

void VTextEdit::MeasureMonoAndBlank(int font, int size, int face) {
  MeasureScope scope;
  TextFont(int16_t(font));
  TextSize(int16_t(size));
  TextFace(int16_t(face));
  int16_t bar = TextWidth("|", 0, 1);
  // In a monospaced font the bar is as wide as a blank, so one measurement serves both uses.
  mBlankWidth = bar;
  mMonoSpaced = bar == TextWidth("M", 0, 1);
}

// Replaces one attribute over a range and keeps the other three of each character. The flags come
// first: a font or size set on the whole text is measured anew, while one set on a part clears
// both mSingleStyle and mMonoSpaced. A face set on a part clears mMonoSpaced only, and colour
// touches neither flag.
void VTextEdit::SetCharAttribute(Attr a, int start, int count, long value) {
  const TextStyleEntry typing = StyleAt(mTypingStyle);
  const bool whole = start == 0 && count == mTextLength;
  if (a == Attr::Font || a == Attr::Size) {
    if (whole) {
      MeasureMonoAndBlank(a == Attr::Font ? int(value) : typing.font,
                          a == Attr::Size ? int(value) : typing.size, typing.face);
      mSingleStyle = true;
    } else {
      mMonoSpaced = false;
      mSingleStyle = false;
    }
  } else if (a == Attr::Face && !whole) {
    mMonoSpaced = false;
  }

  // A negative count reaches to the end of the text. With 100 characters, start 90 and count 50,
  // the count becomes 10.
  if (count < 0) count = mTextLength;
  if (start < 0) start = 0;
  if (start > mTextLength) start = mTextLength;
  count = std::min(count, mTextLength - start);

  // The fields are read into locals before GetStyleIndex runs, since that call may resize mStyles
  // under the reference.
  auto with = [&](const TextStyleEntry& s) {
    int font = s.font, size = s.size, face = s.face;
    unsigned long colour = s.colourValue;
    switch (a) {
      case Attr::Font: font = int(value); break;
      case Attr::Size: size = int(value); break;
      case Attr::Face: face = int(value); break;
      case Attr::Colour: colour = (unsigned long)(value); break;
    }
    return GetStyleIndex(font, size, face, colour);
  };
  auto differs = [&](const TextStyleEntry& s) {
    switch (a) {
      case Attr::Font: return s.font != int32_t(value);
      case Attr::Size: return s.size != int32_t(value);
      case Attr::Face: return s.face != int16_t(value);
      case Attr::Colour: return s.colourValue != uint32_t(value);
    }
    return false;
  };

  // With no characters to restyle, the change goes to the typing style alone and needs no layout
  // or drawing.
  if (count == 0) {
    mTypingStyle = with(typing);
    return;
  }
  // Remembers the last translation, so neighbours with the same old style cost one table search:
  // old indexes 2 2 2 5 need at most two. The initial -1 matches no index.
  int lastOld = -1, lastNew = 0;
  for (int i = start; i < start + count; ++i) {
    int old = mStyleIndex[size_t(i)];
    if (old == lastOld) {
      mStyleIndex[size_t(i)] = uint16_t(lastNew);
      continue;
    }
    const TextStyleEntry& s = StyleAt(old);
    if (!differs(s)) continue;
    TextStyleEntry copy = s;
    lastOld = old;
    lastNew = with(copy);
    mStyleIndex[size_t(i)] = uint16_t(lastNew);
  }
  // Typed text takes the style of the character before the insertion point, or of the first
  // character at position 0. For a range of 5 to 7, an insertion point at 8 picks up the change
  // and one at 5 does not.
  if (mInsertionPoint == 0)
    mTypingStyle = mStyleIndex[0];
  else if (mInsertionPoint - 1 >= start && mInsertionPoint - 1 < start + count)
    mTypingStyle = mStyleIndex[size_t(mInsertionPoint - 1)];

  switch (a) {
    case Attr::Font:
    case Attr::Size: {
      RecalculateText(false, 0);
      // A new font or size can change line heights and move all that follows, so drawing runs from
      // the start of the line to the end of the text.
      int from = CharToLineStart(start);
      RedrawTextRange(from, mTextLength - from, true);
      break;
    }
    case Attr::Face: {
      RecalculateText(false, 0);
      int last = start + count - 1;
      int line = CharToLineNum(last);
      // A new face can change widths and shift the rest of the line. If the range ends at 25 and
      // the next line starts at 40, drawing goes on to 40.
      int to = line >= mLineCount - 1 ? mTextLength : mLineStarts[size_t(line) + 1];
      RedrawTextRange(start, to - start, false);
      break;
    }
    case Attr::Colour:
      // Colour leaves the layout as it is, so the range alone is redrawn.
      RedrawTextRange(start, count, false);
      break;
  }
}

// A position outside the text, including the one just past the last character, answers with the
// typing style. The three getters below follow the same rule.
int VTextEdit::GetTextFontNumber(int pos) {
  return StyleAt(pos >= 0 && pos < mTextLength ? mStyleIndex[size_t(pos)] : mTypingStyle).font;
}
int VTextEdit::GetTextFontPointSize(int pos) {
  return StyleAt(pos >= 0 && pos < mTextLength ? mStyleIndex[size_t(pos)] : mTypingStyle).size;
}
int VTextEdit::GetTextStyle(int pos) {
  return StyleAt(pos >= 0 && pos < mTextLength ? mStyleIndex[size_t(pos)] : mTypingStyle).face;
}
unsigned long VTextEdit::GetTextColour(int pos) {
  return StyleAt(pos >= 0 && pos < mTextLength ? mStyleIndex[size_t(pos)] : mTypingStyle)
      .colourValue;
}

void VTextEdit::SetTextFontNumber(int start, int count, int font) {
  SetCharAttribute(Attr::Font, start, count, font);
}
void VTextEdit::SetTextFontPointSize(int start, int count, int size) {
  SetCharAttribute(Attr::Size, start, count, size);
}
void VTextEdit::SetTextStyle(int start, int count, int face) {
  SetCharAttribute(Attr::Face, start, count, face);
}
void VTextEdit::SetTextColour(int start, int count, unsigned long colour) {
  // The cast to long is undone by the casts back to unsigned in SetCharAttribute, so colours with
  // the high bit set come through unchanged.
  SetCharAttribute(Attr::Colour, start, count, long(colour));
}

// --- Paragraph formats ------------------------------------------------------------------

int VTextEdit::GetParagraphField(PField f, int pos) {
  bool has;
  const ParagraphInfo& info = FormatOfParagraph(CharToParagraphNum(pos), has);
  const ParagraphInfo& format = has ? info : mParagraphFormats[0];
  switch (f) {
    case PField::Left: return format.leftIndent;
    case PField::Right: return format.rightIndent;
    case PField::First: return format.firstIndent;
    case PField::Align: return format.alignment;
    case PField::Numbering: return format.numbering;
  }
  return 0;
}

// Works on whole paragraphs, even if the range covers only part of one. Start 10 and count 5
// change the paragraphs from that of position 10 to that of position 14; using the last character
// keeps the next paragraph out. A count of 0 changes the paragraph at start.
void VTextEdit::SetParagraphField(PField f, int start, int count, int value) {
  int first = CharToParagraphNum(start);
  int last = count == 0 ? first : CharToParagraphNum(start + count - 1);
  last = std::min(std::max(last, first), mParagraphBreakCount);
  int lastOld = -1, lastNew = 0;
  for (int p = first; p <= last; ++p) {
    int old = mParagraphIndex[size_t(p)];
    if (old == lastOld) {
      mParagraphIndex[size_t(p)] = uint16_t(lastNew);
      continue;
    }
    // The change is made on a copy because other paragraphs may share the format. An index beyond
    // the formats in use is read as format 0.
    ParagraphInfo copy = mParagraphFormats[size_t(old < mParagraphFormatCount ? old : 0)];
    switch (f) {
      case PField::Left: copy.leftIndent = value; break;
      case PField::Right: copy.rightIndent = value; break;
      case PField::First: copy.firstIndent = value; break;
      case PField::Align: copy.alignment = int16_t(value); break;
      case PField::Numbering: copy.numbering = value; break;
    }
    lastOld = old;
    lastNew = GetParagraphStyleIndex(copy);
    mParagraphIndex[size_t(p)] = uint16_t(lastNew);
  }
  RecalculateText(false, 0);
  RedrawTextRange(0, mTextLength, true);
}

int VTextEdit::GetParagraphLeftIndent(int pos) { return GetParagraphField(PField::Left, pos); }
int VTextEdit::GetParagraphRightIndent(int pos) { return GetParagraphField(PField::Right, pos); }
int VTextEdit::GetParagraphFirstIndent(int pos) { return GetParagraphField(PField::First, pos); }
int VTextEdit::GetParagraphAlignment(int pos) { return GetParagraphField(PField::Align, pos); }
// The numbering style passes through the common int field, so its type has to convert to and from
// int implicitly.
TNumberingStyle VTextEdit::GetParagraphNumberingStyle(int pos) {
  return GetParagraphField(PField::Numbering, pos);
}
void VTextEdit::SetParagraphLeftIndent(int start, int count, int value) {
  SetParagraphField(PField::Left, start, count, value);
}
void VTextEdit::SetParagraphRightIndent(int start, int count, int value) {
  SetParagraphField(PField::Right, start, count, value);
}
void VTextEdit::SetParagraphFirstIndent(int start, int count, int value) {
  SetParagraphField(PField::First, start, count, value);
}
void VTextEdit::SetParagraphAlignment(int start, int count, int value) {
  SetParagraphField(PField::Align, start, count, value);
}
void VTextEdit::SetParagraphNumberingStyle(int start, int count, TNumberingStyle value) {
  SetParagraphField(PField::Numbering, start, count, value);
}
