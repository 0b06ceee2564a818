// The breakpoints dialog (see the header).
#include "ide/tools/breakpoints_dialog.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "core/task_services.h"
#include "host/charset.h"
#include "ide/editors/function_edit_window.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"

namespace {

// Lists the stops set in a task's unlocked functions and operators, and clears the chosen ones
// when the dialog is accepted. FillList reads names, stops and line texts from the task and adds
// one entry for each stop. Clear and Clear All only move entries to a hidden second list;
// OKBtnClick then removes those stops from the task and tells the shell's windows. It reads the
// function name and line back out of the entry text, so BreakpointEntry and OKBtnClick must agree
// on the format.
constexpr const char* kAPLFaceName = "KOVA Mac";  // the display font of the APL characters

constexpr int kWidth = 480, kHeight = 300;
// kNameMax bounds a name both when it is read from the task and when it is parsed back out of an
// entry.
constexpr size_t kPadTo = 14, kEntryMax = 200, kNameMax = 100;
constexpr int kLineMax = 1000;
constexpr int kSymbolKindMask = 0x7F;
constexpr int kLockedFlag = 0x80;
constexpr int kYesNoBox = 0x204;
constexpr int kAnswerYes = 6;
constexpr int kErrorBox = 65;

// Functions are kinds 0 to 2 and operators 11 to 14. The caller masks the value first, so it
// cannot be negative.
bool IsFunctionKind(int kind) { return kind <= 2 || (kind >= 11 && kind <= 14); }

// The values form one stream record, so their order and widths must match what TListBox reads.
void WriteList(LLayoutWriter& w, LStream& s, PaneIDT id, int left, int top, int width, int height, bool visible,
               const char* name) {
  w.BeginObject(TListBox::class_ID);
  WritePaneInfo(s, StdDialogPane(id, left, top, width, height, visible));
  WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
  s.WritePString(name);
  s.WriteUInt16(0);
  s.WriteUInt16(16);  // ItemHeight
  s.WriteUInt8(0);    // ExtendedSelect
  s.WriteUInt8(1);    // MultiSelect
  w.EndObject();
}

template <class T>
T* Pane(TForm* form, PaneIDT id) {
  // The cast gives null both for a missing pane and for one of another type, so either case throws
  // here.
  auto* pane = dynamic_cast<T*>(TControl::FromPane(form->FindPaneByID(id)));
  if (pane == nullptr) throw LException(err_NilPointer, "a pane of the breakpoints dialog is missing");
  pane->Owner = form;
  return pane;
}

}  // namespace

// Leaves out the pane named by skip. The layout is rebuilt only when skip differs from the last
// call or the resource is gone. FinishBorlandForm requires all four panes, so a layout lacking one
// of them makes the dialog's constructor throw.
void AddBreakpointsDialogLayout(PaneIDT skip) {
  static PaneIDT written = -1;
  if (written == skip && LResourceStore::Application().Find(FourCC("PPob"), kBreakpointsDialogID) != nullptr) return;
  written = skip;
  LResourceStore::Application().Remove(FourCC("PPob"), kBreakpointsDialogID);
  AddStdDialogLayout(kBreakpointsDialogID, kWidth, kHeight, "Breakpoints", [skip](LLayoutWriter& w, LStream& s) {
    if (skip != kBreakpointsListID)
      WriteList(w, s, kBreakpointsListID, 16, 16, kWidth - 32, kHeight - 100, true, "ListBoxBreaks");
    struct Button {
      PaneIDT id;
      int left;
      const char* title;
      const char* name;
    };
    for (const Button& b : {Button{kBreakpointsClearID, 16, "Clear", "ClearBtn"},
                            Button{kBreakpointsClearAllID, 96, "Clear All", "ClearAllBtn"}}) {
      if (b.id == skip) continue;
      w.BeginObject(FourCC("TBUT"));
      WriteStdDialogControl(s, StdDialogPane(b.id, b.left, kHeight - 76, 70, 20), b.title, b.name);
      w.EndObject();
    }
    // Invisible, since it merely stores the entries waiting to be cleared.
    if (skip != kBreakpointsToClearID)
      WriteList(w, s, kBreakpointsToClearID, 0, 0, 10, 10, false, "ListBoxToClear");
  });
}

std::string BreakpointEntry(const std::string& name, int line, const std::string& lineText) {
  std::string entry = name + "[" + std::to_string(line) + "] ";
  if (entry.size() < kPadTo) entry.resize(kPadTo, ' ');
  for (char c : lineText) {
    if (entry.size() >= kEntryMax) break;
    entry.push_back(c);
  }
  return entry;
}

// The comma expression makes sure the layout resource exists before the base class is constructed
// from it. The panes are then bound before FillList, which uses them.
TAPLBreakpointsDlg::TAPLBreakpointsDlg(TComponent* owner, APLShell* shell)
    : TAPLStdDialog((LResourceStore::Application().Find(FourCC("PPob"), kBreakpointsDialogID) ? void() : AddBreakpointsDialogLayout(), owner), kBreakpointsDialogID), mShell(shell) {
  FinishBorlandForm();
  FillList();
}

void TAPLBreakpointsDlg::FinishBorlandForm() {
  ListBoxBreaks = Pane<TListBox>(this, kBreakpointsListID);
  ClearBtn = Pane<TButton>(this, kBreakpointsClearID);
  ClearAllBtn = Pane<TButton>(this, kBreakpointsClearAllID);
  ListBoxToClear = Pane<TListBox>(this, kBreakpointsToClearID);
  ClearBtn->OnClick = TNotifyEvent(this, &TAPLBreakpointsDlg::ClearBtnClick);
  ClearAllBtn->OnClick = TNotifyEvent(this, &TAPLBreakpointsDlg::ClearAllBtnClick);
  ListBoxBreaks->OnClick = TNotifyEvent(this, &TAPLBreakpointsDlg::ListBoxBreaksClick);
  // Both events lead to the same handler, so Clear follows the selection whichever of them reports
  // the change.
  ListBoxBreaks->OnChange = TNotifyEvent(this, &TAPLBreakpointsDlg::ListBoxBreaksClick);
}

void TAPLBreakpointsDlg::FillList() {
  ListBoxBreaks->Items->Clear();
  ListBoxToClear->Items->Clear();
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) ListBoxBreaks->Font = *font;
  // The entries hold the functions' lines: the dialog font's size in the APL face.
  ListBoxBreaks->Font->Name = AnsiString(kAPLFaceName);
  kova::apl_task* task = mShell ? mShell->mTask : nullptr;
  if (task) {
    int width = 0;
    const int count = task->CountNames(0, &width);
    std::vector<char> block;
    if (count > 0 && width > 0) {
      try {
        // ListNames fills a table of count rows, each width bytes wide and padded with blanks. If
        // the memory cannot be had, the block stays empty and the dialog opens without entries.
        block.assign(size_t(count) * size_t(width) + 1, ' ');
      } catch (const std::bad_alloc&) {
        block.clear();
      }
    }
    if (!block.empty()) task->ListNames(0, block.data(), count * width + 1, count, width);
    for (int row = 0; !block.empty() && row < count; ++row) {
      const char* at = block.data() + size_t(row) * size_t(width);
      std::vector<uint8_t> internal;
      // Row r starts at r * width, and its name ends at the first blank, at the row's end or at
      // 100 bytes.
      for (int i = 0; i < width && internal.size() < kNameMax && at[i] != ' '; ++i) internal.push_back(uint8_t(at[i]));
      if (internal.empty()) continue;
      const kova::symbol_ref symbol = task->FindSymbol(internal.data(), internal.size());
      if (symbol == 0) continue;
      if (!IsFunctionKind(task->GetSymbolType(symbol) & kSymbolKindMask)) continue;
      if (task->GetFunctionFlags(symbol) & kLockedFlag) continue;
      std::string name;
      // The symbol lookup takes the internal encoding, while the stop and object calls and the
      // entries use the display form.
      for (uint8_t c : internal) name.push_back(char(kova::fontout(c)));
      // The trailing parentheses clear all flags. If the allocation or the query fails, only this
      // function is left out.
      std::unique_ptr<bool[]> stops(new (std::nothrow) bool[kLineMax]());
      if (!stops || task->GetStopLines(name.c_str(), stops.get(), kLineMax) != 0) continue;
      bool fetched = false;
      std::string text;
      for (int line = 0; line < kLineMax; ++line) {
        if (!stops[size_t(line)]) continue;
        // The text is fetched at the first stop found, so functions without stops cost no fetch
        // and raise no question.
        if (!fetched) {
          // An edited copy in a window is offered for saving first.
          for (TAPLShellWindow* w = mShell->mFirstWindow; w; w = w->mNextWindow) {
            const int kind = w->mWindowKind;
            if (kind != int(WindowKind::FunctionText) && kind != int(WindowKind::SearchResults) &&
                kind != int(WindowKind::Debug))
              continue;
            auto* editor = dynamic_cast<TAPLEditWin*>(w);
            if (!editor || !editor->GetModifiedState()) continue;
            if (!editor->mHeader.mFunctionName || *editor->mHeader.mFunctionName != name) continue;
            const std::string question = "Function '" + name +
                                         "' has been modified since it was last fixed in the workspace.\r\nSave "
                                         "the function now?";
            // Saving has to come before GetObject, so that the lines listed are those just saved.
            // The first modified editor of this function settles it, whatever the answer.
            if (TApplication::MessageBox(question.c_str(), "KOVA Warning", kYesNoBox) == kAnswerYes)
              editor->sup_fix();
            break;
          }
          char* data = nullptr;
          int length = 0;
          if (task->GetObject(name.c_str(), 0, &data, &length, nullptr) < 0 || !data || length <= 0) continue;
          text.assign(data, size_t(length));
          fetched = true;
        }
        size_t at = 0;
        for (int l = 0; l < line && at != std::string::npos; ++l) {
          at = text.find('\r', at);
          if (at != std::string::npos) ++at;
        }
        std::string lineText;
        if (at != std::string::npos)
          for (size_t i = at; i < text.size() && text[i] != '\r'; ++i)
            lineText.push_back(char(kova::fontout(uint8_t(text[i]))));
        ListBoxBreaks->Items->Add(AnsiString(BreakpointEntry(name, line, lineText).c_str()));
      }
    }
  }
  SetEnabledState();
}

// Clear needs a selected entry, while Clear All needs only a list that is not empty. Called after
// each change to the list or its selection.
void TAPLBreakpointsDlg::SetEnabledState() {
  ClearAllBtn->Enabled = ListBoxBreaks->Items->Count > 0;
  ClearBtn->Enabled = ListBoxBreaks->SelCount > 0;
}

void TAPLBreakpointsDlg::ListBoxBreaksClick(TObject*) { SetEnabledState(); }

void TAPLBreakpointsDlg::ClearBtnClick(TObject*) {
  // Goes from the end because deleting entry i moves the later ones down; those before it keep
  // their index.
  for (int i = ListBoxBreaks->Items->Count - 1; i >= 0; --i) {
    if (!ListBoxBreaks->Selected[i]) continue;
    ListBoxToClear->Items->Add(ListBoxBreaks->Items->Strings[i]);
    ListBoxBreaks->Items->Delete(i);
  }
  SetEnabledState();
}

void TAPLBreakpointsDlg::ClearAllBtnClick(TObject*) {
  for (int i = 0; i < ListBoxBreaks->Items->Count; ++i) ListBoxToClear->Items->Add(ListBoxBreaks->Items->Strings[i]);
  ListBoxBreaks->Items->Clear();
  SetEnabledState();
}

void TAPLBreakpointsDlg::OKBtnClick(TObject*) {
  kova::apl_task* task = mShell ? mShell->mTask : nullptr;
  // Each entry is removed once its stop is cleared. When one cannot be parsed, the dialog stays
  // open with the remaining entries still waiting, and the stops already cleared remain cleared.
  while (ListBoxToClear->Items->Count > 0) {
    const std::string entry = ListBoxToClear->Items->Strings[0].c_str();
    const size_t bracket = entry.find('[');
    if (bracket == std::string::npos || bracket > kNameMax) {
      TApplication::MessageBox("Could not clear breakpoints - function not found", "KOVA Error", kErrorBox);
      return;
    }
    const std::string name = entry.substr(0, bracket);
    const int line = std::atoi(entry.c_str() + bracket + 1);
    if (task) task->SetStop(name.c_str(), line, false);
    std::string internal;
    // The broadcast carries the name in the internal encoding, unlike SetStop. The pointer is
    // valid only until the end of this pass of the loop.
    for (char c : name) internal.push_back(char(kova::fontin(uint8_t(c))));
    ListBoxToClear->Items->Delete(0);
    if (mShell) mShell->BroadcastMsg(int(WindowKind::Any), int(ShellMessage::BreakpointsChanged), line, internal.data());
  }
  ModalResult = 1;
}

void OpenBreakpointsDialog(TAPLShellWindow* opener, APLShell* shell) {
  TAPLBreakpointsDlg* d = nullptr;
  try {
    d = new TAPLBreakpointsDlg(opener, shell);
  } catch (...) {
    kova::out_of_memory("Cannot create breakpoints dialog", 2);
    return;
  }
  const uint64_t generation = d->GetGeneration();
  d->ShowModal();
  // The form may already have been destroyed while it was shown; the generation taken before
  // ShowModal tells whether it is still there to delete.
  if (TForm::FormIsLive(generation)) delete d;
}
