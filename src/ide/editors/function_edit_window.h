// The editor windows of the desktop.
//
// TAPLEditWindowBase holds what every window that edits one named object of a task's
// workspace shares: the object's name and title ("Edit WS: NAME"), the fix and close
// flow with its questions, the name the shell's FindNamedEditWindow compares, and the
// opening of an editor for the task's request (an open window of the name is brought
// forward; a request made by a running program is shown modally, its loop running inside
// the hand-over on the main side).
//
// TAPLEditWin is the function editor: the text of a function, operator, method or
// property in a styled text view inside the line-number gutter (stops set by clicking a
// number), with a status line that shows the parsed header. The text is coloured as it
// is typed, control structures indent themselves on Return, stops follow inserted and
// deleted lines, and the text is fixed back into the workspace.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ide/editors/function_editor_header.h"
#include "ide/editors/function_editor_stops.h"
#include "ide/shell/shell_text.h"
#include "platform/attachments.h"
#include "task/apl_task.h"
#include "widgets/text/line_number_gutter.h"

class TLabel;
class TMenuItem;
class CResizeHandle;
namespace kova {
class APLShellPopUp;
}

// Panes of the editor's window resource beyond those of a text window.
constexpr PaneIDT kEditResizeHandleID = 5011;
constexpr PaneIDT kEditStatusHeaderID = 5013;
constexpr PaneIDT kEditLineNumbersID = 5050;
constexpr ResIDT kEditWindowID = 1010;

// Commands of the editor's File and Function menus.
enum class EditCommand : int32_t {
#define KOVA_EDIT_ITEM(field, caption, command, number) command = number,
#include "ide/editors/edit_window_items.def"
};

class TAPLEditWindowBase : public TAPLShellText {
 public:
  static constexpr size_t kNameLength = 100;

  TAPLEditWindowBase(TComponent* owner, ResIDT resourceId);
  ~TAPLEditWindowBase() override;

  char mName[kNameLength + 1] = {};
  int32_t mEditKind = 0;
  bool mOpening = false;
  bool mOwnTitle = true;
  bool mOpenedModal = false;
  bool mAttributesChanged = false;

  // Loads the named object (display encoding); 0, or an error the caller deletes the
  // window for (112 invalid name or locked, 104 a line too wide).
  virtual int OpenEditWindow(char* name, int kind, APLShell* shell) = 0;
  // Fixes the window's content into the workspace: 0, -1 busy, else an error code.
  virtual int sup_fix() = 0;

  // "Edit WS: NAME" when the window titles itself.
  void SetEditTitle();
  std::string WorkspaceName() const;
  // The task awaits input and its workspace state has none of 0x0004, 0x2000, 0x4000.
  bool TaskIsIdle() const;
  kova::apl_task* Task() const;

  void AcceptMsg(int msg, int arg, void* data) override;
  std::string EditedName() const override;
  void FormCloseQuery(TObject* sender, bool& canClose);

  // Opens the editor of `name` for the task of `shell` as the task's request asks
  // (`option` not 0: modal); an editor already open for the name is brought forward.
  // 0 when shown, else the opening's error.
  static int StartEditor(APLShell* shell, const char* name, int kind, int option);
  // Makes the window the request opens (the function editor unless a general editor
  // takes the request over).
  static std::function<TAPLEditWindowBase*()> sMakeEditor;

 protected:
  // The name FindNamedEditWindow compares for a window of kind 2.
  virtual std::string FunctionNameForSearch() const { return mName; }
};

class TAPLEditWin : public TAPLEditWindowBase, public CGutterEditorLink, public LListener {
 public:
  explicit TAPLEditWin(TComponent* owner, ResIDT resourceId = kEditWindowID);
  ~TAPLEditWin() override;

#define KOVA_EDIT_MENU(field, caption) TMenuItem* field = nullptr;
#define KOVA_EDIT_ITEM(field, caption, command, number) TMenuItem* field = nullptr;
#include "ide/editors/edit_window_items.def"

  TLabel* StatusHdr = nullptr;
  CResizeHandle* ResizeHandle = nullptr;
  CScrollerWithLinenums* LineNumbers = nullptr;

  bool mErrorLineShown = false;
  int32_t mStatusChars = 0;
  // The line cache: one pointer per line into mLineText, then null; null when none.
  char** mLineStarts = nullptr;
  char* mLineText = nullptr;
  int32_t mLineCacheCount = 0;
  int32_t mHeaderLine = 0;
  int32_t mFirstChangedLine = 99999999;
  int32_t mLastChangedLine = -1;
  int32_t mLineCount = 0;
  int32_t mChangeLine = -1;
  int32_t mChangeSpan = -1;
  bool mChangeAtLineStart = false;
  // A colon stood in the lines a change replaced since the last colouring: the labels
  // may have changed. (Without one, and none in the new lines, they cannot have.)
  bool mChangeTouchedColon = false;
  kova::calendar_time mFixTime{};
  bool mIsClassMember = false;
  uint8_t mAttributes = 0;
  uint8_t* mMemberList = nullptr;
  char mClassName[kNameLength + 1] = {};
  kova::symbol_ref mClassSymbol = 0;
  kova::edit_header mHeader;
  kova::stop_lines mStopLines;

  int OpenEditWindow(char* name, int kind, APLShell* shell) override;
  int sup_fix() override;

  // Lines of the text (display bytes, no line end): the cache's when there is one.
  int LineCount();
  std::string LineText(int line);
  // The character position where `line` starts; the text's length for the line that a
  // final CR opens and for any line beyond.
  int LineStart(int line);
  void FillLineCache();
  void FreeLineCache();
  void CalcStatusHdrSize();
  void UpdateStatusBar();
  bool IsFunctionText() const;
  void ParseFunctionHeader();
  void ParseLabels();
  int DoSyntaxColour(int line, bool namesOnly, const char* name1, const char* name2);
  void ColourAllLines();
  void RethinkIndents();
  void Localise(const char* name) override;
  // The pop-up's questions: a name's role in the parsed header, the class's members.
  int ReClassifyFromHeader(const char* name, int code) override;
  const uint8_t* MemberList() const override { return mMemberList; }

  // The gutter's questions.
  int32_t GetContentKind() override { return mEditKind; }
  bool IsBreakpointSet(int line) override { return mStopLines.IsBreakpointSet(line); }
  void ToggleBreakpoint(int line) override;
  int ToggleBreakpointDisplay(int line);
  void TellAPLAboutBreakpoints();
  // Editor and task line numbers: blank lines carry no stop.
  kova::stop_mapping StopMapping();

  void ContentsProtectChange(TObject* sender, int start, int end, bool& allow) override;
  void ContentsChange(TObject* sender) override;

  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void AcceptMsg(int msg, int arg, void* data) override;
  void ListenToMessage(MessageT message, void* param) override;
  void FormClose(TObject* sender, int& action);

  void FileMenuClick(TObject* sender);
  void AttributesMenuClick(TObject* sender);
  void InserttextfileItemClick(TObject* sender);
  void SaveTextFileItemClick(TObject* sender);
  // Prints the editor's text (with colours and line numbers for function text).
  void PrintWindowItemClick(TObject* sender) override;
  // One attribute choice: checks its item, sets or clears `bit`.
  void AttributeChoice(TMenuItem* item, uint8_t bit, bool set);

  // The lexer of the window (the pop-up's).
  kova::APLShellPopUp& Lexer();

 protected:
  std::string FunctionNameForSearch() const override;

 private:
  void FinishEditForm();
  // Handlers off, protection off, redraw off (and optionally the wait cursor) for one
  // pass; everything back as it was on every way out.
  struct quiet_pass;
  TMenuItem* ItemOfEditCommand(CommandT command) const;
  void ShowErrorLine(int line);
  std::unique_ptr<kova::APLShellPopUp> mLexer;
  int mChangeDepth = 0;
};

// Installs the function editor as the window the task's editor requests open.
void RegisterFunctionEditor();
