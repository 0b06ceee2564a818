// The context pop-up of the text windows (see the header); its lexer is in apl_lexer.cpp.
#include "ide/shell/shell_popup.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "core/primitives.h"
#include "core/symbol_kinds.h"
#include "core/task_services.h"
#include "session/front_end_access.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "ide/shell/app.h"
#include "ide/shell/help.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_text.h"
#include "marshal/marshal.h"
#include "platform/events.h"
#include "task/apl_task.h"
#include "wi/host/host_clipboard.h"

namespace kova {

namespace {

// While one of these workspace state bits is set, ConsiderValidOptions ends by turning off edit,
// watch, display, chart, copy and properties.
constexpr uint16_t kBusyStates = 0x0004 | 0x2000 | 0x4000;
constexpr int kKindMask = 0x7f;
// GetSymbolType packs this flag above the kind, so 0x8f is kind 15 with the flag set. Mask with
// kKindMask before comparing kinds.
constexpr int kLocalisedBit = 0x80;
constexpr uint32_t kLockedFunction = 0x80;
// The type-and-rank code of a variable the display window cannot show.
constexpr uint32_t kNoDisplayTypeRank = 14;
// How much of a name the symbol look-up takes.
constexpr size_t kLookUpLimit = 100;

// Roles of a name in a function's header, as the editor re-classifies it.
constexpr int kHeaderLocal = 6, kHeaderLabel = 7, kHeaderArgument = 8, kHeaderResult = 9;
// These two roles do not settle what a name is: it goes on to the member table and then to the
// symbol table.
constexpr int kHeaderOwnName = 4, kHeaderNothing = 15;

// Symbol kinds of the task's table (the pop-up's `wordKind` numbering).
constexpr int kVariable = 3, kLabel = 4, kUnknownQuad = 9, kUnknown = 15, kClass = 16;
constexpr int kMemberProperty = 2;

// Kinds 3 to 10 lie between the two function ranges and are variables, labels and others, so a
// single range test would not do.
bool IsFunctionKind(int k) { return (k >= 0 && k <= 2) || (k >= 11 && k <= 14); }
bool IsFunctionWindow(int kind) {
  return kind == int(WindowKind::FunctionText) || kind == int(WindowKind::SearchResults) ||
         kind == int(WindowKind::Debug);
}
// A member of another kind is not settled by the member table and goes on to the symbol look-up.
bool IsMemberKind(int k) { return k == 2 || k == 3 || k == 4 || k == 10; }

// Window text is in the display encoding, while the ch:: codes are internal, so a character passes
// through here before it is compared with one.
uint8_t In(char c) { return fontin(static_cast<uint8_t>(c)); }
bool IsBreak(const std::vector<char>& text, int at) {
  return IsWordBreak(const_cast<char*>(text.data()), at, int(text.size()));
}
bool IsLetter(uint8_t c) { return ch::is_letter(c) || c == ch::delta || c == ch::delta_underbar; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Stops at the ending zero or at `limit` characters; a longer name is cut without a sign to the
// caller.
std::string Internal(const char* display, size_t limit) {
  std::string out;
  for (const char* p = display; *p && out.size() < limit; ++p) out += char(In(*p));
  return out;
}

// Zero means that the task has no such symbol; callers test for it before asking for the symbol's
// type.
symbol_ref Lookup(apl_task* task, const char* word) {
  const std::string name = Internal(word, kLookUpLimit);
  return task->FindSymbol(reinterpret_cast<const uint8_t*>(name.data()), name.size());
}

}  // namespace

void (*APLShellPopUp::sShowProperties)(APLShellPopUp&) = nullptr;

APLShellPopUp::APLShellPopUp(TAPLShellText* window) : owner(window) {}

// An owner window takes precedence over task_: if it has no shell the answer is null, even when
// task_ is set.
apl_task* APLShellPopUp::task() const {
  if (owner) return owner->mShell ? owner->mShell->mTask : nullptr;
  return task_;
}

// Line -1 matters as much as the flags: it fails the `line > 0` test, so an early return leaves no
// line for a breakpoint.
void APLShellPopUp::ClearOptions() {
  canEdit = canWatch = canDisplay = canChart = canCopy = canProperties = false;
  canBreak = canHelp = canLocalise = breakpointSet = false;
  wordKind = kUnknown;
  symbol = 0;
  word[0] = 0;
  line = -1;
}

// Works in three steps: find the character under the mouse, widen it to a word, then decide from
// the word, the window kind and the task which actions apply. The Do... methods later act on the
// `word`, `wordKind` and `line` left here, so run this before them.
void APLShellPopUp::ConsiderValidOptions(VRichEdit* text, int windowKind) {
  ClearOptions();
  Point mouse;
  GetGlobalMouse(mouse);
  mouseX = mouse.h;
  mouseY = mouse.v;
  if (!text) return;
  Point local = mouse;
  // The mouse is in screen coordinates; CharFromPoint takes the text view's own, reached in two
  // steps through those of the port.
  text->GlobalToPortPoint(local);
  text->PortToLocalPoint(local);
  const int at = text->CharFromPoint(local.h, local.v);
  // No character under the mouse: everything stays as ClearOptions left it, breakpoints included.
  if (at < 0) return;
  line = text->CharToLineNum(at);

  apl_task* t = task();
  bool dotted = false;
  try {
    // The buffer has one place more than the text for an ending zero; the resize below drops it,
    // so `length` counts text alone.
    std::vector<char> all(size_t(text->GetTextLen()) + 1, '\0');
    text->GetTextRange(0, int(all.size()), all.data());
    all.resize(size_t(text->GetTextLen()));
    const int length = int(all.size());
    if (at < length) {
      // The walk left from the character under the mouse (or the one before, after a name).
      int from = at;
      // Pointing just past a name still picks it: in "ABC +" with the mouse at index 3, the walk
      // starts at index 2.
      if (from > 0 && IsBreak(all, from)) --from;
      int start = 0;
      bool quoted = false, command = false;
      for (int p = from; p >= 0; --p) {
        const uint8_t c = In(all[size_t(p)]);
        // A ⎕ straight after a dot starts the word, so the qualifier in front of the dot is left
        // out.
        if (c == ch::quad && p > 0 && In(all[size_t(p - 1)]) == ch::dot) {
          start = p;
          break;
        }
        // Dots are handled before the break test, so the walk runs on through the qualifiers of a
        // name to its leftmost part.
        if (c == ch::dot) {
          dotted = true;
          start = p;
          continue;
        }
        if (IsBreak(all, p)) {
          // The break itself is not part of the word, but a quote or right parenthesis there is
          // remembered: the word may be a property name or a system command.
          start = p + 1;
          quoted = c == ch::quote;
          command = c == ch::right_paren;
          break;
        }
        start = p;
      }
      // The walk right copies the word.
      size_t n = 0;
      int p = start;
      for (; p < length && n < kWordLimit; ++p) {
        const uint8_t c = In(all[size_t(p)]);
        if (c == ch::dot) {
          // A dot at or after the mouse ends the word, one before it is kept. In "a.b.c" with the
          // mouse on b (index 2), the dot at 1 is copied and the dot at 3 stops the walk, giving
          // "a.b".
          if (p >= at) break;
          dotted = true;
          word[n++] = all[size_t(p)];
          continue;
        }
        if (IsBreak(all, p)) break;
        word[n++] = all[size_t(p)];
      }
      word[n] = 0;
      // The word counts as quoted when it reaches the closing quote, the end of the text or the
      // length limit; the first word of 'two words' does not. The length test comes first because
      // it guards the index.
      if (quoted && !(p >= length || n >= kWordLimit || In(all[size_t(p)]) == ch::quote)) quoted = false;

      const auto line_start = [&](int q) {
        while (q > 0 && !IsLineEnd(all[size_t(q - 1)])) --q;
        return q;
      };
      if (n > 0 && quoted && std::isalpha(static_cast<unsigned char>(word[0])) && !IsLineEnd(all[size_t(at)])) {
        // A ⎕WI property: a ⎕ and "wi" on the line before the mouse.
        bool wi = false;
        // `at` is inside the text, so `q + 2 <= at` also keeps the three-character comparison in
        // bounds.
        for (int q = line_start(at); q + 2 <= at && !wi; ++q)
          wi = In(all[size_t(q)]) == ch::quad && std::tolower(static_cast<unsigned char>(all[size_t(q + 1)])) == 'w' &&
               std::tolower(static_cast<unsigned char>(all[size_t(q + 2)])) == 'i';
        if (wi) {
          // Moving n + 1 bytes takes the ending zero along. The quote put in front is part of the
          // help key, and it makes the word fail the letter test below, so the name look-ups are
          // skipped.
          std::memmove(word + 1, word, n + 1);
          word[0] = '\'';
        }
      } else if (n > 0 && command && start > 0) {
        const int paren = start - 1;
        bool blanks = true;
        // A command needs its parenthesis first on the line, blanks aside. In ")LOAD" the prefix
        // is added; in "(A)B" the "(" before it leaves B an ordinary name.
        for (int q = line_start(paren); q < paren && blanks; ++q) blanks = all[size_t(q)] == ' ' || all[size_t(q)] == '\t';
        if (blanks) {
          std::memmove(word + 1, word, n + 1);
          word[0] = ')';
        }
      }
    }
  } catch (...) {
    // A failure while reading the text costs the word alone; `line` is already set, so a
    // breakpoint can still be offered.
    word[0] = 0;
  }

  const bool packaged = is_packaged_ws;
  if (word[0] != 0) {
    const char* title = nullptr;
    const char* page = nullptr;
    // Help depends on the word and not on the task, so it is offered even while the task is
    // running.
    if (HelpObj && !packaged && HelpObj->GetHelpIndex(word, &title, &page)) canHelp = true;

    // Names are resolved only while the task waits for input; at other times the name actions stay
    // off.
    if (t && t->IsAwaitingInput()) {
      const uint8_t first = In(word[0]);
      if (IsLetter(first) || first == ch::quad) {
        bool done = false;
        // Qualified names, and every name in the session, resolve through the task.
        if (dotted || windowKind == int(WindowKind::Session)) {
          symbol = Lookup(t, word);
          name_information info;
          if (t->GetNameInformation(word, &info) == 0) {
            // The task's own spelling of the name replaces the word, cut to kWordLimit, and is
            // what the actions then use.
            if (!info.display_name.empty())
              std::snprintf(word, sizeof word, "%.*s", int(kWordLimit), info.display_name.c_str());
            canEdit = info.editable;
            canChart = info.chartable;
            wordKind = info.kind;
            if (IsFunctionKind(wordKind) || wordKind == kClass) canProperties = true;
            if (wordKind == kVariable) canProperties = canDisplay = canWatch = canCopy = true;
            return;
          }
          // A qualified name the task does not know ends here; a plain session name goes on to the
          // symbol table.
          if (dotted) return;
        }
        bool member_table = false;
        if (IsFunctionWindow(windowKind) && owner) {
          // The header is asked first, so a name it declares is taken as a label or variable even
          // when a class member has the same name or no symbol exists yet.
          const int role = owner->ReClassifyFromHeader(word, kHeaderNothing);
          if (role == kHeaderLocal || role == kHeaderLabel || role == kHeaderArgument || role == kHeaderResult) {
            wordKind = role == kHeaderLabel ? kLabel : kVariable;
            canProperties = true;
            symbol = Lookup(t, word);
            // The header tells what the name is in the function; the symbol may hold something
            // else now, or nothing. The data actions need a variable there at this moment.
            if (symbol && (t->GetSymbolType(symbol) & kKindMask) == kVariable) {
              canCopy = canDisplay = canWatch = true;
              canEdit = t->CanEditSymbol(symbol);
              canChart = t->CanChartSymbol(symbol);
            }
            // Settled names skip the general look-up and with it canLocalise: the header already
            // lists them.
            done = true;
          } else if (role == kHeaderOwnName || role == kHeaderNothing) {
            member_table = true;
          } else {
            done = true;
          }
        } else if (windowKind == int(WindowKind::ClassEditor)) {
          member_table = true;
        }
        // The order of the tests matters: PickUpMemberInfo sets the memberKind that IsMemberKind
        // then checks. It also turns `word` into Class.name, which DoEdit passes on.
        if (!done && member_table && owner && PickUpMemberInfo(owner->MemberList()) && IsMemberKind(memberKind)) {
          canProperties = canEdit = true;
          done = true;
        }
        if (!done) {
          symbol = Lookup(t, word);
          if (symbol) {
            const int kind = t->GetSymbolType(symbol);
            wordKind = kind & kKindMask;
            if (IsFunctionKind(wordKind)) {
              canProperties = true;
              // A function with the locked flag keeps its properties but cannot be edited.
              canEdit = (uint32_t(t->GetFunctionFlags(symbol)) & kLockedFunction) == 0;
            } else if (wordKind == kVariable) {
              canCopy = canDisplay = canProperties = canWatch = true;
              canChart = t->CanChartSymbol(symbol);
              canEdit = t->CanEditSymbol(symbol);
              if (t->GetSymbolTypeRank(symbol) == kNoDisplayTypeRank) canDisplay = false;
            } else if (wordKind >= 4 && wordKind <= 10) {
              canProperties = true;
            } else if (wordKind == kUnknown) {
              canProperties = true;
              // An unknown name can be edited, to create it, unless its flag is set: type 0x0f
              // allows it, 0x8f does not.
              canEdit = (kind & kLocalisedBit) == 0;
            } else if (wordKind == kClass) {
              canProperties = canEdit = true;
            }
          } else if (first == ch::quad) {
            wordKind = kUnknownQuad;
            canProperties = true;
          } else {
            // A name without a symbol is treated as new, so the editor can be opened on it.
            wordKind = kUnknown;
            canProperties = canEdit = true;
          }
          if ((wordKind == kVariable || wordKind == 5 || wordKind == kUnknown) && IsFunctionWindow(windowKind))
            canLocalise = true;
        }
      }
      // Runs after the choices above because it overrides them; help and localising are left as
      // they are.
      if (t->GetWSState() & kBusyStates) canEdit = canWatch = canDisplay = canChart = canCopy = canProperties = false;
    }
  }
  canBreak = IsFunctionWindow(windowKind) && line > 0;
  breakpointSet = canBreak && owner && owner->IsBreakpointSet(line);
}

// Looks for `word` in column 0 and takes the class from column 1 and the kind from column 2 of the
// first matching row. On success `word` becomes Class.name; on failure it is unchanged and
// memberKind is -1.
bool APLShellPopUp::PickUpMemberInfo(const uint8_t* members) {
  memberKind = -1;
  const uint32_t rows = member_table_rows(members);
  if (rows == 0) return false;
  char name[kLookUpLimit + 2];
  string_font_to_internal(word, name, sizeof name);
  const size_t length = std::strlen(name);
  for (uint32_t r = 0; r < rows; ++r) {
    const std::string candidate = member_table_text(members, r, 0);
    // Equal lengths are required before the bytes are compared, so AB does not match a member ABC.
    // Both sides are in the internal character set.
    if (candidate.size() != length || std::memcmp(candidate.data(), name, length) != 0) continue;
    std::string in_class = member_table_text(members, r, 1);
    char cls[kWordLimit + 2];
    string_internal_to_font(in_class.c_str(), cls, sizeof cls);
    char back[kWordLimit + 1];
    string_internal_to_font(name, back, std::max<size_t>(1, 255 - length));
    const std::string qualified = std::string(cls) + "." + back;
    // The qualified name is cut to leave room for the ending zero.
    const size_t n = std::min(qualified.size(), sizeof word - 1);
    std::memcpy(word, qualified.data(), n);
    word[n] = 0;
    memberKind = member_table_kind(members, r);
    return true;
  }
  return false;
}

// --- The actions ---------------------------------------------------------------------------

void APLShellPopUp::DoEdit() {
  if (word[0] == 0 || !owner || !owner->mShell) return;
  APLShell* shell = owner->mShell;
  // A window already editing this name is brought forward instead of opening a second one; with an
  // index of 0 or more, ActivateWindow needs no window argument.
  const int open = shell->FindNamedEditWindow(word);
  if (open >= 0) {
    shell->ActivateWindow(open, nullptr);
    return;
  }
  if (!APLShell::sStartEditor) return;
  // The editors' opener: 1 a variable, 2 a class (which opens as its request does while
  // the class editor is not among the windows), 0 anything else.
  const int kind = wordKind == kVariable ? 1 : wordKind == kClass ? 2 : 0;
  // Running out of memory is reported to the user here; other exceptions pass on to the caller.
  try {
    APLShell::sStartEditor(shell, word, kind, 0);
  } catch (const std::bad_alloc&) {
    out_of_memory("Cannot open edit window", 2);
  }
}

// The watch, display and chart windows are the debugging tools'.
void (*APLShellPopUp::sOpenWatch)(APLShellPopUp&) = nullptr;
// Like the other openers, this stays null until it is installed, and the action then does nothing.
void (*APLShellPopUp::sOpenDisplay)(APLShellPopUp&) = nullptr;
void APLShellPopUp::DoWatch() {
  if (sOpenWatch) sOpenWatch(*this);
}
void APLShellPopUp::DoDisplay() {
  if (sOpenDisplay) sOpenDisplay(*this);
}
void (*APLShellPopUp::sOpenChart)(APLShellPopUp&) = nullptr;
void APLShellPopUp::DoChart() {
  if (sOpenChart) sOpenChart(*this);
}
// Fetches the value by name at the time of the copy. A name without a value, or a value without
// bytes, leaves the clipboard untouched.
void APLShellPopUp::DoCopy() {
  if (word[0] == 0 || !owner || !owner->mShell || !owner->mShell->mTask) return;
  kova::apl_task* task = owner->mShell->mTask;
  const kova::array_ref value = task->GetNameWSEntry(word);
  if (!value) return;
  // The value goes with its tab-separated text, for other programs.
  if (const uint8_t* bytes = task->ArrayBytes(value)) kova::write_array_to_clipboard(bytes, task);
}

void APLShellPopUp::DoProperties() {
  if (is_packaged_ws || !sShowProperties) return;
  sShowProperties(*this);
}

void APLShellPopUp::DoLocalise() {
  if (owner) owner->Localise(word);
}

// Acts on the line recorded when the options were worked out, not on where the mouse is now.
void APLShellPopUp::DoBreak() {
  if (owner) owner->ToggleBreakpoint(line);
}

void APLShellPopUp::DoHelp() {
  if (is_packaged_ws || !HelpObj) return;
  const char* title = nullptr;
  const char* page = nullptr;
  // The index is searched again because ConsiderValidOptions keeps only whether a page was found,
  // not which one.
  if (HelpObj->GetHelpIndex(word, &title, &page)) HelpObj->ShowHelpOn(page);
}

// --- Member tables --------------------------------------------------------------------------

namespace {
// Byte offsets in an array block. The shape takes four bytes per dimension, so a matrix's cells
// begin at 12 + 8 = 20.
constexpr uint32_t kBlockType = 8, kBlockRank = 10, kBlockShape = 12;
// The rank word holds four times the number of dimensions: 8 for a matrix, 4 for a vector.
constexpr uint16_t kMatrixRankWord = 4 * 2;
constexpr uint32_t kKindColumn = 2;

const uint8_t* MemberItem(const uint8_t* members, uint32_t row, uint32_t column) {
  const uint32_t rows = member_table_rows(members);
  const uint32_t columns = rd32(members + kBlockShape + 4);
  if (row >= rows || column >= columns) return nullptr;
  const uint8_t* cells = members + kBlockShape + 8;
  // Cells lie row by row and hold offsets from the start of the table. With 3 columns, row 1,
  // column 0 is cell 3, at byte 20 + 12 = 32. The 64-bit product keeps a large table's index from
  // wrapping; offset 0 means no item.
  const uint32_t offset = rd32(cells + 4 * (uint64_t{row} * columns + column));
  return offset == 0 ? nullptr : members + offset;
}
}  // namespace

// Answers 0 for null and for anything but a nested matrix of at least three columns, so a non-zero
// count also tells that the kind column exists.
uint32_t member_table_rows(const uint8_t* members) {
  if (!members || members[kBlockType] != ty::nested || rd16(members + kBlockRank) != kMatrixRankWord) return 0;
  if (rd32(members + kBlockShape + 4) <= kKindColumn) return 0;
  return rd32(members + kBlockShape);
}

std::string member_table_text(const uint8_t* members, uint32_t row, uint32_t column) {
  const uint8_t* item = MemberItem(members, row, column);
  if (!item || item[kBlockType] != ty::character) return {};
  const uint32_t rank = rd16(item + kBlockRank) / 4;
  if (rank > 1) return {};
  // A scalar has no shape, so its one character is at byte 12; a vector has its length at 12 and
  // its characters from 16. A missing item, other types and higher ranks give an empty string.
  const uint32_t n = rank == 0 ? 1 : rd32(item + kBlockShape);
  const uint8_t* chars = item + kBlockShape + 4 * rank;
  return std::string(reinterpret_cast<const char*>(chars), n);
}

int member_table_kind(const uint8_t* members, uint32_t row) {
  int32_t kind = 0;
  // A cell that cannot be read as an integer gives kind 0, which IsMemberKind does not accept.
  if (get_matrix_integer(members, &kind, row, kKindColumn) != mcode::ok) kind = 0;
  return kind;
}

}  // namespace kova
