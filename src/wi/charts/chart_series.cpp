// A chart's series: its values from an APL numeric array, and their ranges.
#include "wi/charts/chart_series.h"

#include <cstdlib>

#include "core/byte_order.h"
#include "core/frame.h"
#include "core/primitives.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

// Loads a series' x and y lists from an APL array and works out the ranges of the lists it holds.
// The loader fills fresh buffers and swaps them in after the elements have been read, so a failure
// leaves the old lists in place. The range methods start from an inverted pair, largest as
// minimum, and fold the lists into it; an absent list answers 28.
constexpr double kLargest = 1.797693134e308;
// The answer of a range of a list that is absent (VALUE ERROR).
constexpr int kNoValues = 28;

// A NaN fails both comparisons and so leaves the range as it was.
void fold(const double* values, int count, double* min, double* max) {
  for (int i = 0; i < count; ++i) {
    if (values[i] < *min) *min = values[i];
    if (values[i] > *max) *max = values[i];
  }
}

}  // namespace

VChartSeries::VChartSeries() = default;

VChartSeries::~VChartSeries() {
  for (double* list : {xValues, yValues, openValues, highValues, lowValues}) std::free(list);
  std::free(caption);
}

int VChartSeries::SetXYDataFromArray(const uint8_t* array) {
  const uint8_t type = sub_type(array);
  if (type != ty::boolean && type != ty::integer && type != ty::floating) return mcode::domain;
  const uint32_t rank = sub_rank4(array) / 4;
  auto axis = [&](uint32_t k) { return rd32(array + arr::shape + 4 * k); };
  enum class layout { y_only, rows, columns } how = layout::y_only;
  uint32_t n = 1;
  switch (rank) {
    case 0: break;
    case 1: n = axis(0); break;
    case 2: {
      const uint32_t r = axis(0), k = axis(1);
      // One row is tested before the columns, so a 1 by 2 matrix gives two y values, not one x and
      // y pair.
      if (r == 1) {
        n = k;
      } else if (r == 2) {
        n = k;
        how = layout::rows;
      } else {
        if (k != 1 && k != 2) return mcode::rank;
        n = r;
        if (k == 2) how = layout::columns;
      }
      break;
    }
    default: return mcode::domain;
  }
  // One byte at least, so that an empty list is present, not absent.
  auto* y = static_cast<double*>(std::malloc(sizeof(double) * (n ? n : 1)));
  double* x = nullptr;
  if (how != layout::y_only) x = static_cast<double*>(std::malloc(sizeof(double) * (n ? n : 1)));
  if (!y || (how != layout::y_only && !x)) {
    std::free(y);
    std::free(x);
    return mcode::no_memory;
  }
  uint8_t failed = 0;
  for (uint32_t i = 0; i < n; ++i) {
    switch (how) {
      case layout::y_only: y[i] = get_nth_float(i, array, &failed); break;
      case layout::rows:
        x[i] = get_nth_float(i, array, &failed);
        // Elements run row after row, so y follows the whole of x: with n = 3, x takes elements 0
        // to 2 and y takes 3 to 5.
        y[i] = get_nth_float(n + i, array, &failed);
        break;
      case layout::columns:
        // The two columns interleave: row 1 has its x in element 2 and its y in element 3.
        x[i] = get_nth_float(2 * i, array, &failed);
        y[i] = get_nth_float(2 * i + 1, array, &failed);
        break;
    }
  }
  if (failed) {
    std::free(y);
    std::free(x);
    return mcode::no_memory;
  }
  std::free(yValues);
  yValues = y;
  yCount = static_cast<int>(n);
  std::free(xValues);
  // For a y-only array x is null here, so the former x values go too.
  xValues = x;
  xCount = x ? static_cast<int>(n) : 0;
  return mcode::ok;
}

int VChartSeries::GetXRange(double* min, double* max) const {
  *min = *max = 0;
  if (!xValues) return kNoValues;
  *min = kLargest;
  *max = -kLargest;
  fold(xValues, xCount, min, max);
  return mcode::ok;
}

int VChartSeries::GetYRange(double* min, double* max) const {
  *min = *max = 0;
  if (!yValues) return kNoValues;
  *min = kLargest;
  *max = -kLargest;
  fold(yValues, yCount, min, max);
  // The count is capped at yCount, so values past the last y do not widen the range.
  if (openValues) fold(openValues, std::min(openCount, yCount), min, max);
  if (highValues) fold(highValues, std::min(highCount, yCount), min, max);
  if (lowValues) fold(lowValues, std::min(lowCount, yCount), min, max);
  return mcode::ok;
}

}  // namespace kova
