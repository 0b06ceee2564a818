// The overstrike pairs and the terminal and printer tables.
#include "host/terminal_codes.h"

namespace kova {

namespace {

using pairs = std::array<overstrike, overstrike_count>;

// Fills the pairs in order, and the order matters: ovstin takes the first row that matches, and
// ovstot searches only the leading rows, so a pair's place decides whether its code can be split
// again.
constexpr pairs build_overstrikes() {
  pairs t{};
  int n = 0;
  auto add = [&](int first, int second, int composed) {
    t[n++] = {static_cast<uint8_t>(first), static_cast<uint8_t>(second), static_cast<uint8_t>(composed)};
  };
  add(84, 48, 215);   // ~ 0 ⍬
  add(84, 40, 14);    // ~ ∨ ⍱
  add(84, 41, 15);    // ~ ^ ⍲
  add(77, 71, 16);    // | ∇ ⍒
  add(77, 123, 17);   // | ∆ ⍋
  add(77, 79, 18);    // | ○ ⌽
  add(63, 79, 19);    // \ ○ ⍉
  add(95, 79, 20);    // - ○ ⊖
  add(80, 79, 21);    // * ○ ⍟
  add(66, 78, 22);    // ⊥ ⊤ ⌶
  add(84, 71, 23);    // ~ ∇ ⍫
  add(66, 74, 24);    // ⊥ ∘ ⍎
  add(78, 74, 25);    // ⊤ ∘ ⍕
  add(95, 63, 26);    // - \ ⍀
  add(95, 47, 27);    // - / ⌿
  add(67, 74, 28);    // ∩ ∘ ⍝
  add(76, 75, 29);    // ⎕ ' ⍞
  add(46, 75, 30);    // . ' !
  add(76, 43, 31);    // ⎕ ÷ ⌹
  add(95, 44, 125);   // - , ⍪
  add(77, 115, 254);  // | S, a code without a character
  // Letter codes run in step: 97 with 70 gives 225, and the last, 122 with 70, gives 250.
  for (int letter = 0; letter < 26; ++letter) add(97 + letter, 70, 225 + letter);  // A _ a ... Z _ z
  add(123, 70, 251);  // ∆ _ ⍙
  add(89, 76, 7);     // ↑ ⎕ ⍐
  add(85, 76, 9);     // ↓ ⎕ ⍗
  add(91, 76, 11);    // ← ⎕ ⍇
  add(93, 76, 12);    // → ⎕ ⍈
  add(37, 70, 167);   // = _ ≡
  add(42, 70, 168);   // ≠ _ ≢
  add(69, 70, 169);   // ∊ _ ⍷
  add(73, 70, 170);   // ⍳ _ ⍸
  add(74, 76, 171);   // ∘ ⎕ ⌻
  add(63, 76, 172);   // \ ⎕ ⍂
  add(33, 46, 173);   // ¨ . ⍤
  add(33, 74, 174);   // ¨ ∘ ⍥
  add(59, 39, 175);   // [ ] ⌷
  add(33, 79, 202);   // ¨ ○ ö
  // Composed only.
  add(40, 41, 96);    // ∨ ^ ⋄
  // Shares code 96 with the row above, so two different pairs compose the same character.
  add(35, 38, 96);    // < > ⋄
  add(77, 69, 163);   // | ∊ &
  add(47, 43, 162);   // / ÷ %
  add(59, 74, 72);    // [ ∘ {
  add(39, 74, 127);   // ] ∘ }
  add(58, 95, 92);    // ( - ⊢
  add(34, 95, 124);   // ) - ⊣
  // The table is built at compile time, where reaching a throw is an error, so a row added without
  // changing the count stops the build.
  if (n != overstrike_count) throw "overstrike count";
  return t;
}

using table = std::array<uint8_t, 128>;

constexpr table build_ttrin() {
  table t{};
  for (int c = 0; c < 128; ++c) t[c] = static_cast<uint8_t>(c);
  // Control codes move up by 128, so 5 becomes 133; 8, 10 and 13 keep their values.
  for (int c = 0; c < 32; ++c)
    if (c != 8 && c != 10 && c != 13) t[c] = static_cast<uint8_t>(128 + c);
  // 72 and 123 change places here and again in build_ttrout, so both survive a round trip.
  t[72] = 123;
  t[123] = 72;
  t[125] = 127;
  t[127] = 255;
  return t;
}

constexpr table build_ttrout(bool printer) {
  table t{};
  for (int c = 0; c < 128; ++c) t[c] = static_cast<uint8_t>(c);
  t[0] = 128;
  t[5] = printer ? 5 : 32;
  if (printer) t[13] = 10;
  t[72] = 123;
  t[123] = 72;
  // Undoes the input mapping of 125 to 127. 125 itself is also left as 125, so two codes go out
  // alike.
  t[127] = 125;
  return t;
}

}  // namespace

constexpr pairs overstrikes = build_overstrikes();
constexpr table ttrin_table = build_ttrin();
constexpr table ttrout_table = build_ttrout(false);
constexpr table ptrout_table = build_ttrout(true);

// Either order of a and b matches: 79 with 77 finds the row 77, 79 and gives 18. A blank yields
// the other code, equal codes yield themselves, and 0 means that no row fits.
uint8_t ovstin(uint8_t a, uint8_t b) {
  constexpr uint8_t blank = 32;
  if (a == blank) return b;
  if (b == blank || b == a) return a;
  for (const overstrike& o : overstrikes)
    if ((o.first == a && o.second == b) || (o.first == b && o.second == a)) return o.composed;
  return 0;
}

void ovstot(uint8_t code, uint8_t& first, uint8_t& second) {
  for (int i = 0; i < decomposable_overstrikes; ++i) {
    if (overstrikes[i].composed == code) {
      first = overstrikes[i].first;
      second = overstrikes[i].second;
      return;
    }
  }
  // A code with no pair comes back whole, with 0 as its second half.
  first = code;
  second = 0;
}

}  // namespace kova
