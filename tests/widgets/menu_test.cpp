// Menus: automatic command numbers, menu ids, captions, radio groups across menus, item
// order, hiding and showing menus, submenus, the layer's menu bar and command keys, and
// pop-up menus with a chooser standing in for the user.
#include <algorithm>

#include <QMenu>
#include <QMenuBar>
#include <QWidget>

#include "form_test_support.h"

namespace {

// Shared ground for the menu tests. The command and menu id counters are kept for the whole
// program, not per test, so the tests that expect exact first numbers need their place at the top
// of the file.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { TheApp(); }
  // The choosers installed below capture locals of their test by reference, so none may stay
  // installed once the test has returned.
  void TearDown() override { SetPopUpChooser(nullptr); }
  std::string Text(LMenu* m, int16_t i) { return m->Item(i) ? m->Item(i)->text : "<none>"; }
};

// First in the file: the counter starts fresh in this program.
TEST_F(MenuTest, ItemsWithoutACommandGetTenThousandThenTenThousandOne) {
  // A command of 0 asks for an automatic number and any other value is kept. The numbers follow
  // construction order, so a must be declared before b.
  TMenuItem a(nullptr, 0), b(nullptr, 0), c(nullptr, 77);
  EXPECT_EQ(a.GetCommand(), 10000);
  EXPECT_EQ(b.GetCommand(), 10001);
  EXPECT_EQ(c.GetCommand(), 77);
}

TEST_F(MenuTest, MenuIdsStartAt257AndSubmenusAt171AndWrapAfter235) {
  TMainMenu bar(nullptr);
  TMenuItem top(nullptr, 0), item(nullptr, 0), leaf(nullptr, 0);
  bar.AddMenu(&top);
  // The ids 257 and 171 are the first of two separate sequences, one for top-level menus and one
  // for submenus. They hold only while no earlier test has added a menu to a bar.
  EXPECT_EQ(top.GetLMenuObject()->GetMenuID(), 257);
  top.Add(&item);
  item.Add(&leaf);  // item becomes a submenu
  ASSERT_NE(item.GetLMenuObject(), nullptr);
  EXPECT_EQ(item.GetLMenuObject()->GetMenuID(), 171);
  // The parent's item opens the submenu: command key 27, mark = the submenu's id.
  LMenu* topMenu = top.GetLMenuObject();
  // The item keeps its own command after it becomes a submenu, so its position can still be found
  // by that command.
  int16_t at = topMenu->IndexFromCommand(item.GetCommand());
  EXPECT_EQ(GetItemCmd(topMenu, at), kHierarchicalKey);
  EXPECT_EQ(GetItemMark(topMenu, at), 171);
  EXPECT_EQ(CurrentMenuList().hierarchical.size(), 0u);  // the bar is not on show
  EXPECT_EQ(bar.GetMacMenuBarHandle()->hierarchical, (std::vector<ResIDT>{171}));

  // Sets the shared counter just below its limit: the next id is 235, and the one after wraps to
  // 1. With the counter then at 1, the candidate 2 is held by the menu made below, so 3 is handed
  // out.
  TMainMenu::sSubMenuID = 234;
  EXPECT_EQ(TMainMenu::AllocateUniqueMenuID(true), 235);
  EXPECT_EQ(TMainMenu::AllocateUniqueMenuID(true), 1);
  // An id in use is passed over.
  LMenu busy(2, "busy");
  EXPECT_EQ(TMainMenu::AllocateUniqueMenuID(true), 3);
}

// With each id from 1 to 235 taken, the allocator has to give up with an exception rather than go
// round its range again.
TEST_F(MenuTest, MenuIdsThatRunOutFailWithNilP) {
  std::vector<std::unique_ptr<LMenu>> all;
  // Ids that already belong to a menu are left alone, so no id is given twice. The vector keeps
  // the new menus alive, and their ids taken, until the test ends.
  for (int id = 1; id <= 235; ++id)
    if (GetMenuHandle(ResIDT(id)) == nullptr) all.push_back(std::make_unique<LMenu>(ResIDT(id), "x"));
  try {
    TMainMenu::AllocateUniqueMenuID(true);
    FAIL() << "an id in use was handed out";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
}

TEST_F(MenuTest, AmpersandsMarkAcceleratorsAndADoubledOneShowsOne) {
  TMainMenu bar(nullptr);
  TMenuItem top(nullptr, 0), item(nullptr, 0);
  top.Caption = "&File";
  bar.AddMenu(&top);
  EXPECT_EQ(top.GetLMenuObject()->GetTitle(), "File");
  // The doubled ampersand becomes one literal "&", while the single one before "Quit" only marks
  // the accelerator and is dropped. The caption reads back in this reduced form, not as it was
  // assigned.
  item.Caption = "Save && &Quit";
  EXPECT_EQ(std::string(item.Caption.c_str()), "Save & Quit");
  top.Add(&item);
  EXPECT_EQ(Text(top.GetLMenuObject(), 1), "Save & Quit");
  // The temporary string is gone after this statement, so the caption must hold its own copy. Of
  // the 300 characters, 199 are kept.
  item.Caption = std::string(300, 'x').c_str();
  EXPECT_EQ(item.Caption.c_str() == nullptr ? 0 : std::string(item.Caption.c_str()).size(), 199u);
}

TEST_F(MenuTest, CheckingARadioItemUnchecksItsGroupInEveryMenu) {
  TMainMenu bar(nullptr);
  TMenuItem m1(nullptr, 0), m2(nullptr, 0);
  bar.AddMenu(&m1);
  bar.AddMenu(&m2);
  TMenuItem a(nullptr, 0), b(nullptr, 0), c(nullptr, 0), other(nullptr, 0);
  // Group 3 is spread over both menus, a in m1 and b and c in m2, while other sits beside a in m1
  // but belongs to group 2. This tells grouping by index apart from grouping by menu.
  for (TMenuItem* i : {&a, &b, &c}) {
    i->RadioItem = true;
    i->GroupIndex = 3;
  }
  other.RadioItem = true;
  other.GroupIndex = 2;
  m1.Add(&a);
  m1.Add(&other);
  m2.Add(&b);
  m2.Add(&c);
  a.Checked = true;
  other.Checked = true;
  // Checking b in m2 clears a in m1 and leaves other checked, since its group differs.
  b.Checked = true;
  EXPECT_FALSE(a.Checked);
  EXPECT_TRUE(b.Checked);
  EXPECT_TRUE(other.Checked);
  // Choosing c checks it through its group.
  EXPECT_TRUE(bar.ObeyCommand(c.GetCommand(), nullptr));
  EXPECT_TRUE(c.Checked);
  EXPECT_FALSE(b.Checked);
  EXPECT_TRUE(other.Checked);
  // The status shows the bullet, then takes a shown mark away.
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  bar.FindCommandStatus(c.GetCommand(), enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled && usesMark);
  EXPECT_EQ(mark, kMenuItemCheckMark);
  // Checking a clears c through the group. The status of c must then write 0 over the mark left in
  // the variable by the first call, which tells the caller to remove the mark shown.
  a.Checked = true;
  bar.FindCommandStatus(c.GetCommand(), enabled, usesMark, mark, name);
  EXPECT_TRUE(usesMark);
  EXPECT_EQ(mark, 0);
  // A command that belongs to no item in the bar is reported as not handled.
  EXPECT_FALSE(bar.ObeyCommand(424242, nullptr));
}

TEST_F(MenuTest, ItemsAppearInTheOrderAddedWhileTheChildListIsReversed) {
  TMainMenu bar(nullptr);
  TMenuItem top(nullptr, 0), x(nullptr, 0), y(nullptr, 0), z(nullptr, 0);
  bar.AddMenu(&top);
  x.Caption = "X";
  y.Caption = "Y";
  z.Caption = "";
  for (TMenuItem* i : {&x, &y, &z}) top.Add(i);
  LMenu* m = top.GetLMenuObject();
  EXPECT_EQ(Text(m, 1), "X");
  EXPECT_EQ(Text(m, 2), "Y");
  // An item with an empty caption still gets a visible text in the menu.
  EXPECT_EQ(Text(m, 3), "Menu Item");
  // Each new child goes to the head of the list, so it runs z, y, x. MenuIndex follows the menu's
  // order instead and counts from 0: x is 0 and z is 2, while their LMenu positions are 1 and 3.
  EXPECT_EQ(top.GetFirstChild(), &z);
  EXPECT_EQ(z.GetNextItem(), &y);
  EXPECT_EQ(int(x.MenuIndex), 0);
  EXPECT_EQ(int(z.MenuIndex), 2);
  EXPECT_EQ(bar.FindMenuItemFromCommand(y.GetCommand()), &y);
  // A destroyed item leaves its menu.
  {
    TMenuItem gone(nullptr, 0);
    top.Add(&gone);
    EXPECT_EQ(m->CountItems(), 4);
  }
  EXPECT_EQ(m->CountItems(), 3);
}

TEST_F(MenuTest, AHiddenMenuKeepsItsPlaceAndComesBackBeforeTheNextVisibleOne) {
  TMainMenu bar(nullptr);
  TMenuItem a(nullptr, 0), b(nullptr, 0), c(nullptr, 0);
  for (TMenuItem* i : {&a, &b, &c}) bar.AddMenu(i);
  // Reads the bar afresh and returns a copy of its ids, so each comparison sees the state at that
  // moment.
  auto ids = [&] { return bar.GetMacMenuBarHandle()->menus; };
  ResIDT ia = a.GetLMenuObject()->GetMenuID(), ib = b.GetLMenuObject()->GetMenuID(),
         ic = c.GetLMenuObject()->GetMenuID();
  EXPECT_EQ(ids(), (std::vector<ResIDT>{ia, ib, ic}));
  // Hiding takes b's id out of the bar only. In the list of menus b stays between a and c with
  // index 1, and that is how its place is found again when it is shown.
  b.Visible = false;
  EXPECT_EQ(ids(), (std::vector<ResIDT>{ia, ic}));
  EXPECT_EQ(bar.GetFirstMenu()->GetNextItem(), &b);
  EXPECT_EQ(int(b.MenuIndex), 1);
  b.Visible = true;
  EXPECT_EQ(ids(), (std::vector<ResIDT>{ia, ib, ic}));
  // A plain item hides from its menu and comes back at its place.
  TMenuItem p(nullptr, 0), q(nullptr, 0);
  p.Caption = "P";
  q.Caption = "Q";
  a.Add(&p);
  a.Add(&q);
  // While P is hidden the menu holds only Q. Showing P puts it back in front of Q instead of at
  // the end.
  p.Visible = false;
  EXPECT_EQ(a.GetLMenuObject()->CountItems(), 1);
  p.Visible = true;
  EXPECT_EQ(Text(a.GetLMenuObject(), 1), "P");
  EXPECT_EQ(Text(a.GetLMenuObject(), 2), "Q");
}

TEST_F(MenuTest, MovedItemsAndMenusTakeTheirMarksAndIndexesToTheirNewPlaces) {
  TMainMenu bar(nullptr);
  TMenuItem a(nullptr, 0), b(nullptr, 0), c(nullptr, 0);
  for (TMenuItem* i : {&a, &b, &c}) bar.AddMenu(i);
  TMenuItem p(nullptr, 0), q(nullptr, 0), r(nullptr, 0), leaf(nullptr, 0);
  p.Caption = "P";
  q.Caption = "Q";
  r.Caption = "R";
  for (TMenuItem* i : {&p, &q, &r}) a.Add(i);
  r.Add(&leaf);  // r opens a submenu
  q.Checked = true;
  p.Enabled = false;
  LMenu* m = a.GetLMenuObject();
  // The order goes from P, Q, R to R, P, Q, and then, with 9 limited to the last place, to R, Q,
  // P. The submenu link, the check mark and the disabled state must each travel with their item,
  // not stay at the old position.
  a.MoveItem(&r, 0);
  a.MoveItem(&p, 9);  // past the end: the last place
  EXPECT_EQ(Text(m, 1), "R");
  EXPECT_EQ(Text(m, 2), "Q");
  EXPECT_EQ(Text(m, 3), "P");
  EXPECT_EQ(GetItemCmd(m, 1), kHierarchicalKey);
  EXPECT_EQ(GetItemMark(m, 1), r.GetLMenuObject()->GetMenuID());
  EXPECT_EQ(GetItemMark(m, 2), kMenuItemCheckMark);
  EXPECT_FALSE(IsMenuItemEnabled(m, 3));
  EXPECT_EQ(int(r.MenuIndex), 0);
  EXPECT_EQ(int(p.MenuIndex), 2);
  // A top-level menu moves in the bar's list and in the bar itself.
  auto ids = [&] { return bar.GetMacMenuBarHandle()->menus; };
  const ResIDT ia = a.GetLMenuObject()->GetMenuID(), ib = b.GetLMenuObject()->GetMenuID(),
               ic = c.GetLMenuObject()->GetMenuID();
  // Index 0 turns a, b, c into c, a, b. Unlike an item's children, the top-level list runs in bar
  // order, so the menu at index 0 is also the one GetFirstMenu() returns.
  bar.MoveMenu(&c, 0);
  EXPECT_EQ(ids(), (std::vector<ResIDT>{ic, ia, ib}));
  EXPECT_EQ(bar.GetFirstMenu(), &c);
  EXPECT_EQ(int(a.MenuIndex), 1);
}

TEST_F(MenuTest, AnItemThatGoesTakesItsSubmenuOutOfTheBar) {
  TMainMenu bar(nullptr);
  TMenuItem top(nullptr, 0), leaf(nullptr, 0);
  bar.AddMenu(&top);
  // Held by reference, so the second search below sees the bar's list as it is after the item has
  // gone.
  const std::vector<LMenu*>& menus = bar.GetLMenuBarObject()->Menus();
  LMenu* sub = nullptr;
  {
    TMenuItem item(nullptr, 0);
    top.Add(&item);
    item.Add(&leaf);
    // Kept only to search for its address. The menu goes with the item at the end of this block,
    // so sub must not be dereferenced after it.
    sub = item.GetLMenuObject();
    ASSERT_NE(std::find(menus.begin(), menus.end(), sub), menus.end());
  }
  // The bar no longer lists the freed menu.
  EXPECT_EQ(std::find(menus.begin(), menus.end(), sub), menus.end());
  EXPECT_EQ(bar.GetMacMenuBarHandle()->hierarchical, std::vector<ResIDT>{});
}

TEST_F(MenuTest, TheInstalledBarIsDrawnAsAQMenuBarOnTheFrontWindow) {
  auto* f = new TForm(nullptr);
  f->Show();
  TMainMenu bar(nullptr);
  TMenuItem top(nullptr, 0), item(nullptr, 0);
  top.Caption = "Edit";
  item.Caption = "Cut";
  bar.AddMenu(&top);
  top.Add(&item);
  f->Menu = &bar;
  // Earlier drawing may already have been counted, so only the increase is checked.
  uint32_t before = DrawMenuBarCount();
  DrawMenuBar();
  EXPECT_EQ(DrawMenuBarCount(), before + 1);
  auto* qbar = f->GetMacWindow()->findChild<QMenuBar*>("kova-menubar");
  ASSERT_NE(qbar, nullptr);
  ASSERT_EQ(qbar->actions().size(), 1);
  EXPECT_EQ(qbar->actions()[0]->text(), "Edit");
  ASSERT_NE(qbar->actions()[0]->menu(), nullptr);
  EXPECT_EQ(qbar->actions()[0]->menu()->actions()[0]->text(), "Cut");
  // Opened later, the menu shows the items as they are then.
  item.Enabled = false;
  item.Caption = "Cut && Keep";
  QMenu* edit = qbar->actions()[0]->menu();
  // Emitting the signal by hand makes the menu refresh its actions without being opened on screen.
  // The actions are looked up again afterwards rather than kept from before.
  emit edit->aboutToShow();
  ASSERT_EQ(edit->actions().size(), 1);
  EXPECT_FALSE(edit->actions()[0]->isEnabled());
  EXPECT_EQ(edit->actions()[0]->text(), "Cut && Keep");  // Qt's text for "Cut & Keep"
  // The bar is a local that outlives the form, so the form lets go of it before it is deleted.
  f->Menu = nullptr;
  delete f;
}

TEST_F(MenuTest, ABarFromResourcesFindsTheCommandOfACommandKey) {
  AddMenuResource(140, "Tools", {{"Run", 'R', 901}, {"Stop", '.', 902}, {"Plain", 0, 903}});
  LResourceStore::Application().Add(FourCC("MBAR"), 140, MBarResource({140}));
  // Constructing a bar makes it the current one, so the previous bar is remembered here and put
  // back once the block has destroyed the new one.
  LMenuBar* saved = LMenuBar::sMenuBar;
  {
    LMenuBar bar(140);
    EXPECT_EQ(LMenuBar::sMenuBar, &bar);
    int32_t choice = 0;
    // The key matches whatever its case: 'r' finds the item with 'R'. The result is the command,
    // and choice packs the menu id into the high word and the item's position into the low one,
    // (140 << 16) | 1 = 9175041.
    EXPECT_EQ(bar.FindKeyCommand(KeyEvent('r', 0, cmdKey), choice), 901);
    EXPECT_EQ(choice, (140 << 16) | 1);
    EXPECT_EQ(bar.FindKeyCommand(KeyEvent('x', 0, cmdKey), choice), 0);
    // The key of a disabled item finds nothing, just like a key that no item has.
    DisableMenuItem(bar.FetchMenu(140), 1);
    EXPECT_EQ(bar.FindKeyCommand(KeyEvent('R', 0, cmdKey), choice), 0);
    ResIDT id = 0;
    int16_t index = 0;
    // The lookup goes by command, so an item without a command key is found too.
    EXPECT_TRUE(bar.FindMenuItem(903, id, index));
    EXPECT_EQ(index, 3);
    // An item made for a command of the current bar learns where it is.
    TMenuItem known(nullptr, 902);
    EXPECT_EQ(known.GetMenuID(), 140);
    EXPECT_EQ(known.GetIndex(), 2);
  }
  LMenuBar::sMenuBar = saved;
  EXPECT_THROW(LMenuBar(9999), LException);
  // TMainMenu needs menu bar resource 130 to be constructed and throws without it. An empty one is
  // put back at the end because the resource store is shared with the other tests.
  LResourceStore::Application().Remove(FourCC("MBAR"), 130);
  EXPECT_THROW(TMainMenu(nullptr), LException);
  LResourceStore::Application().Add(FourCC("MBAR"), 130, MBarResource({}));
}

TEST_F(MenuTest, APopUpRunsTheChosenItemOrNothingWhenItIsDisabled) {
  AddMenuResource(150, "Pop", {{"One", 0, 0}, {"Two", 0, 0}});
  TPopupMenu popup(nullptr, 150);
  TMenuItem one(nullptr, 0), two(nullptr, 0);
  one.Caption = "One";
  two.Caption = "Two";
  // The popup's menu came from the resource; its items are replaced by the children.
  while (popup.CountItems() > 0) popup.RemoveItem(1);
  popup.Add(&one);
  popup.Add(&two);
  int ones = 0, twos = 0, popups = 0;
  one.OnClick = [&](TObject*) { ++ones; };
  two.OnClick = [&](TObject*) { ++twos; };
  popup.OnPopup = [&](TObject*) { ++popups; };
  // The chooser reads this variable by reference, so assigning to it changes the answer for the
  // next Popup call.
  std::string choose = "Two";
  SetPopUpChooser([&](LMenu const&) { return choose; });
  popup.Popup(10, 10);
  EXPECT_EQ(twos, 1);
  two.Enabled = false;
  popup.Popup(10, 10);
  EXPECT_EQ(twos, 1);
  // Disabling the child has also disabled the item at its position in the popup's own menu.
  EXPECT_FALSE(IsMenuItemEnabled(&popup, 2));
  choose = "";
  popup.Popup(10, 10);
  EXPECT_EQ(ones + twos, 1);
  // OnPopup runs for each of the three calls, whether or not an item's OnClick follows.
  EXPECT_EQ(popups, 3);
  EXPECT_TRUE(popup.AnyItemEnabled());
}

TEST_F(MenuTest, APopUpWithoutChildrenSendsTheItemsCommandToTheTarget) {
  // Stands in for the program's command target: it records each command it is given and reports
  // only 702 as disabled.
  struct Target : LCommander {
    Target() : LCommander(nullptr) {}
    bool ObeyCommand(CommandT c, void*) override {
      got.push_back(c);
      return true;
    }
    void FindCommandStatus(CommandT c, bool& enabled, bool&, uint16_t&, std::string&) override {
      enabled = c != 702;
    }
    std::vector<CommandT> got;
  } target;
  LCommander::SwitchTarget(&target);
  AddMenuResource(151, "Cmds", {{"A", 0, 701}, {"B", 0, 702}});
  TPopupMenu popup(nullptr, 151);
  for (std::string choose : {"A", "B"}) {
    // The chooser refers to this pass's own choose, so a new one is installed on each pass.
    SetPopUpChooser([&](LMenu const&) { return choose; });
    popup.Popup(0, 0);
  }
  // A sends 701, which the target reports as enabled. B's 702 is reported as disabled and never
  // reaches ObeyCommand, so the status is asked before the command is sent.
  EXPECT_EQ(target.got, (std::vector<CommandT>{701}));
  // The target is a local, so it must stop being the current one before it is destroyed.
  LCommander::SwitchTarget(nullptr);
}

}  // namespace
