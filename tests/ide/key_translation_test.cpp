// Keys of the development environment, posted into the layer's event queue and
// seen by the focused control: translation through the APL keymaps, the
// keymap files, the function keys, the keyboard layout and Command keys.
#include <fstream>

#include "../widgets/form_test_support.h"
#include "../widgets/temp_folder.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/key_translation.h"
#include "ide/shell/keymaps.h"

namespace {

using namespace kova;

// A focusable control that records the characters reaching it.
class KeyControl : public TestControl {
 public:
  using TestControl::TestControl;
  bool HandleKeyPress(EventRecord const& e) override {
    keys.push_back(e.CharCode());
    return true;
  }
  bool ObeyCommand(CommandT command, void*) override {
    commands.push_back(command);
    return true;
  }
  std::vector<uint8_t> keys;
  std::vector<CommandT> commands;
};

// What the function keys reach: a front form of a chosen kind.
class FakeHost : public function_key_host {
 public:
  enum class front { none, session, shell_text, other };
  front form = front::session;
  std::string texts[30];
  int palette = 0;
  std::string offered, session_text, shell_text;
  char consumed = 0;  // the session's key handler takes this character

  bool has_front_form() override { return form != front::none; }
  std::string function_key_text(int number) override { return texts[number]; }
  void broadcast_palette_key() override { ++palette; }
  bool front_is_session() override { return form == front::session; }
  void offer_session_key(char& c) override {
    offered += c;
    if (c == consumed) c = 0;
  }
  void insert_session_character(char c) override { session_text += c; }
  bool front_is_shell_text() override { return form == front::shell_text; }
  void insert_shell_text(const std::string& t) override { shell_text += t; }
};

class IdeKeysApplication : public TestApplication {
 public:
  char TranslateKey(char c, int code, uint16_t modifiers) override { return translate_apl_key(c, code, modifiers); }
  bool HandleFunctionKey(int key, uint16_t modifiers) override {
    functionKeys.push_back(key);
    return handle_apl_function_key(key, modifiers, host);
  }
  CommandT AppFindKeyCommand(EventRecord const& e, int32_t& choice) override { return app_find_key_command(e, choice); }
  FakeHost host;
};

IdeKeysApplication* TheIdeApp() {
  static auto* app = [] {
    AddMenuBarResources();
    auto* a = new IdeKeysApplication;
    a->MakeMenuBar();
    return a;
  }();
  return app;
}

class APLKeyTranslation : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheIdeApp();
    mApp->commands.clear();
    mApp->functionKeys.clear();
    mApp->host = FakeHost{};
    mSaved = settings();
    settings().apl_keyboard = true;
    settings().unified_keyboard = true;
    settings().menu_key_dozideva = 1;
    mWindow = MakeTestWindow();
    mControl = new KeyControl(mWindow, 10, 10, 100, 20);
    LCommander::SwitchTarget(mControl);
    mApp->ProcessMessages();
  }
  void TearDown() override {
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    delete mWindow;
    settings() = mSaved;
    load_keymaps();
  }
  // The character the control receives for one key typed.
  int Type(uint8_t c, uint8_t code, uint16_t modifiers = 0) {
    mControl->keys.clear();
    UEventQueue::PostKey(keyDown, c, code, modifiers);
    mApp->ProcessMessages();
    return mControl->keys.size() == 1 ? mControl->keys[0] : -1;
  }

  IdeKeysApplication* mApp = nullptr;
  TestWindow* mWindow = nullptr;
  KeyControl* mControl = nullptr;
  kova_settings mSaved;
};

int Font(uint8_t internal) { return fontout(internal); }

TEST_F(APLKeyTranslation, KeysGoThroughTheKeymapOfTheSetting) {
  struct Case {
    bool unified;
    uint8_t c, code;
    uint16_t modifiers;
    int expected;
    const char* what;
  };
  const Case cases[] = {
      {true, 'a', 0, 0, 'a', "unified plain letter"},
      {true, 'a', 0, shiftKey, 'A', "Shift"},
      {true, 'a', 0, rightShiftKey, 'A', "right Shift"},
      {true, 'a', 0, alphaLock, 'A', "Caps Lock"},
      {true, 'a', 0, alphaLock | shiftKey, 'A', "Shift wins over Caps Lock"},
      {true, 'a', 0, optionKey, Font(0x41), "Option"},
      {true, 'a', 0, rightOptionKey, Font(0x41), "right Option"},
      {true, 'a', 0, alphaLock | optionKey, Font(0x41), "Caps Lock with Option gives the Option byte"},
      {true, 'h', 4, optionKey | shiftKey | alphaLock, Font(0xFB), "Option-Shift, Caps Lock ignored"},
      {true, 'a', 0, controlKey, Font(0x41), "Control counts as Option"},
      {true, 'a', 0, rightControlKey | shiftKey, Font(0x00), "Control-Shift is Option-Shift"},
      {true, '1', 18, shiftKey, Font(0x1E), "unified digit row"},
      {false, 'a', 0, 0, 'A', "standard: capitals unshifted"},
      {false, 'a', 0, optionKey, 'a', "standard: small letters with Option"},
      {false, '1', 18, alphaLock, Font(0x31), "Caps Lock byte of a digit"},
      {false, 'y', 16, controlKey, Font(0xF9), "Control-letter is the Option byte"},
      {true, 8, 51, 0, 8, "backspace stays 8"},
      {true, 8, 51, controlKey, Font(0xFF), "Control-backspace through the keymap"},
      {true, 3, 76, 0, Font(0x0D), "keypad Enter through the keymap as Return"},
      {true, 'x', 96, 0, 'x', "key code above 78 unchanged"},
      {true, 'x', 127, optionKey, Font(254), "key code 127"},
  };
  for (const Case& k : cases) {
    settings().unified_keyboard = k.unified;
    EXPECT_EQ(Type(k.c, k.code, k.modifiers), k.expected) << k.what;
  }
}

TEST_F(APLKeyTranslation, WithoutAplKeyboardOnlyKeys127And8And3Change) {
  settings().apl_keyboard = false;
  const uint16_t modifier_sets[] = {0, shiftKey, optionKey, controlKey, alphaLock | optionKey};
  for (uint16_t m : modifier_sets)
    for (int code = 0; code <= 126; ++code) {
      if (code == 48) continue;  // Tab moves the focus before translation
      ASSERT_EQ(translate_apl_key('k', code, m), 'k') << code << " " << m;
      ASSERT_EQ(translate_apl_key(8, code, m), 8) << code;
      ASSERT_EQ(translate_apl_key(3, code, m), 13) << code;
    }
  EXPECT_EQ(Type('k', 127), Font(254));
  EXPECT_EQ(Type(3, 76), 13);
  EXPECT_EQ(Type('a', 0, optionKey), 'a');
}

TEST_F(APLKeyTranslation, EveryCharacterOfTheKeymapHasAKeyThatTypesIt) {
  for (bool unified : {true, false}) {
    settings().unified_keyboard = unified;
    const uint8_t* keymap = unified ? uni_key_map : std_key_map;
    int found = 0;
    for (int code = 1; code < 256; ++code) {
      bool typed = false;
      for (size_t i = 0; i < size_t(keymap_size); ++i) typed = typed || (i % keymap_record_size != keymap_spare && keymap[i] == code);
      std::optional<key_stroke> k = key_for_character(uint8_t(code));
      ASSERT_EQ(k.has_value(), typed) << code;
      if (!k) continue;
      ++found;
      char c = char(fontout(uint8_t(code)));
      EXPECT_EQ(uint8_t(translate_apl_key(c, k->key_code, k->modifiers)), Font(uint8_t(code))) << code;
      if (c != char_Tab) {  // the window takes Tab to move the focus
        EXPECT_EQ(Type(uint8_t(c), uint8_t(k->key_code), k->modifiers), Font(uint8_t(code))) << code;
      }
    }
    EXPECT_GT(found, 150) << unified;
  }
  EXPECT_EQ(key_for_character(0), std::nullopt);
  settings().apl_keyboard = false;
  EXPECT_EQ(key_for_character(0x61), std::nullopt);
}

TEST_F(APLKeyTranslation, AMissingKeymapLeavesKeysAsTyped) {
  std_key_map = nullptr;
  settings().unified_keyboard = false;
  EXPECT_EQ(Type('a', 0, optionKey), 'a');
  settings().unified_keyboard = true;
  EXPECT_EQ(Type('a', 0, optionKey), Font(0x41));
}

TEST_F(APLKeyTranslation, BuiltInKeymapsHaveTheFileLayout) {
  // Unlisted keys have six zero bytes; Return and the space bar type themselves in every state.
  for (int code : {10, 54, 60, 64, 68, 73, 74})
    for (int i = 0; i < keymap_record_size; ++i) {
      EXPECT_EQ(keymap_record(default_apl_kb_table, code)[i], 0) << code;
      EXPECT_EQ(keymap_record(default_uni_kb_table, code)[i], 0) << code;
    }
  for (int i = 0; i < keymap_record_size; ++i) {
    EXPECT_EQ(keymap_record(default_uni_kb_table, 36)[i], 0x0D);
    EXPECT_EQ(keymap_record(default_apl_kb_table, 49)[i], 0x20);
  }
  EXPECT_EQ(keymap_record(default_apl_kb_table, 79), nullptr);
  const uint8_t std78[] = {0x5F, 0x5F, 0x5F, 0x5F, 0x5F, 0x5F}, uni24[] = {0x25, 0x2D, 0x25, 0x2B, 0x1F, 0x00};
  EXPECT_TRUE(std::equal(std78, std78 + 6, keymap_record(default_apl_kb_table, 78)));
  EXPECT_TRUE(std::equal(uni24, uni24 + 6, keymap_record(default_uni_kb_table, 24)));
}

// A keymap file of `size` bytes whose every record types internal `c` in every state.
std::string WriteKeymap(const TempFolder& folder, const std::string& name, size_t size, uint8_t c) {
  std::string path = folder.file(name);
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < size; ++i) out.put(char(c));
  return path;
}

TEST_F(APLKeyTranslation, KeymapFilesAreLoadedWhenWholeAndRefusedWhenShort) {
  TempFolder folder;
  struct Case {
    size_t size;
    bool loaded;
  };
  for (Case k : {Case{474, true}, Case{600, true}, Case{473, false}, Case{0, false}}) {
    settings().std_keymap = WriteKeymap(folder, "s.mkm", k.size, 0x42);
    settings().unified_keymap = WriteKeymap(folder, "u.mkm", k.size, 0x43);
    load_keymaps();
    EXPECT_EQ(std_key_map != default_apl_kb_table, k.loaded) << k.size;
    EXPECT_EQ(uni_key_map != default_uni_kb_table, k.loaded) << k.size;
    settings().unified_keyboard = false;
    EXPECT_EQ(Type('a', 0), k.loaded ? Font(0x42) : Font(0x61)) << k.size;
    settings().unified_keyboard = true;
    EXPECT_EQ(Type('a', 0, optionKey), k.loaded ? Font(0x43) : Font(0x41)) << k.size;
  }
  // A missing file, a folder, and a cleared path all give the built-in tables back.
  for (std::string path : {folder.file("none.mkm"), folder.path().string(), std::string()}) {
    settings().std_keymap = WriteKeymap(folder, "s.mkm", 474, 0x42);
    load_keymaps();
    ASSERT_NE(std_key_map, default_apl_kb_table);
    settings().std_keymap = path;
    load_keymaps();
    EXPECT_EQ(std_key_map, default_apl_kb_table) << path;
  }
}

TEST_F(APLKeyTranslation, FunctionKeysTypeTheirTextsOrOpenThePalette) {
  FakeHost& host = mApp->host;
  host.texts[17] = "⍳";  // Shift-F3
  host.texts[2] = "abc";
  UEventQueue::PostKey(keyDown, char_FunctionKey, vkey_F3, shiftKey);
  UEventQueue::PostKey(keyDown, char_FunctionKey, vkey_F3);
  mApp->ProcessMessages();
  EXPECT_EQ(mApp->functionKeys, (std::vector<int>{2, 2}));
  EXPECT_EQ(host.session_text, "⍳abc");
  EXPECT_TRUE(mControl->keys.empty());

  // The session's key handler may consume characters; other text windows take the text whole.
  host.session_text.clear();
  host.offered.clear();
  host.consumed = 'b';
  EXPECT_TRUE(handle_apl_function_key(2, 0, host));
  EXPECT_EQ(host.offered, "abc");
  EXPECT_EQ(host.session_text, "ac");
  host.form = FakeHost::front::shell_text;
  EXPECT_TRUE(handle_apl_function_key(2, 0, host));
  EXPECT_EQ(host.shell_text, "abc");
  host.form = FakeHost::front::other;
  EXPECT_FALSE(handle_apl_function_key(2, 0, host));
  host.form = FakeHost::front::none;
  EXPECT_FALSE(handle_apl_function_key(2, 0, host));
  host.form = FakeHost::front::session;
  EXPECT_FALSE(handle_apl_function_key(15, shiftKey, host));  // text 30: none
  mApp->functionKeys.clear();
  UEventQueue::PostKey(keyDown, char_FunctionKey, 106);  // F16
  mApp->ProcessMessages();
  EXPECT_TRUE(mApp->functionKeys.empty());

  // F1 with no text opens the palette (menu_key_dozideva 1); with a text it types it.
  EXPECT_TRUE(handle_apl_function_key(0, 0, host));
  EXPECT_EQ(host.palette, 1);
  settings().menu_key_dozideva = 0;
  EXPECT_TRUE(handle_apl_function_key(0, 0, host));
  EXPECT_EQ(host.palette, 1);
  settings().menu_key_dozideva = 1;
  host.texts[0] = "F1";
  host.session_text.clear();
  EXPECT_TRUE(handle_apl_function_key(0, 0, host));
  EXPECT_EQ(host.palette, 1);
  EXPECT_EQ(host.session_text, "F1");
  // Shift-F1 is text 15, not the palette key.
  EXPECT_TRUE(handle_apl_function_key(0, shiftKey, host));
  EXPECT_EQ(host.palette, 1);
}

TEST_F(APLKeyTranslation, KeyboardLayoutFollowsTheSettingWithoutSwitchingTheSystem) {
  keyboard_layout_state layout;
  layout.mSavedKeyboardLayout = 3;
  layout.mSavedKeyboardIcon = 4;
  layout.mCurrentKeyboardLayout = 3;
  layout.mKeyScript = 7;
  settings().apl_keyboard = true;
  layout.KeyboardChanged();
  EXPECT_EQ(layout.mCurrentKeyboardLayout, apl_keyboard_layout_id);
  EXPECT_EQ(layout.mRomanKeyboardLayout, apl_keyboard_layout_id);
  EXPECT_EQ(layout.mRomanKeyboardIcon, apl_keyboard_layout_id);
  EXPECT_EQ(layout.mKeyScript, 0);
  layout.mKeyScript = 7;
  layout.KeyboardChanged();  // already in line: nothing is set
  EXPECT_EQ(layout.mKeyScript, 7);
  settings().apl_keyboard = false;
  layout.KeyboardChanged();
  EXPECT_EQ(layout.mCurrentKeyboardLayout, 3);
  EXPECT_EQ(layout.mRomanKeyboardLayout, 3);
  EXPECT_EQ(layout.mRomanKeyboardIcon, 4);
  EXPECT_EQ(layout.mKeyScript, 0);
}

TEST_F(APLKeyTranslation, CommandKeysAreLookedUpInTheMenusOfTheBar) {
  struct Item {
    const char* text;
    CommandT command;
    uint8_t key;
    bool enabled = true;
  };
  auto add = [](ResIDT id, std::vector<Item> items) {
    auto* m = new LMenu(id, "M" + std::to_string(id));
    for (size_t i = 0; i < items.size(); ++i) {
      m->InsertCommand(items[i].text, items[i].command, int16_t(i));
      m->Item(int16_t(i + 1))->key = items[i].key;
      m->Item(int16_t(i + 1))->enabled = items[i].enabled;
    }
    LMenuBar::sMenuBar->InstallMenu(m, 0);
    return m;
  };
  LMenu* in_bar = add(150, {{"Quitter", 77, 'Q'}, {"Off", 78, 'D', false}, {"Find", 79, 'f'}});
  LMenu* out_of_bar = add(151, {{"Gone", 80, 'G'}});
  ::DeleteMenu(151);

  EventRecord e = KeyEvent('f', 3, cmdKey);
  int32_t choice = -1;
  EXPECT_EQ(app_find_key_command(e, choice), 79);
  EXPECT_EQ(choice, 150 << 16 | 3);
  e = KeyEvent('q', 12, cmdKey);
  EXPECT_EQ(app_find_key_command(e, choice), 10);  // Quit whatever the item says
  EXPECT_EQ(choice, 150 << 16 | 1);
  for (uint8_t c : {uint8_t('d'), uint8_t('g'), uint8_t('z')}) {
    e = KeyEvent(c, 0, cmdKey);
    EXPECT_EQ(app_find_key_command(e, choice), 0) << c;  // disabled, not in the bar, none
    EXPECT_EQ(choice, 0);
  }
  e = KeyEvent('f', 3, 0);
  EXPECT_EQ(app_find_key_command(e, choice), 0);

  // Through the queue: Command-F reaches the target as command 79.
  UEventQueue::PostKey(keyDown, 'f', 3, cmdKey);
  mApp->ProcessMessages();
  EXPECT_EQ(mControl->commands, (std::vector<CommandT>{79}));
  LMenuBar::sMenuBar->RemoveMenu(in_bar);
  LMenuBar::sMenuBar->RemoveMenu(out_of_bar);
  delete in_bar;
  delete out_of_bar;
}

}  // namespace
