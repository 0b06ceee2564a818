// TAPLChart: the development window that shows an APL array as a chart. It holds a
// private copy of the array, so later changes to a variable do not reach the chart, and
// one chart control built from that copy. Its menus switch the kind of chart, which rows
// or columns are the series, where the x values come from and linear or logarithmic
// axes, and they save, print and copy the chart.
//
// The window (chart_window.cpp) and how the copy becomes series (chart_array.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "ide/shell/dev_window.h"
#include "task/apl_task.h"

class APLShell;
class TMenuItem;

namespace kova {
class VChart;
}

constexpr ResIDT kChartWindowID = 1032;

enum class ChartCommand : CommandT {
#define KOVA_CHART_ITEM(field, caption, command) field = command,
#include "ide/tools/chart_window_items.def"
};

// Where a chart's x values come from.
enum chart_x_source : int32_t {
  chart_x_implicit = 0,  // none: 0, 1, 2 …
  chart_x_first = 1,     // the first row or column
  chart_x_last = 2,      // the last row or column
};

class TAPLChart : public TAPLShellWindow {
 public:
  static constexpr int kSourceNameLength = 127;
  static constexpr int kTitleLength = 255;

  // `owner`: the shell's session window; the creator sets mShell before charting.
  explicit TAPLChart(TComponent* owner);
  ~TAPLChart() override;

  // The window's menu items, made once by the first chart window and shared.
#define KOVA_CHART_ITEM(field, caption, command) TMenuItem* field = nullptr;
#include "ide/tools/chart_window_items.def"

  kova::VChart* chart = nullptr;  // a child control, freed with the form
  uint8_t* array = nullptr;       // malloc'd copy of the whole array block
  char sourceName[kSourceNameLength + 1] = {};
  char chartTitle[kTitleLength + 1] = {};  // a title keyword's text (empty: none)
  int32_t rows = 0;
  int32_t columns = 0;
  bool seriesInRows = true;
  bool pieMode = false;
  int32_t xSource = chart_x_implicit;

  // --- Charting (chart_array.cpp) -------------------------------------------------
  // Charts `data` (an array block) with the keyword options `keywords` (null: none),
  // under `name` (null: the source name stays). 0, 12 for data that cannot be charted
  // or a bad keyword, 68 when memory or an object cannot be had. On any other result
  // than 0 the caller deletes the window.
  int ChartArray(const uint8_t* data, const uint8_t* keywords, const char* name);
  // Charts a variable by its symbol, or by its name (display encoding) when `symbol`
  // is 0. As ChartArray, and 24 in a packaged application.
  int ChartSymbol(const char* name, kova::symbol_ref symbol);
  void GuessWhatToChart();
  int HandleChartKeywords(const uint8_t* keywords, bool secondPass);
  void TransferDataToChart();
  int SetupChartNest();

  // --- The window -------------------------------------------------------------------
  bool ObeyCommand(CommandT command, void* param = nullptr) override;
  void FindCommandStatus(CommandT command, bool& enabled, bool& usesMark, uint16_t& mark,
                         std::string& name) override;
  void UpdateMenuItems() override;
  void AcceptMsg(int msg, int arg, void* data) override;
  void FormClose(TObject* sender, int& action);

  void ChartSaveClick(TObject* sender);
  void ChartPageSetupClick(TObject* sender);
  void ChartPrintClick(TObject* sender);
  void ChartCloseClick(TObject* sender);
  void ChartCopyClick(TObject* sender);
  void ChartDataRowsClick(TObject* sender);
  void ChartDataColumnsClick(TObject* sender);
  void XValuesFirstClick(TObject* sender);
  void XValuesLastClick(TObject* sender);
  void XValuesImplicitClick(TObject* sender);
  void ChartLineClick(TObject* sender);
  void ChartScatterClick(TObject* sender);
  void ChartAreaClick(TObject* sender);
  void ChartStairClick(TObject* sender);
  void ChartBarClick(TObject* sender);
  void ChartHorizontalBarClick(TObject* sender);
  void ChartPieClick(TObject* sender);
  void ChartXLinearClick(TObject* sender);
  void ChartXLogClick(TObject* sender);
  void ChartYLinearClick(TObject* sender);
  void ChartYLogClick(TObject* sender);

  // The shared item of a command of the window's menus (null: none).
  TMenuItem* ItemOfCommand(CommandT command) const;

 private:
  void FinishBorlandForm();
  kova::apl_task* Task() const;
  void Repaint();
  // A line, scatter, area or stair chart (grid lines) or a bar chart (none).
  void SetLinesType(int type);
  void SetBarsType(int type);
};

// Opens a chart window of the variable `name` (display encoding) in the shell: the
// window, or null when it cannot be charted (the window is then deleted).
TAPLChart* OpenChartWindow(APLShell* shell, const char* name);
// The chart system function's chart of `data` with the options `keywords` (null: none)
// under `name`: 0 or the error code, the window released on an error.
int QuickChartWindow(APLShell* shell, const uint8_t* data, const uint8_t* keywords, const char* name);

// The chart system function, the pop-up's chart command and the text windows' Chart
// Variable… open chart windows from now on.
void RegisterChartWindows();
