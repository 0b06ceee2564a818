// The styled text view and the clipboard: Copy, Cut and Paste of the characters as 'TEXT'
// and, while styled copy or paste is on, of their styles as a 'styl' scrap.
#include <algorithm>

#include "platform/clipboard.h"
#include "widgets/text/text_edit.h"
#include "widgets/text/text_internal.h"

using namespace text_engine;

namespace {

// Puts the selected characters on the clipboard as 'TEXT', after a 'styl' scrap when one
// is given (which then clears the clipboard first).
void PutSelection(const uint8_t* text, int count, const std::vector<uint8_t>& styles) {
  const bool styled = !styles.empty();
  if (styled) UScrap::SetData(ResType_TextStyle, styles.data(), int32_t(styles.size()), true);
  UScrap::SetData(ResType_Text, text, count, !styled);
}

}  // namespace

void VTextEdit::CopyToClipboard() {
  if (mSelStart >= mSelEnd) return;
  std::vector<uint8_t> styles;
  if (mStyledCopy) styles = MakeScrapHandle(mSelStart, mSelEnd - mSelStart);
  PutSelection(mText.data() + mSelStart, mSelEnd - mSelStart, styles);
  AddUnicodeToClipBoard();
}

void VTextEdit::CutToClipboard() {
  if (!IsEnabled() || !(mAttributes & textAttr_Editable) || mSelStart >= mSelEnd) return;
  SaveUndoInfo();
  std::vector<uint8_t> styles;
  if (mStyledCopy)
    styles = mUndoEnabled && !mUndoStyles.empty() ? mUndoStyles
                                                   : MakeScrapHandle(mSelStart, mSelEnd - mSelStart);
  PutSelection(mText.data() + mSelStart, mSelEnd - mSelStart, styles);
  AddUnicodeToClipBoard();
  DeleteText(mSelStart, mSelEnd - mSelStart, false);
  UserChangedText();
}

void VTextEdit::PasteTextFromClipboard(int* start, int* count) {
  if (start != nullptr) *start = 0;
  if (count != nullptr) *count = 0;
  std::vector<uint8_t> text;
  if (UScrap::GetData(ResType_Text, &text) <= 0 || text.empty()) return;
  const int at = mSelStart;
  const int before = mTextLength - (mSelEnd - mSelStart);
  InsertText(reinterpret_cast<char*>(text.data()), int(text.size()), mTypingStyle);
  if (start != nullptr) *start = at;
  if (count != nullptr) *count = std::max(mTextLength - before, 0);
}

bool VTextEdit::PasteFromClipboardPossible() {
  return IsEnabled() && IsVisible() && (mAttributes & textAttr_Editable) &&
         UScrap::GetData(ResType_Text) > 0;
}

void VTextEdit::PasteFromClipboard() {
  if (!PasteFromClipboardPossible()) return;
  SaveUndoInfo();
  const bool styled = mStyledPaste && UScrap::GetData(ResType_TextStyle) > 0;
  bool redraw = true;
  if (styled) redraw = SetRedraw(false);
  int start = 0, count = 0;
  PasteTextFromClipboard(&start, &count);
  mUndoInsertCount = count;
  if (styled) {
    std::vector<uint8_t> styles;
    UScrap::GetData(ResType_TextStyle, &styles);
    // A scrap that does not hold its runs, or whose runs do not ascend inside the
    // pasted text, is ignored there.
    ApplyTextStyleFromScrap(styles.data(), styles.size(), start, count);
    SetRedraw(redraw);
    if (!mDrawingSuppressed) RedrawTextRange(0, mTextLength, true);
  }
  ShowCharPosition(mInsertionPoint);
  UserChangedText();
}
