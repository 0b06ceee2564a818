// Routines of the output line being built (out_line, out_col).
#include <gtest/gtest.h>

#include "core/supervisor.h"
#include "format/session_output.h"
#include "host/charset_codes.h"
#include "ws_fixture.h"

namespace kova::test {
namespace {

using OutputLine = ws_fixture;

TEST_F(OutputLine, ShiftingRightPutsABlankInFront) {
  const uint8_t text[] = {ch::capital_a, ch::capital_a + 1, ch::capital_a + 2};
  std::memcpy(w->out_line, text, 3);
  w->out_col = 3;
  exnshf(w);
  EXPECT_EQ(w->out_col, 4);
  const uint8_t shifted[] = {ch::blank, ch::capital_a, ch::capital_a + 1, ch::capital_a + 2};
  EXPECT_EQ(std::memcmp(w->out_line, shifted, 4), 0);
  // An empty line becomes one blank; a full line keeps its length and
  // loses its last character, never writing past the buffer.
  w->out_col = 0;
  exnshf(w);
  EXPECT_EQ(w->out_col, 1);
  EXPECT_EQ(w->out_line[0], ch::blank);
  constexpr uint16_t full = sizeof w->out_line;
  for (uint16_t i = 0; i < full; ++i) w->out_line[i] = static_cast<uint8_t>(i);
  const uint32_t after = rd32(&w->wsid_aux);
  w->out_col = full;
  exnshf(w);
  EXPECT_EQ(w->out_col, full);
  EXPECT_EQ(w->out_line[1], 0);
  EXPECT_EQ(w->out_line[full - 1], full - 2);
  EXPECT_EQ(rd32(&w->wsid_aux), after);
}

}  // namespace
}  // namespace kova::test
