// TAboutBox: the modal box the About command shows, naming the program's version and
// the interpreter's release; a click anywhere in it closes it. TAPLConnectDlg: the
// choice of the interpreter the desktop talks to (the local one, the local 64-bit one,
// or a server over the network with its host and port), as the settings `default_apl`,
// `host` and `port` hold it.
#pragma once

#include <string>

#include "ide/shell/std_dialog.h"
#include "platform/button_panes.h"

class TEdit;
class TLabel;
class TRadioButton;

// "Version a.b.c / r.rr": the program's version and the interpreter's release (⎕AI's
// fifth value) as hundreds and a two-character remainder.
std::string AboutVersionText();

class TAboutBox : public TForm {
 public:
  static constexpr ResIDT kResourceID = 1007;
  static constexpr PaneIDT kVersionPane = 5103;

  explicit TAboutBox(TComponent* owner);

  void FinishBorlandForm() {}
  void FormClick(TObject*);
  void Click(SMouseDownEvent& mouseDown) override;
};

class TAPLConnectDlg : public TAPLStdDialog {
 public:
  static constexpr ResIDT kResourceID = 1034;

  explicit TAPLConnectDlg(TComponent* owner);

  TRadioButton* RadioLocal = nullptr;
  TRadioButton* RadioLocal64 = nullptr;
  TRadioButton* RadioServer = nullptr;
  LPane* Pane5003 = nullptr;
  TEdit* EditHost = nullptr;
  LPane* Pane5004 = nullptr;
  TEdit* EditPort = nullptr;

  void RadioClicked(TObject*);

 private:
  void FinishBorlandForm();
  LRadioGroup mRadioGroup;
};

// Layout helpers the dialogs share: a static text, a radio button, a one-line edit field.
void WriteDialogLabel(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& title,
                      std::string const& name);
void WriteDialogRadio(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& title,
                      std::string const& name);
void WriteDialogEdit(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& name);
// A list box; `multiple` lets several entries be selected at once.
void WriteDialogList(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& name,
                     bool multiple);
