// Codes of the internal character set that the interpreter names in its own
// code. APL text inside the interpreter is always in these codes, never in
// ASCII: capital letters are 97 to 122, small letters 225 to 250 (capital +
// 128), digits 48 to 57 and the blank 32.
#pragma once

#include <cstdint>

namespace kova::ch {

// Control codes.
constexpr uint8_t acknowledge = 6;
constexpr uint8_t backspace = 8;
constexpr uint8_t line_feed = 10;
constexpr uint8_t carriage_return = 13;

constexpr uint8_t blank = 32;
// ASCII's tab code, 9, is taken by quad_down_arrow here, so the tab sits 128 higher. A raw byte 9
// let through as internal text would read as ⍗, not as white space.
constexpr uint8_t tab = 137;               // a blank where text is tokenised

// Digits and letters.
constexpr uint8_t digit_0 = 48;
constexpr uint8_t digit_9 = 57;
// The capitals fill the places ASCII gives its small letters, so the C++ literal 'a' (97) equals
// capital_a, while 'A' (65) equals alpha. Comparisons with internal text need these constants, not
// character literals.
constexpr uint8_t capital_a = 97;
constexpr uint8_t capital_z = 122;
constexpr uint8_t small_a = 225;
constexpr uint8_t small_z = 250;
// Adding it turns a capital into its small letter, from 97 + 128 = 225 up to 122 + 128 = 250. Test
// is_capital first: kept in eight bits, the same sum on a small letter wraps back to the capital,
// 225 + 128 = 353, which is 97.
constexpr uint8_t case_distance = small_a - capital_a;  // 128

constexpr bool is_digit(uint8_t c) { return c >= digit_0 && c <= digit_9; }
constexpr bool is_capital(uint8_t c) { return c >= capital_a && c <= capital_z; }
constexpr bool is_small(uint8_t c) { return c >= small_a && c <= small_z; }
// Two ranges are needed because symbols lie between them. delta (123) and delta_underbar (251)
// come directly after the two alphabets and underbar is 70, so all three give false; code that
// wants to accept them must test for them separately.
constexpr bool is_letter(uint8_t c) { return is_capital(c) || is_small(c); }
// There is no range check: digit(10) gives 58, which is left_paren.
constexpr uint8_t digit(unsigned n) { return static_cast<uint8_t>(digit_0 + n); }  // n in 0..9

constexpr uint8_t A = 97, B = 98, C = 99, D = 100, E = 101, F = 102, G = 103, H = 104,
                  I = 105, J = 106, K = 107, L = 108, M = 109, N = 110, O = 111, P = 112,
                  Q = 113, R = 114, S = 115, T = 116, U = 117, V = 118, W = 119, X = 120,
                  Y = 121, Z = 122;
constexpr uint8_t a = 225, b = 226, c = 227, d = 228, e = 229, f = 230, g = 231, h = 232,
                  i = 233, j = 234, k = 235, l = 236, m = 237, n = 238, o = 239, p = 240,
                  q = 241, r = 242, s = 243, t = 244, u = 245, v = 246, w = 247, x = 248,
                  y = 249, z = 250;

// Punctuation and syntax.
constexpr uint8_t quad = 76;              // ⎕
constexpr uint8_t quote_quad = 29;        // ⍞
constexpr uint8_t lamp = 28;              // ⍝
constexpr uint8_t diamond = 96;           // ⋄
constexpr uint8_t left_arrow = 91;        // ←
constexpr uint8_t right_arrow = 93;       // →
constexpr uint8_t quote = 75;             // '
constexpr uint8_t double_quote = 160;     // "
constexpr uint8_t high_minus = 64;        // ¯
// Opening and closing codes have no fixed distance: 58 and 34 for parentheses, 59 and 39 for
// brackets, 72 and 127 for braces. A partner has to be looked up pair by pair, not computed.
constexpr uint8_t left_paren = 58;        // (
constexpr uint8_t right_paren = 34;       // )
constexpr uint8_t left_bracket = 59;      // [
constexpr uint8_t right_bracket = 39;     // ]
constexpr uint8_t left_brace = 72;        // {
constexpr uint8_t right_brace = 127;      // }
constexpr uint8_t semicolon = 60;         // ;
constexpr uint8_t colon = 62;             // :
constexpr uint8_t dot = 46;               // .
constexpr uint8_t comma = 44;             // ,
constexpr uint8_t underbar = 70;          // _
constexpr uint8_t del = 71;               // ∇
constexpr uint8_t del_tilde = 23;         // ⍫
constexpr uint8_t delta = 123;            // ∆
constexpr uint8_t delta_underbar = 251;   // ⍙
constexpr uint8_t alpha = 65;             // ⍺
constexpr uint8_t omega = 87;             // ⍵
constexpr uint8_t zilde = 215;            // ⍬
constexpr uint8_t hash = 161;             // #
constexpr uint8_t at = 164;               // @
constexpr uint8_t dollar = 126;           // $
constexpr uint8_t percent = 162;          // %
constexpr uint8_t ampersand = 163;        // &
constexpr uint8_t back_quote = 166;       // `

// Primitive symbols.
constexpr uint8_t plus = 45;              // +
// Byte 45, the ASCII hyphen, is plus in this set, and the high_minus that marks a negative number
// in APL is a third code, 64.
constexpr uint8_t bar = 95;               // -
constexpr uint8_t times = 61;             // ×
constexpr uint8_t divide = 43;            // ÷
constexpr uint8_t star = 80;              // *
constexpr uint8_t circle_star = 21;       // ⍟
constexpr uint8_t circle = 79;            // ○
constexpr uint8_t quote_dot = 30;         // !
constexpr uint8_t quad_divide = 31;       // ⌹
constexpr uint8_t up_stile = 83;          // ⌈
constexpr uint8_t down_stile = 68;        // ⌊
constexpr uint8_t stile = 77;             // |
// convert_from_unicode in charset.h returns this code as the literal 81 for a character outside
// the set, so the two values must stay equal.
constexpr uint8_t query = 81;             // ?
constexpr uint8_t less = 35;              // <
// Codes 35 to 38 run <, ≤, =, >, but ≥ is 94 and ≠ is 42, so one range test does not catch all six
// comparisons.
constexpr uint8_t not_greater = 36;       // ≤
constexpr uint8_t equal = 37;             // =
constexpr uint8_t not_less = 94;          // ≥
constexpr uint8_t greater = 38;           // >
constexpr uint8_t not_equal = 42;         // ≠
constexpr uint8_t equal_underbar = 167;   // ≡
constexpr uint8_t not_equal_underbar = 168;  // ≢
constexpr uint8_t down_caret = 40;        // ∨
constexpr uint8_t up_caret = 41;          // ^
constexpr uint8_t down_caret_tilde = 14;  // ⍱
constexpr uint8_t up_caret_tilde = 15;    // ⍲
constexpr uint8_t tilde = 84;             // ~
constexpr uint8_t iota = 73;              // ⍳
constexpr uint8_t iota_underbar = 170;    // ⍸
constexpr uint8_t rho = 82;               // ⍴
constexpr uint8_t epsilon = 69;           // ∊
constexpr uint8_t epsilon_underbar = 169; // ⍷
constexpr uint8_t circle_stile = 18;      // ⌽
constexpr uint8_t circle_bar = 20;        // ⊖
constexpr uint8_t circle_slope = 19;      // ⍉
constexpr uint8_t up_arrow = 89;          // ↑
constexpr uint8_t down_arrow = 85;        // ↓
constexpr uint8_t left_shoe = 90;         // ⊂
constexpr uint8_t right_shoe = 88;        // ⊃
constexpr uint8_t up_shoe = 67;           // ∩
constexpr uint8_t down_shoe = 86;         // ∪
constexpr uint8_t squad = 175;            // ⌷
constexpr uint8_t delta_stile = 17;       // ⍋
constexpr uint8_t del_stile = 16;         // ⍒
// Unicode names this symbol and the next the other way round: ⊤ is its DOWN TACK and ⊥ its UP
// TACK. Go by the symbol when matching against Unicode tables.
constexpr uint8_t up_tack = 78;           // ⊤
constexpr uint8_t down_tack = 66;         // ⊥
constexpr uint8_t left_tack = 124;        // ⊣
constexpr uint8_t right_tack = 92;        // ⊢
constexpr uint8_t up_tack_jot = 25;       // ⍕
constexpr uint8_t down_tack_jot = 24;     // ⍎
constexpr uint8_t comma_bar = 125;        // ⍪
constexpr uint8_t slash = 47;             // /
constexpr uint8_t slash_bar = 27;         // ⌿
// ASCII's backslash byte, 92, is right_tack here, and 63 is ASCII's question mark.
constexpr uint8_t slope = 63;             // \ (backslash)
constexpr uint8_t slope_bar = 26;         // ⍀
constexpr uint8_t jot = 74;               // ∘
constexpr uint8_t dieresis = 33;          // ¨
constexpr uint8_t dieresis_dot = 173;     // ⍤
constexpr uint8_t dieresis_jot = 174;     // ⍥
constexpr uint8_t quad_jot = 171;         // ⌻
constexpr uint8_t quad_slope = 172;       // ⍂
// These four arrows, like the symbols at 14 to 31, have codes below the blank. A filter that drops
// everything under 32 as a control character would remove them too.
constexpr uint8_t quad_left_arrow = 11;   // ⍇
constexpr uint8_t quad_right_arrow = 12;  // ⍈
constexpr uint8_t quad_up_arrow = 7;      // ⍐
constexpr uint8_t quad_down_arrow = 9;    // ⍗
constexpr uint8_t down_tack_up_tack = 22; // ⌶

}  // namespace kova::ch
