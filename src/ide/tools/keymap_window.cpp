/*
 * Shows which characters each key types, as a picture of the keyboard that follows the keys held
 * down. The layout table drives everything: SetupKeyChars and CalcDimensions fill per-slot
 * characters and rectangles from it, and the paint handler walks the same table to draw them. The
 * font must be set before the dimensions are calculated, since key sizes come from the measured
 * letter "M". Menu commands that switch the keyboard go through the shell services and a
 * broadcast, and the KeyboardChanged message makes the window read the characters afresh. While
 * active, the window polls the keys in idle time and repaints when they change.
 */
#include "ide/tools/keymap_window.h"

#include <new>
#include <string>

#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/key_translation.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "platform/registrar.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "platform/ticks.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/images.h"
#include "widgets/controls/menus.h"

// Shared by the keymap windows, like the time of the last check. It only decides whether a repaint
// is due; the paint handler reads the keys again for itself.
KeyMap TAPLKeymapWin::sLastKeysPressed{};
uint32_t TAPLKeymapWin::sLastKeyCheck = 0;

namespace {

// Colours of the picture (0x00BBGGRR).
constexpr TColor kBlack = 0x000000;
constexpr TColor kRed = 0x0000FF;
constexpr TColor kGreen = 0x008000;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kLightGrey = 0xC0C0C0;
constexpr TColor kOutlineGrey = 0x808080;
constexpr TColor kKeyUp = 0xFFFFFF;
constexpr TColor kKeyDown = 0xBBBBBB;
// Orange in this byte order: blue 00, green 80, red FF.
constexpr TColor kRing = 0x0080FF;

// Pen and brush styles and the pen mode of the canvas.
constexpr TPenStyle kPenSolid = 0, kPenClear = 5;
constexpr TBrushStyle kBrushSolid = 0, kBrushClear = 1;
constexpr TPenMode kPenCopy = 4;
constexpr int kCorner = 6;

// Modifier words the four characters of a key are looked up with.
constexpr uint16_t kPlainWord = 0, kShiftWord = shiftKey, kOptionWord = optionKey,
                   kOptionShiftWord = uint16_t(optionKey | shiftKey);
constexpr uint16_t kAnyShift = shiftKey | rightShiftKey;
// Control counts as Option here, so holding either picks out the Option characters in the picture.
constexpr uint16_t kAnyOption = optionKey | rightOptionKey | controlKey | rightControlKey;

constexpr uint8_t kSpaceBar = vkey_Space;
constexpr int kMinimised = 1, kNormal = 0;
// The "20 point" item's tag.
constexpr int kTwentyPointTag = 24, kTwentyPoints = 20;
constexpr int kSmallestSize = 8, kLargestSize = 28;
// The Return key's lower part starts this far into the key, in key units.
constexpr double kReturnStep = 0.29;

constexpr const char* kAPLFontName = "KOVA Mac";  // the display font of the APL characters
constexpr CommandT kKeyboardNonAPL = CommandT(ShellTextCommand::KeyboardNonAPL);

// The window resource: the keyboard picture alone; CalcDimensions sizes both.
void AddKeymapWindowLayout() {
  // The resource is built once; later windows find it in the store.
  if (LResourceStore::Application().Find(FourCC("PPob"), kKeymapWindowID) != nullptr) return;
  constexpr int kWidth = 560, kHeight = 200;
  constexpr uint32_t kAttributes = windAttr_Regular | windAttr_CloseBox | windAttr_TitleBar | windAttr_Enabled |
                                   windAttr_Targetable | windAttr_GetSelectClick | windAttr_HideOnSuspend;
  AddFormResources(kKeymapWindowID, MakeRect(60, 80, 60 + kWidth, 80 + kHeight), "Keyboard Layout", kAttributes,
                   [&](LLayoutWriter& w, LStream& s) {
                     w.BeginObject(TPaintBox::class_ID);
                     SPaneInfo picture{kKeyboardImagePane, kWidth, kHeight, true, true, {true, true, false, false},
                                       0, 0, 0, nullptr};
                     WritePaneInfo(s, picture);
                     w.EndObject();
                   });
}

// Called while the base class is being initialised, so that the layout exists before the window is
// built from it. Other ids pass through unchanged, and whoever uses them must provide their
// layout.
ResIDT LayoutFor(ResIDT id) {
  if (id == kKeymapWindowID) AddKeymapWindowLayout();
  return id;
}

// The layout is set before the broadcast because receivers such as SetupKeyChars read the settings
// when the message arrives. Either service may be unset and is then skipped.
void SetLayoutAndTell(int layout) {
  ShellServices& s = shell_services();
  if (s.setKeyboardLayout) s.setKeyboardLayout(layout);
  if (s.broadcastToAll) s.broadcastToAll(ShellMessage::KeyboardChanged);
}

// The key map holds one bit per key code, lowest bit first: code 49 is bit 1 of byte 6. A code
// outside 0 to 127 counts as up.
bool KeyIsDown(const KeyMap& keys, int code) {
  return code >= 0 && code < 128 && ((keys[size_t(code) / 8] >> (code % 8)) & 1) != 0;
}

AnsiString OneCharacter(uint8_t c) { return AnsiString(std::string(1, char(c)).c_str()); }

}  // namespace

TAPLKeymapWin::TAPLKeymapWin(TComponent* owner, ResIDT resourceId)
    : TAPLShellWindow(owner, LayoutFor(resourceId)) {
  // Must come first: it finds the picture pane, which the font and the dimensions work on. Virtual
  // calls made from this constructor run this class's versions, so a derived window has to call
  // its own overrides after this constructor has finished.
  FinishBorlandForm();
  mWindowKind = int32_t(WindowKind::Keyboard);
  mHighlightSymbol = 0;
  SetTitleDrawMode(false);
  mLayout = kova::keyboard_UK.data();
  SetupKeyChars();
  SetKeyboardImageFont(kDefaultFontSize);
  CalcDimensions();
}

TAPLKeymapWin::~TAPLKeymapWin() {
  // The shell may have gone before its session window takes this window with it.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    if (s->mKeymapWindow == this) s->mKeymapWindow = nullptr;
}

void TAPLKeymapWin::FinishBorlandForm() {
  SpecialFontItem = sSpecialFontItem;
  Font8Item = sFont8Item;
  Font12Item = sFont12Item;
  Font14Item = sFont14Item;
  // The 20 point item is the one held as sFont24Item, and its tag is 24; FontSizeOfTag turns that
  // tag back into 20.
  Font20Item = sFont24Item;
  Font28Item = sFont28Item;
  Font9Item = sFont9Item;
  Font10Item = sFont10Item;
  Font11Item = sFont11Item;
  Font16Item = sFont16Item;
  Font18Item = sFont18Item;
  SpecialKeyboard = sSpecialKeyboard;
  SpecialUseAPLKeyboard = sSpecialUseAPLKeyboard;
  KeyboardAPLItem = sKeyboardAPLItem;
  KeyboardUnifiedItem = sKeyboardUnifiedItem;
  KeyboardImage = dynamic_cast<TPaintBox*>(TControl::FromPane(FindPaneByID(kKeyboardImagePane)));
  // The exception leaves the constructor, and ShowShellKeymapWindow catches it and reports that
  // the window could not be created.
  if (KeyboardImage == nullptr) throw LException(err_NilPointer, "the keyboard picture is missing");
  KeyboardImage->Owner = this;
  KeyboardImage->OnPaint = TNotifyEvent(this, &TAPLKeymapWin::KeyboardImagePaint);
  OnClose = TCloseEvent(this, &TAPLKeymapWin::FormClose);
}

void TAPLKeymapWin::ChooseKeyboardLayout() { mLayout = kova::keyboard_UK.data(); }

void TAPLKeymapWin::SetupKeyChars() {
  // Clearing first means that separators, unused slots and a null layout show no characters.
  mKeyChars.fill(kova::key_chars{});
  if (mLayout == nullptr) return;
  const kova::kova_settings& s = kova::settings();
  SetWindowTitle(!s.apl_keyboard        ? "Keyboard Layout - Default non-APL"
                 : s.unified_keyboard ? "Keyboard Layout - Unified APL"
                                      : "Keyboard Layout - Standard (classic) APL");
  // The system's layout data is fetched only for the non-APL keyboard; with the APL keyboard on,
  // translate_apl_key supplies the characters.
  const void* system = s.apl_keyboard ? nullptr : GetKeyboardLayoutData();
  uint32_t deadKeys = 0;
  auto look = [&](int code, uint16_t modifiers) -> uint8_t {
    if (s.apl_keyboard) return uint8_t(kova::translate_apl_key('A', code, modifiers));
    // KeyTranslate takes the key code in the low bits and the modifiers in the high byte: Shift
    // (0x0200) with code 49 (0x31) is 0x0231. The low byte of the result is the character kept.
    return uint8_t(KeyTranslate(system, uint16_t(code | modifiers), &deadKeys) & 0xFF);
  };
  for (int slot = 0; slot < kova::layout_max_words && mLayout[slot] != kova::layout_table_end; ++slot) {
    const uint32_t word = mLayout[slot];
    if (kova::layout_is_separator(word)) continue;
    const int code = kova::layout_key_code(word);
    kova::key_chars k{look(code, kPlainWord), look(code, kShiftWord), look(code, kOptionWord),
                      look(code, kOptionShiftWord)};
    // The space bar and keys that type a blank show nothing.
    if (k.plain == ' ') k = kova::key_chars{};
    // Only the plain character is tested for a blank, so a key with a blank there loses its other
    // three characters too.
    mKeyChars[size_t(slot)] = k;
  }
}

// The size is remembered even when there is no picture yet. The dialog font supplies the remaining
// attributes, so it must be copied before the name and size are replaced.
void TAPLKeymapWin::SetKeyboardImageFont(int size) {
  mFontSize = size;
  if (KeyboardImage == nullptr) return;
  TCanvas* canvas = KeyboardImage->Canvas;
  if (MainForm) canvas->Font = *MainForm->GetAPLDialogFont();
  // The characters are display-font bytes: the APL display font draws them.
  canvas->Font->Name = AnsiString(kAPLFontName);
  canvas->Font->Size = size;
}

// Measures with the font now on the canvas. The window changes by the same amount as the picture,
// so whatever surrounds the picture keeps its space: a picture growing from 560 to 700 makes the
// client area 140 wider.
void TAPLKeymapWin::CalcDimensions() {
  if (mLayout == nullptr || KeyboardImage == nullptr) return;
  const TPoint m = KeyboardImage->Canvas->TextExtent("M");
  mMetrics = kova::key_metrics_for(int(m.x), int(m.y));
  mPicture = kova::layout_key_rects(mLayout, mMetrics, mKeyRects.data());
  // Both differences are taken before anything is resized, as they need the picture's old size.
  const int dw = mPicture.width - int(KeyboardImage->Width);
  const int dh = mPicture.height - int(KeyboardImage->Height);
  ClientWidth = int(ClientWidth) + dw;
  ClientHeight = int(ClientHeight) + dh;
  KeyboardImage->Width = mPicture.width;
  KeyboardImage->Height = mPicture.height;
}

// --- The picture ----------------------------------------------------------------------------

void TAPLKeymapWin::KeyboardImagePaint(TObject*) {
  if (mLayout == nullptr || KeyboardImage == nullptr) return;
  // Set at every paint, so that the present dialog font is used.
  SetKeyboardImageFont(mFontSize);
  TCanvas* canvas = KeyboardImage->Canvas;
  const bool highlight = mHighlightSymbol != 0;
  const uint8_t symbol = uint8_t(mHighlightSymbol);

  // The colours of the plain, Shift, Option and Option+Shift characters.
  TColor colour[kova::key_quadrants] = {kBlack, kRed, kGreen, kBlue};
  if (!highlight) {
    // Without a highlighted symbol, the characters that the held modifiers do not produce turn
    // grey: with Shift alone down, only the red ones keep their colour. With no modifier down, all
    // four keep theirs.
    const uint16_t held = GetCurrentKeyModifiers();
    const bool shift = (held & kAnyShift) != 0, option = (held & kAnyOption) != 0;
    if (shift && option) colour[0] = colour[1] = colour[2] = kLightGrey;
    else if (option) colour[0] = colour[1] = colour[3] = kLightGrey;
    else if (shift) colour[0] = colour[2] = colour[3] = kLightGrey;
  }

  KeyMap keys{};
  // An inactive window leaves the map empty and so draws every key as up, since the keys are then
  // being typed elsewhere.
  if (IsActive()) GetKeys(keys);

  canvas->Brush->Color = kKeyUp;
  canvas->Brush->Style = kBrushSolid;
  canvas->Pen->Color = kOutlineGrey;
  canvas->Pen->Width = 1;
  canvas->Pen->Style = kPenSolid;
  canvas->Pen->Mode = kPenCopy;

  const int W = mMetrics.unit_width, H = mMetrics.key_height;
  int found = -1;
  bool haveSpace = false;
  kova::key_rect space;
  TColor spaceFace = kKeyUp;

  for (int slot = 0; slot < kova::layout_max_words && mLayout[slot] != kova::layout_table_end; ++slot) {
    const uint32_t word = mLayout[slot];
    if (kova::layout_is_separator(word)) continue;
    const int code = kova::layout_key_code(word);
    const kova::key_rect& r = mKeyRects[size_t(slot)];
    const TColor face = KeyIsDown(keys, code) ? kKeyDown : kKeyUp;
    canvas->Brush->Color = face;

    // Rectangles are inclusive; the canvas's shapes end before their right and bottom.
    const int16_t field = kova::layout_width_field(word);
    // A width field that is neither a width nor the Return mark gets no outline, but the
    // characters of its slot are still drawn below.
    if (field >= 0) {
      canvas->RoundRect(r.left, r.top, r.right + 1, r.bottom + 1, kCorner, kCorner);
    } else if (field == kova::layout_return_width) {
      canvas->RoundRect(r.left, r.top, r.right + 1, r.bottom + 1, kCorner, kCorner);
      // The Return key is two overlapping shapes. This one starts 0.29 of a unit into the key and
      // reaches down over the next row: with W = 30 it begins int(8.7) = 8 to the right of the
      // key's left edge.
      canvas->RoundRect(r.left + int(W * kReturnStep), r.top, r.right + 1, r.top + 2 * H + 2 + 1, kCorner, kCorner);
      // Filling the inside of the first shape again, without an outline, removes the edge that the
      // second one drew across it. The pen must be solid again before the next key.
      canvas->Pen->Style = kPenClear;
      canvas->RoundRect(r.left + 1, r.top + 1, r.right, r.bottom, kCorner, kCorner);
      canvas->Pen->Style = kPenSolid;
    }

    const kova::key_chars& k = mKeyChars[size_t(slot)];
    const uint8_t chars[kova::key_quadrants] = {k.plain, k.shift, k.option, k.option_shift};
    const kova::key_metrics::origin origins[kova::key_quadrants] = {mMetrics.plain, mMetrics.shift, mMetrics.option,
                                                                     mMetrics.option_shift};
    for (int i = 0; i < kova::key_quadrants; ++i) {
      if (chars[i] == 0) continue;
      // `found` is set only after a key's characters are drawn, so the first key with the symbol
      // shows it in colour. After that key everything is grey, even the same symbol on another
      // key.
      const bool grey = highlight && (found >= 0 || chars[i] != symbol);
      canvas->Font->Color = grey ? kLightGrey : colour[i];
      canvas->TextOut(r.left + origins[i].x, r.top + origins[i].y, OneCharacter(chars[i]));
    }
    // Greys the other three colours for the space bar's legend, which then shows the modifiers
    // that type the symbol. If one key has the symbol twice, the first position in the order
    // plain, Shift, Option, Option+Shift decides.
    if (highlight && found < 0) {
      for (int i = 0; i < kova::key_quadrants; ++i) {
        if (chars[i] != symbol) continue;
        found = slot;
        for (int j = 0; j < kova::key_quadrants; ++j)
          if (j != i) colour[j] = kLightGrey;
        break;
      }
    }
    // The legend has to wait until the loop ends: a key after the space bar may hold the symbol
    // and change the legend's colours.
    if (code == kSpaceBar) {
      haveSpace = true;
      space = r;
      spaceFace = face;
    }
  }

  if (haveSpace) {
    canvas->Brush->Color = spaceFace;
    canvas->Font->Color = colour[0];
    canvas->TextOut(space.left + mMetrics.plain.x, space.top + mMetrics.plain.y, AnsiString("Unshifted Key"));
    canvas->Font->Color = colour[1];
    canvas->TextOut(space.left + mMetrics.shift.x, space.top + mMetrics.shift.y, AnsiString("Shift+Key"));
    canvas->Font->Color = colour[2];
    // The blank at the end of the measured text is not drawn; it leaves a margin at the right edge
    // of the key.
    canvas->TextOut(space.right - canvas->TextWidth("Alt+Key "), space.top + mMetrics.option.y, AnsiString("Alt+Key"));
    canvas->Font->Color = colour[3];
    canvas->TextOut(space.right - canvas->TextWidth("Alt+Shift+Key "), space.top + 2, AnsiString("Alt+Shift+Key"));
  }

  // The ring is drawn after all the keys, so that no neighbour paints over it, and with a clear
  // brush, so that the key stays visible inside. With H = 24 it lies 4 outside the key and is 3
  // thick; for low keys the thickness stays at 1.
  if (found >= 0) {
    const kova::key_rect& r = mKeyRects[size_t(found)];
    const int grow = H / 6;
    canvas->Brush->Style = kBrushClear;
    canvas->Pen->Color = kRing;
    canvas->Pen->Width = H < 16 ? 1 : H / 8;
    canvas->Ellipse(r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1);
    canvas->Brush->Style = kBrushSolid;
    canvas->Pen->Color = kOutlineGrey;
    canvas->Pen->Width = 1;
  }
}

// --- The keys held down ---------------------------------------------------------------------

void TAPLKeymapWin::ActivateSelf() {
  // Idle time is asked for only while the window is active; SpendTime uses it to poll the keys.
  TAPLShellWindow::ActivateSelf();
  StartIdling();
}

void TAPLKeymapWin::DeactivateSelf() {
  StopIdling();
  TAPLShellWindow::DeactivateSelf();
  ClearHighlight();
  // Needed even when nothing was highlighted, because keys drawn as down must go back to up.
  Refresh();
}

void TAPLKeymapWin::SpendTime(const EventRecord&) {
  const uint32_t now = TickCount();
  // The subtraction is unsigned, so it stays right when the tick counter wraps: from 0xFFFFFFFE to
  // 2 is 4 ticks.
  if (now - sLastKeyCheck < kKeyPollTicks) return;
  sLastKeyCheck = now;
  UpdateImage();
}

// Repaints only when the keys differ from the last snapshot, which keeps the picture from
// flickering at every poll. Modifier keys are part of the map, so pressing Shift also recolours
// the characters.
void TAPLKeymapWin::UpdateImage() {
  KeyMap keys{};
  GetKeys(keys);
  if (keys == sLastKeysPressed) return;
  sLastKeysPressed = keys;
  if (KeyboardImage) KeyboardImage->Repaint();
}

// Every key press is taken as handled and goes no further. Calling UpdateImage here shows the key
// at once instead of at the next poll.
bool TAPLKeymapWin::HandleKeyPress(const EventRecord&) {
  if (ClearHighlight()) Refresh();
  UpdateImage();
  return true;
}

// Does not repaint; the result tells the caller whether there was a highlight and a repaint is
// worthwhile.
bool TAPLKeymapWin::ClearHighlight() {
  const bool had = mHighlightSymbol != 0;
  mHighlightSymbol = 0;
  return had;
}

void TAPLKeymapWin::FormDeactivate(TObject*) {
  ClearHighlight();
  if (KeyboardImage) KeyboardImage->Refresh();
}

void TAPLKeymapWin::FormKeyDown(TObject*, unsigned short&, TShiftState) {
  ClearHighlight();
  if (KeyboardImage) KeyboardImage->Refresh();
}

// --- Menus and messages ---------------------------------------------------------------------

int TAPLKeymapWin::FontSizeOfTag(int tag) { return tag == kTwentyPointTag ? kTwentyPoints : tag; }

// The font comes first because CalcDimensions measures it to size the keys.
void TAPLKeymapWin::ApplyFontSize(int size) {
  SetKeyboardImageFont(size);
  CalcDimensions();
  Refresh();
}

void TAPLKeymapWin::SpecialFontItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  // Also covers a font command whose menu item is absent: ObeyCommand passes the null pointer on
  // and nothing changes.
  if (item == nullptr) return;
  ApplyFontSize(FontSizeOfTag(int(item->Tag)));
}

void TAPLKeymapWin::KeyboardAPLItemClick(TObject*) { SetLayoutAndTell(1); }
void TAPLKeymapWin::KeyboardUnifiedItemClick(TObject*) { SetLayoutAndTell(2); }
void TAPLKeymapWin::KeyboardNationalItemClick(TObject*) { SetLayoutAndTell(4); }
// With the APL keyboard on this sends 4, the same value as the non-APL item; with it off it sends
// 3.
void TAPLKeymapWin::SpecialUseAPLKeyboardClick(TObject*) { SetLayoutAndTell(kova::settings().apl_keyboard ? 4 : 3); }

bool TAPLKeymapWin::ObeyCommand(CommandT command, void* param) {
  // Commands for a window that is about to close are reported as handled, so nothing acts on them.
  if (ClosePending()) return true;
  if (ClearHighlight()) Refresh();
  TMenuItem* const sizes[] = {Font8Item,  Font9Item,  Font10Item, Font11Item, Font12Item,
                              Font14Item, Font16Item, Font18Item, Font20Item, Font28Item};
  if (command >= CommandT(WindowCommand::Font8) && command <= CommandT(WindowCommand::Font28)) {
    // The command's distance from Font8 is the index, so `sizes` must keep the order of the
    // command numbers: Font8 + 2 picks Font10Item. A new size has to be added in both places.
    SpecialFontItemClick(sizes[command - CommandT(WindowCommand::Font8)]);
    return true;
  }
  switch (command) {
    case CommandT(WindowCommand::KeyboardStd):
      KeyboardAPLItemClick(this);
      return true;
    case CommandT(WindowCommand::KeyboardUnified):
      KeyboardUnifiedItemClick(this);
      return true;
    case kKeyboardNonAPL:
      KeyboardNationalItemClick(this);
      return true;
    case CommandT(WindowCommand::UseAPLKeyboard):
      SpecialUseAPLKeyboardClick(this);
      return true;
    default:
      break;
  }
  return TAPLShellWindow::ObeyCommand(command, param);
}

void TAPLKeymapWin::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                      std::string& name) {
  // Returns with the caller's values untouched while the window is closing.
  if (ClosePending()) return;
  TMenuItem* const items[] = {SpecialFontItem, Font8Item,  Font12Item,      Font14Item,            Font20Item,
                              Font28Item,      Font9Item,  Font10Item,      Font11Item,            Font16Item,
                              Font18Item,      SpecialKeyboard, SpecialUseAPLKeyboard, KeyboardAPLItem,
                              KeyboardUnifiedItem};
  for (TMenuItem* item : items) {
    if (item != nullptr && item->GetCommand() == command) {
      // The state set by OptionsMenuClick lives in the item, which answers for its command;
      // commands with no item here go to the base class.
      item->GetCommandStatus(enabled, usesMark, mark, name);
      return;
    }
  }
  TAPLShellWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

void TAPLKeymapWin::UpdateMenuItems() {
  if (ClosePending()) return;
  // Brings ticks, captions and enabling up to date before the base class updates the menus.
  OptionsMenuClick(this);
  TAPLShellWindow::UpdateMenuItems();
}

void TAPLKeymapWin::OptionsMenuClick(TObject*) {
  TMenuItem* const sizes[] = {Font8Item,  Font9Item,  Font10Item, Font11Item, Font12Item,
                              Font14Item, Font16Item, Font18Item, Font20Item, Font28Item};
  // All ticks are removed first, so that at most the present keyboard is ticked afterwards and no
  // earlier font size stays marked.
  if (KeyboardAPLItem) KeyboardAPLItem->Checked = false;
  if (KeyboardUnifiedItem) KeyboardUnifiedItem->Checked = false;
  for (TMenuItem* item : sizes)
    if (item) item->Checked = false;
  const kova::kova_settings& s = kova::settings();
  if (SpecialUseAPLKeyboard)
    SpecialUseAPLKeyboard->Caption = AnsiString(s.apl_keyboard ? "Switch to Non-APL &Keyboard" : "Switch to APL &Keyboard");
  if (SpecialKeyboard) SpecialKeyboard->Enabled = s.apl_keyboard;
  if (s.apl_keyboard) {
    if (TMenuItem* chosen = s.unified_keyboard ? KeyboardUnifiedItem : KeyboardAPLItem) chosen->Checked = true;
  }
  // A size outside 8 to 28 leaves every size item unticked.
  if (mFontSize < kSmallestSize || mFontSize > kLargestSize) return;
  const int tag = mFontSize == kTwentyPoints ? kTwentyPointTag : mFontSize;
  for (TMenuItem* item : sizes)
    if (item && int(item->Tag) == tag) item->Checked = true;
}

void TAPLKeymapWin::AcceptMsg(int msg, int arg, void* data) {
  switch (ShellMessage(msg)) {
    case ShellMessage::KeyboardChanged:
      // Only the characters change here. Key sizes depend on the layout table and the font, so the
      // dimensions are left alone. The highlight goes because the symbol may now be on another
      // key. The message then continues to the base class.
      SetupKeyChars();
      ClearHighlight();
      if (KeyboardImage) KeyboardImage->Refresh();
      break;
    case ShellMessage::FontsChanged: {
      // The shell's text size is preferred, then that of the main form's APL text font; if neither
      // gives a positive size, the picture stays as it is.
      int size = 0;
      if (auto& textSize = shell_services().aplTextFontSize) size = textSize();
      if (size <= 0 && MainForm) size = int(MainForm->GetAPLTextFont()->Size);
      if (size > 0) ApplyFontSize(size);
      return;
    }
    case ShellMessage::ShowKey:
      // The low byte is the character to ring, compared with the key characters as they are
      // stored; 0 removes the highlight.
      mHighlightSymbol = arg & 0xFF;
      if (KeyboardImage) KeyboardImage->Refresh();
      return;
    default:
      break;
  }
  TAPLShellWindow::AcceptMsg(msg, arg, data);
}

void TAPLKeymapWin::FormClose(TObject* sender, int& action) {
  // mShell is only compared with the shells still in the list and not followed, as that shell may
  // already be gone. Once the pointer is cleared, the next request builds a new window.
  for (APLShell* s = first_apl_shell; s; s = s->mNextShell)
    if (s == mShell && s->mKeymapWindow == this) s->mKeymapWindow = nullptr;
  TAPLShellWindow::FormClose(sender, action);
}

// --- The shell's window ---------------------------------------------------------------------

void ShowShellKeymapWindow(APLShell* shell) {
  if (shell == nullptr) return;
  // Each shell keeps one keymap window, which later requests bring forward again.
  TAPLKeymapWin* window = shell->mKeymapWindow;
  if (window == nullptr) {
    try {
      window = new TAPLKeymapWin(shell->mSessionWindow, kKeymapWindowID);
    } catch (std::bad_alloc const&) {
      window = nullptr;
    } catch (LException const&) {
      window = nullptr;
    }
    if (window == nullptr) {
      TApplication::MessageBox("Out of memory - Can't create keyboard layout window", "KOVA Error", 65);
      return;
    }
    // Recorded only after construction succeeded, so the shell does not hold a pointer to a
    // half-built window.
    shell->mKeymapWindow = window;
    shell->AddWindowToShell(window);
  }
  window->Show();
  window->Select();
  if (int(window->WindowState) == kMinimised) window->WindowState = kNormal;
}

void RegisterKeymapWindow() {
  // Callers can show the window through the services table without including its header.
  shell_services().showKeymapWindow = [](APLShell* shell) { ShowShellKeymapWindow(shell); };
}
