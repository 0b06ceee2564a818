// Line layout and the position queries of the styled text view.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/fonts.h"
#include "platform/ticks.h"
#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

// Breaks the text into lines and converts between character positions, lines and image
// coordinates. RecalculateText fills parallel tables indexed by line: starts, offsets, widths and,
// for mixed styles, tops. After an edit RecalculateAfterEdit calls it, if it can with the edit's
// extent, so that the lines behind the edit are shifted instead of measured again. The queries
// further down read these tables and are right only once the layout has caught up with the text.
// Entry mLineCount of the starts holds the text length, so a line's end can be read from the next
// entry and the empty line after a final return has a place.
bool VTextEdit::IsWordChar(uint8_t c) {
  return c == '_' || c == '$' || (c < 128 && std::isalnum(c));
}

int32_t VTextEdit::TextAreaWidth() {
  SDimension16 frame;
  GetFrameSize(frame);
  return frame.width - mLeftMargin - mRightMargin - VerticalBarWidth();
}

namespace {
int CountBreaks(const uint8_t* from, const uint8_t* to) {
  int n = 0;
  while (from < to) {
    // Jumps from return to return within [from, to); an empty range gives 0.
    const void* hit = std::memchr(from, kCR, size_t(to - from));
    if (hit == nullptr) break;
    ++n;
    from = static_cast<const uint8_t*>(hit) + 1;
  }
  return n;
}
}  // namespace

int VTextEdit::BreaksBefore(int pos) const {
  pos = std::clamp(pos, 0, mTextLength);
  const uint8_t* text = mText.data();
  // Counted from the nearest known point: the start, the end, or the edit being laid out.
  int fromStart = pos, fromEnd = mTextLength - pos;
  int fromAnchor = mAnchorBreaks >= 0 ? std::abs(pos - mAnchorPos) : INT32_MAX;
  // A negative position means no cached count. Neither the cache nor the anchor is checked against
  // the text here, so a change to the text before either point makes it wrong until it is dropped
  // or corrected.
  const bool cached = mBreakCachePos >= 0 && mBreakCachePos <= mTextLength;
  int fromCache = cached ? std::abs(pos - mBreakCachePos) : INT32_MAX;
  int n;
  // The shortest stretch is scanned. In 10000 characters with the cache at 8900, position 9000
  // costs 100 characters instead of 9000 from the start or 1000 from the end.
  if (fromCache < fromAnchor && fromCache < fromStart && fromCache < fromEnd) {
    if (pos <= mBreakCachePos) n = mBreakCacheCount - CountBreaks(text + pos, text + mBreakCachePos);
    else n = mBreakCacheCount + CountBreaks(text + mBreakCachePos, text + pos);
  } else if (fromAnchor < fromStart && fromAnchor < fromEnd) {
    if (pos <= mAnchorPos) n = mAnchorBreaks - CountBreaks(text + pos, text + mAnchorPos);
    else n = mAnchorBreaks + CountBreaks(text + mAnchorPos, text + pos);
  } else if (fromStart <= fromEnd) {
    n = CountBreaks(text, text + pos);
  } else {
    // Relies on mParagraphBreakCount being the total for the present text, edit included.
    n = mParagraphBreakCount - CountBreaks(text + pos, text + mTextLength);
  }
  mBreakCachePos = pos;
  mBreakCacheCount = n;
  return n;
}

bool VTextEdit::IsContinuationLine(int line) const {
  int start = mLineStarts[size_t(line)];
  // A line continues a paragraph when no return stands before it. The first line is excluded by
  // start > 0, which also keeps the index valid.
  return start > 0 && start <= mTextLength && mText[size_t(start - 1)] != kCR;
}

// Changes the current port for good; the caller needs a MeasureScope around it, as
// MeasureTextWidth has, to get the port's state back.
void VTextEdit::SetPortStyle(int styleIndex) {
  const TextStyleEntry& s = StyleAt(styleIndex);
  TextFont(int16_t(s.font));
  TextSize(int16_t(s.size));
  TextFace(s.face);
  RGBForeColor(&s.colour);
}

// The column is that of the first character and matters just for tabs, whose width depends on
// where they start. A stretch must be measured with its true column or tabs come out wrong.
int VTextEdit::MeasureTextWidth(int start, int count, int column) {
  if (count <= 0) return 0;
  start = std::clamp(start, 0, mTextLength);
  count = std::min(count, mTextLength - start);
  if (count <= 0) return 0;
  const uint8_t* text = mText.data();
  int end = start + count;
  if (mMonoSpaced) {
    int col = column;
    for (int i = start; i < end; ++i) col = text[i] == kTab ? TabAdvance(col) : col + 1;
    // Width is columns times the blank's width. If TabAdvance takes column 1 to 4, then "a", tab,
    // "b" from column 0 ends at column 5 and is five blanks wide.
    return mBlankWidth * (col - column);
  }
  MeasureScope scope;
  int current = mStyleIndex[size_t(start)];
  SetPortStyle(current);
  int total = 0;
  int col = column;
  int i = start;
  while (i < end) {
    int style = mStyleIndex[size_t(i)];
    if (style != current) {
      SetPortStyle(style);
      current = style;
    }
    if (text[i] == kTab) {
      int next = TabAdvance(col);
      // A tab is as wide as the blanks it replaces, in the style the tab itself has.
      total += (next - col) * TextWidth(" ", 0, 1);
      col = next;
      ++i;
      continue;
    }
    // A run ends at a tab, at a change of style or at 32767 characters, the most that the 16-bit
    // count passed to TextWidth can hold.
    int j = i;
    while (j < end && j - i < 32767 && text[j] != kTab && mStyleIndex[size_t(j)] == style) ++j;
    total += TextWidth(text + i, 0, int16_t(j - i));
    col += j - i;
    i = j;
  }
  return total;
}

// A line of -1 asks for the typing style's height. The result is at least 1, which
// FindCharContainingPoint needs because it divides by it.
int VTextEdit::GetLineHeight(int line) {
  if (line >= mLineCount) line = mLineCount - 1;
  if (mSingleStyle || line < 0 || mLineCount == 0)
    return std::max(StyleAt(mTypingStyle).Height(), 1);
  int from = mLineStarts[size_t(line)];
  int to = std::min(mLineStarts[size_t(line) + 1], mTextLength);
  int height = 1;
  int last = -1;
  for (int i = from; i < to; ++i) {
    int style = mStyleIndex[size_t(i)];
    if (style == last) continue;
    last = style;
    height = std::max(height, StyleAt(style).Height());
  }
  return height;
}

bool VTextEdit::GrowLineTables() {
  try {
    // The tables grow together. If one allocation fails, those already enlarged are cut back, so
    // their sizes agree with mLineCapacity, which is raised only on success.
    size_t capacity = size_t(mLineCapacity) + 1000;
    mLineStarts.resize(capacity);
    mLineOffsets.resize(capacity);
    mLineWidths.resize(capacity);
    if (!mLineTops.empty()) mLineTops.resize(capacity);
  } catch (const std::bad_alloc&) {
    mLineStarts.resize(size_t(mLineCapacity));
    mLineOffsets.resize(size_t(mLineCapacity));
    mLineWidths.resize(size_t(mLineCapacity));
    if (!mLineTops.empty()) mLineTops.resize(size_t(mLineCapacity));
    mLineTopsValid = false;
    return false;
  }
  mLineCapacity += 1000;
  return true;
}

void VTextEdit::AddLineWidth(int32_t width) {
  // mWidestCount is the number of lines sharing the greatest width. With widths 300, 300 and 200,
  // removing one 300 leaves a count of 1; removing the other leaves 0, the sign that
  // FindWidestLine must search the table again.
  if (width > mWidestLine) {
    mWidestLine = width;
    mWidestCount = 1;
  } else if (width == mWidestLine) {
    ++mWidestCount;
  }
}

void VTextEdit::RemoveLineWidth(int32_t width) {
  if (width == mWidestLine && mWidestCount > 0) --mWidestCount;
}

void VTextEdit::FindWidestLine() {
  mWidestLine = 0;
  mWidestCount = 0;
  for (int line = 0; line < mLineCount; ++line) AddLineWidth(mLineWidths[size_t(line)]);
}

void VTextEdit::RecalculateText(bool fromLastLine, int hint) {
  if (mRecalcSuppressed) return;
  const int32_t W = TextAreaWidth();
  const bool wrap = (mAttributes & textAttr_WordWrap) != 0;
  const uint8_t* text = mText.data();
  SDimension32 image;
  GetImageSize(image);

  int p;
  int paragraph = 0;
  int64_t imageHeight;
  int32_t imageWidth;
  // An edit inside the text (see RecalculateAfterEdit) lays out from the line that held it
  // (two lines above it with word wrap, where a word can move up) until a line starts
  // where a line started before the edit, then shifts the rest.
  // The old entries are kept in buffers that stay with the view, so that a keystroke in a
  // long text does not allocate them again.
  std::vector<int32_t>& oldStarts = mOldLineStarts;
  std::vector<int32_t>& oldOffsets = mOldLineOffsets;
  std::vector<int32_t>& oldWidths = mOldLineWidths;
  int syncOld = -1, syncLine = -1;
  const bool inStep = mEditActive;
  // Cleared at once, so the request serves one layout and the fallback call further down lays out
  // everything.
  mEditActive = false;
  if (inStep) {
    // The old line that held the edit's position (the table is still the old one).
    auto begin = mLineStarts.begin();
    int held = int(std::upper_bound(begin, begin + mLineCount, mEditStart) - begin) - 1;
    int first = std::max(wrap ? held - 2 : held, 0);
    // The closing entry is copied as well; the search for a matching line relies on it being the
    // last one.
    oldStarts.assign(mLineStarts.begin() + first, mLineStarts.begin() + mLineCount + 1);
    oldOffsets.assign(mLineOffsets.begin() + first, mLineOffsets.begin() + mLineCount + 1);
    // With word wrap the image is the frame's width: the widths are not kept.
    if (wrap) mLineWidthsKnown = false;
    else oldWidths.assign(mLineWidths.begin() + first, mLineWidths.begin() + mLineCount);
    // This start lies at or before the edit, so it is the same position in the new text.
    p = mLineStarts[size_t(first)];
    mLineCount = first;
    imageHeight = 0;
    imageWidth = image.width;
    paragraph = BreaksBefore(p);
  } else if (fromLastLine && hint > 0 && mSingleStyle && mLineCount >= 1) {
    int n = mLineCount - 1;
    p = mLineStarts[size_t(n)];
    RemoveLineWidth(mLineWidths[size_t(n)]);
    mLineCount = n;
    imageHeight = int64_t(n) * GetLineHeight(-1) + mTopMargin + mBottomMargin;
    // The bar's width is added again at the end. Without taking it off first, each call would
    // widen the image.
    imageWidth = image.width - VerticalBarWidth();
    paragraph = BreaksBefore(p);
  } else {
    mLineCount = 0;
    p = 0;
    imageHeight = mTopMargin + mBottomMargin;
    imageWidth = mLeftMargin + mRightMargin;
    mWidestLine = mWidestCount = 0;
    mLineWidthsKnown = true;
  }
  const int firstLaid = mLineCount;
  // A whole layout of lines of more than one height keeps their tops.
  mLineTopsValid = false;
  bool keepTops = !inStep && firstLaid == 0 && !mSingleStyle;
  if (keepTops) {
    try {
      mLineTops.resize(size_t(mLineCapacity));
      mLineTops[0] = mTopMargin;
    } catch (const std::bad_alloc&) {
      keepTops = false;
    }
  }
  int firstOffsetLine = firstLaid;
  // Widths and paragraphs of the lines whose offsets are set below, from widthBase on.
  const int widthBase = std::max(firstLaid - 1, 0);
  // Entry k belongs to line widthBase + k. When lines are kept, the zero in front stands for the
  // line just above the first one laid out, which is measured only if it gives up a word.
  std::vector<int32_t> widths(size_t(firstLaid - widthBase), 0);
  int lastHeight = 0;

  while (p < mTextLength) {
    int line = mLineCount;
    mLineStarts[size_t(line)] = p;
    bool has;
    const ParagraphInfo& format = FormatOfParagraph(paragraph, has);
    const bool firstOfParagraph = p == 0 || text[p - 1] == kCR;
    // The room for text: the area's width less both indents, a bullet's indent and, on a
    // paragraph's first line, the first-line indent.
    int32_t L = W;
    if (has) {
      L -= format.leftIndent + format.rightIndent;
      if (firstOfParagraph) L -= format.firstIndent;
      if (format.numbering == nsBullet) L -= kBulletIndent;
    }
    const bool rightAligned = has && format.alignment == -1;

    // A blank or a mark at the start of a line takes the word before it along.
    if (wrap && line > 0) {
      int previousStart = mLineStarts[size_t(line - 1)];
      uint8_t c = text[p];
      bool blank = (c == ' ' || c == kTab) && !rightAligned;
      bool mark = c == '.' || c == ',' || c == ';' || c == ':' || c == '?' || c == '!';
      if ((blank || mark) && p > previousStart) {
        // Looks back at most three characters for a word. In "one two." broken before the full
        // stop at 7, the word at 4 is found and the line starts there. A return just before p
        // stops the search at once, so a real paragraph break stays.
        for (int q = p - 1; q >= p - 3 && q > previousStart && text[q] != kCR; --q) {
          if (!IsWordChar(text[q])) continue;
          int ws, we;
          FindWord(q, &ws, &we);
          // A word that fills the line above from its start stays there; moving it would leave
          // that line empty.
          if (ws > previousStart) {
            p = ws;
            mLineStarts[size_t(line)] = p;
            if (!mSingleStyle) {
              // The line above lost the word: its height is that of what it keeps.
              const int32_t kept = GetLineHeight(line - 1);
              imageHeight += kept - lastHeight;
              lastHeight = kept;
              if (keepTops) mLineTops[size_t(line)] = mLineTops[size_t(line) - 1] + kept;
            }
            if (!has || format.alignment != -2) {
              int32_t w = MeasureTextWidth(previousStart, p - previousStart, 0);
              if (line - 1 >= widthBase) widths[size_t(line - 1 - widthBase)] = w;
              firstOffsetLine = std::min(firstOffsetLine, line - 1);
            }
          }
          break;
        }
      }
    }

    // Both p and the character before it must lie behind the inserted text, so that the line's
    // start and its place in the paragraph are as before. After inserting one character at 100, a
    // line at 161 is looked up as 160.
    if (inStep && p - 1 >= mEditStart + mEditInserted) {
      // The old line that started at the same character (in the old text).
      int32_t oldPos = p - mEditInserted + mEditRemoved;
      // The first old line is left out of the search, and so is the closing entry, which is not a
      // line.
      auto it = std::lower_bound(oldStarts.begin() + 1, oldStarts.end() - 1, oldPos);
      if (it != oldStarts.end() - 1 && *it == oldPos) {
        syncOld = int(it - oldStarts.begin());
        syncLine = line;
        break;
      }
    }

    const bool continuation = p > 0 && text[p - 1] != kCR;
    // A continuation line is measured from the hanging indent's column, so tabs stop where they
    // will be drawn; its pixel width is kept apart in hang.
    const int startColumn = continuation ? mHangingIndent : 0;
    const int32_t hang = continuation ? mHangingIndent * mBlankWidth : 0;
    int end;
    bool endedAtCR = false;
    int i = p;
    for (;;) {
      if (text[i] == kCR) {
        end = i + 1;
        endedAtCR = true;
        break;
      }
      // Advancing before the width test gives each line at least one character, so the layout
      // moves on even when the indents leave no room.
      ++i;
      if (i >= mTextLength) {
        end = i;
        break;
      }
      // A return is exempt from the test: it stays on the line it ends, even if that line is full.
      if (wrap && text[i] != kCR &&
          MeasureTextWidth(p, i - p + 1, startColumn) + hang > L) {
        int ws, we;
        FindWord(i, &ws, &we);
        // Blanks before the break go to the next line, since at the end of a right-aligned line
        // they would hold its words off the right edge.
        if (rightAligned)
          while (ws - 1 > p && (text[ws - 1] == ' ' || text[ws - 1] == kTab)) --ws;
        // With room for 8 characters, "hello world" overflows at 8, inside the word starting at 6,
        // and breaks there. With room for 3, the word starts the line itself and is cut at 3.
        end = ws > p ? ws : i;
        break;
      }
    }

    int32_t w = MeasureTextWidth(p, end - p, startColumn);
    imageWidth = std::max<int32_t>(imageWidth, w + mLeftMargin + mRightMargin + hang);
    widths.push_back(w);
    // The table includes the hanging indent, as the image's width must; widths holds the bare text
    // width used for alignment.
    mLineWidths[size_t(line)] = w + hang;
    AddLineWidth(w + hang);
    ++mLineCount;
    if (endedAtCR) ++paragraph;
    mLineStarts[size_t(mLineCount)] = end;
    // Must follow the two steps above: GetLineHeight takes a line not yet counted for the last
    // counted one, and reads the line's end from the next start.
    lastHeight = GetLineHeight(line);
    imageHeight += lastHeight;
    if (keepTops) mLineTops[size_t(line) + 1] = mLineTops[size_t(line)] + lastHeight;
    p = end;
    if (mLineCount >= mLineCapacity - 2 && !GrowLineTables()) {
      SysBeep(1);
      // The lines so far stay in use, the last one reaching to the text's end. The flag makes the
      // next edit start with a whole layout.
      mLayoutStale = true;
      break;
    }
  }

  if (syncLine >= 0) {
    // The lines from the old one on are as they were, shifted.
    const int tail = int(oldStarts.size()) - 1 - syncOld;
    // After replacing 3 characters by 5 each old start moves on by 2. Offsets and widths need no
    // change, since these lines hold the same text.
    const int delta = mEditInserted - mEditRemoved;
    while (syncLine + tail >= mLineCapacity - 2) {
      if (!GrowLineTables()) {
        SysBeep(1);
        mEditActive = false;
        RecalculateText(false, 0);
        return;
      }
    }
    for (int k = 0; k < tail; ++k) {
      mLineStarts[size_t(syncLine + k)] = oldStarts[size_t(syncOld + k)] + delta;
      mLineOffsets[size_t(syncLine + k)] = oldOffsets[size_t(syncOld + k)];
    }
    if (!wrap)
      for (int k = 0; k < tail; ++k)
        mLineWidths[size_t(syncLine + k)] = oldWidths[size_t(syncOld + k)];
    mLineCount = syncLine + tail;
  }
  if (inStep) {
    // The old lines laid out again leave the widths they had.
    if (!wrap) {
      // With a match, just the old lines before it were replaced; without one, all the saved lines
      // were. Lines kept unchanged were counted earlier and stay counted.
      const size_t replaced = syncLine >= 0 ? size_t(syncOld) : oldWidths.size();
      for (size_t k = 0; k < replaced; ++k) RemoveLineWidth(oldWidths[k]);
    }
    lastHeight = mLineCount > 0 ? GetLineHeight(-1) : 0;
    // A product is enough because RecalculateAfterEdit asks for a partial layout only when all
    // lines are equally high.
    imageHeight = int64_t(mLineCount) * lastHeight + mTopMargin + mBottomMargin;
  }
  // The widest line was laid out shorter or taken away: look for the new widest.
  if (mWidestCount == 0 && mLineWidthsKnown) FindWidestLine();
  if (inStep && !wrap) imageWidth = mLeftMargin + mRightMargin + std::max(mWidestLine, 0);
  mLineStarts[size_t(mLineCount)] = mTextLength;
  mLineTopsValid = keepTops;
  if (mAttributes & textAttr_Editable) {
    SDimension16 frame;
    GetFrameSize(frame);
    // Free space below editable text: five lines, but at most the frame less margins and two
    // lines. With 12-pixel lines and 8 pixels of margins, a frame of 200 gives 60 and one of 60
    // gives 28.
    int32_t extra = std::min(5 * lastHeight,
                             frame.height - mTopMargin - mBottomMargin - 2 * lastHeight);
    if (extra >= 1) imageHeight += extra;
  }
  if (wrap) {
    SDimension16 frame;
    GetFrameSize(frame);
    imageWidth = frame.width;
  } else {
    imageWidth += VerticalBarWidth();
  }
  int32_t height = int32_t(std::min<int64_t>(imageHeight, INT32_MAX));
  if (image.width != imageWidth || image.height != height) {
    ResizeImageTo(imageWidth, height, false);
    AdjustScrollBars();
  }

  // Horizontal offsets of the lines laid out (and of a line that gave up a word).
  int offsetParagraph = BreaksBefore(mLineStarts[size_t(std::min(firstOffsetLine, mLineCount))]);
  auto offsetOf = [&](int para, bool firstLine, int32_t w) -> int32_t {
    bool has;
    const ParagraphInfo& f = FormatOfParagraph(para, has);
    if (!has) return 0;
    int32_t bullet = f.numbering == nsBullet ? kBulletIndent : 0;
    int32_t left = f.leftIndent + bullet;
    int32_t first = firstLine ? f.firstIndent : 0;
    // A is the room left for this line. For W 400, both indents 20 and a text width of 100, A is
    // 360: alignment 1 centres the line at 150, -2 puts it at 20, and the remaining case at 280,
    // ending at 380.
    int32_t A = W - f.leftIndent - f.rightIndent - first - bullet;
    if (f.alignment == -2) return left + first;
    if (f.alignment == 1) return left + first + (A - w) / 2;
    return left + first + A - w;
  };
  // Lines from the match on already received their old offsets.
  const int offsetsEnd = syncLine >= 0 ? syncLine : mLineCount;
  for (int line = firstOffsetLine; line < offsetsEnd; ++line) {
    int start = mLineStarts[size_t(line)];
    bool firstLine = start == 0 || text[start - 1] == kCR;
    if (line > firstOffsetLine && firstLine) ++offsetParagraph;
    int32_t w = line >= widthBase && size_t(line - widthBase) < widths.size()
                    ? widths[size_t(line - widthBase)]
                    : 0;
    mLineOffsets[size_t(line)] = offsetOf(offsetParagraph, firstLine, w);
  }
  // The offset for the empty line after a final return, which CaretLine and LineX0 read.
  mLineOffsets[size_t(mLineCount)] = offsetOf(mParagraphBreakCount, true, 0);
}

// --- Position queries ------------------------------------------------------------------

int VTextEdit::CharToLineNum(int pos) {
  if (pos >= mTextLength) {
    // An empty text or a final return puts the end on a line of its own, numbered mLineCount.
    // Callers must allow for that number, one past the last laid-out line.
    if (mTextLength == 0 || mText[size_t(mTextLength - 1)] == kCR) return mLineCount;
    return std::max(mLineCount - 1, 0);
  }
  if (mLineCount == 0 || pos < mLineStarts[1]) return 0;
  auto begin = mLineStarts.begin();
  // The last start not beyond pos. A position equal to a start belongs to the line starting there.
  auto it = std::upper_bound(begin, begin + mLineCount, pos);
  return int(it - begin) - 1;
}

int VTextEdit::CharToLineStart(int pos) {
  if (pos >= mTextLength) {
    if (mTextLength > 0 && mText[size_t(mTextLength - 1)] != kCR && mLineCount > 0)
      return mLineStarts[size_t(mLineCount - 1)];
    return mLineStarts[size_t(mLineCount)];
  }
  return mLineStarts[size_t(CharToLineNum(pos))];
}

int VTextEdit::CharToLineEnd(int pos) {
  if (pos < 0) return 0;
  if (mLineCount < 2) return mTextLength;
  int line = CharToLineNum(pos);
  if (line >= mLineCount - 1) return mTextLength;
  // One before the next start: ahead of the return on a line that has one, but ahead of the last
  // character on a line broken by word wrap.
  return mLineStarts[size_t(line) + 1] - 1;
}

int VTextEdit::CharToParagraphNum(int pos) {
  if (mLineCount == 0 || pos < mLineStarts[0]) return 0;
  int paragraph = 0;
  // Goes through the line table up to pos and counts the lines that follow a return; wrapped lines
  // are passed over.
  for (int i = 1; i <= mLineCount && mLineStarts[size_t(i)] <= pos; ++i) {
    int start = mLineStarts[size_t(i)];
    if (start > 0 && mText[size_t(start - 1)] == kCR) ++paragraph;
  }
  return paragraph;
}

int32_t VTextEdit::LineTop(int line) {
  if (mSingleStyle) return mTopMargin + line * GetLineHeight(-1);
  // Passing mLineCount gives the bottom of the last line, where the empty line after a final
  // return starts.
  if (mLineTopsValid && line >= 0)
    return int32_t(std::min<int64_t>(mLineTops[size_t(std::min(line, mLineCount))], INT32_MAX));
  int32_t top = mTopMargin;
  for (int i = 0; i < line && i < mLineCount; ++i) top += GetLineHeight(i);
  return top;
}

int VTextEdit::LineBelow(int64_t v, int32_t& top) {
  if (mLineTopsValid) {
    auto first = mLineTops.begin() + 1;
    int line = int(std::upper_bound(first, first + mLineCount, v) - first);
    top = int32_t(std::min<int64_t>(mLineTops[size_t(line)], INT32_MAX));
    return line;
  }
  int line = 0;
  int64_t t = mTopMargin;
  while (line < mLineCount && t + GetLineHeight(line) <= v) t += GetLineHeight(line++);
  top = int32_t(std::min<int64_t>(t, INT32_MAX));
  return line;
}

int32_t VTextEdit::LineX0(int line) {
  int32_t x0 = mLeftMargin + mLineOffsets[size_t(line)];
  if (IsContinuationLine(line)) x0 += mHangingIndent * mBlankWidth;
  return x0;
}

void VTextEdit::GetCharRectangle(int pos, SRect32& rect) {
  pos = std::clamp(pos, 0, mTextLength);
  int line = std::min(CharToLineNum(pos), mLineCount);
  rect.top = LineTop(line);
  rect.bottom = rect.top + GetLineHeight(line);
  int start = mLineStarts[size_t(line)];
  int column = IsContinuationLine(line) ? mHangingIndent : 0;
  int32_t x0 = LineX0(line);
  rect.left = x0 + MeasureTextWidth(start, pos - start, column);
  if (pos == mTextLength || mText[size_t(pos)] == kCR)
    rect.right = rect.left;
  else
    rect.right = x0 + MeasureTextWidth(start, pos - start + 1, column);
}

void VTextEdit::FindCharContainingPoint(SPoint32 point, int& pos) {
  if (mTextLength == 0 || point.v < mTopMargin) {
    pos = 0;
    return;
  }
  int line;
  if (mSingleStyle) {
    line = int((int64_t(point.v) - mTopMargin) / GetLineHeight(-1));
  } else {
    int32_t top;
    line = LineBelow(point.v, top);
  }
  if (line >= mLineCount) {
    pos = mTextLength;
    return;
  }
  int start = mLineStarts[size_t(line)];
  int next = mLineStarts[size_t(line) + 1];
  int column = IsContinuationLine(line) ? mHangingIndent : 0;
  int32_t x0 = LineX0(line);
  for (int k = start; k < next; ++k) {
    // The first character whose right edge lies beyond the point wins, so a point left of the line
    // gives its start. A return matches anywhere, which puts clicks past the line's end before it.
    if (mText[size_t(k)] == kCR || x0 + MeasureTextWidth(start, k - start + 1, column) > point.h) {
      pos = k;
      return;
    }
  }
  // Past the end of a wrapped line the answer is the next line's first position.
  pos = line == mLineCount - 1 ? mTextLength : next;
}

void VTextEdit::FindWord(int pos, int* start, int* end) {
  pos = std::clamp(pos, 0, mTextLength);
  // Outside a word both ends stay at pos. The callers depend on this empty range to tell a blank
  // or a mark from a word.
  int s = pos, e = pos;
  if (pos < mTextLength && IsWordChar(mText[size_t(pos)])) {
    while (s > 0 && IsWordChar(mText[size_t(s - 1)])) --s;
    while (e < mTextLength && IsWordChar(mText[size_t(e)])) ++e;
  }
  if (start != nullptr) *start = s;
  if (end != nullptr) *end = e;
}

void VTextEdit::RecalculateAfterEdit(int position, int removed, int inserted) {
  // Only where every line has the height of the typing style: the lines after the edit
  // then keep their heights, widths and offsets. Without word wrap the image is as wide
  // as the widest line, kept across the edit.
  if (mRecalcSuppressed) return;
  const bool wrap = (mAttributes & textAttr_WordWrap) != 0;
  // Other cases need a whole layout: mixed heights, fewer than four lines, a layout cut short, or
  // unknown widths without word wrap.
  if (!mSingleStyle || mLineCount < 4 || mLayoutStale || (!wrap && !mLineWidthsKnown)) {
    mLayoutStale = false;
    mAnchorBreaks = -1;
    RecalculateText(false, 0);
    return;
  }
  // The text must already contain the edit while the line table still describes the text before
  // it; RecalculateText reads both.
  mEditActive = true;
  mEditStart = position;
  mEditRemoved = removed;
  mEditInserted = inserted;
  if (mAnchorBreaks < 0 || mAnchorPos != position) {
    // A stale anchor has to be dropped before BreaksBefore runs, which would otherwise count from
    // it.
    mAnchorBreaks = -1;
    mAnchorBreaks = BreaksBefore(position);
    mAnchorPos = position;
  }
  RecalculateText(false, 0);
  // The anchor holds for this one edit; a later change before it would make its count wrong.
  mAnchorBreaks = -1;
}
