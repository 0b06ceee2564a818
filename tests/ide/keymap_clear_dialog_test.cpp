// The keymap editor's clear dialog: OK follows the four position boxes, and the clear-all
// box holds them checked and disabled, giving back their own states when unchecked.
#include <string>

#include "ide/tools/keymap_clear_dialog.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/form_button.h"

namespace {

class KeymapClearDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    RecordAlerts();
    d = new TAPLKeymapClearDialog(nullptr);
    d->Show();
    d->Select();
    IdeApp()->ProcessMessages();
  }
  void TearDown() override {
    delete d;
    FlushEvents(everyEvent);
    SetTickSource(nullptr);
  }
  void Click(TControl* control) {
    SPoint32 where;
    SDimension16 size;
    control->GetPaneObject()->GetFrameLocation(where);
    control->GetPaneObject()->GetFrameSize(size);
    ClickAt(d, where.h + 6, where.v + size.height / 2);
  }
  // plain, Shift, Option, Option+Shift: checked; and enabled.
  std::string Boxes() const {
    std::string s;
    for (TCheckBox* b : {d->CheckBoxPlain, d->CheckBoxShift, d->CheckBoxOption, d->CheckBoxOptionShift})
      s += std::string(b->Checked ? "x" : "-") + (b->Enabled ? "" : "!");
    return s;
  }
  bool OKEnabled() const { return d->GetOKButton()->Enabled; }
  TAPLKeymapClearDialog* d = nullptr;
};

TEST_F(KeymapClearDialogTest, OKIsEnabledExactlyWhileAPositionIsChecked) {
  EXPECT_EQ(Boxes(), "----");
  EXPECT_FALSE(d->CheckBoxClearAll->Checked);
  EXPECT_FALSE(OKEnabled());
  struct Step {
    TCheckBox* TAPLKeymapClearDialog::*box;
    const char* boxes;
    bool ok;
  } const steps[] = {
      {&TAPLKeymapClearDialog::CheckBoxOptionShift, "---x", true},
      {&TAPLKeymapClearDialog::CheckBoxPlain, "x--x", true},
      {&TAPLKeymapClearDialog::CheckBoxOptionShift, "x---", true},
      {&TAPLKeymapClearDialog::CheckBoxPlain, "----", false},
      {&TAPLKeymapClearDialog::CheckBoxOption, "--x-", true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.boxes);
    Click(d->*s.box);
    EXPECT_EQ(Boxes(), s.boxes);
    EXPECT_EQ(OKEnabled(), s.ok);
  }
}

TEST_F(KeymapClearDialogTest, ClearAllHoldsThePositionsAndGivesTheirStatesBack) {
  Click(d->CheckBoxShift);
  ASSERT_EQ(Boxes(), "-x--");
  Click(d->CheckBoxClearAll);
  EXPECT_TRUE(d->CheckBoxClearAll->Checked);
  EXPECT_EQ(Boxes(), "x!x!x!x!");
  EXPECT_TRUE(OKEnabled());
  Click(d->CheckBoxPlain);  // disabled: stays as it is
  EXPECT_EQ(Boxes(), "x!x!x!x!");
  Click(d->CheckBoxClearAll);
  EXPECT_EQ(Boxes(), "-x--");
  EXPECT_TRUE(OKEnabled());
  // With nothing checked before, unchecking clear-all leaves OK disabled again.
  Click(d->CheckBoxShift);
  Click(d->CheckBoxClearAll);
  EXPECT_TRUE(OKEnabled());
  Click(d->CheckBoxClearAll);
  EXPECT_EQ(Boxes(), "----");
  EXPECT_FALSE(OKEnabled());
}

}  // namespace
