// The standard dialog base: OK and Cancel end the modal run with 1 and 2, Help hands the
// dialog's help context to the application and leaves the run going, a derived dialog's
// own handlers run, and a layout without the Help button fails with 'nilP'. The connect
// dialog built on it.
#include "ide_test_support.h"
#include "ide/shell/about_box.h"
#include "ide/shell/std_dialog.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"

namespace {

constexpr ResIDT kPlainLayout = 3700, kNoHelpLayout = 3701;


// Clicks the middle of a button of the running dialog through the event queue.
void ClickButton(TForm* dialog, TButton* button) {
  SPoint32 where;
  SDimension16 size;
  button->GetFrameLocation(where);
  button->GetFrameSize(size);
  ClickAt(dialog, where.h + size.width / 2, where.v + size.height / 2);
}

class OwnOK : public TAPLStdDialog {
 public:
  using TAPLStdDialog::TAPLStdDialog;
  void OKBtnClick(TObject* sender) override {
    ++oks;
    TAPLStdDialog::OKBtnClick(sender);
  }
  int oks = 0;
};

class StdDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    AddStdDialogLayout(kPlainLayout, 300, 120, "Dialog", nullptr);
    mSaved = kova::settings();
  }
  void TearDown() override {
    FlushEvents(everyEvent);
    kova::settings() = mSaved;
  }
  kova::kova_settings mSaved;
};

TEST_F(StdDialog, OKCancelAndHelpThroughClicks) {
  struct Case {
    const char* button;
    int result;
  } const cases[] = {{"OK", 1}, {"Cancel", 2}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.button);
    auto* d = new OwnOK(nullptr, kPlainLayout);
    const uint64_t generation = d->GetGeneration();
    d->HelpContextNumber = 42;
    int passes = 0;
    TestIdler idler([&](int pass) {
      passes = pass;
      if (pass == 2) ClickButton(d, d->HelpBtn);  // changes nothing
      if (pass == 4) {
        EXPECT_EQ(d->ModalResult, 0);
        ClickButton(d, std::string(c.button) == "OK" ? d->GetOKButton() : d->GetCancelButtonPane());
      }
    });
    EXPECT_EQ(d->ShowModal(), c.result);
    EXPECT_GE(passes, 4);
    EXPECT_EQ(d->oks, c.result == 1 ? 1 : 0);
    if (TForm::FormIsLive(generation)) delete d;
  }
}

TEST_F(StdDialog, ALayoutWithoutHelpFailsWithNilP) {
  AddFormLayout(kNoHelpLayout, {5001, 5002});
  try {
    new TAPLStdDialog(nullptr, kNoHelpLayout);
    FAIL() << "no exception";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
}

// The connect dialog: the choice of `default_apl` on (anything past 1 is the server), the
// 64-bit choice never on a system without it, host and port editable with the server only.
TEST_F(StdDialog, ConnectDialogsSettingPicksTheChoiceAndOnlyTheServerTakesHostAndPort) {
  struct Case {
    int setting, corrected;
    const char* on;
  } const cases[] = {{0, 0, "local"}, {1, 0, "local"}, {2, 2, "server"}, {5, 5, "server"}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.setting);
    kova::settings().default_apl = c.setting;
    kova::settings().host = "apl.example";
    kova::settings().port = 1134;
    TAPLConnectDlg d(nullptr);
    EXPECT_EQ(kova::settings().default_apl, c.corrected);
    const bool server = std::string(c.on) == "server";
    EXPECT_EQ(bool(d.RadioLocal->Checked), !server);
    EXPECT_FALSE(d.RadioLocal64->Checked);
    EXPECT_FALSE(d.RadioLocal64->Enabled);
    EXPECT_EQ(bool(d.RadioServer->Checked), server);
    EXPECT_EQ(bool(d.EditHost->Enabled), server);
    EXPECT_EQ(bool(d.EditPort->Enabled), server);
    EXPECT_STREQ(d.EditHost->Text.c_str(), "apl.example");
    EXPECT_STREQ(d.EditPort->Text.c_str(), "1134");
  }
}

TEST_F(StdDialog, ConnectDialogsClickedChoiceTurnsTheOthersOffAndFollowsWithTheFields) {
  kova::settings().default_apl = 0;
  auto* d = new TAPLConnectDlg(nullptr);
  const uint64_t generation = d->GetGeneration();
  auto click = [&](TRadioButton* radio) {
    SPoint32 where;
    SDimension16 size;
    radio->GetFrameLocation(where);
    radio->GetFrameSize(size);
    ClickAt(d, where.h + 8, where.v + size.height / 2);
  };
  TestIdler idler([&](int pass) {
    if (pass == 2) click(d->RadioServer);
    if (pass == 4) {
      EXPECT_TRUE(d->RadioServer->Checked);
      EXPECT_FALSE(d->RadioLocal->Checked);
      EXPECT_TRUE(d->EditHost->Enabled);
      click(d->RadioLocal);
    }
    if (pass == 6) {
      EXPECT_FALSE(d->RadioServer->Checked);
      EXPECT_FALSE(d->EditPort->Enabled);
      ClickButton(d, d->GetCancelButtonPane());
    }
  });
  EXPECT_EQ(d->ShowModal(), 2);
  if (TForm::FormIsLive(generation)) delete d;
}

}  // namespace
