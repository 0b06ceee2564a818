// The chart control: a custom-drawn control holding one chart's settings
// and its list of series, and drawing the whole chart onto any canvas (its
// own at paint time, a picture or bitmap for copying and saving, the
// printer's). It knows nothing of APL: the Chart and Series window objects
// and the session's chart window fill its public fields and series.
//
// The drawing is shared out over the files of this folder: the series and
// the pipeline here (vchart.cpp), the scale and the coordinate conversions
// (chart_scale.cpp), margins, titles and legend (chart_layout.cpp), grid,
// box and axes (chart_axes.cpp), the series painters and markers
// (chart_painters.cpp), pies (chart_pies.cpp), and painting, printing,
// copying and saving (chart_output.cpp).
#pragma once

#include <cstdint>

#include "wi/charts/chart_series.h"
#include "widgets/controls/win_control.h"

class TCanvas;
class TFont;
class TMetafile;
namespace Graphics {
class TBitmap;
}

namespace kova {

class QwiDraw;

// An intercept that is not set.
inline constexpr double NoIntercept = -1.797693134e308;

// The chart types, by the number the chart keeps.
enum chart_type : int32_t {
  chart_line = 0,
  chart_scatter = 1,
  chart_bar = 2,
  chart_stair = 3,
  chart_area = 4,
  chart_hilo = 5,
  chart_candle = 6,
  chart_stackedbar = 7,
  chart_horizbar = 8,
  chart_horizstackedbar = 9,
  chart_pie = 10,
  chart_mixed = 11,
};

// Where a title, the note or the legend goes.
enum chart_place : int32_t {
  place_top = 0,
  place_topleft = 1,
  place_topright = 2,
  place_bottom = 3,
  place_bottomleft = 4,
  place_bottomright = 5,
  place_left = 6,
  place_right = 7,
  place_none = 8,
};

// The bits of the chart's style.
enum chart_style_bits : int32_t {
  style_box = 0x01,
  style_x_major_grid = 0x02,
  style_x_minor_grid = 0x04,
  style_y_major_grid = 0x08,
  style_y_minor_grid = 0x10,
  style_alt_axis_copy = 0x40,
  style_pie_caption = 0x80,
  style_pie_percent = 0x100,
  style_pie_value = 0x200,
};

// The kinds of file a chart is saved as: a bitmap, else a picture.
enum CHART_FILETYPE : int32_t {
  chart_file_picture = 1,
  chart_file_bitmap = 2,
};

// One series in the chart's list (malloc'd nodes, owned with their series).
struct SeriesNode {
  VChartSeries* series;
  SeriesNode* next;
};

// The user's labels and tick positions of one axis; owned arrays.
struct AxisTicks {
  char** labels = nullptr;
  int labelCount = 0;
  double* majorTicks = nullptr;
  int majorTickCount = 0;
  double* minorTicks = nullptr;
  int minorTickCount = 0;
};

// The range of user units shown along an axis.
struct ChartRange {
  double min = 0;
  double max = 10;
};

// The spacing of an axis's ticks and the first tick of each kind (on a
// logarithmic axis the major step is in decades and the minor step is the
// minor-tick code).
struct ChartCalib {
  double majorStep = 2;
  double minorStep = 1;
  double firstMajor = 0;
  double firstMinor = 0;
};

// The chart's default styles of the n-th series added.
extern const TColor default_colours[13];
extern const CH_MARKERTYPE default_markers[14];
extern const TPenStyle default_linetypes[5];
extern const TBrushStyle default_fill_patterns[8];

// Draws `text` with its left end of the base line's start at (x, y), turned
// `angle` degrees anticlockwise (0 draws it plainly).
void draw_text_at_angle(TCanvas* canvas, int x, int y, const char* text, int angle);

class VChart : public TCustomControl {
 public:
  explicit VChart(TComponent* owner);
  ~VChart() override;
  VChart(const VChart&) = delete;
  VChart& operator=(const VChart&) = delete;

  // --- The series -------------------------------------------------------------------
  // Appends the series, which the chart owns from then on, and gives it the
  // default colour, marker, line type and fill pattern of its place.
  void AddSeries(VChartSeries* series);

  // --- The pipeline -----------------------------------------------------------------
  // Draws the whole chart onto a canvas of width x height pixels; top,
  // bottom, left and right are the first plot margins (the outer border).
  void DrawChart(TCanvas* canvas, int height, int width, int top, int bottom, int left, int right);

  // --- Output (chart_output.cpp) ----------------------------------------------------
  void Paint() override;
  int Print();
  void Copy();
  TMetafile* GetChartAsMetafile();
  Graphics::TBitmap* GetChartAsBitmap();
  int SaveToFile(char* name, CHART_FILETYPE type);
  // Output (chart_output.cpp): the background rectangle of a surface, and the owner's
  // drawing over a finished chart.
  void DrawBackground(TCanvas* on, int left, int top, int right, int bottom);
  void DrawOverlay(TCanvas* on);

  // --- Scale and conversions (chart_scale.cpp) --------------------------------------
  void ChooseScale();
  void ChooseCalibration(double min, double max, bool log, int axisLength, ChartRange* range, double* majorStep,
                         double* firstMajor, double* minorStep, double* firstMinor);
  int UserXtoPixels(double x);
  int UserYtoPixels(double y);
  double PixelsXtoUser(int px);
  double PixelsYtoUser(int py);
  int UserWidthtoPixels(double w);
  int UserHeighttoPixels(double h);
  double PixelsWidthtoUser(int p);
  double PixelsHeighttoUser(int p);
  static double SafeLog10(double v);

  // --- Margins, titles and legend (chart_layout.cpp) --------------------------------
  void ChooseMargins();
  void DrawLegend(bool measureOnly);
  void DrawTitles();

  // --- Grid, box and axes (chart_axes.cpp) ------------------------------------------
  void DrawGrid();
  void DrawBox();
  void DrawAxes();

  // --- Series painters (chart_painters.cpp, chart_pies.cpp) -------------------------
  void SetSeriesPen(VChartSeries* series);
  void SetSeriesFill(VChartSeries* series);
  void DrawMarker(int x, int y, CH_MARKERTYPE type, unsigned long colour, unsigned long fillColour,
                  unsigned char fill);
  void DrawSeriesLine(VChartSeries* series);
  void DrawSeriesStair(VChartSeries* series);
  void DrawSeriesArea(VChartSeries* series);
  void DrawSeriesMarker(VChartSeries* series, CH_MARKERTYPE type);
  void DrawSeriesBar(VChartSeries* series, int index, int count);
  void DrawSeriesHorizBar(VChartSeries* series, int index, int count);
  void DrawSeriesStackedBar();
  void DrawSeriesHorizStackedBar();
  void DrawSeriesHiLo(VChartSeries* series);
  void DrawSeriesCandle(VChartSeries* series);
  void DrawSeriesPie();

  // --- Fonts ------------------------------------------------------------------------
  // Prepare the canvas's font, text colour and brush for one kind of text.
  void SetTitleFont();
  void SetNoteFont();
  void SetAxisFont();
  void SetLegendFont();

  // The number of series in the list.
  int SeriesCount() const;

  // --- Settings ---------------------------------------------------------------------
  int chartType = chart_line;
  int style = 0;
  int barWidth = 80;  // per cent of the category spacing that a group of bars takes
  bool xLogScale = false;
  bool yLogScale = false;
  bool yAltLogScale = false;
  bool monochrome = false;
  bool suspendUpdate = false;
  bool border = false;

  // Texts: malloc'd and owned, null when absent.
  char* title = nullptr;
  char* subtitle = nullptr;
  char* note = nullptr;
  char* xAxisLabel = nullptr;
  char* yAxisLabel = nullptr;
  char* yAltAxisLabel = nullptr;

  SeriesNode* seriesList = nullptr;

  AxisTicks xTicks;
  AxisTicks yTicks;
  AxisTicks yAltTicks;
  double xIntercept = NoIntercept;
  double yIntercept = NoIntercept;

  // --- The scale of the last drawing -----------------------------------------------
  ChartRange xRange;
  ChartRange yRange;
  ChartRange yAltRange;
  ChartCalib xCalib;
  ChartCalib yCalib;
  ChartCalib yAltCalib;
  double yAxisX = 0;
  double xAxisY = 0;
  double yAltAxisX = 0;
  bool yAxisShown = false;
  bool yAltAxisShown = false;
  bool altScaleActive = false;  // the y conversions use the alternative range

  // --- Geometry ---------------------------------------------------------------------
  int outerTop = 16;
  int outerBottom = 16;
  int outerLeft = 16;
  int outerRight = 16;
  int plotTop = 25;
  int plotBottom = 25;
  int plotLeft = 25;
  int plotRight = 25;
  TCanvas* canvas = nullptr;  // the surface of the drawing in progress; not owned
  int height = 100;
  int width = 100;
  int tickLength = 6;
  int minorTickLength = 3;
  int xLabelAngle = 0;
  int xLabelBand = 0;

  // --- Pens, colours and fonts ------------------------------------------------------
  int lineWidth = 1;
  int axisWidth = -1;  // -1: the line width
  int gridWidth = -1;
  TColor foreColour = 0;
  TColor backColour = 0xFFFFFF;  // -3: no background
  TColor titleColour = static_cast<TColor>(-2);
  TColor noteColour = static_cast<TColor>(-2);
  TColor axisColour = static_cast<TColor>(-2);
  TColor legendColour = static_cast<TColor>(-2);
  TColor gridColour = static_cast<TColor>(-2);
  TFont* baseFont = nullptr;  // owned, like the four below (null: the base font)
  TFont* titleFont = nullptr;
  TFont* noteFont = nullptr;
  TFont* axisFont = nullptr;
  TFont* legendFont = nullptr;
  double titleSizeFactor = 1.0 / 18;
  double noteSizeFactor = 1.0 / 32;
  double axisSizeFactor = 1.0 / 32;
  double legendSizeFactor = 1.0 / 28;
  int titlePlace = place_top;
  int notePlace = place_bottomright;
  int legendPlace = place_top;
  // The owning window object's drawing, drawn over every chart; not owned.
  QwiDraw* drawing = nullptr;

 private:
  // Text colour: the element's own, -2 meaning the fore colour; every text
  // in the fore colour in monochrome.
  TColor text_colour(TColor own) const;
  void prepare_font(TFont* own, int base_style, TColor colour, double factor, int least);
};

// A colour of a chart element: -2 (the default) means the fore colour.
inline bool is_default_colour(TColor c) { return c == static_cast<TColor>(-2); }
// The background colour that means "no background".
inline bool is_no_colour(TColor c) { return c == static_cast<TColor>(-3); }

}  // namespace kova
