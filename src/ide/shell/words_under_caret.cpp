// Words under the caret, opening named objects and the context pop-up of the text
// windows (see words_under_caret.h and shell_text.h).
#include "ide/shell/words_under_caret.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/task_services.h"
#include "session/front_end_access.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_popup.h"
#include "ide/shell/shell_text.h"
#include "platform/events.h"
#include "platform/ticks.h"
#include "task/apl_task.h"
#include "platform/resources.h"
#include "widgets/controls/menus.h"


namespace {

using kova::fontin;
namespace ch = kova::ch;

// Works out which name the caret or the selection means and what can be done with it.
// SelectionIsEditableObject reads a name from the selection and asks the class member list, then
// the task; OpenEditItemClick raises or opens an editor for the result. ContentsMouseDown decides
// whether a click asks for the pop-up, lets mPopUp collect the word and its options, and sets up
// the menu to match. The chosen entry returns through a click handler or ObeyWordCommand and acts
// on what mPopUp then holds. Characters are tested after fontin, while positions and copied names
// stay in the display encoding.
constexpr ResIDT kEditPopupMenuID = 137;
// The mouse held still this many ticks shows the pop-up.
constexpr uint32_t kHoldTicks = 19;
// The longest selection that can name an object.
constexpr int kSelectionLimit = 100;
// SelectionIsEditableObject writes up to this many bytes and is given no size, so a caller's name
// buffer must be at least this large.
constexpr size_t kNameSize = 256;

// The characters that can begin a name. Digits, the underbar and the high minus are tested
// separately because they may only follow.
bool IsNameLetter(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// At most size − 1 bytes of `text` and a zero.
void CopyText(char* out, size_t size, const std::string& text) {
  // Needs a size of at least 1, since size - 1 would otherwise wrap round to a huge value.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

// Kinds SelectionIsEditableObject answers, from the kind of the task's symbol.
constexpr int kEditNew = 0, kEditVariable = 2, kEditFunction = 3, kEditOperator = 4, kEditClass = 9;
// Kind 12 gives the operator editor and 15 gives kEditNew. As kEditNew is 0, callers must compare
// with -1 to learn that a kind has no editor.
int EditKindOfSymbolKind(int k) {
  if (k >= 0 && k <= 2) return kEditFunction;
  if (k == 3) return kEditVariable;
  if (k >= 11 && k <= 14) return kEditOperator;
  if (k == 15) return kEditNew;
  if (k == 16) return kEditClass;
  return -1;
}

// The context pop-up menu every text window shares, made once its menu resource is there.
TPopupMenu* SharedPopupMenu() {
  // Stays null when the resource is missing or the constructor throws, so a later call tries
  // again. Once made, the menu has no owner and is kept.
  static TPopupMenu* menu = nullptr;
  if (!menu && LResourceStore::Application().Find(FourCC("MENU"), kEditPopupMenuID)) {
    try {
      menu = new TPopupMenu(nullptr, kEditPopupMenuID);
    } catch (...) {
      menu = nullptr;
    }
  }
  return menu;
}

// The windows in which an undotted name is first looked up among the class members.
bool IsFunctionWindowKind(int kind) {
  return kind == int(WindowKind::FunctionText) || kind == int(WindowKind::SearchResults) ||
         kind == int(WindowKind::Debug) || kind == int(WindowKind::ClassEditor);
}

}  // namespace

bool IsDelimiter(unsigned char c) {
  // The constants are internal codes, so the display character is converted first. A dot counts as
  // a delimiter here.
  const uint8_t i = fontin(c);
  return !(IsNameLetter(i) || ch::is_digit(i) || i == ch::underbar || i == ch::high_minus);
}

bool TAPLShellText::CheckWordBreak(char* text, int pos, int length) { return IsWordBreak(text, pos, length); }

// Finds the word that ends at or spans the position and copies it to out, cut to outSize - 1
// bytes. With no text, out is left an empty string.
void TAPLShellText::GetWordBeforePos(int pos, char* out, int outSize) {
  if (!out || outSize <= 0) return;
  out[0] = 0;
  const int length = Contents->GetTextLen();
  if (length == 0) return;
  char* t = const_cast<char*>(Contents->GetPointerToText());
  auto brk = [&](int at) { return IsWordBreak(t, at, length); };
  auto alnum = [&](int at) { return std::isalnum(static_cast<unsigned char>(t[at])) != 0; };

  const int p = std::max(pos, 0);
  // Runs forward to the next break, so a caret in the middle of a word takes the rest of it as
  // well.
  int end = p;
  while (end < length && !brk(end)) ++end;
  int start = 0;
  // At the start of the text there is nothing to the left, so the first character alone is taken.
  if (p - 1 < 0) {
    start = 0;
    end = 1;
  } else if (brk(p - 1)) {
    // A break character directly before the position is itself the answer, as a word of one
    // character.
    start = p - 1;
    end = p;
  } else {
    int q = p - 2;
    for (; q >= 0; --q) {
      if (!brk(q)) continue;
      // A dot after a letter, digit, right bracket or right parenthesis does not end the word.
      // With the caret behind "A.B", the search passes the dot because A stands before it, and the
      // whole of "A.B" is found.
      const bool joins = fontin(uint8_t(t[q])) == ch::dot && q > 0 &&
                         (alnum(q - 1) || fontin(uint8_t(t[q - 1])) == ch::right_bracket ||
                          fontin(uint8_t(t[q - 1])) == ch::right_paren);
      if (!joins) break;
    }
    start = q + 1;
  }
  end = std::min(end, length);
  const bool letterFirst = start < end && std::isalpha(static_cast<unsigned char>(t[start]));
  // A word enclosed directly in quotes is taken with both of them, so abc within 'abc' gives
  // 'abc'.
  if (letterFirst && start > 0 && end < length && fontin(uint8_t(t[start - 1])) == ch::quote &&
      fontin(uint8_t(t[end])) == ch::quote) {
    --start;
    ++end;
  } else if (letterFirst && start > 0 && fontin(uint8_t(t[start - 1])) == ch::right_paren) {
    // A right parenthesis before the word belongs to it only when nothing but blanks precede it on
    // the line, as in a system command such as )LOAD. In "(A)B" the A stands before it, so the
    // word is just B.
    int q = start - 1;
    while (q > 0 && IsBlankOrTab(t[q - 1])) --q;
    if (q == 0 || t[q - 1] == '\r' || t[q - 1] == '\n') --start;
  }
  const int n = std::min(end - start, outSize - 1);
  std::memcpy(out, t + start, size_t(std::max(n, 0)));
  out[std::max(n, 0)] = 0;
}

// Writes the results step by step, so after the task has been asked, name, kind and canChart may
// be filled although the answer is false. Callers must go by the returned value.
bool TAPLShellText::SelectionIsEditableObject(char* name, bool variablesOnly, int* kind, bool* canChart) {
  name[0] = 0;
  *kind = 0;
  *canChart = false;
  const int selection = Contents->SelLength;
  if (selection <= 0 || selection > kSelectionLimit) return false;
  kova::apl_task* task = mShell ? mShell->mTask : nullptr;
  // The task is only asked about its names while it awaits input.
  if (!task || !task->IsAwaitingInput()) return false;

  char text[kSelectionLimit + 1] = {};
  // The count passed includes the closing zero: a selection of 100 characters asks for 101 bytes,
  // exactly the size of text.
  Contents->GetTextRange(Contents->SelStart, selection + 1, text);
  if (text[0] == 0) return false;
  const char* p = text;
  while (IsBlankOrTab(*p)) ++p;
  std::string found;
  bool dotted = false;
  // Reading stops at the first blank or line end behind the name, so "  FOO BAR" gives FOO. Any
  // other character that cannot stand in a name rejects the selection, as in "A+B" or "2X".
  for (; *p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n'; ++p) {
    const uint8_t c = fontin(uint8_t(*p));
    const bool first = found.empty();
    if (IsNameLetter(c)) {
    } else if (!first && (ch::is_digit(c) || c == ch::underbar || c == ch::high_minus)) {
    } else if (!first && c == ch::dot) {
      dotted = true;
    } else {
      return false;
    }
    found += *p;
  }
  if (found.empty()) return false;

  // Members are tried before the workspace, so in these windows a class member takes precedence
  // over a workspace object of the same name. This overwrites mPopUp's word. A member that is
  // found is refused when only variables are wanted.
  if (!dotted && IsFunctionWindowKind(mWindowKind) && MemberList() && mPopUp) {
    CopyText(mPopUp->word, sizeof mPopUp->word, found);
    if (mPopUp->PickUpMemberInfo(MemberList())) {
      if (variablesOnly) return false;
      CopyText(name, kNameSize, mPopUp->word);
      *kind = mPopUp->memberKind;
      return true;
    }
  }

  kova::name_information info;
  if (task->GetNameInformation(found.c_str(), &info) != 0) return false;
  // The task's own spelling of the name is preferred; the selected text serves when it gives none.
  CopyText(name, kNameSize, info.display_name.empty() ? found : info.display_name);
  *canChart = info.chartable;
  *kind = EditKindOfSymbolKind(info.kind);
  if (variablesOnly && (*kind == kEditFunction || *kind == kEditOperator || *kind == kEditNew || *kind == kEditClass))
    return false;
  if (*kind == -1) return false;
  return info.editable;
}

void TAPLShellText::OpenEditItemClick(TObject*) {
  char name[kNameSize];
  int kind = 0;
  bool chart = false;
  if (SelectionIsEditableObject(name, false, &kind, &chart)) {
    // An object that already has an edit window is brought forward instead of being opened a
    // second time.
    const int open = mShell->FindNamedEditWindow(name);
    if (open >= 0) {
      mShell->ActivateWindow(open, nullptr);
      return;
    }
    if (!APLShell::sStartEditor) return;
    // The editors' opener: 1 a variable, 2 a class (which opens as its request does
    // while the class editor is not among the windows), 0 anything else.
    const int editor = kind == kEditVariable ? 1 : kind == kEditClass ? 2 : 0;
    try {
      APLShell::sStartEditor(mShell, name, editor, 0);
    } catch (const std::bad_alloc&) {
      kova::out_of_memory("Cannot open edit window", 2);
    }
    return;
  }
  // Reached when the selection names nothing that can be edited; the user is then asked through
  // the dialog, if one is installed.
  if (sShowEditDialog) sShowEditDialog(this);
}

// The display and chart windows are the debugging tools'.
void (*TAPLShellText::sShowDisplay)(TAPLShellText*) = nullptr;
// This and the next two commands call hooks that may be null, in which case they do nothing.
void TAPLShellText::EditDisplayItemClick(TObject*) {
  if (sShowDisplay) sShowDisplay(this);
}
void TAPLShellText::EditChartItemClick(TObject*) {
  if (sShowChart) sShowChart(this);
}
void TAPLShellText::SearchMenuItemClick(TObject*) {
  if (sShowSearchDialog) sShowSearchDialog(this);
}

void TAPLShellText::ContentsMouseDown(TObject*, TMouseButton, TShiftState shift, int x, int y) {
  // A click held still, or made with Control, asks for the pop-up; anything else is the
  // text view's own click.
  const uint32_t start = TickCount();
  // Control pressed with the click or during the hold (a modifier the layer still holds
  // from an earlier key does not count).
  const uint16_t heldBefore = GetCurrentKeyModifiers();
  Point first;
  GetGlobalMouse(first);
  // Waits until the click is decided. Holding still past 19 ticks, about a third of a second at 60
  // ticks a second, or pressing Control leads to the pop-up; letting go or moving by a single
  // pixel returns at once.
  for (;;) {
    if (TickCount() - start > kHoldTicks) break;
    if ((shift & ssControl) || (GetCurrentKeyModifiers() & ~heldBefore & (controlKey | rightControlKey))) break;
    if (!StillDown()) return;
    Point now;
    GetGlobalMouse(now);
    if (now.h != first.h || now.v != first.v) return;
  }
  if (!mPopUp) return;

  const int at = Contents->CharFromPoint(x, y);
  // The caret moves to the click only when nothing is selected, so an existing selection remains
  // what the pop-up acts on. This must precede ConsiderValidOptions, which is handed Contents.
  if (Contents->SelLength == 0 && at >= 0) Contents->SelStart = at;
  kova::APLShellPopUp& pop = *mPopUp;
  pop.ConsiderValidOptions(Contents, mWindowKind);

  EditPopEditItem->Enabled = pop.canEdit;
  EditPopWatchItem->Enabled = pop.canWatch;
  EditPopDisplayItem->Enabled = pop.canDisplay;
  EditPopChartItem->Enabled = pop.canChart;
  EditPopCopyItem->Enabled = pop.canCopy;
  EditPopHelpItem->Enabled = pop.canHelp;
  EditPopPropertiesItem->Enabled = pop.canProperties;
  EditPopBreakpoint->Enabled = pop.canBreak;
  EditPopLocaliseItem->Enabled = pop.canLocalise && !(at >= 0 && Contents->CharToLineNum(at) == 0);

  const char* shown = kova::munge_name_for_menu(pop.word);
  const bool dotted = std::strchr(pop.word, '.') != nullptr;
  std::string caption;
  auto edit = [&](const char* format) {
    char text[kNameSize + 40];
    std::snprintf(text, sizeof text, format, shown);
    caption = text;
  };
  // canProperties selects the wording for a word that has a kind, and without it the caption
  // speaks of something new. A dotted word of kind 3 gives "Edit Property", an undotted one "Edit
  // Variable". A kind outside the known ranges disables the entry again, although canEdit was set.
  if (!pop.canEdit) {
    caption = "Can't edit";
  } else if (pop.canProperties) {
    const int k = pop.wordKind;
    if (k >= 0 && k <= 2) edit(dotted ? "Edit Method '%s'" : "Edit Function '%s'");
    else if (k == 3) edit(dotted ? "Edit Property '%s'" : "Edit Variable '%s'");
    else if (k >= 11 && k <= 14) edit("Edit Operator '%s'");
    else if (k == 15) edit("Edit '%s'");
    else if (k == 16) edit("Edit Class '%s'");
    else {
      EditPopEditItem->Enabled = false;
      caption = "Can't edit";
    }
  } else {
    edit(dotted ? "Edit new method '%s'" : "Edit new function '%s'");
  }
  // A caption shows "&" as a marker: the name's own are doubled.
  std::string marked;
  for (char c : caption) marked += c == '&' ? std::string("&&") : std::string(1, c);
  EditPopEditItem->Caption = AnsiString(marked.c_str());
  EditPopBreakpoint->Caption = AnsiString(pop.breakpointSet ? "Clear Breakpoint" : "Set Breakpoint");

  // The entries answer for this window and run here, whichever view had the keys.
  if (auto* view = dynamic_cast<LCommander*>(Contents); view && LCommander::GetTarget() != view)
    LCommander::SwitchTarget(view);
  if (!EditPopupMenu) EditPopupMenu = SharedPopupMenu();
  if (EditPopupMenu) EditPopupMenu->Popup(pop.mouseX, pop.mouseY);
  // The pop-up took the click: the text view does not track it as well (which would take
  // the keys back from a window the chosen entry opened).
  LPane::sLastPaneClicked = nullptr;
}

// These handlers work on the word and options that mPopUp holds from the last
// ConsiderValidOptions, so mPopUp must exist by the time they run.
void TAPLShellText::EditPopEditItemClick(TObject*) { mPopUp->DoEdit(); }
void TAPLShellText::EditPopWatchItemClick(TObject*) { mPopUp->DoWatch(); }
void TAPLShellText::EditPopPropertiesItemClick(TObject*) {
  Contents->SelLength = 0;
  mPopUp->DoProperties();
}
void TAPLShellText::EditPopHelpItemClick(TObject*) { mPopUp->DoHelp(); }
void TAPLShellText::EditPopLocaliseItemClick(TObject*) { mPopUp->DoLocalise(); }
void TAPLShellText::EditPopBreakpointClick(TObject*) { mPopUp->DoBreak(); }
void TAPLShellText::EditPopDisplayItemClick(TObject*) { mPopUp->DoDisplay(); }
void TAPLShellText::EditPopChartItemClick(TObject*) { mPopUp->DoChart(); }
void TAPLShellText::EditPopCopyItemClick(TObject*) { mPopUp->DoCopy(); }

// Runs the same handlers as the menu entries and answers false for a command it does not know,
// leaving that to the caller.
bool TAPLShellText::ObeyWordCommand(CommandT command) {
  switch (ShellTextCommand(command)) {
    case ShellTextCommand::OpenEdit: OpenEditItemClick(this); return true;
    case ShellTextCommand::DisplayVariable: EditDisplayItemClick(this); return true;
    case ShellTextCommand::ChartVariable: EditChartItemClick(this); return true;
    case ShellTextCommand::SearchWorkspace: SearchMenuItemClick(this); return true;
    case ShellTextCommand::PopEdit: EditPopEditItemClick(this); return true;
    case ShellTextCommand::PopWatch: EditPopWatchItemClick(this); return true;
    case ShellTextCommand::PopProperties: EditPopPropertiesItemClick(this); return true;
    case ShellTextCommand::PopHelp: EditPopHelpItemClick(this); return true;
    case ShellTextCommand::PopLocalise: EditPopLocaliseItemClick(this); return true;
    case ShellTextCommand::PopBreakpoint: EditPopBreakpointClick(this); return true;
    case ShellTextCommand::PopDisplay: EditPopDisplayItemClick(this); return true;
    case ShellTextCommand::PopChart: EditPopChartItemClick(this); return true;
    case ShellTextCommand::PopCopy: EditPopCopyItemClick(this); return true;
    default: return false;
  }
}

// The answers of a text without function lines: the code comes back unchanged, no line has a
// breakpoint, and toggling or localising has no effect.
int TAPLShellText::ReClassifyFromHeader(const char*, int code) { return code; }
bool TAPLShellText::IsBreakpointSet(int) { return false; }
void TAPLShellText::ToggleBreakpoint(int) {}
void TAPLShellText::Localise(const char*) {}
