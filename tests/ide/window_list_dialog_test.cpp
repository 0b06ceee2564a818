// The window list: every shell's development windows, then the next shell's, each by its
// title; Cancel answers -1, OK and a double click the chosen line's position.
#include <memory>

#include "ide/shell/shell.h"
#include "ide/shell/window_list_dialog.h"
#include "ide_test_support.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"

namespace {

// Runs the modal window list over two shells built by hand and answers it from an idle callback,
// as a user would. The global head of the shell chain is set to null during setup, so that the
// list holds just the three windows made here, and is put back at the end. The dialog's lines and
// selection are read inside the callback, because the dialog may be gone once Execute returns.
class WindowListDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    IdeApp();
    mSavedFirst = first_apl_shell;
    first_apl_shell = nullptr;
    mFirst = std::make_unique<APLShell>(nullptr);
    mSecond = std::make_unique<APLShell>(nullptr);
    mFirst->LinkIntoChain();
    mSecond->LinkIntoChain();
    Add(*mFirst, "CLEAR WS");
    Add(*mSecond, "Session 2");
    // Added last but to the first shell, so it has to be listed before "Session 2"; this tells the
    // order by shell from the order of adding.
    Add(*mFirst, "Edit CLEAR WS: FOO");
  }
  void TearDown() override {
    FlushEvents(everyEvent);
    // Each window leaves its shell before it is deleted, and the shells go last because the
    // windows still point to them through mShell.
    for (auto& w : mWindows) w->mShell->DeleteWindowFromShell(w.get());
    mWindows.clear();
    mSecond.reset();
    mFirst.reset();
    first_apl_shell = mSavedFirst;
  }
  void Add(APLShell& shell, const char* title) {
    mWindows.push_back(std::make_unique<TAPLShellWindow>(nullptr));
    mWindows.back()->SetWindowTitle(title);
    shell.AddWindowToShell(mWindows.back().get());
  }
  static std::vector<std::string> Lines(TListBox* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->Items->Count; ++i) out.push_back(list->Items->Strings[i].c_str());
    return out;
  }
  // Clicks row `row` (from 0) of the list: twice for a double click.
  static void ClickRow(TAPLWindowListDialog* d, int row, bool twice) {
    SPoint32 where;
    d->WindowListBox->GetFrameLocation(where);
    // The point lies 5 pixels into the row: for row 2 that is two item heights plus 5 below the
    // top of the list.
    const Point at = GlobalOf(d, where.h + 20, where.v + row * d->WindowListBox->ItemHeight + 5);
    // Moving the test clock on keeps the first press from pairing with an earlier click, while
    // both presses of a double click are posted without a further step between them.
    gTestTicks += 600;
    for (int i = 0; i < (twice ? 2 : 1); ++i) {
      UEventQueue::PostMouseDown(at);
      UEventQueue::PostMouseUp(at);
    }
    IdeApp()->ProcessMessages();
  }

  RecordedServices mServices;
  APLShell* mSavedFirst = nullptr;
  std::unique_ptr<APLShell> mFirst, mSecond;
  std::vector<std::unique_ptr<TAPLShellWindow>> mWindows;
};

TEST_F(WindowListDialog, ListsShellAfterShellAndAnswersThePickedLine) {
  struct Case {
    const char* how;
    int answer;
  } const cases[] = {{"cancel", -1}, {"ok", 0}, {"double click third", 2}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.how);
    auto* d = new TAPLWindowListDialog(nullptr);
    // Taken while the dialog surely exists: after Execute the pointer may dangle, and the
    // generation tells whether there is still something to delete.
    const uint64_t generation = d->GetGeneration();
    std::vector<std::string> lines;
    int selected = -1;
    TestIdler idler([&](int pass) {
      // Acting in a single pass keeps the dialog from being answered twice.
      if (pass != 2) return;
      lines = Lines(d->WindowListBox);
      selected = d->WindowListBox->ItemIndex;
      const std::string how = c.how;
      if (how == "double click third") {
        ClickRow(d, 2, true);
      } else {
        TButton* b = how == "ok" ? d->GetOKButton() : d->GetCancelButtonPane();
        SPoint32 where;
        b->GetFrameLocation(where);
        ClickAt(d, where.h + 5, where.v + 5);
      }
    });
    EXPECT_EQ(d->Execute(), c.answer);
    EXPECT_EQ(lines, (std::vector<std::string>{"CLEAR WS", "Edit CLEAR WS: FOO", "Session 2"}));
    // The first line is selected before the user does anything, which is why a plain OK answers 0.
    EXPECT_EQ(selected, 0);
    if (TForm::FormIsLive(generation)) delete d;
  }
}

TEST_F(WindowListDialog, WithoutTheListPaneTheDialogIsNotMade) {
  LResourceStore::Application().Remove(FourCC("PPob"), TAPLWindowListDialog::kResourceID);
  // The same resource ID now leads to a layout without the list, so the constructor must throw
  // instead of giving a dialog with a null list box.
  AddStdDialogLayout(TAPLWindowListDialog::kResourceID, 200, 100, "Windows", nullptr);
  try {
    TAPLWindowListDialog d(nullptr);
    ADD_FAILURE() << "no exception";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
  // The store belongs to the whole application, so the layout without a list must not outlive the
  // test.
  LResourceStore::Application().Remove(FourCC("PPob"), TAPLWindowListDialog::kResourceID);
}

}  // namespace
