// The properties window (see the header).
#include "ide/editors/properties_window.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/byte_order.h"
#include "core/task_services.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_clock.h"
#include "ide/shell/app.h"
#include "ide/shell/help.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_popup.h"
#include "ide/shell/shell_text.h"
#include "marshal/marshal.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/font.h"
#include "widgets/text/rich_edit_layer.h"

namespace {

namespace pc = properties_colour;
using kova::ch::carriage_return;
using kova::ch::lamp;

// Caps three things: the characters scanned for a header, the size of the descriptor buffer, and
// the length of each comment line shown.
constexpr int kTextLimit = 2000;
constexpr int kCommentLines = 5;
constexpr int kMargin = 5;
// Windows near the screen's edge end this far inside it.
constexpr int kScreenInset = 20;
// A section of class members holding more than this many characters ends with "...".
constexpr size_t kMembersLineLimit = 80;
// Class names from the member table are cut to this length before they are compared with the shown
// class's name.
constexpr size_t kClassNameLimit = 255;
// The member table kind that marks a property; a row of another kind is listed under the methods.
constexpr int kMemberProperty = 2;
constexpr uint32_t kExternalFunction = 0x20;
constexpr uint32_t kLockedFunction = 0x80;
// Tested on the symbol type, whereas kLockedFunction has the same value but is tested on the
// function flags. The two words are separate and must not be mixed.
constexpr int kLocalisedBit = 0x80;

bool IsLineEnd(uint8_t c) { return c == carriage_return || c == kova::ch::line_feed; }

// Converts byte for byte through fontout, so the result has the same length as the input and the
// input needs no terminating zero.
std::string Display(const char* internal, size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) out[i] = char(kova::fontout(uint8_t(internal[i])));
  return out;
}

}  // namespace

void AddPropertiesWindowLayout() {
  auto& store = LResourceStore::Application();
  // Every constructor call comes through here, so the layout is added once and later calls find it
  // and return.
  if (store.Find(FourCC("PPob"), kPropertiesWindowID) != nullptr) return;
  constexpr int kWidth = 200, kHeight = 60;
  constexpr uint32_t kAttributes = windAttr_Enabled | windAttr_Targetable | windAttr_GetSelectClick;
  AddFormResources(kPropertiesWindowID, MakeRect(100, 100, 100 + kWidth, 100 + kHeight), "Properties", kAttributes,
                   [&](LLayoutWriter& w, LStream& s) {
                     // The focus pane: an edit out of sight, which takes the keys.
                     w.BeginObject(FourCC("TEDT"));
                     // At -20, -20 and one pixel square, the pane lies wholly outside the window's
                     // 200 by 60 area, yet it can still take the focus.
                     SPaneInfo focus{kPropertiesFocusPane, 1, 1, true, true, {true, true, false, false},
                                     -20, -20, 0, nullptr};
                     WritePaneInfo(s, focus);
                     for (int i = 0; i < 4; ++i) s.WriteInt32(0);
                     s.WritePString("");
                     s.WriteInt16(0);  // text traits
                     s.WriteInt16(255);
                     s.WriteUInt8(0);
                     s.WriteUInt8(0);
                     s.WritePString("DummyFocus");
                     w.EndObject();
                     w.BeginObject(VRichEdit::class_ID);
                     // The text pane fills the window and is bound on all four sides, so it
                     // follows when SetupWindowSize changes the window's size.
                     SPaneInfo text{kPropertiesTextPane, kWidth, kHeight, true, true, {true, true, true, true},
                                    0, 0, 0, nullptr};
                     WritePaneInfo(s, text);
                     WriteViewInfo(s, SViewInfo{SDimension32{kWidth, kHeight}, {}, {1, 1}, false});
                     s.WriteUInt16(textAttr_Selectable);
                     s.WriteInt16(0);
                     s.WriteUInt16(0);
                     s.WritePString("Contents");
                     w.EndObject();
                   });
}

// The comma expression adds the layout before the base class is built, because TForm is
// constructed from that resource ID. FinishBorlandForm must then run before Contents is used, as
// it is what sets that pointer.
TAPLPropertiesWindow::TAPLPropertiesWindow(TComponent* owner)
    : TForm((AddPropertiesWindowLayout(), owner), kPropertiesWindowID) {
  FinishBorlandForm();
  mOwnerWindow = dynamic_cast<TAPLShellWindow*>(owner);
  // The generation is kept beside the raw pointer so that the destructor can tell whether the
  // owner still exists before it touches it.
  if (mOwnerWindow) mOwnerGeneration = mOwnerWindow->GetGeneration();
  Contents->Clear();
  Contents->SelStart = 0;
  if (MainForm)
    if (TFont* font = MainForm->GetAPLDialogFont()) *Contents->Font = *font;
}

// The handler is cleared first: giving the owner the focus can deactivate this window, and
// FormDeactivate would then call Close on an object already being destroyed.
TAPLPropertiesWindow::~TAPLPropertiesWindow() {
  OnDeactivate = nullptr;
  if (mOwnerWindow && TForm::FormIsLive(mOwnerGeneration)) mOwnerWindow->SetFocus();
}

void TAPLPropertiesWindow::FinishBorlandForm() {
  OnClose = TCloseEvent(this, &TAPLPropertiesWindow::FormClose);
  OnDeactivate = TNotifyEvent(this, &TAPLPropertiesWindow::FormDeactivate);
  OnShow = TNotifyEvent(this, &TAPLPropertiesWindow::FormShow);
  DummyFocus = dynamic_cast<TEdit*>(TControl::FromPane(FindPaneByID(kPropertiesFocusPane)));
  Contents = dynamic_cast<VRichEdit*>(FindPaneByID(kPropertiesTextPane));
  // Both panes are used without further checks from here on, so a missing one stops the
  // construction.
  if (!DummyFocus || !Contents) throw LException(err_NilPointer, "the properties window's panes are missing");
  DummyFocus->Owner = this;
  Contents->Owner = this;
  DummyFocus->OnKeyPress = TKeyPressEvent(this, &TAPLPropertiesWindow::DummyFocusKeyPress);
  Contents->OnKeyPress = TKeyPressEvent(this, &TAPLPropertiesWindow::ContentsKeyPress);
  Contents->OnMouseDown = TMouseEvent(this, &TAPLPropertiesWindow::ContentsMouseDown);
}

// Null when there is no owner, when the owner is not a TAPLShellWindow, or when it has no shell.
// The Append methods that read the workspace then add nothing.
kova::apl_task* TAPLPropertiesWindow::Task() const {
  return mOwnerWindow && mOwnerWindow->mShell ? mOwnerWindow->mShell->mTask : nullptr;
}

// Appends at the end of the text. The empty selection there makes the insertion replace nothing,
// and the colour is set for exactly the range the new text will fill. With 10 characters present,
// adding " Label" colours 6 characters from position 10. The text ends at its first zero byte.
void TAPLPropertiesWindow::OutputText(const char* text, unsigned long colour) {
  const int start = Contents->GetTextLen();
  Contents->SelStart = start;
  Contents->SelLength = 0;
  Contents->SetTextColour(start, int(std::strlen(text)), colour);
  Contents->SetSelTextBuf(const_cast<char*>(text));
}

// Writes the name, then the details chosen by kind, and only then sizes the window. A name with a
// dot is a class member, for which only kind 3 is told apart, as a property; other kinds are
// looked up as functions.
void TAPLPropertiesWindow::Setup(const char* name, kova::symbol_ref entry, int kind, int x, int y) {
  if (is_packaged_ws) return;
  // This is provisional for functions and classes: when their definition can be read, WriteHeader
  // clears it and puts the header line in its place.
  OutputText(name, pc::name);
  kova::apl_task* task = Task();
  if (!std::strchr(name, '.')) {
    switch (kind) {
      case 0: AppendFunctionDetails(name, entry, "Niladic function"); break;
      case 1: AppendFunctionDetails(name, entry, "Monadic function"); break;
      case 2: AppendFunctionDetails(name, entry, "Dyadic function"); break;
      case 3:
        // Without a symbol or a task the local flag cannot be read, so the plain wording is used
        // and no details follow.
        if (entry && task) {
          OutputText((task->GetSymbolType(entry) & kLocalisedBit) ? " Local variable" : " Variable", pc::kind);
          AppendVariableDetails(name, entry);
        } else {
          OutputText(" Variable", pc::kind);
        }
        break;
      case 4:
        OutputText(" Label", pc::kind);
        AppendVariableDetails(name, entry);
        break;
      case 5:
        OutputText(" System variable", pc::kind);
        AppendQuadDetails(name, entry);
        break;
      case 6:
        OutputText(" Niladic System function", pc::kind);
        AppendQuadDetails(name, entry);
        break;
      case 7: OutputText(" Shared variable", pc::kind); break;
      case 8: OutputText(" Group", pc::kind); break;
      case 9:
        OutputText(" System function", pc::kind);
        AppendQuadDetails(name, entry);
        break;
      case 10: OutputText(" Derived function", pc::kind); break;
      case 11:
      case 12: AppendFunctionDetails(name, entry, "Monadic operator"); break;
      case 13:
      case 14: AppendFunctionDetails(name, entry, "Dyadic operator"); break;
      case 15:
        if (entry && task && (task->GetSymbolType(entry) & kLocalisedBit)) OutputText(" Undefined local name", pc::kind);
        else OutputText(" Undefined", pc::unknown);
        break;
      case 16: AppendClassDetails(name, entry, "Class definition"); break;
      default: OutputText(" Unknown type", pc::unknown); break;
    }
  } else if (kind == 3) {
    OutputText(" Property", pc::kind);
    AppendVariableDetails(name, entry);
  } else {
    // A zero entry skips the external and locked tests, which need a symbol; the definition is
    // then fetched by name alone.
    AppendFunctionDetails(name, 0, "Class member");
  }
  // Must come after all the text is in, since the window takes its size from the text's image. The
  // caret then goes back to the start, because OutputText leaves it at the end.
  SetupWindowSize(x, y);
  Contents->SelStart = 0;
}

// Replaces everything written so far with the first line of a definition, cut at a line end, a
// semicolon or a left brace, or at kTextLimit. "R FOO B;I;J" becomes "R FOO B", and "class Stack
// {" keeps "class Stack " with its blank. The tests run on the internal codes, before Display
// converts them.
void TAPLPropertiesWindow::WriteHeader(const char* text, int length) {
  int n = 0;
  while (n < length && n < kTextLimit) {
    const uint8_t c = uint8_t(text[n]);
    if (c == carriage_return || c == kova::ch::semicolon || c == kova::ch::left_brace) break;
    ++n;
  }
  Contents->Clear();
  OutputText(Display(text, size_t(n)).c_str(), pc::name);
}

void TAPLPropertiesWindow::WriteLastSaved(const kova::calendar_time& time) {
  // The callers zero the time before asking for the object, so a year of 0 means that no time was
  // supplied.
  if (time.year == 0) return;
  const uint16_t words[7] = {time.year, time.month, time.day_of_week, time.day, time.hour, time.minute, time.second};
  const std::string date = kova::get_local_date_string(words);
  if (!date.empty()) {
    OutputText("\r\nLast saved ", pc::saved);
    OutputText(date.c_str(), pc::saved);
  }
  const std::string clock = kova::get_local_time_string(words);
  if (!clock.empty()) {
    OutputText(" ", pc::saved);
    OutputText(clock.c_str(), pc::saved);
  }
}

// Has three outcomes: an external function shows its descriptor, a locked one only its kind, and
// any other its header, leading comments and save time. External is tested first, so a function
// with both flags shows as external.
void TAPLPropertiesWindow::AppendFunctionDetails(const char* name, kova::symbol_ref entry, const char* kindText) {
  kova::apl_task* task = Task();
  if (!task) return;
  if (entry) {
    const uint32_t flags = uint32_t(task->GetFunctionFlags(entry));
    if (flags & kExternalFunction) {
      OutputText(" External ", pc::kind);
      OutputText(kindText, pc::kind);
      OutputText("\r\n", pc::detail);
      char descriptor[kTextLimit];
      // A failed call leaves an empty string, so the buffer is never printed uninitialised.
      if (!task->GetExternalFunctionDescriptor(entry, descriptor, kTextLimit)) descriptor[0] = 0;
      OutputText(descriptor, pc::detail);
      return;
    }
    // Returns before GetObject, so no text of a locked function reaches the window.
    if (flags & kLockedFunction) {
      OutputText(" Locked ", pc::kind);
      OutputText(kindText, pc::kind);
      return;
    }
  }
  char* text = nullptr;
  int length = 0;
  kova::calendar_time time{};
  const int result = task->GetObject(name, 0, &text, &length, &time);
  // Results 0, 2 and 3 go on to the text. Any other result, or an empty text, leaves the name from
  // Setup in place and adds just the kind.
  if ((result != 0 && result != 2 && result != 3) || length == 0 || !text) {
    OutputText("  ", pc::kind);
    OutputText(kindText, pc::kind);
    return;
  }
  // The text lives in the task's workspace until it next changes: taken at once.
  const std::string definition(text, size_t(length));
  WriteHeader(definition.data(), length);
  OutputText("  ", pc::kind);
  OutputText(kindText, pc::kind);

  // Each round starts with at on a line end and examines the line after it. The first line that
  // does not begin with a lamp ends the loop, so only comments directly below the header are
  // shown.
  size_t at = definition.find(char(carriage_return));
  for (int shown = 0; at != std::string::npos && shown < kCommentLines; ++shown) {
    const size_t start = at + 1;
    if (start >= definition.size() || uint8_t(definition[start]) != lamp) break;
    size_t end = start;
    while (end < definition.size() && !IsLineEnd(uint8_t(definition[end]))) ++end;
    // Skips the lamp and at most one blank, so deeper indentation survives. With the lamp at 10
    // and a blank at 11, the text starts at 12. A comment with nothing left adds no line but still
    // counts towards kCommentLines.
    size_t from = start + 1;
    if (from < end && uint8_t(definition[from]) == kova::ch::blank) ++from;
    if (from < end) {
      OutputText("\r\n", pc::detail);
      const size_t n = std::min<size_t>(end - from, kTextLimit);
      OutputText(Display(definition.data() + from, n).c_str(), pc::detail);
    }
    at = end < definition.size() ? end : std::string::npos;
  }
  WriteLastSaved(time);
}

// The three strings are owned here once the call returns and are released with delete[] whether or
// not it succeeded; those still null are harmless to delete.
void TAPLPropertiesWindow::AppendVariableDetails(const char* name, kova::symbol_ref) {
  kova::apl_task* task = Task();
  if (!task) return;
  char *first = nullptr, *second = nullptr, *third = nullptr;
  if (task->GetVariablePropertiesText(name, &first, &second, &third, false)) {
    OutputText(": ", pc::kind);
    OutputText(first ? first : "", pc::kind);
    OutputText("\r\n", pc::kind);
    OutputText(second ? second : "", pc::detail);
    OutputText(third ? third : "", pc::saved);
  }
  delete[] first;
  delete[] second;
  delete[] third;
}

// Takes the same route as an ordinary function for the header and save time, but lists members
// between them instead of comments. The name must be display-encoded, as it is compared with
// converted class names.
void TAPLPropertiesWindow::AppendClassDetails(const char* name, kova::symbol_ref entry, const char* kindText) {
  kova::apl_task* task = Task();
  if (!task) return;
  char* text = nullptr;
  int length = 0;
  kova::calendar_time time{};
  task->GetObject(name, 0, &text, &length, &time);
  if (length == 0 || !text) {
    OutputText(kindText, pc::kind);
    return;
  }
  const std::string definition(text, size_t(length));
  WriteHeader(definition.data(), length);
  OutputText("  ", pc::kind);
  OutputText(kindText, pc::kind);

  const kova::array_ref list = entry ? task->GetClassMemberList(entry) : 0;
  const uint8_t* bytes = list ? task->ArrayBytes(list) : nullptr;
  std::string members;
  // The 32-bit value at offset 4 is used as the byte length of the whole array. The copy keeps the
  // table usable whatever later calls do to the workspace, and it must stay unchanged because
  // table points into it.
  if (bytes) members.assign(reinterpret_cast<const char*>(bytes), kova::rd32(bytes + 4));
  const auto* table = reinterpret_cast<const uint8_t*>(members.data());
  const uint32_t rows = members.empty() ? 0 : kova::member_table_rows(table);
  if (rows > 0) {
    struct section {
      const char* heading;
      bool property;
      bool own;
    };
    // The four pairs of flags cover every combination, so each row falls into exactly one section.
    // The table is walked once per section, in display order.
    const section sections[] = {{"\r\nPublic Methods:       ", false, true},
                                {"\r\nInherited Methods:    ", false, false},
                                {"\r\nPublic Properties:    ", true, true},
                                {"\r\nInherited Properties: ", true, false}};
    for (const section& sec : sections) {
      std::string names;
      bool any = false;
      for (uint32_t r = 0; r < rows; ++r) {
        const bool property = kova::member_table_kind(table, r) == kMemberProperty;
        std::string in_class = kova::member_table_text(table, r, 1);
        if (in_class.size() > kClassNameLimit) in_class.resize(kClassNameLimit);
        // A member counts as own when the class recorded in its row is the class being shown;
        // otherwise it is listed as inherited.
        const bool own = Display(in_class.data(), in_class.size()) == name;
        if (property != sec.property || own != sec.own) continue;
        // Written at the first match, so a section without members leaves no heading.
        if (!any) OutputText(sec.heading, pc::kind);
        // Checked only when another member is waiting, so the line may pass the limit by one name.
        // At 78 characters, ",Push" makes 83; a further member then adds "..." and ends the
        // section, while without one the list stays as it is.
        if (any && names.size() > kMembersLineLimit) {
          names += "...";
          break;
        }
        const std::string member = kova::member_table_text(table, r, 0);
        if (any) names += ",";
        names += Display(member.data(), member.size());
        any = true;
      }
      if (any) OutputText(names.c_str(), pc::detail);
    }
  }
  WriteLastSaved(time);
}

// The title comes from the help index, so without a help object or an entry for the name the
// window shows just the name and kind. The page is fetched only because the call returns both.
void TAPLPropertiesWindow::AppendQuadDetails(const char* name, kova::symbol_ref) {
  if (!HelpObj) return;
  const char* title = nullptr;
  const char* page = nullptr;
  if (HelpObj->GetHelpIndex(name, &title, &page) && title) {
    OutputText("\r\n", pc::kind);
    OutputText(title, pc::detail);
  }
}

// Fits the window to its text and places it at x, y, treating each axis separately. With the
// screen's right edge at 1024, x at 900 and a width of 300, the window would end at 1200, so Left
// becomes 1024 - 300 - 20 = 704. Margins are set before the image is measured.
void TAPLPropertiesWindow::SetupWindowSize(int x, int y) {
  Contents->SetMargins(kMargin, kMargin, kMargin, kMargin);
  SDimension32 image;
  Contents->GetImageSize(image);
  Width = int(image.width);
  Height = int(image.height);
  Contents->ScrollImageTo(0, 0, false);
  const Rect screen = LWindow::ScreenClientRect();
  const int width = int(Width), height = int(Height);
  Left = x + width >= screen.right ? screen.right - width - kScreenInset : x;
  Top = y + height >= screen.bottom ? screen.bottom - height - kScreenInset : y;
}

// Puts the focus on the hidden edit, so a key press normally arrives at DummyFocusKeyPress rather
// than at the text.
void TAPLPropertiesWindow::FormShow(TObject*) {
  DummyFocus->SetFocus();
}

void TAPLPropertiesWindow::FormDeactivate(TObject*) { Close(); }
// caFree makes the form delete itself after closing, which is why ShowProperties keeps no pointer
// and deletes nothing.
void TAPLPropertiesWindow::FormClose(TObject*, int& action) { action = caFree; }
// A key closes the window and goes no further: the window and the view that had it are
// gone once Close returns.
void TAPLPropertiesWindow::ContentsKeyPress(TObject*, char& key) {
  key = 0;
  Close();
}
void TAPLPropertiesWindow::ContentsMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Close(); }
void TAPLPropertiesWindow::DummyFocusKeyPress(TObject*, char& key) {
  key = 0;
  Close();
}

namespace {

// Fills the window before showing it, so it appears with its final text, size and place. Selecting
// it makes it the active window, and its later loss of activation is what closes it.
void ShowProperties(kova::APLShellPopUp& popUp) {
  TAPLPropertiesWindow* window = nullptr;
  try {
    window = new TAPLPropertiesWindow(popUp.owner);
  } catch (const std::bad_alloc&) {
    kova::out_of_memory("Cannot display properties", 2);
    return;
  }
  window->Setup(popUp.word, popUp.symbol, popUp.wordKind, popUp.mouseX, popUp.mouseY);
  window->Show();
  window->Select();
}

}  // namespace

// The popup menu reaches this window only through this function pointer, so the registration must
// run before the command is used.
void RegisterPropertiesWindow() { kova::APLShellPopUp::sShowProperties = &ShowProperties; }
