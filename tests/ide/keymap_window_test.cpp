// The keyboard-layout window, offscreen: what it shows for each keyboard, the colours of
// the shift states held, the symbol it points out, its font sizes and keyboard commands,
// and the keys it takes. Ticks, modifiers and keys held are set by hand.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "ide/shell/keymaps.h"
#include "ide/shell/shell.h"
#include "ide/tools/keymap_window.h"
#include "ide/tools/tools.h"
#include "ide_test_support.h"
#include "platform/periodical.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/images.h"
#include "widgets/controls/menus.h"

namespace {

// A layout of two keys for the system keyboard: the key where US keyboards have A types
// q, Q, @ and Ω; the one where they have Q types a, A, æ, Æ.
constexpr const char* kTestXkbKeymap = R"(xkb_keymap {
  xkb_keycodes "test" {
    minimum = 8;
    maximum = 255;
    <AC01> = 38;
    <AD01> = 24;
    <LFSH> = 50;
    <LVL3> = 92;
  };
  xkb_types "test" {
    virtual_modifiers LevelThree;
    type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; };
    type "FOUR_LEVEL" {
      modifiers = Shift + LevelThree;
      map[Shift] = Level2;
      map[LevelThree] = Level3;
      map[Shift + LevelThree] = Level4;
      level_name[Level1] = "Base";
      level_name[Level2] = "Shift";
      level_name[Level3] = "Alt Base";
      level_name[Level4] = "Shift Alt";
    };
  };
  xkb_compat "test" {
    virtual_modifiers LevelThree;
    interpret ISO_Level3_Shift + AnyOf(all) {
      virtualModifier = LevelThree;
      useModMapMods = level1;
      action = SetMods(modifiers = LevelThree);
    };
    interpret Shift_L + AnyOf(all) { action = SetMods(modifiers = modMapMods); };
  };
  xkb_symbols "test" {
    key <AC01> { type = "FOUR_LEVEL", [ q, Q, at, Greek_OMEGA ] };
    key <AD01> { type = "FOUR_LEVEL", [ a, A, ae, AE ] };
    key <LFSH> { [ Shift_L ] };
    key <LVL3> { [ ISO_Level3_Shift ] };
    modifier_map Shift { <LFSH> };
    modifier_map Mod5 { <LVL3> };
  };
};)";

// Inks of the picture: characters, the shading of keys held, the ring.
struct ink {
  int black = 0, red = 0, green = 0, blue = 0, orange = 0;
};

bool Near(QRgb p, int r, int g, int b, int by = 48) {
  return std::abs(qRed(p) - r) < by && std::abs(qGreen(p) - g) < by && std::abs(qBlue(p) - b) < by;
}

int SlotOf(int code) {
  for (int slot = 0; slot < kova::keyboard_UK_words; ++slot)
    if (!kova::layout_is_separator(kova::keyboard_UK[size_t(slot)]) &&
        kova::layout_key_code(kova::keyboard_UK[size_t(slot)]) == code)
      return slot;
  return -1;
}

class KeymapWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app = IdeApp();
    mSaved = kova::settings();
    kova::settings().apl_keyboard = true;
    kova::settings().unified_keyboard = false;
    UEventQueue::sKeyModifiers = 0;
    UEventQueue::ReleaseAllKeys();
    TAPLKeymapWin::sLastKeysPressed = {};
    window = new TAPLKeymapWin(nullptr);
    window->Show();
    app->ProcessMessages();
  }
  void TearDown() override {
    if (window) window->Close();
    app->ProcessMessages();
    UseKeyboardLayoutText(nullptr);
    UEventQueue::sKeyModifiers = 0;
    UEventQueue::ReleaseAllKeys();
    kova::settings() = mSaved;
  }

  // What the picture shows now, in the window's port, optionally within one key.
  QImage Picture() {
    window->UpdatePort();
    return window->GetPort()->Image().copy();
  }
  ink Inks(std::function<bool(int, int)> where = nullptr) {
    const QImage image = Picture();
    ink n;
    const int left = int(window->KeyboardImage->Left), top = int(window->KeyboardImage->Top);
    for (int y = 0; y < window->mPicture.height; ++y)
      for (int x = 0; x < window->mPicture.width; ++x) {
        if (where && !where(x, y)) continue;
        const QRgb p = image.pixel(left + x, top + y);
        n.black += Near(p, 0, 0, 0);
        n.red += Near(p, 255, 0, 0);
        n.green += Near(p, 0, 128, 0) && qGreen(p) > qRed(p) + 60;
        n.blue += Near(p, 0, 0, 255);
        n.orange += Near(p, 255, 128, 0);
      }
    return n;
  }
  // Everywhere but the space bar's legend.
  ink KeyInks() {
    const kova::key_rect space = window->mKeyRects[size_t(SlotOf(vkey_Space))];
    return Inks([space](int x, int y) { return !space.contains(x, y); });
  }
  void Poll(uint32_t ticks) {
    gTestTicks += ticks;
    LPeriodical::DevoteTimeToIdlers(EventRecord{});
  }

  TestApplication* app = nullptr;
  TAPLKeymapWin* window = nullptr;
  RecordedServices services;
  kova::kova_settings mSaved;
};

}  // namespace

TEST_F(KeymapWinTest, TheTitleAndKeysFollowTheKeyboardInForce) {
  EXPECT_EQ(window->mWindowKind, int32_t(WindowKind::Keyboard));
  struct row {
    bool apl, unified;
    const char* title;
    kova::key_chars a;  // the key where US keyboards have A
  };
  const row rows[] = {
      {true, false, "Keyboard Layout - Standard (classic) APL",
       {kova::fontout(0x61), kova::fontout(0x41), kova::fontout(0xE1), 0}},
      {true, true, "Keyboard Layout - Unified APL", {kova::fontout(0xE1), kova::fontout(0x61), kova::fontout(0x41), 0}},
      {false, false, "Keyboard Layout - Default non-APL", {'q', 'Q', '@', 0}},  // Ω has no Latin-1 form
  };
  ASSERT_TRUE(UseKeyboardLayoutText(kTestXkbKeymap));
  for (const row& r : rows) {
    SCOPED_TRACE(r.title);
    kova::settings().apl_keyboard = r.apl;
    kova::settings().unified_keyboard = r.unified;
    window->AcceptMsg(int(ShellMessage::KeyboardChanged), 0, nullptr);
    EXPECT_STREQ(window->GetWindowTitle(), r.title);
    EXPECT_EQ(window->mKeyChars[size_t(SlotOf(0))], r.a);
    // The space bar shows nothing.
    EXPECT_EQ(window->mKeyChars[size_t(SlotOf(vkey_Space))], kova::key_chars{});
  }
  // Control counts as Option; Caps Lock alone leaves the plain character.
  uint32_t dead = 1;
  EXPECT_EQ(KeyTranslate(GetKeyboardLayoutData(), uint16_t(0 | controlKey), &dead), uint32_t('@'));
  EXPECT_EQ(dead, 0u);
  EXPECT_EQ(KeyTranslate(GetKeyboardLayoutData(), uint16_t(12 | shiftKey | controlKey), &dead), 0xC6u);
  // The system layout's other key, and a key it does not have.
  EXPECT_EQ(window->mKeyChars[size_t(SlotOf(12))], (kova::key_chars{'a', 'A', 0xE6, 0xC6}));
  EXPECT_EQ(window->mKeyChars[size_t(SlotOf(1))], kova::key_chars{});
}

// Option and Shift held leave only the Option+Shift characters in colour; the keys held
// are shaded; both change at the first poll 7 ticks on, not before.
TEST_F(KeymapWinTest, TheHeldModifiersChooseTheColourAtTheNextPoll) {
  ASSERT_TRUE(window->IsActive());
  Poll(TAPLKeymapWin::kKeyPollTicks);
  ink all = KeyInks();
  EXPECT_GT(all.black, 0);
  EXPECT_GT(all.red, 0);
  EXPECT_GT(all.green, 0);
  EXPECT_GT(all.blue, 0);

  UEventQueue::sKeyModifiers = optionKey | shiftKey;
  Poll(TAPLKeymapWin::kKeyPollTicks);
  ink held = KeyInks();
  EXPECT_EQ(held.black, 0);
  EXPECT_EQ(held.red, 0);
  EXPECT_EQ(held.green, 0);
  EXPECT_GT(held.blue, 0);
  const kova::key_rect shift = window->mKeyRects[size_t(SlotOf(56))];
  EXPECT_TRUE(Near(Picture().pixel(int(window->KeyboardImage->Left) + shift.right - 3,
                                   int(window->KeyboardImage->Top) + shift.bottom - 3),
                   187, 187, 187, 2));

  UEventQueue::sKeyModifiers = 0;
  Poll(TAPLKeymapWin::kKeyPollTicks - 1);
  EXPECT_EQ(KeyInks().red, 0);  // not looked at yet
  Poll(1);
  EXPECT_GT(KeyInks().red, 0);
  // A key held down through the queue is shaded too, to its last column and row.
  UEventQueue::PostKey(keyDown, 'a', 0);
  UEventQueue::Flush(everyEvent);
  Poll(TAPLKeymapWin::kKeyPollTicks);
  const kova::key_rect a = window->mKeyRects[size_t(SlotOf(0))];
  const QImage shaded = Picture();
  const int left = int(window->KeyboardImage->Left), top = int(window->KeyboardImage->Top);
  EXPECT_TRUE(Near(shaded.pixel(left + a.right - 2, top + a.bottom - 4), 187, 187, 187, 2));
  // The outline on the key's last column and row.
  EXPECT_TRUE(Near(shaded.pixel(left + a.right, top + (a.top + a.bottom) / 2), 128, 128, 128, 2));
  EXPECT_TRUE(Near(shaded.pixel(left + (a.left + a.right) / 2, top + a.bottom), 128, 128, 128, 2));
  EXPECT_TRUE(Near(shaded.pixel(left + a.right + 1, top + (a.top + a.bottom) / 2), 255, 255, 255, 2));
}

TEST_F(KeymapWinTest, ASymbolIsRingedOnTheFirstKeyThatTypesIt) {
  // No key types it: every character grey, no ring.
  window->AcceptMsg(int(ShellMessage::ShowKey), 0xFE, nullptr);
  ink none = KeyInks();
  EXPECT_EQ(none.black + none.red + none.green + none.blue + none.orange, 0);

  // On two keys: the first in table order is ringed, the other all grey.
  const uint8_t symbol = kova::fontout(0xFB);
  const int first = SlotOf(13), second = SlotOf(46);
  window->mKeyChars[size_t(first)].option = symbol;
  window->mKeyChars[size_t(second)].plain = symbol;
  window->AcceptMsg(int(ShellMessage::ShowKey), symbol, nullptr);
  auto around = [&](int slot, int by) {
    const kova::key_rect r = window->mKeyRects[size_t(slot)];
    return [r, by](int x, int y) { return x >= r.left - by && x <= r.right + by && y >= r.top - by && y <= r.bottom + by; };
  };
  const int grow = window->mMetrics.key_height / 6 + 4;
  EXPECT_GT(Inks(around(first, grow)).orange, 0);
  EXPECT_GT(Inks(around(first, 0)).green, 0);  // the Option character in its colour
  const ink other = Inks(around(second, 0));
  EXPECT_EQ(other.black + other.orange, 0);
  // The legend shows only the Option state in colour.
  const kova::key_rect space = window->mKeyRects[size_t(SlotOf(vkey_Space))];
  const ink legend = Inks([space](int x, int y) { return space.contains(x, y); });
  EXPECT_GT(legend.green, 0);
  EXPECT_EQ(legend.black + legend.red + legend.blue, 0);

  // A typed key clears it, and is the window's alone.
  EXPECT_TRUE(window->HandleKeyPress(KeyEvent('a', 0)));
  EXPECT_EQ(window->mHighlightSymbol, 0);
  EXPECT_EQ(Inks().orange, 0);
}

TEST_F(KeymapWinTest, TheSizeCommandsRedrawAtTheirSizeAndCheckTheirItem) {
  const kova::picture_extent at12 = window->mPicture;
  EXPECT_EQ(int(window->ClientWidth), at12.width);
  EXPECT_EQ(int(window->ClientHeight), at12.height);
  EXPECT_TRUE(window->ObeyCommand(CommandT(WindowCommand::Font20)));
  EXPECT_EQ(window->mFontSize, 20);
  EXPECT_EQ(int(window->KeyboardImage->Canvas->Font->Size), 20);
  EXPECT_GT(window->mPicture.width, at12.width);
  EXPECT_EQ(int(window->ClientWidth), window->mPicture.width);
  window->UpdateMenuItems();
  EXPECT_TRUE(bool(window->Font20Item->Checked));
  EXPECT_FALSE(bool(window->Font12Item->Checked));
  EXPECT_TRUE(bool(window->KeyboardAPLItem->Checked));
  EXPECT_FALSE(bool(window->KeyboardUnifiedItem->Checked));
  EXPECT_EQ(std::string(window->SpecialUseAPLKeyboard->Caption.c_str()), "Switch to Non-APL Keyboard");  // the item drops the '&'

  // The text font's size, when fonts change.
  shell_services().aplTextFontSize = [] { return 9; };
  window->AcceptMsg(int(ShellMessage::FontsChanged), 0, nullptr);
  EXPECT_EQ(window->mFontSize, 9);
  window->UpdateMenuItems();
  EXPECT_TRUE(bool(window->Font9Item->Checked));
  EXPECT_FALSE(bool(window->Font20Item->Checked));
}

TEST_F(KeymapWinTest, TheKeyboardCommandsSwitchTheKeyboardForEveryWindow) {
  struct row {
    CommandT command;
    bool apl;
    int layout;
  };
  const row rows[] = {{CommandT(WindowCommand::KeyboardStd), true, 1},
                      {CommandT(WindowCommand::KeyboardUnified), true, 2},
                      {CommandT(ShellTextCommand::KeyboardNonAPL), true, 4},
                      {CommandT(WindowCommand::UseAPLKeyboard), true, 4},
                      {CommandT(WindowCommand::UseAPLKeyboard), false, 3}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.command);
    kova::settings().apl_keyboard = r.apl;
    window->mHighlightSymbol = 'x';
    services.layouts.clear();
    services.broadcasts.clear();
    EXPECT_TRUE(window->ObeyCommand(r.command));
    EXPECT_EQ(services.layouts, std::vector<int>{r.layout});
    EXPECT_EQ(services.broadcasts, std::vector<ShellMessage>{ShellMessage::KeyboardChanged});
    EXPECT_EQ(window->mHighlightSymbol, 0);
  }
  kova::settings().apl_keyboard = false;
  window->UpdateMenuItems();
  EXPECT_EQ(std::string(window->SpecialUseAPLKeyboard->Caption.c_str()), "Switch to APL Keyboard");
  EXPECT_FALSE(bool(window->SpecialKeyboard->Enabled));
  EXPECT_FALSE(bool(window->KeyboardAPLItem->Checked));
}

// The shell has one keyboard window: made once, shown again, forgotten when it closes.
TEST_F(KeymapWinTest, TheShellMakesOneWindowAndForgetsItOnClose) {
  window->Close();
  window = nullptr;
  app->ProcessMessages();
  RegisterKeymapWindow();
  shell_services().deleteWindowFromShell = [](APLShell* s, TAPLShellWindow* w) { s->DeleteWindowFromShell(w); };
  APLShell shell(nullptr);
  shell.LinkIntoChain();
  shell.ShowKeymapWindow();
  TAPLKeymapWin* made = shell.mKeymapWindow;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->mShell, &shell);
  EXPECT_TRUE(bool(made->Visible));
  made->Hide();
  shell.ShowKeymapWindow();
  EXPECT_EQ(shell.mKeymapWindow, made);
  EXPECT_TRUE(bool(made->Visible));
  made->Close();
  app->ProcessMessages();
  EXPECT_EQ(shell.mKeymapWindow, nullptr);
  shell.UnlinkFromChain();
}

// In the application as kova-ide runs it: the Help menu's keyboard item opens the
// shell's one keyboard window, and what is typed while it is in front types nothing.
TEST(KeymapWinSessionTest, TheHelpItemOpensTheShellsWindowWhichTakesTheKeys) {
  PrivateSettings();
  RecordAlerts();
  RegisterDebugTools();
  DEVID app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  APLShell* shell = app.FirstShell();
  TAPLSessionWin* session = app.SessionWindow();
  EXPECT_TRUE(session->ObeyCommand(CommandT(ShellTextCommand::HelpKeyboard)));
  TAPLKeymapWin* window = shell->mKeymapWindow;
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(window->GetWindowTitle(), "Keyboard Layout - Unified APL");
  EXPECT_TRUE(bool(window->Visible));
  app.ProcessMessages();
  EXPECT_TRUE(window->IsActive());

  const std::string before = session->TextUtf8();
  window->mHighlightSymbol = 'x';
  UEventQueue::PostKey(keyDown, 'x', 7);
  UEventQueue::PostKey(keyUp, 'x', 7);
  app.ProcessMessages();
  EXPECT_EQ(window->mHighlightSymbol, 0);  // the key reached the window
  EXPECT_EQ(session->TextUtf8(), before);

  session->ObeyCommand(CommandT(ShellTextCommand::HelpKeyboard));
  EXPECT_EQ(shell->mKeymapWindow, window);
  window->Close();
  app.ProcessMessages();
  EXPECT_EQ(shell->mKeymapWindow, nullptr);
  EndFirstTask(app);
}
