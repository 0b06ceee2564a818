/*
 * Builds the shared dialog body, fills its list and acts on what was selected. A dialog registers
 * the layout under its id, takes the panes once it exists, fills the list from the shell's task,
 * and later passes that list to the opening loop. Rows are plain display text, so the name alone
 * ties a row to its variable.
 */
#include "ide/tools/variable_dialogs.h"

#include <vector>

#include "core/task_services.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/about_box.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "platform/window.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"

namespace variable_dialogs {

namespace {
constexpr PaneIDT kLabel = 5004, kList = 5006;
constexpr int kCascadeStep = 16;
}  // namespace

ResIDT Layout(ResIDT id, const char* title) {
  AddStdDialogLayout(id, 300, 300, title, [](LLayoutWriter& w, LStream& s) {
    WriteDialogLabel(w, s, StdDialogPane(kLabel, 16, 12, 260, 18), "Variables:", "Label1");
    WriteDialogList(w, s, StdDialogPane(kList, 16, 32, 268, 200), "ListBox1", true);
  });
  return id;
}

TListBox* TakeList(TAPLStdDialog* dialog, LPane** label, const char* what, TNotifyEvent click,
                   TNotifyEvent double_click) {
  *label = dialog->FindPaneByID(kLabel);
  auto* list = dynamic_cast<TListBox*>(TControl::FromPane(dialog->FindPaneByID(kList)));
  // A list pane of another class fails here just as a missing one does, because the cast then
  // gives null.
  if (!*label || !list) throw LException(err_NilPointer, (std::string("a pane of the ") + what + " is missing").c_str());
  list->Owner = dialog;
  if (TControl* shown = TControl::FromPane(*label)) shown->Owner = dialog;
  list->MultiSelect = true;
  list->OnClick = click;
  list->OnDblClick = double_click;
  return list;
}

void Fill(TAPLStdDialog* dialog, TListBox* list, APLShell* shell,
          const std::function<bool(kova::apl_task*, kova::symbol_ref)>& wanted) {
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) list->Font = *font;
  // OK starts disabled, so a null shell, a shell without a task or an empty list leaves nothing to
  // confirm.
  dialog->GetOKButton()->Enabled = false;
  if (kova::apl_task* task = shell ? shell->mTask : nullptr) {
    task->OpenSymbolTable();
    std::vector<uint8_t> name;
    for (kova::symbol_ref entry = task->GetNextSymbol(); entry != 0; entry = task->GetNextSymbol()) {
      if (!wanted(task, entry)) continue;
      task->GetSymbolName(entry, name);
      std::string shown;
      // Names arrive in the internal character set; the list holds them in display encoding, the
      // form `open` later receives.
      for (uint8_t c : name) shown.push_back(char(kova::fontout(c)));
      list->Items->Add(AnsiString(shown.c_str()));
    }
    task->CloseSymbolTable();
  }
  if (list->Items->Count > 0) {
    list->Selected[0] = true;
    dialog->GetOKButton()->Enabled = true;
  }
}

void OpenSelected(TListBox* list, APLShell* shell, const std::function<int(const std::string&)>& open) {
  kova::kova_settings& s = kova::settings();
  const int32_t savedX = s.watch_win_default_x, savedY = s.watch_win_default_y;
  const Rect screen = LWindow::ScreenClientRect();
  const int count = list->Items->Count;
  for (int i = 0; i < count && shell; ++i) {
    if (!list->Selected[i]) continue;
    // Each axis wraps by itself. With a screen bottom of 768 the limit is 752: a corner at 752
    // stays, one at 753 goes back to the top.
    if (s.watch_win_default_y < screen.top || s.watch_win_default_y > screen.bottom - kCascadeStep)
      s.watch_win_default_y = screen.top;
    if (s.watch_win_default_x < screen.left || s.watch_win_default_x > screen.right - kCascadeStep)
      s.watch_win_default_x = screen.left;
    const int made = open(list->Items->Strings[i].c_str());
    // Leaving by break still restores the saved corner below. An answer of 0 skips the step, so
    // the cascade has no gap.
    if (made < 0) break;
    if (made == 0) continue;
    s.watch_win_default_x += kCascadeStep;
    s.watch_win_default_y += kCascadeStep;
  }
  s.watch_win_default_x = savedX;
  s.watch_win_default_y = savedY;
}

}  // namespace variable_dialogs
