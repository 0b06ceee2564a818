// APLShellPopUp: the context pop-up of a text window. Asked to consider the word
// under the mouse, it finds the word, tells what it is to the window's task (a
// function, a variable, a class, a member of the class being edited, a system
// name, a ⎕WI property, a system command, a name the workspace does not know)
// and which of the pop-up's actions make sense for it, and keeps all that for
// the action the user then chooses. The same object carries the lexer that
// colours and indents function text (apl_lexer.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TAPLShellText;
class VRichEdit;

namespace kova {

class apl_task;

class APLShellPopUp {
 public:
  // The pop-up of a text window: its task is the window's shell's task.
  explicit APLShellPopUp(TAPLShellText* owner);
  // A lexer without a window, against the names of `task` (may be null).
  explicit APLShellPopUp(apl_task* task) : task_(task) {}
  explicit APLShellPopUp(std::nullptr_t) {}

  apl_task* task() const;
  void set_task(apl_task* task) { task_ = task; }

  // Classifies the token that begins at `text` (a zero-ended line of
  // display-font bytes). `members` is a class's member table as an array
  // block (a nested matrix: column 1 the names, column 2 the defining
  // classes, column 3 the member kinds, 2 for a property), or null. Answers
  // the position after the token, or null when the token reaches the end of
  // the line.
  char* ClassifyString(char* text, int* code, int* symbolKind, int* indentThis, int* indentAfter,
                       const uint8_t* members);

  // Finds and classifies the word under the global mouse position in `text`,
  // a view of the owner window, whose kind is `windowKind`.
  void ConsiderValidOptions(VRichEdit* text, int windowKind);
  // Looks `word` up in a class's member table: on success `word` becomes
  // "CLASS.word" and `memberKind` the member's kind.
  bool PickUpMemberInfo(const uint8_t* members);

  // The actions, on what the last consideration left.
  void DoEdit();
  void DoWatch();
  void DoDisplay();
  void DoChart();
  void DoCopy();
  void DoProperties();
  void DoLocalise();
  void DoBreak();
  void DoHelp();

  static constexpr size_t kWordLimit = 255;

  bool canEdit = false;
  bool canWatch = false;
  bool canDisplay = false;
  bool canChart = false;
  bool canCopy = false;
  bool canProperties = false;
  bool canBreak = false;
  bool canHelp = false;
  bool canLocalise = false;
  bool breakpointSet = false;
  char word[kWordLimit + 3] = {};
  int32_t memberKind = -1;
  int32_t wordKind = 15;
  uint32_t symbol = 0;
  int32_t mouseX = 0;
  int32_t mouseY = 0;
  int32_t line = -1;
  TAPLShellText* owner = nullptr;

  // What opens the properties window of the word (the editors' library puts it in
  // place; without it Properties does nothing).
  static void (*sShowProperties)(APLShellPopUp& popUp);
  // What opens a watch window on the word and a display window of it (the debugging
  // tools put them in place; without them Watch and Display do nothing).
  static void (*sOpenWatch)(APLShellPopUp& popUp);
  static void (*sOpenDisplay)(APLShellPopUp& popUp);
  // What opens a chart window of the word (the debugging tools put it in place).
  static void (*sOpenChart)(APLShellPopUp& popUp);

 private:
  // Step 3 of the consideration: the word under the character at `at` of `text`.
  void FindWord(const char* text, int length, int at);
  void ClearOptions();
  apl_task* task_ = nullptr;
};

// A class's member table, a nested matrix block (column 1 the members' names, column 2
// the classes that define them, column 3 their kinds): its rows (0 for no such table),
// the internal characters of the character item at [row; column] (empty when it is
// none), and a row's member kind.
uint32_t member_table_rows(const uint8_t* members);
std::string member_table_text(const uint8_t* members, uint32_t row, uint32_t column);
int member_table_kind(const uint8_t* members, uint32_t row);

}  // namespace kova
