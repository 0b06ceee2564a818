// The widgets behind the Edit and Menu window objects where only a user
// reaches them: an Edit control's change notifications, and menu items
// chosen through the form's menu bar, with what each puts in the task's queue.
#include <string>
#include <vector>

#include "wi_session_fixture.h"
#include "platform/window.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"
#include "widgets/controls/control.h"
#include "widgets/controls/form.h"
#include "widgets/controls/menus.h"
#include "widgets/text/rich_edit.h"

namespace {

// The first task at its prompt, lines run in its session, and the widgets
// of its window objects.
class WindowClassWidgets : public WiSessionTest {
 protected:
  kova::QwiObj* Object(const std::string& dotted) { return Found(dotted); }
  TControl* Control(const std::string& dotted) { return ControlOf(dotted); }
  // The item of the form's menu bar captioned `caption`.
  static TMenuItem* Item(TForm* form, const char* caption) {
    TMainMenu* bar = form ? form->GetProperty_Menu() : nullptr;
    if (!bar) return nullptr;
    for (TMenuItem* i = bar->GetFirstMenu(); i; i = bar->FindNextMenuItem(i))
      if (std::string(i->GetProperty_Caption().c_str()) == caption) return i;
    return nullptr;
  }
  // Chooses an item as the menu bar does when the user picks it.
  static void Choose(TForm* form, TMenuItem* item) { form->GetProperty_Menu()->ObeyCommand(item->GetCommand(), nullptr); }
};
using QwiListEditWidgetsTest = WindowClassWidgets;
using QwiMenuWidgetsTest = WindowClassWidgets;

TEST_F(QwiListEditWidgetsTest, OnChangeIsQueuedOnlyForANotificationThatFindsTheModifiedFlagSet) {
  Run("'F' ⎕WI 'New' 'Form' ('where' 5 5 10 40)");
  Run("'F.E' ⎕WI 'New' 'Edit' ('where' 1 1 2 20) ('onChange' 'C←C+1')");
  Run("C←0");
  auto* edit = dynamic_cast<TRichEdit*>(Control("F.E"));
  ASSERT_NE(edit, nullptr);
  Run("'F.E' ⎕WI 'text' 'abc'");
  mSystem->ClearEventQueue();
  // The control tells of a change: with the flag set, one onChange, and the
  // flag is cleared; without it, nothing.
  edit->SetProperty_Modified(true);
  edit->OnChange(edit);
  EXPECT_EQ(mSystem->queued(), 1);
  EXPECT_FALSE(edit->GetProperty_Modified());
  edit->OnChange(edit);
  EXPECT_EQ(mSystem->queued(), 1);
  edit->SetProperty_Modified(true);
  edit->OnChange(edit);
  EXPECT_EQ(mSystem->queued(), 2);
  Run("⎕WE 0");
  EXPECT_EQ(Run("C"), "2");
}

// A form with File (four items, the fourth with two of its own) and Edit
// (three items), onMenu on the form, onClick on each item.
TEST_F(QwiMenuWidgetsTest, ChoicesThroughTheMenuBarReportTheirPaths) {
  Run("'F' ⎕WI 'New' 'Form' ('onMenu' 'M←⎕WARG')");
  Run("'F.File' ⎕WI 'New' 'Menu'");
  Run("'F.Edit' ⎕WI 'New' 'Menu'");
  for (const char* i : {"A", "B", "C", "D"}) Run(std::string("'F.File.") + i + "' ⎕WI 'New' 'Menu' ('onClick' 'K←1')");
  for (const char* i : {"X", "Y"}) Run(std::string("'F.File.D.") + i + "' ⎕WI 'New' 'Menu' ('onClick' 'K←1')");
  for (const char* i : {"Cut", "Copy", "Paste"})
    Run(std::string("'F.Edit.") + i + "' ⎕WI 'New' 'Menu' ('onClick' 'K←1')");
  auto* form = dynamic_cast<TForm*>(Control("F"));
  ASSERT_NE(form, nullptr);
  ASSERT_NE(form->GetProperty_Menu(), nullptr);
  struct row {
    const char* item;
    const char* path;
    int32_t title, code;
  };
  for (const row& r : {row{"Paste", "F.Edit.Paste", 2, 3}, row{"Y", "F.File.D.Y", 1, 402}}) {
    TMenuItem* item = Item(form, r.item);
    ASSERT_NE(item, nullptr) << r.item;
    Choose(form, item);
    ASSERT_EQ(mSystem->queued(), 2) << r.item;
    EXPECT_EQ(mSystem->queued_event(0).tie, Object(r.path)->tie());
    EXPECT_EQ(mSystem->queued_event(0).event, kova::qwi::ev::click);
    EXPECT_EQ(mSystem->queued_event(1).event, kova::qwi::ev::menu);
    EXPECT_EQ(mSystem->queued_event(1).arg[0], r.title) << r.item;
    EXPECT_EQ(mSystem->queued_event(1).arg[1], r.code) << r.item;
    mSystem->ClearEventQueue();
  }
  // Style 1 toggles the mark with each choice, the item's and the object's.
  Run("'F.Edit.Cut' ⎕WI 'style' 1");
  TMenuItem* cut = Item(form, "Cut");
  Choose(form, cut);
  EXPECT_TRUE(cut->GetProperty_MenuItemChecked());
  EXPECT_EQ(Run("'F.Edit.Cut' ⎕WI 'value'"), "1");
  Choose(form, cut);
  EXPECT_FALSE(cut->GetProperty_MenuItemChecked());
  EXPECT_EQ(Run("'F.Edit.Cut' ⎕WI 'value'"), "0");
  // A radio item is checked when chosen, and the other of its group not.
  Run("'F.File.A' ⎕WI 'group' 3");
  Run("'F.File.B' ⎕WI 'group' 3");
  Choose(form, Item(form, "A"));
  Choose(form, Item(form, "B"));
  EXPECT_TRUE(Item(form, "B")->GetProperty_MenuItemChecked());
  EXPECT_FALSE(Item(form, "A")->GetProperty_MenuItemChecked());
  EXPECT_EQ(Run("('F.File.A' ⎕WI 'value'),'F.File.B' ⎕WI 'value'"), "0 1");
  // An order moves the item in its menu, a title in the bar.
  Run("'F.Edit.Paste' ⎕WI 'order' 1");
  LMenu* edit = Item(form, "Edit")->GetLMenuObject();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Item(1)->text, "Paste");
  EXPECT_EQ(edit->Item(2)->text, "Cut");
  Run("'F.Edit' ⎕WI 'order' 1");
  EXPECT_EQ(form->GetProperty_Menu()->GetFirstMenu(), Item(form, "Edit"));
  Run("'F.Edit' ⎕WI 'order' 2");
  // The caption and a deleted title's place reach the framework.
  Run("'F.Edit.Copy' ⎕WI 'caption' 'Duplicate'");
  EXPECT_NE(Item(form, "Duplicate"), nullptr);
  Run("'F.Edit' ⎕WI 'Delete'");
  EXPECT_EQ(Item(form, "Paste"), nullptr);
  EXPECT_EQ(form->GetProperty_Menu()->GetFirstMenu()->GetProperty_MenuIndex(), 0);
}

TEST_F(QwiMenuWidgetsTest, AFormGoneByItselfLeavesItsMenuObjectsWorking) {
  Run("'F' ⎕WI 'New' 'Form'");
  Run("'F.File' ⎕WI 'New' 'Menu'");
  Run("'F.File.Open' ⎕WI 'New' 'Menu'");
  auto* form = dynamic_cast<TForm*>(Control("F"));
  ASSERT_NE(form, nullptr);
  delete form;
  EXPECT_EQ(Run("'F.File.Open' ⎕WI 'caption'"), "Open");
  Run("'F.File.Open' ⎕WI 'caption' 'Shut'");
  EXPECT_EQ(Run("'F.File.Open' ⎕WI 'caption'"), "Shut");
  Run("'F' ⎕WI 'Delete'");
  EXPECT_EQ(Object("F"), nullptr);
}

}  // namespace
