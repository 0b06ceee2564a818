// The host's standard dialogs: choosing files to open, naming a file to save, the print
// and page set-up dialogs and the colour picker. Each runs modally as Qt's own (not the
// desktop's native) dialog, with the layer's windows deactivated meanwhile, unless a
// script is set: then the script answers in its place (tests answer dialogs so).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/qd_types.h"
#include "platform/types.h"

class LPrintSpec;

constexpr OSErr userCanceledErr = -128;

// Folder chooses a folder: its title is cut to 255 bytes, its action button reads
// "Choose", and it starts in `folder`; the reply's one file is the folder chosen.
enum class EStdDialog { OpenFile, SaveFile, Print, PageSetup, Colour, Folder };

struct SStdDialog {
  EStdDialog kind = EStdDialog::OpenFile;
  std::string title;

  // The file dialogs. Paths are full POSIX paths.
  bool multipleFiles = false;  // open: several files may be chosen
  std::string folder;          // where the dialog starts (an existing folder); empty: its default
  std::string fileName;        // open: the file to select there; save: the name proposed
  // The pop-up menu of file formats; no pop-up when empty.
  std::vector<std::string> popupItems;
  int popupItem = 0;  // the item shown (0-based)
  // The user picks pop-up item n (0-based): the dialog's owner learns of it, and what the
  // dialog shows changes with it.
  std::function<void(int n)> choosePopupItem;
  // Whether a file (not a folder) is shown, under the pop-up item now chosen; every file
  // is shown without it.
  std::function<bool(const std::string& path)> shows;

  // The print and page set-up dialogs work on these settings, and leave the choices there.
  LPrintSpec* spec = nullptr;

  // The colour picker: its top-left corner on the screen and the colour it starts from.
  Point where{};
  RGBColor colour{};

  // Picks a pop-up item as the user would (through choosePopupItem).
  void ChoosePopupItem(int n) {
    popupItem = n;
    if (choosePopupItem) choosePopupItem(n);
  }
  bool Shows(const std::string& path) const { return !shows || shows(path); }
};

struct SStdDialogReply {
  OSErr result = userCanceledErr;  // 0 confirmed, userCanceledErr cancelled, else a failure
  std::vector<std::string> files;  // the files chosen (the save dialog: the one named)
  RGBColor colour{};               // the colour picked
};

using StdDialogScript = std::function<SStdDialogReply(SStdDialog& dialog)>;
// The script that answers every standard dialog; null: the real dialogs run.
void SetStdDialogScript(StdDialogScript script);
bool HasStdDialogScript();

// Runs the dialog (or its script) and gives the reply.
SStdDialogReply RunStdDialog(SStdDialog& dialog);
