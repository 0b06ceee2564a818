/*
 * Fetches the boxed picture of a variable from the APL task, turns it into lines of text and shows
 * them in a text window of the shell. OpenDisplayWindow makes the window, gives it its shell and
 * calls DisplaySymbol, which fills Contents before it adds the window to the shell and shows it; a
 * non-zero result makes the opener delete the window. After that, a workspace name message
 * rewrites the title, and menu commands go to the click handlers. RegisterDisplayWindows installs
 * the two hooks through which the pop-up and the text windows get here.
 */
#include "ide/tools/display_window.h"
#include "ide/tools/tool_file_menu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "core/task_services.h"
#include "host/charset.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_popup.h"
#include "ide/tools/display_dialog.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/menus.h"

namespace {

constexpr uint32_t kViewBackground = 0xFEEBE0;
constexpr int kWidth = 400, kHeight = 300;
constexpr int kPackaged = 24, kNotShown = 12, kCopyFailed = 68;
// Symbol kinds a picture can be made of (the kind's top bit removed).
constexpr int kKindMask = 0x7F, kVariableKind = 3, kSystemVariableKind = 5;
// Bytes of a name that take part in a lookup by name; the rest is cut off before the first blank
// is sought.
constexpr size_t kLookupLength = 1000;
constexpr const char* kAPLFontName = "KOVA Mac";  // the display font of the APL characters
// Where a picture's rows, columns and characters are.
constexpr size_t kRowsAt = 12, kColumnsAt = 16, kCharactersAt = 20;

// Copies the bytes instead of casting the pointer, so the address needs no alignment; the value is
// read in the machine's own byte order.
uint32_t Word(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Puts the window's layout in the application's store the first time and does nothing afterwards,
// so each constructor can call it.
void AddDisplayWindowLayout() {
  if (LResourceStore::Application().Find(FourCC("PPob"), kDisplayWindowID) != nullptr) return;
  // A row of the picture is a line of the view: the view does not wrap.
  constexpr int kStatusHeight = 16;
  AddFormResources(kDisplayWindowID, MakeRect(100, 100, 100 + kWidth, 100 + kHeight), "Display", 0x3F620000,
                   [&](LLayoutWriter& w, LStream& s) {
                     // The text takes the upper 284 of the 300 pixels and the status line the 16
                     // below.
                     WriteFrameView(w, s, kWidth, kHeight - kStatusHeight);
                     w.BeginSubPanes();
                     WriteContentsView(w, s, kWidth, kHeight - kStatusHeight, textAttr_Selectable);
                     w.EndSubPanes();
                     WriteStatusLabel(w, s,
                                      LayoutPaneInfo(kStatusPaneID, 0, kHeight - kStatusHeight, kWidth, kStatusHeight,
                                                     {true, false, true, true}),
                                      "StatusPane");
                   });
}

// The task's pictures are released with free, so the default deleter of unique_ptr, which uses
// delete, would not match.
struct picture_release {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

// A picture of 2 rows and 3 columns becomes "abc\r\ndef", with no line end after the last row.
// With 1200 columns each line holds the first 1000 characters and "..."; with 1200 rows the 1000th
// line is followed by two lines of "...etc".
std::string DisplayPictureText(const uint8_t* picture) {
  const uint32_t rows = Word(picture + kRowsAt), columns = Word(picture + kColumnsAt);
  const uint32_t shownRows = std::min<uint32_t>(rows, TAPLDisplay::kLimit);
  const uint32_t shownColumns = std::min<uint32_t>(columns, TAPLDisplay::kLimit);
  const uint8_t* chars = picture + kCharactersAt;
  std::string text;
  // Five more per row hold the "..." and the line end; the 16 cover the 14 characters of the
  // closing "...etc" lines.
  text.reserve(size_t(shownRows) * (shownColumns + 5) + 16);
  for (uint32_t r = 0; r < shownRows; ++r) {
    // Steps by the picture's full width, not the shown one: with 1200 columns the second row
    // starts at character 1200, not 1000.
    const uint8_t* row = chars + size_t(r) * columns;
    for (uint32_t c = 0; c < shownColumns; ++c) text.push_back(char(kova::fontout(row[c])));
    if (columns > uint32_t(TAPLDisplay::kLimit)) text += "...";
    // Compares with the full row count, so the last shown row of a cut picture also ends its line
    // and the closing "...etc" starts on a new one.
    if (r + 1 < rows) text += "\r\n";
  }
  if (rows > uint32_t(TAPLDisplay::kLimit)) text += "...etc\r\n...etc";
  return text;
}

// The comma expression adds the layout before the base class is given its ID; a call in the body
// would come too late.
TAPLDisplay::TAPLDisplay(TComponent* owner) : TAPLShellText((AddDisplayWindowLayout(), owner), kDisplayWindowID) {
  FinishBorlandForm();
  mWindowKind = int32_t(WindowKind::Display);
  Contents->Font->Name = AnsiString(kAPLFontName);
  const kova::kova_settings& s = kova::settings();
  // A saved width of 0 or less means no saved place, and the layout's own position and size stay.
  if (s.watch_win_default_w > 0) {
    Left = s.watch_win_default_x;
    Top = s.watch_win_default_y;
    Width = s.watch_win_default_w;
    Height = s.watch_win_default_h;
  }
  Contents->Clear();
  Contents->SelStart = 0;
  Contents->SelLength = 0;
}

void TAPLDisplay::FinishBorlandForm() {
  const ToolFileMenu& menu = SharedToolFileMenu();
  FileMenu = menu.file;
  FileSaveAsTextFileItem = menu.saveAsText;
  N1 = menu.n1;
  FilePrintwindowItem = menu.printWindow;
  N2 = menu.n2;
  FileCloseItem = menu.close;
  RGBColor background = ConvertToMacColour(TColor(kViewBackground));
  Contents->SetBackgroundColour(background);
}

int TAPLDisplay::DisplaySymbol(char* name, kova::symbol_ref symbol) {
  if (is_packaged_ws) return kPackaged;
  if (name == nullptr || name[0] == 0) return kNotShown;
  kova::apl_task* task = mShell ? mShell->mTask : nullptr;
  if (!task) return kNotShown;
  int code = 0;
  std::unique_ptr<char, picture_release> picture;
  if (symbol != 0) {
    // A kind of 0x83 counts as 3, a variable, because the top bit is masked off.
    const int kind = task->GetSymbolType(symbol) & kKindMask;
    if (kind != kVariableKind && kind != kSystemVariableKind) return kNotShown;
    picture.reset(task->GetSymbolDisplay(symbol, &code));
  } else {
    // "ABC DEF" is looked up as "ABC". The cut applies to the lookup alone; the title later uses
    // the name as it was passed.
    std::string lookup(name, std::min(std::strlen(name), kLookupLength));
    if (size_t blank = lookup.find(' '); blank != std::string::npos) lookup.resize(blank);
    picture.reset(task->GetNameDisplay(lookup.c_str(), &code));
  }
  // A missing picture with code 0 still gives a non-zero result, since 0 would tell the caller
  // that the window is shown.
  if (!picture) return code != 0 ? code : kNotShown;
  try {
    std::string text = DisplayPictureText(reinterpret_cast<const uint8_t*>(picture.get()));
    Contents->SelStart = Contents->GetTextLen();
    Contents->SelLength = 0;
    Contents->SetSelTextBuf(text.data());
  } catch (...) {
    // An exception while the text is built or inserted becomes a result code, so the caller's
    // cleanup runs as for the other failures.
    return kCopyFailed;
  }
  Contents->SelStart = 0;
  Contents->SelLength = 0;
  picture.reset();
  mShell->AddWindowToShell(this);
  // strncpy writes no terminator when the name has 119 bytes or more, hence the explicit zero
  // after it.
  std::strncpy(DisplayName, name, kNameLength);
  DisplayName[kNameLength] = 0;
  // Sends itself the message to build the first title; DisplayName must be set by now because the
  // title ends with it.
  AcceptMsg(int(ShellMessage::WorkspaceNameChanged), 0, nullptr);
  ShrinkToFit();
  Show();
  return 0;
}

void TAPLDisplay::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  if (ShellMessage(msg) == ShellMessage::WorkspaceNameChanged) {
    std::string workspace;
    if (mShell && mShell->mTask) mShell->mTask->GetWSName(workspace);
    const std::string title = "Display " + workspace + ":" + DisplayName;
    SetWindowTitle(title.c_str());
    return;
  }
  TAPLShellText::AcceptMsg(msg, arg, data);
}

bool TAPLDisplay::ObeyCommand(CommandT command, void* param) {
  // Once a close is pending, commands count as handled, so nothing acts on a window that is about
  // to go.
  if (ClosePending()) return true;
  switch (DisplayCommand(command)) {
    case DisplayCommand::Close:
      FileCloseItemClick(this);
      return true;
    case DisplayCommand::SaveAsText:
      FileSaveAsTextFileItemClick(this);
      return true;
    case DisplayCommand::PrintWindow:
      FilePrintwindowItemClick(this);
      return true;
  }
  return TAPLShellText::ObeyCommand(command, param);
}

void TAPLDisplay::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                    std::string& name) {
  if (ClosePending()) return;
  if (TMenuItem* item = ToolFileMenuItem(command)) {
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TAPLShellText::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void TAPLDisplay::UpdateMenuItems() {
  if (ClosePending()) return;
  UpdateToolFileMenu();
  TAPLShellText::UpdateMenuItems();
}

void TAPLDisplay::FileSaveAsTextFileItemClick(TObject*) { SaveToolWindowText(*this); }

// The text windows' printing of their text.
void TAPLDisplay::FilePrintwindowItemClick(TObject*) {
  // Names the base class on purpose: this window's own ObeyCommand would call this handler again
  // without end.
  TAPLShellText::ObeyCommand(CommandT(DisplayCommand::PrintWindow), nullptr);
}

void TAPLDisplay::FileCloseItemClick(TObject*) { Close(); }

// --- Opening -------------------------------------------------------------------------------

TAPLDisplay* OpenDisplayWindow(APLShell* shell, const char* name) {
  if (!shell || is_packaged_ws) return nullptr;
  TAPLDisplay* window = nullptr;
  try {
    window = new TAPLDisplay(shell->mSessionWindow);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot create display window", 2);
    return nullptr;
  }
  window->mShell = shell;
  // DisplaySymbol takes a writable char pointer, so the name is copied; a null name becomes an
  // empty one and is refused there.
  std::string copy = name ? name : "";
  if (window->DisplaySymbol(copy.data(), 0) != 0) {
    if (window->mShell) shell->DeleteWindowFromShell(window);
    window->mShell = nullptr;
    delete window;
    return nullptr;
  }
  return window;
}

void RegisterDisplayWindows() {
  kova::APLShellPopUp::sOpenDisplay = [](kova::APLShellPopUp& popUp) {
    if (popUp.word[0] == 0 || !popUp.owner || !popUp.owner->mShell) return;
    OpenDisplayWindow(popUp.owner->mShell, popUp.word);
  };
  TAPLShellText::sShowDisplay = [](TAPLShellText* window) {
    if (!window || !window->mShell) return;
    char name[256] = {};
    int kind = 0;
    bool canChart = false;
    // The name at the selection is tried first. The dialog opens when there is no such name and
    // also when its window could not be opened.
    if (window->SelectionIsEditableObject(name, true, &kind, &canChart) && OpenDisplayWindow(window->mShell, name))
      return;
    RunDisplayDialog(window);
  };
}
