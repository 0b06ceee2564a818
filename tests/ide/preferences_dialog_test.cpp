// The preferences dialog: every pane of its eight sheets bound by id (a missing one
// fails with 'nilP'), the American captions, the integer fields' validation, the copy of
// the settings it edits and gives back, OK and Cancel, and the Preferences command's
// round trip through it. The Window and Debug sheets: the error action's buttons, the
// window switches, factory defaults of the sheet on show, and the sample windows that
// place new windows.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/task_services.h"
#include "ide/shell/shell.h"
#include "ide/shell/transcript.h"
#include "ide/tools/library_keyboard_sheet.h"
#include "ide/tools/preferences_dialog.h"
#include "ide/tools/tools.h"
#include "ide/tools/window_debug_sheet.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/panels.h"
#include "widgets/text/rich_edit_layer.h"

namespace {

// TestCurrency() reads this at every call, so a test picks the captions of its next dialog by
// assigning it before Open(). SetUp puts "EUR" back, which keeps the British captions.
std::string gCurrency = "EUR";
std::string TestCurrency() { return gCurrency; }

// Leads kova's message box hook into TApplication::MessageBox, where RecordAlerts() collects the
// text, caption and flags that the tests compare.
int RecordedBox(const std::string& text, const std::string& title, int kind) {
  return TApplication::MessageBox(text.c_str(), title.c_str(), kind);
}

// A click at the centre of a pane, through the event queue.
void Click(LPane* pane) {
  // The test clock jumps by 600 before each click, so that two clicks in a row lie well apart in
  // time instead of sharing one tick.
  gTestTicks += 600;
  post_centre_click(pane);
  // Posting only queues the click. The handlers run in here, which is why a caller can check their
  // effect straight after Click() returns.
  IdeApp()->ProcessMessages();
}

// Holds one dialog at a time and the program-wide state a test may change: the settings, the
// message box hook, the currency function and the dialog maker. SetUp installs known values and
// TearDown undoes the test's changes, so tests can run in any order.
class PreferencesDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mAlerts = &RecordAlerts();
    kova::set_message_box(RecordedBox);
    // Copied before the next statement overwrites the global record; TearDown writes the copy
    // back.
    mSavedSettings = kova::settings();
    // OK reads every sheet: the record starts valid whatever earlier tests left.
    kova::settings() = kova::default_settings();
    TAPLPreferencesForm::sCurrencySymbol = TestCurrency;
    gCurrency = "EUR";
  }
  void TearDown() override {
    // Events still queued may name panes of the dialog, and the target may be one of its edits,
    // since a refused field takes the focus. Both are dropped before Close() deletes the dialog.
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    Close();
    kova::settings() = mSavedSettings;
    kova::set_message_box(nullptr);
    TAPLPreferencesDialog::Maker() = nullptr;
  }
  // Makes the dialog without showing it, so only direct calls work on it, not clicks. The fixture
  // keeps ownership: a test that opens a second dialog calls Close() first, because mDialog is
  // simply overwritten here.
  TAPLPreferencesForm* Open() {
    mDialog = new TAPLPreferencesForm(nullptr);
    // Noted while the form certainly exists. Close() needs the number later, when the pointer
    // itself may no longer be usable.
    mGeneration = mDialog->GetGeneration();
    return mDialog;
  }
  // The dialog shown (not modally), the sheet brought forward.
  TAPLPreferencesForm* OpenOn(TTabSheet* TAPLPreferencesForm::*sheet) {
    Open();
    mDialog->Show();
    mDialog->Select();
    // The sheet comes as a pointer to member because the caller names it before there is a dialog
    // to take it from.
    mDialog->PageControl->ActivePage = mDialog->*sheet;
    // Lets the page change take effect before a test clicks on a pane of the new sheet.
    IdeApp()->ProcessMessages();
    return mDialog;
  }
  // Deletes the dialog unless something else already has. FormIsLive() is asked by generation
  // number, so a stale pointer is never followed, and clearing mDialog makes a second call, such
  // as the one in TearDown, do nothing.
  void Close() {
    if (mDialog && TForm::FormIsLive(mGeneration)) delete mDialog;
    mDialog = nullptr;
  }

  // Points at the list that the test support owns, so it is never deleted here. Tests clear it
  // between cases to count only their own messages.
  std::vector<recorded_alert>* mAlerts = nullptr;
  kova::kova_settings mSavedSettings;
  TAPLPreferencesForm* mDialog = nullptr;
  uint64_t mGeneration = 0;
};

TEST_F(PreferencesDialogTest, EveryPaneIsBoundByItsIdAndOwnedByTheDialogOrItsPageControl) {
  TAPLPreferencesForm* d = Open();
  int panes = 0;
// The included list expands this once per pane, so a pane added there is checked without touching
// the test. ASSERT_NE comes first because the other checks follow the pointer. The type's name
// decides the expected owner: a TTabSheet belongs to the page control, anything else to the
// dialog.
#define KOVA_PREF_PANE(field, id, type)                                                       \
  ASSERT_NE(d->field, nullptr) << #field;                                                     \
  EXPECT_EQ(d->field->GetPaneID(), id) << #field;                                             \
  EXPECT_EQ(static_cast<TComponent*>(d->field)->Owner,                                        \
            std::string(#type) == "TTabSheet" ? static_cast<TComponent*>(d->PageControl) : d) \
      << #field;                                                                              \
  ++panes;
#include "ide/tools/preferences_panes.def"
  // Pins the length of the list, so that an entry dropped from it cannot go unnoticed: the macro
  // checks only the panes that are still listed.
  EXPECT_EQ(panes, 166);

  // Eight pages, the first on show; the colour buttons carry the names the sheets look for.
  ASSERT_EQ(d->PageControl->PageCount, 8);
  EXPECT_EQ(d->PageControl->ActivePage, d->DisplaySheet);
  EXPECT_EQ(d->PageControl->Pages[4], d->DebugSheet);
  EXPECT_EQ(d->FindComponent("SyntaxClassColourButton"), d->SyntaxClassColourButton);
  EXPECT_EQ(d->FindComponent("Lib7Edit"), d->Lib7Edit);
  // Hidden at construction: the restore-session switch and the interpreter kinds, whose
  // place the remote settings take.
  EXPECT_FALSE(d->RestoreSessionOnStartCheckBox->Visible);
  EXPECT_FALSE(d->InterpreterGroupBox->Visible);
  EXPECT_EQ(int32_t(d->RemoteGroupBox->Top), int32_t(d->InterpreterGroupBox->Top));
  ASSERT_EQ(d->DozidEvaComboBox->CountMenuItems(), 20);
  // The items count from 0 and the keys from F1, so item 19 of the 20 is F20.
  EXPECT_EQ(d->DozidEvaComboBox->Items.Strings[19], AnsiString("F20"));
  EXPECT_EQ(d->DozidEvaComboBox->ItemIndex, 0);
  EXPECT_EQ(d->GetDefaultButton(), d->OKBtn);
  EXPECT_EQ(d->GetCancelButton(), d->CancelBtn);
}

TEST_F(PreferencesDialogTest, AMissingPaneFailsTheConstructionWithNilP) {
  // A control of the dialog itself, one inside a sheet's group box, and a whole sheet.
  const PaneIDT missing[] = {kPrefStaticPane, kPrefDebugErrorAskRadioButton, kPrefKeyboardSheet};
  // Each case registers its layout under a fresh id, 3140 to 3142, so a construction reads the
  // layout just made for it and not that of the case before.
  ResIDT layout = 3140;
  for (PaneIDT pane : missing) {
    SCOPED_TRACE(pane);
    AddPreferencesDialogLayout(layout, pane);
    try {
      // The constructor has to throw, so the failure below it is reached only when a form was made
      // in spite of the missing pane. The layout id is passed in to replace the usual one.
      TAPLPreferencesForm dialog(nullptr, layout);
      ADD_FAILURE() << "made without pane " << pane;
    } catch (LException const& e) {
      EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
    }
    ++layout;
  }
}

TEST_F(PreferencesDialogTest, ADollarCurrencySymbolGivesTheNineAmericanCaptions) {
  // Only a symbol equal to "$" switches the captions. "US$" contains the sign and still gives the
  // British ones, as does an empty symbol.
  struct Case {
    const char* currency;
    bool american;
  } const cases[] = {{"$", true}, {"US$", false}, {"\xC2\xA3", false}, {"", false}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.currency);
    // Has to come before Open(): the captions are checked on the new dialog with no further call
    // that could update them.
    gCurrency = c.currency;
    TAPLPreferencesForm* d = Open();
    auto caption = [](LPane* control) { return control->GetDescriptor(); };
    const char* instruction = c.american ? "Click on color button above or text below to edit"
                                         : "Click on colour button above or text below to edit";
    EXPECT_EQ(std::string(d->SyntaxSheet->Caption.c_str()), c.american ? "Syntax coloring" : "Syntax colouring");
    EXPECT_EQ(caption(d->SessionColoursGroupBox), c.american ? "Text colors" : "Text colours");
    EXPECT_EQ(caption(d->UseSyntaxColouringCheckBox), c.american ? "Use syntax coloring" : "Use syntax colouring");
    EXPECT_EQ(caption(d->PrintSyntaxColourCheckBox),
              c.american ? "Print using syntax coloring" : "Print using syntax colouring");
    EXPECT_EQ(caption(d->MillimetresRadioButton), c.american ? "Millimeters" : "Millimetres");
    EXPECT_EQ(caption(d->StdKeymapCustomiseButton), c.american ? "Customize..." : "Customise...");
    EXPECT_EQ(caption(d->UniKeymapCustomiseButton), c.american ? "Customize..." : "Customise...");
    EXPECT_EQ(caption(d->SessionColourInstructionLabel), instruction);
    EXPECT_EQ(caption(d->SyntaxColourInstructionLabel), instruction);
    Close();
  }
}

// Leading blanks are allowed, but after them the text must be digits to its very end and fit 32
// bits: 4294967295 passes and 4294967296 does not, even with no bounds asked for. The message
// depends on which bounds are checked, not on what is wrong, so "80x" gets the same text as "30".
// With 32-bit wrapping, -4294967216 would become 4294967296 - 4294967216 = 80, inside 40 to 390,
// hence the case with the sign.
TEST_F(PreferencesDialogTest, ReadIntegerTakesDigitsAloneWithinTheBoundsAskedFor) {
  struct Case {
    const char* text;
    bool checkMin;
    unsigned long min;
    bool checkMax;
    unsigned long max;
    const char* message;  // null: accepted
    unsigned long value;
  } const cases[] = {
      {"80", true, 40, true, 390, nullptr, 80},
      {"  390", true, 40, true, 390, nullptr, 390},
      {"30", true, 40, true, 390, "Please enter a number between 40 and 390", 0},
      {"30", true, 40, false, 0, "Please enter a number >= 40", 0},
      {"400", false, 0, true, 390, "Please enter a number <= 390", 0},
      {"4294967295", false, 0, false, 0, nullptr, 4294967295ul},
      {"4294967296", false, 0, false, 0, "Please enter a number", 0},
      {"", false, 0, false, 0, "Please enter a number", 0},
      {"abc", false, 0, false, 0, "Please enter a number", 0},
      {"80 ", false, 0, false, 0, "Please enter a number", 0},
      {"80x", true, 40, true, 390, "Please enter a number between 40 and 390", 0},
      {"8 0", false, 0, false, 0, "Please enter a number", 0},
      // A sign is no digit: "-4294967216" is not taken as 80.
      {"-4294967216", true, 40, true, 390, "Please enter a number between 40 and 390", 0},
      {"+80", false, 0, false, 0, "Please enter a number", 0},
  };
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet);
  // Any edit would do, since the bounds come from the case and not from the field. It must be
  // enabled and on show, because a refused value moves the focus to it.
  TEdit* edit = d->FixedPrintWidthEdit;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    mAlerts->clear();
    edit->Text = AnsiString(c.text);
    // A marker that no accepted case yields. Finding 7 afterwards proves that a refused text
    // leaves the caller's variable untouched.
    unsigned long value = 7;
    const bool ok = d->ReadInteger(&value, edit, c.checkMin, c.min, c.checkMax, c.max);
    EXPECT_EQ(ok, c.message == nullptr);
    EXPECT_EQ(value, c.message ? 7ul : c.value);
    if (!c.message) {
      EXPECT_TRUE(mAlerts->empty());
      continue;
    }
    ASSERT_EQ(mAlerts->size(), 1u);
    EXPECT_EQ((*mAlerts)[0].text, c.message);
    EXPECT_EQ((*mAlerts)[0].caption, "KOVA Error");
    EXPECT_EQ((*mAlerts)[0].flags, 65);
    // The failing field is shown with the focus and its whole text selected.
    EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(edit));
    int16_t start = -1, end = -1;
    edit->GetSelection(start, end);
    EXPECT_EQ(start, 0);
    // The end of the selection is the length of the text, so for the empty text both ends are 0.
    EXPECT_EQ(end, int16_t(std::strlen(c.text)));
  }
  EXPECT_EQ(d->PageControl->ActivePage, d->DisplaySheet);
}

// For a disabled edit ReadInteger returns true whatever the text, so a field the user cannot reach
// never blocks OK. The value is still stored if it is good: "100" replaces the 7, while "20",
// below the minimum of 40, leaves it.
TEST_F(PreferencesDialogTest, ADisabledEditIsStoredOnlyWhenItHoldsANumberInRangeAndNeverReported) {
  struct Case {
    const char* text;
    unsigned long stored;
  } const cases[] = {{"100", 100}, {"garbage", 7}, {"20", 7}, {"-4294967216", 7}, {"", 7}};
  TAPLPreferencesForm* d = Open();
  TEdit* edit = d->FixedPrintWidthEdit;
  edit->Enabled = false;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    edit->Text = AnsiString(c.text);
    unsigned long value = 7;
    EXPECT_TRUE(d->ReadInteger(&value, edit, true, 40, true, 390));
    EXPECT_EQ(value, c.stored);
  }
  EXPECT_TRUE(mAlerts->empty());
}

TEST_F(PreferencesDialogTest, TheDialogEditsACopyAndGivesBackIndependentCopies) {
  kova::kova_settings given = kova::settings();
  given.library[3] = "/home/apl/lib3/";
  given.host = "apl.example";
  given.help_file = "/help/file";
  given.quad_pw = 123;
  given.function_error_action = 1;
  TAPLPreferencesForm* d = Open();
  d->SetPrefs(given);
  // The dialog is not on show and cannot be clicked, so the test checks the button and calls its
  // handler itself. The handler is what must change the dialog's record from 1 to 0.
  d->DebugErrorReportRadioButton->Checked = true;
  d->DebugErrorRadioButtonClick(d->DebugErrorReportRadioButton);
  EXPECT_EQ(given.function_error_action, 1);  // the caller's record is its own

  kova::kova_settings first, second;
  d->GetPrefs(first);
  d->GetPrefs(second);
  EXPECT_EQ(first.function_error_action, 0);
  EXPECT_EQ(first.quad_pw, 123);  // shown and given back as it was
  EXPECT_EQ(first.help_file, "/help/file");
  // Changing one copy must not show in the other or in the dialog's own record, which would happen
  // if the strings were shared.
  first.library[3].assign("changed");
  first.host.clear();
  EXPECT_EQ(second.library[3], "/home/apl/lib3/");
  EXPECT_EQ(second.host, "apl.example");
  EXPECT_EQ(d->GetPrefs().library[3], "/home/apl/lib3/");
  EXPECT_FALSE(d->KeymapCustomised());
}

TEST_F(PreferencesDialogTest, OKAndCancelEndTheRunWithOneAndTwoAndClosingTheWindowWithNeither) {
  struct Case {
    PaneIDT button;  // 0: the window is closed
    int result;
  } const cases[] = {{kPrefOKBtn, 1}, {kPrefCancelBtn, 2}, {0, 0}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.button);
    TAPLPreferencesForm* d = Open();
    d->SetPrefs(kova::settings());
    // ShowModal() does not return until the dialog ends, so the idler has to exist before the call
    // and act from inside its loop. Acting on pass 2 alone makes the click or the close happen
    // once.
    TestIdler idler([&](int pass) {
      if (pass != 2) return;
      if (c.button) Click(d->FindPaneByID(c.button));
      else d->Close();
    });
    EXPECT_EQ(d->ShowModal(), c.result);
    Close();
  }
}

TEST_F(PreferencesDialogTest, ThePreferencesCommandTakesBackWhatTheUserChoseWithOK) {
  RegisterPreferencesDialog();
  RecordedServices services;
  bool saved = false;
  shell_services().saveSettings = [&] { saved = true; };
  auto* window = new TAPLShellText(nullptr, kTextWindowID);
  // Starts at 2 so that the later value of 1 can only come from the click on the Debug button,
  // carried back by OK.
  kova::settings().function_error_action = 2;
  TAPLPreferencesForm* shown = nullptr;
  TestIdler idler([&](int) {
    // Once the dialog is found, further idle passes do nothing. As `shown` is set before the
    // clicks pump events, a pass entered from within them returns here too and cannot click twice.
    if (shown) return;
    shown = dynamic_cast<TAPLPreferencesForm*>(LWindow::FrontWindow());
    if (!shown) return;
    EXPECT_TRUE(shown->IsModal());
    shown->PageControl->ActivePage = shown->DebugSheet;
    IdeApp()->ProcessMessages();
    Click(shown->DebugErrorDebugRadioButton);
    Click(shown->OKBtn);
  });
  window->ObeyCommand(CommandT(ShellTextCommand::Preferences));
  // The pointer is only compared with null: the command has finished with the dialog by now, so
  // nothing may be read through it.
  EXPECT_NE(shown, nullptr);
  EXPECT_EQ(kova::settings().function_error_action, 1);
  EXPECT_TRUE(saved);
  delete window;
}

// --- Window and Debug sheets ----------------------------------------------------------

class WindowDebugSheetTest : public PreferencesDialogTest {
 protected:
  void SetUp() override {
    PreferencesDialogTest::SetUp();
    mSavedShell = first_apl_shell;
  }
  void TearDown() override {
    // Undoes this class's own changes first and leaves the rest to the base class, the reverse of
    // the order in SetUp.
    first_apl_shell = mSavedShell;
    for (int i = 0; i < kSampleWindowRows; ++i) SampleWindowMakerFor(SampleWindowRow(i)) = mSavedMakers[i];
    PreferencesDialogTest::TearDown();
  }
  APLShell* mSavedShell = nullptr;
  // Filled when the fixture is constructed, before a test body can replace a maker. TearDown
  // restores by index, so the entries must stay in the order of SampleWindowRow.
  SampleWindowMaker mSavedMakers[kSampleWindowRows] = {
      SampleWindowMakerFor(SampleWindowRow::Session), SampleWindowMakerFor(SampleWindowRow::Edit),
      SampleWindowMakerFor(SampleWindowRow::Debug), SampleWindowMakerFor(SampleWindowRow::Watch)};
};

// The values 0, 1 and 2 check Report, Debug and Ask. Values outside that range, here 7 and -1,
// also check Report but stay in the record until the user clicks.
TEST_F(WindowDebugSheetTest, TheErrorActionChecksItsButtonAndAClickStoresTheButtonsValue) {
  struct Case {
    int32_t action;
    PaneIDT checked;
  } const cases[] = {{0, kPrefDebugErrorReportRadioButton},
                     {1, kPrefDebugErrorDebugRadioButton},
                     {2, kPrefDebugErrorAskRadioButton},
                     {7, kPrefDebugErrorReportRadioButton},
                     {-1, kPrefDebugErrorReportRadioButton}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.action);
    TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DebugSheet);
    kova::kova_settings s = kova::settings();
    s.function_error_action = c.action;
    d->SetPrefs(s);
    for (TRadioButton* radio : {d->DebugErrorReportRadioButton, d->DebugErrorDebugRadioButton,
                                d->DebugErrorAskRadioButton})
      EXPECT_EQ(bool(radio->Checked), radio->GetPaneID() == c.checked) << radio->GetPaneID();
    EXPECT_EQ(d->GetPrefs().function_error_action, c.action);  // shown, not changed
    // Clicks the button that is already checked. For an action of 7 this still has to store 0, so
    // the handler must run even though the button's state does not change.
    Click(d->FindPaneByID(c.checked));
    // Relies on the three ids following one another in the order of the values: the Ask button's
    // id less the Report button's is 2.
    EXPECT_EQ(d->GetPrefs().function_error_action, int32_t(c.checked - kPrefDebugErrorReportRadioButton));
    Close();
  }
  // Clicks move the choice from button to button.
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DebugSheet);
  d->SetPrefs(kova::settings());
  // Runs parallel to `order` below: Ask stores 2, Report 0 and Debug 1. Each click must also
  // release the button chosen before it.
  const int32_t expected[] = {2, 0, 1};
  const PaneIDT order[] = {kPrefDebugErrorAskRadioButton, kPrefDebugErrorReportRadioButton,
                           kPrefDebugErrorDebugRadioButton};
  for (int i = 0; i < 3; ++i) {
    Click(d->FindPaneByID(order[i]));
    EXPECT_EQ(d->GetPrefs().function_error_action, expected[i]);
  }
  EXPECT_FALSE(d->DebugErrorAskRadioButton->Checked);
}

// Loads the switches as on, off and off, so one click on each must give off, on and on. Mixed
// starting values would expose two switches bound to the same setting.
TEST_F(WindowDebugSheetTest, TheThreeSwitchesShowAndStoreTheirSettings) {
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::WindowSheet);
  kova::kova_settings s = kova::settings();
  s.edit_win_default_shrink = true;
  s.watch_win_default_shrink = false;
  s.save_window_positions = false;
  d->SetPrefs(s);
  EXPECT_TRUE(d->EditWinShrinkCheckBox->Checked);
  EXPECT_FALSE(d->WatchWinShrinkCheckBox->Checked);
  EXPECT_FALSE(d->SaveWinPositionsCheckBox->Checked);
  Click(d->EditWinShrinkCheckBox);
  Click(d->WatchWinShrinkCheckBox);
  Click(d->SaveWinPositionsCheckBox);
  EXPECT_FALSE(d->GetPrefs().edit_win_default_shrink);
  EXPECT_TRUE(d->GetPrefs().watch_win_default_shrink);
  EXPECT_TRUE(d->GetPrefs().save_window_positions);
}

TEST_F(WindowDebugSheetTest, FactoryDefaultsResetOnlyTheSheetOnShow) {
  kova::kova_settings const& defaults = kova::default_settings();
  // The checks below take these two defaults for granted. If either changes, the test stops here
  // instead of failing later for an unclear reason.
  ASSERT_EQ(defaults.function_error_action, 2);
  ASSERT_EQ(defaults.edit_win_default_w, 0);
  kova::kova_settings s = kova::settings();
  for (SampleWindowRowInfo const& row : kSampleWindows)
    for (auto field : {row.x, row.y, row.w, row.h}) s.*field = 55;
  s.edit_win_default_shrink = true;
  s.watch_win_default_shrink = true;
  s.save_window_positions = false;
  s.function_error_action = 0;
  // Belongs to neither the Display reset nor the Window reset: the 99 must outlast both.
  s.print_margin_top = 99;

  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::DisplaySheet);
  d->SetPrefs(s);
  Click(d->FactoryDefaultsButton);  // the Display sheet's own, which leaves these alone
  EXPECT_EQ(d->GetPrefs().edit_win_default_x, 55);
  EXPECT_EQ(d->GetPrefs().function_error_action, 0);

  d->PageControl->ActivePage = d->WindowSheet;
  IdeApp()->ProcessMessages();
  Click(d->FactoryDefaultsButton);
  // Taken once after the reset, so the checks that follow all look at the same state.
  kova::kova_settings after = d->GetPrefs();
  for (SampleWindowRowInfo const& row : kSampleWindows)
    for (auto field : {row.x, row.y, row.w, row.h}) EXPECT_EQ(after.*field, 0) << row.title;
  EXPECT_FALSE(after.edit_win_default_shrink);
  EXPECT_FALSE(after.watch_win_default_shrink);
  EXPECT_TRUE(after.save_window_positions);
  EXPECT_TRUE(d->SaveWinPositionsCheckBox->Checked);
  // Still the 0 that was loaded, not the default of 2, because the Debug sheet was not on show
  // when the button was pressed.
  EXPECT_EQ(after.function_error_action, 0);
  EXPECT_EQ(after.print_margin_top, 99);

  d->PageControl->ActivePage = d->DebugSheet;
  IdeApp()->ProcessMessages();
  // The Window sheet is behind the Debug sheet now and cannot be clicked, so the box is set and
  // its handler called directly. This gives the Window sheet a value other than its default, which
  // the Debug reset must leave alone.
  d->EditWinShrinkCheckBox->Checked = true;
  d->EditWinShrinkCheckBoxClick(d->EditWinShrinkCheckBox);
  Click(d->FactoryDefaultsButton);
  EXPECT_EQ(d->GetPrefs().function_error_action, 2);
  EXPECT_TRUE(d->DebugErrorAskRadioButton->Checked);
  EXPECT_TRUE(d->GetPrefs().edit_win_default_shrink);  // the Window sheet keeps its edit
}

// What a sample window was while it ran.
struct SampleSeen {
  // Stays false if no sample window came up. The test asserts it first, since the other members
  // then still hold their initial values.
  bool seen = false;
  std::string title, text, hint;
  bool preview = false, modal = false, movableModal = false, showHint = false, closeAnswered = false;
  // Starts true, as `listed` does, although the test expects false for both: a value that was
  // never noted then fails instead of passing by accident.
  bool commandEnabled = true;
  int32_t kind = 0;
  APLShell* shell = nullptr;
  bool listed = true;
  int32_t left = 0, top = 0, width = 0, height = 0;
};

// Runs the sample of a row: the idler notes what it shows, moves it by `moveBy` (none:
// 0), and closes it.
SampleSeen RunSample(TAPLPreferencesForm* d, int row, int moveBy, APLShell* shell) {
  // The idler fills this by reference while the click below is being handled. The sample runs
  // modally inside that click, so the record is complete by the time Click() returns.
  SampleSeen seen;
  TestIdler idler([&](int) {
    auto* w = dynamic_cast<TAPLShellText*>(LWindow::FrontWindow());
    // Waits for a modal shell text window in front; the preferences dialog is not of that type, so
    // passes before the sample opens are skipped. The `seen` flag limits the notes and the move to
    // a single pass.
    if (seen.seen || !w || !w->IsModal()) return;
    seen.seen = true;
    seen.title = w->GetWindowTitle();
    seen.text = TextOf(w->Contents);
    seen.hint = w->Hint.c_str();
    seen.showHint = w->ShowHint;
    seen.preview = w->mIsPreview;
    seen.modal = w->IsModal();
    seen.movableModal = w->HasAttribute(windAttr_Modal | windAttr_TitleBar);
    seen.kind = w->mWindowKind;
    seen.shell = w->mShell;
    // Asks the shell for its first window of any kind. A sample carries the shell's pointer but
    // must not appear in its list, so the expected answer is null.
    seen.listed = shell && shell->GetFirstShellWindow(int(WindowKind::Any)) != nullptr;
    bool enabled = false, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    w->FindCommandStatus(CommandT(WindowCommand::BringAllToFront), enabled, usesMark, mark, name);
    seen.commandEnabled = enabled;
    w->AcceptMsg(int(ShellMessage::CloseWindow), 0, nullptr);  // heard by no preview
    // The message must have no effect on a preview, so the window has to be visible still. Only
    // the Close() further down ends it.
    seen.closeAnswered = !w->IsVisible();
    if (moveBy) {
      // The same amount is added to position and size alike, so each of the four settings must
      // grow by exactly `moveBy`.
      w->Left = int32_t(w->Left) + moveBy;
      w->Top = int32_t(w->Top) + moveBy;
      w->Width = int32_t(w->Width) + moveBy;
      w->Height = int32_t(w->Height) + moveBy;
    }
    w->Close();
    // Read as the sheet reads it, once the window is no longer shown.
    seen.left = w->Left;
    seen.top = w->Top;
    seen.width = w->Width;
    seen.height = w->Height;
  });
  // Indexed by row, so the order must match kSampleWindows: session, edit, debug, watch.
  TButton* const buttons[] = {d->SessionWinDefaultsButton, d->EditWinDefaultsButton, d->DebugWinDefaultsButton,
                              d->WatchWinDefaultsButton};
  Click(buttons[row]);
  return seen;
}

TEST_F(WindowDebugSheetTest, ASampleWindowStoresItsFinalPlaceAlsoWhenNotMoved) {
  RegisterDebugTools();  // the debug and watch rows show the real windows
  APLShell shell(nullptr);
  first_apl_shell = &shell;
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::WindowSheet);
  kova::kova_settings s = kova::settings();
  // A width of 0 stands for no stored place, so the first run of each row opens the window where
  // its class puts it.
  for (SampleWindowRowInfo const& row : kSampleWindows) s.*row.w = 0;
  d->SetPrefs(s);
  for (int row = 0; row < kSampleWindowRows; ++row) {
    SampleWindowRowInfo const& info = kSampleWindows[row];
    SCOPED_TRACE(info.title);
    // Not moved: where its class placed it.
    SampleSeen seen = RunSample(d, row, 0, &shell);
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.title, info.title);
    EXPECT_EQ(seen.kind, int32_t(info.kind));
    // The view keeps each CR LF of the instruction as one line end.
    EXPECT_EQ(seen.text,
              "Move and resize the sample window in the normal way to define the default position and size.\r\r"
              "Close the window when done.");
    EXPECT_EQ(seen.hint, kSampleWindowHint);
    EXPECT_TRUE(seen.showHint);
    EXPECT_TRUE(seen.preview);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.movableModal);
    EXPECT_FALSE(seen.commandEnabled);
    EXPECT_FALSE(seen.closeAnswered);
    EXPECT_EQ(seen.shell, &shell);
    EXPECT_FALSE(seen.listed);
    kova::kova_settings now = d->GetPrefs();
    // Closing without a move still stores the place, so settings that held none now hold the
    // window's real position and size.
    EXPECT_EQ(now.*info.x, seen.left);
    EXPECT_EQ(now.*info.y, seen.top);
    EXPECT_EQ(now.*info.w, seen.width);
    EXPECT_EQ(now.*info.h, seen.height);
    EXPECT_GT(now.*info.w, 0);
    // Opened again at that place, moved and resized: the new place is kept.
    SampleSeen moved = RunSample(d, row, 12, &shell);
    now = d->GetPrefs();
    EXPECT_EQ(now.*info.x, seen.left + 12);
    EXPECT_EQ(now.*info.y, seen.top + 12);
    EXPECT_EQ(now.*info.w, seen.width + 12);
    EXPECT_EQ(now.*info.h, seen.height + 12);
  }
  EXPECT_EQ(shell.GetFirstShellWindow(int(WindowKind::Any)), nullptr);
  EXPECT_TRUE(mAlerts->empty());
}

TEST_F(WindowDebugSheetTest, ASampleThatCannotBeMadeIsReportedAndChangesNothing) {
  // Fails the way a lack of memory would. The return type is spelled out because the body never
  // returns a value to deduce it from. TearDown restores the real maker.
  SampleWindowMakerFor(SampleWindowRow::Debug) = [](TComponent*) -> TAPLShellText* { throw std::bad_alloc(); };
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::WindowSheet);
  kova::kova_settings s = kova::settings();
  s.debug_win_default_x = 1;
  s.debug_win_default_w = 0;
  d->SetPrefs(s);
  Click(d->DebugWinDefaultsButton);
  ASSERT_EQ(mAlerts->size(), 1u);
  EXPECT_EQ((*mAlerts)[0].text, "Out of memory - Cannot create sample window");
  EXPECT_EQ((*mAlerts)[0].caption, "KOVA Error");
  EXPECT_EQ(d->GetPrefs().debug_win_default_x, 1);
  EXPECT_EQ(d->GetPrefs().debug_win_default_w, 0);
}

// --- The order of OK -----------------------------------------------------------------

TEST_F(PreferencesDialogTest, OKStopsAtTheFirstBadFieldButReadsTheFoldersAndKeymapsAnyway) {
  kova::kova_settings given = kova::default_settings();
  // Makes the print width count: ReadInteger passes over a bad value in silence when its edit is
  // disabled.
  given.fixed_print_width = true;
  TAPLPreferencesForm* d = Open();
  d->SetPrefs(given);
  struct Seen {
    std::vector<std::string> alerts;
    std::string library5, stdKeymap;
    bool open = false;
  };
  std::vector<Seen> seen;
  int step = 0;
  // A click pumps events and can enter the idler again. While `inside` is set, such a nested pass
  // returns at once, so `step` moves on only after the current step is finished.
  bool inside = false;
  // Records what a refused OK left behind: the messages, the folder and keymap in the dialog's
  // record, and whether the dialog is still on show. Clearing the alerts keeps each attempt's
  // messages apart.
  auto note = [&] {
    Seen now;
    for (recorded_alert const& a : *mAlerts) now.alerts.push_back(a.text);
    now.library5 = d->GetPrefs().library[5];
    now.stdKeymap = d->GetPrefs().std_keymap;
    now.open = d->IsVisible();
    seen.push_back(now);
    mAlerts->clear();
  };
  TestIdler idler([&](int) {
    // A step starts only while ModalResult is 0, so a refused OK has to put it back to 0 before
    // the next attempt can begin.
    if (inside || d->ModalResult != 0) return;
    inside = true;
    switch (step++) {
      case 0:
        // Typed into fields that never lose the focus; the print width and the port bad.
        d->FixedPrintWidthEdit->Text = AnsiString("30");
        // One more than the highest port, 65535. The first OK must not mention it, because the
        // print width fails earlier.
        d->PortEdit->Text = AnsiString("65536");
        d->Lib5Edit->Text = AnsiString("/typed/lib5/");
        d->StdKeymapEdit->Text = AnsiString("/typed/std.mkm");
        Click(d->OKBtn);
        break;
      case 1:
        note();
        d->FixedPrintWidthEdit->Text = AnsiString("100");
        Click(d->OKBtn);
        break;
      case 2:
        note();
        d->PortEdit->Text = AnsiString("2000");
        Click(d->OKBtn);
        break;
      default:
        break;
    }
    inside = false;
  });
  EXPECT_EQ(d->ShowModal(), 1);
  ASSERT_EQ(seen.size(), 2u);
  // One message although two fields are bad. The port is reported at the second attempt, after the
  // width has been corrected to 100.
  EXPECT_EQ(seen[0].alerts, std::vector<std::string>{"Please enter a number between 40 and 390"});
  EXPECT_EQ(seen[0].library5, "/typed/lib5/");
  EXPECT_EQ(seen[0].stdKeymap, "/typed/std.mkm");
  EXPECT_TRUE(seen[0].open);
  EXPECT_EQ(seen[1].alerts, std::vector<std::string>{"Invalid TCP/IP port - should be an integer less than 65535"});
  EXPECT_TRUE(mAlerts->empty());
  kova::kova_settings after = d->GetPrefs();
  // The fixed print width is kept in quad_pw, so the 100 typed there is found here.
  EXPECT_EQ(after.quad_pw, 100);
  EXPECT_EQ(after.port, 2000);
}

TEST_F(PreferencesDialogTest, CancelAfterBadTypingSaysNothingAndReadsNothing) {
  TAPLPreferencesForm* d = Open();
  d->SetPrefs(kova::default_settings());
  TestIdler idler([&](int pass) {
    if (pass != 2) return;
    d->PageControl->ActivePage = d->MiscellaneousSheet;
    IdeApp()->ProcessMessages();
    // Gives the size field the focus, so that the click on Cancel takes it away while the text is
    // bad. Leaving the field for Cancel must not read it.
    Click(d->WSSizeEdit);
    d->WSSizeEdit->Text = AnsiString("tiny");
    d->Lib1Edit->Text = AnsiString("/not/kept/");
    Click(d->CancelBtn);
  });
  EXPECT_EQ(d->ShowModal(), 2);
  EXPECT_TRUE(mAlerts->empty());
  EXPECT_EQ(d->GetPrefs().wssize, kova::default_settings().wssize);
  EXPECT_EQ(d->GetPrefs().library[1], kova::default_settings().library[1]);
}

// Runs the command twice with the same keymap name. Without customising nothing reloads. With it
// the editor may have rewritten the file under its old name, so the dialog's own flag, not a
// comparison of names, has to trigger the reload and the KeyboardChanged broadcast.
TEST_F(PreferencesDialogTest, ACustomisedKeymapReloadsTheKeymapsThoughItsNameIsTheSame) {
  RegisterPreferencesDialog();
  kova::settings() = kova::default_settings();
  kova::settings().std_keymap = "/keys/std.mkm";
  for (bool customise : {false, true}) {
    SCOPED_TRACE(customise);
    RecordedServices services;
    int reloads = 0;
    shell_services().loadKeymaps = [&] { ++reloads; };
    shell_services().saveSettings = [] {};
    // Answers as an editor that saved under the name it was given: the result is Kept and the
    // string is left alone.
    KeymapEditorHook() = [](TComponent*, std::string&, bool) { return KeymapEditorResult::Kept; };
    auto* window = new TAPLShellText(nullptr, kTextWindowID);
    TAPLPreferencesForm* shown = nullptr;
    TestIdler idler([&](int) {
      if (shown) return;
      shown = dynamic_cast<TAPLPreferencesForm*>(LWindow::FrontWindow());
      if (!shown) return;
      shown->PageControl->ActivePage = shown->KeyboardSheet;
      IdeApp()->ProcessMessages();
      if (customise) Click(shown->StdKeymapCustomiseButton);
      Click(shown->OKBtn);
    });
    window->ObeyCommand(CommandT(ShellTextCommand::Preferences));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(kova::settings().std_keymap, "/keys/std.mkm");
    EXPECT_EQ(reloads, customise ? 1 : 0);
    const bool told = std::find(services.broadcasts.begin(), services.broadcasts.end(),
                                ShellMessage::KeyboardChanged) != services.broadcasts.end();
    EXPECT_EQ(told, customise);
    delete window;
  }
  KeymapEditorHook() = nullptr;
  EXPECT_TRUE(mAlerts->empty());
}

}  // namespace
