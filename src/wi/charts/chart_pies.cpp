// Pie charts: one pie for each value position, one slice for each series, laid
// out in a grid of equal cells over the plot area, with labels on both sides
// of each pie joined to their slices by leader lines, a frame round each cell
// and the pie's name below it.
#include "wi/charts/chart_pies.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wi/charts/vchart.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/font.h"

namespace kova {

namespace {

constexpr TPenStyle kPenSolid = 0;
constexpr TPenStyle kPenClear = 5;
constexpr TBrushStyle kBrushSolid = 0;
constexpr TBrushStyle kBrushClear = 1;
constexpr double kDegrees = 3.14159265358979323846 / 180;
constexpr size_t kLabelRoom = 100;  // a label's text with its terminator
constexpr size_t kCaptionRoom = 99;
// An 89-character label gains a space and leaves 10 bytes, so the number that follows may be cut
// short but stays inside the buffer.
constexpr size_t kRoomForMore = 89;  // a label this long takes no value or percentage
constexpr int kLeastLabelSize = 7;

// The same test gates the pie count, the label widths and the slices, so a hidden series takes up
// neither room nor angle.
bool in_pies(const VChartSeries* s) { return s->yValues && s->enabled && s->visible; }

// Series s's value of pie i, when it has one (a value that is not a finite number is
// left out like a missing one).
bool pie_value(const VChartSeries* s, int i, double* v) {
  if (!in_pies(s) || i >= s->yCount || !std::isfinite(s->yValues[i])) return false;
  *v = s->yValues[i];
  return true;
}

// The text of one slice's label: caption, value and percentage as the style asks.
void label_text(char* text, int style, const VChartSeries* s, double value, double total) {
  // The caller passes a total other than 0, since the percentage divides by it; 1 of 3 gives
  // "33.3%".
  text[0] = 0;
  if ((style & style_pie_caption) && s->caption) {
    std::strncpy(text, s->caption, kCaptionRoom);
    // strncpy writes no terminator when the caption fills the whole count.
    text[kCaptionRoom] = 0;
  }
  auto append = [text](const char* format, double v) {
    size_t used = std::strlen(text);
    if (used > kRoomForMore) return;
    if (used) text[used++] = ' ';
    std::snprintf(text + used, kLabelRoom - used, format, v);
  };
  if (style & style_pie_value) append("%g", value);
  if (style & style_pie_percent) append("%2.1f%%", 100 * value / total);
}

// One step of a font's size towards 0.
void shrink(TFont* font) {
  // Works for either sign, 9 becoming 8 and -9 becoming -8; the callers stop at kLeastLabelSize,
  // so the size does not reach 0.
  const int size = font->Size;
  font->Size = size > 0 ? size - 1 : size + 1;
}

}  // namespace

// Relies on labels arriving in slice order, clockwise from the top: downwards on the right,
// upwards on the left. Labels 0 to k-1 must already be placed, as only the neighbour is compared
// first and a shift then runs back through the list until it meets a wide enough gap.
void place_pie_label(PieLabelSlot* list, int k, double y, int top, int bottom, int h, bool right) {
  y = y > bottom ? bottom : std::max(y, static_cast<double>(top));
  list[k].labelY = static_cast<int>(y);
  if (k < 1) return;
  auto L = [list](int j) -> int& { return list[j].labelY; };
  const int p = L(k - 1);
  if (right) {
    if (y >= p + h) return;
    // Below the pie's centre the new label gives way. With h 10, bottom 40, the previous label at
    // 35 and y 38, 45 would be too low, so the new one takes 40 and the previous one moves up to
    // 30.
    if (p > 0) {
      L(k) = p + h;
      if (p + h > bottom) {
        L(k) = bottom;
        for (int j = k - 1; j >= 0 && L(j) + h > L(j + 1); --j) L(j) = L(j + 1) - h;
      }
      return;
    }
    // In the upper half the previous label gives way instead, but no higher than lim, which keeps
    // k-1 lines free above it. With h 10, top -49, k 1, the previous label at -30 and y -25, it
    // moves to -35 and the new one keeps -25.
    const int lim = top + h * (k - 1);
    if (p <= lim) {
      L(k) = p + h;
      return;
    }
    L(k - 1) = static_cast<int>(std::max(y - h, static_cast<double>(lim)));
    for (int j = k - 2; j >= 0 && L(j) + h > L(j + 1); --j) L(j) = L(j + 1) - h;
    L(k) = L(k - 1) + h;
    return;
  }
  // The left side mirrors the right: signs and limits swap, and the upper half is where the new
  // label gives way.
  if (y <= p - h) return;
  if (p < 0) {
    L(k) = p - h;
    if (p - h < top) {
      L(k) = top;
      for (int j = k - 1; j >= 0 && L(j + 1) > L(j) - h; --j) L(j) = L(j + 1) + h;
    }
    return;
  }
  const int lim = bottom - h * (k - 1);
  if (p >= lim) {
    L(k) = p - h;
    return;
  }
  L(k - 1) = static_cast<int>(std::min(y + h, static_cast<double>(lim)));
  for (int j = k - 2; j >= 0 && L(j + 1) > L(j) - h; --j) L(j) = L(j + 1) + h;
  L(k) = L(k - 1) - h;
}

void VChart::DrawSeriesPie() {
  // The number of pies.
  int pies = 0;
  for (SeriesNode* p = seriesList; p; p = p->next)
    if (in_pies(p->series)) pies = std::max(pies, p->series->yCount);
  if (pies == 0) return;

  // The room the labels want beside a pie, and the name band below it.
  const bool labelled = (style & (style_pie_caption | style_pie_percent | style_pie_value)) != 0;
  // The font has to be set before any TextWidth call, as the widths decide the radius.
  SetLegendFont();
  int labelW = 0;
  if (labelled) {
    for (SeriesNode* p = seriesList; p; p = p->next) {
      VChartSeries* s = p->series;
      if (!in_pies(s)) continue;
      int w = 2 * tickLength;
      if (style & style_pie_value) {
        int widest = 0;
        for (int i = 0; i < s->yCount; ++i) {
          char text[64];
          std::snprintf(text, sizeof text, " %g", s->yValues[i]);
          widest = std::max(widest, canvas->TextWidth(text));
        }
        w += widest;
      }
      if ((style & style_pie_caption) && s->caption) w += canvas->TextWidth(s->caption);
      if (style & style_pie_percent) w += canvas->TextWidth("100%");
      labelW = std::max(labelW, w);
    }
  }
  int band = 0;
  if (xTicks.labels) {
    SetAxisFont();
    band = canvas->TextHeight("MyMy") + 2;
  }
  const int plotW = width - (plotLeft + plotRight);
  const int plotH = height - (plotTop + plotBottom) - 1;

  // The grid that gives the largest pies; of equal radii the one of fewer rows.
  double R = 0;
  int cellW = 0, cellH = 0, cols = 0;
  for (int rows = 1; rows <= pies; ++rows) {
    // Columns are rounded up: 5 pies in 2 rows need 3.
    const int q = (pies + rows - 1) / rows;
    const double cw = static_cast<double>(plotW) / q, ch = static_cast<double>(plotH) / rows;
    if (!(cw > 5 && ch > 5)) continue;
    double r = 0.45 * std::min(cw, ch - band);
    // When half a cell cannot hold radius and label, the pie shrinks to what the label leaves, but
    // not below 35% of its size. With cw 200 and r 90, a labelW of 40 gives 60, while 80 gives
    // 31.5 and leaves the label to shrink its font.
    if (cw / 2 < labelW + r) r = std::max(0.35 * r, cw / 2 - labelW);
    if (r > R) {
      R = r;
      cellW = static_cast<int>(cw);
      cellH = static_cast<int>(ch);
      cols = q;
    }
  }
  // R stays 0 when no grid has cells over 5 pixels each way with height left above the name band.
  if (R <= 0) return;

  int labelH = 0, lines = 0;
  PieLabelSlot* lists[2] = {nullptr, nullptr};  // left, right
  if (labelled) {
    SetLegendFont();
    labelH = canvas->TextHeight("MyMy");
    // The number of labels one side of a pie can stack, and so the length of each list.
    lines = labelH > 0 ? (cellH - band) / labelH : 0;
    if (lines <= 0) return;
    lists[0] = static_cast<PieLabelSlot*>(std::calloc(static_cast<size_t>(lines), sizeof(PieLabelSlot)));
    lists[1] = static_cast<PieLabelSlot*>(std::calloc(static_cast<size_t>(lines), sizeof(PieLabelSlot)));
    if (!lists[0] || !lists[1]) {
      std::free(lists[0]);
      std::free(lists[1]);
      return;
    }
  }
  int offered[2] = {0, 0};

  // A pie count above 0 means the list has at least one node.
  const SeriesNode* lastNode = seriesList;
  while (lastNode->next) lastNode = lastNode->next;
  TCanvas* c = canvas;
  auto px = [](double v) { return static_cast<int>(v); };

  int cellLeft = plotLeft, rowTop = plotTop, column = 0;
  for (int i = 0; i < pies; ++i) {
    const int h2 = (cellH - band) / 2;
    const int cx = cellLeft + cellW / 2, cy = rowTop + h2;
    // Limits for a label's top edge, relative to cy; bottom also leaves room for the text itself.
    // With h2 50 and labelH 12 they are -49 and 37.
    const int top = 1 - h2, bottom = h2 - labelH - 1;

    if (style & style_box) {
      c->Pen->Color = monochrome || is_default_colour(axisColour) ? foreColour : axisColour;
      c->Pen->Style = kPenSolid;
      c->Pen->Width = axisWidth == -1 ? lineWidth : axisWidth;
      // The frame takes in the name band: with cellH 120 and band 20, cy is 50 below the row's top
      // and b another 70.
      const int l = cx - cellW / 2, r = cx + cellW / 2, t = cy - h2, b = cy + (band + cellH) / 2;
      c->MoveTo(l, t);
      c->LineTo(r, t);
      c->LineTo(r, b);
      c->LineTo(l, b);
      c->LineTo(l, t);
    }
    int nameY = px(std::min(static_cast<double>(h2), band + R));

    // Negative values are left out of the total as they get no slice; a total of 0 still leaves
    // the frame and the name.
    double total = 0, v;
    for (SeriesNode* p = seriesList; p; p = p->next)
      if (pie_value(p->series, i, &v) && v >= 0) total += v;

    if (total != 0) {
      // The lists are shared by all pies, so the previous pie's labels are cleared first.
      for (PieLabelSlot* list : lists)
        if (list) std::memset(list, 0, sizeof(PieLabelSlot) * static_cast<size_t>(lines));
      offered[0] = offered[1] = 0;
      double a0 = 0;
      for (SeriesNode* p = seriesList; p; p = p->next) {
        VChartSeries* s = p->series;
        if (!pie_value(s, i, &v) || !(v > 0)) continue;
        SetSeriesFill(s);
        double a1 = a0 + v * 360 / total;
        // Ends the last series' slice exactly at 360, so rounding in the summed angles leaves no
        // gap.
        if (a1 > 360 || p == lastNode) a1 = 360;
        // A value tiny beside the total may not move the angle at all.
        if (a1 == a0) continue;
        if (a0 == 0 && a1 == 360) {
          c->Ellipse(px(cx - R), px(cy - R), px(cx + R), px(cy + R));
        } else {
          const TPenStyle kept = c->Pen->Style;
          c->Pen->Style = kPenClear;
          // Angles run clockwise from twelve o'clock, hence sin for x and -cos for y. Pie sweeps
          // counterclockwise from its first radial to its second, so the end angle a1 goes first.
          c->Pie(px(cx - R), px(cy - R), px(cx + R), px(cy + R), px(cx + R * std::sin(a1 * kDegrees)),
                 px(cy - R * std::cos(a1 * kDegrees)), px(cx + R * std::sin(a0 * kDegrees)),
                 px(cy - R * std::cos(a0 * kDegrees)));
          c->Pen->Style = kept;
        }
        if (labelled) {
          const double m = (a0 + a1) / 2;
          const int side = m <= 180 ? 1 : 0;
          // Counts slices beyond the list's room too; those are drawn without a label, and the
          // drawing loop caps the count at lines.
          const int k = offered[side]++;
          if (k < lines) {
            PieLabelSlot& slot = lists[side][k];
            slot.series = s;
            slot.dx = px(R * std::sin(m * kDegrees));
            slot.dy = px(-R * std::cos(m * kDegrees));
            // Centres the text on the arc's middle, tickLength outside the circle: R 80,
            // tickLength 10, labelH 12 and m 60 give -51.
            const double y = -(tickLength + R) * std::cos(m * kDegrees) - labelH / 2;
            place_pie_label(lists[side], k, y, top, bottom, labelH, side == 1);
          }
        }
        a0 = a1;
      }

      // Labels wait until every slice is placed, because a later one can still move those before
      // it.
      for (int side = 0; labelled && side < 2; ++side) {
        const bool right = side == 1;
        for (int k = 0; k < std::min(offered[side], lines); ++k) {
          const PieLabelSlot& slot = lists[side][k];
          if (!slot.series) continue;
          // Set anew for each label, since the loops below may have shrunk the font for the one
          // before.
          SetLegendFont();
          char text[kLabelRoom];
          label_text(text, style, slot.series, slot.series->yValues[i], total);
          if (!text[0]) continue;
          TFont* font = c->Font;
          c->Pen->Color = font->Color;
          c->Brush->Style = kBrushClear;
          int w = c->TextWidth(text), h = c->TextHeight(text);
          c->MoveTo(cx + slot.dx, cy + slot.dy);
          const int t = h / 2 + slot.labelY;
          // Half the circle's width at the label's height, so the leader ends outside the pie: R
          // 50 and t 30 give 40.
          const int onCircle = std::abs(t) < R ? px(std::sqrt(R * R - static_cast<double>(t) * t)) : 0;
          int ex;
          if (right) {
            ex = std::max(std::abs(t) < R ? onCircle : slot.dx, slot.dx) + tickLength;
            while (w + ex + tickLength / 2 > cellW / 2 && std::abs(static_cast<int>(font->Size)) > kLeastLabelSize) {
              shrink(font);
              w = c->TextWidth(text);
              h = c->TextHeight(text);
            }
            c->LineTo(cx + ex, cy + slot.labelY + h / 2);
            ex += tickLength / 2;
            c->TextOut(cx + ex, cy + slot.labelY, AnsiString(text));
          } else {
            ex = std::min(std::abs(t) < R ? -onCircle : slot.dx, slot.dx) - tickLength;
            while (ex - (tickLength / 2 + w) < -(cellW / 2) &&
                   std::abs(static_cast<int>(font->Size)) > kLeastLabelSize) {
              shrink(font);
              w = c->TextWidth(text);
              h = c->TextHeight(text);
            }
            c->LineTo(cx + ex, cy + slot.labelY + h / 2);
            ex -= tickLength / 2;
            // The text ends at ex, so its width, measured after any shrinking, is taken off.
            c->TextOut(cx + ex - w, cy + slot.labelY, AnsiString(text));
          }
          // Pushes the pie's name below the lowest label.
          nameY = std::max(nameY, h + slot.labelY);
        }
      }
    }

    if (xTicks.labels && i < xTicks.labelCount && xTicks.labels[i]) {
      SetAxisFont();
      c->Brush->Color = backColour;
      const int w = c->TextWidth(xTicks.labels[i]);
      c->TextOut(cx - w / 2, cy + nameY, AnsiString(xTicks.labels[i]));
    }

    // The next cell; a short last row shares the whole width, unless it
    // lacks just one pie of a full row.
    if (++column < cols) {
      cellLeft += cellW;
    } else {
      const int left = pies - i - 1;
      // With 7 pies in 3 columns, one is left after i = 5, and 5 + 3 > 7 gives it the whole plotW.
      // With 5 pies in 3 columns, two are left after i = 2, and 2 + 3 > 5 fails, so the width
      // stays. R does not change either way.
      if (i + cols > pies && left >= 1) cellW = plotW / left;
      cellLeft = plotLeft;
      rowTop += cellH;
      column = 0;
    }
  }

  c->Brush->Color = backColour;
  c->Brush->Style = kBrushSolid;
  // Both are null when the style asks for no labels, which free accepts.
  std::free(lists[0]);
  std::free(lists[1]);
}

}  // namespace kova
