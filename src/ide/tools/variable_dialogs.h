// What the dialogs that pick variables to open windows on share (the display and the
// chart dialogs): their layout of a label over a list of several choices, the list filled
// from the opening window's workspace in symbol-table order, and the windows opened one
// for each entry selected, each 16 pixels right of and below the one before, the default
// window corner left as it was.
#pragma once

#include <functional>
#include <string>

#include "ide/shell/std_dialog.h"
#include "task/apl_task.h"

class APLShell;
class LPane;
class TListBox;

namespace variable_dialogs {

// The layout under `id`, with its title.
ResIDT Layout(ResIDT id, const char* title);
// The dialog's label and list, owned by it, the list taking several choices and its clicks
// going to `click` and `double_click`. Throws when a pane is missing (`what` names the
// dialog).
TListBox* TakeList(TAPLStdDialog* dialog, LPane** label, const char* what, TNotifyEvent click,
                   TNotifyEvent double_click);
// The list in the dialog font with the names `wanted` takes, the first selected and OK
// enabled when there is one.
void Fill(TAPLStdDialog* dialog, TListBox* list, APLShell* shell,
          const std::function<bool(kova::apl_task*, kova::symbol_ref)>& wanted);
// Opens a window for each name selected through `open`, which answers 1 when it made one,
// 0 when it did not, -1 when no more can be made.
void OpenSelected(TListBox* list, APLShell* shell, const std::function<int(const std::string&)>& open);

}  // namespace variable_dialogs
