// DEVID: the desktop's application object. It starts the system (settings,
// the first interpreter task with its shell and session window, the
// workspace and the banner), runs the event loop while tasks exist, and in
// its idle time does the main-side work the tasks hand over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "task/session_entry.h"
#include "ide/shell/key_translation.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"
#include "wi/qt/qwi_qt_events.h"

class APLShell;
class TAPLSessionWin;
class LWindow;
class TForm;
class TMemIniFile;
class TLabel;
class TTimer;
class TFont;
namespace kova {
class qwi_object;
class QwiObj;
class QwiSystem;
}


// The splash form: shown for a moment at start-up (never in a packaged
// application), then hidden for the rest of the run. Its creation is the
// first task's start-up; its four labels carry the APL fonts the development
// windows ask it for.
class TMainForm : public TForm {
 public:
  static constexpr ResIDT kResourceID = 1000;
  static constexpr PaneIDT kDialogFontPane = 5001, kTextFontPane = 5002, kStatusFontPane = 5005,
                           kWinTitleFontPane = 5007;
  static constexpr uint32_t kSplashInterval = 1500;  // milliseconds

  explicit TMainForm(class DEVID& app);
  ~TMainForm() override;
  // The four font panes and the timer; a missing pane throws LException(err_NilPointer).
  void FinishBorlandForm();
  void FormCreate();
  // Once the first shell has its task and session window: the splash goes, the
  // session window shows. Else it fires again after another interval.
  void TimerTimer(TObject* sender);
  void FormDestroy(TObject* sender);

  TFont* GetAPLDialogFont();
  // The text font at the size of the setting `text_font_size`.
  TFont* GetAPLTextFont();
  TFont* GetAPLStatusFont();
  TFont* GetAPLWinTitleFont();

  TLabel* DialogFontLabel = nullptr;
  TLabel* TextFontLabel = nullptr;
  TTimer* Timer = nullptr;
  TLabel* StatusFontLabel = nullptr;
  TLabel* WinTitleFontLabel = nullptr;

 private:
  DEVID& mApp;
};

// The splash form's window resource.
void AddSplashFormResource();

class DEVID : public TApplication, public kova::function_key_host {
 public:
  // The settings options (single-dash, as the terminal session takes them)
  // after the program name.
  explicit DEVID(std::vector<std::string> settingOptions = {});
  ~DEVID() override;

  static DEVID* Instance();

  // The whole life after construction: start-up, then the event loop while a
  // task exists; the status the run ends with.
  int Run();
  void Initialize();
  // Start-up alone (the splash form's creation); false when the run ends
  // there, `ExitStatus` telling how.
  bool StartUp();
  // Leaves the run at once: from the main side it unwinds to `Run` (or
  // `StartUp`); from a task it ends the event loop.
  [[noreturn]] static void ExitApp(int status = -1);
  int ExitStatus() const { return mExitStatus; }

  void SpendTime(EventRecord const& event) override;
  // Every event passes here: a window's masks (the System object's while
  // its task awaits input) decide whether it is handled and whether it is
  // queued for the APL program.
  void DispatchEvent(const EventRecord& event) override;
  bool FormCloseBox(TForm& form, const EventRecord& event) override;
  bool InSpendTime() const { return mInSpendTime; }

  // Keys through the APL keymap, function keys, the keyboard layout, and Command keys
  // looked up in the menus of the bar.
  char TranslateKey(char character, int keyCode, uint16_t modifiers) override;
  CommandT AppFindKeyCommand(EventRecord const& event, int32_t& menuChoice) override;
  bool HandleFunctionKey(int key, uint16_t modifiers) override;
  void KeyboardChanged() override;
  // The development windows' menu resources, the default bar, then the session's bar.
  void MakeMenuBar() override;
  // About, Quit and Preferences go to the first shell's session window; our Help menu
  // follows the front form.
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  // A choice from one of an APL program's menus goes to the program (its onMenu
  // event) first; what it does not take goes to the target as a command.
  void ClickMenuBar(EventRecord const& event) override;
  // Installs the bar of a window kind beside the menus of `shell`'s APL program
  // (null: no program's menus).
  static void SetKOVAMenuBar(int kind, bool draw, APLShell* shell);
  // A form without a menu of its own (null) in front of a development window whose
  // APL program has a menu bar of its own shows that bar.
  void SetMenuBar(TMainMenu* menu) override;
  // The shell whose program's menus the front form shows: the front development
  // window's, else the first.
  APLShell* FrontShell() const;
  // The window object whose onMenu event a choice from the program's menus raises.
  kova::QwiObj* ProgramMenuObject(APLShell* shell) const;

  // What a function key reaches.
  bool has_front_form() override;
  std::string function_key_text(int number) override;
  void broadcast_palette_key() override;
  bool front_is_session() override;
  void offer_session_key(char& character) override;
  void insert_session_character(char character) override;
  bool front_is_shell_text() override;
  void insert_shell_text(const std::string& text) override;

  // The first task; made by `MakeInitialTask` (null or a throw: no task).
  virtual std::unique_ptr<kova::apl_task_local> MakeInitialTask();
  kova::apl_task_local* FirstTask() const { return mTask.get(); }
  APLShell* FirstShell() const { return mShell.get(); }
  TAPLSessionWin* SessionWindow() const { return mSession.get(); }

  // New Session from the session window `from`: a further local task with its shell
  // and session window, placed 16 pixels right of and below `from`. Null when it
  // could not be made (the reason was shown).
  TAPLSessionWin* NewSession(TAPLSessionWin* from);
  // The sessions made by New Session whose tasks have not ended.
  size_t ExtraSessionCount() const { return mExtraSessions.size(); }

  // --- Documents ---------------------------------------------------------------------
  // An open (print) request for documents: each path joins the document list once;
  // the last of the request is opened (printed).
  void OpenOrPrintDocList(const std::vector<std::string>& paths, bool print);
  // Before the first task: kept as the workspace its first prompt loads; after: the
  // first session types the load (asking first when the workspace is not empty).
  virtual void OpenDocument(const std::string& path);
  // Printing a document prints nothing.
  virtual void PrintDocument(const std::string& path);
  // The quit request, which takes the road of Command-Q.
  void QuitRequest();
  // The rounds before start-up: the request of the command line comes first, and an
  // open request ends them.
  void PreEvents();
  // Takes the requests a later kova-ide hands over the socket (false: no socket).
  bool ListenForDocuments();
  void StopListening();
  // A signal asks the run to quit at its first pass with the task idle (safe in a
  // signal handler).
  static void SignalQuit();
  // Whether a signal asked to quit since the last call.
  static bool QuitSignalled();

  // The request of the command line: its paths and whether it is to print.
  std::vector<std::string> mLaunchDocuments;
  bool mLaunchPrint = false;
  // Every document named, in order, each once; whether the last request was to print.
  std::vector<std::string> mDocumentList;
  bool mPrintAction = false;
  // The workspace the first prompt loads, named by an open request at launch.
  std::string mInitialWorkspace;
  bool mLoadInitialWorkspace = false;

  // Called in the event loop whenever the task awaits input, no hand-over
  // pends and no event waits: false when it has nothing more to do.
  std::function<bool(DEVID&)> mStep;

  // The keyboard layout, which the desktop only records as chosen (none chosen: -1).
  kova::keyboard_layout_state mKeyboard{.mCurrentKeyboardLayout = -1};

 private:
  friend class TMainForm;
  struct exit_request {
    int status;
  };
  void RestoreKeyboard();
  void InitialiseShell();
  // The hooks the development windows reach the shells and the application by.
  void ConnectShellServices();
  void ConnectMenuServices();
  bool Idle() const;

  std::vector<std::string> mSettingOptions;
  bool mInSpendTime = false;
  int mExitStatus = 0;
  kova::session_entry mEntry;
  std::string mStartWorkspace;
  std::unique_ptr<kova::apl_task_local> mTask;
  std::unique_ptr<APLShell> mShell;
  std::unique_ptr<TAPLSessionWin> mSession;
  std::unique_ptr<TMainForm> mMainForm;
  struct extra_session {
    std::unique_ptr<kova::apl_task_local> task;
    std::unique_ptr<APLShell> shell;
    std::unique_ptr<TAPLSessionWin> window;
  };
  std::vector<extra_session> mExtraSessions;
  // Closes the windows of the further sessions whose tasks have ended.
  void ReapEndedSessions();
  // The socket later kova-ides hand their documents over, and its watcher.
  int mListenSocket = -1;
  std::string mSocketPath;
  std::unique_ptr<class QSocketNotifier> mSocketNotifier;
  void TakeDocumentRequest();
};

// The banner's size line for a workspace of `kb` KB: KB below 1024, MB with
// one decimal below 102400, else whole MB.
std::string ws_size_line(long kb);

// The socket of the running kova-ide in `$XDG_RUNTIME_DIR/kova/` (empty without one).
std::string document_socket_path();
// Hands the paths (made absolute) of an open or print request to a running kova-ide:
// false when none listens. At most `document_request_limit` bytes go, whole lines.
constexpr size_t document_request_limit = 4096;
bool send_document_request(const std::vector<std::string>& paths, bool print);

extern bool is_packaged_ws;
extern TMainForm* MainForm;

// The two ini files of the development environment, opened by the shell's
// initialisation when they are not open yet (null: not open):
// - gDesktopFile, "KOVA Desktop Preferences": window positions, a section per
//   workspace and window ("MYWS:FOO") with "top", "left", "width", "height";
// - gAppDataFile, "KOVA Other Preferences": section "recent workspaces", keys
//   "0" (the most recent) to "4", each a full path.
extern TMemIniFile* gDesktopFile;
extern TMemIniFile* gAppDataFile;
// Opens each ini file that is not open yet, from the paths the settings reader made.
void OpenIniFiles();
// When the last task ends: the settings that changed, then each ini file, are
// written back; the ini files are closed.
void WriteOutPrefsBeforeQuit();
