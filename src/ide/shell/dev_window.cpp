/*
 * Ties a development window to its shell: messages come in through AcceptMsg, and calls out go
 * through one shared set of hooks, which may be empty and are tested before use. The link to the
 * shell lasts until FormClose clears it. Saving or restoring a position needs that link, a task
 * and an open ini file. After MakePreview the window ignores messages and keeps no position.
 */
#include "ide/shell/dev_window.h"

#include <cstring>

#include "host/settings.h"
#include "ide/shell/help.h"
#include "widgets/core/ini_file.h"

ShellServices& shell_services() {
  static ShellServices services;
  return services;
}

namespace {
constexpr char kEllipsis = char(0xC9);  // in the display encoding
}  // namespace

TAPLShellWindow::TAPLShellWindow(TComponent* owner, ResIDT resourceId) : TForm(owner, resourceId) {
  OnClose = TCloseEvent(this, &TAPLShellWindow::FormClose);
  FinishWindowMenus();
  // The resource's caption, held to the title's length (no ellipsis).
  std::string caption = GetDescriptor();
  // At most 50 bytes are copied; the array is three longer, so the closing zero fits.
  size_t n = std::min<size_t>(caption.size(), kTitleLength);
  std::memcpy(mTitle, caption.data(), n);
  mTitle[n] = 0;
}

TAPLShellWindow::TAPLShellWindow(TComponent* owner) : TForm(owner) {
  OnClose = TCloseEvent(this, &TAPLShellWindow::FormClose);
  FinishWindowMenus();
}

TAPLShellWindow::~TAPLShellWindow() = default;

void TAPLShellWindow::SetWindowTitle(char const* title) {
  int n = 0;
  while (n < kTitleLength && title[n] != 0) {
    mTitle[n] = title[n];
    ++n;
  }
  mTitle[n] = 0;
  // A title of 60 characters keeps its first 49, with the ellipsis as the 50th.
  if (n == kTitleLength) mTitle[n - 1] = kEllipsis;
  Caption = AnsiString(mTitle);
}

// Blanking touches the caption alone; mTitle stays, so a later call with false brings the title
// back.
void TAPLShellWindow::SetTitleDrawMode(bool blank) { Caption = blank ? AnsiString("") : AnsiString(mTitle); }

void TAPLShellWindow::SetModifiedState(bool modified) {
  if (modified == mModified) return;
  mModified = modified;
  SetWindowModified(modified);
}

void TAPLShellWindow::AcceptMsg(int msg, int, void* data) {
  if (mIsPreview) return;  // a sample window of the preferences hears nothing
  switch (ShellMessage(msg)) {
    case ShellMessage::CloseWindow:
      Close();
      break;
    case ShellMessage::SetBounds: {
      auto const* r = static_cast<int32_t const*>(data);  // top, left, bottom, right
      Top = r[0];
      // The size comes from the edges: top 40, left 20, bottom 340, right 520 give height 300 and
      // width 500.
      Left = r[1];
      Height = r[2] - r[0];
      Width = r[3] - r[1];
      break;
    }
    case ShellMessage::Minimise:
      WindowState = 1;
      break;
    case ShellMessage::Maximise:
      WindowState = 2;
      break;
    case ShellMessage::Restore:
      WindowState = 0;
      break;
    case ShellMessage::PrintWindow:
      Print();  // throws: a development window has no printout of its own
      break;
    case ShellMessage::AwaitingInput:
    case ShellMessage::ModalEnds:
      Enabled = true;
      break;
    case ShellMessage::ModalBegins:
      Enabled = false;
      break;
    default:
      break;
  }
}

void TAPLShellWindow::MakePreview() {
  mIsPreview = true;
  auto const& panes = GetSubPanes();
  for (size_t i = panes.size(); i-- > 0;) panes[i]->Disable();
  // With the handlers gone, closing a sample does not run FormClose.
  OnCloseQuery = nullptr;
  OnClose = nullptr;
}

void TAPLShellWindow::Activate() {
  TForm::Activate();
  if (auto& setMenuBar = shell_services().setMenuBar) setMenuBar(mWindowKind, mShell);
}

void TAPLShellWindow::FormClose(TObject*, int& action) {
  action = caFree;
  if (mShell) {
    // The hook needs the shell, so it runs before the pointer is cleared; the null then keeps a
    // second close from unlinking again.
    if (auto& unlink = shell_services().deleteWindowFromShell) unlink(mShell, this);
    mShell = nullptr;
  }
}

std::string TAPLShellWindow::DesktopSection(char const* name) const {
  ShellServices& s = shell_services();
  // An empty result tells both callers to do nothing, so they can use the ini file without testing
  // it again.
  if (mIsPreview || !name || !mShell || !s.hasTask || !s.hasTask(mShell)) return {};
  if (!s.desktopFile || !s.desktopFile() || !s.workspaceName) return {};
  return s.workspaceName(mShell) + ":" + name;
}

void TAPLShellWindow::SaveDesktopPosition(char const* name) {
  std::string section = DesktopSection(name);
  if (section.empty()) return;
  try {
    TMemIniFile* ini = shell_services().desktopFile();
    AnsiString s(section.c_str());
    if (ini->SectionExists(s)) ini->EraseSection(s);
    ini->WriteInteger(s, "top", Top);
    ini->WriteInteger(s, "left", Left);
    ini->WriteInteger(s, "width", Width);
    ini->WriteInteger(s, "height", Height);
  } catch (...) {
    // The window keeps its place; a failed write is not reported.
  }
}

void TAPLShellWindow::RestoreDesktopPosition(char const* name) {
  if (!kova::settings().save_window_positions) return;
  std::string section = DesktopSection(name);
  if (section.empty()) return;
  try {
    TMemIniFile* ini = shell_services().desktopFile();
    AnsiString s(section.c_str());
    // The present value is the default, so a missing key leaves that side as it is.
    Top = ini->ReadInteger(s, "top", Top);
    Left = ini->ReadInteger(s, "left", Left);
    Width = ini->ReadInteger(s, "width", Width);
    Height = ini->ReadInteger(s, "height", Height);
    Rect area = ScreenClientRect();
    // Brings a window back whose corner is off the area or in its last 50 pixels: with a bottom of
    // 800, a Top of 750 moves to the area's top and 749 stays.
    if (Top < area.top || Top >= area.bottom - 50) Top = area.top;
    if (Left < area.left || Left >= area.right - 50) Left = area.left;
  } catch (...) {
    // A malformed entry leaves the window as far as it got.
  }
}
