// The splash form: its window resource, its font panes and its timer.
#include <string>

#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/find_dialog.h"
#include "ide/shell/help.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/stream.h"
#include "widgets/controls/font.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/timer.h"

namespace {

constexpr int kSplashWidth = 360;
constexpr int kSplashHeight = 120;
constexpr int kLabelHeight = 20;

}  // namespace

// The static flag's initialiser does the work, so the resource is added on the first call and
// later calls change nothing.
void AddSplashFormResource() {
  static const bool added = [] {
    struct label {
      PaneIDT id;
      const char* text;
      const char* name;
    };
    const label labels[] = {{TMainForm::kDialogFontPane, "KOVA", "DialogFontLabel"},
                            {TMainForm::kTextFontPane, "", "TextFontLabel"},
                            {TMainForm::kStatusFontPane, "", "StatusFontLabel"},
                            {TMainForm::kWinTitleFontPane, "", "WinTitleFontLabel"}};
    AddFormResources(TMainForm::kResourceID, MakeRect(200, 200, 200 + kSplashWidth, 200 + kSplashHeight), "KOVA",
                     0x3F620000, [&](LLayoutWriter& w, LStream& s) {
                       int top = 16;
                       for (const label& l : labels) {
                         SPaneInfo info;
                         info.paneID = l.id;
                         info.left = 16;
                         info.top = top;
                         info.width = int16_t(kSplashWidth - 32);
                         info.height = int16_t(kLabelHeight);
                         // A label with empty text is written hidden. Its pane still exists, so
                         // its font can be looked up like the others.
                         info.visible = l.text[0] != 0;
                         // Rows are 24 apart: the tops are 16, 40, 64 and 88, and the last label
                         // ends at 108 inside the height of 120. A fifth row would not fit without
                         // a taller form.
                         top += kLabelHeight + 4;
                         // The fields between BeginObject and EndObject form a stream record
                         // without field names, so their order and widths must stay as they are.
                         w.BeginObject(FourCC("TLAB"));
                         WritePaneInfo(s, info);
                         for (int i = 0; i < 4; ++i) s.WriteInt32(0);
                         s.WritePString(l.text);
                         s.WriteInt16(0);
                         s.WritePString(l.name);
                         s.WriteUInt8(0);
                         s.WriteUInt8(0);
                         w.EndObject();
                       }
                     });
    return true;
  }();
  (void)added;
}

// Runs while the base class's arguments are evaluated, so the resource is in place before TForm is
// built from its number.
static ResIDT SplashResource() {
  AddSplashFormResource();
  return TMainForm::kResourceID;
}

TMainForm::TMainForm(DEVID& app) : TForm(nullptr, SplashResource()), mApp(app) { FinishBorlandForm(); }

// Deletes the timer first, so it cannot tick while the rest goes. The global MainForm is cleared
// when it still points here, which leaves another form's registration alone.
TMainForm::~TMainForm() {
  // The timer is the form's, and owned components outlive their owner.
  delete Timer;
  Timer = nullptr;
  FormDestroy(nullptr);
  if (MainForm == this) MainForm = nullptr;
}

// Looks the four font labels up by pane number. The cast gives null for a pane of another class as
// well as for a missing one, and both throw here, so the font getters can use the labels
// unchecked.
void TMainForm::FinishBorlandForm() {
  DialogFontLabel = dynamic_cast<TLabel*>(FindPaneByID(kDialogFontPane));
  TextFontLabel = dynamic_cast<TLabel*>(FindPaneByID(kTextFontPane));
  StatusFontLabel = dynamic_cast<TLabel*>(FindPaneByID(kStatusFontPane));
  WinTitleFontLabel = dynamic_cast<TLabel*>(FindPaneByID(kWinTitleFontPane));
  if (!DialogFontLabel || !TextFontLabel || !StatusFontLabel || !WinTitleFontLabel)
    throw LException(err_NilPointer, "a font pane of the splash form is missing");
  Timer = new TTimer(this);
  // The timer stays off until other code enables it; building the form does not start the polling.
  Timer->Enabled = false;
  Timer->OnTimer = TNotifyEvent(this, &TMainForm::TimerTimer);
}

// Polls for the end of start-up: while the shell, its task or its session window is missing, it
// returns with the timer still running and tries again at the next tick. Once all three exist it
// stops the timer and swaps the splash for the session window.
void TMainForm::TimerTimer(TObject*) {
  if (!first_apl_shell || !first_apl_shell->mTask || !first_apl_shell->mSessionWindow) return;
  Timer->Enabled = false;
  Hide();
  first_apl_shell->mSessionWindow->Show();
}

// Also called by the destructor. Both pointers are set to null after deletion, so a second call
// does nothing.
void TMainForm::FormDestroy(TObject*) {
  delete HelpObj;
  HelpObj = nullptr;
  delete APLFindDialog;
  APLFindDialog = nullptr;
}

// Hands out the label's own font object, not a copy, so a change made by one caller is seen by the
// next.
TFont* TMainForm::GetAPLDialogFont() { return DialogFontLabel->Font; }

// Sets the size from the settings again at each call, so a changed preference takes effect at the
// next request. A size of 14 is used as it is; zero or a negative size becomes 12.
TFont* TMainForm::GetAPLTextFont() {
  TFont* font = TextFontLabel->Font;
  const int size = kova::settings().text_font_size;
  font->Size = size > 0 ? size : 12;
  return font;
}

TFont* TMainForm::GetAPLStatusFont() { return StatusFontLabel->Font; }

TFont* TMainForm::GetAPLWinTitleFont() { return WinTitleFontLabel->Font; }
