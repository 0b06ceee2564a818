// The combo box: its items, the chosen item and OnChange, the item list, and a choice from
// its pop-up menu through the layer's queue.
#include <QImage>
#include <cstring>
#include <memory>
#include <string>

#include "platform/menu_model.h"
#include "widgets/controls/combo_box.h"

#include "layout_test_support.h"

namespace {

class TComboBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
    mForm->Show();
    mApp->ProcessMessages();
    gTestTicks += 600;
    mCombo = new TComboBox(mForm);
    mCombo->Parent = static_cast<LView*>(mForm);
    mCombo->Left = 20;
    mCombo->Top = 20;
    mCombo->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, static_cast<TObject*>(static_cast<TWinControl*>(mCombo)));
      ++mChanges;
    };
  }
  void TearDown() override {
    SetPopUpChooser(nullptr);
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }
  static std::string S(AnsiString const& a) { return std::string(a.c_str(), size_t(a.Length())); }
  std::string Item(int i) { return S(mCombo->Items.Strings[i]); }
  // A click on the combo box, choosing `choice` from its menu ("" for nothing).
  void ClickChoosing(std::string const& choice) {
    SetPopUpChooser([choice, this](LMenu const& menu) {
      mOffered = menu.CountItems();
      return choice;
    });
    Point where = GlobalOf(mForm, 30, 25);
    UEventQueue::PostMouseDown(where);
    UEventQueue::PostMouseUp(where);
    mApp->ProcessMessages();
    gTestTicks += 600;
  }

  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
  TComboBox* mCombo = nullptr;
  int mChanges = 0;
  int mOffered = -1;
};

TEST_F(TComboBoxTest, ItemsOutsideTheListReadEmptyAndTakeNothing) {
  EXPECT_EQ(mCombo->Width, 120);
  EXPECT_EQ(mCombo->Height, 20);
  EXPECT_EQ(Item(0), "");  // no items yet
  EXPECT_EQ(mCombo->ItemIndex, -1);
  mCombo->Items.Add("a");
  mCombo->Items.Add("bc");
  for (int i : {-1, 2}) {
    EXPECT_EQ(Item(i), "") << i;
    mCombo->Items.Strings[i] = "x";
  }
  EXPECT_EQ(mCombo->CountMenuItems(), 2);
  EXPECT_EQ(Item(0), "a");
  EXPECT_EQ(Item(1), "bc");
  mCombo->Items.Strings[1] = "changed";
  EXPECT_EQ(Item(1), "changed");
  mCombo->Items.Strings[0] = mCombo->Items.Strings[1];
  EXPECT_EQ(Item(0), "changed");
  // A text past 255 bytes is cut there.
  mCombo->Add(AnsiString(std::string(300, 'z').c_str()));
  EXPECT_EQ(Item(2).size(), 255u);
}

TEST_F(TComboBoxTest, OnChangeFollowsChangesOfTheChosenItemOnly) {
  mCombo->Items.Add("a");
  mCombo->Items.Add("b");
  mCombo->Items.Add("c");
  EXPECT_EQ(mCombo->ItemIndex, -1);  // adding chooses nothing
  EXPECT_EQ(S(mCombo->Text), "");
  mCombo->ItemIndex = 1;
  EXPECT_EQ(mChanges, 1);
  EXPECT_EQ(S(mCombo->Text), "b");
  mCombo->ItemIndex = 1;  // already current
  EXPECT_EQ(mChanges, 1);
  EXPECT_EQ(mCombo->ItemIndex = 7, 2);  // kept within the items
  EXPECT_EQ(mCombo->ItemIndex = -1, 0);
  EXPECT_EQ(mChanges, 3);
  // Text and Style are read only; Clear empties the list.
  mCombo->Text = "other";
  EXPECT_EQ(S(mCombo->Text), "a");
  EXPECT_EQ(mCombo->Style = 5, 5);
  EXPECT_EQ(mCombo->Style, 2);
  mCombo->Clear();
  EXPECT_EQ(mCombo->ItemIndex, -1);
  EXPECT_EQ(mCombo->CountMenuItems(), 0);
}

TEST_F(TComboBoxTest, TheItemListEndsEachTextWithACarriageReturn) {
  std::unique_ptr<char[]> empty(mCombo->GetItemList());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  mCombo->Items.Add("a");
  mCombo->Items.Add("bc");
  std::unique_ptr<char[]> list(mCombo->GetItemList());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(list.get(), 6), std::string("a\rbc\r\0", 6));
}

// A long menu, past what a menu choice (id << 16 | item) can name: the item list, the
// choice from the menu and its mark reach the last item.
TEST_F(TComboBoxTest, ALongMenuListsEveryItemAndItsLastCanBeChosen) {
  constexpr int kItems = 100000;
  for (int i = 0; i < kItems; ++i) mCombo->Items.Add(AnsiString(std::to_string(i).c_str()));
  ASSERT_EQ(mCombo->CountMenuItems(), kItems);
  mCombo->ItemIndex = 70000;
  EXPECT_EQ(mCombo->ItemIndex, 70000);
  EXPECT_EQ(Item(70000), "70000");
  std::unique_ptr<char[]> list(mCombo->GetItemList());
  ASSERT_NE(list, nullptr);
  size_t length = 0;
  for (int i = 0; i < kItems; ++i) length += std::to_string(i).size() + 1;
  EXPECT_EQ(std::strlen(list.get()), length);
  ClickChoosing(std::to_string(kItems - 1));
  EXPECT_EQ(mCombo->ItemIndex, kItems - 1);
  EXPECT_EQ(GetItemMark(mCombo->GetMacMenuH(), kItems), kCheckMark);
  EXPECT_EQ(GetItemMark(mCombo->GetMacMenuH(), 70001), 0);  // the old choice lost its mark
}

TEST_F(TComboBoxTest, ItemsAreTakenAsTyped) {
  mCombo->Items.Add("x;y(z");
  mCombo->Items.Add("(");
  EXPECT_EQ(mCombo->CountMenuItems(), 2);
  EXPECT_EQ(Item(0), "x;y(z");
  EXPECT_EQ(Item(1), "(");
}

TEST_F(TComboBoxTest, AssigningTheItemListsThrows) {
  TComboBox other(mForm);
  try {
    mCombo->Items = other.Items;
    ADD_FAILURE() << "no throw";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), -1);
  }
  EXPECT_THROW(mCombo->Items.Strings = other.Items.Strings, LException);
  // The chosen item can be copied from another box.
  other.Items.Add("p");
  other.Items.Add("q");
  other.ItemIndex = 1;
  mCombo->Items.Add("r");
  mCombo->Items.Add("s");
  mCombo->ItemIndex = other.ItemIndex;
  EXPECT_EQ(mCombo->ItemIndex, 1);
}

TEST_F(TComboBoxTest, AChoiceFromTheMenuChangesTheItemAndTheClickArrives) {
  mCombo->Items.Add("one");
  mCombo->Items.Add("two");
  int clicks = 0;
  mCombo->OnClick = [&](TObject*) { ++clicks; };
  mForm->UpdatePort();
  QImage before = mForm->GetPort()->Image().copy(20, 20, 120, 20);
  ClickChoosing("two");
  EXPECT_EQ(mOffered, 2);
  EXPECT_EQ(mCombo->ItemIndex, 1);
  EXPECT_EQ(mChanges, 1);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(GetItemMark(mCombo->GetMacMenuH(), 2), kCheckMark);  // the current item is marked
  EXPECT_EQ(GetItemMark(mCombo->GetMacMenuH(), 1), 0);
  mForm->UpdatePort();
  EXPECT_NE(mForm->GetPort()->Image().copy(20, 20, 120, 20), before);  // it shows "two"
  ClickChoosing("two");  // the same item again: no change
  EXPECT_EQ(mChanges, 1);
  ClickChoosing("");  // nothing chosen
  EXPECT_EQ(mCombo->ItemIndex, 1);
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(UEventQueue::Count(), 0u);  // the menu took each release
}

TEST_F(TComboBoxTest, ALayoutMakesAComboBoxWithItsOwnEmptyMenu) {
  RegisterBorlandClasses();
  AddLayout(3200, [](LLayoutWriter& w, LStream& s) { WriteComboBox(w, s, 9, MakeRect(10, 10, 130, 30)); });
  TForm form(nullptr, 3200);
  auto* combo = dynamic_cast<TComboBox*>(form.FindPaneByID(9));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(std::string(combo->Name.c_str()), "Combo9");
  EXPECT_EQ(combo->GetMacMenuH()->GetMenuID(), TComboBox::kItemsMenuID);
  EXPECT_EQ(combo->CountMenuItems(), 0);
  EXPECT_EQ(combo->ItemIndex, -1);
}

}  // namespace
