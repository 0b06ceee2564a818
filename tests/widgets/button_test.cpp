// Buttons: default and cancel buttons of forms, the check box and radio button values, the
// radio caption fitting, grouped radio buttons and the layer's radio group.
#include "platform/fonts.h"
#include "widgets/controls/buttons.h"

#include "form_test_support.h"

namespace {

// Exercises push buttons, check boxes and radio buttons by setting properties, simulating clicks
// and sending key events, then reading back both the control and the form or group that keeps
// track of it. Each test runs on a new form made in SetUp and deleted in TearDown, while the
// application object is only borrowed from TheApp(). The check box and radio button suites are
// aliases of this same fixture.
class TButtonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mApp = TheApp();
    mForm = new TForm(nullptr);
  }
  void TearDown() override {
    FlushEvents(everyEvent);
    // The target and the active control may be the form or one of its buttons, so both are cleared
    // while those objects still exist.
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
    delete mForm;
  }
  template <class T>
  T* Make(int left, int top) {
    // The form is passed as owner, so tests delete a control only when its destruction is what
    // they check. Width and Height stay untouched, which lets tests read the initial sizes.
    auto* c = new T(mForm);
    c->Parent = static_cast<LView*>(mForm);
    c->Left = left;
    c->Top = top;
    return c;
  }
  TestApplication* mApp = nullptr;
  TForm* mForm = nullptr;
};

using TCheckBoxTest = TButtonTest;
using TRadioButtonTest = TButtonTest;

TEST_F(TButtonTest, DefaultOnASecondButtonMovesTheFormsDefault) {
  auto* first = Make<TButton>(10, 10);
  auto* second = Make<TButton>(90, 10);
  EXPECT_EQ(first->Width, 70);
  EXPECT_EQ(first->Height, 20);
  EXPECT_FALSE(first->Default);
  first->Default = true;
  EXPECT_EQ(mForm->GetDefaultButton(), first);
  second->Default = true;
  EXPECT_EQ(mForm->GetDefaultButton(), second);
  EXPECT_TRUE(first->Default);  // keeps its own ring until told
  first->Default = false;       // not the form's default: the form keeps the second
  EXPECT_EQ(mForm->GetDefaultButton(), second);
  EXPECT_FALSE(first->IsDefaultButton());
  // Clearing the button that is the form's default leaves the form with none; it does not fall
  // back to the first.
  second->Default = false;
  EXPECT_EQ(mForm->GetDefaultButton(), nullptr);
}

TEST_F(TButtonTest, CancelSetsTheFormsCancelAndFalseOnAnotherChangesOnlyTheButton) {
  auto* ok = Make<TButton>(10, 10);
  auto* cancel = Make<TButton>(90, 10);
  // Switched on beforehand so that the check below proves that setting Cancel turns it off.
  mForm->SetCloseBoxPressesCancel(true);
  cancel->Cancel = true;
  EXPECT_EQ(mForm->GetCancelButton(), cancel);
  EXPECT_FALSE(mForm->GetCloseBoxPressesCancel());
  ok->Cancel = false;
  EXPECT_EQ(mForm->GetCancelButton(), cancel);
  EXPECT_FALSE(ok->Cancel);
  // With no form, only the button changes.
  TButton stray(static_cast<TComponent*>(nullptr));
  stray.Default = true;
  stray.Cancel = true;
  EXPECT_TRUE(stray.Default);
  EXPECT_TRUE(stray.Cancel);
}

TEST_F(TButtonTest, ADestroyedDefaultButtonIsForgotten) {
  auto* b = Make<TButton>(10, 10);
  // One button takes both roles, so a single delete must clear both of the form's pointers, which
  // would otherwise dangle.
  b->Default = true;
  b->Cancel = true;
  delete b;
  EXPECT_EQ(mForm->GetDefaultButton(), nullptr);
  EXPECT_EQ(mForm->GetCancelButton(), nullptr);
}

TEST_F(TButtonTest, ReturnPressesTheDefaultButtonOnce) {
  auto* b = Make<TButton>(10, 10);
  int clicks = 0, broadcasts = 0;
  b->OnClick = [&](TObject*) { ++clicks; };
  b->Default = true;
  // Counts message 77 alone, the value message set below, so anything else the button broadcasts
  // leaves the count unchanged.
  struct Counter : LListener {
    int* n;
    void ListenToMessage(MessageT m, void*) override { if (m == 77) ++*n; }
  } counter;
  counter.n = &broadcasts;
  b->SetValueMessage(77);
  b->AddListener(&counter);
  mForm->Show();
  mApp->ProcessMessages();
  mApp->DispatchEvent(KeyEvent(char_Return, vkey_Return));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(broadcasts, 1);  // the simulated press
  b->Enabled = false;
  mApp->DispatchEvent(KeyEvent(char_Return, vkey_Return));
  EXPECT_EQ(clicks, 1);
}

TEST_F(TButtonTest, TheDefaultRingIsDrawn) {
  auto* b = Make<TButton>(10, 10);
  mForm->Show();
  b->Draw(nullptr);
  // The copy is exactly the button's frame, at its initial size of 70 by 20, so the ring has to
  // change pixels inside it.
  QImage plain = mForm->GetPort()->Image().copy(10, 10, 70, 20);
  b->Default = true;
  b->Draw(nullptr);
  QImage ringed = mForm->GetPort()->Image().copy(10, 10, 70, 20);
  EXPECT_NE(plain, ringed);
}

TEST_F(TCheckBoxTest, CheckedIsTheValueAndAClickToggles) {
  auto* c = Make<TCheckBox>(10, 10);
  EXPECT_EQ(c->Width, 100);
  EXPECT_EQ(c->Height, 18);
  EXPECT_FALSE(c->Checked);
  c->Checked = true;
  EXPECT_EQ(c->GetValue(), 1);
  c->SetValue(7);  // no grey state
  EXPECT_EQ(c->GetValue(), 1);
  c->SimulateHotSpotClick(1);
  EXPECT_FALSE(c->Checked);
  c->SimulateHotSpotClick(1);
  EXPECT_TRUE(c->Checked);
}

TEST_F(TRadioButtonTest, CaptionSizesTheControl) {
  // A line is 9 + 3 + 1 = 13 high and a character 7 wide. The expected height is 13 per line but
  // at least 18: one line gives 18, two give 26, three give 39. The expected width is the longest
  // line plus 30, so "Righter" gives 49 + 30 = 79.
  FontInfo info;
  info.ascent = 9;
  info.descent = 3;
  info.leading = 1;
  auto width = [](std::string const& line) { return int(line.size()) * 7; };
  struct Case {
    std::string caption;
    int width, height;
  } cases[] = {
      {"Left\rRighter", 7 * 7 + 30, 26},
      {"", 30, 18},
      {"One", 3 * 7 + 30, 18},
      {"a\r\nb", 7 + 30, 39},  // CR LF: an empty line between
      {"a\nbb\rccc", 3 * 7 + 30, 39},
  };
  for (auto const& c : cases) {
    SDimension16 size = RadioCaptionSize(c.caption, info, width);
    EXPECT_EQ(size.width, c.width) << c.caption;
    EXPECT_EQ(size.height, c.height) << c.caption;
  }
  auto* r = Make<TRadioButton>(10, 10);
  EXPECT_EQ(r->Width, 115);
  // Setting a caption refits the control; even an empty one shrinks it from 115 to the minimum of
  // 30 by 18.
  r->Caption = "";
  EXPECT_EQ(r->Width, 30);
  EXPECT_EQ(r->Height, 18);
  r->Caption = "Wide option";
  EXPECT_GT(r->Width, 30);
  EXPECT_EQ(r->GetDescriptor(), "Wide option");
}

TEST_F(TRadioButtonTest, GroupedButtonsAreExclusiveInTheirViewOnly) {
  // The form owns all four buttons; they differ only in parent view and group number, so exclusion
  // has to go by those two.
  auto make = [&](LView* view, int32_t group) {
    auto* r = new TGroupedRadioButton(mForm);
    r->Parent = view;
    r->mGroupNumber = group;
    return r;
  };
  auto* panel = new TestPanel(mForm, 0, 100, 200, 50);
  auto* a = make(mForm, 1);
  auto* b = make(mForm, 1);
  auto* other = make(mForm, 2);
  auto* elsewhere = make(panel, 1);
  b->SetChecked(true);
  other->SetChecked(true);
  elsewhere->SetChecked(true);
  // Here b is on in the same view and group, so this must turn b off and move the tab stop from b
  // to a.
  a->SetValue(5);  // as SetChecked(true)
  EXPECT_TRUE(a->Checked);
  EXPECT_TRUE(a->TabStop);
  EXPECT_FALSE(b->Checked);
  EXPECT_FALSE(b->TabStop);
  EXPECT_TRUE(other->Checked);      // another group
  EXPECT_TRUE(elsewhere->Checked);  // another view
  a->SetChecked(false);             // turning one off changes no other
  EXPECT_FALSE(b->Checked);
  EXPECT_TRUE(other->Checked);
}

TEST_F(TRadioButtonTest, TheLayersRadioGroupKeepsOneOn) {
  auto* a = Make<TRadioButton>(10, 10);
  auto* b = Make<TRadioButton>(10, 30);
  auto* c = Make<TRadioButton>(10, 50);
  // Being a local, the group is destroyed before TearDown deletes the form and the remaining
  // buttons.
  LRadioGroup group;
  // Turned on before it joins, so the group has to pick it up as current when it is added.
  a->Checked = true;
  group.AddRadio(a);
  group.AddRadio(b);
  group.AddRadio(c);
  EXPECT_EQ(group.GetCurrentRadio(), a);
  b->SimulateHotSpotClick(1);
  EXPECT_TRUE(b->Checked);
  EXPECT_FALSE(a->Checked);
  c->Checked = true;
  EXPECT_FALSE(b->Checked);
  EXPECT_EQ(group.GetCurrentRadio(), c);
  // At this point c is the current radio, so the group must drop its pointer and still accept a
  // new choice afterwards.
  delete c;
  EXPECT_EQ(group.GetCurrentRadio(), nullptr);
  a->Checked = true;
  EXPECT_EQ(group.GetCurrentRadio(), a);
}

}  // namespace
