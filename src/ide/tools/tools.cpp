#include "ide/tools/tools.h"

#include "ide/tools/chart_window.h"
#include "ide/tools/debug_window.h"
#include "ide/tools/display_window.h"
#include "ide/tools/dozideva.h"
#include "ide/tools/explorer.h"
#include "ide/tools/keymap_edit_window.h"
#include "ide/tools/keymap_window.h"
#include "ide/tools/library_keyboard_sheet.h"
#include "ide/tools/preferences_dialog.h"
#include "ide/tools/search_dialog.h"
#include "ide/tools/watch_window.h"
#include "ide/tools/window_debug_sheet.h"
#include "widgets/controls/labels.h"

void RegisterDebugTools() {
  // The workspace search and its results.
  RegisterWorkspaceSearch();
  // Watch and display windows.
  RegisterWatchWindows();
  RegisterDisplayWindows();
  // Chart windows: the chart system function, the pop-up's and the text windows' charts.
  RegisterChartWindows();
  // The preferences dialog behind the text windows' Preferences command.
  RegisterPreferencesDialog();
  // The workspace explorer behind the Options menu.
  RegisterExplorer();
  // The debugger: the debug window, the stopped and breakpoints dialogs.
  TAPLDebugWin::Register();
  // The keyboard-layout window behind Options and Help.
  RegisterKeymapWindow();
  // The DozidEva symbol palette, which text windows open at the caret.
  RegisterDozidEva();
  // The Keyboard sheet's Customise runs the keymap editor, which reports its own failure
  // to be made.
  KeymapEditorHook() = [](TComponent* owner, std::string& fileName, bool standard) {
    const std::optional<std::string> edited = EditKeymapFile(owner, fileName, standard);
    if (!edited) return KeymapEditorResult::Cancelled;
    fileName = *edited;
    return KeymapEditorResult::Kept;
  };
  // The Window sheet's sample debug and watch windows are the real ones; a sample
  // debug window tells of no stop.
  SampleWindowMakerFor(SampleWindowRow::Debug) = [](TComponent* owner) -> TAPLShellText* {
    auto* window = new TAPLDebugWin(owner);
    window->StopMessage->Caption = AnsiString("");
    return window;
  };
  SampleWindowMakerFor(SampleWindowRow::Watch) = [](TComponent* owner) -> TAPLShellText* {
    return new TAPLWatchWindow(owner);
  };
}
