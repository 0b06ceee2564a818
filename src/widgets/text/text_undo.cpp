// The styled text view's undo record (the characters the last user action replaced or
// deleted, their styles, and the count of characters typed since) and the style scraps
// that hold the styles of a range.
#include <algorithm>
#include <cstring>
#include <new>

#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

namespace {

// Keeps a single undo record and the style scraps that go with it. SaveUndoInfo starts a record
// from the selection, ExtendUndoInfo adds a character about to be deleted, and RetractUndoInfo
// takes that addition back. ApplyUndoInfo removes the typed characters, puts the saved ones back
// at mUndoStart and restores their styles. A scrap is a byte buffer with a 16-bit run count
// followed by runs of 20 bytes, each run lasting until the next one starts.
constexpr size_t kRunSize = 20;
constexpr int32_t kUndoRoom = 50;  // characters that fit before and after the saved ones

// One element of a style scrap.
struct ScrapRun {
  // Counted from the start of the scrap's range, not from the start of the text.
  int32_t start = 0;
  // Height and ascent are recorded but not used when a scrap is applied; GetStyleIndex supplies
  // the metrics then.
  int16_t height = 0;
  int16_t ascent = 0;
  int16_t font = 0;
  uint8_t face = 0;
  int16_t size = 0;
  RGBColor colour;
};

// Fields are copied byte by byte because a run starts at 2 + 20k, which need not suit a 4-byte
// integer. Byte 11 is left unwritten, and ReadRun must use the same offsets.
void WriteRun(uint8_t* at, const ScrapRun& run) {
  std::memcpy(at + 0, &run.start, 4);
  std::memcpy(at + 4, &run.height, 2);
  std::memcpy(at + 6, &run.ascent, 2);
  std::memcpy(at + 8, &run.font, 2);
  at[10] = run.face;
  std::memcpy(at + 12, &run.size, 2);
  std::memcpy(at + 14, &run.colour.red, 2);
  std::memcpy(at + 16, &run.colour.green, 2);
  std::memcpy(at + 18, &run.colour.blue, 2);
}

ScrapRun ReadRun(const uint8_t* at) {
  ScrapRun run;
  std::memcpy(&run.start, at + 0, 4);
  std::memcpy(&run.height, at + 4, 2);
  std::memcpy(&run.ascent, at + 6, 2);
  std::memcpy(&run.font, at + 8, 2);
  run.face = at[10];
  std::memcpy(&run.size, at + 12, 2);
  std::memcpy(&run.colour.red, at + 14, 2);
  std::memcpy(&run.colour.green, at + 16, 2);
  std::memcpy(&run.colour.blue, at + 18, 2);
  return run;
}

int16_t RunCount(const std::vector<uint8_t>& scrap) {
  int16_t n = 0;
  // A buffer too short for a count reads as 0 runs. The count says nothing about whether the runs
  // themselves fit, so callers compare it with the size.
  if (scrap.size() >= 2) std::memcpy(&n, scrap.data(), 2);
  return n;
}

// Run 3 starts at byte 62. There is no range check, so k must be below the number of runs the
// buffer holds.
uint8_t* RunAt(std::vector<uint8_t>& scrap, int k) { return scrap.data() + 2 + kRunSize * size_t(k); }

ScrapRun RunOf(const TextStyleEntry& s, int32_t start, int32_t lineHeight) {
  ScrapRun run;
  run.start = start;
  run.height = int16_t(lineHeight);
  run.ascent = s.metrics.ascent;
  run.font = int16_t(s.font);
  run.face = uint8_t(s.face);
  run.size = int16_t(s.size);
  run.colour = s.colour;
  return run;
}

// Compares after the same narrowing that RunOf applies, so a style matches the run made from it.
// Start, height and ascent do not count.
bool SameStyle(const ScrapRun& run, const TextStyleEntry& s) {
  return run.font == int16_t(s.font) && run.face == uint8_t(s.face) &&
         run.size == int16_t(s.size) && run.colour == s.colour;
}

}  // namespace

// --- Style scraps ------------------------------------------------------------------------

std::vector<uint8_t> VTextEdit::MakeScrapHandle(int start, int count) {
  start = std::clamp(start, 0, mTextLength);
  count = std::min(count, mTextLength - start);
  if (count <= 0) return {};
  const int end = start + count;
  // The first pass counts the runs so that the buffer is allocated once. Style indexes 0 0 3 3 0
  // give three runs, starting at 0, 2 and 4, in 62 bytes.
  int runs = 1;
  for (int i = start + 1; i < end; ++i)
    if (mStyleIndex[size_t(i)] != mStyleIndex[size_t(i - 1)]) ++runs;
  if (runs > INT16_MAX) return {};  // more runs than a scrap can count: no styles
  std::vector<uint8_t> scrap;
  try {
    scrap.assign(2 + kRunSize * size_t(runs), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  const int16_t n = int16_t(runs);
  std::memcpy(scrap.data(), &n, 2);
  int k = 0;
  for (int i = start; i < end; ++i) {
    // This must find the same run starts as the counting loop, or the writes would not fit the
    // buffer.
    if (i > start && mStyleIndex[size_t(i)] == mStyleIndex[size_t(i - 1)]) continue;
    WriteRun(RunAt(scrap, k++), RunOf(StyleAt(mStyleIndex[size_t(i)]), i - start,
                                      GetLineHeight(CharToLineNum(i))));
  }
  return scrap;
}

void VTextEdit::ApplyTextStyleFromScrap(const uint8_t* scrap, size_t size, int start, int count) {
  if (scrap == nullptr || size < 2 || count <= 0) return;
  int16_t n;
  std::memcpy(&n, scrap, 2);
  if (n <= 0 || 2 + kRunSize * size_t(n) > size) return;
  start = std::clamp(start, 0, mTextLength);
  count = std::min(count, mTextLength - start);
  if (count <= 0) return;
  // The runs must start in order, inside the text.
  std::vector<ScrapRun> runs;
  // All runs are checked before the first one is applied, so a scrap that fails leaves the text
  // untouched.
  runs.reserve(size_t(n));
  for (int k = 0; k < n; ++k) {
    ScrapRun run = ReadRun(scrap + 2 + kRunSize * size_t(k));
    // The sum is taken in 64 bits so that a large run start cannot overflow it.
    if (run.start < 0 || int64_t(start) + run.start > mTextLength) return;
    if (k > 0 && run.start <= runs.back().start) return;
    runs.push_back(run);
  }
  const int end = start + count;
  // A copy is needed because GetStyleIndex in the loop may resize mStyles.
  const TextStyleEntry typing = StyleAt(mTypingStyle);
  for (size_t k = 0; k < runs.size(); ++k) {
    const ScrapRun& run = runs[k];
    int style = GetStyleIndex(run.font, run.size, run.face, ConvertToWindowsColour(run.colour));
    if (run.font != typing.font || run.size != typing.size) mSingleStyle = false;
    if (run.font != typing.font || run.size != typing.size || run.face != uint8_t(typing.face))
      mMonoSpaced = false;
    int from = std::max(start + run.start, start);
    // A run ends where the next begins, and the last one fills the range. With start 10, count 6
    // and runs at 0 and 4, the first covers 10 to 13 and the second 14 and 15.
    int to = k + 1 < runs.size() ? std::min(start + runs[k + 1].start, end) : end;
    for (int i = from; i < to; ++i) mStyleIndex[size_t(i)] = uint16_t(style);
  }
  if (mInsertionPoint - 1 >= start && mInsertionPoint - 1 < end)
    mTypingStyle = mStyleIndex[size_t(mInsertionPoint - 1)];
  RecalculateText(false, 0);
  if (!mDrawingSuppressed) RedrawTextRange(0, mTextLength, true);
}

// --- The undo record ---------------------------------------------------------------------

void VTextEdit::SaveUndoInfo() {
  if (!mUndoEnabled) return;
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<uint8_t>().swap(mUndoText);
  std::vector<uint8_t>().swap(mUndoStyles);
  mUndoStart = mSelStart;
  mUndoLength = mSelEnd - mSelStart;
  if (mUndoLength > 0) {
    try {
      // Eight saved characters take 108 bytes and sit at 50 to 57, which leaves room for later
      // deletions on both sides.
      std::vector<uint8_t> saved(size_t(mUndoLength) + 2 * kUndoRoom, 0);
      std::copy_n(mText.begin() + mSelStart, mUndoLength, saved.begin() + kUndoRoom);
      mUndoText.swap(saved);
      mUndoTextOffset = kUndoRoom;
      if (mStyledPaste) mUndoStyles = MakeScrapHandle(mSelStart, mUndoLength);
    } catch (const std::bad_alloc&) {
      // Without memory the record holds no replaced text, but characters typed afterwards can
      // still be counted in it.
      mUndoLength = 0;
    }
  }
  mUndoInsertCount = 0;
}

// Has to run while the character is still in mText. Going backward it takes the one before the
// insertion point, otherwise the one at it.
void VTextEdit::ExtendUndoInfo(bool backward) {
  if (!mUndoEnabled) return;
  const int p = mInsertionPoint;
  int c;
  if (!backward) {
    if (p >= mTextLength) return;
    // Typed characters are not saved, only counted. With mUndoStart 10 and 3 typed, deleting at 12
    // lowers the count to 2.
    if (p < mUndoStart + mUndoInsertCount) {  // deleting a character typed in this record
      --mUndoInsertCount;
      return;
    }
    c = p;
  } else {
    if (p <= 0) return;
    if (mUndoStart < p) {
      --mUndoInsertCount;
      return;
    }
    c = p - 1;
  }
  const uint8_t ch = mText[size_t(c)];

  // SaveUndoInfo resets the record first; its start and length are then replaced to describe this
  // one character.
  if (mUndoLength == 0) {
    SaveUndoInfo();
    try {
      std::vector<uint8_t> saved(2 * kUndoRoom, 0);
      saved[kUndoRoom] = ch;
      mUndoText.swap(saved);
    } catch (const std::bad_alloc&) {
      return;
    }
    mUndoTextOffset = kUndoRoom;
    mUndoStart = c;
    mUndoLength = 1;
    mUndoStyles = MakeScrapHandle(c, 1);
    return;
  }

  if (mUndoText.empty()) return;
  // Moves the saved characters to the middle of a new buffer with 50 free bytes on each side. If
  // memory runs out, the old buffer and offset stay in force.
  auto regrow = [&]() {
    try {
      std::vector<uint8_t> saved(size_t(mUndoLength) + 2 * kUndoRoom, 0);
      std::copy_n(mUndoText.begin() + mUndoTextOffset, mUndoLength, saved.begin() + kUndoRoom);
      mUndoText.swap(saved);
    } catch (const std::bad_alloc&) {
      return false;
    }
    mUndoTextOffset = kUndoRoom;
    return true;
  };
  if (!backward) {
    if (mUndoText.size() < size_t(mUndoTextOffset) + size_t(mUndoLength) + 1 && !regrow()) return;
    mUndoText[size_t(mUndoTextOffset + mUndoLength)] = ch;
  } else {
    if (mUndoTextOffset == 0 && !regrow()) return;
    // The character goes in front of the saved ones, so the place to restore them moves left as
    // well.
    mUndoText[size_t(--mUndoTextOffset)] = ch;
    --mUndoStart;
  }
  // Raised only after the character is stored, because regrow copies the old number of characters.
  ++mUndoLength;

  if (!mStyledPaste || mUndoStyles.empty()) return;
  const int16_t n = RunCount(mUndoStyles);
  if (n <= 0 || mUndoStyles.size() < 2 + kRunSize * size_t(n)) return;
  const TextStyleEntry& style = StyleAt(mStyleIndex[size_t(c)]);
  // The new character touches the first run when going backward and the last run otherwise.
  const ScrapRun edge = ReadRun(RunAt(mUndoStyles, backward ? 0 : n - 1));
  // With an equal style no run is added. Forward, the last run simply reaches further; backward,
  // the first stays at 0 and the others move by one, so starts 0 and 4 become 0 and 5.
  if (SameStyle(edge, style)) {
    if (backward)
      for (int k = 1; k < n; ++k) {
        ScrapRun run = ReadRun(RunAt(mUndoStyles, k));
        ++run.start;
        WriteRun(RunAt(mUndoStyles, k), run);
      }
    return;
  }
  if (n == INT16_MAX) return;
  // mUndoLength already includes the new character: with 5 saved before, it is 6 and the new run
  // starts at 5.
  const ScrapRun added =
      RunOf(style, backward ? 0 : mUndoLength - 1, GetLineHeight(CharToLineNum(c)));
  std::vector<uint8_t> scrap;
  try {
    scrap.assign(2 + kRunSize * size_t(n + 1), 0);
  } catch (const std::bad_alloc&) {
    return;  // the old scrap stays
  }
  const int16_t more = int16_t(n + 1);
  std::memcpy(scrap.data(), &more, 2);
  for (int k = 0; k < n; ++k) {
    ScrapRun run = ReadRun(RunAt(mUndoStyles, k));
    if (backward) ++run.start;
    // Going backward, the old runs move up one slot to free slot 0 for the new run; otherwise it
    // takes slot n.
    WriteRun(RunAt(scrap, backward ? k + 1 : k), run);
  }
  WriteRun(RunAt(scrap, backward ? 0 : n), added);
  mUndoStyles.swap(scrap);
}

// Reverses one ExtendUndoInfo with the values the mark holds from before it. A lower insert count
// means a typed character was counted off; a length greater by one means a character was saved;
// otherwise there is nothing to reverse.
void VTextEdit::RetractUndoInfo(SUndoMark& mark, bool backward) {
  if (mUndoInsertCount < mark.insertCount) {  // a typed character was to go
    mUndoInsertCount = mark.insertCount;
    return;
  }
  if (mUndoLength != mark.length + 1) return;  // nothing was saved
  if (mark.length == 0) {  // the record the character started
    mUndoStart = mark.start;
    mUndoInsertCount = mark.insertCount;
    mUndoLength = 0;
  } else {
    if (backward) {
      // Skips the character at the front of the buffer, which also works if the buffer was regrown
      // meanwhile.
      ++mUndoTextOffset;
      ++mUndoStart;
    }
    --mUndoLength;
  }
  // The swap leaves the newer styles in the mark, so a mark serves only once.
  mUndoStyles.swap(mark.styles);
}

// Typed text goes out before the saved text comes in, as both begin at mUndoStart. If 3 characters
// at 10 were replaced by 5 typed ones, positions 10 to 14 are deleted, the 3 are inserted at 10
// and then selected. Styles follow the insertion because they need characters to apply to.
void VTextEdit::ApplyUndoInfo() {
  if (mUndoLength == 0 && mUndoInsertCount == 0) return;
  SetInsertionPoint(mUndoStart, true);
  if (mUndoInsertCount > 0) DeleteText(mUndoStart, mUndoInsertCount, false);
  if (mUndoLength > 0 && !mUndoText.empty()) {
    SetInsertionPoint(mUndoStart, false);
    InsertText(reinterpret_cast<char*>(mUndoText.data() + mUndoTextOffset), mUndoLength,
               mTypingStyle);
    if (!mUndoStyles.empty())
      ApplyTextStyleFromScrap(mUndoStyles.data(), mUndoStyles.size(), mUndoStart, mUndoLength);
    SetSelectionRange(mUndoStart, mUndoStart + mUndoLength);
  }
  // Uses up the record, so a second Undo straight after finds nothing to do.
  mUndoInsertCount = 0;
  mUndoLength = 0;
}

void VTextEdit::Undo() {
  // If one of these conditions fails, the record is kept as it is.
  if (mUndoEnabled && IsEnabled() && (mAttributes & textAttr_Editable)) ApplyUndoInfo();
}
