// The timers, bevels, standard dialogs and printer of the window objects on
// the desktop: their framework widgets, the dialogs as the user answers
// them, and a print job on the one printer.
#include <string>
#include <vector>

#include "wi_session_fixture.h"
#include "platform/printing.h"
#include "platform/standard_dialogs.h"
#include "wi/controls/qwi_controls.h"
#include "wi/qt/qwi_qt_backend.h"
#include "widgets/controls/panels.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/printer_lock.h"

namespace {

// Runs window-object lines in the desktop session and checks their effect outside it: in the
// request a standard dialog receives, in the task's event queue, in the framework control, or in
// the pages that reach a print sink. The dialog script and the print sink are set globally, so a
// test installs them before the line that needs them, and teardown takes them away while the
// session is still up.
class QwiDesktopDialogs : public WiSessionTest {
 protected:
  void TearDown() override {
    // The script may hold references to a test's locals and the sink may be one, and those are
    // gone by now. Both are therefore cleared before the base class runs the session again to end
    // the task.
    SetStdDialogScript(nullptr);
    StPrintSession::SetSink(nullptr);
    WiSessionTest::TearDown();
  }
  kova::QwiObj* Object(const std::string& dotted) { return Found(dotted); }
};

TEST_F(QwiDesktopDialogs, TheFolderChooserShowsAShortenedTitleStartsInTheDirectoryAndGivesItsChoice) {
  SStdDialog seen;
  SetStdDialogScript([&](SStdDialog& d) {
    seen = d;
    SStdDialogReply r;
    r.result = 0;
    r.files = {"/chosen/place"};
    return r;
  });
  // The title is 45 characters over what reaches the dialog: 300 go in and 255 arrive. The
  // directory gains a closing slash on the way, "/tmp" becoming "/tmp/".
  Run("'D' ⎕WI 'New' 'ChooseDir' ('title' (300⍴'t')) ('directory' '/tmp')");
  EXPECT_EQ(Run("'D' ⎕WI 'show'"), "1");
  EXPECT_EQ(seen.kind, EStdDialog::Folder);
  EXPECT_EQ(seen.title, std::string(255, 't'));
  EXPECT_EQ(seen.folder, "/tmp/");
  EXPECT_EQ(Run("'D' ⎕WI 'directory'"), "/chosen/place");
}

TEST_F(QwiDesktopDialogs, AnOpenDialogOfSeveralFilesAndACancelledColour) {
  SetStdDialogScript([](SStdDialog& d) {
    SStdDialogReply r;
    // A request other than an open dialog for several files gets the untouched default reply,
    // which counts as a cancel. The colour chooser below takes this path, so its "show" answers 0
    // and its two colours stay.
    if (d.kind != EStdDialog::OpenFile || !d.multipleFiles) return r;
    r.result = 0;
    r.files = {"/tmp/a", "/tmp/b", "/tmp/c"};
    return r;
  });
  Run("'O' ⎕WI 'New' 'OpenFile' ('style' 1)");
  EXPECT_EQ(Run("'O' ⎕WI 'show'"), "1");
  EXPECT_EQ(Run("⍴'O' ⎕WI 'file'"), "3");
  EXPECT_EQ(Run("3⊃'O' ⎕WI 'file'"), "/tmp/c");
  Run("'C' ⎕WI 'New' 'ChooseColour' ('colour' (255 65280))");
  EXPECT_EQ(Run("'C' ⎕WI 'show'"), "0");
  EXPECT_EQ(Run("'C' ⎕WI 'colour'"), "255 65280");
}

TEST_F(QwiDesktopDialogs, ATimerTicksInTheIdleTimeOnlyWhileOpen) {
  Run("'T' ⎕WI 'New' 'Timer' ('interval' 0) ('onTimer' 'N←N+1')");
  for (int pass = 0; pass < 20; ++pass) mApp.ProcessNextEvent();
  EXPECT_GT(mSystem->queued(), 0);
  Run("'T' ⎕WI 'close'");
  // The last check needs a queue without the ticks that came before the close; otherwise they
  // would pass for new ones.
  Run("1 ⎕WE 0");
  for (int pass = 0; pass < 20; ++pass) mApp.ProcessNextEvent();
  EXPECT_EQ(mSystem->queued(), 0);
}

TEST_F(QwiDesktopDialogs, ABevelIsTheFrameworksBevel) {
  Run("'F' ⎕WI 'New' 'Form'");
  Run("'F.V' ⎕WI 'New' 'Bevel' ('style' 10)");
  auto* v = dynamic_cast<kova::QwiVisbase*>(Object("F.V"));
  ASSERT_NE(v, nullptr);
  auto* bevel = dynamic_cast<TBevel*>(kova::qt_widget_control(v->widget()));
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(int(bevel->Shape), 2);
  EXPECT_EQ(int(bevel->Style), 1);
}

TEST_F(QwiDesktopDialogs, APrintJobRunsOnTheOnePrinterAndEndsWithItsLine) {
  LPageImageSink sink;
  StPrintSession::SetSink(&sink);
  Run("'P' ⎕WI 'New' 'Printer'");
  // Both calls stand on one line because the job ends with the line: "opened" still reads 1 here,
  // and would be too late at the next prompt.
  EXPECT_EQ(Run("'P' ⎕WI 'print' (2 5⍴'HelloWorld') ⋄ 'P' ⎕WI 'opened'"), "1");
  // The job did not outlive its line: the page went to the printer, the lock is free.
  EXPECT_FALSE(Printer()->Printing);
  EXPECT_EQ(is_printer_busy(), 0);
  EXPECT_EQ(sink.mDocuments, 1);
  EXPECT_EQ(sink.mPages.size(), 1u);
  // While the desktop prints, the Printer object cannot.
  ASSERT_EQ(lock_printer(), 1);
  // The typed line lands on the prompt's own line, so the old count is the index of the first line
  // of output.
  const size_t before = SessionLines(mApp).size();
  Run("'P' ⎕WI 'open'");
  const std::vector<std::string> lines = SessionLines(mApp);
  ASSERT_GT(lines.size(), before);
  EXPECT_EQ(lines[before], "FILE LOCKED");
  unlock_printer();
}

}  // namespace
