// How the chart window turns its copy of an array into the chart's series: the layout it
// guesses, the keyword options of the chart system function, and the labelled nested
// matrix of a row or column of labels beside one of numbers.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/frame.h"
#include "core/primitives.h"
#include "core/values.h"
#include "ide/shell/app.h"
#include "ide/shell/shell.h"
#include "ide/tools/chart_window.h"
#include "marshal/marshal.h"
#include "marshal/variable_details.h"
#include "widgets/controls/font.h"
#include "wi/charts/vchart.h"

using namespace kova;

namespace {

constexpr int kDomain = 12, kNonce = 24, kNoMemory = 68;
constexpr int kKindMask = 0x7F, kVariableKind = 3;
constexpr size_t kLookupLength = 100;
constexpr uint32_t kOptionLength = 1023;
constexpr const char* kAPLFontName = "KOVA Mac Unicode";  // names with APL characters show
constexpr double kLegendSizeFactor = 0.05;
constexpr TColor kWhite = 0xFFFFFF, kSilver = 0xC0C0C0;

uint8_t TypeOf(const uint8_t* a) { return sub_type(a); }
uint32_t RankOf(const uint8_t* a) { return sub_rank4(a) / 4; }
uint32_t Dim(const uint8_t* a, uint32_t i) { return rd32(a + arr::shape + 4 * i); }

// Item i of a nested array, or null for an empty slot.
const uint8_t* Item(const uint8_t* a, uint64_t i) {
  return rd32(sub_data(a) + 4 * i) == 0 ? nullptr : sub_item(a, i);
}
bool IsText(const uint8_t* item) { return item && TypeOf(item) == ty::character; }

char* NewText(const char* text) {
  const size_t n = std::strlen(text);
  auto* p = static_cast<char*>(std::malloc(n + 1));
  if (p) std::memcpy(p, text, n + 1);
  return p;
}
// The old text is freed before the new one is copied, so `text` must not point into `field`
// itself. A null `text`, or a failed allocation, leaves the field null.
void SetText(char*& field, const char* text) {
  std::free(field);
  field = text ? NewText(text) : nullptr;
}

// Empties the chart: its series, its title, its x labels and x major ticks.
void EmptyChart(VChart& chart) {
  // `next` is read before the node is freed. The series goes by `delete` and its node by `free`,
  // so whatever links a node into this list must allocate the two the same way.
  for (SeriesNode* n = chart.seriesList; n;) {
    SeriesNode* next = n->next;
    delete n->series;
    std::free(n);
    n = next;
  }
  chart.seriesList = nullptr;
  SetText(chart.title, nullptr);
  AxisTicks& x = chart.xTicks;
  // The label strings go before the array that holds them. Pointers and counts are reset together,
  // so emptying an already empty chart does nothing.
  for (int i = 0; i < x.labelCount; ++i) std::free(x.labels[i]);
  std::free(x.labels);
  x.labels = nullptr;
  x.labelCount = 0;
  std::free(x.majorTicks);
  x.majorTicks = nullptr;
  x.majorTickCount = 0;
}

// A series of `n` y values read by `at(j)` (the element's index); null when memory
// runs out or an element cannot be read.
template <class At>
VChartSeries* MakeSeries(const uint8_t* array, int n, At at) {
  // `at` maps a point's place in the series to its row-major place in the array, which lets the
  // same loop read a row, a column or a single element. `yCount` is set only once all the values
  // have been read.
  auto* s = new (std::nothrow) VChartSeries;
  if (!s) return nullptr;
  // At least one element is asked for, because `malloc(0)` may return null and would then pass for
  // lack of memory.
  s->yValues = static_cast<double*>(std::malloc(sizeof(double) * (n > 0 ? n : 1)));
  if (!s->yValues) {
    delete s;
    return nullptr;
  }
  uint8_t failed = 0;
  for (int j = 0; j < n; ++j) s->yValues[j] = get_nth_float(at(j), array, &failed);
  if (failed) {
    delete s;
    return nullptr;
  }
  s->yCount = n;
  return s;
}

// `format` must take the name first and the index second: "%s[;%d]" with "M" and 2 gives "M[;2]".
// The 32 extra bytes leave room for the brackets and the number, and `snprintf` cuts whatever
// would still run over.
std::string Formatted(const char* format, const char* name, int index) {
  char text[TAPLChart::kSourceNameLength + 32];
  std::snprintf(text, sizeof text, format, name, index);
  return text;
}

std::string Lower(std::string s) {
  // The cast keeps characters above 127 from reaching `tolower` as negative numbers, for which its
  // behaviour is undefined.
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}
std::string WithoutTrailingBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// One option "name = value": false when it has no name followed by "=".
bool SplitOption(const char* text, std::string& name, std::string& value) {
  // Blanks around the "=" are dropped but those at the end stay in the value: " Type = bar " gives
  // "Type" and "bar ". A title thus keeps its text as typed, while the caller trims and lowers the
  // values it compares with words.
  const char* p = text;
  while (*p == ' ') ++p;
  const char* start = p;
  while (*p && *p != ' ' && *p != '=') ++p;
  name.assign(start, p);
  while (*p == ' ') ++p;
  if (*p != '=') return false;
  ++p;
  while (*p == ' ') ++p;
  value = p;
  return true;
}

struct type_word {
  const char* word;
  int type;
};
// The words must be in lower case, since the option's value is lowered before it is compared.
constexpr type_word kTypeWords[] = {{"line", chart_line},     {"scatter", chart_scatter}, {"area", chart_area},
                                    {"bar", chart_bar},       {"stair", chart_stair},     {"horizbar", chart_horizbar},
                                    {"pie", chart_pie}};

constexpr int32_t kGridBits = style_x_major_grid | style_y_major_grid;

// Whether a line of `n` elements from `first`, `step` apart, rises at every element,
// and whether, while it rises, every difference equals the first.
void ExamineLine(const uint8_t* array, uint32_t first, uint32_t step, uint32_t n, bool& increasing, bool& even) {
  // The values 1 2 4 give increasing but not even; 1 2 3 give both. Differences are compared
  // exactly, so 0.1 0.2 0.3 is not even in binary floating point. With two elements there is one
  // difference, and `even` stays true.
  uint8_t failed = 0;
  increasing = even = true;
  double before = get_nth_float(first, array, &failed);
  double difference = 0;
  for (uint32_t i = 1; i < n; ++i) {
    const double v = get_nth_float(first + i * step, array, &failed);
    // Written as a negation so that a NaN also ends the rise. `even` then means nothing, and the
    // caller looks at it only for lines that rise.
    if (!(v > before)) {
      increasing = false;
      return;
    }
    if (i == 1) difference = v - before;
    else if (v - before != difference) even = false;
    before = v;
  }
  if (failed) increasing = false;
}

}  // namespace

// Returns 0 or an error code; on an error the caller must destroy the window. The order matters:
// the guess comes first so that keywords can override it, the series are built from the settled
// layout, and the second keyword pass names series that exist only by then.
int TAPLChart::ChartArray(const uint8_t* data, const uint8_t* keywords, const char* name) {
  if (name) {
    std::strncpy(sourceName, name, kSourceNameLength);
    // `strncpy` writes no terminator when the name fills the whole length.
    sourceName[kSourceNameLength] = 0;
  }
  if (!can_chart_array(data)) return kDomain;
  try {
    chart = new VChart(this);
    chart->Parent = this;
    chart->Align = alClient;
    const uint32_t length = sub_length(data);
    // The window keeps its own copy because the menu commands rebuild the series from it long
    // after the caller's bytes may be gone.
    array = static_cast<uint8_t*>(std::malloc(length));
    if (!array) throw std::bad_alloc();
    std::memcpy(array, data, length);
    GuessWhatToChart();
    if (const int rc = HandleChartKeywords(keywords, false)) return rc;
    TransferDataToChart();
    if (const int rc = HandleChartKeywords(keywords, true)) return rc;
    for (TFont** font : {&chart->titleFont, &chart->legendFont}) {
      *font = new TFont;
      (*font)->Assign(chart->baseFont);
      (*font)->Name = AnsiString(kAPLFontName);
    }
    chart->legendSizeFactor = kLegendSizeFactor;
    // The window joins the shell only after every keyword has been accepted. The message sent next
    // composes the window title, which needs the chart title set by the first keyword pass.
    if (mShell) mShell->AddWindowToShell(this);
    AcceptMsg(int(ShellMessage::WorkspaceNameChanged), 0, nullptr);
    chart->backColour = kWhite;
    chart->gridColour = kSilver;
    chart->border = false;
    // The type is final here, whether guessed or given by a keyword, so the grid lines can follow
    // it: bars and pies go without.
    if (chart->chartType != chart_bar && chart->chartType != chart_horizbar && chart->chartType != chart_pie)
      chart->style |= kGridBits;
    Show();
    return 0;
  } catch (...) {
    // Any exception ends as the out-of-memory code. `chart` is set to null because the other
    // methods test it before use; the array copy is left to the destructor.
    delete chart;
    chart = nullptr;
    return kNoMemory;
  }
}

// A nonzero `symbol` is used directly and must be a variable; with 0 the value is looked up by
// name. Failures come back as codes, the same way as from ChartArray.
int TAPLChart::ChartSymbol(const char* name, symbol_ref symbol) {
  if (is_packaged_ws) return kNonce;
  if (!name || !name[0]) return kDomain;
  apl_task* task = Task();
  if (!task) return kDomain;
  const uint8_t* value = nullptr;
  std::vector<uint8_t> copy;
  try {
    array_ref entry = 0;
    if (symbol != 0) {
      if ((task->GetSymbolType(symbol) & kKindMask) != kVariableKind) return kDomain;
      entry = task->GetSymbolWSEntry(symbol);
    } else {
      // The lookup uses at most 100 characters and stops at the first blank: "SALES 3 4" looks up
      // "SALES". ChartArray still gets the whole name for titles and captions.
      std::string lookup(name, std::min(std::strlen(name), kLookupLength));
      if (const size_t blank = lookup.find(' '); blank != std::string::npos) lookup.resize(blank);
      entry = task->GetNameWSEntry(lookup.c_str());
    }
    value = entry ? task->ArrayBytes(entry) : nullptr;
    if (!value) return kDomain;
    // The task's bytes last until its next call; charting asks it for ⎕IO.
    copy.assign(value, value + sub_length(value));
  } catch (...) {
    return kNoMemory;
  }
  return ChartArray(copy.data(), nullptr, name);
}

// Chooses the starting layout; keywords and menu commands may change it later. A nested array
// settles only the chart type here, since SetupChartNest works out its orientation from its items.
void TAPLChart::GuessWhatToChart() {
  if (TypeOf(array) == ty::nested) {
    chart->chartType = chart_bar;
    return;
  }
  if (RankOf(array) == 1) {
    rows = 1;
    columns = int32_t(Dim(array, 0));
    seriesInRows = true;
    xSource = chart_x_implicit;
    return;
  }
  rows = int32_t(Dim(array, 0));
  columns = int32_t(Dim(array, 1));
  if (rows == 1) {
    seriesInRows = true;
    xSource = chart_x_implicit;
    return;
  }
  if (columns == 1) {
    seriesInRows = false;
    xSource = chart_x_implicit;
    return;
  }
  // The longer dimension becomes the points: 2 by 12 gives two row series, 12 by 2 two column
  // series. A square matrix is read by columns.
  seriesInRows = columns > rows;
  bool firstUp, firstEven, lastUp, lastEven;
  if (seriesInRows) {
    // Two points would always look evenly spaced, so with fewer than three the source of the x
    // values is left as it was.
    if (columns < 3) return;
    ExamineLine(array, 0, 1, columns, firstUp, firstEven);
    ExamineLine(array, uint32_t(rows - 1) * columns, 1, columns, lastUp, lastEven);
  } else {
    if (rows < 3) return;
    ExamineLine(array, 0, columns, rows, firstUp, firstEven);
    // The last column starts at element `columns - 1` and steps by a whole row: in a 5 by 3
    // matrix, elements 2, 5, 8, 11 and 14.
    ExamineLine(array, columns - 1, columns, rows, lastUp, lastEven);
  }
  // X values are expected to rise. If one outer line rises, it is taken; if neither does, the x
  // values are implicit. If both rise, an even first line wins, then an even last one, then the
  // first: 1 2 4 against 10 20 30 picks the last.
  if (!firstUp)
    xSource = lastUp ? chart_x_last : chart_x_implicit;
  else if (!lastUp || firstEven)
    xSource = chart_x_first;
  else
    xSource = lastEven ? chart_x_last : chart_x_first;
}

// Runs twice over the same options. The first pass applies everything but series names and rejects
// unknown words; the second only hands out the names, once the series exist. Accepts one simple
// text or a nested vector of texts; null means no options.
int TAPLChart::HandleChartKeywords(const uint8_t* keywords, bool secondPass) {
  if (!keywords) return 0;
  const uint8_t type = TypeOf(keywords);
  const bool one = type == ty::character && RankOf(keywords) <= 1;
  if (!one && !(type == ty::nested && RankOf(keywords) == 1)) return kDomain;
  const uint64_t count = one ? 1 : Dim(keywords, 0);
  SeriesNode* named = chart ? chart->seriesList : nullptr;
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* item = one ? keywords : Item(keywords, i);
    if (!item) return kDomain;
    char text[kOptionLength + 1];
    if (const int rc = get_translated_text(item, text, kOptionLength)) return rc;
    std::string name, value;
    if (!text[0] || !SplitOption(text, name, value)) return kDomain;
    name = Lower(name);
    if (name == "seriesname") {
      if (!secondPass) continue;
      // Each `seriesname` option names the next series in list order; names left over once the
      // list is exhausted are ignored.
      if (!named) continue;
      SetText(named->series->caption, value.c_str());
      named = named->next;
      continue;
    }
    if (secondPass) continue;
    if (name == "title") {
      std::strncpy(chartTitle, value.c_str(), kTitleLength);
      chartTitle[kTitleLength] = 0;
      continue;
    }
    const std::string word = Lower(WithoutTrailingBlanks(value));
    if (name == "type") {
      const type_word* found = nullptr;
      for (const type_word& t : kTypeWords)
        if (word == t.word) found = &t;
      if (!found) return kDomain;
      chart->chartType = found->type;
      if (found->type == chart_bar || found->type == chart_horizbar || found->type == chart_pie)
        chart->style &= ~kGridBits;
      else
        chart->style |= kGridBits;
      if (found->type == chart_pie) pieMode = true;
    } else if (name == "data") {
      if (word == "rows") seriesInRows = true;
      else if (word == "columns" || word == "cols") seriesInRows = false;
      else return kDomain;
    } else if (name == "x") {
      if (word == "first") xSource = chart_x_first;
      else if (word == "last") xSource = chart_x_last;
      else if (word == "implicit") xSource = chart_x_implicit;
      else return kDomain;
    } else {
      return kDomain;
    }
  }
  return 0;
}

// Rebuilds title, series and x labels from the array copy and the current layout fields, so a menu
// command needs only to change a field and call this again. Without a task, captions count from 1.
void TAPLChart::TransferDataToChart() {
  if (!chart || !array) return;
  EmptyChart(*chart);
  apl_task* task = Task();
  const int io = task ? task->GetQuadIO() : 1;
  const char* title = chartTitle[0] ? chartTitle : sourceName;
  if (TypeOf(array) == ty::nested) {
    SetText(chart->title, title);
    SetupChartNest();
    return;
  }
  // S is the number of lines, P the points in each, N the series left once the x line is taken
  // out. A 12 by 3 matrix read by columns with x first has S = 3, P = 12, N = 2, and captions
  // M[;2] and M[;3] when counting from 1.
  const int S = seriesInRows ? rows : columns, P = seriesInRows ? columns : rows;
  const int N = xSource != chart_x_implicit ? S - 1 : S;
  if (pieMode && xSource == chart_x_implicit) {
    SetText(chart->title, title);
    const char* format = RankOf(array) == 1 ? "%s[%d]" : seriesInRows ? "%s[%d;]" : "%s[;%d]";
    for (int j = 0; j < P; ++j) {
      // Each slice is a series of one value, so that it can carry its own caption; the captions
      // shown on the pie then replace the legend.
      VChartSeries* s = MakeSeries(array, 1, [&](int) { return uint32_t(j); });
      if (!s) break;
      SetText(s->caption, Formatted(format, sourceName, io + j).c_str());
      chart->AddSeries(s);
    }
    chart->legendPlace = place_none;
    chart->style |= style_pie_caption | style_pie_value;
    return;
  }
  // With several series the array's name is already in each caption, so it serves as title only
  // for a single one.
  if (chartTitle[0]) SetText(chart->title, chartTitle);
  else if (N <= 1) SetText(chart->title, sourceName);
  const int shift = xSource == chart_x_first ? 1 : 0;
  for (int k = 0; k < N; ++k) {
    VChartSeries* s = MakeSeries(array, P, [&](int j) {
      // `shift` steps over a leading x line. With 3 columns, k = 0, shift = 1 and j = 2, this
      // reads element 5 by rows and element 7 by columns.
      return seriesInRows ? uint32_t((k + shift) * columns + j) : uint32_t(j * columns + k + shift);
    });
    if (!s) return;
    if (N > 1) SetText(s->caption, Formatted(seriesInRows ? "%s[%d;]" : "%s[;%d]", sourceName, io + k + shift).c_str());
    if (xSource != chart_x_implicit) {
      s->xValues = static_cast<double*>(std::malloc(sizeof(double) * (P > 0 ? P : 1)));
      if (!s->xValues) {
        delete s;
        return;
      }
      uint8_t failed = 0;
      for (int j = 0; j < P; ++j) {
        uint32_t at;
        if (seriesInRows) at = xSource == chart_x_first ? uint32_t(j) : uint32_t((rows - 1) * columns + j);
        else at = xSource == chart_x_first ? uint32_t(j * columns) : uint32_t((j + 1) * columns - 1);
        s->xValues[j] = get_nth_float(at, array, &failed);
      }
      if (failed) {
        delete s;
        return;
      }
      s->xCount = P;
    }
    chart->AddSeries(s);
    s->fillMarker = true;
  }
}

int TAPLChart::SetupChartNest() {
  if (TypeOf(array) != ty::nested || RankOf(array) != 2) return kDomain;
  const uint32_t r = Dim(array, 0), c = Dim(array, 1);
  auto at = [&](uint32_t row, uint32_t column) { return Item(array, uint64_t(row) * c + column); };
  // The bounds are tested before the item is fetched, so an empty matrix reads nothing. An empty
  // slot counts as not text.
  const bool firstText = r > 0 && c > 0 && IsText(at(0, 0));
  const bool secondText = r > 0 && c > 1 && IsText(at(0, 1));
  bool inRows;
  uint32_t labels;  // the row or column of the labels
  // Two rows are read across when the first two items of the top row are alike: "Jan" "Feb" "Mar"
  // over numbers has its labels in row 0. A 2 by 2 matrix with "Jan" 5 over "Feb" 7 differs there,
  // so it is read down with its labels in column 0.
  if (r == 2 && c > 1 && firstText == secondText) {
    inRows = true;
    labels = firstText ? 0 : 1;
  } else if (c == 2) {
    inRows = false;
    labels = firstText ? 0 : 1;
  } else {
    return kDomain;
  }
  const uint32_t n = inRows ? c : r;
  auto label = [&](uint32_t i) { return inRows ? at(labels, i) : at(i, labels); };
  auto number = [&](uint32_t i) { return inRows ? at(1 - labels, i) : at(i, 1 - labels); };

  if (pieMode) {
    for (uint32_t i = 0; i < n; ++i) {
      double v = 0;
      uint32_t got = 0;
      if (!number(i) || get_n_floats(number(i), &v, 1, &got) != 0 || got != 1) break;
      auto* s = new (std::nothrow) VChartSeries;
      if (!s) break;
      s->yValues = static_cast<double*>(std::malloc(sizeof(double)));
      if (!s->yValues || !label(i) || keep_translated_text(label(i), &s->caption) != 0) {
        delete s;
        break;
      }
      s->yValues[0] = v;
      s->yCount = 1;
      chart->AddSeries(s);
    }
    chart->legendPlace = place_none;
    chart->style |= style_pie_caption | style_pie_value;
    return 0;
  }

  auto* s = new (std::nothrow) VChartSeries;
  if (!s) return 0;
  s->yValues = static_cast<double*>(std::malloc(sizeof(double) * (n ? n : 1)));
  auto** texts = static_cast<char**>(std::calloc(n ? n : 1, sizeof(char*)));
  auto* ticks = static_cast<double*>(std::malloc(sizeof(double) * (n ? n : 1)));
  // Frees the first `made` labels, both arrays and the unfinished series, then returns 0, leaving
  // the chart without a series. It may be used only until the arrays are handed to the chart.
  auto give_up = [&](uint32_t made) {
    for (uint32_t i = 0; i < made; ++i) std::free(texts[i]);
    std::free(texts);
    std::free(ticks);
    delete s;
    return 0;
  };
  if (!s->yValues || !texts || !ticks) return give_up(0);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t got = 0;
    if (!number(i) || get_n_floats(number(i), &s->yValues[i], 1, &got) != 0 || got != 1) return give_up(0);
  }
  for (uint32_t i = 0; i < n; ++i)
    if (!label(i) || keep_translated_text(label(i), &texts[i]) != 0) return give_up(i);
  // Tick i stands at x = i and takes label i.
  for (uint32_t i = 0; i < n; ++i) ticks[i] = i;
  s->yCount = int(n);
  // From here the chart owns both arrays, and EmptyChart releases them with `free`, so they must
  // come from `malloc` or `calloc`.
  chart->xTicks.labels = texts;
  chart->xTicks.labelCount = int(n);
  chart->xTicks.majorTicks = ticks;
  chart->xTicks.majorTickCount = int(n);
  chart->AddSeries(s);
  s->fillMarker = true;
  chart->legendPlace = place_top;
  return 0;
}
