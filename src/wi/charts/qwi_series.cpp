// The Series object (see the header).
#include "wi/charts/qwi_series.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "marshal/marshal.h"
#include "wi/charts/chart_series.h"
#include "wi/charts/qwi_chart.h"
#include "wi/charts/vchart.h"

namespace kova {

using namespace qwi;

namespace {

namespace pid {
constexpr int32_t enabled = 5;
constexpr int32_t visible = 6;
constexpr int32_t caption = 8;
constexpr int32_t colour = 14;
constexpr int32_t type = 173;
constexpr int32_t linewidth = 208;
// The ids from here to `fillpattern` run without gaps, and code relies on it: `set_own` treats 214
// to 220 as number lists, and `ValidForClass` admits 214 to 226 in one loop.
constexpr int32_t values = 214;
constexpr int32_t xvalues = 215;
constexpr int32_t yvalues = 216;
constexpr int32_t highvalues = 217;
constexpr int32_t lowvalues = 218;
constexpr int32_t openvalues = 219;
constexpr int32_t closevalues = 220;
constexpr int32_t marker = 221;
constexpr int32_t fillmarker = 222;
constexpr int32_t colormarker = 223;
constexpr int32_t usealtscale = 224;
constexpr int32_t linetype = 225;
constexpr int32_t fillpattern = 226;
constexpr int32_t hide = 272;
constexpr int32_t show = 280;
}  // namespace pid

// The longest type word read, without its terminator; the buffer in `set_own` is one byte larger.
constexpr uint32_t word_max = 99;
// These three codes stand where a colour could. `inherit` is refused as a first colour; any of
// them as a marker's second colour means "same as the first".
constexpr int32_t inherit = -1;
constexpr int32_t default_colour = -2;
constexpr int32_t not_given = -3;
// The three limits are inclusive. `last_marker` is also the length of `marker_points` and bounds
// the loop over it.
constexpr int32_t last_line_type = 4;
constexpr int32_t last_fill_pattern = 6;
constexpr int32_t last_marker = 14;

// Indexed by `seriesType`, so the order must stay that of `chart_line` (0) to `chart_candle` (6).
// Chart types from 7 up have no word here and cannot be given to a series.
constexpr const char* type_words[] = {"line", "scatter", "bar", "stair", "area", "hilo", "candle"};

// The marker shapes by their APL characters, codes 1 to 14.
constexpr char32_t marker_points[] = {U'+', U'×', U'*', U'○', U'⌽', U'⊖', U'∆',
                                      U'∇', U'⋄', U'⎕', U'↑', U'↓', U'←', U'→'};

// Gives 0 (no marker) for a null or a blank, the position plus one for a character in the table,
// and -1 for any other. `*` stands third in the table, so it gives 3. The table is in Unicode and
// the argument in the internal character set, hence the conversion before comparing.
int marker_code(uint8_t internal) {
  if (internal == 0 || internal == ch::blank) return 0;
  for (int i = 0; i < last_marker; ++i)
    if (unicode_to_internal(marker_points[i]) == internal) return i + 1;
  return -1;
}

// A character scalar: the element follows the type word, in a word of its own.
std::vector<uint8_t> character_scalar(uint8_t internal) {
  // A scalar has no shape words, so its element sits where the shape would begin; the other three
  // bytes of that word stay zero.
  constexpr size_t scalar_length = arr::shape + 4;
  std::vector<uint8_t> s(scalar_length, 0);
  wr32(s.data() + 4, static_cast<uint32_t>(scalar_length));
  s[arr::type] = ty::character;
  s[arr::shape] = internal;
  return s;
}

// The field changes only when the value was accepted; on an error code it keeps its old state.
int one_bool(const uint8_t* value, bool* field) {
  int32_t v = 0;
  if (const int rc = get_one_boolean(value, &v)) return rc;
  *field = v != 0;
  return 0;
}

// An empty integer matrix of shape 0 0, the result of Show and Hide.
std::vector<uint8_t> empty_result() { return ints_image({}, {0, 0}); }

}  // namespace

QwiSeries::QwiSeries(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  series = new VChartSeries;
  if (QwiChart* c = chart(); c && c->chart()) {
    // `AddSeries` reports nothing when it cannot allocate a node, so ownership is settled by
    // looking for the record in the chart's list. Found there, it is the chart's to delete;
    // otherwise this object must delete it.
    c->chart()->AddSeries(series);
    // A record the chart could not take stays with the object.
    owns_record_ = true;
    for (SeriesNode* n = c->chart()->seriesList; n; n = n->next)
      if (n->series == series) owns_record_ = false;
  } else {
    owns_record_ = true;
  }
}

// Under a chart the record stays in the chart's list and goes on being drawn.
QwiSeries::~QwiSeries() {
  // A record in a chart's list is deleted by `~VChart`; deleting it here as well would free it
  // twice and leave a dangling node.
  if (owns_record_) delete series;
}

QwiChart* QwiSeries::chart() const {
  QwiObj* p = parent();
  return p && p->class_id() == qcls::chart ? dynamic_cast<QwiChart*>(p) : nullptr;
}

// `always` is for changes to `enabled` or `visible`. After a series has been hidden the test below
// would skip the repaint, and the old drawing would stay on the screen.
void QwiSeries::refresh(bool always) {
  if (!always && !(series->enabled && series->visible)) return;
  if (QwiChart* c = chart()) c->Refresh();
}

void QwiSeries::ValidForClass(bool* props, bool* events) {
  QwiObj::ValidAtThisLevel(props, events);
  for (int32_t id : {pid::enabled, pid::visible, pid::caption, pid::colour, pid::type, pid::linewidth, pid::hide,
                     pid::show})
    props[id] = true;
  for (int32_t id = pid::values; id <= pid::fillpattern; ++id) props[id] = true;
}

// A chart control that went with its window took the record with it.
bool QwiSeries::record_gone() const {
  // A record this object owns cannot vanish. Otherwise `series` may point to freed memory once the
  // control is gone, so both property entry points ask this before touching it.
  if (owns_record_) return false;
  QwiChart* c = chart();
  return !c || !c->chart();
}

int QwiSeries::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  if (record_gone()) return QwiObj::GetProperty(id, result, space);
  bool handled = true;
  const int rc = get_own(id, result, space, &handled);
  return handled ? rc : QwiObj::GetProperty(id, result, space);
}

int QwiSeries::SetProperty(int32_t id, const uint8_t* value) {
  if (record_gone()) return QwiObj::SetProperty(id, value);
  bool handled = true;
  const int rc = set_own(id, value, &handled);
  if (!handled) return QwiObj::SetProperty(id, value);
  // Repaints after a successful change only. Enabling and showing force it, because the series may
  // now be out of the drawing.
  if (rc == 0) refresh(id == pid::enabled || id == pid::visible);
  return rc;
}

int QwiSeries::get_own(int32_t id, uint8_t* result, uint32_t space, bool* handled) {
  VChartSeries* s = series;
  switch (id) {
    case pid::enabled: return deliver(result, space, ints_image({s->enabled ? 1 : 0}, {}));
    case pid::visible: return deliver(result, space, ints_image({s->visible ? 1 : 0}, {}));
    case pid::caption: return return_translated_text(result, s->caption ? s->caption : "", space);
    case pid::colour: return deliver(result, space, ints_image({static_cast<int32_t>(s->colour)}, {}));
    case pid::type: {
      // `type_words` has no entry beyond candle, so the index is checked before the lookup.
      const bool known = s->seriesType >= 0 && s->seriesType <= chart_candle;
      return return_translated_text(result, known ? type_words[s->seriesType] : "unknown", space);
    }
    case pid::linewidth: return deliver(result, space, ints_image({s->lineWidth}, {}));
    // A two-row matrix, X above Y. Without X values the positions from 0 stand in: Y values 5 7 9
    // give 0 1 2 over 5 7 9. With them, the shorter list sets the number of columns.
    case pid::values: {
      const uint32_t n = static_cast<uint32_t>(s->xValues ? std::min(s->xCount, s->yCount) : s->yCount);
      // Each point takes two 8-byte numbers, with 20 bytes allowed besides. Three points need more
      // than 68 bytes of space, and this is checked before the vector is built.
      if (space <= 16 * n + 20) return qerr::ws_full;
      std::vector<double> v(size_t(n) * 2);
      for (uint32_t i = 0; i < n; ++i) {
        v[i] = s->xValues ? s->xValues[i] : double(i);
        v[n + i] = s->yValues[i];
      }
      return deliver(result, space, floats_image(v, {2, n}));
    }
    case pid::xvalues: return get_value_list(s->xValues, s->xCount, result, space);
    // Close values are the Y values under another name: both ids read, and in `set_own` replace,
    // the same array.
    case pid::yvalues:
    case pid::closevalues: return get_value_list(s->yValues, s->yCount, result, space);
    case pid::highvalues: return get_value_list(s->highValues, s->highCount, result, space);
    case pid::lowvalues: return get_value_list(s->lowValues, s->lowCount, result, space);
    case pid::openvalues: return get_value_list(s->openValues, s->openCount, result, space);
    case pid::marker:
      if (s->marker < 1 || s->marker > last_marker) return deliver(result, space, text_image(""));
      // Marker codes start at 1 and the table at 0, hence the subtraction. A character without an
      // internal code is delivered as 0.
      return deliver(result, space,
                     character_scalar(unicode_to_internal(marker_points[s->marker - 1]).value_or(0)));
    case pid::fillmarker: return deliver(result, space, ints_image({s->fillMarker ? 1 : 0}, {}));
    case pid::colormarker:
      return deliver(result, space,
                     ints_image({static_cast<int32_t>(s->markerColour), static_cast<int32_t>(s->markerFillColour)},
                                {2}));
    case pid::usealtscale: return deliver(result, space, ints_image({s->useAltScale ? 1 : 0}, {}));
    case pid::linetype: return deliver(result, space, ints_image({s->lineType}, {}));
    case pid::fillpattern: return deliver(result, space, ints_image({s->fillPattern}, {}));
    // Show and Hide are methods, yet they arrive through the get path, so this branch changes the
    // record and repaints although it is reading a property.
    case pid::show:
    case pid::hide:
      s->visible = id == pid::show;
      refresh(true);
      return deliver(result, space, empty_result());
    default: *handled = false; return 0;
  }
}

int QwiSeries::set_own(int32_t id, const uint8_t* given, bool* handled) {
  VChartSeries* s = series;
  // `value` may point into `keep`, which therefore has to live until the switch is done.
  std::vector<uint8_t> keep;
  const bool numeric = id >= pid::values && id <= pid::closevalues;
  const uint8_t* value = numeric ? simple_numbers(given, keep) : given;
  int32_t v = 0;
  switch (id) {
    case pid::enabled: return one_bool(value, &s->enabled);
    case pid::visible: return one_bool(value, &s->visible);
    case pid::fillmarker: return one_bool(value, &s->fillMarker);
    case pid::usealtscale: return one_bool(value, &s->useAltScale);
    case pid::caption: {
      char* kept = nullptr;
      // An empty value whose `sub_rank4` is 4 skips the conversion and leaves `kept` null, which
      // removes the caption. The old text is freed only after a conversion has succeeded, so an
      // error keeps it.
      if (!(sub_rank4(value) == 4 && sub_count(value) == 0))
        if (const int rc = keep_translated_text(value, &kept)) return rc;
      std::free(s->caption);
      s->caption = kept;
      return 0;
    }
    case pid::colour: {
      int32_t first = 0, second = 0;
      if (const int rc = get_colour_values(value, &first, &second)) return rc;
      // Only the first colour counts here; the second is read and ignored.
      if (first == inherit) return qerr::domain;
      s->colour = static_cast<TColor>(first);
      return 0;
    }
    // Case does not matter: "Bar" and "bar" both store 2. The reply "unknown" that `get_own` can
    // give is not accepted back.
    case pid::type: {
      char buf[word_max + 1];
      if (const int rc = get_translated_text(value, buf, word_max)) return rc;
      for (int i = 0; i <= chart_candle; ++i)
        if (strcasecmp(buf, type_words[i]) == 0) {
          s->seriesType = i;
          return 0;
        }
      return qerr::domain;
    }
    case pid::linewidth:
      if (const int rc = get_one_integer(value, &v)) return rc;
      if (v < 1) return qerr::domain;
      s->lineWidth = v;
      return 0;
    case pid::values: return s->SetXYDataFromArray(value);
    case pid::xvalues: return set_value_list(&s->xValues, &s->xCount, value);
    case pid::yvalues:
    case pid::closevalues: return set_value_list(&s->yValues, &s->yCount, value);
    case pid::highvalues: return set_value_list(&s->highValues, &s->highCount, value);
    case pid::lowvalues: return set_value_list(&s->lowValues, &s->lowCount, value);
    case pid::openvalues: return set_value_list(&s->openValues, &s->openCount, value);
    case pid::marker: {
      // Room for one character and a terminator. The zeros make an untouched buffer read as "no
      // marker", code 0.
      char buf[2] = {0, 0};
      if (const int rc = get_raw_text(value, buf, 1)) return rc;
      const int code = marker_code(static_cast<uint8_t>(buf[0]));
      if (code < 0) return qerr::domain;
      s->marker = code;
      // Makes `DrawChart` put markers on line and stair series too; scatter series get them
      // regardless.
      s->markerSet = true;
      return 0;
    }
    case pid::colormarker: {
      int32_t first = 0, second = 0;
      if (const int rc = get_colour_values(value, &first, &second)) return rc;
      if (first == inherit) return qerr::domain;
      // With no second colour of its own, the fill takes the outline's colour. A first colour of
      // 255 with a second of -3 stores 255 in both.
      if (second == inherit || second == default_colour || second == not_given) second = first;
      s->markerColour = static_cast<TColor>(first);
      s->markerFillColour = static_cast<TColor>(second);
      return 0;
    }
    case pid::linetype:
      if (const int rc = get_one_integer(value, &v)) return rc;
      if (v < 0 || v > last_line_type) return qerr::domain;
      s->lineType = v;
      // Tells a chosen line type from the default of the series's place, for which `AddSeries`
      // leaves the flag false.
      s->lineTypeSet = true;
      return 0;
    case pid::fillpattern:
      if (const int rc = get_one_integer(value, &v)) return rc;
      if (v < 0 || v > last_fill_pattern) return qerr::domain;
      s->fillPattern = v;
      s->fillPatternSet = true;
      return 0;
    default: *handled = false; return 0;
  }
}

namespace {
// The signature is the one the makers table calls; the last argument is not used.
QwiObj* make_series(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiSeries(task, name, parent);
}
}  // namespace

// The table is indexed by class id, so this replaces any maker already entered for Series.
void install_series_objects() { QwiSystem::makers[qcls::series] = make_series; }

}  // namespace kova
