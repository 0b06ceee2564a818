// The primitive flag table and the handler-id tables, entry by entry.
#include <gtest/gtest.h>

#include <set>

#include "eval/apply.h"

namespace kova {
namespace {

// code, _opflg, monadic id, dyadic id; 0 = the form is scalar, ~0 = no such form.
constexpr uint32_t none = ~0u;
struct row {
  uint32_t code, flags, monadic, dyadic;
};
const row primitives[] = {
    {7, 0x360, 0x0B1B, 0x0B1E},      {9, 0x360, 0x0B1C, 0x0B1F},      {11, 0x360, 0x0B1A, 0x0B1D},
    {12, 0x200040, none, 0x0B00},    {14, 0x90347, none, 0},          {15, 0x90347, none, 0},
    {16, 0x68, 0x1309, 0x130E},      {17, 0x68, 0x1308, 0x130F},      {18, 0x180260, 0x0F13, 0x130C},
    {19, 0x180260, 0x1307, 0x130D},  {20, 0x188260, 0x0F13, 0x130C},  {21, 0x10371, 0, 0},
    {22, 0x368, 0x1200, 0x1200},     {24, 0x20, 0x1011, none},        {25, 0x100060, 0x0C04, 0x0C05},
    {26, 0x188240, none, 0x1005},    {27, 0x188240, none, 0x1004},    {30, 0x10369, 0, 0},
    {31, 0x370, 0x0A01, 0x0A02},     {32, 0x100E9, 0, 0},             {35, 0x90345, none, 0},
    {36, 0x90345, none, 0},          {37, 0x3B0045, none, 0},         {38, 0x90345, none, 0},
    {40, 0x92347, none, 0},          {41, 0x92347, none, 0},          {42, 0x3B0045, none, 0},
    {43, 0x10371, 0, 0},             {44, 0x380060, 0x1017, 0x101C},  {45, 0x12369, 0, 0},
    {47, 0x180240, none, 0x1004},    {61, 0x123E9, 0, 0},             {63, 0x180240, none, 0x1005},
    {65, 0x40, none, 0x0C01},        {66, 0x348, none, 0x0F00},       {68, 0x123E9, 0, 0},
    {69, 0x380064, 0x1012, 0x101E},  {73, 0x380068, 0x1015, 0x101A},  {77, 0x10369, 0, 0},
    {78, 0x348, none, 0x0F01},       {79, 0x10371, 0, 0},             {80, 0x10369, 0, 0},
    {81, 0x3E9, 0, 0x101D},          {82, 0x180260, 0x1016, 0x101B},  {83, 0x123E9, 0, 0},
    {84, 0x380067, 0, 0x1013},       {85, 0x180240, none, 0x1300},    {88, 0x180260, 0x1305, 0x130A},
    {89, 0x180260, 0x1306, 0x130B},  {90, 0x1802E0, 0x1018, 0x101F},  {94, 0x90345, none, 0},
    {95, 0x10369, 0, 0},             {103, 0x3000E0, 0x1019, 0x1020}, {105, 0x3800C4, none, 0x1021},
    {111, 0x180040, none, 0x0E04},   {125, 0x388060, 0x1017, 0x101C},
};

// Glyphs without handler (0x1200), and : ¯ (0x1202), where no form is given.
const std::set<uint32_t> no_handler = {22, 33, 67, 70, 74, 86, 87, 92, 104, 105, 106, 107, 108, 109, 110, 124, 126};

uint32_t filler(uint32_t code) {
  if (code == 62 || code == 64) return 0x1202;
  return no_handler.count(code) ? 0x1200 : 0x300;
}

TEST(primitive_table, every_code) {
  const row* by_code[128] = {};
  for (const row& r : primitives) by_code[r.code] = &r;
  for (uint32_t c = 0; c < 128; ++c) {
    const row* r = by_code[c];
    EXPECT_EQ(_opflg[c], r ? r->flags : 0) << c;
    const uint32_t mon = r && r->monadic != none ? r->monadic : filler(c);
    const uint32_t dy = r && r->dyadic != none ? r->dyadic : filler(c);
    EXPECT_EQ(_prims_mixed_monadic[c], mon) << c;
    EXPECT_EQ(_prims_mixed_dyadic[c], dy) << c;
    if (!r) continue;
    // The scalar forms are exactly those with the scalar bits (bit 0x01 also
    // stands on the dyadic-only comparisons, which have no monadic form).
    EXPECT_EQ(r->monadic == 0, (r->flags & (opf::scalar_monadic | opf::monadic)) == (opf::scalar_monadic | opf::monadic)) << c;
    EXPECT_EQ(r->dyadic == 0, (r->flags & opf::scalar_dyadic) != 0) << c;
    EXPECT_EQ(r->monadic != none, (r->flags & opf::monadic) != 0) << c;
    EXPECT_EQ(r->dyadic != none, (r->flags & opf::dyadic) != 0) << c;
  }
}

}  // namespace
}  // namespace kova
