/*
 * Shows a floating grid of APL symbols and types the chosen one into the text window that asked
 * for it. RegisterDozidEva installs the hook that makes the single palette on first use; PopUp
 * then remembers the owner window, places the palette by the caret and shows it. Mouse presses
 * come in through LabelMouseDown and keys through HandleKeyPress. Both can change mSelected, the
 * index into QsymTab that typing, copying, help and the keyboard display share. The owner can be
 * destroyed while the palette is up, so later uses of it first ask CheckOwnerExists.
 */
#include "ide/tools/dozideva.h"

#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <new>

#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/help.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_services.h"
#include "ide/shell/shell_text.h"
#include "platform/clipboard.h"
#include "platform/devices.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/events.h"
#include "platform/ticks.h"
#include "wi/host/host_clipboard.h"
#include "widgets/controls/application.h"
#include "widgets/controls/font.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/menus.h"
#include "widgets/text/rich_edit_layer.h"

namespace kova {

// Each entry holds the symbol's internal code, its hint and its help topic. The order is the order
// on screen, filled row by row, and the same index serves mLabels and mSelected, so moving an
// entry moves its label too. A null topic means there is no help page, and the menu's help item is
// then disabled.
const std::array<palette_symbol, palette_symbol_count> QsymTab = {{
    {0x2D, "Conjugate\r\nAdd", "ch_020_020_010"},
    {0x5F, "Negate\r\nSubtract", "ch_020_020_030"},
    {0x3D, "Sign of\r\nMultiply", "ch_020_020_050"},
    {0x2B, "Reciprocal\r\nDivide", "ch_020_020_070"},
    {0x53, "Ceiling (round up)\r\nGreater of", "ch_020_020_090"},
    {0x44, "Floor (round down)\r\nLesser of", "ch_020_020_110"},
    {0x4D, "Absolute value\r\nResidue (remainder)", "ch_020_020_130"},
    {0x51, "Roll (random number)\r\nDeal (unique random numbers)", "ch_020_020_170"},
    {0x1E, "Factorial\r\nBinomial combinations", "ch_020_020_250"},
    {0x50, "Exponential (e to the power of)\r\nTo the power of", "ch_020_020_190"},
    {0x15, "Natural log (log base e)\r\nLog to any base", "ch_020_020_210"},
    {0x4F, "Pi times\r\nCircular and hyperbolic functions (Sine, Cosine etc)", "ch_020_020_230"},
    {0x42, "Decode (convert from given number system)", "ch_020_020_660"},
    {0x4E, "Encode (convert to given number system)", "ch_020_020_650"},
    {0x54, "Logical Not\r\nWithout (remove items from a vector)", "ch_020_020_400"},
    {0x41, "Picture format", "ch_020_020_670"},
    {0x19, "Format\r\nFormat with widths and precisions, Format by example", "ch_020_020_680"},
    {0x18, "Execute APL expression", "ch_020_020_710"},
    {0x23, "Less than", "ch_020_020_290"},
    {0x24, "Less than or equal", "ch_020_020_300"},
    {0x25, "Equal", "ch_020_020_310"},
    {0x5E, "Greater than or equal", "ch_020_020_320"},
    {0x26, "Greater than", "ch_020_020_330"},
    {0x2A, "Not equal", "ch_020_020_340"},
    {0xA7, "Depth (degree of nesting)\r\nMatch (are arguments the same)", "ch_020_020_350"},
    {0x45, "Enlist (convert to simple vector)\r\nMembership (see if left elements exist in right argument)",
     "ch_020_020_370"},
    {0xA9, "Find (search for left argument in right argument)", "ch_020_020_390"},
    {0x29, "Logical And", "ch_020_020_430"},
    {0x28, "Logical Or", "ch_020_020_420"},
    {0x0F, "Logical Nand", "ch_020_020_450"},
    {0x0E, "Logical Nor", "ch_020_020_440"},
    {0x1F, "Matrix inverse\r\nMatrix divide", "ch_020_020_270"},
    {0x0B, "File read (KOVA Component files)", "ch_020_020_720"},
    {0x0C, "File write (KOVA Component files)", "ch_020_020_730"},
    {0x07, "File hold (KOVA Component files)", "ch_020_020_740"},
    {0x09, "File drop (KOVA Component files)", "ch_020_020_750"},
    {0x49, "Generate series of integers\r\nIndex of right elements in left argument", "ch_020_020_150"},
    {0x52, "Shape of\r\nReshape", "ch_020_020_460"},
    {0x5A, "Enclose array into scalar\r\nPartition into array of vectors", "ch_020_020_580"},
    {0x58, "Disclose (remove nesting)\r\nPick (extract items from right argument)", "ch_020_020_600"},
    {0xAF, "Index (index into array)", "ch_020_020_620"},
    {0x10, "Grade down (sort descending)", "ch_020_020_640"},
    {0x11, "Grade up (sort ascending)", "ch_020_020_630"},
    {0x57, "Omega [no special meaning in KOVA]", nullptr},
    {0x16, "I-beam [no special meaning in KOVA]", nullptr},
    {0x59, "First (first item of argument)\r\nTake (select from beginning or end of array)", "ch_020_020_550"},
    {0x55, "Drop (remove from beginning or end of array)", "ch_020_020_570"},
    {0x12, "Reverse\r\nRotate", "ch_020_020_510"},
    {0x14, "1st axis rotate", "ch_020_020_530"},
    {0x13, "Transpose", "ch_020_020_540"},
    {0x2C, "Ravel (convert to vector)\r\nCatenate, Laminate (join arrays)", "ch_020_020_480"},
    {0x7D, "1st axis catenate", "ch_020_020_500"},
    {0x43, "Cap [no special meaning in KOVA]", nullptr},
    {0x56, "Cup [no special meaning in KOVA]", nullptr},
    {0x21, "Each operator (apply function to each element)", "ch_020_020_900"},
    {0x2F,
     "Reduce operator (apply function across elements)\r\nCompress, Replicate (select or duplicate elements "
     "according to mask)",
     "ch_020_020_800"},
    {0x3F,
     "Scan operator (apply function across elements with intermediate results)\r\nExpand (insert elements "
     "according to mask)",
     "ch_020_020_820"},
    {0x1B, "1st axis reduce\r\n1st axis scan, 1st axis compress", "ch_020_020_810"},
    {0x1A, "1st axis expand", "ch_020_020_870"},
    {0x4A, "Outer product (apply function to all combinations of left and right arguments)", "ch_020_020_890"},
    {0x2E, "Inner product (apply two functions, for example matrix multiplication)", "ch_020_020_880"},
    {0x3B, "Left square bracket (Axis operator, Array indexing)", "ch_020_020_910"},
    {0x27, "Right square bracket (Axis operator, Array indexing)", "ch_020_020_910"},
    {0x1C, "Comment symbol", nullptr},
    {0x40, "High minus (negative constant)", nullptr},
    {0x60, "Statement separator", "ch_020_020_930"},
    {0x4C, "Quad input\r\nQuad output", "ch_020_020_760"},
    {0x1D, "Quote-Quad input\r\nQuote-Quad output", "ch_020_020_780"},
    {0x47, "Del (Line editor)", "ch_020_020_940"},
    {0x17, "Del tilde (Lock)", "ch_020_020_950"},
    {0x48, "Left curly brace (Start class contents)", nullptr},
    {0x7F, "Right curly brace (End class definition)", nullptr},
    {0x5B, "Assign", "ch_020_010_110"},
    {0x5D, "Branch to label, numbered line, or exit fn", "ch_020_010_043"},
    {0xD7, "Zilde (empty numeric vector)", "ch_020_020_920"},
    {0x7B, "Delta (can be used in symbol names)", nullptr},
    {0xFB, "Delta underbar (can be used in symbol names)", nullptr},
    {0x7E, "Dollar (escape character in symbol names)", nullptr},
    {0xFD, "Euro [no special meaning in KOVA]", nullptr},
    {0x7C, "Left tack [no special meaning in KOVA]", nullptr},
    {0x5C, "Right tack [no special meaning in KOVA]", nullptr},
}};

}  // namespace kova

// The one palette of the run: the hook in RegisterDozidEva fills it, and the destructor empties it
// if it still points to the object being destroyed.
TAPLDozidEva* APLDozidEva = nullptr;
// The menu and its items are static and made once, so a second palette would share them with the
// first.
TPopupMenu* TAPLDozidEva::PopupMenu = nullptr;
TMenuItem* TAPLDozidEva::PopHelpItem = nullptr;
TMenuItem* TAPLDozidEva::PopupCopyItem = nullptr;
TMenuItem* TAPLDozidEva::PopShowKeyItem = nullptr;

namespace {

using kova::PaletteCommand;
using kova::palette_columns;
using kova::palette_symbol_count;
using kova::QsymTab;

// Integer division: the symbol count has to be a multiple of the columns, or a last short row
// would be left out of the height and of the key movement.
constexpr int kRows = palette_symbol_count / palette_columns;
// The palette's content: the labels with the margin of the first one on every side.
constexpr int kPaletteWidth = 2 * TAPLDozidEva::kLabelLeft + palette_columns * TAPLDozidEva::kLabelSize;
constexpr int kPaletteHeight = 2 * TAPLDozidEva::kLabelTop + kRows * TAPLDozidEva::kLabelSize;
// The gaps between the caret's line and the palette, and between the palette and the
// screen's edges.
constexpr int kCaretGap = 10, kScreenGap = 20;
// A press held longer than this many ticks opens the menu.
constexpr uint32_t kHoldTicks = 19;
constexpr int kSymbolFontSize = 20;
constexpr const char* kAPLFaceName = "KOVA Mac";  // the display font of the APL characters
constexpr TColor kSelectedColour = TColor(0xFF00FF);
constexpr TColor kSymbolColour = TColor(0x000000);
// A window that takes the keys while it is active; no title bar, no close box (the
// palette lives for the whole run) and no grow box.
constexpr uint32_t kPaletteAttributes = windAttr_Regular | windAttr_Enabled |
                                        windAttr_Targetable | windAttr_GetSelectClick | windAttr_HideOnSuspend;

// Commands the palette answers besides its own.
constexpr CommandT kHelpCommand = 13201;
constexpr CommandT kKeyboardToggle = 13603;
// SetKeyboardLayout's modes: APL keeping the layout choice, and not APL.
constexpr int kLayoutAPL = 3, kLayoutNonAPL = 4;

// Either Control key turns a press into a menu press.
constexpr uint16_t kAnyControl = controlKey | rightControlKey;
// The modifiers a key can carry apart from Caps Lock (the button bit is no modifier).
constexpr uint16_t kKeyModifiers = cmdKey | shiftKey | optionKey | controlKey | rightShiftKey | rightOptionKey |
                                   rightControlKey;

// Adds the form's and the menu's resources on the first call and returns the form's ID. The
// constructor calls it in its initialiser, so the resources are there before TForm gets the ID.
ResIDT PaletteLayout() {
  static const bool added = [] {
    AddFormResources(TAPLDozidEva::kResourceID, MakeRect(100, 100, 100 + kPaletteWidth, 100 + kPaletteHeight),
                     "DozidEva", kPaletteAttributes, nullptr);
    // The context menu's resource: its title empty, the items' captions set by the palette.
    auto& store = LResourceStore::Application();
    if (!store.Find(FourCC("MENU"), TAPLDozidEva::kMenuID)) {
      struct item {
        const char* text;
        PaletteCommand command;
      };
      const item items[] = {{"Help on symbol\xC9", PaletteCommand::HelpOnSymbol},
                            {"Copy symbol to clipboard", PaletteCommand::CopySymbol},
                            {"Show symbol on keyboard", PaletteCommand::ShowSymbolKey}};
      // The menu is stored as two records under one ID: "MENU" holds the captions and "Mcmd" the
      // command numbers. Both are written in the same loop, since an item and its command are
      // paired by position alone. The count takes 16 bits in the first record and 32 in the
      // second.
      LDataStream menu, commands;
      menu.WritePString("");
      menu.WriteInt16(int16_t(std::size(items)));
      commands.WriteInt32(int32_t(std::size(items)));
      for (const item& i : items) {
        menu.WritePString(i.text);
        menu.WriteUInt8(0);   // no command key
        menu.WriteUInt16(0);  // no mark
        menu.WriteBool(true);
        commands.WriteInt32(int32_t(i.command));
      }
      store.Add(FourCC("MENU"), TAPLDozidEva::kMenuID, menu.Data());
      store.Add(FourCC("Mcmd"), TAPLDozidEva::kMenuID, commands.Data());
    }
    return true;
  }();
  (void)added;
  return TAPLDozidEva::kResourceID;
}

// The table holds internal codes, while labels, typed text and the keyboard window use the display
// font's codes; this is the step between them.
uint8_t DisplayCharacter(int index) { return kova::fontout(uint8_t(QsymTab[size_t(index)].code)); }

// Messages of the palette go to the windows of the first shell only.
void TellFirstShell(WindowKind kind, ShellMessage message, int argument = 0) {
  if (first_apl_shell) first_apl_shell->BroadcastMsg(kind, message, argument);
}

}  // namespace

// The labels must exist before SetSelected, which colours the first one to mark the starting
// selection.
TAPLDozidEva::TAPLDozidEva(TComponent* owner) : TForm(owner, PaletteLayout()) {
  FinishBorlandForm();
  MakeLabels();
  SetSelected(0);
}

// Without this the hook would go on using the destroyed palette; with the pointer null, the next
// request makes a new one.
TAPLDozidEva::~TAPLDozidEva() {
  if (APLDozidEva == this) APLDozidEva = nullptr;
}

// Builds the shared menu for the first palette and ties this palette's handlers to the form and
// the menu.
void TAPLDozidEva::FinishBorlandForm() {
  static bool firstTime = true, menusOk = false;
  if (firstTime) {
    // Cleared before the menu is built: if building throws, menusOk stays false, and later
    // palettes report an error instead of working with a half-made menu.
    firstTime = false;
    PopupMenu = new TPopupMenu(nullptr, kMenuID);
    PopupMenu->Caption = AnsiString("");
    PopHelpItem = new TMenuItem(nullptr, long(PaletteCommand::HelpOnSymbol));
    PopupCopyItem = new TMenuItem(nullptr, long(PaletteCommand::CopySymbol));
    PopShowKeyItem = new TMenuItem(nullptr, long(PaletteCommand::ShowSymbolKey));
    PopHelpItem->Caption = AnsiString("Help on symbol\xC9");
    PopupCopyItem->Caption = AnsiString("Copy symbol to clipboard");
    PopShowKeyItem->Caption = AnsiString("Show symbol on keyboard");
    menusOk = true;
  } else if (!menusOk) {
    throw LException(err_NilPointer, "the palette's menu could not be made");
  }
  OnDeactivate = TNotifyEvent(this, &TAPLDozidEva::FormDeactivate);
  // Set for each new palette, not just the first, so the shared menu calls the newest one.
  PopupMenu->OnPopup = TNotifyEvent(this, &TAPLDozidEva::PopupMenuPopup);
  // A floating palette without a frame of the window manager's (its content is the whole
  // window, so that it sits exactly where it is put) and without a shadow.
  if (QWidget* widget = GetMacWindow()) {
    // Qt hides a widget when its window flags are set, so one that was visible has to be shown
    // again.
    const bool visible = widget->isVisible();
    widget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    if (visible) widget->show();
  }
}

void TAPLDozidEva::DrawSelf() {
  // The form paints first; an outline drawn before it could be painted over.
  TForm::DrawSelf();
  // Its own outline, in the grey of the keys' outlines.
  Rect frame;
  CalcLocalFrameRect(frame);
  const QColor grey(128, 128, 128);
  LPort* port = GetPort();
  port->FillRect(MakeRect(frame.left, frame.top, frame.right, frame.top + 1), grey);
  port->FillRect(MakeRect(frame.left, frame.bottom - 1, frame.right, frame.bottom), grey);
  port->FillRect(MakeRect(frame.left, frame.top, frame.left + 1, frame.bottom), grey);
  port->FillRect(MakeRect(frame.right - 1, frame.top, frame.right, frame.bottom), grey);
}

// Makes one label per table entry. The remainder of the index by the column count gives the column
// and the quotient gives the row, each times the label size and moved in by the margin.
void TAPLDozidEva::MakeLabels() {
  TFont* dialogFont = MainForm ? MainForm->GetAPLDialogFont() : nullptr;
  for (int i = 0; i < palette_symbol_count; ++i) {
    auto* label = new TLabel(this);
    label->Parent = this;
    label->AutoSize = false;
    label->WordWrap = false;
    label->Left = kLabelLeft + kLabelSize * (i % palette_columns);
    label->Top = kLabelTop + kLabelSize * (i / palette_columns);
    label->Width = kLabelSize;
    label->Height = kLabelSize;
    // The dialog font is copied first and the face, height and colour are set over it; the other
    // way round the copy would undo them.
    if (dialogFont) label->Font->Assign(dialogFont);
    label->Font->Name = AnsiString(kAPLFaceName);
    label->Font->Height = kSymbolFontSize;
    label->Font->Color = kSymbolColour;
    // A single character without a terminator, which is why the length is passed with it.
    const char caption[1] = {char(DisplayCharacter(i))};
    label->Caption = AnsiString(caption, 1);
    label->Hint = AnsiString(QsymTab[size_t(i)].hint);
    label->ShowHint = true;
    label->OnMouseDown = TMouseEvent(this, &TAPLDozidEva::LabelMouseDown);
    mLabels[size_t(i)] = label;
  }
}

// Moves the highlight. An index outside the table is ignored and the old selection stays. The old
// label goes back to the plain colour before the new one is coloured, so selecting the current
// symbol again leaves it highlighted.
void TAPLDozidEva::SetSelected(int index) {
  if (index < 0 || index >= palette_symbol_count) return;
  if (TLabel* old = mLabels[size_t(mSelected)]) old->Font->Color = kSymbolColour;
  mSelected = index;
  if (TLabel* now = mLabels[size_t(mSelected)]) now->Font->Color = kSelectedColour;
}

// The pointer alone cannot show whether the form still exists, and its address may be used again.
// The generation number taken in PopUp identifies that very form.
bool TAPLDozidEva::CheckOwnerExists() const { return mOwnerForm && TForm::FormIsLive(mOwnerGeneration); }

// Places the palette under the caret's line, or above it when it would come too near the bottom.
// On a screen 1000 high, with a line of 16 and a palette of 200, a caret at 100 gives a top of
// 126. A caret at 900 would need 926 + 200 + 20, so the top becomes 900 - 200 - 10 = 690. On a
// screen 1440 wide, a palette of 300 for a caret at 1300 moves left to 1440 - 300 - 20 = 1120.
void TAPLDozidEva::PopUp(TForm* owner, TWinControl* control, TPoint caret, int lineHeight) {
  if (!owner || !control) return;
  mOwnerForm = owner;
  mOwnerGeneration = owner->GetGeneration();
  const Rect screen = GetMainDeviceRect();
  const int screenWidth = screen.right - screen.left, screenHeight = screen.bottom - screen.top;
  const int below = caret.y + lineHeight + kCaretGap;
  const int height = Height, width = Width;
  Top = screenHeight > below + height + kScreenGap ? below : caret.y - height - kCaretGap;
  Left = screenWidth > caret.x + width + kScreenGap ? caret.x : screenWidth - width - kScreenGap;
  Show();
}

// Waits to learn what kind of press this is. A long hold or Control opens the menu, a release
// before that types the symbol, and a movement of the mouse drops the press with nothing selected
// or typed.
void TAPLDozidEva::LabelMouseDown(TObject* sender, TMouseButton, TShiftState shift, int, int) {
  const uint32_t start = TickCount();
  Point first;
  GetGlobalMouse(first);
  bool menuPress = false;
  for (;;) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFFA to 14 is 20
    // ticks, just past the limit.
    if (TickCount() - start > kHoldTicks || (shift & ssControl) || (GetCurrentKeyModifiers() & kAnyControl)) {
      menuPress = true;
      break;
    }
    if (!StillDown()) break;
    Point now;
    GetGlobalMouse(now);
    if (now.h != first.h || now.v != first.v) return;
  }
  // A sender that is not one of the labels is not found, and the press is ignored.
  const auto at = std::find(mLabels.begin(), mLabels.end(), dynamic_cast<TLabel*>(sender));
  if (at == mLabels.end()) return;
  SetSelected(int(at - mLabels.begin()));

  if (menuPress) {
    // The menu is shared by the symbols, so its help item is set for the selected one at each
    // opening.
    PopHelpItem->Enabled = QsymTab[size_t(mSelected)].topic != nullptr;
    Point where;
    GetGlobalMouse(where);
    // A command chosen in the menu may destroy the palette before Popup returns. The generation is
    // therefore taken beforehand, and the flag is written back only if the form still lives.
    const uint64_t me = GetGeneration();
    // While this is set FormDeactivate does nothing; otherwise the menu, by taking the activation,
    // could hide the palette beneath it.
    mMenuShowing = true;
    PopupMenu->Popup(where.h, where.v);
    if (TForm::FormIsLive(me)) mMenuShowing = false;
    // The menu took the click: no pane goes on tracking it.
    LPane::sLastPaneClicked = nullptr;
    return;
  }
  TypeSymbol();
  if (CheckOwnerExists()) mOwnerForm->Repaint();
  // Lets the owner's repaint and other waiting events run before the shell is told. Those events
  // may also destroy the palette, so no member is used after this line.
  if (TApplication* app = TApplication::Instance()) app->ProcessMessages();
  TellFirstShell(WindowKind::Any, ShellMessage::PaletteSymbol);
}

// Puts the symbol in place of the owner's selection, or at its caret when nothing is selected. An
// owner that is not a shell text window, or has no Contents, gets nothing.
void TAPLDozidEva::TypeSymbol() {
  if (!CheckOwnerExists()) return;
  auto* window = dynamic_cast<TAPLShellText*>(mOwnerForm);
  if (!window || !window->Contents) return;
  char text[2] = {char(DisplayCharacter(mSelected)), 0};
  window->Contents->SetSelTextBuf(text);
}

// Sends a key to the owner's text, or to the owner form itself when it is no text window. The
// component's key event comes first, and the ordinary handling follows only if that did not use up
// the key.
void TAPLDozidEva::PassKeyToOwner(EventRecord const& event) {
  if (!CheckOwnerExists()) return;
  LCommander* target = mOwnerForm;
  if (auto* window = dynamic_cast<TAPLShellText*>(mOwnerForm); window && window->Contents) target = window->Contents;
  // Kept in a local so that the check after EvtKeyPress is about the form the key was sent to,
  // even if the palette has been given another owner meanwhile. The key may also have closed that
  // form, and its target with it.
  const uint64_t owner = mOwnerGeneration;
  auto* component = dynamic_cast<TComponent*>(target);
  if (!(component && component->EvtKeyPress(event)) && TForm::FormIsLive(owner)) target->HandleKeyPress(event);
  if (CheckOwnerExists()) mOwnerForm->Repaint();
}

// Closes the palette at the user's wish: the shell is told once, the palette hides, and the focus
// goes back to the owner if it still exists.
void TAPLDozidEva::ClosePalette() {
  TellFirstShell(WindowKind::Any, ShellMessage::PaletteClosed);
  // Hiding deactivates the palette, which tells the shell no second time.
  mClosing = true;
  Hide();
  mClosing = false;
  if (CheckOwnerExists()) mOwnerForm->SetFocus();
}

// Moves the selection, closes the palette or hands the key on to the owner. The result is true on
// every path, so no key goes further up the command chain from here.
bool TAPLDozidEva::HandleKeyPress(EventRecord const& event) {
  // With the owner gone there is nothing to type into: the palette hides and the key is dropped.
  if (!CheckOwnerExists()) {
    Hide();
    return true;
  }
  const uint8_t c = event.CharCode();
  // Left and Right with a modifier move the owner's caret instead of the selection: Shift+Left
  // arrives there as a plain Left. This test must come before the one for the Command key, which
  // would close the palette on Command+Left.
  if ((c == char_LeftArrow || c == char_RightArrow) && (event.modifiers & kKeyModifiers)) {
    EventRecord plain = event;
    plain.modifiers = uint16_t(event.modifiers & ~kKeyModifiers);
    PassKeyToOwner(plain);
    return true;
  }
  // Command with Enter or Return types the selected symbol and leaves the palette open for more;
  // Command with another key closes it.
  if (event.modifiers & cmdKey) {
    if (c == char_Enter || c == char_Return)
      TypeSymbol();
    else
      ClosePalette();
    return true;
  }
  const int row = mSelected / palette_columns, column = mSelected % palette_columns;
  // Turns a row and column back into an index; the callers below keep both within the grid.
  auto select = [&](int r, int k) { SetSelected(r * palette_columns + k); };
  switch (c) {
    case char_Home:
    case char_PageUp:
      select(0, column);
      break;
    case char_End:
    case char_PageDown:
      select(kRows - 1, column);
      break;
    case char_LeftArrow:
      // The column count is added before the remainder is taken so that column 0 does not give -1:
      // with 10 columns it becomes 9, the other end of the same row. The upward step does the same
      // with rows.
      select(row, (column + palette_columns - 1) % palette_columns);
      break;
    case char_RightArrow:
      select(row, (column + 1) % palette_columns);
      break;
    case char_UpArrow:
      select((row + kRows - 1) % kRows, column);
      break;
    case char_DownArrow:
      select((row + 1) % kRows, column);
      break;
    case char_Help:
      PopHelpItemClick(this);
      break;
    case char_Enter:
    case char_Return:
    case char_FunctionKey:
      // Without Command, Enter acts in the owner as an ordinary Enter and does not type the
      // selected symbol. The key is passed on first, while the palette is still open.
      PassKeyToOwner(event);
      ClosePalette();
      break;
    case char_Backspace:
    case char_FwdDelete:
      PassKeyToOwner(event);
      break;
    case char_Escape:
      ClosePalette();
      break;
    default:
      // Printing characters stop here and leave the palette open; other keys not named above go to
      // the owner.
      if (!UKeyFilters::IsPrintingChar(c)) PassKeyToOwner(event);
      break;
  }
  return true;
}

// Does nothing for a symbol without a topic or when there is no help object. The Help key and the
// commands come here without asking the menu item, so the check is needed here too.
void TAPLDozidEva::PopHelpItemClick(TObject*) {
  const char* topic = QsymTab[size_t(mSelected)].topic;
  if (topic && HelpObj) HelpObj->ShowHelpOn(topic);
}

// Puts the symbol on the clipboard in two forms: the display code as plain text, and a Unicode
// form made from the internal code. Clearing comes first, since afterwards it would remove what
// was just written.
void TAPLDozidEva::PopupCopyItemClick(TObject*) {
  const uint8_t code = uint8_t(QsymTab[size_t(mSelected)].code);
  const uint8_t display = kova::fontout(code);
  UScrap::ClearCurrentScrap();
  kova::write_to_clipboard(&display, 1, kova::flavour_text);
  kova::unicode_write_clipboard(&code, 1, true);
}

void TAPLDozidEva::PopShowKeyItemClick(TObject*) {
  // The keyboard window is opened before the message goes out, so that there is a window to
  // receive it.
  if (auto& show = shell_services().showKeymapWindow; show && first_apl_shell) show(first_apl_shell);
  TellFirstShell(WindowKind::Keyboard, ShellMessage::ShowKey, DisplayCharacter(mSelected));
}

// Answers the palette's own commands, help and the keyboard switch, and stays open for them.
// Another command closes the palette first and then takes the form's usual way.
bool TAPLDozidEva::ObeyCommand(CommandT command, void* param) {
  if (ClosePending()) return true;
  switch (command) {
    case CommandT(PaletteCommand::HelpOnSymbol):
    case kHelpCommand:
      PopHelpItemClick(this);
      return true;
    case CommandT(PaletteCommand::CopySymbol):
      PopupCopyItemClick(this);
      return true;
    case CommandT(PaletteCommand::ShowSymbolKey):
      PopShowKeyItemClick(this);
      return true;
    case kKeyboardToggle:
      // Switches to the opposite of the current setting; the shell's windows are told afterwards
      // even when no layout service is installed.
      if (auto& layout = shell_services().setKeyboardLayout)
        layout(kova::settings().apl_keyboard ? kLayoutNonAPL : kLayoutAPL);
      TellFirstShell(WindowKind::Any, ShellMessage::KeyboardChanged);
      return true;
    default:
      break;
  }
  ClosePalette();
  return TForm::ObeyCommand(command, param);
}

// Takes the state of the palette's commands from the shared menu items, so it shows what
// LabelMouseDown and PopupMenuPopup last set.
void TAPLDozidEva::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                     std::string& name) {
  if (ClosePending()) return;
  switch (command) {
    case CommandT(PaletteCommand::HelpOnSymbol):
    case kHelpCommand:
      PopHelpItem->GetCommandStatus(enabled, usesMark, mark, name);
      return;
    case CommandT(PaletteCommand::CopySymbol):
      PopupCopyItem->GetCommandStatus(enabled, usesMark, mark, name);
      return;
    case CommandT(PaletteCommand::ShowSymbolKey):
      PopShowKeyItem->GetCommandStatus(enabled, usesMark, mark, name);
      return;
    case kKeyboardToggle:
      enabled = true;
      name = kova::settings().apl_keyboard ? "Switch to Non-APL Keyboard" : "Switch to APL Keyboard";
      return;
    default:
      TForm::FindCommandStatus(command, enabled, usesMark, mark, name);
  }
}

void TAPLDozidEva::UpdateMenuItems() {
  if (!ClosePending()) TForm::UpdateMenuItems();
}

// Runs as the menu opens, because the keyboard may have been switched since the last time. With a
// non-APL layout the item is disabled and its caption gives the reason.
void TAPLDozidEva::PopupMenuPopup(TObject*) {
  if (kova::settings().apl_keyboard) {
    PopShowKeyItem->Caption = AnsiString("Show symbol on &keyboard..");
    PopShowKeyItem->Enabled = true;
  } else {
    PopShowKeyItem->Caption = AnsiString("Can't show key for symbol (non-APL keyboard selected)");
    PopShowKeyItem->Enabled = false;
  }
}

// Closes the palette when another window takes over. Unlike ClosePalette it does not give the
// focus back to the owner, which would take it from the window just activated. The two flags cover
// the menu's opening and a close already under way.
void TAPLDozidEva::FormDeactivate(TObject*) {
  if (mMenuShowing || mClosing) return;
  TellFirstShell(WindowKind::Any, ShellMessage::PaletteClosed);
  Hide();
}

// Stops the owner's text from showing its caret while inactive. Both deactivating and hiding call
// this, as either can end the palette's turn; a second call just sets the same state again.
void TAPLDozidEva::ReleaseOwnerCaret() {
  if (!CheckOwnerExists()) return;
  if (auto* window = dynamic_cast<TAPLShellText*>(mOwnerForm); window && window->Contents)
    window->Contents->ShowCursorWhenInactive(false);
}

void TAPLDozidEva::DeactivateSelf() {
  ReleaseOwnerCaret();
  TForm::DeactivateSelf();
}

void TAPLDozidEva::HideSelf() {
  ReleaseOwnerCaret();
  TForm::HideSelf();
}

// Installs the hook through which the text windows ask for the palette. The palette is made at the
// first request and kept for later ones, which merely give it a new owner and place.
void RegisterDozidEva() {
  TAPLShellText::sPopUpSymbolPalette = [](TForm* owner, TWinControl* control, TPoint caret, int lineHeight) {
    if (!APLDozidEva) {
      try {
        // Made without an owner component, so it does not belong to the window that asked first.
        // If memory runs out the pointer stays null, and the next request tries again.
        APLDozidEva = new TAPLDozidEva(nullptr);
      } catch (const std::bad_alloc&) {
        return;
      }
    }
    APLDozidEva->PopUp(owner, control, caret, lineHeight);
  };
}
