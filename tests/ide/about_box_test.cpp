// The about box: its version line (the program's version, the interpreter's release as
// hundreds and a two-character remainder), shown in its caption pane; a click closes it.
#include <cstdio>

#include "host/host_paths.h"
#include "ide/shell/about_box.h"
#include "ide_test_support.h"

namespace {

class AboutBox : public ::testing::Test {
 protected:
  void SetUp() override { IdeApp(); }
  void TearDown() override { FlushEvents(everyEvent); }
};

TEST_F(AboutBox, TheVersionLineNamesTheProgramAndRelease700AsSevenPointBlankZero) {
  const kova::program_version& v = kova::version();
  char expected[64];
  std::snprintf(expected, sizeof expected, "Version %u.%u.%u / 7. 0 ", v.major, v.minor, v.revision);
  EXPECT_EQ(AboutVersionText(), expected);
}

TEST_F(AboutBox, ItShowsTheLineAndAClickAnywhereEndsTheModalRun) {
  auto* box = new TAboutBox(nullptr);
  const uint64_t generation = box->GetGeneration();
  EXPECT_EQ(TControl::FromPane(box->FindPaneByID(TAboutBox::kVersionPane))->Caption, AnsiString(AboutVersionText().c_str()));
  int passes = 0;
  TestIdler idler([&](int pass) {
    passes = pass;
    if (pass == 2) ClickAt(box, 5, 5);
  });
  box->ShowModal();
  EXPECT_GE(passes, 2);
  EXPECT_LT(passes, 50);
  if (TForm::FormIsLive(generation)) delete box;
}

}  // namespace
