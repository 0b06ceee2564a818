// Command-line scanners, the message texts and the symbol count.
#include "commands/cmd_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/clear.h"
#include "host/charset.h"

namespace kova {
namespace {

std::vector<uint8_t> internal(const std::string& s) { return utf8_to_internal(s).text; }
// Message texts are counted: the first byte holds the length and the characters follow it.
std::string shown(const uint8_t* counted) { return internal_to_utf8({counted + 1, counted[0]}); }

struct Scan {
  std::vector<uint8_t> text;
  const uint8_t* p;
  uint32_t n;
  uint8_t name[cmd::scratch_size + 8] = {};
  // Members are initialised in the order of their declaration, so text is filled before p and n
  // are taken from it. The scanners then advance p and n through that buffer.
  explicit Scan(const std::string& s) : text(internal(s)), p(text.data()), n(static_cast<uint32_t>(text.size())) {}
  std::string got(uint32_t length) const { return internal_to_utf8({name, length}); }
};

TEST(CommandScanners, Names) {
  Scan a("WS1.B_¯∆ rest");
  uint16_t len = 0;
  // The scanner returns the character that stopped it, here a blank.
  EXPECT_EQ(sysgnm(a.n, a.p, a.name, len), 32);
  EXPECT_EQ(a.got(len), "WS1.B_¯∆");
  EXPECT_EQ(a.name[len], 32);
  // The blank itself is not consumed: it and the four letters of "rest" make the 5 characters
  // left.
  EXPECT_EQ(a.n, 5u);

  Scan b("⎕IO A.B");
  EXPECT_EQ(sysgnm_q(b.n, b.p, b.name, len), 32);
  EXPECT_EQ(b.got(len), "⎕IO");
  // The scan stopped on the blank, so the test steps over it by hand, moving the pointer and the
  // count together.
  b.p++, b.n--;
  EXPECT_EQ(sysgnm_q(b.n, b.p, b.name, len), internal(".")[0]);  // stops at the point
  EXPECT_EQ(b.got(len), "A");

  Scan c(std::string(61, 'N') + "X");  // 62 characters read, 60 kept
  // Characters beyond the sixtieth are consumed but not stored. The end of the text is reported as
  // a blank, though the text has none.
  EXPECT_EQ(sysgns(c.n, c.p, c.name, len), 32);
  EXPECT_EQ(len, 60);
  EXPECT_EQ(c.name[60], 0);
  EXPECT_EQ(c.n, 0u);

  Scan e("1A");
  // A digit cannot begin a name, so it comes back as the stopping character with a length of 0.
  EXPECT_EQ(sysgnm(e.n, e.p, e.name, len), internal("1")[0]);
  EXPECT_EQ(len, 0);
}

TEST(CommandMessages, Texts) {
  EXPECT_EQ(shown(msg::notswap), "CANNOT LOAD WS SAVED UNDER DIFFERENT BYTE ORDER WITH )SI");
  EXPECT_EQ(shown(msg::notlev1), "WS WAS SAVED WITH )SI - CANNOT CONVERT TO NEW FORMAT");
  EXPECT_EQ(shown(msg::savedt), "SAVED  ");
  EXPECT_EQ(shown(msg::nsavt), "NOT SAVED, THIS WS IS ");
  EXPECT_EQ(shown(msg::usedtx), ", USED ");
  EXPECT_EQ(shown(msg::qlxtx), "⍎⎕LX");
  EXPECT_EQ(shown(msg::clnext), "→⎕CL+1");
  EXPECT_EQ(shown(msg::simsgt), "SI DAMAGE\r");
  // This text has no count byte, so the length is given: seven names of 3 characters and six
  // blanks make 27, with a zero after them.
  EXPECT_EQ(internal_to_utf8({msg::out_quads, 27}), "⎕PP ⎕IO ⎕CT ⎕FC ⎕RL ⎕PR ⎕LX");
  EXPECT_EQ(msg::out_quads[27], 0);
}

TEST(SymbolCount, CountsUsedSlots) {
  ws_context ctx(64 * 1024);
  ws* w = ctx.block();
  clear_ws(w);
  uint32_t slots = 0, end = 0;
  EXPECT_EQ(csymct(slots, end, w), 0u);
  EXPECT_EQ(slots, 1026u);
  EXPECT_EQ(end, wsl::user_symtab + 16u * 1026);
  // A nonzero byte 9 marks a 16-byte slot as used. The values 1 and 4 give a count of 2, so slots
  // are counted and the values are not summed.
  w->at(wsl::user_symtab + 16 * 5)[9] = 1;
  w->at(wsl::user_symtab + 16 * 700)[9] = 4;
  EXPECT_EQ(csymct(slots, end, w), 2u);
}

}  // namespace
}  // namespace kova
