// Chart windows in the application as kova-ide runs it: how an array becomes series (the
// layout guessed, the keyword options of ⎕CHART, the labelled nested matrix), what
// cannot be charted, the title, and the menus that switch the layout and the type.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "edit_window_fixture.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "ide/tools/chart_dialog.h"
#include "ide/tools/chart_window.h"
#include "ide/tools/tools.h"
#include "ide_test_support.h"
#include "platform/standard_dialogs.h"
#include "platform/window.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/list_box.h"
#include "widgets/controls/menus.h"
#include "wi/charts/vchart.h"

using namespace kova;

namespace {

using D = std::vector<double>;

// Holds one series copied out of the chart's raw arrays, so a test can go on comparing it after a
// command has rebuilt the list.
struct series_seen {
  std::string caption;
  D y, x;
};

// Walks the linked list in order and copies each series. A null caption reads as an empty string
// and a null array as an empty vector, so an expected `{}` for x means that the series carries no
// x values of its own.
std::vector<series_seen> SeriesOf(const TAPLChart* w) {
  std::vector<series_seen> out;
  for (SeriesNode* n = w->chart->seriesList; n; n = n->next) {
    const VChartSeries* s = n->series;
    series_seen seen;
    if (s->caption) seen.caption = s->caption;
    if (s->yValues) seen.y.assign(s->yValues, s->yValues + s->yCount);
    if (s->xValues) seen.x.assign(s->xValues, s->xValues + s->xCount);
    out.push_back(seen);
  }
  return out;
}

// Goes through SeriesOf, so the captions stand in list order and an unnamed series still takes a
// place, as "".
std::vector<std::string> Captions(const TAPLChart* w) {
  std::vector<std::string> out;
  for (const series_seen& s : SeriesOf(w)) out.push_back(s.caption);
  return out;
}

// The tests reach a chart by running APL lines in a live session. This fixture adds what chart
// tests leave behind: open windows, changed settings and a scripted file dialog, all put back in
// TearDown.
class ChartWindowSession : public edit_window_fixture<TAPLChart> {
 protected:
  ChartWindowSession() : edit_window_fixture(RegisterDebugTools) {}
  void SetUp() override {
    edit_window_fixture::SetUp();
    // Copied after the base SetUp, so the snapshot holds the settings as the test finds them.
    // TearDown writes it back, which lets a test change the default window corner freely.
    mSaved = settings();
  }
  void TearDown() override {
    settings() = mSaved;
    // Removes the scripted answer, or the next test to open a standard dialog would still get it.
    SetStdDialogScript(nullptr);
    // The windows are closed and the messages processed while the application still stands; the
    // base TearDown comes last.
    for (TAPLChart* w : Editors()) w->Close();
    app.ProcessMessages();
    edit_window_fixture::TearDown();
  }
  APLShell* Shell() { return app.FirstShell(); }
  // Runs a line: the chart window it opened, or null when it opened none.
  TAPLChart* Chart(const std::string& line) {
    // A window counts only if the number of editors grew while the line ran. A refused ⎕CHART
    // therefore gives null even when an earlier chart is still open.
    const size_t before = Editors().size();
    TAPLChart* w = Run(line);
    return Editors().size() > before ? w : nullptr;
  }
  // Whether one of the session's last few lines is `text`.
  bool SessionShows(const std::string& text) {
    const std::vector<std::string> lines = SessionLines(app);
    // Starts four lines from the end, or at the beginning of a shorter session, where stepping
    // back four would leave the vector.
    const auto from = lines.size() > 4 ? lines.end() - 4 : lines.begin();
    return std::find(from, lines.end(), text) != lines.end();
  }
  // The settings as they were before the test; valid from SetUp to TearDown.
  kova_settings mSaved;
};

class ChartArrayTest : public ChartWindowSession {};

// Runs each row of the table through the same steps: assign the value to X, chart it, compare the
// layout chosen, the series and the title. In the numeric matrices without keywords, more columns
// than rows puts the series in rows (3 by 10), otherwise they stand in columns (10 by 3, 3 by 3).
TEST_F(ChartArrayTest, TheLayoutIsGuessedAndTheKeywordsApplied) {
  const D ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // In the values, `⍉3 10⍴` turns three runs of ten into three columns. In the uneven case
  // `2*0,⍳9` gives 1 2 4 up to 512, whose steps differ, while `5×⍳10` gives 5 10 up to 50 in equal
  // steps. The last column therefore becomes x, and the first two remain as X[;1] and X[;2].
  struct layout_case {
    const char* what;
    const char* left;  // the keywords (empty: none)
    const char* value;
    int type;
    bool inRows;
    // Tells where the x values come from: implicit, the first row or column, or the last. A row or
    // column used for x is no longer a series, so `X=Last` on a 4 by 3 matrix in columns leaves
    // two series and gives x as 3 6 9 12.
    int xSource;
    std::vector<std::string> captions;
    // The values of the first series only. They are not compared when a case expects no series at
    // all.
    D firstY, firstX;
    // Empty for the plain matrices. A vector and the labelled matrix take the variable's name, and
    // a `title=` keyword replaces it with its blanks kept.
    std::string title;
  } const cases[] = {
      {"3 by 10, rows not rising: series in rows", "", "3 10⍴10 9 8 7 6 5 4 3 2 1", chart_line, true,
       chart_x_implicit, {"X[1;]", "X[2;]", "X[3;]"}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}, ""},
      {"10 by 3, columns not rising: series in columns", "", "⍉3 10⍴10 9 8 7 6 5 4 3 2 1", chart_line,
       false, chart_x_implicit, {"X[;1]", "X[;2]", "X[;3]"}, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, {}, ""},
      {"an evenly rising first column gives the x values", "", "⍉3 10⍴(⍳10),(10⍴5 1),10⍴3", chart_line,
       false, chart_x_first, {"X[;2]", "X[;3]"}, {5, 1, 5, 1, 5, 1, 5, 1, 5, 1}, ten, ""},
      {"an uneven first column yields to an even last one", "", "⍉3 10⍴(2*0,⍳9),(10⍴1 0),5×⍳10",
       chart_line, false, chart_x_last, {"X[;1]", "X[;2]"}, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512},
       {5, 10, 15, 20, 25, 30, 35, 40, 45, 50}, ""},
      {"a 3 by 3 matrix has its series in columns", "", "3 3⍴9 1 5 2 8 3 7 4 6", chart_line, false,
       chart_x_implicit, {"X[;1]", "X[;2]", "X[;3]"}, {9, 2, 7}, {}, ""},
      {"a vector is one series titled by its name", "", "3 1 4 1 5", chart_line, true, chart_x_implicit,
       {""}, {3, 1, 4, 1, 5}, {}, "X"},
      {"a pie of a vector: a series for each element", "'type=pie'", "3 1 4", chart_pie, true,
       chart_x_implicit, {"X[1]", "X[2]", "X[3]"}, {3}, {}, "X"},
      {"blanks around the keywords; the title keeps its own", "('type = bar ' 'title=Sales  ')", "3 1 4",
       chart_bar, true, chart_x_implicit, {""}, {3, 1, 4}, {}, "Sales  "},
      {"the layout keywords", "('data=cols' 'X=Last')", "4 3⍴1 2 3 4 5 6 7 8 9 10 11 12", chart_line,
       false, chart_x_last, {"X[;1]", "X[;2]"}, {1, 4, 7, 10}, {3, 6, 9, 12}, ""},
      {"series named by the second pass, extra names ignored",
       "('seriesname=North' 'seriesname=South' 'seriesname=West')", "2 5⍴5 4 3 2 1 1 2 1 2 1", chart_line,
       true, chart_x_implicit, {"North", "South"}, {5, 4, 3, 2, 1}, {}, ""},
      {"x from the only row leaves no series", "'x=first'", "3 1 4", chart_line, true, chart_x_first, {}, {},
       {}, "X"},
      {"a labelled nested matrix is a bar chart", "", "2 3⍴'a' 'b' 'c' 1 2 3", chart_bar, true,
       chart_x_implicit, {""}, {1, 2, 3}, {}, "X"},
  };
  for (const layout_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every value goes through the variable X, because the expected captions, such as X[1;], and
    // the default titles are formed from that name.
    Run(std::string("X←") + c.value);
    // With empty keywords the line is just ` ⎕CHART X`, the call without a left argument.
    TAPLChart* w = Chart(std::string(c.left) + " ⎕CHART X");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->chart->chartType, c.type);
    EXPECT_EQ(w->seriesInRows, c.inRows);
    EXPECT_EQ(w->xSource, c.xSource);
    const std::vector<series_seen> series = SeriesOf(w);
    EXPECT_EQ(Captions(w), c.captions);
    // `x=first` on a vector uses up its only row as x, so the list is empty and there is no first
    // element to read.
    if (!series.empty()) {
      EXPECT_EQ(series[0].y, c.firstY);
      EXPECT_EQ(series[0].x, c.firstX);
    }
    EXPECT_EQ(std::string(w->chart->title ? w->chart->title : ""), c.title);
    // Either grid bit counts as a grid. Line charts are expected to have one, bars and pies none.
    const bool grid = (w->chart->style & (style_x_major_grid | style_y_major_grid)) != 0;
    EXPECT_EQ(grid, c.type != chart_bar && c.type != chart_pie);
    EXPECT_TRUE(w->IsVisible());
    w->Close();
    app.ProcessMessages();
  }
}

// Here the labels stand in the first column, one for each row; the table above has a labelled
// matrix with them in its first row. As bars the labels belong to the x axis, as a pie they become
// the captions of the series.
TEST_F(ChartArrayTest, TheLabelsOfANestedMatrixAndItsPie) {
  Run("X←3 2⍴'North' 5 'South' 7 'West' 2");
  TAPLChart* w = Chart("⎕CHART X");
  ASSERT_NE(w, nullptr);
  const AxisTicks& x = w->chart->xTicks;
  ASSERT_EQ(x.labelCount, 3);
  EXPECT_STREQ(x.labels[0], "North");
  EXPECT_STREQ(x.labels[2], "West");
  ASSERT_EQ(x.majorTickCount, 3);
  // The ticks are counted from 0, so label i belongs to the tick at position i and to value i of
  // the series.
  EXPECT_EQ(D(x.majorTicks, x.majorTicks + 3), (D{0, 1, 2}));
  EXPECT_EQ(SeriesOf(w)[0].y, (D{5, 7, 2}));
  EXPECT_EQ(w->chart->legendPlace, place_top);
  // Pie: a one-value series for each label.
  w->ObeyCommand(CommandT(ChartCommand::ChartPieItem));
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"North", "South", "West"}));
  EXPECT_EQ(SeriesOf(w)[1].y, D{7});
  EXPECT_EQ(w->chart->legendPlace, place_none);
  // The labels have moved to the captions of the slices, so none may remain on the axis.
  EXPECT_EQ(w->chart->xTicks.labelCount, 0);
}

// Covers the refusals in two ways: as lines in the session, where the error text is what shows,
// and as direct calls of ChartSymbol, where the return code can be read. The bad left arguments
// are an unknown type, an unknown keyword, a keyword without a value, an empty item and a number.
TEST_F(ChartArrayTest, WhatCannotBeCharted) {
  struct refused {
    const char* line;
    const char* error;
  } const cases[] = {
      {"⎕CHART 1 2⍴3 4", "DOMAIN ERROR"},
      {"⎕CHART 2 1⍴3 4", "DOMAIN ERROR"},
      {"'type=bars' ⎕CHART 3 4 5", "DOMAIN ERROR"},
      {"'colour=red' ⎕CHART 3 4 5", "DOMAIN ERROR"},
      {"'type' ⎕CHART 3 4 5", "DOMAIN ERROR"},
      {"(⊂'') ⎕CHART 3 4 5", "DOMAIN ERROR"},
      {"5 ⎕CHART 3 4 5", "DOMAIN ERROR"},
  };
  for (const refused& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Chart(c.line), nullptr);
    EXPECT_TRUE(SessionShows(c.error));
    // Puts other lines between two cases. SessionShows looks at the last four lines, and the
    // DOMAIN ERROR of one case must not answer for the next.
    Run("'---'");
  }
  // The same two values were refused above as a 1 by 2 and a 2 by 1 matrix, so it is the shape
  // that decides and not the number of elements.
  EXPECT_NE(Chart("⎕CHART 3 4"), nullptr) << "a vector of two can be charted";
  // A variable by name: only variables, and not in a packaged application.
  Run("X←3 4 5");
  Run("⎕FX 'R←F' 'R←1'");
  // Built by hand instead of through ⎕CHART, so the test sets the shell itself and has to delete
  // the window.
  auto* w = new TAPLChart(Shell()->mSessionWindow);
  w->mShell = Shell();
  EXPECT_EQ(w->ChartSymbol("", 0), 12);
  EXPECT_EQ(w->ChartSymbol("NOSUCH", 0), 12);
  // Symbols are looked up in the internal character set, so the name is converted from UTF-8
  // before FindSymbol gets its bytes and length.
  const auto f = utf8_to_internal("F").text;
  EXPECT_EQ(w->ChartSymbol("F", Shell()->mTask->FindSymbol(f.data(), f.size())), 12) << "a function";
  // A refused name leaves no half-built chart behind.
  EXPECT_EQ(w->chart, nullptr);
  // A global flag, so it is set for one call only. The check in between is an EXPECT, which does
  // not leave the test on failure, and the flag is always put back.
  is_packaged_ws = true;
  EXPECT_EQ(w->ChartSymbol("X", 0), 24);
  is_packaged_ws = false;
  delete w;
  TAPLChart* x = OpenChartWindow(Shell(), "X and more");
  ASSERT_NE(x, nullptr) << "the name ends at its first blank";
  // Only the lookup stops at the blank; the source name keeps the whole text it was given.
  EXPECT_STREQ(x->sourceName, "X and more");
}

class ChartWindowTest : public ChartWindowSession {};

// The title is made of "Chart ", the workspace name, a colon and then the source name, or the
// chart's own title when one is given.
TEST_F(ChartWindowTest, TheTitleHoldsTheWorkspaceAndSourceNames) {
  std::string workspace;
  Shell()->mTask->GetWSName(workspace);
  Run("X←3 1 4");
  TAPLChart* w = Chart("⎕CHART X");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::string(w->GetWindowTitle()), "Chart " + workspace + ":X");
  EXPECT_EQ(w->mWindowKind, int32_t(WindowKind::Chart));
  // Sixty letters pass the limit of fifty by themselves, so the title is cut whatever the
  // workspace is called.
  const std::string long_title(60, 'A');
  TAPLChart* cut = Chart("'title=" + long_title + "' ⎕CHART X");
  ASSERT_NE(cut, nullptr);
  // Fifty characters, the last an ellipsis.
  EXPECT_EQ(std::string(cut->GetWindowTitle()), ("Chart " + workspace + ":" + long_title).substr(0, 49) + "\xC9");
  TAPLChart* titled = Chart("'title=Sales' ⎕CHART X");
  ASSERT_NE(titled, nullptr);
  EXPECT_EQ(std::string(titled->GetWindowTitle()), "Chart " + workspace + ":Sales");
}

// The items' states after the window brings its menus up to date.
struct menu_state {
  // The order matters: StateOf and the table below fill this struct by position, so swapping two
  // flags here would compare the wrong items without any compile error.
  bool pieEnabled, rowsEnabled, columnsEnabled, firstEnabled, xLogEnabled, yLogEnabled;
  std::string firstCaption;
};

// UpdateMenuItems has to run first, since the Enabled flags and the caption are read from the
// items as it leaves them.
menu_state StateOf(TAPLChart* w) {
  w->UpdateMenuItems();
  return {w->ChartPieItem->Enabled,       w->ChartDataRowsItem->Enabled, w->ChartDataColumnsItem->Enabled,
          w->XValuesFirstItem->Enabled,   w->ChartXLogItem->Enabled,     w->ChartYLogItem->Enabled,
          w->XValuesFirstItem->Caption.c_str()};
}

// Compares the enabled items after a chart opens and, in some cases, after a command. In the log
// case the rows are 1 2 3 and 4 0 6: the first rises evenly and becomes x, which allows a log x
// axis, while the 0 among the y values rules out a log y axis. With implicit x values the log x
// item stays off.
TEST_F(ChartWindowTest, TheMenusFollowTheLayout) {
  struct menu_case {
    const char* what;
    const char* line;
    // Sent in order once the window is open and before the states are read; empty to test the
    // chart as it opens.
    std::vector<ChartCommand> commands;
    menu_state state;
  } const cases[] = {
      {"a 3 by 4 matrix: no pie", "⎕CHART 3 4⍴9 1 5 2 8 3 7 4 6 5 4 3", {}, {false, true, true, true, false, true, "First Row"}},
      {"a vector: a pie", "⎕CHART 3 1 4 1", {}, {true, true, false, false, false, true, "First Row"}},
      {"a labelled matrix: a pie", "⎕CHART 2 2⍴'a' 'b' 1 2", {}, {true, false, false, false, false, false, "First Row"}},
      {"columns chosen", "⎕CHART 2 3⍴9 1 5 2 8 3", {ChartCommand::ChartDataColumnsItem},
       {false, true, true, true, false, true, "First Column"}},
      {"x from a rising first row allows a log x axis", "⎕CHART 2 3⍴1 2 3 4 0 6", {}, {false, true, true, true, true, false, "First Row"}},
      {"bars: no log axes", "⎕CHART 2 3⍴1 2 3 4 5 6", {ChartCommand::ChartBarItem},
       {false, true, true, true, false, false, "First Row"}},
  };
  for (const menu_case& c : cases) {
    SCOPED_TRACE(c.what);
    TAPLChart* w = Chart(c.line);
    ASSERT_NE(w, nullptr);
    // A true answer means that the window itself took the command.
    for (ChartCommand command : c.commands) EXPECT_TRUE(w->ObeyCommand(CommandT(command)));
    const menu_state s = StateOf(w);
    EXPECT_EQ(s.pieEnabled, c.state.pieEnabled);
    EXPECT_EQ(s.rowsEnabled, c.state.rowsEnabled);
    EXPECT_EQ(s.columnsEnabled, c.state.columnsEnabled);
    EXPECT_EQ(s.firstEnabled, c.state.firstEnabled);
    EXPECT_EQ(s.xLogEnabled, c.state.xLogEnabled);
    EXPECT_EQ(s.yLogEnabled, c.state.yLogEnabled);
    EXPECT_EQ(s.firstCaption, c.state.firstCaption);
    w->Close();
    app.ProcessMessages();
  }
}

// Takes one chart through pie, line and bar to show what each switch rebuilds and which settings
// outlive it, then turns a second chart from rows to columns and back.
TEST_F(ChartWindowTest, TheCommandsRebuildTheSeries) {
  Run("X←1 4⍴3 1 4 1");
  TAPLChart* w = Chart("⎕CHART X");
  ASSERT_NE(w, nullptr);
  // Set before the first switch on purpose: the log axis has to survive the pie and the return to
  // a line, and then be dropped by the bar type.
  w->ObeyCommand(CommandT(ChartCommand::ChartYLogItem));
  EXPECT_TRUE(w->chart->yLogScale);
  // Pie: four one-value series; the scale items are off and Pie is checked.
  w->ObeyCommand(CommandT(ChartCommand::ChartPieItem));
  EXPECT_EQ(Captions(w), (std::vector<std::string>{"X[1;]", "X[2;]", "X[3;]", "X[4;]"}));
  EXPECT_EQ(w->chart->chartType, chart_pie);
  // Compares with the whole mask, so both bits must be set; a test against zero would pass with
  // only one of them.
  EXPECT_EQ(w->chart->style & (style_pie_caption | style_pie_value), style_pie_caption | style_pie_value);
  w->UpdateMenuItems();
  EXPECT_TRUE(w->ChartPieItem->Checked);
  EXPECT_FALSE(w->ChartDataRowsItem->Enabled);
  EXPECT_FALSE(w->ChartYLinearItem->Enabled);
  // Line again: the row series, the grid lines, and the items back.
  w->ObeyCommand(CommandT(ChartCommand::ChartLineItem));
  ASSERT_EQ(SeriesOf(w).size(), 1u);
  EXPECT_EQ(SeriesOf(w)[0].y, (D{3, 1, 4, 1}));
  // The switch to line sets the grid again, and the switch to bar further down clears it.
  EXPECT_NE(w->chart->style & style_x_major_grid, 0);
  w->UpdateMenuItems();
  EXPECT_TRUE(w->ChartLineItem->Checked);
  // The log scale chosen before the pie is still in force, although a pie has no use for it.
  EXPECT_TRUE(w->ChartYLogItem->Checked);
  EXPECT_TRUE(w->XValuesImplicitItem->Enabled);
  EXPECT_TRUE(w->ChartYLinearItem->Enabled);
  // Bar turns both axes linear.
  w->ObeyCommand(CommandT(ChartCommand::ChartBarItem));
  w->UpdateMenuItems();
  EXPECT_FALSE(w->chart->yLogScale);
  EXPECT_TRUE(w->ChartYLinearItem->Checked);
  EXPECT_TRUE(w->ChartBarItem->Checked);
  EXPECT_EQ(w->chart->style & style_x_major_grid, 0);

  // Columns and back to rows rebuild the same series.
  Run("M←3 5⍴5 1 4 2 3 9 8 7 6 5 1 1 2 1 1");
  TAPLChart* m = Chart("⎕CHART M");
  ASSERT_NE(m, nullptr);
  // Kept as the reference for the way back: switching to columns gives five series, one for each
  // column, and rows must then give these captions again.
  const std::vector<std::string> first = Captions(m);
  m->ObeyCommand(CommandT(ChartCommand::ChartDataColumnsItem));
  EXPECT_EQ(Captions(m).size(), 5u);
  m->ObeyCommand(CommandT(ChartCommand::ChartDataRowsItem));
  EXPECT_EQ(Captions(m), first);
  // A choice from the menu overrules the guess. The first row, 5 1 4 2 3, does not rise and was
  // not taken for x when the chart opened, yet now it supplies x and leaves M[2;] and M[3;] as the
  // series.
  m->ObeyCommand(CommandT(ChartCommand::XValuesFirstItem));
  EXPECT_EQ(Captions(m), (std::vector<std::string>{"M[2;]", "M[3;]"}));
  EXPECT_EQ(SeriesOf(m)[0].x, (D{5, 1, 4, 2, 3}));
}

// The script answers in place of the file dialog, so both ways out of a save run without a user: a
// file name that cannot be written, and no file at all.
TEST_F(ChartWindowTest, AFailedSaveIsReported) {
  TAPLChart* w = Chart("⎕CHART 3 1 4");
  ASSERT_NE(w, nullptr);
  SetStdDialogScript([](SStdDialog&) {
    SStdDialogReply r;
    r.result = 0;
    // The folder does not exist, so the dialog succeeds and it is the writing that fails.
    r.files = {"/no/such/folder/chart.pict"};
    return r;
  });
  // Cleared just before the command, so the count below is of this command's alerts alone.
  alerts.clear();
  w->ObeyCommand(CommandT(ChartCommand::ChartSaveItem));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].text, "Cannot save the chart");
  // Cancelled: nothing.
  SetStdDialogScript([](SStdDialog&) { return SStdDialogReply{}; });
  alerts.clear();
  w->ObeyCommand(CommandT(ChartCommand::ChartSaveItem));
  EXPECT_TRUE(alerts.empty());
}

// The window works from its own copy of the data, held in `array`, until FormClose gives it up.
TEST_F(ChartWindowTest, ClosingFreesTheCopy) {
  Run("X←3 1 4");
  TAPLChart* w = Chart("⎕CHART X");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->array, nullptr);
  // Later changes to the variable do not reach the chart.
  Run("X←9 9 9");
  // Choosing rows again makes the window rebuild its series. They still read 3 1 4, so the rebuild
  // uses the copy and not the variable, which now holds 9 9 9.
  w->ObeyCommand(CommandT(ChartCommand::ChartDataRowsItem));
  EXPECT_EQ(SeriesOf(w)[0].y, (D{3, 1, 4}));
  int action = 0;
  // Called directly instead of through Close, so the window object is still there afterwards: its
  // fields can be checked, and the test has to delete it.
  w->FormClose(w, action);
  EXPECT_EQ(action, 2);
  EXPECT_EQ(w->array, nullptr);
  EXPECT_EQ(w->mShell, nullptr) << "out of the shell's list";
  delete w;
}

// Works on the dialog without a modal run: the tests build it, call its handlers themselves and
// read the outcome from its fields.
class ChartDialogTest : public ChartWindowSession {
 protected:
  // The caller owns the dialog and deletes it.
  TAPLChartDlg* Dialog() { return new TAPLChartDlg(app.SessionWindow()); }
  static std::vector<std::string> Entries(TAPLChartDlg* d) {
    std::vector<std::string> out;
    for (int i = 0; i < d->variableList->Items->Count; ++i)
      out.push_back(d->variableList->Items->Strings[i].c_str());
    return out;
  }
};

// The function F, the text T and the scalar S must stay out of the list; the numeric vector B and
// the matrix A belong in it.
TEST_F(ChartDialogTest, TheListHoldsTheChartableVariables) {
  // The list is filled when the dialog is constructed, so the empty workspace needs a dialog of
  // its own, made before any variable exists.
  TAPLChartDlg* empty = Dialog();
  EXPECT_TRUE(Entries(empty).empty());
  EXPECT_FALSE(empty->GetOKButton()->Enabled);
  delete empty;
  Run("⎕FX 'R←F' 'R←1'");
  Run("T←'text'");
  Run("S←5");
  Run("B←3 1 4");
  Run("A←2 2⍴1 2 3 4");
  TAPLChartDlg* d = Dialog();
  std::vector<std::string> entries = Entries(d);
  // Sorted so that the check does not depend on the order in which the dialog lists the names.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(d->variableList->Selected[0]);
  EXPECT_TRUE(d->GetOKButton()->Enabled);
  d->variableList->Selected[0] = false;
  // The selection was changed from code, so the click handler is called by hand to bring the OK
  // button up to date.
  d->ListBox1Click(d->variableList);
  EXPECT_FALSE(d->GetOKButton()->Enabled);
  delete d;
}

// The first chart opens at the remembered corner and each further one 16 pixels right and down of
// the last: with the left edge set to 40, the three stand at about 40, 56 and 72.
TEST_F(ChartDialogTest, OKChartsEachSelectedVariableSixteenPixelsOn) {
  Run("A←1 2 3");
  Run("B←4 5 6");
  Run("C←7 8 9");
  kova_settings& s = settings();
  const Rect screen = LWindow::ScreenClientRect();
  // A known corner a little inside the screen. TearDown puts the user's values back.
  s.watch_win_default_x = int32_t(screen.left) + 40;
  s.watch_win_default_y = int32_t(screen.top) + 50;
  s.watch_win_default_w = 300;
  s.watch_win_default_h = 200;
  TAPLChartDlg* d = Dialog();
  ASSERT_EQ(d->variableList->Items->Count, 3);
  for (int i = 0; i < 3; ++i) d->variableList->Selected[i] = true;
  // A double click charts every name selected.
  d->ListBox1DblClick(d->variableList);
  EXPECT_EQ(d->ModalResult, 1);
  delete d;
  const std::vector<TAPLChart*> shown = Editors();
  ASSERT_EQ(shown.size(), 3u);
  // The absolute corner may be off by up to four pixels, but the steps between the windows below
  // must be exactly 16.
  EXPECT_NEAR(int(shown[0]->Left), int(screen.left) + 40, 4);
  EXPECT_NEAR(int(shown[0]->Top), int(screen.top) + 50, 4);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(int(shown[i]->Left) - int(shown[i - 1]->Left), 16);
    EXPECT_EQ(int(shown[i]->Top) - int(shown[i - 1]->Top), 16);
  }
  EXPECT_EQ(s.watch_win_default_x, int32_t(screen.left) + 40) << "the remembered corner is kept";
  EXPECT_EQ(s.watch_win_default_y, int32_t(screen.top) + 50);
}

// kova-ide --transcript: the chart window answers the menu commands, and ⎕CHART's
// refusals show in the session.
TEST(ChartWindowTranscript, CommandsReachTheWindowAndErrorsTheSession) {
  // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
  // characters.
  char folder[] = "/tmp/kova_chart_transcript_XXXXXX";
  const std::string dir = ::mkdtemp(folder);
  // The stream is a temporary that closes at the end of this statement, so the script is
  // completely written before the program starts.
  std::ofstream(dir + "/steps.transcript", std::ios::binary)
      << "X←3 4⍴9 1 5 2 8 3 7 4 6 5 4 3\n⎕CHART X\n⍝⍝ cmd 16104\n⍝⍝ cmd 15703\n⍝⍝ session\n'closed'\n"
         "'type=bars' ⎕CHART X\n⎕CHART 1 2⍴3 4\n";
  // Pointing HOME and XDG_CONFIG_HOME at the new folder keeps the run apart from the user's own
  // settings, and the offscreen platform lets Qt run without a display.
  const std::string command = "HOME=" + dir + " XDG_CONFIG_HOME=" + dir + " QT_QPA_PLATFORM=offscreen " +
                              KOVA_IDE_BINARY + " --transcript " + dir + "/steps.transcript 2>/dev/null";
  std::string out;
  // Starts at a failing value, so a popen that gives no pipe fails the check below as well.
  int status = -1;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // Reads until fread gives 0. The pipe must be emptied before pclose, which waits for the
    // program to end.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    status = ::pclose(p);
  }
  EXPECT_EQ(status, 0);
  // Close took the window away: the next line went to the session.
  EXPECT_NE(out.find("      'closed'\nclosed\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      'type=bars' ⎕CHART X\nDOMAIN ERROR\n"), std::string::npos) << out;
  EXPECT_NE(out.find("      ⎕CHART 1 2⍴3 4\nDOMAIN ERROR\n"), std::string::npos) << out;
  std::filesystem::remove_all(dir);
}

}  // namespace
