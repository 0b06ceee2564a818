// The array editor's dialogs: the insert and delete dialogs' count (its keys, its check
// when left, the captions that follow it), their radio buttons and results; the array
// dialog's presets from the editor's working copy, its fill captions, the shape it
// proposes for a new rank and the warnings before a lossy change of type.
#include <cstring>
#include <string>
#include <vector>

#include "core/primitives.h"
#include "ide/editors/array_dialogs.h"
#include "ide/editors/array_working_copy.h"
#include "ide_test_support.h"
#include "platform/ticks.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"

namespace {

namespace ty = kova::ty;

// Clicks the middle of the pane's frame. A pane at 10 that is 80 wide gets its click at 10 + 80 /
// 2 = 50.
void ClickPane(LWindow* window, LPane* pane) {
  SPoint32 where;
  SDimension16 size;
  pane->GetFrameLocation(where);
  pane->GetFrameSize(size);
  ClickAt(window, where.h + size.width / 2, where.v + size.height / 2);
}

// Captions are compared as std::string, because EXPECT_EQ on two char pointers would compare
// addresses.
std::string S(AnsiString const& a) { return a.c_str(); }
// Shown once its window is: not hidden itself.
bool Shown(LPane* pane) { return pane->GetVisibleState() != ETriState::Off; }

// An editor stand-in: the dialog's owner with a working copy.
struct CopyOwner : TComponent, kova::ide::ArrayWorkingCopy {
  // A simple array of `type` and `shape`, zero-filled.
  explicit CopyOwner(uint8_t type, std::vector<uint32_t> shape) {
    // Starting from 1 gives a scalar, whose shape is empty, its one element. An axis of 0 makes
    // the count 0.
    uint32_t n = 1;
    for (uint32_t a : shape) n *= a;
    // Twelve bytes of header, four for each axis, eight for each element whatever the type, and
    // four more. A shape of 2 3 gives 12 + 8 + 48 + 4 = 72 bytes.
    std::vector<uint8_t> b(12 + 4 * shape.size() + 8 * size_t(n) + 4, 0);
    b[kova::ide::blk::type] = type;
    // The field holds four times the rank, which is also the byte length of the shape: 8 for a
    // matrix, 0 for a scalar. It is two bytes wide, hence the memcpy of exactly two.
    const auto r4 = uint16_t(4 * shape.size());
    std::memcpy(b.data() + kova::ide::blk::rank4, &r4, 2);
    for (size_t k = 0; k < shape.size(); ++k) kova::ide::set_block_word(b.data(), 12 + 4 * k, shape[k]);
    kova::ide::set_block_word(b.data(), kova::ide::blk::length, uint32_t(b.size()));
    // TakeCopy gets a bare pointer, so the header and shape must be complete by now. The buffer
    // ends with this constructor, so nothing may go on pointing into it.
    TakeCopy(b.data());
  }
};

class ArrayDialogs : public ::testing::Test {
 protected:
  // The fatal assertion matters here: when it fails in SetUp, the test body is not run and no
  // modal loop is entered.
  void SetUp() override {
    IdeApp();
    alerts = &RecordAlerts();
    // A modal run without an application to pass it events would never end.
    ASSERT_NE(TApplication::Instance(), nullptr);
  }
  void TearDown() override {
    // Clicks and keys a test has left in the queue would otherwise reach the next test's dialog.
    FlushEvents(everyEvent);
    SetTickSource(nullptr);  // the tests that run a task see real time again
  }
  // The dialog up, not modal, with its count focused.
  void Up(TForm* d) {
    // The messages are processed before returning, so that keys a test posts next find the window
    // up and selected.
    d->Show();
    d->Select();
    IdeApp()->ProcessMessages();
  }
  // Points at the recorder's own list and is not owned. Tests that install their own message box
  // handler push into the same list, so the checks read alike.
  std::vector<recorded_alert>* alerts = nullptr;
};

class InsertDialogTest : public ArrayDialogs {};
class ArrayDialogTest : public ArrayDialogs {};

// Neither dialog is shown here, so the count, range, captions and keyboard target all have to be
// in place after construction.
TEST_F(InsertDialogTest, TheInsertDialogOpensWithOneRowBeforeOrAfter) {
  TAPLInsertDialog d(nullptr, TAPLInsertDialog::kResourceID);
  EXPECT_EQ(d.Count(), 1);
  EXPECT_EQ(d.SpinEditCount->GetText(), "1");
  EXPECT_EQ(int(d.SpinEditCount->MinValue), 0);
  EXPECT_EQ(int(d.SpinEditCount->MaxValue), 9999);
  EXPECT_TRUE(d.RadioButtonRow->Checked);
  EXPECT_FALSE(d.ColumnsChecked());
  EXPECT_EQ(S(d.RadioButtonRow->Caption), "Row");
  EXPECT_EQ(S(d.RadioButtonCol->Caption), "Column");
  EXPECT_EQ(S(d.LabelPosition->Caption), "before/after current row");
  EXPECT_EQ(LCommander::GetTarget(), static_cast<LCommander*>(d.SpinEditCount));
  EXPECT_TRUE(Shown(d.AfterBtn));
  TAPLDeleteDialog del(nullptr);
  EXPECT_EQ(del.Count(), 1);
  // The delete dialog is an insert dialog with the After button hidden, since a delete has only
  // one direction.
  EXPECT_FALSE(Shown(del.AfterBtn));
}

// Every case builds a fresh dialog, so a rejected text falls back to the opening value 1 and not
// to what an earlier case left.
TEST_F(InsertDialogTest, TheCountTakesDigitsAndIsCheckedWhenLeft) {
  struct Case {
    const char* what;
    const char* typed;   // keys typed into the emptied count
    const char* pasted;  // or a text put in as a paste would
    const char* text;    // the field then
    int32_t value;       // after leaving it
    bool beeps;
    const char* rows;
  } const cases[] = {
      {"letters are swallowed", "a2b", nullptr, "2", 2, false, "Rows"},
      {"above the range is clamped", "12000", nullptr, "12000", 9999, false, "Rows"},
      {"an emptied field gets its value back", "", nullptr, "", 1, false, "Row"},
      {"zero is kept", "0", nullptr, "0", 0, false, "Rows"},
      {"one after two", "21", nullptr, "21", 21, false, "Rows"},
      {"no whole number beeps", nullptr, "3x", "3x", 1, true, "Row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TAPLInsertDialog d(nullptr, TAPLInsertDialog::kResourceID);
    Up(&d);
    // A null `typed` selects the paste. The empty string is a typed case of its own: the count is
    // emptied and no key follows.
    if (c.typed != nullptr) {
      d.SpinEditCount->Text = "";
      PostKeys(c.typed);
    } else {
      // Assigning the text goes round the key filter, which is the only way the x of "3x" can get
      // into the field.
      d.SpinEditCount->Text = c.pasted;
    }
    // The text is read before the field is left, which pins down when the range is applied: 12000
    // still stands here and becomes 9999 only in the exit handler.
    EXPECT_EQ(d.SpinEditCount->GetText(), c.text);
    // BeepCount is a running total, so only a change across the exit tells whether this case
    // beeped.
    const uint32_t beeps = BeepCount();
    // The handler is called directly and the focus does not move. It settles the value, writes it
    // back as text and renews the captions, all of which are checked below.
    d.SpinEditCountExit(d.SpinEditCount);
    EXPECT_EQ(d.Count(), c.value);
    EXPECT_EQ(d.SpinEditCount->GetText(), std::to_string(c.value));
    EXPECT_EQ(BeepCount() != beeps, c.beeps);
    EXPECT_EQ(S(d.RadioButtonRow->Caption), c.rows);
    // Both captions are singular for a count of exactly 1. Zero takes the plural, as "Rows" in the
    // case for 0 shows.
    EXPECT_EQ(S(d.RadioButtonCol->Caption), std::string(c.rows) == "Row" ? "Column" : "Columns");
    d.Hide();
  }
}

TEST_F(InsertDialogTest, TheRadioButtonsChooseColumnsAndTheLabelFollows) {
  TAPLInsertDialog d(nullptr, TAPLInsertDialog::kResourceID);
  Up(&d);
  ClickPane(&d, d.RadioButtonCol);
  EXPECT_TRUE(d.ColumnsChecked());
  EXPECT_FALSE(d.RadioButtonRow->Checked);
  EXPECT_EQ(S(d.LabelPosition->Caption), "before/after current column");
  ClickPane(&d, d.RadioButtonRow);
  EXPECT_FALSE(d.ColumnsChecked());
  EXPECT_EQ(S(d.LabelPosition->Caption), "before/after current row");
}

// 999 tells After apart from the default button, which answers 1 both as "Before" and as "Delete".
// Cancel answers 2 in both dialogs.
TEST_F(InsertDialogTest, TheButtonsEndTheRunWithTheirResults) {
  struct Case {
    const char* button;
    bool remove;
    int result;
  } const cases[] = {{"Before", false, 1}, {"After", false, 999}, {"Cancel", false, 2},
                     {"Delete", true, 1},  {"Cancel", true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.remove ? " (delete)" : ""));
    TAPLInsertDialog* d = c.remove ? new TAPLDeleteDialog(nullptr)
                                   : new TAPLInsertDialog(nullptr, TAPLInsertDialog::kResourceID);
    // Read while the form surely exists. After the modal run the form may be gone, and then only
    // this number, not the pointer, can be used to ask about it.
    const uint64_t generation = d->GetGeneration();
    TestIdler idler([&](int pass) {
      // ShowModal does not return until a button is pressed, so the click has to come from inside
      // its loop. Acting on one pass only keeps it to a single click.
      if (pass != 2) return;
      TButton* b = std::string(c.button) == "Cancel" ? d->GetCancelButtonPane()
                   : std::string(c.button) == "After" ? d->AfterBtn
                                                      : d->GetOKButton();
      EXPECT_EQ(b->GetDescriptor(), c.button);
      ClickPane(d, b);
    });
    EXPECT_EQ(d->ShowModal(), c.result);
    if (TForm::FormIsLive(generation)) delete d;
  }
  // Close Window answers as Cancel does.
  TAPLInsertDialog d(nullptr, TAPLInsertDialog::kResourceID);
  // This dialog is not run, so the answer is read from ModalResult instead of from ShowModal's
  // return value.
  EXPECT_TRUE(d.ObeyCommand(13100));
  EXPECT_EQ(int(d.ModalResult), 2);
}

// Integer, boolean and floating arrays share type index 1; characters are 0, nested arrays 2 and
// object references 3. The rank index is the rank itself, and the fill starts at 1, the Take
// entry, whose caption names the filler of the type.
TEST_F(ArrayDialogTest, TheArrayDialogStartsFromTheEditorsArray) {
  struct Case {
    uint8_t type;
    std::vector<uint32_t> shape;
    int typeIndex;
    std::vector<int32_t> axes;  // the spins shown
    const char* take;
  } const cases[] = {
      {ty::integer, {2, 3}, 1, {2, 3}, "Current contents, then zeroes (Take)"},
      {ty::boolean, {}, 1, {}, "Current contents, then zeroes (Take)"},
      {ty::floating, {5}, 1, {5}, "Current contents, then zeroes (Take)"},
      {ty::character, {2, 2, 4}, 0, {2, 2, 4}, "Current contents, then blanks (Take)"},
      {ty::object_ref, {3}, 3, {3}, "Current contents, then null objects (Take)"},
      {ty::nested, {1}, 2, {1}, "Current contents, then empty strings (Take)"},
  };
  for (const Case& c : cases) {
    // The cast makes the trace print a number; a uint8_t would be printed as a character.
    SCOPED_TRACE(int(c.type));
    CopyOwner owner(c.type, c.shape);
    TAPLArrayDialog d(&owner);
    EXPECT_EQ(d.TypeIndex(), c.typeIndex);
    EXPECT_EQ(d.RankIndex(), int(c.shape.size()));
    EXPECT_EQ(d.FillIndex(), 1);
    EXPECT_EQ(S(d.ComboFill->Items.Strings[1]), c.take);
    EXPECT_EQ(S(d.ComboFill->Items.Strings[2]), "Current contents, then wrap (Reshape)");
    for (int k = 0; k < TAPLArrayDialog::kAxes; ++k) {
      EXPECT_EQ(int(d.SpinAxis[k]->MinValue), 0) << k;  // an axis of length 0 can be chosen
      EXPECT_EQ(int(d.SpinAxis[k]->MaxValue), 2147483647) << k;
      // Spins past the array's rank must be hidden, and their lengths are not looked at. For a
      // scalar this hides all of them, and the shape label too.
      const bool shown = k < int(c.axes.size());
      EXPECT_EQ(Shown(d.SpinAxis[k]), shown) << k;
      if (shown) {
        EXPECT_EQ(d.AxisLength(k), c.axes[size_t(k)]) << k;
      }
    }
    EXPECT_EQ(Shown(d.LabelShape), !c.shape.empty());
  }
}

// New axis k takes old axis k - (new rank - old rank), or 1 where that is negative. From 5 to rank
// 2, axis 0 maps to -1 and becomes 1, and axis 1 maps to 0 and becomes 5. Going down, leading axes
// are dropped: 2 3 4 at rank 2 gives 3 4.
TEST_F(ArrayDialogTest, ANewRankProposesTheLastAxesAlignedRight) {
  struct Case {
    std::vector<uint32_t> shape;
    int rank;
    std::vector<int32_t> axes;
  } const cases[] = {
      {{5}, 2, {1, 5}},
      {{3, 4}, 1, {4}},
      {{3, 4}, 4, {1, 1, 3, 4}},
      {{2, 3, 4}, 2, {3, 4}},
      {{}, 3, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rank);
    CopyOwner owner(ty::integer, c.shape);
    TAPLArrayDialog d(&owner);
    // Setting the index is all the test does, so the assignment itself has to bring up the new
    // proposal.
    d.ComboRank->ItemIndex = c.rank;
    for (int k = 0; k < TAPLArrayDialog::kAxes; ++k) {
      EXPECT_EQ(Shown(d.SpinAxis[k]), k < c.rank) << k;
      if (k < c.rank) {
        EXPECT_EQ(d.AxisLength(k), c.axes[size_t(k)]) << k;
      }
    }
  }
}

TEST_F(ArrayDialogTest, TheFillCaptionsFollowTheTypeAndTheFillKeepsItsPlace) {
  CopyOwner owner(ty::integer, {2});
  TAPLArrayDialog d(&owner);
  // Starts from an entry other than the opening one, so a fill that was reset when the captions
  // are renewed would show.
  d.ComboFill->ItemIndex = 2;
  struct Case {
    int type;
    const char* all;
  } const cases[] = {{3, "All null objects"}, {0, "All blanks"}, {2, "All empty strings"}, {1, "All zeroes"}};
  for (const Case& c : cases) {
    d.ComboType->ItemIndex = c.type;
    EXPECT_EQ(S(d.ComboFill->Items.Strings[0]), c.all);
    EXPECT_EQ(d.FillIndex(), 2);
  }
}

// A warning needs data that would be lost. An empty array has none, a scalar still has its one
// element, numbers fit into a nested array unchanged, and a fill of 0 discards the contents by
// choice. Take and Reshape both warn.
TEST_F(ArrayDialogTest, ALossyChangeOfTypeWarnsAndCancelKeepsTheDialog) {
  // A named string, because the table keeps only its c_str pointer and the text must outlive the
  // table.
  const std::string numToChar = "Converting numeric array to character - all existing data will be replaced with blanks.";
  struct Case {
    const char* what;
    uint8_t type;
    std::vector<uint32_t> shape;
    // Indices into the dialog's combos: type 0 is character, 1 numeric, 2 nested and 3 object
    // references; fill 0 is all filler, 1 Take and 2 Reshape.
    int toType, fill;
    const char* warning;  // null: none
  } const cases[] = {
      {"numbers to characters", ty::integer, {2}, 0, 1, numToChar.c_str()},
      {"numbers to references", ty::floating, {2}, 3, 2,
       "Converting numeric array to object references - all existing data will be replaced with null objects."},
      {"characters to numbers by take", ty::character, {2, 2}, 1, 1,
       "Converting character array to numeric - all existing data will be replaced with zeroes."},
      {"characters to numbers, all zeroes", ty::character, {2, 2}, 1, 0, nullptr},
      {"characters to references", ty::character, {1}, 3, 1,
       "Converting character array to object references - all existing data will be replaced with null objects."},
      {"references to numbers", ty::object_ref, {1}, 1, 1,
       "Converting object array to numeric - all existing data will be replaced with zeroes."},
      {"references to characters", ty::object_ref, {1}, 0, 2,
       "Converting object array to character - all existing data will be replaced with blanks."},
      {"nested to numbers", ty::nested, {1}, 1, 1,
       "Converting nested array to numeric - elements which are not single numbers will be replaced with zeroes."},
      {"nested to references", ty::nested, {1}, 3, 1,
       "Converting nested array to object references - elements which are not scalar object references will be "
       "replaced with null objects."},
      {"nested to characters", ty::nested, {1}, 0, 1,
       "Converting nested array to character - elements which are not single characters will be replaced with "
       "blanks."},
      {"an empty array", ty::integer, {0}, 0, 1, nullptr},
      {"numbers to nested", ty::integer, {3}, 2, 1, nullptr},
      {"numbers stay numbers", ty::boolean, {3}, 1, 2, nullptr},
      {"a scalar to characters", ty::integer, {}, 0, 1, numToChar.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyOwner owner(c.type, c.shape);
    TAPLArrayDialog d(&owner);
    d.ComboType->ItemIndex = c.toType;
    d.ComboFill->ItemIndex = c.fill;
    // Cancel in the warning keeps the dialog; OK lets it close.
    for (int answer : {2, 1}) {
      // Emptied for each answer, so that the count of one below means one warning per attempt to
      // close.
      alerts->clear();
      TApplication::SetMessageBoxHandler([&](const char* text, const char* caption, int flags) {
        alerts->push_back({text, caption, flags});
        return answer;
      });
      // Starts out true, so a false afterwards can only be the query's veto.
      bool canClose = true;
      d.FormCloseQuery(&d, canClose);
      if (c.warning == nullptr) {
        EXPECT_TRUE(alerts->empty());
        EXPECT_TRUE(canClose);
        continue;
      }
      ASSERT_EQ(alerts->size(), 1u);
      EXPECT_EQ((*alerts)[0].text, c.warning);
      EXPECT_EQ((*alerts)[0].caption, "KOVA Warning");
      EXPECT_EQ((*alerts)[0].flags, 130);
      EXPECT_EQ(canClose, answer == 1);
    }
  }
  // The handler installed above refers to locals of this test, so the recorder's own goes back in
  // before they are gone.
  RecordAlerts();
}

TEST_F(ArrayDialogTest, OKChecksTheAxesAndCancelClosesWithoutAQuestion) {
  CopyOwner owner(ty::integer, {4});
  auto* d = new TAPLArrayDialog(&owner);
  const uint64_t generation = d->GetGeneration();
  TestIdler idler([&](int pass) {
    if (pass == 2) {
      // A lossy type and an emptied axis together give OK both a warning to ask and a field to
      // repair. Cancel must pass over both.
      d->ComboType->ItemIndex = 0;
      d->SpinAxis[0]->Text = "";
      ClickPane(d, d->GetCancelButtonPane());
    }
  });
  EXPECT_EQ(d->ShowModal(), 2);
  EXPECT_TRUE(d->mCancelled);
  EXPECT_TRUE(alerts->empty());
  if (TForm::FormIsLive(generation)) delete d;

  // Axis keys: digits only; OK puts an emptied axis back to its value.
  TAPLArrayDialog e(&owner);
  Up(&e);
  e.SpinAxis[0]->SetFocus();
  // The x is swallowed and the 7 joins the 4 already in the field, giving "47".
  PostKeys("x7\r");
  EXPECT_EQ(e.SpinAxis[0]->GetText(), "47");
  e.SpinAxis[0]->Text = "";
  e.OKBtnClick(e.GetOKButton());
  EXPECT_EQ(int(e.ModalResult), 1);
  // The emptied axis returns to the array's own length 4, not to the 47 typed before.
  EXPECT_EQ(e.AxisLength(0), 4);
  EXPECT_EQ(e.SpinAxis[0]->GetText(), "4");
}

// In the modal run: the warning's Cancel leaves the dialog up with the choices made, its
// OK lets the run end with OK's result.
TEST_F(ArrayDialogTest, CancelInTheWarningKeepsTheDialogRunning) {
  CopyOwner owner(ty::character, {2, 3});
  auto* d = new TAPLArrayDialog(&owner);
  const uint64_t generation = d->GetGeneration();
  // Taken from the front, one for each warning: the first box gets Cancel, the second OK.
  std::vector<int> answers = {2, 1};
  TApplication::SetMessageBoxHandler([&](const char* text, const char* caption, int flags) {
    alerts->push_back({text, caption, flags});
    const int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  bool stillUp = false;
  int step = 0;
  TestIdler idler([&](int pass) {
    // `step` makes each branch run once, however many idle passes go by. The second branch waits
    // for the first warning and for ModalResult to be 0 again, since a refused close has to clear
    // the result or the run would end.
    if (pass >= 2 && step == 0) {
      step = 1;
      d->ComboType->ItemIndex = 1;  // Numeric, fill stays "Current contents, then zeroes (Take)"
      ClickPane(d, d->GetOKButton());
    } else if (step == 1 && alerts->size() == 1 && d->ModalResult == 0) {
      step = 2;
      // Noted during the run, because after ShowModal the dialog is down in either case.
      stillUp = d->IsVisible();
      EXPECT_EQ(d->TypeIndex(), 1);
      EXPECT_EQ(d->FillIndex(), 1);
      ClickPane(d, d->GetOKButton());
    }
  });
  EXPECT_EQ(d->ShowModal(), 1);
  EXPECT_TRUE(stillUp);
  // Two warnings show that the second OK asked again instead of remembering the first refusal.
  ASSERT_EQ(alerts->size(), 2u);
  EXPECT_EQ((*alerts)[1].text, "Converting character array to numeric - all existing data will be replaced with zeroes.");
  if (TForm::FormIsLive(generation)) delete d;
  RecordAlerts();
}

}  // namespace
