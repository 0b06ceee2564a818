// The undo history of a text window: one record per change of the text,
// captured between the text view's protect-change event (the range about to
// be replaced) and its change event; records that continue one another
// (typing, deleting at one place) form a group that one Undo takes back. The
// history is trimmed in blocks of 501 records.
#pragma once

#include <string>

// The text view as the history reads and changes it (display-encoded text).
struct undo_text {
  virtual ~undo_text() = default;
  virtual int TextLength() = 0;
  virtual int SelStart() = 0;
  virtual int SelLength() = 0;
  virtual std::string TextRange(int start, int length) = 0;
  virtual int LineOfChar(int position) = 0;
  virtual int LineCount() = 0;
  virtual int LineStart(int line) = 0;
  virtual bool ReadOnly() = 0;
  virtual void SetSelection(int start, int length) = 0;
  // Replaces the selection (`SetSelTextBuf`).
  virtual void ReplaceSelection(const std::string& text) = 0;
  virtual void SetRedraw(bool on) = 0;
};

struct UndoInfo {
  int start = 0, end = 0;
  int lengthBefore = 0, lengthAfter = 0;
  std::string removedText;
  std::string context;  // while pending only
  int contextStart = 0, contextLength = 0;
  int selStart = 0, selLength = 0;
  UndoInfo* next = nullptr;

  int inserted() const { return lengthAfter - (lengthBefore - (end - start)); }
  // 0 one character typed, 1 one character deleted, 2 anything else.
  int GetType() const;
  // Whether this record and the next older one are undone together.
  bool nextInGroup() const;
};

class undo_history {
 public:
  explicit undo_history(undo_text& view) : view_(view) {}
  ~undo_history() { ClearUndo(); }
  undo_history(const undo_history&) = delete;
  undo_history& operator=(const undo_history&) = delete;

  bool mUndoEnabled = false;

  // Before a change of [start, end).
  void ContentsProtectChange(int start, int end, bool& allow);
  // After it.
  void ContentsChange();
  void EditUndoItemClick();
  bool CanUndo() const { return mUndoEnabled && mUndoList != nullptr; }
  void ClearUndo();

  const UndoInfo* newest() const { return mUndoList; }
  int count() const;

 private:
  void trim_older_than(UndoInfo* mark);

  undo_text& view_;
  UndoInfo* mUndoList = nullptr;
  UndoInfo* mPendingUndo = nullptr;
  bool mUndoing = false;
  UndoInfo* mUndoTrimMark = nullptr;
  int mUndoSinceTrim = 0;
};
