/*
 * Runs the chart window: its menu commands change layout fields or chart settings, then rebuild
 * the series from the window's array copy or just redraw. The menu items are made once and shared
 * by the chart windows, so UpdateMenuItems sets their state anew from the window at hand. Opening
 * follows a fixed order: create the window, give it its shell, chart the data, and drop the window
 * if that fails. RegisterChartWindows hooks these openers into the shell, its pop-up menu and the
 * text windows.
 */
#include "ide/tools/chart_window.h"
#include "ide/tools/chart_dialog.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/frame.h"
#include "core/primitives.h"
#include "core/task_services.h"
#include "host/settings.h"
#include "ide/editors/printed_listing.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_popup.h"
#include "ide/shell/shell_text.h"
#include "platform/menu_model.h"
#include "platform/resource_records.h"
#include "platform/resources.h"
#include "widgets/controls/application.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/printer.h"
#include "wi/charts/vchart.h"

using namespace kova;

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr const char* kErrorTitle = "KOVA Error";
constexpr int kErrorBox = 0x10;
constexpr int32_t kGridBits = style_x_major_grid | style_y_major_grid;

void AddChartWindowLayout() {
  // The layout is written once; later windows find it in the store.
  if (LResourceStore::Application().Find(FourCC("PPob"), kChartWindowID) != nullptr) return;
  // The chart control is made in code, to fill the window.
  AddFormResources(kChartWindowID, MakeRect(100, 100, 100 + kWidth, 100 + kHeight), "Chart", 0x3F620000,
                   [](LLayoutWriter&, LStream&) {});
}

// The items every chart window shares, made by the first.
struct chart_items {
// The item list is expanded several times under different meanings of this macro: as fields here,
// then to create the items, to copy them into a window and to find one by command. An item added
// to the list therefore reaches all of these.
#define KOVA_CHART_ITEM(field, caption, command) TMenuItem* field = nullptr;
#include "ide/tools/chart_window_items.def"
};

const chart_items& SharedItems() {
  // `first_time` is cleared before the items are made and `made` set only after the last. If
  // making them throws halfway, later calls throw as well instead of handing out a partly null
  // set.
  static bool first_time = true, made = false;
  static chart_items items;
  if (first_time) {
    first_time = false;
    auto make = [](CommandT command, const char* caption) {
      // Owned by no window: they outlive the window that made them.
      auto* item = new TMenuItem(nullptr, command);
      item->Caption = AnsiString(caption);
      return item;
    };
#define KOVA_CHART_ITEM(field, caption, command) items.field = make(command, caption);
#include "ide/tools/chart_window_items.def"
    made = true;
    // The menu bar can be set up only once it and the application exist.
    if (LMenuBar::sMenuBar != nullptr && Application) DEVID::SetKOVAMenuBar(int(WindowKind::Chart), false, nullptr);
  } else if (!made) {
    throw LException(err_NilPointer, "the chart windows' menu items could not be made");
  }
  return items;
}

void Report(const char* text) { TApplication::MessageBox(text, kErrorTitle, kErrorBox); }

}  // namespace

// The comma expression writes the layout before the base constructor runs, as the base is given
// that layout's number to build the form from.
TAPLChart::TAPLChart(TComponent* owner) : TAPLShellWindow((AddChartWindowLayout(), owner), kChartWindowID) {
  FinishBorlandForm();
  mWindowKind = int32_t(WindowKind::Chart);
  const kova_settings& s = settings();
  // The saved place and size are taken together, and only if a positive width was stored;
  // otherwise the layout's own bounds stand.
  if (s.watch_win_default_w > 0) {
    Left = s.watch_win_default_x;
    Top = s.watch_win_default_y;
    Width = s.watch_win_default_w;
    Height = s.watch_win_default_h;
  }
}

TAPLChart::~TAPLChart() {
  std::free(array);
  array = nullptr;
}

void TAPLChart::FinishBorlandForm() {
  const chart_items& items = SharedItems();
#define KOVA_CHART_ITEM(field, caption, command) field = items.field;
#include "ide/tools/chart_window_items.def"
  OnClose = TCloseEvent(this, &TAPLChart::FormClose);
}

// Null until the window has been given its shell, so callers must test the result.
apl_task* TAPLChart::Task() const { return mShell ? mShell->mTask : nullptr; }

void TAPLChart::Repaint() {
  if (chart) chart->Invalidate();
}

TMenuItem* TAPLChart::ItemOfCommand(CommandT command) const {
  if (command == 0) return nullptr;  // the menu titles and separators
#define KOVA_CHART_ITEM(field, caption, number) \
  if (command == number) return field;
#include "ide/tools/chart_window_items.def"
  return nullptr;
}

void TAPLChart::FormClose(TObject* sender, int& action) {
  action = 2;  // free the form
  // The copy goes as soon as the window closes. Setting the pointer to null makes the destructor's
  // `free` harmless and makes TransferDataToChart return at once.
  std::free(array);
  array = nullptr;
  TAPLShellWindow::FormClose(sender, action);
}

void TAPLChart::AcceptMsg(int msg, int arg, void* data) {
  if (mIsPreview) return;
  if (ShellMessage(msg) == ShellMessage::WorkspaceNameChanged) {
    std::string workspace;
    if (apl_task* task = Task()) task->GetWSName(workspace);
    // Workspace "SALES" and variable "Q1" give "Chart SALES:Q1"; a title given by keyword takes
    // the variable's place.
    const std::string title = "Chart " + workspace + ":" + (chartTitle[0] ? chartTitle : sourceName);
    SetWindowTitle(title.c_str());
    return;
  }
  TAPLShellWindow::AcceptMsg(msg, arg, data);
}

// --- Commands -------------------------------------------------------------------------

bool TAPLChart::ObeyCommand(CommandT command, void* param) {
  // A closing window reports every command as obeyed, so nothing acts on it and the base class
  // does not see the command either.
  if (ClosePending()) return true;
  switch (ChartCommand(command)) {
    case ChartCommand::ChartSaveItem: ChartSaveClick(this); return true;
    case ChartCommand::ChartPageSetupItem: ChartPageSetupClick(this); return true;
    case ChartCommand::ChartPrintItem: ChartPrintClick(this); return true;
    case ChartCommand::ChartCloseItem: ChartCloseClick(this); return true;
    case ChartCommand::ChartCopyItem: ChartCopyClick(this); return true;
    case ChartCommand::ChartDataRowsItem: ChartDataRowsClick(this); return true;
    case ChartCommand::ChartDataColumnsItem: ChartDataColumnsClick(this); return true;
    case ChartCommand::XValuesFirstItem: XValuesFirstClick(this); return true;
    case ChartCommand::XValuesLastItem: XValuesLastClick(this); return true;
    case ChartCommand::XValuesImplicitItem: XValuesImplicitClick(this); return true;
    case ChartCommand::ChartLineItem: ChartLineClick(this); return true;
    case ChartCommand::ChartScatterItem: ChartScatterClick(this); return true;
    case ChartCommand::ChartAreaItem: ChartAreaClick(this); return true;
    case ChartCommand::ChartStairItem: ChartStairClick(this); return true;
    case ChartCommand::ChartBarItem: ChartBarClick(this); return true;
    case ChartCommand::ChartHorizontalBarItem: ChartHorizontalBarClick(this); return true;
    case ChartCommand::ChartPieItem: ChartPieClick(this); return true;
    case ChartCommand::ChartXLinearItem: ChartXLinearClick(this); return true;
    case ChartCommand::ChartXLogItem: ChartXLogClick(this); return true;
    case ChartCommand::ChartYLinearItem: ChartYLinearClick(this); return true;
    case ChartCommand::ChartYLogItem: ChartYLogClick(this); return true;
    default: break;
  }
  return TAPLShellWindow::ObeyCommand(command, param);
}

void TAPLChart::FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                                  std::string& name) {
  if (ClosePending()) return;
  if (TMenuItem* item = ItemOfCommand(command)) {
    // The status comes from the shared item, so it is right for this window only after
    // UpdateMenuItems has run for it.
    item->GetCommandStatus(enabled, usesMark, mark, name);
    return;
  }
  TAPLShellWindow::FindCommandStatus(command, enabled, usesMark, mark, name);
}

// Since the items are shared, whatever another chart window left in them must be overwritten here.
// All check marks are cleared first, then those matching this window's state are set.
void TAPLChart::UpdateMenuItems() {
  if (ClosePending()) return;
  for (TMenuItem* item : {ChartDataRowsItem, ChartDataColumnsItem, XValuesFirstItem, XValuesLastItem,
                          XValuesImplicitItem, ChartLineItem, ChartScatterItem, ChartAreaItem, ChartStairItem,
                          ChartBarItem, ChartHorizontalBarItem, ChartPieItem, ChartXLinearItem, ChartXLogItem,
                          ChartYLinearItem, ChartYLogItem})
    item->Checked = false;
  // A pie has no axes and no choice of x values, so those items go grey. The chart type items are
  // not in this list, because choosing one of them is the way out of pie mode.
  if (pieMode) {
    for (TMenuItem* item : {ChartDataRowsItem, ChartDataColumnsItem, XValuesFirstItem, XValuesLastItem,
                            XValuesImplicitItem, ChartXLinearItem, ChartXLogItem, ChartYLinearItem, ChartYLogItem})
      item->Enabled = false;
    // The items are shared: the one checked stays choosable whatever another window left.
    ChartPieItem->Enabled = true;
    ChartPieItem->Checked = true;
    TAPLShellWindow::UpdateMenuItems();
    return;
  }
  const bool nested = array && sub_type(array) == ty::nested;
  // A plain array can become a pie only when it is a single row or column.
  ChartPieItem->Enabled = nested || rows == 1 || columns == 1;
  (seriesInRows ? ChartDataRowsItem : ChartDataColumnsItem)->Checked = true;
  XValuesFirstItem->Checked = xSource == chart_x_first;
  XValuesLastItem->Checked = xSource == chart_x_last;
  XValuesImplicitItem->Checked = xSource == chart_x_implicit;
  XValuesFirstItem->Caption = AnsiString(seriesInRows ? "&First Row" : "&First Column");
  XValuesLastItem->Caption = AnsiString(seriesInRows ? "&Last Row" : "&Last Column");
  // Taking a line for the x values must leave at least one for y.
  const bool lines = seriesInRows ? rows >= 2 : columns >= 2;
  XValuesFirstItem->Enabled = lines;
  XValuesLastItem->Enabled = lines;
  // Series in rows have `columns` points each, so this choice needs at least two columns; the next
  // line mirrors it for rows.
  ChartDataRowsItem->Enabled = columns >= 2;
  ChartDataColumnsItem->Enabled = rows >= 2;
  // What pie mode disabled and no rule below turns on again.
  XValuesImplicitItem->Enabled = true;
  ChartXLinearItem->Enabled = true;
  ChartYLinearItem->Enabled = true;

  const VChartSeries* first = chart && chart->seriesList ? chart->seriesList->series : nullptr;
  double lo = 0, hi = 0;
  // A logarithmic axis needs values above zero. Only the first series is asked for its range, and
  // without a series the item stays disabled.
  ChartXLogItem->Enabled = first && first->GetXRange(&lo, &hi) == 0 && lo > 0;
  ChartYLogItem->Enabled = first && first->GetYRange(&lo, &hi) == 0 && lo > 0;
  switch (chart ? chart->chartType : chart_line) {
    case chart_scatter: ChartScatterItem->Checked = true; break;
    case chart_bar:
    case chart_horizbar:
      // This changes the chart, not just the menu: bars are drawn on linear axes only, so both log
      // settings are cleared before the check marks below read them.
      chart->xLogScale = chart->yLogScale = false;
      ChartXLogItem->Enabled = false;
      ChartYLogItem->Enabled = false;
      (chart->chartType == chart_bar ? ChartBarItem : ChartHorizontalBarItem)->Checked = true;
      break;
    case chart_stair: ChartStairItem->Checked = true; break;
    case chart_area: ChartAreaItem->Checked = true; break;
    default: ChartLineItem->Checked = true; break;
  }
  const bool xLog = chart && chart->xLogScale, yLog = chart && chart->yLogScale;
  (yLog ? ChartYLogItem : ChartYLinearItem)->Checked = true;
  (xLog ? ChartXLogItem : ChartXLinearItem)->Checked = true;
  TAPLShellWindow::UpdateMenuItems();
}

// --- The items' commands -----------------------------------------------------------------

void TAPLChart::ChartSaveClick(TObject*) {
  if (!chart) return;
  auto* dialog = new TSaveDialog(this);
  dialog->Filter = AnsiString("PICT files|PICT");
  dialog->DefaultExt = AnsiString("pict");
  dialog->FileName = AnsiString("Untitled.pict");
  if (dialog->Execute()) {
    // The file name is copied into a string because SaveToFile is given a writable buffer.
    std::string name = dialog->FileName.c_str();
    if (chart->SaveToFile(name.data(), chart_file_picture) != 0) Report("Cannot save the chart");
  }
  delete dialog;
}

void TAPLChart::ChartPageSetupClick(TObject*) { TAPLPrinter::DoPageSetup(); }

void TAPLChart::ChartPrintClick(TObject*) {
  if (!chart) return;
  TPrintDialog dialog;
  if (!dialog.Execute()) return;
  if (chart->Print() != 0) Report("Cannot print the chart");
}

void TAPLChart::ChartCloseClick(TObject*) { Close(); }

void TAPLChart::ChartCopyClick(TObject*) {
  if (chart) chart->Copy();
}

void TAPLChart::ChartDataRowsClick(TObject*) {
  seriesInRows = true;
  if (!chart) return;
  // The series are built anew with captions made from the variable's name and index. Names given
  // by `seriesname` keywords are not applied again, as only ChartArray runs that pass.
  TransferDataToChart();
  Repaint();
}

void TAPLChart::ChartDataColumnsClick(TObject*) {
  seriesInRows = false;
  if (!chart) return;
  TransferDataToChart();
  Repaint();
}

void TAPLChart::XValuesFirstClick(TObject*) {
  // The field is set even when there is no chart, so the menu's check mark still follows it. The
  // last and implicit choices work the same way.
  xSource = chart_x_first;
  if (!chart) return;
  TransferDataToChart();
  Repaint();
}

void TAPLChart::XValuesLastClick(TObject*) {
  xSource = chart_x_last;
  if (!chart) return;
  TransferDataToChart();
  Repaint();
}

void TAPLChart::XValuesImplicitClick(TObject*) {
  xSource = chart_x_implicit;
  if (!chart) return;
  TransferDataToChart();
  Repaint();
}

// Leaving pie mode needs a rebuild, since a pie holds one series per value. Between the other
// types the series stay the same, and changing the type and redrawing is enough.
void TAPLChart::SetLinesType(int type) {
  if (!chart) return;
  if (pieMode) {
    pieMode = false;
    TransferDataToChart();
  }
  chart->style |= kGridBits;
  chart->chartType = type;
  Repaint();
}

void TAPLChart::SetBarsType(int type) {
  if (!chart) return;
  // True only when pie mode has to flip: from bar to pie or back the series are rebuilt, from bar
  // to horizontal bar they are kept.
  if (type == chart_pie ? !pieMode : pieMode) {
    pieMode = type == chart_pie;
    TransferDataToChart();
  }
  chart->style &= ~kGridBits;
  chart->chartType = type;
  Repaint();
}

void TAPLChart::ChartLineClick(TObject*) { SetLinesType(chart_line); }
void TAPLChart::ChartScatterClick(TObject*) { SetLinesType(chart_scatter); }
void TAPLChart::ChartAreaClick(TObject*) { SetLinesType(chart_area); }
void TAPLChart::ChartStairClick(TObject*) { SetLinesType(chart_stair); }
void TAPLChart::ChartBarClick(TObject*) { SetBarsType(chart_bar); }
void TAPLChart::ChartHorizontalBarClick(TObject*) { SetBarsType(chart_horizbar); }
void TAPLChart::ChartPieClick(TObject*) { SetBarsType(chart_pie); }

void TAPLChart::ChartXLinearClick(TObject*) {
  if (!chart) return;
  // The scale affects only the drawing, so the series are left alone; the other three scale
  // commands do likewise.
  chart->xLogScale = false;
  Repaint();
}
void TAPLChart::ChartXLogClick(TObject*) {
  if (!chart) return;
  chart->xLogScale = true;
  Repaint();
}
void TAPLChart::ChartYLinearClick(TObject*) {
  if (!chart) return;
  chart->yLogScale = false;
  Repaint();
}
void TAPLChart::ChartYLogClick(TObject*) {
  if (!chart) return;
  chart->yLogScale = true;
  Repaint();
}

// --- Opening ---------------------------------------------------------------------------

namespace {

// Null means memory ran out; other exceptions pass through. The shell is set here because charting
// by name reaches the task through it.
TAPLChart* NewChartWindow(APLShell* shell) {
  try {
    auto* window = new TAPLChart(shell->mSessionWindow);
    window->mShell = shell;
    return window;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The window leaves the shell and loses its shell pointer before it is deleted, so the shell's
// entry is dealt with while the object still exists.
void DropWindow(APLShell* shell, TAPLChart* window) {
  if (window->mShell) shell->DeleteWindowFromShell(window);
  window->mShell = nullptr;
  delete window;
}

}  // namespace

TAPLChart* OpenChartWindow(APLShell* shell, const char* name) {
  if (!shell || is_packaged_ws) return nullptr;
  TAPLChart* window = NewChartWindow(shell);
  if (!window) {
    out_of_memory("Cannot create chart window", 2);
    return nullptr;
  }
  // A null name becomes an empty one, which ChartSymbol refuses, so the window is dropped and null
  // returned.
  if (window->ChartSymbol(name ? name : "", 0) != 0) {
    DropWindow(shell, window);
    return nullptr;
  }
  return window;
}

// Returns ChartArray's code, and the same 68 when there is no shell or no memory for a window. The
// data need last only for this call, as the window takes its own copy.
int QuickChartWindow(APLShell* shell, const uint8_t* data, const uint8_t* keywords, const char* name) {
  if (!shell) return 68;
  TAPLChart* window = NewChartWindow(shell);
  if (!window) return 68;
  const int rc = window->ChartArray(data, keywords, name);
  if (rc != 0) {
    if (window->mShell) shell->DeleteWindowFromShell(window);
    window->mShell = nullptr;
    window->Release();
  }
  return rc;
}

// Must run before the shell, pop-up menu or text windows can open charts through these hooks.
void RegisterChartWindows() {
  APLShell::sQuickChart = QuickChartWindow;
  kova::APLShellPopUp::sOpenChart = [](kova::APLShellPopUp& popUp) {
    if (popUp.word[0] == 0 || !popUp.owner || !popUp.owner->mShell) return;
    OpenChartWindow(popUp.owner->mShell, popUp.word);
  };
  TAPLShellText::sShowChart = [](TAPLShellText* window) {
    if (!window || !window->mShell) return;
    char name[256] = {};
    int kind = 0;
    bool canChart = false;
    // A chartable name at the selection opens directly. If there is none, or its window cannot be
    // opened, the dialog offers the choice of variables instead.
    if (window->SelectionIsEditableObject(name, true, &kind, &canChart) && canChart &&
        OpenChartWindow(window->mShell, name))
      return;
    RunChartDialog(window);
  };
}
