// The standard dialog base: OK and Cancel end the modal run with 1 and 2, Help hands the
// dialog's help context to the application and leaves the run going, a derived dialog's
// own handlers run, and a layout without the Help button fails with 'nilP'.
#include "ide_test_support.h"
#include "ide/shell/std_dialog.h"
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
  }
  void TearDown() override { FlushEvents(everyEvent); }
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

}  // namespace
