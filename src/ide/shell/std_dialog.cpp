/*
 * Wires up the three standard buttons of a modal dialog and writes the window layouts such dialogs
 * are built from. AddStdDialogLayout must have stored a layout before a dialog with that resource
 * number is constructed, because the constructor looks the buttons up in the finished window. The
 * button handlers then end the modal run through ModalResult, or ask the application for help.
 */
#include "ide/shell/std_dialog.h"

#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form_button.h"

namespace {

constexpr PaneIDT kHelpPane = 5003;
constexpr int kButtonWidth = 70, kButtonHeight = 20, kMargin = 16, kGap = 10;

}  // namespace

TAPLStdDialog::TAPLStdDialog(TComponent* owner, short resourceId) : TOKBottomDlg(owner, resourceId) {
  FinishBorlandForm();
}

void TAPLStdDialog::FinishBorlandForm() {
  // Each binding calls the virtual operation, so a derived dialog's own runs.
  mOKButton->OnClick = [this](TObject* sender) { OKBtnClick(sender); };
  mCancelBtn->OnClick = [this](TObject* sender) { CancelBtnClick(sender); };
  // The OK and Cancel members are used as they come from the base class; Help is this class's own,
  // so it is found by number and checked here.
  HelpBtn = dynamic_cast<TButton*>(TControl::FromPane(FindPaneByID(kHelpPane)));
  if (HelpBtn == nullptr) throw LException(err_NilPointer, "the dialog's Help button is missing");
  HelpBtn->Owner = this;
  HelpBtn->OnClick = [this](TObject* sender) { HelpBtnClick(sender); };
}

void TAPLStdDialog::OKBtnClick(TObject*) { ModalResult = 1; }

void TAPLStdDialog::CancelBtnClick(TObject*) { ModalResult = 2; }

// Leaves ModalResult alone, which is why the dialog stays open. Without an application object the
// click does nothing.
void TAPLStdDialog::HelpBtnClick(TObject*) {
  if (Application != nullptr) Application->HelpContext(HelpContextNumber);
}

SPaneInfo StdDialogPane(PaneIDT id, int left, int top, int width, int height, bool visible, bool bottom) {
  // Binds the pane to the left edge and to either the top or the bottom, not both, so it keeps its
  // size when the window is resized and a bottom pane moves with the lower edge.
  SBooleanRect bindings{true, !bottom, false, bottom};
  return SPaneInfo{id, int16_t(width), int16_t(height), visible, true, bindings, left, top, 0, nullptr};
}

// Writes the record's contents only; the caller opens the object with its class code before and
// closes it after. The order of the writes is the record's format.
void WriteStdDialogControl(LStream& s, SPaneInfo const& info, std::string const& title,
                           std::string const& name) {
  WritePaneInfo(s, info);
  s.WriteInt32(0);  // value message
  s.WriteInt32(0);  // value
  s.WriteInt32(0);  // minimum
  s.WriteInt32(0);  // maximum
  s.WritePString(title);
  s.WriteInt16(0);  // text traits
  s.WritePString(name);
}

void AddStdDialogLayout(ResIDT id, int width, int height, std::string const& title,
                        std::function<void(LLayoutWriter& w, LStream& s)> const& panes) {
  auto& store = LResourceStore::Application();
  // The number alone decides: a second call with the same id but another size, title or panes
  // keeps the first layout.
  if (store.Find(FourCC("PPob"), id) != nullptr) return;
  constexpr uint32_t kAttributes = windAttr_Modal | windAttr_CloseBox | windAttr_TitleBar | windAttr_Enabled |
                                  windAttr_Targetable | windAttr_GetSelectClick;
  AddFormResources(id, MakeRect(120, 100, 120 + width, 100 + height), title, kAttributes,
                   [&](LLayoutWriter& w, LStream& s) {
    if (panes) panes(w, s);
    struct Button { PaneIDT id; const char* title; int fromRight; };
    const Button buttons[] = {{5001, "OK", 0}, {5002, "Cancel", 1}, {kHelpPane, "Help", -1}};
    for (const Button& b : buttons) {
      // With a width of 400, OK starts at 400 − 16 − 70 = 314 and Cancel at 314 − 80 = 234; the −1
      // marks Help, which sits at the left margin, 16.
      const int left = b.fromRight < 0 ? kMargin
                                       : width - kMargin - kButtonWidth - b.fromRight * (kButtonWidth + kGap);
      w.BeginObject(FourCC("TBUT"));
      WriteStdDialogControl(s, StdDialogPane(b.id, left, height - kMargin - kButtonHeight, kButtonWidth,
                                             kButtonHeight, true, true),
                            b.title, std::string(b.title) + "Btn");
      w.EndObject();
    }
  });
}
