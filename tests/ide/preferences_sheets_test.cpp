// The Library directories, Keyboard and Miscellaneous sheets of the preferences dialog:
// the folder chooser of a library, the keymap file chooser and the keymap editor, the
// DozidEva key, the workspace size with its units, the port, the interpreter kind, and
// the factory defaults of the three sheets.
#include <filesystem>
#include <string>
#include <vector>

#include "core/task_services.h"
#include "host/host_paths.h"
#include "ide/shell/transcript.h"
#include "ide/tools/library_keyboard_sheet.h"
#include "ide/tools/preferences_dialog.h"
#include "ide_test_support.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/page_control.h"

namespace {

// Passes kova's messages on to TApplication::MessageBox, where RecordAlerts() picks them up for
// AlertTexts().
int RecordedBox(const std::string& text, const std::string& title, int kind) {
  return TApplication::MessageBox(text.c_str(), title.c_str(), kind);
}

// Moves the test clock on, queues a click at the pane's centre and pumps the queue, so the pane's
// handlers have run when it returns. The pane must be on the sheet in front.
void ClickPane(LPane* pane) {
  gTestTicks += 600;
  post_centre_click(pane);
  IdeApp()->ProcessMessages();
}

// Returns a std::string, so that EXPECT_EQ compares the characters and not two pointers.
std::string TextOf(TEdit* edit) { return edit->Text.c_str(); }

// A dialog on show, loaded with the defaults and what `change` does to them, the sheet
// brought forward.
class PreferencesSheetsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mAlerts = &RecordAlerts();
    kova::set_message_box(RecordedBox);
    // The currency function and the editor hook are shared by the whole test program, so both are
    // saved here and put back in TearDown.
    mSavedCurrency = TAPLPreferencesForm::sCurrencySymbol;
    TAPLPreferencesForm::sCurrencySymbol = nullptr;
    mSavedHook = KeymapEditorHook();
  }
  void TearDown() override {
    // The scripts and hooks capture a test's local variables by reference, and those are gone by
    // now. They are removed before anything else, so that nothing below can call them.
    SetStdDialogScript(nullptr);
    KeymapEditorHook() = mSavedHook;
    TAPLPreferencesForm::sCurrencySymbol = mSavedCurrency;
    FlushEvents(everyEvent);
    LCommander::SwitchTarget(nullptr);
    // A form that has already gone is recognised by its generation number, without following the
    // pointer.
    if (mDialog && TForm::FormIsLive(mGeneration)) delete mDialog;
    mDialog = nullptr;
    kova::set_message_box(nullptr);
  }
  template <class Change>
  TAPLPreferencesForm* OpenOn(TTabSheet* TAPLPreferencesForm::*sheet, Change change) {
    // Replaces mDialog without deleting the old one, so tests that open several dialogs delete
    // each before the next call.
    mDialog = new TAPLPreferencesForm(nullptr);
    mGeneration = mDialog->GetGeneration();
    // Starts from the defaults and not from kova::settings(), so the result does not depend on
    // what earlier tests left in the global record.
    kova::kova_settings s = kova::default_settings();
    change(s);
    mDialog->SetPrefs(s);
    mDialog->Show();
    mDialog->Select();
    mDialog->PageControl->ActivePage = mDialog->*sheet;
    IdeApp()->ProcessMessages();
    return mDialog;
  }
  TAPLPreferencesForm* OpenOn(TTabSheet* TAPLPreferencesForm::*sheet) {
    return OpenOn(sheet, [](kova::kova_settings&) {});
  }
  // OK as the close query sees it: true when the dialog may close.
  bool PressOK() {
    // Sets the result that the OK button would give and asks the close query directly. `canClose`
    // starts true and is cleared by a refusal. The dialog is not really closed, so its record can
    // be read afterwards.
    mDialog->ModalResult = 1;
    bool canClose = true;
    mDialog->FormCloseQuery(mDialog, canClose);
    return canClose;
  }
  // Keeps only the texts, so that one comparison of vectors covers the number, the order and the
  // wording of the messages.
  std::vector<std::string> AlertTexts() const {
    std::vector<std::string> texts;
    for (recorded_alert const& a : *mAlerts) texts.push_back(a.text);
    return texts;
  }

  std::vector<recorded_alert>* mAlerts = nullptr;
  TAPLPreferencesForm* mDialog = nullptr;
  uint64_t mGeneration = 0;
  KeymapEditorRunner mSavedHook;
  std::string (*mSavedCurrency)() = nullptr;
};

// --- Library directories and Keyboard ------------------------------------------------

class LibKeyboardSheetTest : public PreferencesSheetsFixture {};

TEST_F(LibKeyboardSheetTest, AChosenLibraryFolderIsStoredWithASlashAndShownInItsRow) {
  // A folder that exists on any machine, written with the closing slash that stored library
  // folders carry.
  const std::string start = std::filesystem::temp_directory_path().string() + "/";
  // A missing slash is added and an existing one is not doubled. In the cancelled case the reply
  // still names "/never", which must be ignored; a null `stored` means the row keeps its old
  // folder.
  struct Case {
    OSErr result;
    const char* chosen;
    const char* stored;
  } const cases[] = {
      {0, "/home/apl/work", "/home/apl/work/"},
      {0, "/home/apl/ws/", "/home/apl/ws/"},
      {userCanceledErr, "/never", nullptr},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.chosen);
    TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::LibDirSheet,
                                    [&](kova::kova_settings& s) { s.library[3] = start; });
    SStdDialog seen;
    // Takes the place of the folder dialog: it copies the request for the checks below and answers
    // at once, so no user is needed.
    SetStdDialogScript([&](SStdDialog& dialog) {
      seen = dialog;
      SStdDialogReply reply;
      reply.result = c.result;
      reply.files = {c.chosen};
      return reply;
    });
    ClickPane(d->Lib3Button);
    EXPECT_EQ(seen.kind, EStdDialog::Folder);
    EXPECT_EQ(seen.title, "Select APL user library 3");
    EXPECT_EQ(seen.folder, start);  // starts where the library is
    const std::string expected = c.stored ? c.stored : start;
    EXPECT_EQ(d->GetPrefs().library[3], expected);
    EXPECT_EQ(TextOf(d->Lib3Edit), expected);
    EXPECT_EQ(d->GetPrefs().library[2], "");  // the other rows keep theirs
    // Each case needs a new dialog loaded with the starting folder. Clearing the pointer tells
    // TearDown that nothing is left to delete.
    delete mDialog;
    mDialog = nullptr;
  }
}

// The setting is 0 for no key, otherwise the number of the function key, one more than the index
// in the list. The list is enabled only while the box is checked.
TEST_F(LibKeyboardSheetTest, TheDozidEvaKeyFollowsTheBoxAndTheList) {
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::KeyboardSheet,
                                  [](kova::kova_settings& s) { s.menu_key_dozideva = 0; });
  EXPECT_FALSE(d->DozidEvaCheckBox->Checked);
  EXPECT_FALSE(d->DozidEvaComboBox->Enabled);
  EXPECT_EQ(d->DozidEvaComboBox->ItemIndex, -1);
  EXPECT_EQ(d->GetPrefs().menu_key_dozideva, 0);  // shown, not changed

  ClickPane(d->DozidEvaCheckBox);  // nothing chosen yet: still none
  EXPECT_TRUE(d->DozidEvaComboBox->Enabled);
  EXPECT_EQ(d->GetPrefs().menu_key_dozideva, 0);

  d->DozidEvaComboBox->ItemIndex = 11;  // F12 chosen
  // Item 11, counted from 0, is key 12.
  EXPECT_EQ(d->GetPrefs().menu_key_dozideva, 12);
  EXPECT_TRUE(d->DozidEvaCheckBox->Checked);

  // Unchecking stores 0 but leaves the list's selection alone, which is how the next check can
  // bring 12 back.
  ClickPane(d->DozidEvaCheckBox);
  EXPECT_EQ(d->GetPrefs().menu_key_dozideva, 0);
  EXPECT_FALSE(d->DozidEvaComboBox->Enabled);
  ClickPane(d->DozidEvaCheckBox);  // on again: the key still chosen in the list
  EXPECT_EQ(d->GetPrefs().menu_key_dozideva, 12);

  // A stored key selects its item.
  delete mDialog;
  d = OpenOn(&TAPLPreferencesForm::KeyboardSheet, [](kova::kova_settings& s) { s.menu_key_dozideva = 20; });
  EXPECT_TRUE(d->DozidEvaCheckBox->Checked);
  EXPECT_EQ(d->DozidEvaComboBox->ItemIndex, 19);
  EXPECT_EQ(d->GetPrefs().menu_key_dozideva, 20);
}

TEST_F(LibKeyboardSheetTest, CustomisingStoresTheEditorsFileOnlyWhenTheUserKeptIt) {
  struct Case {
    KeymapEditorResult result;
    bool standard;
    const char* alert;  // null: none
  } const cases[] = {
      {KeymapEditorResult::Kept, true, nullptr},
      {KeymapEditorResult::Kept, false, nullptr},
      {KeymapEditorResult::Cancelled, true, nullptr},
      {KeymapEditorResult::NotMade, false, "Out of memory - Can't create keyboard editor window"},
  };
  for (Case const& c : cases) {
    // Gives each case its own number from the result and the keymap kind, as the struct has no
    // text to show.
    SCOPED_TRACE(int(c.result) * 2 + c.standard);
    mAlerts->clear();
    TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::KeyboardSheet, [](kova::kova_settings& s) {
      s.std_keymap = "/keys/std.mkm";
      s.unified_keymap = "/keys/uni.mkm";
    });
    TEdit* edit = c.standard ? d->StdKeymapEdit : d->UniKeymapEdit;
    // Makes the edit differ from the record: the editor must be given what the user sees, not the
    // stored name.
    edit->Text = AnsiString("/keys/typed.mkm");  // typed, never left
    std::string given;
    // Starts as the opposite of the expected flag, so the check below passes only if the hook was
    // really called.
    bool standard = !c.standard;
    TComponent* owner = nullptr;
    // Plays the keymap editor. The name is passed by reference, and a kept keymap comes back
    // through it under its new name.
    KeymapEditorHook() = [&](TComponent* o, std::string& name, bool std) {
      owner = o;
      given = name;
      standard = std;
      if (c.result == KeymapEditorResult::Kept) name = "/keys/saved.mkm";
      return c.result;
    };
    ClickPane(c.standard ? d->StdKeymapCustomiseButton : d->UniKeymapCustomiseButton);
    EXPECT_EQ(given, "/keys/typed.mkm");
    EXPECT_EQ(standard, c.standard);
    EXPECT_EQ(owner, static_cast<TComponent*>(d));
    kova::kova_settings now = d->GetPrefs();
    const std::string& setting = c.standard ? now.std_keymap : now.unified_keymap;
    const bool kept = c.result == KeymapEditorResult::Kept;
    // Unless the keymap was kept, the record holds the name it was loaded with. The edit goes on
    // showing the typed one, so the two differ until the field is read.
    EXPECT_EQ(setting, kept ? "/keys/saved.mkm" : c.standard ? "/keys/std.mkm" : "/keys/uni.mkm");
    EXPECT_EQ(TextOf(edit), kept ? "/keys/saved.mkm" : "/keys/typed.mkm");
    EXPECT_EQ(d->KeymapCustomised(), kept);
    EXPECT_EQ(AlertTexts(), c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
    delete mDialog;
    mDialog = nullptr;
  }
}

TEST_F(LibKeyboardSheetTest, TheKeymapChooserStartsAtTheFileOrInTheKeymapsFolder) {
  const std::string keymaps = kova::get_apl_path("keymaps", "");
  // The folder must exist before the empty keymap file can be made in it; that file gives the
  // standard row a real file to start from.
  std::filesystem::create_directories(keymaps);
  const std::string file = keymaps + "mine.mkm";
  { std::FILE* f = std::fopen(file.c_str(), "w"); if (f) std::fclose(f); }
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::KeyboardSheet, [&](kova::kova_settings& s) {
    s.std_keymap = file;
    s.unified_keymap.clear();
  });
  std::vector<SStdDialog> seen;
  // Captured by reference, so changing it later makes the same script answer with a cancel.
  OSErr answer = 0;
  SetStdDialogScript([&](SStdDialog& dialog) {
    seen.push_back(dialog);
    SStdDialogReply reply;
    reply.result = answer;
    if (answer == 0) reply.files = {"/elsewhere/chosen.mkm"};
    return reply;
  });
  // The unified keymap is browsed first, so seen[0] belongs to the row with no file, which starts
  // in the keymaps folder, and seen[1] to the row that names one.
  ClickPane(d->UniKeymapBrowseButton);
  ClickPane(d->StdKeymapBrowseButton);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, EStdDialog::OpenFile);
  EXPECT_EQ(seen[0].folder, keymaps);
  EXPECT_EQ(seen[0].fileName, "");
  EXPECT_EQ(seen[1].fileName, file);
  EXPECT_EQ(d->GetPrefs().unified_keymap, "/elsewhere/chosen.mkm");
  EXPECT_EQ(TextOf(d->UniKeymapEdit), "/elsewhere/chosen.mkm");
  // The caret goes to the end of the chosen path, 21 characters in, not to its start.
  EXPECT_EQ(d->UniKeymapEdit->SelStart, int32_t(std::string("/elsewhere/chosen.mkm").size()));
  // Cancelled: nothing changes.
  answer = userCanceledErr;
  ClickPane(d->UniKeymapBrowseButton);
  EXPECT_EQ(d->GetPrefs().unified_keymap, "/elsewhere/chosen.mkm");
  EXPECT_FALSE(d->KeymapCustomised());
  // Every dialog shares one chooser.
  EXPECT_EQ(PreferencesKeymapChooser(), PreferencesKeymapChooser());
  std::filesystem::remove(file);
}

TEST_F(LibKeyboardSheetTest, FactoryDefaultsResetTheSheetOnShowOnly) {
  // Gives the settings of all three sheets values other than their defaults, so each press of the
  // button shows both what it resets and what it leaves.
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::LibDirSheet, [](kova::kova_settings& s) {
    for (int i = 0; i < 10; ++i) s.library[i] = "/lib" + std::to_string(i) + "/";
    s.std_keymap = "/a.mkm";
    s.unified_keymap = "/b.mkm";
    s.menu_key_dozideva = 0;
    s.wssize = 4096;
    s.safety = false;
    s.host = "apl.example";
    s.port = 99;
  });
  ClickPane(d->FactoryDefaultsButton);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(d->GetPrefs().library[i], "") << i;
  EXPECT_EQ(TextOf(d->Lib9Edit), "");
  EXPECT_EQ(d->GetPrefs().std_keymap, "/a.mkm");

  d->PageControl->ActivePage = d->KeyboardSheet;
  IdeApp()->ProcessMessages();
  ClickPane(d->FactoryDefaultsButton);
  EXPECT_EQ(d->GetPrefs().std_keymap, "");
  EXPECT_EQ(d->GetPrefs().unified_keymap, "");
  EXPECT_EQ(TextOf(d->StdKeymapEdit), "");
  EXPECT_EQ(d->GetPrefs().menu_key_dozideva, 1);
  EXPECT_TRUE(d->DozidEvaCheckBox->Checked);
  EXPECT_EQ(d->DozidEvaComboBox->ItemIndex, 0);
  EXPECT_EQ(d->GetPrefs().wssize, 4096);

  // Whatever the settings file said: 20.0 MB, safety on, no host, the port 1134.
  d->PageControl->ActivePage = d->MiscellaneousSheet;
  IdeApp()->ProcessMessages();
  ClickPane(d->FactoryDefaultsButton);
  EXPECT_EQ(TextOf(d->WSSizeEdit), "20.0 MB");
  EXPECT_TRUE(d->SafetyCheckBox->Checked);
  EXPECT_EQ(TextOf(d->HostEdit), "");
  EXPECT_EQ(TextOf(d->PortEdit), "1134");
  kova::kova_settings now = d->GetPrefs();
  // 20 MB counted in KB: 20 * 1024 = 20480.
  EXPECT_EQ(now.wssize, 20480);
  EXPECT_TRUE(now.safety);
  EXPECT_EQ(now.host, "");
  EXPECT_EQ(now.port, 1134);
}

// --- Miscellaneous -------------------------------------------------------------------

class MiscSheetTest : public PreferencesSheetsFixture {};

constexpr const char* kMinimumSize = "The minimum workspace size is 100 KB";
// Used for kind 0, whose upper limit is 2 GB; the other kinds tried here get the message below it.
constexpr const char* kBad32 = "Please enter a valid workspace size (max 2GB for 32-bit APL), e.g. 800KB, 3.5MB etc.";
constexpr const char* kBad = "Please enter a valid workspace size, e.g. 800KB, 3.5MB, 5GB etc.";

// The number may have a fraction and is converted to whole KB: 3.5 * 1024 = 3584, and 5GB is 5 *
// 1024 * 1024 = 5242880. Without a unit it counts bytes, so "800" is less than 1 KB. Kind 0
// accepts exactly 2GB, 2097152 KB, and nothing above. For the other kinds the setting's 32 bits
// are the limit: 2048GB would be 2147483648 KB, one too many.
TEST_F(MiscSheetTest, AWorkspaceSizeIsReadWithItsUnitWithinTheKindsBounds) {
  struct Case {
    const char* text;
    int32_t kind;         // "default_apl"
    const char* message;  // null: stored
    int32_t kb;
  } const cases[] = {
      {"800KB", 0, nullptr, 800},
      {"800 kb", 0, nullptr, 800},
      {"800K", 0, nullptr, 800},
      {" \t800 KB \t", 0, nullptr, 800},
      {"800k B", 0, kBad32, 0},  // the b right after the unit only
      {"800", 0, kMinimumSize, 0},  // bytes: 0.78 KB
      {"3.5MB", 0, nullptr, 3584},
      {"5GB", 0, kBad32, 0},
      {"5GB", 2, nullptr, 5242880},
      {"2GB", 0, nullptr, 2097152},
      {"2.1GB", 0, kBad32, 0},
      {"100KB", 0, nullptr, 100},
      {"99.9KB", 0, kMinimumSize, 0},
      {"99.9KB", 2, kMinimumSize, 0},
      {"800KBx", 0, kBad32, 0},
      {"8 00KB", 2, kBad, 0},
      {"-5MB", 2, kBad, 0},
      {"", 2, kBad, 0},
      {"MB", 3, kBad, 0},
      // Counts of KB beyond the setting's range are refused whatever the kind.
      {"2147483647K", 2, nullptr, 2147483647},
      {"2048GB", 2, kBad, 0},
      {"2147483648M", 3, kBad, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " kind " + std::to_string(c.kind));
    mAlerts->clear();
    TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::MiscellaneousSheet, [&](kova::kova_settings& s) {
      s.default_apl = c.kind;
      // A marker that no case yields, so finding it again proves that a refused text stored
      // nothing.
      s.wssize = 7777;
    });
    d->WSSizeEdit->Text = AnsiString(c.text);
    EXPECT_EQ(d->ReadWSSizeEdit(), c.message == nullptr);
    EXPECT_EQ(d->GetPrefs().wssize, c.message ? 7777 : c.kb);
    EXPECT_EQ(AlertTexts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    if (c.message) {
      EXPECT_EQ((*mAlerts)[0].caption, "KOVA Error");
      EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d->WSSizeEdit));
      int16_t start = -1, end = -1;
      d->WSSizeEdit->GetSelection(start, end);
      EXPECT_EQ(start, 0);
      EXPECT_EQ(end, int16_t(std::string(c.text).size()));
    }
    delete mDialog;
    mDialog = nullptr;
  }
}

// From 1024 KB on, the size is shown in MB with one decimal, and OK reads that text back. So 20500
// KB, about 20.02 MB, shows as "20.0 MB" and becomes 20 * 1024 = 20480. Sizes below 1024 KB come
// back exactly.
TEST_F(MiscSheetTest, TheSizeShowsInKBOrMBAndOKReadsTheShownText) {
  struct Case {
    int32_t kb;
    const char* shown;
    int32_t afterOK;
  } const cases[] = {{20500, "20.0 MB", 20480}, {1023, "1023 KB", 1023}, {1024, "1.0 MB", 1024},
                     {100, "100 KB", 100}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.kb);
    TAPLPreferencesForm* d =
        OpenOn(&TAPLPreferencesForm::MiscellaneousSheet, [&](kova::kova_settings& s) { s.wssize = c.kb; });
    EXPECT_EQ(TextOf(d->WSSizeEdit), c.shown);
    EXPECT_TRUE(PressOK());
    EXPECT_EQ(d->GetPrefs().wssize, c.afterOK);
    delete mDialog;
    mDialog = nullptr;
  }
  EXPECT_TRUE(mAlerts->empty());
}

// Unlike ReadInteger, this field ignores whatever follows the number: " 81 x" gives 81. A text
// with no leading number, a negative one or one above 65535 is refused and leaves the port as it
// was.
TEST_F(MiscSheetTest, ThePortIsANumberUpTo65535WhateverFollowsIt) {
  struct Case {
    const char* text;
    bool valid;
    int32_t port;
  } const cases[] = {{"65535", true, 65535}, {"0", true, 0},      {"80abc", true, 80}, {" 81 x", true, 81},
                     {"65536", false, 0},    {"-1", false, 0},    {"", false, 0},      {"abc", false, 0},
                     {"99999999999999999999", false, 0}};
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::MiscellaneousSheet);
  for (Case const& c : cases) {
    SCOPED_TRACE(c.text);
    mAlerts->clear();
    // One dialog serves all the cases, so the port is set afresh each time. Otherwise a refused
    // case would find the port of the last accepted one.
    d->mPrefs.port = 1134;
    d->PortEdit->Text = AnsiString(c.text);
    EXPECT_EQ(d->ReadPortEdit(), c.valid);
    EXPECT_EQ(d->GetPrefs().port, c.valid ? c.port : 1134);
    EXPECT_EQ(AlertTexts(), c.valid ? std::vector<std::string>{}
                                    : std::vector<std::string>{
                                          "Invalid TCP/IP port - should be an integer less than 65535"});
  }
}

// Kind 1 is shown as the 32-bit local choice, and OK then stores 0. Kind 9, outside the four
// choices, shows as the prompt but comes through OK unchanged.
TEST_F(MiscSheetTest, The64BitKindIsNotOfferedAndBecomesLocal32) {
  struct Case {
    int32_t kind;
    // Names the button that must be checked, as a pointer to member, because the dialog is made
    // afresh for each case.
    TRadioButton* TAPLPreferencesForm::*checked;
    int32_t kept;
  } const cases[] = {{0, &TAPLPreferencesForm::RadioLocal32, 0},
                     {1, &TAPLPreferencesForm::RadioLocal32, 0},
                     {2, &TAPLPreferencesForm::RadioRemote, 2},
                     {3, &TAPLPreferencesForm::RadioPromptClientServer, 3},
                     {9, &TAPLPreferencesForm::RadioPromptClientServer, 9}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.kind);
    TAPLPreferencesForm* d =
        OpenOn(&TAPLPreferencesForm::MiscellaneousSheet, [&](kova::kova_settings& s) { s.default_apl = c.kind; });
    EXPECT_TRUE((d->*c.checked)->Checked);
    EXPECT_FALSE(d->RadioLocal64->Enabled);
    EXPECT_TRUE(PressOK());
    EXPECT_EQ(d->GetPrefs().default_apl, c.kept);
    delete mDialog;
    mDialog = nullptr;
  }
}

TEST_F(MiscSheetTest, LeavingAFieldReadsItUnlessTheFocusGoesToCancel) {
  TAPLPreferencesForm* d = OpenOn(&TAPLPreferencesForm::MiscellaneousSheet);
  ClickPane(d->WSSizeEdit);
  d->WSSizeEdit->Text = AnsiString("3.5MB");
  // Moving the focus to another edit is what reads the size: no OK is pressed, yet the record
  // already holds 3.5 * 1024 = 3584.
  ClickPane(d->HostEdit);
  EXPECT_EQ(d->GetPrefs().wssize, 3584);
  d->HostEdit->Text = AnsiString("apl.example");
  ClickPane(d->PortEdit);
  EXPECT_EQ(d->GetPrefs().host, "apl.example");
  d->PortEdit->Text = AnsiString("x");
  // The size field is clicked, but the bad port sends the focus back to its own edit, so the user
  // cannot leave it with "x" inside.
  ClickPane(d->WSSizeEdit);
  EXPECT_EQ(AlertTexts(), std::vector<std::string>{"Invalid TCP/IP port - should be an integer less than 65535"});
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d->PortEdit));
  mAlerts->clear();
  d->PortEdit->Text = AnsiString("4321");
  ClickPane(d->WSSizeEdit);
  EXPECT_EQ(d->GetPrefs().port, 4321);
  ClickPane(d->SafetyCheckBox);
  EXPECT_EQ(d->GetPrefs().safety, !kova::default_settings().safety);

  // Towards Cancel nothing is read or said.
  ClickPane(d->WSSizeEdit);
  // Read as a size, this would be 12 bytes and bring up the message about the minimum. The empty
  // alert list therefore shows that the field was not read at all, and the size stays at 3584.
  d->WSSizeEdit->Text = AnsiString("12");
  ClickPane(d->CancelBtn);
  EXPECT_TRUE(mAlerts->empty());
  EXPECT_EQ(d->GetPrefs().wssize, 3584);
}

}  // namespace
