// The rich-edit layer: lines and words, session keys, Unicode clipboard, text files.
#include "widgets/text/rich_edit_layer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/charset.h"
#include "host/host_files.h"
#include "platform/clipboard.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "widgets/controls/application.h"
#include "widgets/core/framework_exception.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;
using kova::convert_from_unicode;
using kova::convert_to_unicode;
using kova::fontin;
using kova::fontout;

// Off by default. HandleKeyPress reads it, and only for views that have a session window.
bool gRightArrowExtendsSession = false;

namespace {
constexpr OSType kTextCreator = FourCC("ttxt");
constexpr OSType kTextType = FourCC("TEXT");
constexpr ResIDT kStylesID = 128;
constexpr int kFileBlock = 1024;
// The File Manager form of a path longer than this has no resources.
constexpr size_t kMaxResourcePath = 255;

// Both ranges include their end values and apply to codes already mapped by fontin, not to raw
// text bytes.
bool IsLetter(uint8_t c) { return (c >= 97 && c <= 123) || (c >= 225 && c <= 251); }

void ReportFileError(const char* text) { TApplication::MessageBox(text, "KOVA Error", 65); }
}  // namespace

// Says whether the character at this position stands outside a word. Null text and positions
// outside 0 to length - 1 count as breaks, so the scans in FindWord stop at either end of the text
// without a test of their own.
bool IsWordBreak(char* text, int position, int length) {
  if (text == nullptr || position < 0 || position >= length) return true;
  // The bytes are read as unsigned because fontin's result is compared with codes above 127, and
  // because std::isalpha and std::isalnum are undefined for negative values other than EOF.
  const auto* raw = reinterpret_cast<const unsigned char*>(text);
  const uint8_t c = fontin(raw[position]);
  if ((c >= 48 && c <= 57) || c == 64 || c == 70 || c == 76) return false;
  // A letter belongs to a word unless the next character maps to 76, in which case the letter
  // itself is a break. The length test keeps the look-ahead inside the text, so a letter in last
  // place is never a break.
  if (IsLetter(c)) return position + 1 < length && fontin(raw[position + 1]) == 76;
  if (c == 62) {
    // A colon that begins a control keyword.
    if (position == 0 || position + 1 >= length) return true;
    // In " :If" the colon has a letter after it and no letter or digit before it, so it joins the
    // word. In "a:b" the preceding letter makes it a break.
    return !(std::isalpha(raw[position + 1]) && !std::isalnum(raw[position - 1]));
  }
  return true;
}

// The suffix goes after the whole name, extension included: "notes.txt" gives "notes.txt.kvrs".
// Saving and loading both build the path here, so a change affects finding styles already saved.
std::string StylesSidecarPath(const std::string& path) { return path + ".kvrs"; }

// --- Construction -------------------------------------------------------------------------

VRichEdit::VRichEdit(TComponent* owner) : TRichEdit(owner) {}
VRichEdit::VRichEdit(LStream* stream) : TRichEdit(stream) {}
VRichEdit::~VRichEdit() = default;

void RegisterRichEditClasses() { URegistrar::RegisterClass<VRichEdit>(VRichEdit::class_ID); }

// --- Lines and positions ------------------------------------------------------------------

int VRichEdit::GetLineCount() { return mTextLength == 0 ? 0 : mLineCount; }

// Counts the empty line that follows a closing CR, which mLineCount leaves out: when the text ends
// in CR the result is mLineCount + 1. Empty text gives 0, as in GetLineCount.
int VRichEdit::GetLineCountWithCR() {
  if (mTextLength == 0) return 0;
  return mText[size_t(mTextLength - 1)] == kCR ? mLineCount + 1 : mLineCount;
}

int VRichEdit::GetFirstVisibleLine() {
  int first = 0, last = 0;
  GetVisibleRange(first, last);
  return CharToLineNum(first);
}

int VRichEdit::GetLastVisibleLine() {
  int first = 0, last = 0;
  GetVisibleRange(first, last);
  return CharToLineNum(last);
}

int VRichEdit::GetLine(int line, char* buffer, int size) {
  if (size < 1 || buffer == nullptr) return 0;
  buffer[0] = 0;
  if (line < 0 || line >= mLineCount) return 0;
  const int start = mLineStarts[size_t(line)];
  // mLineStarts holds one entry more than there are lines, the last being the end of the text, so
  // line + 1 is a valid index for the last line too.
  int end = mLineStarts[size_t(line) + 1];
  if (end > start && mText[size_t(end - 1)] == kCR) --end;
  const int n = std::min(end - start, size - 1);
  if (n <= 0) return 0;
  std::memcpy(buffer, &mText[size_t(start)], size_t(n));
  buffer[n] = 0;
  return n;
}

// The second argument is the buffer size, terminator included, not the number of characters
// wanted: size 5 yields at most 4 characters. Unlike GetLine, CRs are copied as they stand.
int VRichEdit::GetTextRange(int start, int size, char* buffer) {
  if (size < 1 || buffer == nullptr) return 0;
  buffer[0] = 0;
  if (start < 0 || start >= mTextLength) return 0;
  const int n = std::min(size - 1, mTextLength - start);
  if (n <= 0) return 0;
  std::memcpy(buffer, &mText[size_t(start)], size_t(n));
  buffer[n] = 0;
  return n;
}

// The caller owns the returned array and must release it with delete[]. A failed allocation
// becomes the framework's exception, so the result is never null.
char* VRichEdit::GetTextCopy() {
  char* copy = new (std::nothrow) char[size_t(GetTextLen()) + 1];
  if (copy == nullptr) throw LException(kNilPointerError, "text copy");
  if (mTextLength > 0) std::memcpy(copy, mText.data(), size_t(mTextLength));
  copy[mTextLength] = 0;
  return copy;
}

// Multiplies the byte count by the width of a blank, which holds for a fixed-pitch font: 5 bytes
// at 7 pixels give 35.
int VRichEdit::GetTextWidth(char* s) {
  return s == nullptr ? 0 : mBlankWidth * int(std::strlen(s));
}

// Returns -1 for empty text and for points above the top margin or below the last line, instead of
// the nearest character.
int VRichEdit::CharFromPoint(int x, int y) {
  SPoint32 image;
  // Point lists its vertical coordinate first, hence y before x.
  LocalToImagePoint(Point{int16_t(y), int16_t(x)}, image);
  if (mTextLength == 0 || mLineCount == 0 || image.v < mTopMargin) return -1;
  SRect32 last;
  GetCharRectangle(mLineStarts[size_t(mLineCount - 1)], last);
  if (image.v >= last.bottom) return -1;
  int pos = 0;
  FindCharContainingPoint(image, pos);
  return pos;
}

TPoint VRichEdit::PointFromChar(int pos) {
  SRect32 r;
  GetCharRectangle(pos, r);
  Point local;
  ImageToLocalPoint(SPoint32{r.left, r.top}, local);
  return TPoint{local.h, local.v};
}

// Finds the range around pos, with the end exclusive; either output pointer may be null. On a
// break the range is that single character, and at the end of the text it is empty, even directly
// after a word.
void VRichEdit::FindWord(int pos, int* start, int* end) {
  const int p = std::clamp(pos, 0, mTextLength);
  char* text = reinterpret_cast<char*>(mText.data());
  int s = p, e = p;
  if (IsWordBreak(text, p, mTextLength)) {
    e = p < mTextLength ? p + 1 : p;
  } else {
    while (s > 0 && !IsWordBreak(text, s - 1, mTextLength)) --s;
    // The forward scan restarts from the word's beginning and passes over pos again, which is
    // known not to be a break, so the range always contains pos.
    e = s;
    while (e < mTextLength && !IsWordBreak(text, e, mTextLength)) ++e;
  }
  if (start != nullptr) *start = s;
  if (end != nullptr) *end = e;
}

void VRichEdit::GetWordAt(int pos, char* buffer, int size) {
  if (size < 1 || buffer == nullptr) return;
  int s = 0, e = 0;
  FindWord(pos, &s, &e);
  // One byte stays reserved for the terminator, so size 1 gives an empty string.
  const int n = std::clamp(e - s, 0, size - 1);
  if (n > 0) std::memcpy(buffer, &mText[size_t(s)], size_t(n));
  buffer[n] = 0;
}

// --- Editing helpers ----------------------------------------------------------------------

void VRichEdit::InsertAt(int pos, char* s) {
  // The selection is saved first because the insertion is made by moving it to pos. The same
  // offsets are set again afterwards.
  const int start = mSelStart, end = mSelEnd;
  SetSelectionRange(pos, pos);
  SetSelTextBuf(s);
  SetSelectionRange(start, end);
}

// Starts a new line only when needed: both "ab" and "ab\r" followed by "cd" become "ab\rcd".
// AppendLine always adds the CR, so there the second case gives an empty line between them.
void VRichEdit::AddLine(char* s) {
  SetInsertionPoint(mTextLength, false);
  if (mTextLength > 0 && mText[size_t(mTextLength - 1)] != kCR) {
    char cr[] = "\r";
    InsertText(cr, 1, -1);
  }
  InsertString(s, -1);
}

void VRichEdit::AppendLine(char* s) {
  SetInsertionPoint(mTextLength, false);
  char cr[] = "\r";
  InsertText(cr, 1, -1);
  InsertString(s, -1);
}

// Deletes up to the start of the next line, so a closing CR goes with the line.
void VRichEdit::DeleteLine(int line) {
  if (line < 0 || line >= mLineCount) return;
  const int start = mLineStarts[size_t(line)];
  DeleteText(start, mLineStarts[size_t(line) + 1] - start, false);
}

void VRichEdit::SetFontSize(int size) { Font->Size = size; }

void VRichEdit::SetNewColour(unsigned long colour) { SetTextColour(mInsertionPoint, 0, colour); }

void VRichEdit::ScrollBy(int lines) {
  if (lines < 0) {
    const int line = std::max(GetFirstVisibleLine() + lines, 0);
    ShowCharPosition(mLineStarts[size_t(std::min(line, mLineCount))]);
  } else if (lines > 0) {
    // The sum is made in 64 bits so that a very large count cannot overflow before it is limited.
    // The limit mLineCount indexes the closing entry of mLineStarts, the end of the text.
    const int64_t line = std::min<int64_t>(int64_t(GetLastVisibleLine()) + lines, mLineCount);
    ShowCharPosition(mLineStarts[size_t(line)]);
  }
}

// The line-number view is switched together with the text, so that the two do not draw out of
// step. The base's result is passed on, and InsertTextFromFile uses it to restore the earlier
// state.
bool VRichEdit::SetRedraw(bool on) {
  if (mLineNumberView != nullptr) mLineNumberView->SetRedraw(on);
  return TRichEdit::SetRedraw(on);
}

// The base runs first. The gutter view is told only when the line count differs from the one last
// reported, so typing within a line costs no layout work there.
void VRichEdit::ContentsChanged() {
  TRichEdit::ContentsChanged();
  const int lines = GetLineCountWithCR();
  if (lines == mReportedLineCount) return;
  mReportedLineCount = lines;
  // The superview is tested for null before the comparison, as two null pointers would compare
  // equal and then be called through.
  if (mLineNumberView != nullptr && GetSuperView() != nullptr &&
      GetSuperView() == mLineNumberView->GutterView())
    GetSuperView()->SubImageChanged(this);
}

// --- Keys ---------------------------------------------------------------------------------

bool VRichEdit::HandleKeyPress(const EventRecord& event) {
  const uint8_t ch = uint8_t(event.message & charCodeMask);
  // The low byte of the event modifiers carries activation and mouse-button state. Dropping it
  // lets the tests for 0 below mean that no modifier key is in force, caps lock included.
  const uint16_t modifiers = event.modifiers & 0xFF00;
  if (mSessionWindow != nullptr) {
    const bool command = (modifiers & (cmdKey | controlKey | rightControlKey)) != 0;
    if (command && (ch == char_UpArrow || ch == char_DownArrow)) {
      mSessionWindow->RecallLastLine(ch == char_UpArrow);
      return true;
    }
    // Applies only with no selection and the caret on the last line; elsewhere the down arrow goes
    // on to the base and moves the caret.
    if (modifiers == 0 && ch == char_DownArrow && mSelStart == mSelEnd &&
        CharToLineNum(mInsertionPoint) == CharToLineNum(mTextLength)) {
      // A new, indented input line.
      SetInsertionPoint(mTextLength, false);
      char line[] = "\r      ";
      // The 7 is the CR plus six blanks and must change with the literal.
      InsertText(line, 7, -1);
      return true;
    }
    // The right arrow adds a blank only at the end of a line, where the caret is at the end of the
    // text or before a CR. The bounds test comes first so that mText is not read past its end.
    if (modifiers == 0 && ch == char_RightArrow && gRightArrowExtendsSession &&
        mSelStart == mSelEnd &&
        (mInsertionPoint >= mTextLength || mText[size_t(mInsertionPoint)] == kCR)) {
      char blank[] = " ";
      InsertText(blank, 1, -1);
      return true;
    }
  }
  // There is no return here: the Help key also reaches the base.
  if (ch == char_Help) ObeyCommand(cmd_ContextHelp, nullptr);
  return TRichEdit::HandleKeyPress(event);
}

// --- Unicode clipboard --------------------------------------------------------------------

bool VRichEdit::InShellTextWindow() const {
  for (LView* v = GetSuperView(); v != nullptr; v = v->GetSuperView())
    if (dynamic_cast<VShellTextWindow*>(v) != nullptr) return true;
  return false;
}

// Does nothing outside a shell text window or without a selection, and gives up silently when
// memory runs out. Each text byte becomes one 16-bit unit, by the reverse of the conversion used
// when pasting.
void VRichEdit::CopyUnicodeToClipBoard(unsigned char reset) {
  if (!InShellTextWindow() || mSelStart >= mSelEnd) return;
  std::vector<uint16_t> units;
  try {
    units.resize(size_t(mSelEnd - mSelStart));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int i = mSelStart; i < mSelEnd; ++i)
    units[size_t(i - mSelStart)] = convert_to_unicode(fontin(mText[size_t(i)]));
  // The length is in bytes: 10 selected characters give 20.
  UScrap::SetData(ResType_UnicodeText, units.data(), int32_t(units.size() * 2), reset != 0);
}

bool VRichEdit::PasteUnicodeFromClipboardPossible() {
  return IsEnabled() && IsVisible() && HasAttribute(textAttr_Editable) &&
         UScrap::HasData(ResType_UnicodeText);
}

bool VRichEdit::PasteFromClipboardPossible() {
  return PasteUnicodeFromClipboardPossible() || TRichEdit::PasteFromClipboardPossible();
}

// Unicode data is preferred over the base's formats whenever the clipboard has it and the view can
// be edited.
void VRichEdit::PasteTextFromClipboard(int* start, int* count) {
  if (PasteUnicodeFromClipboardPossible())
    PasteUnicodeTextFromClipboard(start, count);
  else
    TRichEdit::PasteTextFromClipboard(start, count);
}

// Replaces the selection and reports where the new text starts and how long it is. Both outputs
// are cleared first, so a failed allocation reports nothing pasted.
void VRichEdit::PasteUnicodeTextFromClipboard(int* start, int* count) {
  if (start != nullptr) *start = 0;
  if (count != nullptr) *count = 0;
  std::vector<uint8_t> bytes;
  std::vector<char> text;
  try {
    UScrap::GetData(ResType_UnicodeText, &bytes);
    // Two bytes make one character, and an odd last byte is ignored.
    text.resize(bytes.size() / 2);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    uint16_t unit;
    std::memcpy(&unit, &bytes[2 * i], 2);
    text[i] = char(fontout(convert_from_unicode(unit)));
  }
  const int at = mSelStart;
  // The length without the selection, which the insertion replaces. The difference afterwards
  // counts what really arrived: 10 characters with 3 selected give 7, and a final length of 12
  // means 5 were inserted.
  const int before = mTextLength - (mSelEnd - mSelStart);
  InsertText(text.data(), int(text.size()), mTypingStyle);
  if (start != nullptr) *start = at;
  if (count != nullptr) *count = std::max(mTextLength - before, 0);
}

// --- Text files ---------------------------------------------------------------------------

void VRichEdit::SaveTextToFile(AnsiString name, TextType type) {
  const std::string path = host_process_filename(name.c_str(), 2);
  // The old file stays until the new one is whole: written beside it, then renamed.
  std::string temp = path + ".XXXXXX";
  // The temporary file lies in the target's directory because rename cannot cross file systems.
  const int fd = ::mkstemp(temp.data());
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (f == nullptr) {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(temp.c_str());
    }
    ReportFileError("File I/O error saving text");
    return;
  }
  // mkstemp creates the file readable by its owner only, so the old file's permissions are carried
  // over, or the usual defaults for a new one. This must precede fclose, which closes fd.
  struct stat old;
  if (::stat(path.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    // umask can be read only by setting it, so the old value is put back at once. With a mask of
    // 022 the new file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  bool ok = mTextLength == 0 ||
            std::fwrite(mText.data(), 1, size_t(mTextLength), f) == size_t(mTextLength);
  // Buffered bytes may be written only at the close, so its result decides success as much as
  // fwrite's does, and the rename waits for it.
  if (std::fclose(f) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    ReportFileError("File I/O error saving text");
    return;
  }

  // The styles beside the file; a plain save leaves none behind.
  const std::string sidecar = StylesSidecarPath(path);
  if (type == ttStyled) {
    const std::string full = host_process_filename(path.c_str(), 0);
    if (full.size() <= kMaxResourcePath) {
      try {
        // An existing sidecar is read first so that its other resources survive; only the style
        // entry is replaced.
        LResourceStore store;
        if (::access(sidecar.c_str(), F_OK) == 0) {
          try {
            store.ReadFile(sidecar);
          } catch (const LException&) {
            store.Clear();  // a damaged file is made again
          }
        }
        store.Remove(ResType_TextStyle, kStylesID);
        std::vector<uint8_t> scrap = MakeScrapHandle(0, mTextLength);
        if (!scrap.empty()) store.Add(ResType_TextStyle, kStylesID, std::move(scrap), "");
        store.WriteFile(sidecar);
      } catch (...) {
        // The styles are lost silently, as the text is saved.
      }
    }
  } else {
    ::unlink(sidecar.c_str());
  }
  // Set after the rename, on the file that now bears the name.
  SetFileCreatorAndType(path.c_str(), kTextCreator, kTextType);
}

// Replaces the selection with the file's text, then applies any saved styles to just the inserted
// range. A read error is reported, but the text read until then stays.
void VRichEdit::InsertTextFromFile(AnsiString name) {
  const std::string path = host_process_filename(name.c_str(), 2);
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) {
    ReportFileError("File I/O error loading text");
    return;
  }
  const bool drawing = SetRedraw(false);
  // Taken before the first insertion moves the selection; the styles are applied from here.
  const int at = mSelStart;
  const int before = mTextLength - (mSelEnd - mSelStart);
  // A block that ends in CR keeps it back for the next block, so that a CR LF pair split
  // by the block boundary still becomes one CR.
  char block[kFileBlock + 1];
  size_t carried = 0;
  for (;;) {
    // Up to 1024 bytes are read behind the carried one, which fills the block's 1025 bytes
    // exactly. If a read of 1024 ends in CR, 1023 are inserted and the CR moves to the front for
    // the next round.
    const size_t n = std::fread(block + carried, 1, kFileBlock, f);
    size_t have = carried + n;
    if (have == 0) break;
    carried = 0;
    if (n > 0 && block[have - 1] == char(kCR)) {
      carried = 1;
      --have;
    }
    if (have > 0) InsertText(block, int(have), -1);
    if (carried != 0) block[0] = char(kCR);
    // Tested only after the insertion, so that a CR carried from the last full read is still
    // inserted when nothing follows it.
    if (n == 0) break;
  }
  if (carried != 0) InsertText(block, 1, -1);
  bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0) failed = true;
  if (failed) ReportFileError("File I/O error loading text");

  const int inserted = std::max(mTextLength - before, 0);
  const std::string full = host_process_filename(path.c_str(), 0);
  const std::string sidecar = StylesSidecarPath(path);
  // Without inserted text there is no range to style, and a missing sidecar simply means plain
  // text.
  if (inserted > 0 && full.size() <= kMaxResourcePath && ::access(sidecar.c_str(), R_OK) == 0) {
    try {
      LResourceStore store;
      store.ReadFile(sidecar);
      if (const LResourceStore::Resource* styl = store.Find(ResType_TextStyle, kStylesID))
        ApplyTextStyleFromScrap(styl->data.data(), styl->data.size(), at, inserted);
    } catch (...) {
      // Styles that cannot be read are skipped.
    }
  }
  UserChangedText();
  // Restores the earlier state instead of switching drawing on, so a caller that had already
  // turned it off keeps it off.
  SetRedraw(drawing);
  Refresh();
}

// Clearing first makes this a replacement of the whole text. The text is cleared even when the
// file then cannot be opened.
void VRichEdit::LoadFromFile(AnsiString name) {
  Clear();
  InsertTextFromFile(name);
}
