// What the development windows need of the shell, its task and the application,
// reached through hooks the application sets at start-up (tests set their own).
// A hook left empty answers as if there were no shell or task.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class APLShell;
class TAPLShellWindow;
class TMemIniFile;
class TForm;
class TAPLShellText;
class TAPLSessionWin;

enum class ShellMessage : int {
#define KOVA_SHELL_MSG(name, number) name = number,
#include "ide/shell/shell_messages.def"
};

// The commands of the text windows' items and of our Help menu.
enum class ShellTextCommand : int32_t {
#define KOVA_TEXT_ITEM(field, caption, command, number) command = number,
#define KOVA_TEXT_COMMAND(command, number) command = number,
#include "ide/shell/shell_text_items.def"
};

enum class WindowKind : int32_t {
#define KOVA_WINDOW_KIND(name, number) name = number,
#include "ide/shell/window_kinds.def"
};

struct ShellServices {
  // Unlinks the window from its shell's list and clears its mShell.
  std::function<void(APLShell*, TAPLShellWindow*)> deleteWindowFromShell;
  // Whether the shell has a task, and the workspace name that task reports.
  std::function<bool(APLShell*)> hasTask;
  std::function<std::string(APLShell*)> workspaceName;
  // The task awaits input and its workspace state has none of 0x0004, 0x2000, 0x4000.
  std::function<bool(APLShell*)> taskIsIdle;
  // Installs the menu bar of a window kind and brings the menus up to date.
  std::function<void(int32_t kind, APLShell*)> setMenuBar;
  // Sends a message to every window of every shell (all kinds).
  std::function<void(ShellMessage)> broadcastToAll;
  // The shell's keyboard-layout window and workspace explorer.
  std::function<void(APLShell*)> showKeymapWindow;
  std::function<void(APLShell*)> bringUpExplorer;
  // Selects a keyboard mode as the settings take it (1 standard APL, 2 unified APL,
  // 3 APL keeping the standard or unified choice, 4 not APL).
  std::function<void(int)> setKeyboardLayout;
  // The desktop ini file of window positions (null: not open).
  std::function<TMemIniFile*()> desktopFile;
  // The find dialog's search text.
  std::function<std::string()> findText;
  // The size of the main form's APL text font (0: the view keeps its own).
  std::function<int()> aplTextFontSize;

  // --- Window, Options and Help menus, recent objects ----------------------------------
  // The top-level windows the shell's APL program made, in its System object's order.
  std::function<std::vector<TForm*>(APLShell*)> programWindows;
  // Offers an event (onAboutMenu, onPreferencesMenu) to the task's System object: its
  // answer (3: queued for a handler), 0 without a System object.
  std::function<int(APLShell*, int32_t event)> offerSystemEvent;
  // The task awaits input (whatever its workspace state).
  std::function<bool(APLShell*)> taskAwaitsInput;
  // What the task knows of a name: the type code of its name information (0-2
  // functions, 3 a variable, 11-14 operators, 16 a class) and the edit kind, or false.
  std::function<bool(APLShell*, std::string const& name, int& type, int& editKind)> nameInformation;
  // The task's ⎕MOUNT: its width, and a new table of ten rows of that width.
  std::function<int(APLShell*)> quadMountWidth;
  std::function<void(APLShell*, std::string const& table)> setQuadMount;
  // Sends a message to the windows of one kind of every shell.
  std::function<void(WindowKind, ShellMessage)> broadcastToKind;
  // Writes the settings file.
  std::function<void()> saveSettings;
  // Reloads the keymap files the settings name.
  std::function<void()> loadKeymaps;

  // --- Printing (the editors' printed listings install these) ---------------------------
  // Prints a text window's text; prints the workspace listing; the page set-up dialog.
  std::function<void(TAPLShellText*)> printWindow;
  std::function<void(TAPLSessionWin*)> printWorkspace;
  std::function<void()> pageSetup;
};

ShellServices& shell_services();
