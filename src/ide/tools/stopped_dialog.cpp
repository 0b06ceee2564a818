// The stopped dialog (see the header).
#include "ide/tools/stopped_dialog.h"

#include "ide/shell/app.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/images.h"
#include "widgets/controls/labels.h"

namespace {

// The constructor puts this face on the two text labels last, so it wins over the face that came
// with the main form's dialog font.
constexpr const char* kAPLFaceName = "KOVA Mac";  // the display font of the APL characters

constexpr int kWidth = 420, kHeight = 200;
constexpr int kStopIcon = 0, kCautionIcon = 2;
// These are TColor values, blue in the high byte and red in the low one: 0xFF0000 is full blue and
// 255 full red.
constexpr uint32_t kBlue = 0xFF0000, kRed = 255;
constexpr int kIgnoreResult = 3;

// Writes one label object between BeginObject and EndObject. The fields go into the stream one
// after another without tags, so their order and widths have to stay as they are.
void WriteText(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, int height,
               const char* caption, const char* name) {
  w.BeginObject(FourCC("TLAB"));
  WritePaneInfo(s, StdDialogPane(id, left, top, width, height));
  for (int i = 0; i < 4; ++i) s.WriteInt32(0);
  s.WritePString(caption);
  s.WriteInt16(0);
  s.WritePString(name);
  s.WriteUInt8(0);  // AutoSize
  s.WriteUInt8(1);  // WordWrap
  w.EndObject();
}

// Finds a pane by id and makes the form its owner. A pane of another type fails the cast and
// throws, so the caller gets no null pointer.
template <class T>
T* Pane(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the stopped dialog is missing");
  pane->Owner = form;
  return pane;
}

}  // namespace

void AddStoppedDialogLayout(PaneIDT skip) {
  static PaneIDT written = -1;
  // Nothing is rewritten while the same layout is still in the store. Calls with 0, 0 and then
  // 5006 write it, return here, and write it again without the StopText pane.
  if (written == skip && LResourceStore::Application().Find(FourCC("PPob"), kStoppedDialogID) != nullptr) return;
  written = skip;
  // A layout written before under the id is replaced.
  LResourceStore::Application().Remove(FourCC("PPob"), kStoppedDialogID);
  AddStdDialogLayout(kStoppedDialogID, kWidth, kHeight, "Execution Stopped", [skip](LLayoutWriter& w, LStream& s) {
    if (skip != kStoppedIconID) {
      w.BeginObject(TImage::class_ID);
      WritePaneInfo(s, StdDialogPane(kStoppedIconID, 16, 16, 32, 32));
      s.WriteInt16(-1);
      w.EndObject();
    }
    // The width is 420 - 76 = 344, so the text runs from 60 to 404 and leaves 16 at the right, as
    // the icon does at the left.
    if (skip != kStoppedLabelID) WriteText(w, s, kStoppedLabelID, 60, 12, kWidth - 76, 16, "Execution has stopped.", "Label");
    if (skip != kStoppedTextID) WriteText(w, s, kStoppedTextID, 60, 32, kWidth - 76, 18, "", "StopText");
    if (skip != kStoppedMessageID) WriteText(w, s, kStoppedMessageID, 60, 54, kWidth - 76, 80, "", "Message");
    if (skip != kStoppedIgnoreID) {
      w.BeginObject(FourCC("TBUT"));
      WriteStdDialogControl(s, StdDialogPane(kStoppedIgnoreID, 100, kHeight - 36, 70, 20, true, true), "Ignore",
                            "IgnoreBtn");
      w.EndObject();
    }
  });
}

// The comma expression makes sure the layout resource exists before the base class is built from
// its id. A layout already in the store is taken as it is, even one written with a pane left out.
TAPLStoppedDialog::TAPLStoppedDialog(TComponent* owner)
    : TAPLStdDialog((LResourceStore::Application().Find(FourCC("PPob"), kStoppedDialogID) ? void() : AddStoppedDialogLayout(), owner), kStoppedDialogID) {
  FinishBorlandForm();
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) {
      StopText->Font = *font;
      Message->Font = *font;
    }
  // The error report quotes the line: the dialog font's size in the APL face.
  StopText->Font->Name = AnsiString(kAPLFaceName);
  Message->Font->Name = AnsiString(kAPLFaceName);
}

// Binds the members to the panes of the layout. A pane left out through `skip` makes this throw,
// which ends the constructor, and ShowStoppedDialog then gives -1.
void TAPLStoppedDialog::FinishBorlandForm() {
  Label = Pane<TLabel>(this, kStoppedLabelID);
  StopText = Pane<TLabel>(this, kStoppedTextID);
  Message = Pane<TLabel>(this, kStoppedMessageID);
  auto* icon = dynamic_cast<TImage*>(FindPaneByID(kStoppedIconID));
  if (!icon) throw LException(err_NilPointer, "a pane of the stopped dialog is missing");
  icon->Owner = this;
  Icon = icon;
  IgnoreBtn = Pane<TButton>(this, kStoppedIgnoreID);
  IgnoreBtn->OnClick = TNotifyEvent(this, &TAPLStoppedDialog::IgnoreBtnClick);
}

void TAPLStoppedDialog::SetIcon(int icon) { Icon->SetIconID(ResIDT(icon)); }

void TAPLStoppedDialog::IgnoreBtnClick(TObject*) { ModalResult = kIgnoreResult; }

std::function<int(TAPLStoppedDialog&)>& StoppedDialogScript() {
  static std::function<int(TAPLStoppedDialog&)> script;
  return script;
}

int ShowStoppedDialog(TComponent* owner, const std::string& caption, const std::string& errorText, bool error) {
  TAPLStoppedDialog* d = nullptr;
  try {
    d = new TAPLStoppedDialog(owner);
  } catch (...) {
    return -1;
  }
  d->StopText->Caption = AnsiString(caption.c_str());
  if (error) {
    d->Message->Caption = AnsiString(errorText.c_str());
    d->Message->Font->Color = TColor(kRed);
    d->SetIcon(kStopIcon);
    d->IgnoreBtn->Enabled = false;
  } else {
    d->Message->Caption = AnsiString("Breakpoint hit");
    d->Message->Font->Color = TColor(kBlue);
    d->SetIcon(kCautionIcon);
  }
  // Taken before the dialog runs, because the form may be gone afterwards and `d` could not be
  // asked then. Only a form still live is deleted.
  const uint64_t generation = d->GetGeneration();
  // A script receives the dialog already filled in, so it can read the captions and button states
  // before it answers.
  const int result = StoppedDialogScript() ? StoppedDialogScript()(*d) : d->ShowModal();
  if (TForm::FormIsLive(generation)) delete d;
  return result;
}
