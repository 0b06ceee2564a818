// Printed listings in the application as kova-ide runs it: an editor's text with line
// numbers, the header and footer strips, the workspace listing, the margins against the
// printable area, and the printer lock that lets one job print at a time. Pages go to a
// page-image sink; the print dialog is answered by the scripted responder.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/defined_function.h"
#include "core/symbol_table.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/editors/general_edit_window.h"
#include "ide/editors/printed_listing.h"
#include "ide/shell/session_win.h"
#include "platform/page_format.h"
#include "platform/printing.h"
#include "platform/standard_dialogs.h"
#include "edit_window_fixture.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/printer_lock.h"

namespace {

struct seen_box {
  std::string text, title;
  int flags;
};

class print_fixture : public edit_window_fixture<TAPLGeneralEditWin> {
 protected:
  print_fixture() : edit_window_fixture(RegisterGeneralEditor) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    RegisterPrintedListings();
    TApplication::SetMessageBoxHandler([this](const char* text, const char* title, int flags) {
      boxes.push_back({text, title ? title : "", flags});
      return 1;
    });
    SetStdDialogScript([this](SStdDialog& d) {
      dialogs.push_back(d.kind);
      SStdDialogReply r;
      r.result = cancelDialogs ? userCanceledErr : 0;
      return r;
    });
    StPrintSession::SetSink(&sink);
    gPrintSpec.SetFlatPageFormat({});
    kova::kova_settings& s = kova::settings();
    s.print_header = s.print_footer = s.print_line_numbers = s.print_syntax_color = s.print_wrap_lines = true;
    s.print_margin_left = s.print_margin_right = s.print_margin_top = s.print_margin_bottom = 2540;
  }
  void TearDown() override {
    StPrintSession::SetSink(nullptr);
    SetStdDialogScript(nullptr);
    gPrintSpec.SetFlatPageFormat({});
    while (is_printer_busy()) unlock_printer();
    edit_window_fixture::TearDown();
  }
  // A function of `lines` lines in all (the header included), opened in its editor.
  TAPLGeneralEditWin* EditFunction(const std::string& name, int lines) {
    std::string fx = "⎕FX '" + name + "'";
    for (int i = 1; i < lines; ++i) fx += " '" + std::to_string(i) + "'";
    Run(fx);
    return Run(")EDIT " + name);
  }
  static TAPLPrinter* ThePrinter() { return TAPLPrinter::getInstance(nullptr); }
  static std::vector<std::string> PrintedLines() {
    TAPLPrinter* p = ThePrinter();
    std::vector<std::string> lines;
    const std::string text(p->Contents->GetPointerToText(), size_t(p->Contents->GetTextLen()));
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
      if (i == text.size() || text[i] == '\r') {
        lines.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    return lines;
  }
  static void Print(TAPLShellWindow* w) { w->ObeyCommand(CommandT(EditCommand::PrintWindow)); }
  // Whether any pixel of `r` on `page` is darker than the paper.
  static bool Inked(const QImage& page, const Rect& r) {
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (qGray(page.pixel(x, y)) < 128) return true;
    return false;
  }

  LPageImageSink sink;
  std::vector<seen_box> boxes;
  std::vector<EStdDialog> dialogs;
  bool cancelDialogs = false;
};

class PrintListing : public print_fixture {};
class PrinterLock : public print_fixture {};

TEST_F(PrintListing, AnEditorPrintsItsLinesNumberedWithATabStopForTheWidestNumber) {
  struct numbering_case {
    int lines;
    int tabStop;
    const char* last;
  };
  for (const numbering_case& c : {numbering_case{10, 4, "[9]\t9"}, numbering_case{11, 5, "[10]\t10"}}) {
    SCOPED_TRACE(c.lines);
    TAPLGeneralEditWin* w = EditFunction("F" + std::to_string(c.lines), c.lines);
    ASSERT_NE(w, nullptr);
    sink.mPages.clear();
    Print(w);
    const std::vector<std::string> lines = PrintedLines();
    ASSERT_EQ(int(lines.size()), c.lines);
    EXPECT_EQ(lines[0], "[0]\tF" + std::to_string(c.lines));
    EXPECT_EQ(lines[1], "[1]\t1");
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_EQ(ThePrinter()->mLastLayout.tabStop, c.tabStop);
    EXPECT_EQ(sink.mPages.size(), 1u);
    EXPECT_EQ(is_printer_busy(), 0);
    w->Close();
    app.ProcessMessages();
  }
  // Without line numbers the tab stop is 8 and the lines are as they stand.
  kova::settings().print_line_numbers = false;
  TAPLGeneralEditWin* w = EditFunction("G", 3);
  Print(w);
  EXPECT_EQ(PrintedLines()[0], "G");
  EXPECT_EQ(ThePrinter()->mLastLayout.tabStop, 8);
}

TEST_F(PrintListing, TheHeaderIsAtLeastTwentyPointsAndTheTextStartsTwoLinesBelowIt) {
  TAPLGeneralEditWin* w = EditFunction("H", 3);
  ASSERT_NE(w, nullptr);
  w->Contents->Font->Size = 8;
  Print(w);
  const TAPLPrinter::print_layout& l = ThePrinter()->mLastLayout;
  ASSERT_GT(l.lineHeight, 0);
  EXPECT_LT(l.lineHeight, 20);
  EXPECT_EQ(l.header.bottom - l.header.top, 20);
  EXPECT_EQ(l.text.top, l.header.top + 2 * l.lineHeight);
  // Whole lines only on a page.
  EXPECT_EQ((l.text.bottom - l.text.top) % l.lineHeight, 0);
  ASSERT_EQ(sink.mPages.size(), 1u);
  EXPECT_TRUE(Inked(sink.mPages[0], l.header));  // the window's title
  EXPECT_TRUE(Inked(sink.mPages[0], l.text));
  // Header and footer off: the text starts at the top margin.
  kova::settings().print_header = false;
  kova::settings().print_footer = false;
  Print(w);
  EXPECT_EQ(ThePrinter()->mLastLayout.text.top, 72);
  EXPECT_EQ(ThePrinter()->mLastLayout.header.bottom, 0);
}

TEST_F(PrintListing, EachPageEndsWithItsNumber) {
  TAPLGeneralEditWin* w = EditFunction("LONG", 150);
  ASSERT_NE(w, nullptr);
  Print(w);
  ASSERT_GE(sink.mPages.size(), 2u);
  if (const char* dir = std::getenv("KOVA_PRINT_PNG"))
    sink.mPages[0].save(QString::fromStdString(std::string(dir) + "/printed_listing_page1.png"));
  const TAPLPrinter::print_layout& l = ThePrinter()->mLastLayout;
  auto* footer = dynamic_cast<TLabel*>(ThePrinter()->mPrintout->FindPaneByID(kPrintFooterPaneID));
  ASSERT_NE(footer, nullptr);
  // The footer names the last page printed, and each page carries a number of its own.
  EXPECT_EQ(std::string(footer->Caption.c_str()), "Page " + std::to_string(sink.mPages.size()));
  EXPECT_TRUE(Inked(sink.mPages[0], l.footer));
  EXPECT_NE(sink.mPages[0].copy(l.footer.left, l.footer.top, l.footer.right - l.footer.left, l.footer.bottom - l.footer.top),
            sink.mPages[1].copy(l.footer.left, l.footer.top, l.footer.right - l.footer.left, l.footer.bottom - l.footer.top));
  // A cancelled print dialog prints nothing.
  cancelDialogs = true;
  sink.mPages.clear();
  Print(w);
  EXPECT_TRUE(sink.mPages.empty());
  EXPECT_EQ(is_printer_busy(), 0);
}

TEST_F(PrintListing, TheWorkspaceListingPrintsFunctionsAndMarksALockedOne) {
  Run("⎕FX 'PLUS' '2+3'");
  Run("⎕FX 'LK' '2'");
  {
    // Locked as a definition closed with ⍫ leaves it: its header's lock bit.
    kova::apl_task_local* task = app.FirstTask();
    const uint8_t name[] = {kova::fontin('L'), kova::fontin('K')};
    const kova::symbol_ref entry = task->FindSymbol(name, sizeof name);
    ASSERT_NE(entry, 0u);
    kova::ws* w = task->GetWSBase();
    *w->at(kova::sym_value(w, entry) + kova::dfn::f_flags) |= kova::dfn::locked;
  }
  Run("V←1 2 3");
  TAPLPrinter::PrintWorkspace(app.SessionWindow());
  std::vector<std::string> lines = PrintedLines();
  // ∇PLUS, its numbered line, the closing ∇, two empty lines; the variable adds nothing
  // but its two empty lines. (The task lists no locked function.)
  const std::vector<std::string> expected{"\t\xC7PLUS", "[1]\t2+3", "\t\xC7", "", "", "", ""};
  EXPECT_EQ(lines, expected);
  auto* header = dynamic_cast<TLabel*>(ThePrinter()->mPrintout->FindPaneByID(kPrintHeaderPaneID));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(std::string(header->Caption.c_str()), "Workspace Listing: CLEAR WS");
  EXPECT_EQ(sink.mDocuments, 1);
  // A name whose definition the task does not give out (a locked function) lists as the
  // name and the mark, after what the listing holds.
  char locked[] = "LK";
  ThePrinter()->AppendFunctionListing(locked, true, true, false);
  lines = PrintedLines();
  EXPECT_EQ(lines.back(), "LK  *** Locked ***");
  // One line of definition: no numbers.
  ThePrinter()->Contents->SetTextBuf(const_cast<char*>(""));
  Run("⎕FX 'ONE'");
  char one[] = "ONE";
  ThePrinter()->AppendFunctionListing(one, true, true, false);
  EXPECT_EQ(PrintedLines(), (std::vector<std::string>{"\t\xC7ONE", "\t\xC7"}));
}

TEST_F(PrintListing, AMarginInsideTheUnprintableBorderIsWidenedToIt) {
  // A Letter page whose printable area starts 36 points in.
  gPrintSpec.SetPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36),
                                       QPageLayout::Point));
  kova::settings().print_header = false;
  kova::settings().print_footer = false;
  TAPLGeneralEditWin* w = EditFunction("M", 3);
  struct margin_case {
    int32_t setting;  // hundredths of a millimetre
    int expected;     // points from the paper's edge
  };
  for (const margin_case& c : {margin_case{0, 36}, margin_case{635, 36}, margin_case{2540, 72}, margin_case{5080, 144}}) {
    SCOPED_TRACE(c.setting);
    kova::kova_settings& s = kova::settings();
    s.print_margin_left = s.print_margin_top = s.print_margin_right = c.setting;
    Print(w);
    const Rect& t = ThePrinter()->mLastLayout.text;
    EXPECT_EQ(t.left, c.expected);
    EXPECT_EQ(t.top, c.expected);
    EXPECT_EQ(t.right, 612 - c.expected);
  }
  // Page Setup of any text window runs the page set-up dialog.
  dialogs.clear();
  app.SessionWindow()->ObeyCommand(CommandT(ShellTextCommand::PageSetup));
  EXPECT_EQ(dialogs, std::vector<EStdDialog>{EStdDialog::PageSetup});
  EXPECT_EQ(PrintMarginFromSetting(2540), 1000);
  EXPECT_EQ(PrintMarginFromSetting(1270), 500);
  EXPECT_EQ(PrintMarginFromSetting(1), 0);
}

TEST_F(PrinterLock, APrintWhileTheLockIsHeldIsRefusedAndTheMenusSayso) {
  // A stand-in for the session's hard copy holds the printer.
  ASSERT_EQ(lock_printer(), 1);
  EXPECT_EQ(lock_printer(), 0);
  EXPECT_EQ(is_printer_busy(), 1);
  TAPLGeneralEditWin* w = EditFunction("F", 3);
  ASSERT_NE(w, nullptr);
  w->UpdateMenuItems();
  EXPECT_FALSE(bool(w->PrintWindowItem->Enabled));
  app.SessionWindow()->UpdateMenuItems();
  EXPECT_FALSE(bool(app.SessionWindow()->PrintListingItem->Enabled));
  EXPECT_FALSE(bool(app.SessionWindow()->PrintWindowItem->Enabled));
  boxes.clear();
  Print(w);
  TAPLPrinter::PrintWorkspace(app.SessionWindow());
  app.SessionWindow()->ObeyCommand(CommandT(ShellTextCommand::PrintWindow));
  ASSERT_EQ(boxes.size(), 3u);
  for (const seen_box& b : boxes) {
    EXPECT_EQ(b.text, "Cannot open printer - it is already in use");
    EXPECT_EQ(b.title, "KOVA Warning");
    EXPECT_EQ(b.flags, 129);
  }
  EXPECT_TRUE(sink.mPages.empty());
  EXPECT_TRUE(dialogs.empty());
  // Still the stand-in's: a refused print does not free it.
  EXPECT_EQ(is_printer_busy(), 1);
  unlock_printer();
  EXPECT_EQ(is_printer_busy(), 0);
  EXPECT_EQ(initialise_printer_lock(), 1);
  // Free again: the menus offer printing, and a print takes and frees the lock.
  w->UpdateMenuItems();
  EXPECT_TRUE(bool(w->PrintWindowItem->Enabled));
  app.SessionWindow()->UpdateMenuItems();
  EXPECT_TRUE(bool(app.SessionWindow()->PrintListingItem->Enabled));
  app.SessionWindow()->ObeyCommand(CommandT(ShellTextCommand::PrintWindow));
  EXPECT_EQ(sink.mDocuments, 1);
  EXPECT_EQ(is_printer_busy(), 0);
}

}  // namespace
