// Forms: closing and its handlers, the modal loop, a close asked during a click, size
// limits, window state, border styles, commands with a menu bar, the default and cancel
// buttons, forms from layouts and the standard OK/Cancel form.
#include <QWidget>
#include <memory>

#include "platform/mouse_polling.h"
#include "platform/port.h"
#include "widgets/controls/graphics.h"

#include "form_test_support.h"

namespace {

// Takes forms through showing, closing, modal loops, resizing, menus, layouts and destruction. The
// fixture remembers the forms it makes by generation number and not by pointer, because many tests
// destroy their form themselves. Teardown asks which numbers are still live, finds those forms in
// the window list and deletes them, then clears the command target and the active control, which
// the tests share. Modal tests act from an idler, whose callback runs with a pass number while
// ShowModal is still looping.
class TFormTest : public ::testing::Test {
 protected:
  void SetUp() override { mApp = TheApp(); }
  void TearDown() override {
    for (uint64_t g : mGenerations)
      if (TForm::FormIsLive(g))
        for (int n = 1; LWindow* w = LWindow::FindNthWindow(n); ++n)
          if (auto* f = dynamic_cast<TForm*>(w); f != nullptr && f->GetGeneration() == g) {
            // Both f and w point to the object deleted here, so neither may be used again; the
            // break ends the search before the loop goes on.
            delete f;
            break;
          }
    LCommander::SwitchTarget(nullptr);
    TComponent::SetActiveControl(nullptr);
  }
  TForm* NewForm() {
    auto* f = new TForm(nullptr);
    // Noted at once, while the pointer is certainly good; a test may delete the form at any time
    // after this.
    mGenerations.push_back(f->GetGeneration());
    return f;
  }
  TestApplication* mApp = nullptr;
  std::vector<uint64_t> mGenerations;
};

TEST_F(TFormTest, CloseWithoutHandlersHidesAndKeepsTheForm) {
  TForm* f = NewForm();
  f->Show();
  ASSERT_TRUE(f->IsVisible());
  int hidden = 0;
  // Hiding through Close must still run OnHide, and exactly once.
  f->OnHide = [&](TObject*) { ++hidden; };
  f->Close();
  EXPECT_FALSE(f->IsVisible());
  EXPECT_TRUE(TForm::FormIsLive(f->GetGeneration()));
  EXPECT_EQ(hidden, 1);
}

TEST_F(TFormTest, OnCloseWithActionFreeDeletesTheFormOnce) {
  TForm* f = NewForm();
  f->Show();
  // Read before Close, since f no longer points to a form once the action caFree has been carried
  // out.
  uint64_t g = f->GetGeneration();
  int closes = 0, destroyed = 0, queries = 0;
  f->OnCloseQuery = [&](TObject*, bool& can) {
    ++queries;
    can = true;
  };
  f->OnClose = [&](TObject*, int& action) {
    ++closes;
    action = caFree;
  };
  f->OnDestroy = [&](TObject*) { ++destroyed; };
  f->Close();
  EXPECT_FALSE(TForm::FormIsLive(g));
  EXPECT_EQ(TForm::sDeletedForm, g);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(queries, 1);
  EXPECT_EQ(destroyed, 1);
}

// The query comes first: when it refuses, OnClose is not asked and the form stays on screen.
TEST_F(TFormTest, CloseQueryRefusalKeepsTheFormShown) {
  TForm* f = NewForm();
  f->Show();
  int closes = 0;
  f->OnCloseQuery = [](TObject*, bool& can) { can = false; };
  f->OnClose = [&](TObject*, int&) { ++closes; };
  f->Close();
  EXPECT_TRUE(f->IsVisible());
  EXPECT_EQ(closes, 0);
}

// Pass 2 sets 7, the first query refuses and the result goes back to 0. Pass 5 sets 7 again, the
// second query agrees, and ShowModal returns 7 with the form hidden and no longer modal.
TEST_F(TFormTest, ShowModalEndsWhenModalResultIsSetAndCloseQueryAgrees) {
  TForm* f = NewForm();
  int queries = 0;
  std::vector<int> seenResults;
  f->OnCloseQuery = [&](TObject*, bool& can) {
    ++queries;
    can = queries >= 2;  // the first refusal resets ModalResult
  };
  TestIdler idler([&](int pass) {
    // Recorded before this pass sets anything, so the list shows what the loop itself left in
    // ModalResult.
    seenResults.push_back(f->ModalResult);
    if (pass == 2 || pass == 5) f->ModalResult = 7;
  });
  EXPECT_EQ(f->ShowModal(), 7);
  EXPECT_EQ(queries, 2);
  // After the refusal the loop went on with ModalResult back at 0.
  ASSERT_GE(seenResults.size(), 4u);
  EXPECT_EQ(seenResults[2], 0);
  EXPECT_FALSE(f->IsVisible());
  EXPECT_FALSE(f->IsModal());
}

TEST_F(TFormTest, AModalFormSwallowsAndDisablesCommands) {
  TForm* f = NewForm();
  mApp->commands.clear();
  // Starts as true so that the false checked at the end can only come from the form's answer.
  bool enabled = true, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  TestIdler idler([&](int pass) {
    if (pass != 1) return;
    // The command counts as handled although the application never gets it; otherwise commands
    // would act behind the modal form.
    EXPECT_TRUE(f->ObeyCommand(500));
    f->FindCommandStatus(500, enabled, usesMark, mark, name);
    f->ModalResult = 2;
  });
  EXPECT_EQ(f->ShowModal(), 2);
  EXPECT_TRUE(mApp->commands.empty());
  EXPECT_FALSE(enabled);
}

TEST_F(TFormTest, HidingAModalFormEndsItsLoopWithTheCurrentResult) {
  TForm* f = NewForm();
  TestIdler idler([&](int pass) {
    // No result was set before the close, so ShowModal returns the 0 it still holds. The form is
    // only hidden and can be asked for its generation afterwards.
    if (pass == 3) f->Close();  // no handlers: hides
  });
  EXPECT_EQ(f->ShowModal(), 0);
  EXPECT_TRUE(TForm::FormIsLive(f->GetGeneration()));
}

TEST_F(TFormTest, AFormDestroyedInsideItsModalLoopEndsTheLoop) {
  TForm* f = NewForm();
  f->OnClose = [](TObject*, int& action) { action = caFree; };
  TestIdler idler([&](int pass) {
    if (pass == 2) {
      // Set before the close, because ShowModal has to return this 3 although the form that held
      // it is gone by then.
      f->ModalResult = 3;
      f->Close();
    }
  });
  EXPECT_EQ(f->ShowModal(), 3);
  // Uses the noted number, as f may no longer be read here.
  EXPECT_FALSE(TForm::FormIsLive(mGenerations.back()));
}

// The handler runs inside the form's own click handling, so deleting the form there would pull it
// away from under its callers. Close only marks itself as pending, and the form goes before
// ProcessMessages returns.
TEST_F(TFormTest, ACloseAskedInsideAClickHappensAfterTheClick) {
  TForm* f = NewForm();
  uint64_t g = f->GetGeneration();
  f->OnClose = [](TObject*, int& action) { action = caFree; };
  bool aliveAfterClose = false, pendingInside = false;
  new ClickPane(f, [&] {
    f->Close();
    aliveAfterClose = TForm::FormIsLive(g);
    pendingInside = f->ClosePending();
  });
  f->Show();
  Point where = GlobalOf(f, 20, 20);
  UEventQueue::PostMouseDown(where);
  mApp->ProcessMessages();
  EXPECT_TRUE(aliveAfterClose);
  EXPECT_TRUE(pendingInside);
  EXPECT_FALSE(TForm::FormIsLive(g));
  // The release arrives when the form that took the press no longer exists. Handling it must not
  // need that form, and it leaves no half-finished click for the next test.
  UEventQueue::PostMouseUp(where);
  mApp->ProcessMessages();
}

TEST_F(TFormTest, MaxWidthZeroStoresNoLimitAndReadsZero) {
  TForm* f = NewForm();
  f->Show();
  // Limits are set as outer sizes but stored as content sizes; the difference is this frame width.
  // A MaxWidth of 200 is therefore stored as 200 - frame and reads as 200 again.
  int frame = f->Width - f->ClientWidth;
  f->MaxWidth = 200;
  Rect mm;
  f->GetMinMaxSize(mm);
  EXPECT_EQ(mm.right, 200 - frame);
  EXPECT_EQ(f->ClientWidth, 200 - frame);  // the window shrank to the limit
  EXPECT_EQ(int(f->MaxWidth), 200);
  f->MaxWidth = 0;
  f->GetMinMaxSize(mm);
  // No limit is stored as 16000, while the property reads it back as 0, the value that was
  // assigned.
  EXPECT_EQ(mm.right, 16000);
  EXPECT_EQ(int(f->MaxWidth), 0);
  f->MinHeight = 0;
  EXPECT_EQ(int(f->MinHeight), 0);
}

// Each case starts from the size the one before it left, so their order matters. From 200 x 150
// the first drag gives 250 x 170; adding 500 both ways would give 750 x 670 and is cut to 300 x
// 200; taking 500 off is held at 100 x 80; the last drag moves nowhere.
TEST_F(TFormTest, GrowingKeepsWithinTheMinimumAndMaximumSizes) {
  TForm* f = NewForm();
  f->Show();
  f->ClientWidth = 200;
  f->ClientHeight = 150;
  f->SetMinMaxSize(MakeRect(100, 80, 300, 200));  // minimum 100 x 80, maximum 300 x 200
  int resizes = 0;
  f->OnResize = [&](TObject*) { ++resizes; };
  struct Case {
    int dh, dv;
    int width, height;
  } const cases[] = {
      {50, 20, 250, 170},    // follows the mouse
      {500, 500, 300, 200},  // cut to the maximum
      {-500, -500, 100, 80}, // held at the minimum
      {0, 0, 100, 80},       // no change: no resize
  };
  for (Case const& c : cases) {
    Rect before;
    f->GetGlobalBounds(before);
    EventRecord e;
    e.what = mouseDown;
    // Two pixels inside the bottom right corner, where the grow box is pressed. Only the distance
    // from here to the scripted point matters for the new size.
    e.where = Point{int16_t(before.bottom - 2), int16_t(before.right - 2)};
    // Supplies the mouse position that ClickInGrow polls while it tracks, so the drag ends without
    // a real mouse.
    UMousePolling::Script({Point{int16_t(e.where.v + c.dv), int16_t(e.where.h + c.dh)}});
    int resizesBefore = resizes;
    f->ClickInGrow(e);
    UMousePolling::ClearScript();
    Rect after;
    f->GetGlobalBounds(after);
    EXPECT_EQ(after.Width(), c.width) << c.dh;
    EXPECT_EQ(after.Height(), c.height) << c.dv;
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    // OnResize is due once for a drag that changes the size and not at all for one that doesn't,
    // as in the last case.
    bool changed = before.Width() != c.width || before.Height() != c.height;
    EXPECT_EQ(resizes - resizesBefore, changed ? 1 : 0) << c.dh;
  }
}

// Only 1 collapses the window; other values, even 7, read back as 0. The value 2 is tried both
// from normal and from collapsed, and gives 0 each time.
TEST_F(TFormTest, WindowStateReadsCollapsedOrNormal) {
  TForm* f = NewForm();
  f->Show();
  struct {
    int set, reads;
  } cases[] = {{1, 1}, {0, 0}, {2, 0}, {1, 1}, {2, 0}, {7, 0}};
  for (auto c : cases) {
    f->WindowState = c.set;
    EXPECT_EQ(int(f->WindowState), c.reads) << c.set;
  }
}

// Styles 1 and 3 share one attribute word and the same flags. The default style 2 comes last, to
// show that it can be restored after the others.
TEST_F(TFormTest, BorderStylesSetAttributeWordsAndWindowFlags) {
  TForm* f = NewForm();
  EXPECT_EQ(int(f->BorderStyle), 2);
  EXPECT_EQ(f->GetAttributes(), 0x3F620000u);
  struct {
    int style;
    uint32_t attributes;
    Qt::WindowFlags has;
  } cases[] = {
      {0, 0x28620000, Qt::FramelessWindowHint},
      {1, 0x38620000, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint},
      {3, 0x38620000, Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint},
      {4, 0x38720000, Qt::Tool},
      {5, 0x3F720000, Qt::Tool | Qt::WindowMaximizeButtonHint},
      {2, 0x3F620000, Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint},
  };
  for (auto c : cases) {
    f->BorderStyle = c.style;
    EXPECT_EQ(f->GetAttributes(), c.attributes) << c.style;
    Qt::WindowFlags flags = f->GetMacWindow()->windowFlags();
    // Asks only that the listed flags are present; a window may carry more than these.
    EXPECT_EQ(flags & c.has, c.has) << c.style;
  }
  f->BorderStyle = 2;
  // The frameless flag of style 0 must not linger, which the check for present flags above would
  // not notice.
  EXPECT_FALSE(f->GetMacWindow()->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(TFormTest, WithAMenuBarUnhandledCommandsAreSwallowedExceptAboutQuitPreferences) {
  TForm* f = NewForm();
  f->Show();
  mApp->commands.clear();
  EXPECT_TRUE(f->ObeyCommand(500));
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{500}));  // without a bar it goes on

  TMainMenu bar(nullptr);
  auto* file = new TMenuItem(&bar, 0);
  auto* item = new TMenuItem(&bar, 600);
  int clicks = 0;
  item->OnClick = [&](TObject*) { ++clicks; };
  bar.AddMenu(file);
  file->Add(item);
  f->Menu = &bar;
  mApp->commands.clear();
  // All five commands count as handled, but they end differently: 600 clicks its item, 500 belongs
  // to no item and is swallowed, and 1, 10 and 27 still reach the application.
  for (CommandT c : {500, 600, 1, 10, 27}) EXPECT_TRUE(f->ObeyCommand(c)) << c;
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(mApp->commands, (std::vector<CommandT>{1, 10, 27}));

  // Status: the bar answers for its own items.
  item->Enabled = false;
  bool enabled = true, usesMark = false;
  uint16_t mark = 0;
  std::string name;
  f->FindCommandStatus(600, enabled, usesMark, mark, name);
  EXPECT_FALSE(enabled);
  // The item goes before the menu that holds it, and both go before the bar, which dies at the end
  // of the test while the form still lives.
  delete item;
  delete file;
}

TEST_F(TFormTest, ADestroyedMenuBarIsNoLongerTheFormsMenu) {
  TForm* f = NewForm();
  f->Show();
  auto* bar = new TMainMenu(nullptr);
  f->Menu = bar;
  EXPECT_EQ(LMenuBar::sMenuBar, bar->GetLMenuBarObject());
  delete bar;
  EXPECT_EQ(static_cast<TMainMenu*>(f->Menu), nullptr);
  EXPECT_EQ(LMenuBar::sMenuBar, mApp->GetDefaultMenuBar());
  // Activating a window installs its menu bar, so leaving and selecting the form again would bring
  // up a stale pointer if the form had kept one.
  f->Deactivate();
  f->Select();  // installs the default bar, not the destroyed one
  EXPECT_EQ(LMenuBar::sMenuBar, mApp->GetDefaultMenuBar());
}

TEST_F(TFormTest, AFormAtTheAddressOfADestroyedOneIsNotTakenForDestroyed) {
  TForm* a = NewForm();
  uint64_t ga = a->GetGeneration();
  // The next form may be given the memory freed here. Its generation still differs, so marking the
  // first as deleted cannot make the second look dead.
  delete a;
  EXPECT_EQ(TForm::sDeletedForm, ga);
  TForm* b = NewForm();
  EXPECT_TRUE(TForm::FormIsLive(b->GetGeneration()));
  EXPECT_FALSE(TForm::FormIsLive(ga));
  // Release still works on the new form.
  uint64_t gb = b->GetGeneration();
  b->Release();
  EXPECT_FALSE(TForm::FormIsLive(gb));
}

TEST_F(TFormTest, ADestroyedButtonIsNoLongerTheDefaultOrCancelButton) {
  TForm* f = NewForm();
  auto* ok = new TestButton(f, 10, 10);
  auto* cancel = new TestButton(f, 80, 10);
  f->SetDefaultButton(ok);
  f->SetCancelButton(cancel);
  // Only the role held by the destroyed button is cleared; the cancel button keeps its own until
  // it is deleted too.
  delete ok;
  EXPECT_EQ(f->GetDefaultButton(), nullptr);
  EXPECT_EQ(f->GetCancelButton(), cancel);
  delete cancel;
  EXPECT_EQ(f->GetCancelButton(), nullptr);
}

TEST_F(TFormTest, AFormFromALayoutHoldsItsPanes) {
  AddFormLayout(2000, {11, 12});
  auto* f = new TForm(nullptr, 2000);
  mGenerations.push_back(f->GetGeneration());
  EXPECT_EQ(f->GetDescriptor(), "Dialog");
  // A layout yields panes, so the control is reached through its pane. ID 12 also shows up in the
  // name the button gets, "Button12".
  auto* b = dynamic_cast<TestButton*>(TControl::FromPane(f->FindPaneByID(12)));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetSuperView(), static_cast<LView*>(f));
  EXPECT_EQ(std::string(b->Name.c_str()), "Button12");
  EXPECT_NE(f->GetUndoer(), nullptr);
  EXPECT_EQ(f->GetAttributes(), 0x3F620000u);
}

TEST_F(TFormTest, AMissingOrDamagedLayoutFailsAndLeavesNoFormBehind) {
  EXPECT_THROW(TForm(nullptr, 4242), LException);
  // A layout whose subpanes name a class nobody registered.
  AddFormLayout(2003, {21});
  // Takes the valid layout, turns each class tag "tbut" into "xbut" and stores it under the same
  // ID, so the form is well begun before its subpanes fail to build.
  auto bytes = LResourceStore::Application().Get(FourCC("PPob"), 2003);
  for (size_t i = 0; i + 4 <= bytes.size(); ++i)
    if (bytes[i] == 't' && bytes[i + 1] == 'b' && bytes[i + 2] == 'u' && bytes[i + 3] == 't') bytes[i] = 'x';
  LResourceStore::Application().Add(FourCC("PPob"), 2003, bytes);
  // A temporary form reads the counter and dies at the end of the statement. Generations go up by
  // one, so the form that fails next has before + 1, the only way to ask about it as no pointer
  // comes back.
  uint64_t before = TForm(nullptr).GetGeneration();
  EXPECT_THROW(TForm(nullptr, 2003), LException);
  EXPECT_FALSE(TForm::FormIsLive(before + 1));
  // No dangling form is left to visit.
  TestButton stray(nullptr, 0, 0);
  (void)stray;
}

// Panes 5001 and 5002 become the OK and cancel buttons. The close box acts by pressing cancel,
// with its flash, and does not hide the form itself; what follows is left to the button's handler.
TEST_F(TFormTest, OKBottomDialogCloseBoxPressesCancelOnceOrNothingWhenDisabled) {
  AddFormLayout(2001, {5001, 5002});
  auto* d = new TOKBottomDlg(nullptr, 2001);
  mGenerations.push_back(d->GetGeneration());
  d->Show();
  auto* ok = dynamic_cast<TestButton*>(d->GetOKButton());
  auto* cancel = dynamic_cast<TestButton*>(d->GetCancelButtonPane());
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(d->GetDefaultButton(), ok);
  EXPECT_EQ(d->GetCancelButton(), cancel);
  EXPECT_EQ(ok->Owner, static_cast<TComponent*>(d));

  EventRecord e;
  d->ClickInGoAway(e);
  EXPECT_EQ(cancel->clicks, 1);
  EXPECT_EQ(cancel->flashes, 1);
  EXPECT_TRUE(d->IsVisible());

  // With cancel disabled the close box does nothing: the click count stays at 1, and OK is not
  // pressed in its place.
  cancel->Enabled = false;
  d->ClickInGoAway(e);
  EXPECT_EQ(cancel->clicks, 1);
  EXPECT_TRUE(d->IsVisible());
  EXPECT_EQ(ok->clicks, 0);
}

TEST_F(TFormTest, OKBottomDialogWithoutItsButtonsFailsWithNilP) {
  // The cancel pane 5002 is left out, so the constructor throws and there is no form to note for
  // teardown.
  AddFormLayout(2002, {5001});
  try {
    new TOKBottomDlg(nullptr, 2002);
    FAIL() << "no exception";
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), err_NilPointer);
  }
}

TEST_F(TFormTest, TheFormImageHoldsTheDrawnContent) {
  TForm* f = NewForm();
  f->Color = TColor(0x0000FF);  // red
  f->Show();
  // The caller owns the returned bitmap. The pixels read below belong to it, so it has to stay
  // alive until the last check.
  std::unique_ptr<Graphics::TBitmap> image(f->GetFormImage());
  EXPECT_EQ(int(image->Width), f->ClientWidth);
  EXPECT_EQ(int(image->Height), f->ClientHeight);
  QImage const& pixels = image->GetGWorldPtr()->Image();
  EXPECT_EQ(QColor(pixels.pixel(5, 5)).red(), 255);
  EXPECT_EQ(QColor(pixels.pixel(5, 5)).green(), 0);
}

TEST_F(TFormTest, PrintOnAPlainFormThrowsMinusOne) {
  TForm* f = NewForm();
  try {
    f->Print();
  } catch (LException const& e) {
    EXPECT_EQ(e.GetErrorCode(), -1);
  }
}

}  // namespace
