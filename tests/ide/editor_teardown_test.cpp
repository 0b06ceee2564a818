// What the editor windows and their dialogs leave behind. The shared menu items outlive
// every window: one made after the first is destroyed binds the same items and they
// work. A window closed or destroyed holding a class's member list or its buffers frees
// them (the sanitizer build's leak check is the judge). The array editor's dialogs are
// gone after every way out of their run.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "edit_window_fixture.h"
#include "ide/editors/array_dialogs.h"
#include "ide/editors/class_dialogs.h"
#include "ide/editors/class_edit_window.h"
#include "ide/editors/general_edit_window.h"
#include "ide/shell/shell.h"
#include "ide_test_support.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/menus.h"

namespace {

template <class D>
D* FindWindowOf() {
  for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
    if (auto* d = dynamic_cast<D*>(w)) return d;
  return nullptr;
}

// A click at a point of a window, handled by the running application's event loop.
void ClickIn(LWindow* window, int h, int v) {
  gTestTicks += 600;
  UEventQueue::PostMouseDown(GlobalOf(window, h, v));
  UEventQueue::PostMouseUp(GlobalOf(window, h, v));
  TApplication::Instance()->ProcessMessages();
}

void ClickPane(LWindow* window, LPane* pane) {
  SPoint32 where;
  SDimension16 size;
  pane->GetFrameLocation(where);
  pane->GetFrameSize(size);
  ClickIn(window, where.h + size.width / 2, where.v + size.height / 2);
}

class EditorTeardownTest : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  EditorTeardownTest() : edit_window_fixture(RegisterGeneralEditor) {}
  void TearDown() override {
    // The editors close here, each freeing what it holds, not with the application.
    answer = 7;
    for (TAPLGeneralEditWin* e : Editors()) e->ObeyCommand(13100);
    app.ProcessMessages();
    EXPECT_TRUE(Editors().empty());
    edit_window_fixture::TearDown();
  }
  std::string Last(const std::string& line) {
    Run(line);
    return SessionLines(app).rbegin()[1];
  }
};

TEST_F(EditorTeardownTest, AnEditorMadeAfterTheFirstIsDestroyedFindsTheSharedItems) {
  auto* first = new TAPLEditWin(nullptr);
  TMenuItem* const fix = first->EditFixItem;
  TMenuItem* const scope = first->ScopeItem;
  ASSERT_NE(fix, nullptr);
  delete first;
  auto* general = new TAPLGeneralEditWin(nullptr, kGeneralEditWindowID);
  EXPECT_EQ(general->EditFixItem, fix);
  delete general;
  // The class editor's own items too: a second finds the first one's.
  auto* firstClassEditor = new TAPLClassEditWin(nullptr);
  TMenuItem* const newMethod = firstClassEditor->NewMethodItem;
  ASSERT_NE(newMethod, nullptr);
  delete firstClassEditor;
  auto* later = new TAPLClassEditWin(nullptr);
  EXPECT_EQ(later->EditFixItem, fix);
  EXPECT_EQ(later->ScopeItem, scope);
  EXPECT_EQ(later->NewMethodItem, newMethod);
  EXPECT_STREQ(later->EditFixItem->Caption.c_str(), "Save (fix) in Workspace");
  delete later;
  // And they still do their work: a window opened now fixes through its item.
  Run("V←1");
  TAPLEditWin* w = Run(")EDIT V");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->EditFixItem, fix);
  Keys("42");
  Return();
  w->UpdateMenuItems();
  EXPECT_TRUE(bool(fix->Enabled));
  EXPECT_TRUE(w->ObeyCommand(14300));
  EXPECT_EQ(Last("V"), "42");
}

TEST_F(EditorTeardownTest, AClosedOrDestroyedEditorLeavesNoMemberListOrBuffer) {
  ASSERT_EQ(app.FirstTask()->CreateEmptyClass("C", ""), 0);
  Run("⎕FX 'C.Area' 'A←1'");
  // Closed: the close handling frees the member list and the line buffers.
  TAPLEditWin* w = Run(")EDIT C.Area");
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->mMemberList, nullptr);
  w->FillLineCache();
  w->ObeyCommand(13100);
  app.ProcessMessages();
  EXPECT_TRUE(Editors().empty());
  // Destroyed in place after leaving its shell: the destructor frees them.
  w = Run(")EDIT C.Area");
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->mMemberList, nullptr);
  w->FillLineCache();
  app.FirstShell()->DeleteWindowFromShell(w);
  delete w;
  EXPECT_TRUE(Editors().empty());
  // A class editor on the class, closed and destroyed: its member-list copy goes with it.
  auto* classEditor = new TAPLClassEditWin(nullptr);
  char name[] = "C";
  ASSERT_EQ(classEditor->OpenClassEditWindow(name, app.FirstShell()), 0);
  classEditor->ObeyCommand(13100);
  app.ProcessMessages();
  classEditor = new TAPLClassEditWin(nullptr);
  ASSERT_EQ(classEditor->OpenClassEditWindow(name, app.FirstShell()), 0);
  app.FirstShell()->DeleteWindowFromShell(classEditor);
  delete classEditor;
  // Never shown anything: only its panes go.
  delete new TAPLClassEditWin(nullptr);
  // The workspace is as it was.
  EXPECT_EQ(Last("⎕NC 'C'"), "9");
}

TEST_F(EditorTeardownTest, TheArrayEditorsDialogsGoOnEveryWayOut) {
  Run("M←2 3⍴⍳6");
  auto* w = dynamic_cast<TAPLGeneralEditWin*>(Run(")EDIT M"));
  ASSERT_NE(w, nullptr);
  struct Case {
    PaneIDT button;     // of the editor
    const char* press;  // in the dialog: "OK", "Cancel", "After" or "Close" (the command)
  } const cases[] = {{kButtonInsertID, "Cancel"}, {kButtonInsertID, "After"}, {kButtonInsertID, "OK"},
                     {kButtonInsertID, "Close"},  {kButtonDeleteID, "Cancel"}, {kButtonDeleteID, "OK"},
                     {kButtonChangeID, "Cancel"}, {kButtonChangeID, "OK"},     {kButtonChangeID, "Close"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.button) + " " + c.press);
    bool ran = false;
    TestIdler idler([&](int pass) {
      if (pass < 2 || ran) return;
      TAPLStdDialog* d = FindWindowOf<TAPLInsertDialog>();
      if (!d) d = FindWindowOf<TAPLArrayDialog>();
      if (!d || !d->IsModal()) return;
      ran = true;
      const std::string press = c.press;
      if (press == "Close") {
        d->ObeyCommand(13100);
      } else if (press == "After") {
        ClickPane(d, dynamic_cast<TAPLInsertDialog*>(d)->AfterBtn);
      } else {
        ClickPane(d, press == "OK" ? static_cast<LPane*>(d->GetOKButton()) : d->GetCancelButtonPane());
      }
    });
    w->Select();
    ClickPane(w, w->FindPaneByID(c.button));
    EXPECT_TRUE(ran);
    EXPECT_EQ(FindWindowOf<TAPLInsertDialog>(), nullptr);
    EXPECT_EQ(FindWindowOf<TAPLArrayDialog>(), nullptr);
  }
}

}  // namespace
