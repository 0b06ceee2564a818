// The Window and Help menus of the development windows: the items every window shares,
// the numbered list of open windows, closing the editing and debugging windows, tiling,
// cascading, the next window, the window list, the Help menu's entries and About.
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "core/task_services.h"
#include "host/charset.h"
#include "ide/shell/about_box.h"
#include "ide/shell/app.h"
#include "ide/shell/dev_window.h"
#include "ide/shell/help.h"
#include "ide/shell/shell.h"
#include "ide/shell/window_list_dialog.h"
#include "platform/window.h"
#include "wi/core/qwi.h"
#include "widgets/controls/menus.h"

// Keeps one set of Window and Help menu items in static fields that the development windows share,
// and carries out their commands. One .def table is expanded with different macros for the
// definitions, the reset, the creation, the null check and the command lookup, so these stay in
// step. FinishWindowMenus has to run before other members touch the items; UpdateMenuItems then
// refreshes captions and states by walking the shells from first_apl_shell. ObeyCommand routes
// menu commands to the click handlers. The numbered items and the window list both end in
// ActivateAppWindow with a position counted across all shells.
#define KOVA_WINDOW_MENU(field, caption) TMenuItem* TAPLShellWindow::field = nullptr;
#define KOVA_WINDOW_ITEM(field, caption, command, number, tag) TMenuItem* TAPLShellWindow::field = nullptr;
#include "ide/shell/window_menu_items.def"

namespace {

// The kinds whose windows "Close all Edit/Debug Windows" closes, in the order it closes them.
constexpr WindowKind kClosedKinds[] = {WindowKind::FunctionText, WindowKind::OtherObject,
                                       WindowKind::SearchResults, WindowKind::Watch,
                                       WindowKind::Debug,        WindowKind::Display,
                                       WindowKind::ClassEditor};

// The distance each cascaded window is shifted right and down. The position wraps once it comes
// closer than this to the right or bottom edge.
constexpr int kCascadeStep = 16;

// Reads the same list that Close All walks, so the item's enabled state and its effect cover the
// same kinds.
bool IsClosedKind(int32_t kind) {
  for (WindowKind k : kClosedKinds)
    if (kind == int32_t(k)) return true;
  return false;
}

// The table holds the addresses of the static fields, because their values change when the items
// are made or forgotten. Each call copies the current pointers into one static array, so a result
// must not be kept across ForgetWindowMenuItems.
TMenuItem* const* NumberedItems() {
  static TMenuItem* const* const items[] = {
      &TAPLShellWindow::sWindow0, &TAPLShellWindow::sWindow1, &TAPLShellWindow::sWindow2,
      &TAPLShellWindow::sWindow3, &TAPLShellWindow::sWindow4, &TAPLShellWindow::sWindow5,
      &TAPLShellWindow::sWindow6, &TAPLShellWindow::sWindow7, &TAPLShellWindow::sWindow8,
      &TAPLShellWindow::sWindow9};
  static TMenuItem* current[10];
  for (int i = 0; i < 10; ++i) current[i] = *items[i];
  return current;
}

// Every application window of every shell, in the Window menu's order.
std::vector<TForm*> AllAppWindows() {
  std::vector<TForm*> all;
  // GetNextAppWindow takes no argument: it continues the walk that GetFirstAppWindow began on the
  // same shell, so two walks of one shell must not be interleaved. Callers get a finished vector
  // and can show or focus windows while going through it.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    for (TForm* f = s->GetFirstAppWindow(); f; f = s->GetNextAppWindow()) all.push_back(f);
  return all;
}

}  // namespace

// Takes the first row whose limit holds n: 5 windows get the entry for 6, a grid of 2 by 3 with
// one cell empty. A count of 0 or less gives 0 by 0, which a caller must not divide by.
TileGrid TileGridFor(int n) {
  if (n <= 0) return {0, 0};
  struct Row {
    int upTo, rows, columns;
  };
  static constexpr Row rows[] = {{1, 1, 1},   {2, 1, 2},   {3, 1, 3},   {4, 2, 2},   {6, 2, 3},   {9, 3, 3},
                                 {12, 3, 4},  {16, 4, 4},  {25, 5, 5},  {36, 6, 6},  {49, 7, 7}};
  for (Row const& r : rows)
    if (n <= r.upTo) return {r.rows, r.columns};
  // Above 49 there are eight rows and enough columns for all: 50 windows get 50 / 8 + 1 = 7
  // columns, or 56 cells, and 64 get 9 columns, or 72 cells.
  return {8, n / 8 + 1};
}

// Drops the pointers without deleting the items. With sWindowMenu null again, the next
// FinishWindowMenus makes a new set.
void TAPLShellWindow::ForgetWindowMenuItems() {
#define KOVA_WINDOW_MENU(field, caption) field = nullptr;
#define KOVA_WINDOW_ITEM(field, caption, command, number, tag) field = nullptr;
#include "ide/shell/window_menu_items.def"
}

// The first window makes the whole set, with sWindowMenu as the sign that it exists; later windows
// check the set and share it.
void TAPLShellWindow::FinishWindowMenus() {
  if (sWindowMenu == nullptr) {
    // Owned by no window: they outlive the window that made them.
#define KOVA_WINDOW_MENU(field, caption)  \
  field = new TMenuItem(nullptr, 0);      \
  field->Caption = AnsiString(caption);
// A tag of 0 is not written, so such an item keeps the Tag it was constructed with. Window0Click
// reads the Tag as a window position.
#define KOVA_WINDOW_ITEM(field, caption, command, number, tag) \
  field = new TMenuItem(nullptr, number);                      \
  field->Caption = AnsiString(caption);                        \
  if (tag != 0) field->Tag = tag;
#include "ide/shell/window_menu_items.def"
    // In a packaged workspace the command is offered to the APL program and the built-in box is
    // not shown, so the caption differs too.
    if (is_packaged_ws) sHelpAboutItem->Caption = AnsiString("About\xC9");
    sWindowsMoreWindows->Enabled = false;
    sKeyboardAPLItem->Checked = true;
  } else {
// The set counts as made as soon as sWindowMenu is set, so each field is checked here rather than
// failing later at a null item.
#define KOVA_WINDOW_MENU(field, caption) \
  if (field == nullptr) throw LException(err_NilPointer, "a shared window-menu item is missing");
#define KOVA_WINDOW_ITEM(field, caption, command, number, tag) \
  if (field == nullptr) throw LException(err_NilPointer, "a shared window-menu item is missing");
#include "ide/shell/window_menu_items.def"
  }
  WindowMenu = sWindowMenu;
  HelpContentsItem = sHelpContentsItem;
  HelpSearchItem = sHelpSearchItem;
  HelpAboutItem = sHelpAboutItem;
}

// Answers null for a command outside the table, which is how FindCommandStatus knows to pass it on
// to TForm.
TMenuItem* TAPLShellWindow::WindowItemOfCommand(CommandT command) {
  switch (WindowCommand(command)) {
#define KOVA_WINDOW_ITEM(field, caption, cmd, number, tag) \
  case WindowCommand::cmd:                                \
    return field;
#include "ide/shell/window_menu_items.def"
    default:
      return nullptr;
  }
}

void TAPLShellWindow::UpdateMenuItems() {
  if (ClosePending()) return;
  // The shared items are brought up to date first, so that the base class works with current
  // states.
  WindowMenuClick(this);
  TForm::UpdateMenuItems();
}

void TAPLShellWindow::WindowMenuClick(TObject*) {
  // Close all: enabled while any shell has an editing or debugging window.
  sWindowCloseAllItem->Enabled = false;
  // The break leaves only the inner loop. The remaining shells are still looked at, which changes
  // nothing because the flag is only ever raised here.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    for (TAPLShellWindow* w = s->mFirstWindow; w; w = w->mNextWindow)
      if (IsClosedKind(w->mWindowKind)) {
        sWindowCloseAllItem->Enabled = true;
        break;
      }

  // A second shell is enough by itself. With a single shell, the item needs at least two windows
  // in that shell.
  bool next = first_apl_shell && first_apl_shell->mNextShell;
  if (!next && first_apl_shell) {
    TForm* first = first_apl_shell->GetFirstAppWindow();
    next = first && first_apl_shell->GetNextAppWindow();
  }
  sWindowNextWindow->Enabled = next;

  const std::vector<TForm*> all = AllAppWindows();
  TMenuItem* const* items = NumberedItems();
  // Item i stands for window i of the combined list. With three windows, items 0 to 2 are shown
  // and 3 to 9 are hidden.
  for (size_t i = 0; i < 10; ++i) {
    TMenuItem* item = items[i];
    if (i >= all.size()) {
      item->Visible = false;
      continue;
    }
    item->Visible = true;
    if (auto* w = dynamic_cast<TAPLShellWindow*>(all[i])) {
      const char* title = kova::munge_name_for_menu(w->GetWindowTitle());
      char caption[TAPLShellWindow::kTitleLength + 8];
      // A session window's title starts at the left and the other development windows are indented
      // by two spaces. snprintf cuts a title that is too long for the buffer.
      std::snprintf(caption, sizeof caption, w->mWindowKind == int32_t(WindowKind::Session) ? "%s" : "  %s", title);
      item->Caption = AnsiString(caption);
      // The check mark shows the window's modified state, not which window is in front.
      item->Checked = w->GetModifiedState();
    } else {
      item->Caption = all[i]->Caption;
      item->Checked = false;
    }
  }
  // Ten windows fit the numbered items, so the list entry appears from the eleventh on.
  const bool more = all.size() > 10;
  sWindowsMoreWindows->Visible = more;
  sWindowsMoreWindows->Enabled = more;
}

void TAPLShellWindow::WindowCloseItemClick(TObject*) { AcceptMsg(int(ShellMessage::CloseWindow), 0, nullptr); }

// Goes shell by shell and, within each, in the order of kClosedKinds. The shell itself must
// outlive its broadcasts, since mNextShell is read after them.
void TAPLShellWindow::WindowCloseAllItemClick(TObject*) {
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    for (WindowKind kind : kClosedKinds) s->BroadcastMsg(kind, ShellMessage::CloseWindow);
}

void TAPLShellWindow::WindowTileItemClick(TObject*) {
  // Both passes use this one test. If they differed, the grid would be sized for another number of
  // windows than are placed in it.
  auto tiled = [](TAPLShellWindow* w) {
    return w->WindowState != 1 && w->mWindowKind != int32_t(WindowKind::Any);
  };
  int n = 0;
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    for (TAPLShellWindow* w = s->mFirstWindow; w; w = w->mNextWindow)
      if (tiled(w)) ++n;
  // Has to come before the divisions below, because the grid for 0 windows has no rows or columns.
  if (n == 0) return;
  const TileGrid grid = TileGridFor(n);
  const Rect area = LWindow::ScreenClientRect();
  // The division drops the remainder: 1000 pixels over 3 columns gives 333 each and leaves one
  // pixel free at the right.
  const int width = (area.right - area.left) / grid.columns;
  const int height = (area.bottom - area.top) / grid.rows;
  int x = area.left, y = area.top, column = 0;
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    for (TAPLShellWindow* w = s->mFirstWindow; w; w = w->mNextWindow) {
      if (!tiled(w)) continue;
      w->Top = y;
      w->Left = x;
      w->Height = height;
      w->Width = width;
      // Cells are filled row by row. Five windows in a 2 by 3 grid put three in the top row and
      // two in the second.
      if (++column >= grid.columns) {
        x = area.left;
        y += height;
        column = 0;
      } else {
        x += width;
      }
    }
}

// Unlike tiling, this also moves the APL program's windows. Each window is shown and focused in
// turn, so the last in menu order is the last to receive the focus.
void TAPLShellWindow::WindowCascadeItemClick(TObject*) {
  const Rect area = LWindow::ScreenClientRect();
  int x = area.left, y = area.top;
  for (TForm* f : AllAppWindows()) {
    if (f->WindowState == 1) continue;
    f->Top = y;
    f->Left = x;
    f->Show();
    f->SetFocus();
    y += kCascadeStep;
    // The two directions wrap separately. In an area from 0 to 600, y reaches 576, and the next
    // value, 592, is beyond 584 and returns to 0 while x may still be moving right.
    if (y > area.bottom - kCascadeStep) y = area.top;
    x += kCascadeStep;
    if (x > area.right - kCascadeStep) x = area.left;
  }
}

void TAPLShellWindow::WindowNextWindowClick(TObject*) {
  if (mShell) mShell->ActivateWindow(-1, this);
}

// Serves all ten numbered items, told apart by their Tag. A sender that is null or no menu item
// fails the cast and nothing happens.
void TAPLShellWindow::Window0Click(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item && mShell) mShell->ActivateAppWindow(int(item->Tag), this);
}

void TAPLShellWindow::WindowsMoreWindowsClick(TObject*) {
  std::unique_ptr<TAPLWindowListDialog> dialog;
  try {
    dialog = std::make_unique<TAPLWindowListDialog>(this);
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Cannot display window list", 2);
    return;
  } catch (LException const&) {
    kova::out_of_memory("Cannot display window list", 2);
    return;
  }
  // The dialog may be destroyed while it runs, so its generation is taken beforehand. If the form
  // is no longer live, the pointer is released to keep unique_ptr from deleting it a second time.
  const uint64_t generation = dialog->GetGeneration();
  const int index = dialog->Execute();
  if (!TForm::FormIsLive(generation)) (void)dialog.release();
  if (index != -1 && mShell) mShell->ActivateAppWindow(index, this);
}

void TAPLShellWindow::HelpContentsItemClick(TObject*) {
  if (HelpObj) HelpObj->ShowHelpOn("");
}

void TAPLShellWindow::HelpSearchItemClick(TObject*) {
  if (HelpObj) HelpObj->ShowHelpOn("SEARCH");
}

void TAPLShellWindow::HelpAboutItemClick(TObject*) {
  ShellServices& s = shell_services();
  const bool awaiting = mShell && s.taskAwaitsInput && s.taskAwaitsInput(mShell);
  const bool idle = mShell && s.taskIsIdle && s.taskIsIdle(mShell);
  // The program is offered the command when the workspace is packaged, or when the task is not
  // both awaiting input and idle. An answer of 3 means it has dealt with it; otherwise a
  // development system goes on to the built-in box.
  if (is_packaged_ws || !awaiting || !idle) {
    // The APL program may answer the command itself.
    if (mShell && s.offerSystemEvent && s.offerSystemEvent(mShell, kova::qwi::ev::about_menu) == 3) return;
  }
  if (is_packaged_ws) return;
  std::unique_ptr<TAboutBox> box;
  try {
    box = std::make_unique<TAboutBox>(this);
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Cannot display about box", 2);
    return;
  } catch (LException const&) {
    kova::out_of_memory("Cannot display about box", 2);
    return;
  }
  const uint64_t generation = box->GetGeneration();
  box->ShowModal();
  if (!TForm::FormIsLive(generation)) (void)box.release();
}

void TAPLShellWindow::BringAllToFront() {
  std::vector<LWindow*> windows;
  // Windows are numbered from 1 and a null ends the count. All are gathered before any is touched,
  // since raising one could change the numbering during the walk.
  for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n) windows.push_back(w);
  for (LWindow* w : windows) w->Collapse(false);
  // Raised from the back, so that they keep their order.
  for (size_t i = windows.size(); i-- > 0;)
    if (windows[i]->IsVisible()) windows[i]->Select();
}

bool TAPLShellWindow::ObeyCommand(CommandT command, void* param) {
  // A window that is closing reports each command as handled, so nothing is carried out or passed
  // on.
  if (ClosePending()) return true;
  switch (WindowCommand(command)) {
    case WindowCommand::About:
      HelpAboutItemClick(this);
      return true;
    case WindowCommand::CloseWindow:
      WindowCloseItemClick(this);
      return true;
    case WindowCommand::CloseAll:
      WindowCloseAllItemClick(this);
      return true;
    case WindowCommand::Tile:
      WindowTileItemClick(this);
      return true;
    case WindowCommand::Cascade:
      WindowCascadeItemClick(this);
      return true;
    case WindowCommand::NextWindow:
      WindowNextWindowClick(this);
      return true;
    case WindowCommand::Window0:
    case WindowCommand::Window1:
    case WindowCommand::Window2:
    case WindowCommand::Window3:
    case WindowCommand::Window4:
    case WindowCommand::Window5:
    case WindowCommand::Window6:
    case WindowCommand::Window7:
    case WindowCommand::Window8:
    case WindowCommand::Window9:
      // Turns the command back into its shared item, so that Window0Click finds the position in
      // the Tag just as it does for a click.
      Window0Click(WindowItemOfCommand(command));
      return true;
    case WindowCommand::MoreWindows:
      WindowsMoreWindowsClick(this);
      return true;
    case WindowCommand::Zoom:
      DoSetZoom(!IsZoomed());
      return true;
    case WindowCommand::Minimise:
      Collapse(true);
      return true;
    case WindowCommand::BringAllToFront:
      BringAllToFront();
      return true;
    case WindowCommand::HelpContents:
      HelpContentsItemClick(this);
      return true;
    case WindowCommand::HelpSearch:
      HelpSearchItemClick(this);
      return true;
    default:
      return TForm::ObeyCommand(command, param);
  }
}

void TAPLShellWindow::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                        std::string& name) {
  // Leaves the caller's values as they are.
  if (ClosePending()) return;
  if (mIsPreview) {  // a sample window offers no command
    enabled = false;
    return;
  }
  switch (WindowCommand(command)) {
    case WindowCommand::Zoom:
    case WindowCommand::BringAllToFront:
      enabled = true;
      return;
    case WindowCommand::Minimise:
      enabled = IsVisible() && !IsCollapsed();
      return;
    default:
      break;
  }
  // Items of the table answer with the state that WindowMenuClick last gave them.
  if (TMenuItem* item = WindowItemOfCommand(command)) {
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
}
