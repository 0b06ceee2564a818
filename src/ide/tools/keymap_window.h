// TAPLKeymapWin: the keyboard-layout window. A picture of the keyboard with up to four
// characters on every key (plain, Shift, Option, Option+Shift): through the APL keymap
// in force while APL translation is on, through the system's keyboard layout while it
// is off. While the window is active it shades the keys held down and colours only the
// characters of the shift state the held modifiers select. Message 108 points out the
// key that types one symbol; the window's Options entries change the picture's size and
// switch the keyboard for the whole application. One per shell.
//
// The keymap editor derives from it and replaces the five virtual operations.
#pragma once

#include <array>
#include <cstdint>

#include "ide/shell/dev_window.h"
#include "ide/tools/keyboard_layout.h"
#include "platform/events.h"
#include "platform/periodical.h"

class TMenuItem;
class TPaintBox;
class APLShell;

constexpr ResIDT kKeymapWindowID = 1023;
constexpr PaneIDT kKeyboardImagePane = 1003;

class TAPLKeymapWin : public TAPLShellWindow, public LPeriodical {
 public:
  // Ticks between two looks at the keys held down.
  static constexpr uint32_t kKeyPollTicks = 7;
  static constexpr int kDefaultFontSize = 12;

  TAPLKeymapWin(TComponent* owner, ResIDT resourceId = kKeymapWindowID);
  ~TAPLKeymapWin() override;

  // The picture of the keyboard (pane 1003), owned by the form.
  TPaintBox* KeyboardImage = nullptr;

  // The items all shell windows share, by their commands.
  TMenuItem* SpecialFontItem = nullptr;  // 13601
  TMenuItem* Font8Item = nullptr;        // 13400
  TMenuItem* Font12Item = nullptr;       // 13404
  TMenuItem* Font14Item = nullptr;       // 13405
  TMenuItem* Font20Item = nullptr;       // 13408, tag 24
  TMenuItem* Font28Item = nullptr;       // 13409
  TMenuItem* Font9Item = nullptr;        // 13401
  TMenuItem* Font10Item = nullptr;       // 13402
  TMenuItem* Font11Item = nullptr;       // 13403
  TMenuItem* Font16Item = nullptr;       // 13406
  TMenuItem* Font18Item = nullptr;       // 13407
  TMenuItem* SpecialKeyboard = nullptr;       // 13602
  TMenuItem* SpecialUseAPLKeyboard = nullptr;  // 13603
  TMenuItem* KeyboardAPLItem = nullptr;        // 13500
  TMenuItem* KeyboardUnifiedItem = nullptr;    // 13501

  // The layout table drawn (null until chosen), the picture's font size in points.
  const uint32_t* mLayout = nullptr;
  int32_t mFontSize = kDefaultFontSize;

  // Per slot of the layout table: the key's characters and its rectangle.
  std::array<kova::key_chars, kova::layout_max_words> mKeyChars{};
  std::array<kova::key_rect, kova::layout_max_words> mKeyRects{};
  // Key height, unit width, halves and glyph origins.
  kova::key_metrics mMetrics{};
  // The size of the keyboard picture CalcDimensions made.
  kova::picture_extent mPicture{};

  // The symbol pointed out (display font; 0: none).
  int32_t mHighlightSymbol = 0;

  // The keys held down when the picture was last drawn, and when the keys were last
  // looked at (shared by every keyboard window).
  static KeyMap sLastKeysPressed;
  static uint32_t sLastKeyCheck;

  // The operations the keymap editor replaces.
  virtual void ChooseKeyboardLayout();
  virtual void SetupKeyChars();
  virtual void CalcDimensions();
  virtual void SetKeyboardImageFont(int size);
  virtual void FinishBorlandForm();

  bool HandleKeyPress(const EventRecord& event) override;
  void SpendTime(const EventRecord& event) override;
  void ActivateSelf() override;
  void DeactivateSelf() override;
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void AcceptMsg(int msg, int arg, void* data) override;

  void KeyboardImagePaint(TObject* sender);
  void OptionsMenuClick(TObject* sender);
  // Reads the keys held down and redraws the picture when they changed.
  void UpdateImage();
  void FormClose(TObject* sender, int& action);

  // The effects of the window's commands, as click handlers.
  void KeyboardAPLItemClick(TObject* sender);
  void KeyboardUnifiedItemClick(TObject* sender);
  void KeyboardNationalItemClick(TObject* sender);
  void SpecialUseAPLKeyboardClick(TObject* sender);
  void SpecialFontItemClick(TObject* sender);
  void FormDeactivate(TObject* sender);
  void FormKeyDown(TObject* sender, unsigned short& key, TShiftState shift);

 protected:
  // Clears the pointed-out symbol; true when there was one.
  bool ClearHighlight();
  // The picture's font size for a size item's tag (24 is the "20 point" item).
  static int FontSizeOfTag(int tag);
  // Takes a new font size: the font, the geometry and a redraw.
  void ApplyFontSize(int size);
};

// The shell's keyboard-layout window: made on first use (owner the session window),
// linked into the shell and shown; afterwards shown again, brought to the front and
// restored when minimised. "Can't create keyboard layout window" when it cannot be made.
void ShowShellKeymapWindow(APLShell* shell);

// Options > APL Keyboard Layout and the Help menu's keyboard item open the window from
// now on.
void RegisterKeymapWindow();
