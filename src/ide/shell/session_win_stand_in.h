// STAND-IN for the session window: the least that lets start-up run and a
// transcript type lines into the session. It keeps the session's text in
// the internal character set (a carriage return ending each line) with the
// colour each character was written in, takes keys at its end, hands the
// caret line to the task on Return and keeps keys typed while the task is
// busy until the task next awaits input. The real session window (its text
// view, input, output, files and life) replaces this class under the same
// name; the shell and the application reach it only through the members
// here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ide/shell/dev_window.h"

class TAPLSessionWin final : public TAPLShellWindow {
 public:
  enum class ink : uint8_t { output, error, input };

  explicit TAPLSessionWin(APLShell* shell);

  void AcceptMsg(int msg, int arg, void* data) override;
  // A key as the application hands it (the display form of the character the keymap
  // gave): Return hands the line, any other character is typed.
  bool HandleKeyPress(const EventRecord& event) override;

  // Output, in the error colour while it is on.
  void AppendSession(const uint8_t* text, size_t length);
  void SetErrorColour(bool on) { mErrorColour = on; }

  // A key at the end of the session (internal character); kept for later
  // while the task is busy.
  void TypeKey(uint8_t internal);
  // Hands the caret's line, blanks kept, to the task when it awaits input.
  void Return();
  // The line the caret is on (the text after the last line end).
  void CaretLine(std::vector<uint8_t>& line) const;
  // Types the command after what stands on the caret's line and hands it.
  void FakeInputLine(const std::vector<uint8_t>& command);
  // The next key typed ahead, or -1.
  int TakeTypedKey();

  const std::vector<uint8_t>& Text() const { return mText; }
  const std::vector<ink>& Inks() const { return mInks; }
  // The text in UTF-8, a line feed ending each line.
  std::string TextUtf8() const;

 private:
  void Add(const uint8_t* text, size_t length, ink colour);
  bool TaskTakesLine() const;
  void HandLine();
  void ReplayTypeahead();

  std::vector<uint8_t> mText;
  std::vector<ink> mInks;
  std::deque<uint8_t> mTypeahead;  // at most `typeahead_size` keys
  bool mErrorColour = false;
  static constexpr size_t typeahead_size = 100;
};
