// The help search dialog: it comes up with all words wanted and the caret in the words
// field, its two choices exclude each other, OK searches and leaves it open, Cancel and
// Close Window hide it with its texts kept for the next Help Search, and its keyboard
// item switches the APL keyboard.
#include <filesystem>

#include "help_folder_fixture.h"
#include "ide/shell/help.h"
#include "ide/shell/help_search_dialog.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"

namespace {

// Clicks the middle of the pane: half its width and height, rounded down, are added to the frame's
// top-left corner, so a pane 61 wide is clicked 30 from its left edge. The sums go to ClickAt as
// positions in the form.
void ClickPane(TForm* form, LPane* pane) {
  SPoint32 where;
  SDimension16 size;
  pane->GetFrameLocation(where);
  pane->GetFrameSize(size);
  ClickAt(form, where.h + size.width / 2, where.v + size.height / 2);
}

class HelpSearchDialog : public HelpFolderFixture {
 protected:
  void SetUp() override {
    // Comes before the fixture's SetUp, which installs the alert recorder and makes HelpObj.
    IdeApp();
    HelpFolderFixture::SetUp();
  }
  void TearDown() override {
    HelpFolderFixture::TearDown();
    // The help object is gone by now. Events still queued and the current target are dropped, so
    // that the next test begins with neither.
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
  }
  TAPLHelpSearchDialog* Open() {
    // SEARCH asks for the dialog instead of a page. A later call shows the same dialog again, on
    // which the Cancel test relies.
    HelpObj->ShowHelpOn("SEARCH");
    IdeApp()->ProcessMessages();
    return HelpObj->SearchDialog();
  }
};

TEST_F(HelpSearchDialog, OpensWithAllWordsAndTheCaretInTheWordsField) {
  TAPLHelpSearchDialog* d = Open();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->IsVisible());
  EXPECT_NE(d->AllChoice->GetValue(), 0);
  EXPECT_EQ(d->AnyChoice->GetValue(), 0);
  // The cast gives both sides the same pointer type, whichever base the field reaches LCommander
  // through.
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d->WordsField));
  EXPECT_STREQ(d->WordsField->Text.c_str(), "");
  EXPECT_STREQ(d->ExcludedField->Text.c_str(), "");
  // The choices exclude each other.
  ClickPane(d, d->AnyChoice);
  EXPECT_EQ(d->AllChoice->GetValue(), 0);
  EXPECT_NE(d->AnyChoice->GetValue(), 0);
  ClickPane(d, d->AllChoice);
  EXPECT_NE(d->AllChoice->GetValue(), 0);
  EXPECT_EQ(d->AnyChoice->GetValue(), 0);
}

TEST_F(HelpSearchDialog, OKOnNoWordsTellsNoMatchesAndStaysOpen) {
  // The test's folder starts empty. Without an index in it the search would report that it could
  // not open one, instead of finding no matches.
  std::filesystem::copy_file(std::string(KOVA_HELP_FOLDER) + "/kova_help.idx", mFolder + "/kova_help.idx");
  TAPLHelpSearchDialog* d = Open();
  ASSERT_NE(d, nullptr);
  ClickPane(d, d->GetOKButton());
  ASSERT_EQ(mAlerts->size(), 1u);
  EXPECT_EQ((*mAlerts)[0].text, "No matches found");
  EXPECT_TRUE(d->IsVisible());
  EXPECT_TRUE(mOpened.empty());
  // Words typed into the field are searched; the result page opens and the dialog stays.
  LCommander::SwitchTarget(d->WordsField);
  PostKeys("conjugate");
  ClickPane(d, d->GetOKButton());
  // Still the one alert from the first click: the second search raised none.
  EXPECT_EQ(mAlerts->size(), 1u);
  ASSERT_EQ(mOpened.size(), 1u);
  EXPECT_NE(mOpened[0].find(".htm"), std::string::npos);
  EXPECT_TRUE(d->IsVisible());
}

TEST_F(HelpSearchDialog, CancelAndCloseWindowHideItAndItComesBackAsItWas) {
  TAPLHelpSearchDialog* d = Open();
  ASSERT_NE(d, nullptr);
  // Posted keys go to the current target, so each field is made the target before its text is
  // typed.
  LCommander::SwitchTarget(d->WordsField);
  PostKeys("each");
  LCommander::SwitchTarget(d->ExcludedField);
  PostKeys("file");
  ClickPane(d, d->AnyChoice);
  ClickPane(d, d->GetCancelButtonPane());
  EXPECT_FALSE(d->IsVisible());
  // The same pointer proves that Cancel hid the dialog and did not delete it; the texts and the
  // choice checked below live in it.
  EXPECT_EQ(Open(), d);
  EXPECT_TRUE(d->IsVisible());
  EXPECT_STREQ(d->WordsField->Text.c_str(), "each");
  EXPECT_STREQ(d->ExcludedField->Text.c_str(), "file");
  EXPECT_NE(d->AnyChoice->GetValue(), 0);
  bool enabled = false, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  d->FindCommandStatus(13100, enabled, usesMark, mark, name);
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(d->ObeyCommand(13100, nullptr));
  EXPECT_FALSE(d->IsVisible());
  EXPECT_EQ(Open(), d);
  EXPECT_STREQ(d->WordsField->Text.c_str(), "each");
}

TEST_F(HelpSearchDialog, TheKeyboardItemSwitchesTheAPLKeyboard) {
  RecordedServices services;
  TAPLHelpSearchDialog* d = Open();
  ASSERT_NE(d, nullptr);
  // The setting is shared by the whole process, so it is put back at the end.
  const bool saved = kova::settings().apl_keyboard;
  const struct {
    bool apl;
    const char* name;
    int layout;
  } cases[] = {{true, "Switch to Non-APL Keyboard", 4}, {false, "Switch to APL Keyboard", 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The item's name follows the setting at the time of asking: with the APL keyboard on it
    // offers the other one, and obeying it must request layout 4.
    kova::settings().apl_keyboard = c.apl;
    bool enabled = false, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    d->FindCommandStatus(13603, enabled, usesMark, mark, name);
    EXPECT_TRUE(enabled);
    EXPECT_EQ(name, c.name);
    // Forgets earlier requests, so that the comparison below sees just what this command asked
    // for.
    services.layouts.clear();
    EXPECT_TRUE(d->ObeyCommand(13603, nullptr));
    EXPECT_EQ(services.layouts, std::vector<int>{c.layout});
  }
  kova::settings().apl_keyboard = saved;
}

}  // namespace
