// Tab order: numbering, inserting and deleting members, and Tab and Shift-Tab through a
// window's controls and the nested groups of its panels.
#include "control_test_support.h"

namespace {

class TabOrderTest : public ::testing::Test {
 protected:
  void SetUp() override { mWindow = MakeTestWindow(300, 200); }
  void TearDown() override {
    LCommander::SwitchTarget(nullptr);
    delete mWindow;
  }
  // Controls in a row, numbered in subpane order.
  std::vector<TestControl*> Row(int n) {
    std::vector<TestControl*> out;
    for (int i = 0; i < n; ++i) out.push_back(new TestControl(mWindow, 10 + 40 * i, 10, 30, 20));
    mWindow->SetInitialTabOrder();
    return out;
  }
  void Focus(TWinControl* c) {
    LCommander::SwitchTarget(c->GetCommander());
    TComponent::sActiveControl = c;
  }
  TWinControl* Target() { return dynamic_cast<TWinControl*>(LCommander::GetTarget()); }
  TestWindow* mWindow = nullptr;
};

TEST_F(TabOrderTest, TabSkipsADisabledControlBothWays) {
  auto c = Row(3);
  c[1]->Enabled = false;
  Focus(c[0]);
  EXPECT_TRUE(mWindow->HandleTab(TabKey()));
  EXPECT_EQ(Target(), c[2]);
  EXPECT_EQ(TComponent::sActiveControl, c[2]);
  EXPECT_TRUE(mWindow->HandleTab(TabKey(shiftKey)));
  EXPECT_EQ(Target(), c[0]);
  // From the last member Tab wraps to the first.
  Focus(c[2]);
  EXPECT_TRUE(mWindow->HandleTab(TabKey()));
  EXPECT_EQ(Target(), c[0]);
}

TEST_F(TabOrderTest, TabWithCommandOptionOrControlIsNotHandled) {
  auto c = Row(2);
  Focus(c[0]);
  for (uint16_t modifiers : {uint16_t(cmdKey), uint16_t(optionKey), uint16_t(controlKey),
                             uint16_t(cmdKey | shiftKey)}) {
    EXPECT_FALSE(mWindow->HandleTab(TabKey(modifiers))) << modifiers;
    EXPECT_EQ(Target(), c[0]);
  }
  EventRecord notTab = TabKey();
  notTab.message = 'a';
  EXPECT_FALSE(mWindow->HandleTab(notTab));
  // A control that takes Tab itself keeps it.
  c[0]->WantTabs = true;
  EXPECT_FALSE(mWindow->HandleTab(TabKey()));
  EXPECT_EQ(Target(), c[0]);
}

TEST_F(TabOrderTest, AGapInTheNumberingEndsTheSearchAndTabWraps) {
  auto c = Row(3);
  c[2]->mTabOrder = 3;  // orders 0, 1, 3
  EXPECT_EQ(mWindow->FindNextMember(1, true, true), nullptr);
  Focus(c[1]);
  EXPECT_TRUE(mWindow->HandleTab(TabKey()));
  EXPECT_EQ(Target(), c[0]);
}

TEST_F(TabOrderTest, TabLeavesANestedGroupForTheMemberAfterIt) {
  auto* first = new TestControl(mWindow, 10, 10, 30, 20);
  auto* panel = new TestPanel(mWindow, 10, 40, 200, 60);
  auto* inner1 = new TestControl(panel, 5, 5, 30, 20);
  auto* inner2 = new TestControl(panel, 45, 5, 30, 20);
  auto* after = new TestControl(mWindow, 10, 120, 30, 20);
  mWindow->SetInitialTabOrder();
  EXPECT_EQ(panel->mTabOrder, 1);
  EXPECT_EQ(inner1->mTabOrder, 0);
  EXPECT_EQ(inner2->mTabOrder, 1);
  EXPECT_EQ(after->mTabOrder, 2);

  Focus(first);
  mWindow->HandleTab(TabKey());
  EXPECT_EQ(Target(), inner1);  // into the panel
  mWindow->HandleTab(TabKey());
  EXPECT_EQ(Target(), inner2);
  mWindow->HandleTab(TabKey());
  EXPECT_EQ(Target(), after);  // out of it, to the member after the panel
  mWindow->HandleTab(TabKey(shiftKey));
  EXPECT_EQ(Target(), inner2);
  mWindow->HandleTab(TabKey(shiftKey));
  mWindow->HandleTab(TabKey(shiftKey));
  EXPECT_EQ(Target(), first);

  // A panel whose own TabStop is off is passed over.
  panel->TabStop = false;
  mWindow->HandleTab(TabKey());
  EXPECT_EQ(Target(), after);
  EXPECT_EQ(mWindow->FindLatentTabStop(), first->GetCommander());
}

TEST_F(TabOrderTest, EnterAndExitAreRaisedAndAnExitThatMovesTheFocusWins) {
  auto c = Row(3);
  std::vector<std::string> log;
  c[0]->OnExit = [&](TObject*) { log.push_back("exit 0"); };
  c[1]->OnEnter = [&](TObject*) { log.push_back("enter 1"); };
  Focus(c[0]);
  mWindow->HandleTab(TabKey());
  EXPECT_EQ(log, (std::vector<std::string>{"exit 0", "enter 1"}));
  EXPECT_EQ(Target(), c[1]);

  c[1]->OnExit = [&](TObject*) { Focus(c[0]); };
  log.clear();
  EXPECT_TRUE(mWindow->HandleTab(TabKey()));
  EXPECT_EQ(Target(), c[0]);  // nothing more was switched
  EXPECT_TRUE(log.empty());
}

TEST_F(TabOrderTest, TabOrderSettersRenumberTheGroup) {
  auto c = Row(4);
  EXPECT_EQ(c[2]->TabOrder = -5, 0);  // negative counts as 0
  EXPECT_EQ(c[2]->mTabOrder, 0);
  EXPECT_EQ(c[0]->mTabOrder, 1);
  EXPECT_EQ(c[1]->mTabOrder, 2);
  EXPECT_EQ(c[3]->mTabOrder, 3);
  // Past the end: the highest order plus one, no gap.
  EXPECT_EQ(c[0]->TabOrder = 10, 3);
  EXPECT_EQ(c[1]->mTabOrder, 1);
  EXPECT_EQ(c[3]->mTabOrder, 2);
  mWindow->InsertMember(c[3], 10);  // highest of the others is 3
  EXPECT_EQ(c[3]->mTabOrder, 4);
}

TEST_F(TabOrderTest, LeavingAndJoiningAGroupRenumbersIt) {
  // Leaving the window takes the control out of the order; joining puts it at the end.
  auto d = Row(3);
  d[0]->Parent = nullptr;
  EXPECT_EQ(d[0]->mTabOrder, -1);
  EXPECT_EQ(d[1]->mTabOrder, 0);
  EXPECT_EQ(d[2]->mTabOrder, 1);
  EXPECT_EQ(d[0]->TabOrder = 2, 2);  // in no group
  EXPECT_EQ(d[0]->mTabOrder, -1);
  d[0]->Parent = mWindow;
  EXPECT_EQ(d[0]->mTabOrder, 2);
  // A destroyed member leaves the numbering closed.
  delete d[1];
  EXPECT_EQ(d[2]->mTabOrder, 0);
  EXPECT_EQ(d[0]->mTabOrder, 1);
}

TEST_F(TabOrderTest, AParentInsideTheControlItselfIsRefused) {
  auto* first = new TestControl(mWindow, 0, 0, 10, 10);
  auto* outer = new TestPanel(mWindow, 0, 20, 100, 100);
  auto* inner = new TestPanel(outer, 0, 0, 50, 50);
  mWindow->SetInitialTabOrder();
  EXPECT_EQ(outer->Parent = static_cast<LView*>(inner), mWindow);
  EXPECT_EQ(outer->Parent = static_cast<LView*>(outer), mWindow);
  EXPECT_EQ(outer->GetSuperView(), mWindow);
  EXPECT_EQ(inner->GetSuperView(), outer);
  EXPECT_EQ(outer->mTabOrder, 1);
  EXPECT_EQ(first->mTabOrder, 0);
}

TEST_F(TabOrderTest, OnlyShowingEnabledTabStopCommandersAreTargets) {
  auto* panel = new TestPanel(mWindow, 0, 0, 100, 100);
  auto* c = new TestControl(panel, 0, 0, 10, 10);
  EXPECT_TRUE(c->ValidTargetForTab(true));
  panel->Visible = false;
  EXPECT_FALSE(c->ValidTargetForTab(true));
  EXPECT_TRUE(c->ValidTargetForTab(false));
  c->TabStop = false;
  EXPECT_FALSE(c->ValidTargetForTab(false));
  EXPECT_FALSE(panel->ValidTargetForTab(false));  // not a commander
}

}  // namespace
