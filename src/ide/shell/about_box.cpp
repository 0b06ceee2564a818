/*
 * Builds the about box and the dialog that chooses an interpreter, and supplies the helpers that
 * write labels, radio buttons, edit fields and list boxes into a layout. Each constructor gets its
 * resource ID from a function that first sees to it that the layout is written, so the resource is
 * there before the base form is built from it. For the connect dialog, FinishBorlandForm then ties
 * the panes to the members by pane ID, and only after that can the settings be put into them.
 */
#include "ide/shell/about_box.h"

#include <cstdio>

#include "host/host_paths.h"
#include "host/settings.h"
#include "marshal/marshal.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/list_box.h"

namespace {

// The connect dialog's panes.
constexpr PaneIDT kLabelPane = 5004, kLocalPane = 5005, kLocal64Pane = 5006, kServerPane = 5007,
                  kHostPane = 5008, kPortPane = 5009, kHelpPane = 5003;

// The layout goes into the application's store on the first call; later calls find it there and
// only return its ID.
ResIDT AboutLayout() {
  auto& store = LResourceStore::Application();
  if (store.Find(FourCC("PPob"), TAboutBox::kResourceID) == nullptr) {
    constexpr uint32_t kAttributes = windAttr_Modal | windAttr_TitleBar | windAttr_Enabled | windAttr_Targetable |
                                    windAttr_GetSelectClick;
    AddFormResources(TAboutBox::kResourceID, MakeRect(160, 120, 160 + 320, 120 + 140), "About KOVA", kAttributes,
                     [](LLayoutWriter& w, LStream& s) {
                       WriteDialogLabel(w, s, StdDialogPane(5101, 20, 20, 280, 24), "KOVA", "NameLabel");
                       WriteDialogLabel(w, s, StdDialogPane(5102, 20, 50, 280, 18),
                                        "An APL system", "WhatLabel");
                       // The caption stays blank in the resource because the constructor fills it
                       // in for each box it opens.
                       WriteDialogLabel(w, s, StdDialogPane(TAboutBox::kVersionPane, 20, 80, 280, 18), "",
                                        "VersionLabel");
                     });
  }
  return TAboutBox::kResourceID;
}

ResIDT ConnectLayout() {
  AddStdDialogLayout(TAPLConnectDlg::kResourceID, 340, 210, "Connect to APL", [](LLayoutWriter& w, LStream& s) {
    WriteDialogRadio(w, s, StdDialogPane(kLocalPane, 20, 16, 280, 18), "Local APL", "RadioLocal");
    WriteDialogRadio(w, s, StdDialogPane(kLocal64Pane, 20, 38, 280, 18), "Local 64-bit APL", "RadioLocal64");
    WriteDialogRadio(w, s, StdDialogPane(kServerPane, 20, 60, 280, 18), "APL server", "RadioServer");
    WriteDialogEdit(w, s, StdDialogPane(kHostPane, 90, 88, 220, 20), "EditHost");
    WriteDialogLabel(w, s, StdDialogPane(kLabelPane, 40, 118, 48, 18), "Port:", "Label1");
    WriteDialogEdit(w, s, StdDialogPane(kPortPane, 90, 116, 80, 20), "EditPort");
  });
  return TAPLConnectDlg::kResourceID;
}

// A control of another class than T leaves the cast as null and throws here, so members bound this
// way can be used without a null check.
template <class T>
T* BoundPane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the dialog is missing");
  pane->Owner = form;
  return pane;
}

// For panes that need not be a TControl: the owner is set only where there is a control, but a
// missing pane still throws.
LPane* OwnedPane(TForm* form, PaneIDT id) {
  LPane* pane = form->FindPaneByID(id);
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the dialog is missing");
  if (TControl* control = TControl::FromPane(pane)) control->Owner = form;
  return pane;
}

}  // namespace

// The release splits into hundreds and remainder: 1234 reads "12.34", while 1205 reads "12. 5"
// because %2d pads with a blank. snprintf cuts the text at 255 characters.
std::string AboutVersionText() {
  int32_t ai[7] = {};
  kova::get_quadai(ai);
  const kova::program_version& v = kova::version();
  const int release = ai[4];
  char text[256];
  std::snprintf(text, sizeof text, "Version %d.%d.%d / %d.%2d %s", int(v.major), int(v.minor), int(v.revision),
                release / 100, release % 100, "");
  return text;
}

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner, AboutLayout()) {
  FinishBorlandForm();
  if (LPane* pane = FindPaneByID(kVersionPane)) {
    std::string text = AboutVersionText();
    if (text.size() > 255) text.resize(255);
    if (TControl* control = TControl::FromPane(pane)) control->Caption = AnsiString(text.c_str());
    else pane->SetDescriptor(text);
  }
  OnClick = TNotifyEvent(this, &TAboutBox::FormClick);
}

void TAboutBox::FormClick(TObject*) { Close(); }

void TAboutBox::Click(SMouseDownEvent&) { Close(); }

// FinishBorlandForm has to come first, as the radio and edit members are null until it has bound
// them.
TAPLConnectDlg::TAPLConnectDlg(TComponent* owner) : TAPLStdDialog(owner, ConnectLayout()) {
  FinishBorlandForm();
  kova::kova_settings& s = kova::settings();
  if (!kova::is_64bit_system()) {
    // `s` refers to the program's settings themselves, so on a system that is not 64-bit the
    // change from 1 to 0 lasts beyond the dialog.
    if (s.default_apl == 1) s.default_apl = 0;
    RadioLocal64->Enabled = false;
  }
  // Any value other than 0 and 1 selects the server.
  TRadioButton* on = s.default_apl == 0 ? RadioLocal : s.default_apl == 1 ? RadioLocal64 : RadioServer;
  on->Checked = true;
  EditHost->Text = AnsiString(s.host.c_str());
  char port[16];
  std::snprintf(port, sizeof port, "%d", int(s.port));
  EditPort->Text = AnsiString(port);
  // Called directly so that the host and port fields match the selected button from the start,
  // whether or not setting Checked raises a click.
  RadioClicked(this);
}

// ConnectLayout's own writer makes no pane 5003, so it must come from AddStdDialogLayout, or
// OwnedPane throws.
void TAPLConnectDlg::FinishBorlandForm() {
  Pane5003 = OwnedPane(this, kHelpPane);
  Pane5004 = OwnedPane(this, kLabelPane);
  RadioLocal = BoundPane<TRadioButton>(this, kLocalPane);
  RadioLocal64 = BoundPane<TRadioButton>(this, kLocal64Pane);
  RadioServer = BoundPane<TRadioButton>(this, kServerPane);
  EditHost = BoundPane<TEdit>(this, kHostPane);
  EditPort = BoundPane<TEdit>(this, kPortPane);
  for (TRadioButton* radio : {RadioLocal, RadioLocal64, RadioServer}) {
    mRadioGroup.AddRadio(radio);
    radio->OnClick = TNotifyEvent(this, &TAPLConnectDlg::RadioClicked);
  }
}

// Reads the server button and not the sender, so one handler serves all three buttons and the
// constructor's own call.
void TAPLConnectDlg::RadioClicked(TObject*) {
  const bool server = RadioServer->Checked;
  EditHost->Enabled = server;
  EditPort->Enabled = server;
}

// --- Layout pieces ---------------------------------------------------------------------------

void WriteDialogLabel(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& title,
                      std::string const& name) {
  // The fields carry no tags in the stream: their order and widths alone tell the reader what they
  // are, so neither may change without the reader of this class.
  w.BeginObject(FourCC("TLAB"));
  WritePaneInfo(s, info);
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString(title);
  s.WriteInt16(0);
  s.WritePString(name);
  s.WriteUInt8(0);
  s.WriteUInt8(0);
  w.EndObject();
}

void WriteDialogRadio(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& title,
                      std::string const& name) {
  w.BeginObject(FourCC("TRAD"));
  WriteStdDialogControl(s, info, title, name);
  w.EndObject();
}

// Starts like a label with an empty title, but the name comes last here, after the length limit
// and the two flag bytes; in a label it stands before the flags.
void WriteDialogEdit(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& name) {
  w.BeginObject(FourCC("TEDT"));
  WritePaneInfo(s, info);
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString("");
  s.WriteInt16(0);
  s.WriteInt16(255);  // the longest text
  s.WriteUInt8(0);
  s.WriteUInt8(0);
  s.WritePString(name);
  w.EndObject();
}

// The name precedes the row height and flags here. `multiple` sets only the last byte; extended
// selection stays off either way.
void WriteDialogList(LLayoutWriter& w, LStream& s, SPaneInfo const& info, std::string const& name,
                     bool multiple) {
  w.BeginObject(TListBox::class_ID);
  WritePaneInfo(s, info);
  WriteViewInfo(s, SViewInfo{});
  s.WritePString(name);
  s.WriteUInt16(0);
  s.WriteUInt16(18);  // row height
  s.WriteUInt8(0);    // extended selection
  s.WriteUInt8(multiple ? 1 : 0);
  w.EndObject();
}
