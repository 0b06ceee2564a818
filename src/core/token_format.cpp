/*
 * Supplies the spellings of the control keywords, indexed by keyword number, and reads a
 * constant's element count when a token line is walked from right to left. The two parts share no
 * state: the table is constant and partly checked at compile time, while the reader moves an
 * offset its caller keeps.
 */
#include "core/token_format.h"

#include <initializer_list>

#include "host/charset_codes.h"

namespace kova {

// A row's position is its keyword number and so fixes its token; since stored lines hold these
// tokens, reordering rows would change what existing functions mean.
constexpr uint8_t sctab[keyword_count][12] = {
    {ch::colon, ch::I, ch::f},  // 0 :If
    {ch::colon, ch::F, ch::o, ch::r},  // 1 :For
    {ch::colon, ch::W, ch::h, ch::i, ch::l, ch::e},  // 2 :While
    {ch::colon, ch::R, ch::e, ch::p, ch::e, ch::a, ch::t},  // 3 :Repeat
    {ch::colon, ch::S, ch::e, ch::l, ch::e, ch::c, ch::t},  // 4 :Select
    {ch::colon, ch::T, ch::r, ch::y},  // 5 :Try
    {ch::colon, ch::C, ch::a, ch::t, ch::c, ch::h, ch::I, ch::f},  // 6 :CatchIf
    {ch::colon, ch::C, ch::a, ch::t, ch::c, ch::h, ch::A, ch::l, ch::l},  // 7 :CatchAll
    {ch::colon, ch::E, ch::n, ch::d, ch::T, ch::r, ch::y},  // 8 :EndTry
    {ch::colon, ch::E, ch::l, ch::s, ch::e},  // 9 :Else
    {ch::colon, ch::E, ch::l, ch::s, ch::e, ch::I, ch::f},  // 10 :ElseIf
    {ch::colon, ch::A, ch::n, ch::d, ch::I, ch::f},  // 11 :AndIf
    {ch::colon, ch::O, ch::r, ch::I, ch::f},  // 12 :OrIf
    {ch::colon, ch::C, ch::a, ch::s, ch::e},  // 13 :Case
    {ch::colon, ch::C, ch::a, ch::s, ch::e, ch::L, ch::i, ch::s, ch::t},  // 14 :CaseList
    {ch::colon, ch::E, ch::n, ch::d},  // 15 :End
    {ch::colon, ch::E, ch::n, ch::d, ch::I, ch::f},  // 16 :EndIf
    {ch::colon, ch::E, ch::n, ch::d, ch::F, ch::o, ch::r},  // 17 :EndFor
    {ch::colon, ch::E, ch::n, ch::d, ch::W, ch::h, ch::i, ch::l, ch::e},  // 18 :EndWhile
    {ch::colon, ch::E, ch::n, ch::d, ch::R, ch::e, ch::p, ch::e, ch::a, ch::t},  // 19 :EndRepeat
    {ch::colon, ch::E, ch::n, ch::d, ch::S, ch::e, ch::l, ch::e, ch::c, ch::t},  // 20 :EndSelect
    {ch::colon, ch::U, ch::n, ch::t, ch::i, ch::l},  // 21 :Until
    {ch::colon, ch::L, ch::e, ch::a, ch::v, ch::e},  // 22 :Leave
    {ch::colon, ch::C, ch::o, ch::n, ch::t, ch::i, ch::n, ch::u, ch::e},  // 23 :Continue
    {ch::colon, ch::G, ch::o, ch::T, ch::o},  // 24 :GoTo
    {ch::colon, ch::R, ch::e, ch::t, ch::u, ch::r, ch::n},  // 25 :Return
    {ch::colon, ch::I, ch::n},  // 26 :In
};

// The keywords the evaluator knows by number.
namespace {
constexpr bool spells(const uint8_t (&row)[12], std::initializer_list<uint8_t> text) {
  uint32_t i = 0;
  for (uint8_t c : text)
    if (row[i++] != c) return false;
  // The zero after the text rules out a longer keyword: :Else does not match the row of :ElseIf.
  return row[i] == 0;
}
}  // namespace
static_assert(spells(sctab[keyword::elseif], {ch::colon, ch::E, ch::l, ch::s, ch::e, ch::I, ch::f}));
static_assert(spells(sctab[keyword::orif], {ch::colon, ch::O, ch::r, ch::I, ch::f}));

// `at` must lie just past a count field. With `at` 106 and a count of 70000, the marker is at 104
// and the u32 at 100, where `at` ends.
uint32_t skpsll(uint32_t& at, const ws* w) {
  uint32_t n = rd_le16(w->at(at - 2));
  if (n != tl::long_marker) {
    at -= 2;
    return n;
  }
  at -= 6;
  return rd_le32(w->at(at));
}

}  // namespace kova
