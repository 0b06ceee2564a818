// The File menu the watch and display windows share: Save as Text File…, Print Window…
// and Close. Its items are made once, by the first such window, and shared by every later
// one; Print Window is offered while the printer is free.
#pragma once

#include "platform/types.h"

class TAPLShellText;
class TMenuItem;

constexpr CommandT kToolSaveAsTextCommand = 14500, kToolPrintWindowCommand = 13900, kToolCloseCommand = 14002;

struct ToolFileMenu {
  TMenuItem* file = nullptr;
  TMenuItem* saveAsText = nullptr;
  TMenuItem* n1 = nullptr;
  TMenuItem* printWindow = nullptr;
  TMenuItem* n2 = nullptr;
  TMenuItem* close = nullptr;
};

// The shared items; throws 'nilP' when an earlier making of them failed.
const ToolFileMenu& SharedToolFileMenu();
// Print Window enabled while the printer is free.
void UpdateToolFileMenu();
// The shared item of one of the three commands; null for another command.
TMenuItem* ToolFileMenuItem(CommandT command);
// Save as Text File: the window's text as plain text, "Untitled.txt" proposed.
void SaveToolWindowText(TAPLShellText& window);
