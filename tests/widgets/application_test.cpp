// The application object: the keys that press a form's buttons, command keys, function
// keys, the menu bar drawn after a switch of forms, modal forms and clicks elsewhere, and
// what ProcessMessages does with events and exceptions.
#include <new>

#include "form_test_support.h"
#include "widgets/text/rich_edit.h"
#include "widgets/controls/screen.h"

namespace {

// A focusable control that records the keys that reach it and may throw on one.
class KeyControl : public TestControl {
 public:
  using TestControl::TestControl;
  bool HandleKeyPress(EventRecord const& e) override {
    keys.push_back(e.CharCode());
    if (thrower) thrower();
    return true;
  }
  std::vector<uint8_t> keys;
  std::function<void()> thrower;
};

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mApp->commands.clear();
    mApp->functionKeys.clear();
    mApp->caught.clear();
    mApp->hilitedAtCommand.clear();
    mApp->disabled.clear();
    mForm = new TForm(nullptr);
    // The controls report commands to the form, as those of a layout do.
    LCommander* savedDefault = LCommander::GetDefaultCommander();
    LCommander::SetDefaultCommander(mForm);
    mOK = new TestButton(mForm, 10, 10);
    mCancel = new TestButton(mForm, 80, 10);
    mEdit = new KeyControl(mForm, 10, 40, 100, 20);
    mForm->SetInitialTabOrder();
    mForm->SetDefaultButton(mOK);
    mForm->SetCancelButton(mCancel);
    LCommander::SetDefaultCommander(savedDefault);
    mForm->Show();
    mApp->ProcessMessages();  // what the window manager asks on showing is done with
    Focus(mEdit);
  }
  void TearDown() override {
    mApp->disabled.clear();
    SetMenuBarChooser(nullptr);
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    if (TForm::FormIsLive(mGeneration())) delete mForm;
  }
  uint64_t mGeneration() { return mFormGeneration ? mFormGeneration : (mFormGeneration = mForm->GetGeneration()); }
  void Focus(TWinControl* c) {
    LCommander::SwitchTarget(c->GetCommander());
    TComponent::SetActiveControl(c);
  }
  void Key(uint8_t c, uint8_t code = 0, uint16_t modifiers = 0) {
    mApp->DispatchEvent(KeyEvent(c, code, modifiers));
  }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  uint64_t mFormGeneration = 0;
  TestButton* mOK = nullptr;
  TestButton* mCancel = nullptr;
  KeyControl* mEdit = nullptr;
};

TEST_F(ApplicationTest, ReturnPressesTheDefaultButtonOnceUnlessTheControlWantsReturns) {
  mGeneration();
  Key(char_Return, vkey_Return);
  EXPECT_EQ(mOK->clicks, 1);
  EXPECT_EQ(mOK->flashes, 1);
  EXPECT_EQ(TComponent::GetActiveControl(), static_cast<TComponent*>(mOK));
  EXPECT_TRUE(mEdit->keys.empty());

  Focus(mEdit);
  Key(char_Enter, vkey_KeypadEnter);
  EXPECT_EQ(mOK->clicks, 2);

  Focus(mEdit);
  mEdit->WantReturns = true;
  Key(char_Return, vkey_Return);
  EXPECT_EQ(mOK->clicks, 2);
  EXPECT_EQ(mEdit->keys, (std::vector<uint8_t>{char_Return}));

  // A disabled default button swallows the key.
  mEdit->WantReturns = false;
  mEdit->keys.clear();
  mOK->Enabled = false;
  Key(char_Return, vkey_Return);
  EXPECT_EQ(mOK->clicks, 2);
  EXPECT_TRUE(mEdit->keys.empty());
}

TEST_F(ApplicationTest, AnExitHandlerThatMovesTheFocusConsumesTheKey) {
  mGeneration();
  mEdit->OnExit = [&](TObject*) { TComponent::SetActiveControl(mEdit); };
  Key(char_Return, vkey_Return);
  EXPECT_EQ(mOK->clicks, 0);
  EXPECT_TRUE(mEdit->keys.empty());
}

TEST_F(ApplicationTest, EscapeAndCmdPeriodPressCancel) {
  mGeneration();
  Key(char_Escape, vkey_Escape);
  EXPECT_EQ(mCancel->clicks, 1);
  Focus(mEdit);
  Key('.', 47, cmdKey);
  EXPECT_EQ(mCancel->clicks, 2);
  EXPECT_EQ(mOK->clicks, 0);
  EXPECT_TRUE(mApp->commands.empty());
}

TEST_F(ApplicationTest, CommandKeysWithoutItemsGiveQuitAndContextHelp) {
  mGeneration();
  ASSERT_NE(LMenuBar::sMenuBar, nullptr);
  for (uint8_t c : {'q', 'Q', 'i', 'I'}) Key(c, 0, cmdKey);
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{10, 10, 13202, 13202}));
  // A command key of the menu bar gives its item's command; another key goes on as a key.
  mApp->commands.clear();
  Key('p', 0, cmdKey);
  Key('z', 0, cmdKey);
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{200}));
  EXPECT_EQ(mEdit->keys, (std::vector<uint8_t>{'z'}));
}

TEST_F(ApplicationTest, CommandsFromKeysAndTheMenuBarRunWithTheirTitleHighlightedAfterAMenuUpdate) {
  mGeneration();
  ASSERT_NE(LMenuBar::sMenuBar, nullptr);
  // A command key: the menus are updated first, the File menu's title (128) is highlighted
  // while Print runs and taken off afterwards.
  int updates = mApp->menuUpdates;
  Key('p', 0, cmdKey);
  EXPECT_EQ(mApp->menuUpdates, updates + 1);
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{200}));
  EXPECT_EQ(mApp->hilitedAtCommand, (std::vector<ResIDT>{128}));
  EXPECT_EQ(GetHilitedMenu(), 0);
  // The same through the menu bar.
  mApp->commands.clear();
  mApp->hilitedAtCommand.clear();
  SetMenuBarChooser([](LMenu const& menu) { return menu.GetMenuID() == 128 ? std::string("Print") : std::string(); });
  updates = mApp->menuUpdates;
  EventRecord click;
  click.what = mouseDown;
  mApp->ClickMenuBar(click);
  EXPECT_EQ(mApp->menuUpdates, updates + 1);
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{200}));
  EXPECT_EQ(mApp->hilitedAtCommand, (std::vector<ResIDT>{128}));
  EXPECT_EQ(GetHilitedMenu(), 0);
  // The update takes the target's status: a command it disables has no key and no click.
  mApp->commands.clear();
  mApp->disabled = {200};
  Key('p', 0, cmdKey);
  mApp->ClickMenuBar(click);
  EXPECT_TRUE(mApp->commands.empty());
  EXPECT_EQ(mEdit->keys, (std::vector<uint8_t>{'p'}));
  EXPECT_EQ(GetHilitedMenu(), 0);
  mApp->disabled.clear();
  Key('z', 0, cmdKey);  // the next update enables it again
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{}));
  Key('p', 0, cmdKey);
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{200}));
}

TEST_F(ApplicationTest, ATabForARichEditMovesTheFocusUnlessItWantsTabs) {
  mGeneration();
  auto* rich = new TRichEdit(mForm);
  rich->Parent = static_cast<LView*>(mForm);
  rich->Top = 70;
  rich->TabStop = true;
  mForm->SetInitialTabOrder();
  Focus(rich);
  Key(char_Tab, 48);
  EXPECT_NE(LCommander::GetTarget(), static_cast<LCommander*>(rich));
  EXPECT_EQ(rich->mTextLength, 0);
  // A rich edit that wants tabs types it, as the text view does with every Tab it gets.
  rich->WantTabs = true;
  Focus(rich);
  Key(char_Tab, 48);
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(rich));
  EXPECT_EQ(std::string(rich->GetProperty_Text().c_str()), "\t");
}

TEST_F(ApplicationTest, FunctionKeysReachHandleFunctionKeyByNumber) {
  mGeneration();
  Key(char_FunctionKey, vkey_F5);
  Key(char_FunctionKey, vkey_F1);
  Key(char_FunctionKey, vkey_F15);
  EXPECT_EQ(mApp->functionKeys, (std::vector<int>{4, 0, 14}));
  EXPECT_TRUE(mEdit->keys.empty());

  AnsiString text;
  mApp->SetFunctionKeyText(4, true, "shifted");
  mApp->SetFunctionKeyText(15, false, "ignored");
  mApp->GetFunctionKeyText(4, false, text);
  EXPECT_EQ(std::string(text.c_str()), "");
  mApp->GetFunctionKeyText(4, true, text);
  EXPECT_EQ(std::string(text.c_str()), "shifted");
  mApp->GetFunctionKeyText(-1, true, text);
  EXPECT_EQ(std::string(text.c_str()), "shifted");
}

TEST_F(ApplicationTest, SwitchingFormsDrawsTheMenuBarOnceTwelveToTwentyTicksLater) {
  mGeneration();
  TMainMenu barA(nullptr), barB(nullptr);
  auto* a = new TForm(nullptr);
  auto* b = new TForm(nullptr);
  a->Menu = &barA;
  b->Menu = &barB;
  a->Show();
  b->Show();
  mApp->ProcessMessages();
  a->Select();
  b->Select();
  uint32_t drawn = DrawMenuBarCount();
  EXPECT_TRUE(mApp->MenuBarRedrawPending());
  gTestTicks += 12;
  mApp->ProcessMessages();
  EXPECT_EQ(DrawMenuBarCount(), drawn);  // not more than 12 yet
  gTestTicks += 1;
  mApp->ProcessMessages();
  EXPECT_EQ(DrawMenuBarCount(), drawn + 1);
  gTestTicks += 30;
  mApp->ProcessMessages();
  EXPECT_EQ(DrawMenuBarCount(), drawn + 1);
  EXPECT_EQ(LMenuBar::sMenuBar, barB.GetLMenuBarObject());

  // Idle time draws it once more than 20 ticks have passed.
  a->Select();
  drawn = DrawMenuBarCount();
  EventRecord idle;
  gTestTicks += 20;
  mApp->IdleTime(idle);
  EXPECT_EQ(DrawMenuBarCount(), drawn);
  gTestTicks += 1;
  mApp->IdleTime(idle);
  EXPECT_EQ(DrawMenuBarCount(), drawn + 1);

  // A form without a bar gets the default bar at once.
  drawn = DrawMenuBarCount();
  mForm->Select();
  EXPECT_EQ(DrawMenuBarCount(), drawn + 1);
  EXPECT_EQ(LMenuBar::sMenuBar, mApp->GetDefaultMenuBar());
  EXPECT_FALSE(mApp->MenuBarRedrawPending());
  delete a;
  delete b;
}

TEST_F(ApplicationTest, AModalFormIgnoresClicksInOtherWindows) {
  mGeneration();
  auto* under = new ClickPane(mForm, nullptr);
  auto* dialog = new TForm(nullptr);
  dialog->MoveWindowTo(600, 400);
  auto* inDialog = new ClickPane(dialog, nullptr);
  TestIdler idler([&](int pass) {
    if (pass == 1) {
      UEventQueue::PostMouseDown(GlobalOf(mForm, 20, 20));
      UEventQueue::PostMouseUp(GlobalOf(mForm, 20, 20));
      UEventQueue::PostMouseDown(GlobalOf(dialog, 20, 20));
      UEventQueue::PostMouseUp(GlobalOf(dialog, 20, 20));
    }
    if (pass == 3) dialog->ModalResult = 1;
  });
  EXPECT_EQ(dialog->ShowModal(), 1);
  EXPECT_EQ(under->clicks, 0);
  EXPECT_EQ(inDialog->clicks, 1);
  delete dialog;
}

TEST_F(ApplicationTest, ProcessMessagesHandsEveryExceptionToTheCatchers) {
  mGeneration();
  struct Odd {};
  std::vector<std::function<void()>> throwers = {
      [] { throw LException(FourCC("oops")); }, [] { throw std::bad_alloc(); },
      [] { throw Odd{}; }, [] { throw 42L; }};
  for (auto& t : throwers) {
    mEdit->thrower = t;
    UEventQueue::PostKey(keyDown, 'a', 0);
    mApp->ProcessMessages();
  }
  EXPECT_EQ(mApp->caught, (std::vector<long>{long(FourCC("oops")), -108, -1, 42}));
}

TEST_F(ApplicationTest, ProcessMessagesReturnsAfterAHundredEvents) {
  mGeneration();
  for (int i = 0; i < 150; ++i) UEventQueue::PostKey(keyDown, 'a', 0);
  mApp->ProcessMessages();
  EXPECT_EQ(mEdit->keys.size(), 100u);
  EXPECT_EQ(UEventQueue::Count(), 50u);
}

TEST_F(ApplicationTest, KeyDownHandlersRunFirstAndKeyUpOnlyRaisesItsEvent) {
  mGeneration();
  std::vector<std::string> seen;
  mEdit->OnKeyDown = [&](TObject*, unsigned short& key, TShiftState) {
    seen.push_back("down" + std::to_string(key));
    if (key == 7) key = 8;  // the handler may change the key code
  };
  mEdit->OnKeyUp = [&](TObject*, unsigned short&, TShiftState) { seen.push_back("up"); };
  mEdit->OnKeyPress = [&](TObject*, char& c) {
    seen.push_back(std::string("press") + c);
    if (c == 'x') c = 0;  // swallowed
  };
  mApp->DispatchEvent(KeyEvent('a', 7));
  EventRecord repeat = KeyEvent('x', 0);
  repeat.what = autoKey;
  mApp->DispatchEvent(repeat);
  EventRecord up = KeyEvent('a', 7);
  up.what = keyUp;
  mApp->DispatchEvent(up);
  EXPECT_EQ(seen, (std::vector<std::string>{"down7", "pressa", "down0", "pressx", "up"}));
  EXPECT_EQ(mEdit->keys, (std::vector<uint8_t>{'a'}));
}

TEST_F(ApplicationTest, FrontFormAndFormExists) {
  mGeneration();
  ASSERT_NE(Screen, nullptr);  // made by the application, which owns it
  EXPECT_EQ(static_cast<TComponent*>(Screen->Owner), static_cast<TComponent*>(mApp));
  EXPECT_NE(TScreen::sAdjustCursor, nullptr);
  EXPECT_EQ(mApp->GetFrontForm(), mForm);
  EXPECT_TRUE(mApp->FormExists(mForm));
  EXPECT_FALSE(mApp->FormExists(nullptr));
  mForm->Hide();
  EXPECT_EQ(mApp->GetFrontForm(), nullptr);
}

}  // namespace
