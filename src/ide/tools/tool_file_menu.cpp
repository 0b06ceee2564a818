/*
 * Builds one set of File menu items on first use and hands out the same pointers afterwards, so
 * enabling or disabling an item shows in every window that uses it. Commands are mapped to these
 * items, and a window's text is saved through its own dialog.
 */
#include "ide/tools/tool_file_menu.h"

#include "ide/shell/shell_text.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/text/rich_edit_layer.h"

#include "widgets/controls/menus.h"
#include "widgets/controls/printer_lock.h"

namespace {

TMenuItem* MakeItem(CommandT command, const char* caption) {
  auto* item = new TMenuItem(nullptr, command);
  item->Caption = AnsiString(caption);
  return item;
}

}  // namespace

const ToolFileMenu& SharedToolFileMenu() {
  // `first_time` is cleared before the items are made and `made` is set after the last. If making
  // one throws, later calls throw too instead of returning a half-filled menu.
  static bool first_time = true, made = false;
  static ToolFileMenu menu;
  if (first_time) {
    first_time = false;
    menu.file = MakeItem(0, "File");
    menu.saveAsText = MakeItem(kToolSaveAsTextCommand, "Save as Text File\xC9");
    menu.n1 = MakeItem(0, "-");
    menu.printWindow = MakeItem(kToolPrintWindowCommand, "Print Window\xC9");
    menu.n2 = MakeItem(0, "-");
    menu.close = MakeItem(kToolCloseCommand, "Close");
    made = true;
  } else if (!made) {
    throw LException(err_NilPointer, "the tool windows' menu items could not be made");
  }
  return menu;
}

void UpdateToolFileMenu() {
  if (TMenuItem* print = SharedToolFileMenu().printWindow) print->Enabled = is_printer_busy() == 0;
}

TMenuItem* ToolFileMenuItem(CommandT command) {
  const ToolFileMenu& menu = SharedToolFileMenu();
  switch (command) {
    case kToolSaveAsTextCommand: return menu.saveAsText;
    case kToolPrintWindowCommand: return menu.printWindow;
    case kToolCloseCommand: return menu.close;
    default: return nullptr;
  }
}

void SaveToolWindowText(TAPLShellText& window) {
  window.SaveDialog->Filter = AnsiString("");
  window.SaveDialog->DefaultExt = AnsiString("");
  window.SaveDialog->FileName = AnsiString("Untitled.txt");
  // Cancelling the dialog leaves without writing a file.
  if (!window.SaveDialog->Execute()) return;
  window.Contents->SaveTextToFile(window.SaveDialog->FileName, ttPlain);
}
