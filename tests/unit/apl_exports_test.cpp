// The call-back table handed to loaded libraries: its count, its order, and
// what its session entries answer where no task runs.

#include "core/apl_exports.h"

#include <gtest/gtest.h>

#include "host/charset.h"

namespace kova {
namespace {

TEST(apl_exports, table_outside_a_task) {
  const kova_exports* x = apl_exports();
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->count, 13u);
  const uint8_t a = x->fontin('A');
  EXPECT_EQ(x->fontout(a), 'A');
  EXPECT_EQ(x->convert_to_unicode(x->convert_from_unicode(0x2374)), 0x2374);  // ⍴
  EXPECT_EQ(x->internal_to_font, mac_internal_to_font);
  EXPECT_EQ(x->font_to_internal, mac_font_to_internal);
  EXPECT_EQ(x->cget(), 3);
  EXPECT_EQ(x->quadcc(1), 88);
  EXPECT_EQ(x->cursor_add(0, 0), 88);
  EXPECT_EQ(x->check_event_attention(), 0);
  x->csend('x');  // nowhere to go: nothing happens
  x->apl_line_send("x");
}

TEST(apl_exports, tables_follow_the_current_pair) {
  set_font_layout(font_layout::windows);
  const kova_exports* x = apl_exports();
  EXPECT_EQ(x->internal_to_font, win_internal_to_font);
  EXPECT_EQ(x->font_to_internal, win_font_to_internal);
  set_font_layout(font_layout::mac);
  x = apl_exports();
  EXPECT_EQ(x->internal_to_font, mac_internal_to_font);
}

}  // namespace
}  // namespace kova
