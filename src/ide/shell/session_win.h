// TAPLSessionWin: the session window of one interpreter task (window kind 1). The
// programmer types lines at its end; Return hands the caret line (or the selection)
// to the task, keeps it in a ring of recalled lines and copies an old line to the
// end first. Keys typed while the task is busy wait in a typeahead buffer and are
// replayed when the task next awaits input. The task's output is appended in the
// output colour, an error report in the error colour, the environment's own
// messages in the system-message colour, and the session is kept below its length
// by cutting whole lines from its start. The File menu types workspace commands,
// keeps the five recent workspaces and saves and re-opens the session's history;
// the window keeps the task's print width in step with its width, follows the
// workspace name in its title, and Quit and closing ask the task to end.
//
// The view holds the session's text in the display encoding, a carriage return
// ending each line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ide/shell/shell_text.h"

class TMenuItem;
namespace kova {
class apl_task;
}

enum class SessionCommand : int32_t {
#define KOVA_SESSION_ITEM(field, caption, command, number) command = number,
#include "ide/shell/session_items.def"
};

// The window resource of the session (the text view, its status pane and frame).
constexpr ResIDT kSessionWindowID = 1003;
void AddSessionWindowResource();

// ⎕PW for a view `viewWidth` pixels wide whose "m" is `mWidth` wide, held to 40 to
// 390; -1 when "m" measures nothing (⎕PW is left as it is).
int SessionPrintWidth(int viewWidth, int mWidth);
// The title: "PRODUCT Session N: WS", or "PRODUCT [HOST] Session N: WS" for a task
// on another machine (`host` empty: this one).
std::string SessionTitle(bool sixtyFourBit, const std::string& host, int number, const std::string& wsName);
// The date and time as the three digits of a time format choose them.
std::string FormatSessionTime(const char* format, int year, int month, int day, int hour, int minute, int second);
// What an Open Recent item shows for a path: the name after the last "/" (or ":"),
// less a final ".aws" when the name is longer than 5 characters.
std::string RecentItemName(const std::string& path);
// The lines of a system command typed for a file: the verb (internal characters,
// e.g. ")LOAD "), then the name quoted with every quote doubled.
std::vector<uint8_t> SyscmdLine(const std::string& verbUtf8, const std::string& nameDisplay);

class TAPLSessionWin final : public TAPLShellText, public VSessionWindowLink {
 public:
  // The colours the session's characters are written in, as tests and the
  // transcript's reader tell them apart.
  enum class ink : uint8_t { output, error, input, system, other };

  static constexpr int kTypeaheadSize = 100;
  static constexpr int kRecallSize = 100;
  static constexpr int kSavedLineSize = 2000;
  static constexpr int kReplayLimit = 376;
  // The longest line a task takes.
  static constexpr size_t kLongestLine = 2047;

  explicit TAPLSessionWin(TComponent* owner);
  ~TAPLSessionWin() override;

#define KOVA_SESSION_MENU(field, caption) TMenuItem* field = nullptr;
#define KOVA_SESSION_ITEM(field, caption, command, number) TMenuItem* field = nullptr;
#include "ide/shell/session_items.def"
  // The shared Open Recent items, made by the first session window.
  static std::array<TMenuItem*, 5> sRecentItems;
  static std::array<std::string, 5> sRecentPaths;

  // --- Input -------------------------------------------------------------------------
  void ContentsKeyPress(TObject* sender, char& key);
  void ContentsSelectionChange(TObject* sender);
  void RestoreLine();
  void RecallLastLine(bool back) override;
  // Hands an internal-set line to the task as if typed; tidies the session's end.
  void FakeInputLine(const uint8_t* line, size_t length);
  void FakeInputLine(const std::vector<uint8_t>& line) { FakeInputLine(line.data(), line.size()); }
  // A system command for a file: `verb` in UTF-8 (")LOAD "), `name` in the display encoding.
  void FakeSyscmd(const char* verb, const std::string& name, const char* extension);
  // Task side: the next typed-ahead key (internal), waiting for one; 0 on an interrupt.
  int GetOneKeystroke();
  int ReadAndClearTypeahead(uint8_t* buffer, int size, int* count);
  // The next typed-ahead key (internal) without waiting, or -1.
  int TakeTypedKey();

  // --- Output ------------------------------------------------------------------------
  // Interpreter output in the display encoding.
  void AppendSession(const char* text);
  // Interpreter output in the internal set, as the task's session hands it.
  void AppendSession(const uint8_t* text, size_t length);
  void AppendSystemMessage(const char* text);
  void SetErrorColour(bool on);
  void SetOverwrite(bool on) { overwriteOutput = on; }
  void CheckSessionLength();

  // --- Files -------------------------------------------------------------------------
  void FileNewItemClick(TObject* sender);
  void FileOpenItemClick(TObject* sender);
  void FileSaveItemClick(TObject* sender);
  void FileSaveAsItemClick(TObject* sender);
  void FileCopyItemClick(TObject* sender);
  void FileImportItemClick(TObject* sender);
  void FileExportItemClick(TObject* sender);
  void FileRecentItemClick(int item);
  void AddRecentFile(const std::string& path);
  void UpdateRecentFileMenus();
  // Save As a stand-alone program: refused while the state indicator is not clear or
  // without a latent expression.
  void SaveExecutable(const std::string& path);
  void SessionNewItemClick(TObject* sender);
  void SessionOpenItemClick(TObject* sender);
  // Asks for the file (the save dialog), then SaveSessionHistory.
  void SessionSaveItemClick(TObject* sender);
  void SaveSessionHistory(const std::string& path);
  void ReopenSessionHistory(const std::string& path);
  std::string TimeString();
  void RenameDesktopSettings(const std::string& oldName, const std::string& newName);

  // --- Life --------------------------------------------------------------------------
  void AcceptMsg(int msg, int arg, void* data) override;
  void SetPrintWidth(bool fromWidthOnly);
  void SetTitleFromWorkspace();
  void FileExitItemClick(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  void FormClose(TObject* sender, int& action);

  // --- Menus and commands ------------------------------------------------------------
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  virtual void UpdateOSXMenuItems();
  void Activate() override;

  // --- What the application and its tests read ---------------------------------------
  // Types an internal character at the caret as a key press would.
  void TypeKey(uint8_t internal);
  // Return, as the key.
  void Return();
  // The caret's line in the internal set.
  void CaretLine(std::vector<uint8_t>& line);
  // The whole text in the internal set (a carriage return ending each line), and
  // the ink of each character.
  std::vector<uint8_t> Text();
  std::vector<ink> Inks();
  // The text in UTF-8, a line feed ending each line.
  std::string TextUtf8();

  int outputMode = 1;
  uint32_t outputColour = 0;
  bool overwriteOutput = false;
  bool wsNameChanged = false;
  std::string wsName = "CLEAR WS";

 private:
  void FinishBorlandForm();
  kova::apl_task* Task() const;
  bool TaskAwaitsInput() const;
  bool TaskIsIdle() const;
  uint32_t InputColour() const;
  void CaretToEnd();
  void InsertAtEnd(const std::string& text, uint32_t colour);
  void ReplayTypeahead();
  void HandLine(std::string line, bool fromLastLine);
  // The safety question: true to go ahead.
  bool Safe(const char* question);
  TMenuItem* ItemOfCommand(CommandT command) const;
  void FileMenuClick();
  void DebugMenuClick();

  // Input.
  std::array<uint8_t, kTypeaheadSize> typeahead{};
  int typeaheadRead = 0;
  int typeaheadCount = 0;
  int savedLineNumber = -1;
  std::string savedLine;
  uint32_t savedLineColour = 0;
  bool restoringLine = false;
  std::array<std::string, kRecallSize> recallLines;
  std::array<bool, kRecallSize> recallUsed{};
  int recallNext = 0;
  int recallPosition = -1;
};
