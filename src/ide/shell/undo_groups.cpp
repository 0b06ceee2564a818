// The undo history of a text window (see the header).
#include "ide/shell/undo_groups.h"

#include <algorithm>

namespace {
constexpr int typed = 0, deleted = 1, other = 2;
constexpr int trim_block = 500;
}  // namespace

int UndoInfo::GetType() const {
  const int removed = end - start;
  // Typing "x" at 5 in a text of 10 gives an empty range and lengths 10 and 11. A selection held
  // before the change makes the record "other", so it never counts as plain typing.
  if (removed == 0 && lengthAfter - lengthBefore == 1 && selLength == 0) return typed;
  if (removed == 1 && lengthBefore - lengthAfter == 1 && selLength == 0) return deleted;
  return other;
}

bool UndoInfo::nextInGroup() const {
  if (!next) return false;
  switch (GetType()) {
    case typed:
      // Newest typed at 5 joins an older record starting at 4, whatever that one's type; a gap or
      // a jump ends the group.
      return next->start == start - 1;
    case deleted:
      // Forward delete leaves the start where it was; Backspace moves it down, so the older record
      // starts one higher.
      return next->GetType() == deleted && (next->start == start || next->start == start + 1);
    default:
      return false;
  }
}

void undo_history::ContentsProtectChange(int start, int end, bool& allow) {
  allow = true;
  if (view_.ReadOnly() || !mUndoEnabled || mUndoing) return;
  // A protect event that no change followed leaves its record pending; it is dropped here.
  delete mPendingUndo;
  auto* r = new UndoInfo;
  r->start = start;
  r->end = end;
  r->lengthBefore = view_.TextLength();
  r->selStart = view_.SelStart();
  r->selLength = view_.SelLength();
  if (end != start) r->removedText = view_.TextRange(start, end - start);
  const int first = std::max(view_.LineOfChar(start) - 1, 0);
  const int last = std::min(view_.LineOfChar(end) + 2, view_.LineCount());
  r->contextStart = view_.LineStart(first);
  const int context_end = last < view_.LineCount() ? view_.LineStart(last) : r->lengthBefore;
  r->contextLength = context_end - r->contextStart;
  r->context = view_.TextRange(r->contextStart, r->contextLength);
  mPendingUndo = r;
}

void undo_history::ContentsChange() {
  if (!mUndoEnabled || !mPendingUndo || mUndoing) return;
  UndoInfo* r = mPendingUndo;
  mPendingUndo = nullptr;
  r->lengthAfter = view_.TextLength();
  // Nothing was replaced and the length stayed the same, so there is no text to restore. A
  // same-length replacement has a nonempty range and is kept.
  if (r->lengthAfter == r->lengthBefore && r->end == r->start) {
    delete r;
    return;
  }
  const int inserted = r->inserted();
  if (inserted < 0) {
    // The view removed more than it announced: find the deletion from the context.
    const std::string now = view_.TextRange(r->contextStart, std::max(r->contextLength + inserted, 0));
    // The common prefix locates the deletion: context "abcd" from 3, now "abd", gives k = 2, so
    // start 5, end 6 and removed text "c".
    size_t k = 0;
    while (k < now.size() && k < r->context.size() && now[k] == r->context[k]) ++k;
    const int n = r->lengthBefore - r->lengthAfter;
    r->start = r->contextStart + static_cast<int>(k);
    r->end = r->start + n;
    r->removedText = r->context.substr(std::min(k, r->context.size()), n);
  }
  r->context.clear();
  r->context.shrink_to_fit();
  r->next = mUndoList;
  mUndoList = r;
  // Without undos between, record 501 becomes the mark, and record 1002 frees those older than it,
  // leaving 502.
  if (++mUndoSinceTrim > trim_block) {
    if (mUndoTrimMark) trim_older_than(mUndoTrimMark);
    mUndoTrimMark = mUndoList;
    mUndoSinceTrim = 0;
  }
}

void undo_history::trim_older_than(UndoInfo* mark) {
  UndoInfo* r = mark->next;
  mark->next = nullptr;
  while (r) {
    UndoInfo* older = r->next;
    delete r;
    r = older;
  }
}

void undo_history::EditUndoItemClick() {
  if (!mUndoEnabled || !mUndoList) return;
  view_.SetRedraw(false);
  bool grouped;
  do {
    UndoInfo* r = mUndoList;
    // While this is set, the change events raised by the replacement record nothing, so an undo
    // adds no history.
    mUndoing = true;
    view_.SetSelection(r->start, std::max(r->inserted(), 0));
    view_.ReplaceSelection(r->removedText);
    view_.SetSelection(r->selStart, r->selLength);
    mUndoing = false;
    // Read before the delete below, as it compares this record with the older one.
    grouped = r->nextInGroup();
    mUndoList = r->next;
    if (mUndoTrimMark == r) mUndoTrimMark = nullptr;
    delete r;
    if (--mUndoSinceTrim <= 0) {
      mUndoSinceTrim = 0;
      mUndoTrimMark = nullptr;
    }
  } while (mUndoList && grouped);
  view_.SetRedraw(true);
}

void undo_history::ClearUndo() {
  while (mUndoList) {
    UndoInfo* older = mUndoList->next;
    delete mUndoList;
    mUndoList = older;
  }
  delete mPendingUndo;
  mPendingUndo = nullptr;
  mUndoTrimMark = nullptr;
}

int undo_history::count() const {
  int n = 0;
  for (const UndoInfo* r = mUndoList; r; r = r->next) ++n;
  return n;
}
