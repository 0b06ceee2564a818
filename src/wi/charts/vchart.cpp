// The chart control: construction, the series list, the text fonts and the
// drawing pipeline that the other files of this folder fill in.
#include "wi/charts/vchart.h"

#include <cstdlib>

#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"
#include "widgets/controls/standard_pane.h"

namespace kova {

// Colours are 0x00BBGGRR, so the first series is blue and the second red. `AddSeries` uses entries
// 0 to 12 once and picks random colours after that.
const TColor default_colours[13] = {0x00FF0000, 0x000000FF, 0x00008000, 0x00000080, 0x00800080,
                                    0x0000FFFF, 0x00FFFF00, 0x00800000, 0x00808000, 0x0000FF00,
                                    0x00FF00FF, 0x00C0C0C0, 0x00008000};
// Holds each of the codes 1 to 14 once, so fourteen series in a row start with different markers.
const CH_MARKERTYPE default_markers[14] = {4, 7, 8, 9, 10, 1, 2, 3, 5, 6, 11, 12, 13, 14};
const TPenStyle default_linetypes[5] = {0, 2, 1, 3, 4};
// The length must stay a power of two: `AddSeries` takes the index with `n & 7`.
const TBrushStyle default_fill_patterns[8] = {4, 5, 6, 7, 2, 3, 1, 0};

namespace {

constexpr int kFontBold = 1;
constexpr int kFontItalic = 2;
constexpr TBrushStyle kBrushClear = 1;
constexpr TPenStyle kPenSolid = 0;
constexpr int kSmallestSide = 100;

// Pointers and counts are cleared together, so a second call does no harm and no count outlives
// its array.
void free_ticks(AxisTicks& t) {
  std::free(t.majorTicks);
  std::free(t.minorTicks);
  t.majorTicks = t.minorTicks = nullptr;
  t.majorTickCount = t.minorTickCount = 0;
}

// The strings are separate allocations and go first, while `labelCount` still tells how many there
// are.
void free_labels(AxisTicks& t) {
  for (int i = 0; i < t.labelCount; ++i) std::free(t.labels[i]);
  std::free(t.labels);
  t.labels = nullptr;
  t.labelCount = 0;
}

}  // namespace

VChart::VChart(TComponent* owner) : TCustomControl(StandardPaneInfo(kSmallestSide, kSmallestSide), owner) {
  Height = kSmallestSide;
  Width = kSmallestSide;
  MinHeight = kSmallestSide;
  MinWidth = kSmallestSide;
  baseFont = new TFont;
  baseFont->Color = 0;
  baseFont->Name = AnsiString("Arial");
  // Starts on the control's own surface; `DrawChart` points it at whatever it is asked to draw on.
  canvas = Canvas;
  height = Height;
  width = Width;
}

VChart::~VChart() {
  for (char** text : {&title, &subtitle, &note, &xAxisLabel, &yAxisLabel, &yAltAxisLabel}) {
    std::free(*text);
    *text = nullptr;
  }
  free_ticks(xTicks);
  free_ticks(yTicks);
  free_ticks(yAltTicks);
  // Nodes come from `malloc` and records from `new`, so they are released differently. `next` is
  // read before its node is freed. Series objects that handed over their records must not use them
  // after this.
  for (SeriesNode* n = seriesList; n;) {
    SeriesNode* next = n->next;
    delete n->series;
    std::free(n);
    n = next;
  }
  seriesList = nullptr;
  free_labels(xTicks);
  free_labels(yTicks);
  free_labels(yAltTicks);
  for (TFont** f : {&baseFont, &titleFont, &noteFont, &axisFont, &legendFont}) {
    delete *f;
    *f = nullptr;
  }
}

int VChart::SeriesCount() const {
  int n = 0;
  for (const SeriesNode* p = seriesList; p; p = p->next) ++n;
  return n;
}

void VChart::AddSeries(VChartSeries* series) {
  auto* node = static_cast<SeriesNode*>(std::malloc(sizeof(SeriesNode)));
  // The series is then left untouched and still belongs to the caller, who can tell only by
  // searching the list.
  if (!node) return;
  node->series = series;
  node->next = nullptr;
  int n = 0;
  // `tail` points at the link to fill, so an empty list needs no special case. `n` ends as the
  // number of series already there, which is the new one's place from 0.
  SeriesNode** tail = &seriesList;
  while (*tail) {
    tail = &(*tail)->next;
    ++n;
  }
  *tail = node;
  if (n <= 12) {
    series->colour = default_colours[n];
  } else {
    // One random byte per component, shifted into 0x00BBGGRR order.
    const TColor r = static_cast<TColor>(std::rand()) & 0xFF;
    const TColor g = static_cast<TColor>(std::rand()) & 0xFF;
    const TColor b = static_cast<TColor>(std::rand()) & 0xFF;
    series->colour = r | (g << 8) | (b << 16);
  }
  // The three tables repeat at different lengths. The fifteenth series has n = 14: marker entry 0
  // (4), line type entry 4 (4) and fill entry 6 (1).
  series->marker = default_markers[n % 14];
  series->lineType = default_linetypes[n % 5];
  series->fillPattern = default_fill_patterns[n & 7];
  series->markerSet = false;
  series->lineTypeSet = false;
  series->fillPatternSet = false;
}

// --- Fonts ---------------------------------------------------------------------------

TColor VChart::text_colour(TColor own) const {
  // Monochrome overrides even a colour set for the element.
  if (monochrome || is_default_colour(own)) return foreColour;
  return own;
}

// `base_style` applies only when the base font stands in; an element's own font keeps its own
// style. A `factor` of 0 keeps the font's height. Uses `canvas`, `height` and `width`, so these
// must already describe the surface being drawn.
void VChart::prepare_font(TFont* own, int base_style, TColor colour, double factor, int least) {
  TFont* f = canvas->Font;
  if (own) {
    f->Assign(own);
  } else {
    f->Assign(baseFont);
    if (base_style) f->Style = base_style;
  }
  f->Color = text_colour(colour);
  // A clear brush keeps text from painting a filled box behind its letters.
  canvas->Brush->Style = kBrushClear;
  if (factor != 0) {
    // Text scales with the shorter side inside the outer borders. At 800 by 600 with borders of 16
    // that is 568, and a title at 1/18 gets 31; at 100 by 100 it is 68, giving 3, which is raised
    // to 12.
    const int side = std::min(height - (outerTop + outerBottom), width - (outerLeft + outerRight));
    int h = static_cast<int>(factor * side);
    if (h < least) h = least;
    f->Height = h;
  }
}

void VChart::SetTitleFont() { prepare_font(titleFont, kFontBold, titleColour, titleSizeFactor, 12); }
void VChart::SetNoteFont() { prepare_font(noteFont, kFontItalic, noteColour, noteSizeFactor, 10); }
void VChart::SetAxisFont() { prepare_font(axisFont, 0, axisColour, axisSizeFactor, 10); }
void VChart::SetLegendFont() { prepare_font(legendFont, 0, legendColour, legendSizeFactor, 10); }

// --- The pipeline --------------------------------------------------------------------

namespace {

// A series without Y values is skipped, so the painters `DrawChart` calls one by one are not given
// a null array.
bool drawn(const VChartSeries* s) { return s->yValues && s->enabled && s->visible; }

}  // namespace

void VChart::DrawChart(TCanvas* on, int h, int w, int top, int bottom, int left, int right) {
  // The surface and its size are stored first because the later steps read them from the members.
  // They keep these values after the call.
  canvas = on;
  height = h;
  width = w;
  plotTop = top;
  plotBottom = bottom;
  plotLeft = left;
  plotRight = right;
  // Without series nothing is drawn, not even titles or axes.
  if (!seriesList) return;
  ChooseScale();
  ChooseMargins();
  DrawGrid();
  switch (chartType) {
    case chart_stackedbar: DrawSeriesStackedBar(); break;
    case chart_horizstackedbar: DrawSeriesHorizStackedBar(); break;
    case chart_pie: DrawSeriesPie(); break;
    default: {
      // Bars are counted beforehand since each painter call takes the total as well as its own
      // index. The test must match the cases below that use `bar++`: a mixed chart of a line and
      // two bars gives a count of 2 and indexes 0 and 1.
      int bars = 0;
      if (chartType == chart_bar || chartType == chart_horizbar || chartType == chart_mixed)
        for (SeriesNode* n = seriesList; n; n = n->next)
          if (drawn(n->series) && (chartType != chart_mixed || n->series->seriesType == chart_bar)) ++bars;
      int bar = 0;
      for (SeriesNode* n = seriesList; n; n = n->next) {
        VChartSeries* s = n->series;
        if (!drawn(s)) continue;
        // Switches the Y conversions to the alternative range for this series; it is reset after
        // the painter so the next steps start on the main scale.
        altScaleActive = s->useAltScale;
        const int kind = chartType == chart_mixed ? s->seriesType : chartType;
        switch (kind) {
          case chart_line:
            DrawSeriesLine(s);
            if (s->markerSet) DrawSeriesMarker(s, s->marker);
            break;
          case chart_scatter: DrawSeriesMarker(s, s->marker); break;
          case chart_bar: DrawSeriesBar(s, bar++, bars); break;
          case chart_stair:
            DrawSeriesStair(s);
            if (s->markerSet) DrawSeriesMarker(s, s->marker);
            break;
          case chart_area: DrawSeriesArea(s); break;
          case chart_hilo: DrawSeriesHiLo(s); break;
          case chart_candle: DrawSeriesCandle(s); break;
          case chart_horizbar: DrawSeriesHorizBar(s, bar++, bars); break;
          default: break;
        }
        altScaleActive = false;
      }
      break;
    }
  }
  // Box and axes come after the series and so lie over them, while the grid lies beneath.
  DrawBox();
  DrawAxes();
  DrawLegend(false);
  DrawTitles();
  // Hands the canvas back with a solid pen in the fore colour, whatever the last step used; the
  // pen's width is not reset.
  canvas->Pen->Color = foreColour;
  canvas->Pen->Style = kPenSolid;
}

}  // namespace kova
