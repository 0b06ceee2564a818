// Row sort and string comparison.
//
// Rows are compared whole, byte by byte, so two rows that compare equal are
// the same bytes: any correct sort leaves the same matrix. The rows are
// sorted through an index (an introsort of row numbers) and then laid out
// again in order, which keeps the sort O(n log n) for long name lists.
#include "sysfn/sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kova {

void shell_sort(uint32_t rows, uint32_t width, uint8_t* data, ws*) {
  if (rows < 2 || width > sort_row_limit || width == 0) return;
  std::vector<uint32_t> order(rows);
  for (uint32_t i = 0; i < rows; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [data, width](uint32_t a, uint32_t b) {
    return std::memcmp(data + size_t{a} * width, data + size_t{b} * width, width) < 0;
  });
  std::vector<uint8_t> sorted(size_t{rows} * width);
  for (uint32_t i = 0; i < rows; ++i) std::memcpy(sorted.data() + size_t{i} * width, data + size_t{order[i]} * width, width);
  std::memcpy(data, sorted.data(), sorted.size());
}

int compare_strings(uint16_t length, const uint8_t* a, const uint8_t* b, uint8_t* greater) {
  const int c = length ? std::memcmp(a, b, length) : 0;
  if (greater) *greater = c > 0;
  return c >= 0 ? 1 : 0;
}

}  // namespace kova
