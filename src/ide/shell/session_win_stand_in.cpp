/*
 * Keeps a session as two parallel arrays, characters and their inks, that grow only at the end. A
 * key goes through HandleKeyPress to TypeKey or Return, which write to the text while the task
 * takes a line and otherwise queue the key. HandLine passes the finished line to the task, and the
 * AwaitingInput message makes ReplayTypeahead feed queued keys back in typing order.
 */
#include "ide/shell/session_win_stand_in.h"

#include <algorithm>

#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/shell/shell.h"
#include "task/apl_task.h"

namespace {
constexpr uint8_t line_end = kova::ch::carriage_return;
}

TAPLSessionWin::TAPLSessionWin(APLShell* shell) : TAPLShellWindow(nullptr) {
  mWindowKind = int32_t(WindowKind::Session);
  mShell = shell;
}

void TAPLSessionWin::AcceptMsg(int msg, int, void*) {
  switch (ShellMessage(msg)) {
    case ShellMessage::AwaitingInput: ReplayTypeahead(); break;
    default: break;
  }
}

bool TAPLSessionWin::HandleKeyPress(const EventRecord& event) {
  const auto c = static_cast<uint8_t>(event.message & charCodeMask);
  if (c == char_Return || c == char_Enter) Return();
  else if (c != 0) TypeKey(kova::fontin(c));
  return true;
}

// Both arrays grow by the same count, so mInks[i] stays the ink of mText[i].
void TAPLSessionWin::Add(const uint8_t* text, size_t length, ink colour) {
  mText.insert(mText.end(), text, text + length);
  mInks.insert(mInks.end(), length, colour);
}

void TAPLSessionWin::AppendSession(const uint8_t* text, size_t length) {
  // A carriage return ends a line; a line feed right after one adds nothing.
  const ink colour = mErrorColour ? ink::error : ink::output;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == kova::ch::line_feed && i > 0 && text[i - 1] == line_end) continue;
    Add(text + i, 1, colour);
  }
}

bool TAPLSessionWin::TaskTakesLine() const {
  const kova::apl_task* task = mShell ? mShell->mTask : nullptr;
  // Keys still queued count as busy: a new key must line up behind them or it would overtake them.
  return task != nullptr && task->IsAwaitingInput() && mTypeahead.empty();
}

void TAPLSessionWin::TypeKey(uint8_t internal) {
  if (!TaskTakesLine()) {
    if (mTypeahead.size() < typeahead_size) mTypeahead.push_back(internal);
    return;
  }
  Add(&internal, 1, ink::input);
}

void TAPLSessionWin::Return() {
  if (!TaskTakesLine()) {
    if (mTypeahead.size() < typeahead_size) mTypeahead.push_back(line_end);
    return;
  }
  HandLine();
}

void TAPLSessionWin::HandLine() {
  std::vector<uint8_t> line;
  // Read before the line end is added; afterwards the caret's line would be empty.
  CaretLine(line);
  Add(&line_end, 1, ink::input);
  mShell->mTask->ExecuteInputLine(line.data(), line.size());
}

void TAPLSessionWin::ReplayTypeahead() {
  while (!mTypeahead.empty() && mShell && mShell->mTask && mShell->mTask->IsAwaitingInput()) {
    const uint8_t key = mTypeahead.front();
    mTypeahead.pop_front();
    if (key == line_end) {
      HandLine();
      // One line per message: later keys stay queued until the task awaits input again.
      return;
    }
    Add(&key, 1, ink::input);
  }
}

void TAPLSessionWin::CaretLine(std::vector<uint8_t>& line) const {
  // base() of the reverse match points just past the last line end; with no line end it is the
  // start of the text.
  const auto end = std::find(mText.rbegin(), mText.rend(), line_end).base();
  line.assign(end, mText.end());
}

void TAPLSessionWin::FakeInputLine(const std::vector<uint8_t>& command) {
  Add(command.data(), command.size(), ink::input);
  HandLine();
}

int TAPLSessionWin::TakeTypedKey() {
  if (mTypeahead.empty()) return -1;
  const uint8_t key = mTypeahead.front();
  mTypeahead.pop_front();
  return key;
}

std::string TAPLSessionWin::TextUtf8() const {
  std::vector<uint8_t> text = mText;
  std::replace(text.begin(), text.end(), line_end, uint8_t{kova::ch::line_feed});
  return kova::internal_to_utf8(text);
}
