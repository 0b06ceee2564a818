// The DozidEva symbol palette over a text window of the first shell: where its labels sit
// and where it opens, its keys (moving the selection, consumed, passed on to the text,
// closing), a click typing at the caret, the held press's menu with help, copy and
// show-on-keyboard, the keyboard toggle, and hiding when it loses activation.
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <unistd.h>

#include "edit_window_fixture.h"
#include "ide/editors/function_edit_window.h"
#include "ide/shell/help.h"
#include "ide/shell/shell.h"
#include "ide/tools/dozideva.h"
#include "ide_test_support.h"
#include "platform/clipboard.h"
#include "platform/devices.h"
#include "platform/menu_model.h"
#include "widgets/controls/labels.h"

namespace {

uint32_t HeldTicks() { return ++gTestTicks; }

class MessageRecorder : public TAPLShellWindow {
 public:
  explicit MessageRecorder(WindowKind kind) : TAPLShellWindow(nullptr) { mWindowKind = int32_t(kind); }
  void AcceptMsg(int msg, int arg, void*) override { received.emplace_back(ShellMessage(msg), arg); }
  int Count(ShellMessage m) const {
    int n = 0;
    for (auto& [msg, arg] : received) n += msg == m;
    return n;
  }
  std::vector<std::pair<ShellMessage, int>> received;
};

class DozidEvaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mSavedSettings = kova::settings();
    kova::settings().menu_key_dozideva = 1;
    kova::settings().apl_keyboard = true;
    UScrap::SetStore(&mClipboard);
    UEventQueue::sKeyModifiers = 0;
    shell_services().showKeymapWindow = [this](APLShell* shell) { mKeymapShown.push_back(shell); };
    mSavedFirst = first_apl_shell;
    first_apl_shell = nullptr;
    mFirst = std::make_unique<APLShell>(nullptr);
    mSecond = std::make_unique<APLShell>(nullptr);
    mFirst->LinkIntoChain();
    mSecond->LinkIntoChain();
    mFirstAll = Recorder(*mFirst, WindowKind::Session);
    mFirstKeyboard = Recorder(*mFirst, WindowKind::Keyboard);
    mSecondAll = Recorder(*mSecond, WindowKind::Session);
    mSecondKeyboard = Recorder(*mSecond, WindowKind::Keyboard);
    mOwner = new TAPLShellText(nullptr, kTextWindowID);
    mOwnerGeneration = mOwner->GetGeneration();
    mFirst->AddWindowToShell(mOwner);
    RegisterDozidEva();
  }
  void TearDown() override {
    if (APLDozidEva) {
      APLDozidEva->Hide();
      APLDozidEva->SetSelected(0);
    }
    SetPopUpChooser(nullptr);
    SetTickSource(TestTicks);
    UEventQueue::sButtonDown = false;
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    if (TForm::FormIsLive(mOwnerGeneration)) {
      mFirst->DeleteWindowFromShell(mOwner);
      delete mOwner;
    }
    for (auto* w : mRecorders) {
      if (w->mShell) w->mShell->DeleteWindowFromShell(w);
      delete w;
    }
    mSecond.reset();
    mFirst.reset();
    first_apl_shell = mSavedFirst;
    UScrap::SetStore(nullptr);
    kova::settings() = mSavedSettings;
  }
  MessageRecorder* Recorder(APLShell& shell, WindowKind kind) {
    auto* w = new MessageRecorder(kind);
    shell.AddWindowToShell(w);
    mRecorders.push_back(w);
    return w;
  }
  // The owner holds `text` with the caret at `caret`, and the DozidEva key opens the
  // palette over it.
  TAPLDozidEva* OpenOver(const std::string& text, int caret) {
    mOwner->Show();
    mOwner->Select();
    IdeApp()->ProcessMessages();
    mOwner->Contents->SetTextBuf(const_cast<char*>(text.c_str()));
    mOwner->Contents->SelStart = caret;
    mOwner->Contents->SelLength = 0;
    mOwner->AcceptMsg(int(ShellMessage::PaletteKey), 0, nullptr);
    IdeApp()->ProcessMessages();
    return APLDozidEva;
  }
  static Point CentreOf(TAPLDozidEva* p, int index) {
    TLabel* l = p->mLabels[size_t(index)];
    return GlobalOf(p, l->Left + TAPLDozidEva::kLabelSize / 2, l->Top + TAPLDozidEva::kLabelSize / 2);
  }
  static std::string Symbol(int index) { return std::string(1, char(kova::fontout(uint8_t(kova::QsymTab[size_t(index)].code)))); }
  // The mouse goes down on a label and is held while the clock runs; the menu shown is
  // recorded (caption → enabled) and `choice` chosen from it.
  void HoldOn(TAPLDozidEva* p, int index, const std::string& choice, uint16_t modifiers = 0,
              TickSource ticks = HeldTicks) {
    SetPopUpChooser([this, choice](const LMenu& menu) {
      ++mMenus;
      mShown.clear();
      for (int16_t i = 1; i <= menu.CountItems(); ++i) mShown[menu.Item(i)->text] = menu.Item(i)->enabled;
      UEventQueue::sButtonDown = false;
      for (auto& [text, on] : mShown)
        if (text.rfind(choice, 0) == 0 && !choice.empty()) return text;
      return std::string();
    });
    TestApplication* app = IdeApp();  // which sets the standing clock
    gTestTicks += 600;
    SetTickSource(ticks);
    UEventQueue::PostMouseDown(CentreOf(p, index), modifiers);
    app->ProcessMessages();
    SetTickSource(TestTicks);
    UEventQueue::sButtonDown = false;
    UEventQueue::sKeyModifiers = 0;
  }

  LMemoryClipboard mClipboard;
  RecordedServices mServices;
  kova::kova_settings mSavedSettings;
  APLShell* mSavedFirst = nullptr;
  std::unique_ptr<APLShell> mFirst, mSecond;
  std::vector<MessageRecorder*> mRecorders;
  MessageRecorder *mFirstAll = nullptr, *mFirstKeyboard = nullptr, *mSecondAll = nullptr, *mSecondKeyboard = nullptr;
  TAPLShellText* mOwner = nullptr;
  uint64_t mOwnerGeneration = 0;
  std::vector<APLShell*> mKeymapShown;
  std::map<std::string, bool> mShown;
  int mMenus = 0;
};

TEST_F(DozidEvaTest, EightyOneLabelsInNineColumnsShowTheSymbolsWithTheSelectionMagenta) {
  TAPLDozidEva* p = OpenOver("", 0);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->GetQtWindowFlags() & Qt::NoDropShadowWindowHint);
  std::set<uint32_t> codes;
  for (int i = 0; i < kova::palette_symbol_count; ++i) {
    TLabel* l = p->mLabels[size_t(i)];
    const int r = i / 9, k = i % 9;
    EXPECT_EQ(int(l->Left), 7 + 20 * k) << i;
    EXPECT_EQ(int(l->Top), 3 + 20 * r) << i;
    EXPECT_EQ(int(l->Width), 20) << i;
    EXPECT_EQ(int(l->Height), 20) << i;
    EXPECT_EQ(std::string(l->Caption.c_str()), Symbol(i)) << i;
    EXPECT_EQ(std::string(l->Hint.c_str()), kova::QsymTab[size_t(i)].hint) << i;
    EXPECT_EQ(l->Font->Color, TColor(i == 0 ? 0xFF00FF : 0)) << i;
    codes.insert(kova::QsymTab[size_t(i)].code);
  }
  EXPECT_EQ(codes.size(), 81u);  // no symbol twice
  // The labels fill the palette with their margins.
  EXPECT_EQ(int(p->ClientWidth), 7 + 9 * 20 + 7);
  EXPECT_EQ(int(p->ClientHeight), 3 + 9 * 20 + 3);
}

TEST_F(DozidEvaTest, OpensBelowTheCaretsLineOrAboveItNearTheScreensBottomAndKeepsClearOfTheRightEdge) {
  TAPLDozidEva* p = OpenOver("abc", 1);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->IsVisible());
  EXPECT_EQ(p->GetOwnerForm(), mOwner);
  const TPoint caret = mOwner->Contents->ClientToScreen(mOwner->Contents->PointFromChar(1));
  const int lineHeight = int(mOwner->Contents->Font->Height);
  EXPECT_EQ(int(p->Top), caret.y + lineHeight + 10);
  EXPECT_EQ(int(p->Left), caret.x);
  // The owner keeps showing its caret while the palette has the keys.
  EXPECT_TRUE(mOwner->Contents->mShowCaretWhenInactive);

  const Rect screen = GetMainDeviceRect();
  const int sw = screen.right - screen.left, sh = screen.bottom - screen.top;
  const int w = p->Width, h = p->Height;
  struct Case {
    int x, y, lineHeight;
    int top, left;
  } cases[] = {
      {100, 100, 12, 122, 100},                          // room below
      {100, sh - h - 50, 12, sh - h - 28, 100},           // just room: 20 clear of the bottom and more
      {100, sh - h - 41, 12, sh - h - 41 - h - 10, 100},  // too near the bottom: above the caret
      {sw - w - 21, 100, 12, 122, sw - w - 21},           // just room on the right
      {sw - w - 20, 100, 12, 122, sw - w - 20},           // too near the right edge
      {sw - 5, 100, 12, 122, sw - w - 20},
  };
  for (const Case& c : cases) {
    p->PopUp(mOwner, mOwner->Contents, TPoint{c.x, c.y}, c.lineHeight);
    EXPECT_EQ(int(p->Top), c.top) << c.x << "," << c.y;
    EXPECT_EQ(int(p->Left), c.left) << c.x << "," << c.y;
  }
}

TEST_F(DozidEvaTest, TheKeyOpensNothingWithoutTheSettingOrOverAnInactiveWindow) {
  kova::settings().menu_key_dozideva = 0;
  TAPLDozidEva* p = OpenOver("abc", 1);
  EXPECT_TRUE(p == nullptr || !p->IsVisible());
  kova::settings().menu_key_dozideva = 1;
  auto* other = new TAPLShellText(nullptr, kTextWindowID);
  other->Show();
  other->Select();
  IdeApp()->ProcessMessages();
  mOwner->AcceptMsg(int(ShellMessage::PaletteKey), 0, nullptr);  // the owner is not active now
  EXPECT_TRUE(APLDozidEva == nullptr || !APLDozidEva->IsVisible());
  delete other;
}

TEST_F(DozidEvaTest, ArrowsAndPageKeysMoveTheSelectionWrappingInTheirRowOrColumn) {
  TAPLDozidEva* p = OpenOver("", 0);
  ASSERT_NE(p, nullptr);
  struct Case {
    int from;
    uint8_t key, code;
    int to;
  } cases[] = {
      {0, char_RightArrow, vkey_RightArrow, 1},  {8, char_RightArrow, vkey_RightArrow, 0},
      {17, char_RightArrow, vkey_RightArrow, 9}, {9, char_LeftArrow, vkey_LeftArrow, 17},
      {40, char_LeftArrow, vkey_LeftArrow, 39},  {3, char_UpArrow, vkey_UpArrow, 75},
      {40, char_UpArrow, vkey_UpArrow, 31},      {76, char_DownArrow, vkey_DownArrow, 4},
      {40, char_DownArrow, vkey_DownArrow, 49},  {40, char_Home, vkey_Home, 4},
      {40, char_PageUp, vkey_PageUp, 4},         {40, char_End, vkey_End, 76},
      {40, char_PageDown, vkey_PageDown, 76},
  };
  for (const Case& c : cases) {
    p->SetSelected(c.from);
    PostKeyCode(c.key, c.code);
    EXPECT_EQ(p->GetSelected(), c.to) << c.from << " key " << int(c.key);
    EXPECT_EQ(p->mLabels[size_t(c.to)]->Font->Color, TColor(0xFF00FF));
    if (c.to != c.from) {
      EXPECT_EQ(p->mLabels[size_t(c.from)]->Font->Color, TColor(0));
    }
  }
  EXPECT_TRUE(p->IsVisible());
  EXPECT_EQ(TextOf(mOwner->Contents), "");
}

TEST_F(DozidEvaTest, KeysAreConsumedPassedOnToTheTextOrCloseThePalette) {
  TAPLDozidEva* p = OpenOver("abc", 2);
  ASSERT_NE(p, nullptr);
  p->SetSelected(2);
  // A letter is consumed; Backspace and forward delete reach the text, the palette stays.
  PostKeyCode('x', 7);
  EXPECT_EQ(TextOf(mOwner->Contents), "abc");
  PostKeyCode(char_Backspace, vkey_Backspace);
  EXPECT_EQ(TextOf(mOwner->Contents), "ac");
  PostKeyCode(char_FwdDelete, vkey_FwdDelete);
  EXPECT_EQ(TextOf(mOwner->Contents), "a");
  EXPECT_TRUE(p->IsVisible());
  // Shift-Left reaches the text as a plain Left; the selection stays.
  PostKeyCode(char_LeftArrow, vkey_LeftArrow, shiftKey);
  EXPECT_EQ(int(mOwner->Contents->SelStart), 0);
  EXPECT_EQ(int(mOwner->Contents->SelLength), 0);
  EXPECT_EQ(p->GetSelected(), 2);
  // Command-Return types the symbol without telling the shell.
  PostKeyCode(char_Return, vkey_Return, cmdKey);
  EXPECT_EQ(TextOf(mOwner->Contents), Symbol(2) + "a");
  EXPECT_TRUE(p->IsVisible());
  EXPECT_EQ(mFirstAll->Count(ShellMessage::PaletteSymbol), 0);
  EXPECT_EQ(mFirstAll->Count(ShellMessage::PaletteClosed), 0);

  // Escape closes: the first shell hears 109, the owner has the focus and stops showing
  // its caret while inactive.
  PostKeyCode(char_Escape, vkey_Escape);
  EXPECT_FALSE(p->IsVisible());
  EXPECT_EQ(mFirstAll->Count(ShellMessage::PaletteClosed), 1);
  EXPECT_EQ(mSecondAll->Count(ShellMessage::PaletteClosed), 0);
  EXPECT_TRUE(mOwner->IsActive());
  EXPECT_FALSE(mOwner->Contents->mShowCaretWhenInactive);

  // Return reaches the text, then closes; so does another Command key.
  p = OpenOver("ab", 2);
  PostKeyCode(char_Return, vkey_Return);
  EXPECT_EQ(TextOf(mOwner->Contents), "ab\r");
  EXPECT_FALSE(p->IsVisible());
  p = OpenOver("ab", 2);
  PostKeyCode('k', 40, cmdKey);
  EXPECT_FALSE(p->IsVisible());
  EXPECT_EQ(TextOf(mOwner->Contents), "ab");
}

TEST_F(DozidEvaTest, AClickTypesAtTheCaretReplacingTheSelectionAndThePaletteStays) {
  TAPLDozidEva* p = OpenOver("abcd", 1);
  ASSERT_NE(p, nullptr);
  mOwner->Contents->SelLength = 2;
  const Point at = CentreOf(p, 20);
  gTestTicks += 600;
  UEventQueue::PostMouseDown(at);
  UEventQueue::PostMouseUp(at);
  IdeApp()->ProcessMessages();
  EXPECT_EQ(TextOf(mOwner->Contents), "a" + Symbol(20) + "d");
  EXPECT_EQ(p->GetSelected(), 20);
  EXPECT_TRUE(p->IsVisible());
  EXPECT_EQ(mFirstAll->Count(ShellMessage::PaletteSymbol), 1);
  EXPECT_EQ(mSecondAll->Count(ShellMessage::PaletteSymbol), 0);
  EXPECT_EQ(mMenus, 0);
  // The next click types after it.
  ClickAt(p, p->mLabels[21]->Left + 5, p->mLabels[21]->Top + 5);
  EXPECT_EQ(TextOf(mOwner->Contents), "a" + Symbol(20) + Symbol(21) + "d");

  // An owner that went away is never typed into, and the first key hides the palette.
  mFirst->DeleteWindowFromShell(mOwner);
  delete mOwner;
  ClickAt(p, p->mLabels[3]->Left + 5, p->mLabels[3]->Top + 5);
  EXPECT_EQ(p->GetSelected(), 3);
  PostKeyCode(char_RightArrow, vkey_RightArrow);
  EXPECT_FALSE(p->IsVisible());
  EXPECT_EQ(p->GetSelected(), 3);
}

TEST_F(DozidEvaTest, HoldingTheButtonOpensTheMenuWhoseHelpIsDisabledForSymbolsWithoutATopic) {
  TAPLDozidEva* p = OpenOver("", 0);
  ASSERT_NE(p, nullptr);
  const uint32_t before = gTestTicks + 600;
  HoldOn(p, 43, "");  // Omega
  ASSERT_EQ(mMenus, 1);
  EXPECT_GT(gTestTicks - before, 19u);
  EXPECT_EQ(p->GetSelected(), 43);
  EXPECT_EQ(mShown, (std::map<std::string, bool>{{"Help on symbol\xC9", false},
                                                 {"Copy symbol to clipboard", true},
                                                 {"Show symbol on keyboard..", true}}));
  EXPECT_FALSE(p->MenuShowing());
  EXPECT_TRUE(p->IsVisible());
  EXPECT_EQ(TextOf(mOwner->Contents), "");  // a menu press types nothing

  // Control opens it at once, the clock standing still; with the APL keyboard off the
  // third entry says why not.
  kova::settings().apl_keyboard = false;
  HoldOn(p, 0, "", controlKey, TestTicks);
  EXPECT_EQ(mMenus, 2);
  EXPECT_EQ(mShown, (std::map<std::string, bool>{{"Help on symbol\xC9", true},
                                                 {"Copy symbol to clipboard", true},
                                                 {"Can't show key for symbol (non-APL keyboard selected)", false}}));
}

TEST_F(DozidEvaTest, TheMenuCopiesBothFlavoursOpensHelpAndShowsTheKeyOnTheFirstShellsKeyboard) {
  TAPLDozidEva* p = OpenOver("", 0);
  ASSERT_NE(p, nullptr);
  mClipboard.Put(FourCC("styl"), {1, 2});
  HoldOn(p, 24, "Copy");  // ≡, internal 0xA7
  std::vector<uint8_t> text, unicode;
  ASSERT_TRUE(mClipboard.Get(ResType_Text, text));
  ASSERT_TRUE(mClipboard.Get(ResType_UnicodeText, unicode));
  EXPECT_EQ(text, std::vector<uint8_t>{kova::fontout(0xA7)});
  ASSERT_EQ(unicode.size(), 2u);
  EXPECT_EQ(uint16_t(unicode[0] | unicode[1] << 8), 0x2261);
  EXPECT_FALSE(mClipboard.Has(FourCC("styl")));  // the clipboard was cleared first

  // Help on a symbol with a topic opens its page; the Help key on one without does nothing.
  char name[] = "/tmp/kova_dozideva_XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::string folder = name;
  auto savedFolder = help_folder_source();
  auto savedLauncher = help_url_launcher();
  std::vector<std::string> opened;
  help_folder_source() = [folder] { return folder; };
  help_url_launcher() = [&opened](const std::string& url) {
    opened.push_back(url);
    return true;
  };
  HelpObj = new APLHelp;
  std::ofstream(APLHelp::PagePath("ch_020_020_010")) << "<html></html>";
  HoldOn(p, 0, "Help");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("ch_020_020_010"), std::string::npos);
  p->SetSelected(44);  // I-beam
  PostKeyCode(char_Help, vkey_Help);
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_TRUE(p->IsVisible());
  delete HelpObj;
  HelpObj = nullptr;
  help_folder_source() = savedFolder;
  help_url_launcher() = savedLauncher;
  std::filesystem::remove_all(folder);

  // Show on keyboard: the first shell's keyboard window comes up and is told the symbol.
  HoldOn(p, 36, "Show symbol");  // ⍳
  EXPECT_EQ(mKeymapShown, std::vector<APLShell*>{mFirst.get()});
  EXPECT_EQ(mFirstKeyboard->received,
            (std::vector<std::pair<ShellMessage, int>>{{ShellMessage::ShowKey, kova::fontout(0x49)}}));
  EXPECT_TRUE(mSecondKeyboard->received.empty());
  EXPECT_EQ(mFirstAll->Count(ShellMessage::ShowKey), 0);
}

TEST_F(DozidEvaTest, TheKeyboardToggleReachesTheFirstShellOnlyAndOtherCommandsClose) {
  TAPLDozidEva* p = OpenOver("", 0);
  ASSERT_NE(p, nullptr);
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  p->FindCommandStatus(13603, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  EXPECT_EQ(name, "Switch to Non-APL Keyboard");
  EXPECT_TRUE(p->ObeyCommand(13603, nullptr));
  EXPECT_EQ(mServices.layouts, std::vector<int>{4});
  EXPECT_EQ(mFirstAll->Count(ShellMessage::KeyboardChanged), 1);
  EXPECT_EQ(mFirstKeyboard->Count(ShellMessage::KeyboardChanged), 1);
  EXPECT_EQ(mSecondAll->Count(ShellMessage::KeyboardChanged), 0);
  EXPECT_EQ(mSecondKeyboard->Count(ShellMessage::KeyboardChanged), 0);
  kova::settings().apl_keyboard = false;
  p->FindCommandStatus(13603, enabled, usesMark, mark, name);
  EXPECT_EQ(name, "Switch to APL Keyboard");
  p->ObeyCommand(13603, nullptr);
  EXPECT_EQ(mServices.layouts, (std::vector<int>{4, 3}));
  EXPECT_TRUE(p->IsVisible());

  // Any other command closes the palette first, then goes on as every form's does.
  IdeApp()->commands.clear();
  p->ObeyCommand(cmd_SelectAll, nullptr);
  EXPECT_FALSE(p->IsVisible());
  EXPECT_EQ(mFirstAll->Count(ShellMessage::PaletteClosed), 1);
  EXPECT_EQ(IdeApp()->commands, std::vector<CommandT>{cmd_SelectAll});
  IdeApp()->commands.clear();
}

TEST_F(DozidEvaTest, LosingActivationHidesThePalette) {
  TAPLDozidEva* p = OpenOver("", 0);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->IsActive());
  mOwner->Select();
  IdeApp()->ProcessMessages();
  EXPECT_FALSE(p->IsVisible());
  EXPECT_EQ(mFirstAll->Count(ShellMessage::PaletteClosed), 1);
  EXPECT_FALSE(mOwner->Contents->mShowCaretWhenInactive);
  // The selection survives hiding.
  p->SetSelected(30);
  p = OpenOver("", 0);
  EXPECT_EQ(p->GetSelected(), 30);
}

// The application as kova-ide runs it: the function key the setting names opens the
// palette over the active session, and a symbol clicked goes into the input line.
class DozidEvaSessionTest : public edit_window_fixture<TAPLEditWindowBase> {
 protected:
  DozidEvaSessionTest() : edit_window_fixture(RegisterDozidEva) {}
  void TearDown() override {
    if (APLDozidEva) APLDozidEva->Hide();
    edit_window_fixture::TearDown();
  }
  void Key(uint8_t charCode, uint8_t keyCode) {
    UEventQueue::PostKey(keyDown, charCode, keyCode);
    app.ProcessMessages();
  }
};

TEST_F(DozidEvaSessionTest, TheNamedFunctionKeyOpensItOverTheSessionAndAClickTypesIntoTheInputLine) {
  TAPLSessionWin* session = app.SessionWindow();
  session->Show();
  session->Select();
  app.ProcessMessages();
  kova::settings().menu_key_dozideva = 2;
  Key(char_FunctionKey, vkey_F1);
  EXPECT_TRUE(APLDozidEva == nullptr || !APLDozidEva->IsVisible());
  Key(char_FunctionKey, vkey_F2);
  ASSERT_NE(APLDozidEva, nullptr);
  ASSERT_TRUE(APLDozidEva->IsVisible());
  EXPECT_EQ(APLDozidEva->GetOwnerForm(), session);

  TLabel* iota = APLDozidEva->mLabels[36];
  const Point at = GlobalOf(APLDozidEva, iota->Left + 10, iota->Top + 10);
  gTestTicks += 600;
  UEventQueue::PostMouseDown(at);
  UEventQueue::PostMouseUp(at);
  app.ProcessMessages();
  EXPECT_TRUE(APLDozidEva->IsVisible());
  Key(char_Escape, vkey_Escape);
  EXPECT_FALSE(APLDozidEva->IsVisible());
  TypeLine(app, "3");
  ASSERT_TRUE(PumpToPrompt(app));
  const std::vector<std::string> lines = SessionLines(app);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "      ⍳3");
  EXPECT_EQ(lines[lines.size() - 2], "1 2 3");
}

}  // namespace
