// The tokeniser.
#include "eval/tokeniser.h"
#include "eval/error_handler.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/heap.h"
#include "eval/numeric_literal.h"
#include "core/symbol_table.h"
#include "host/charset_codes.h"
#include "sysfn/system_names.h"

namespace kova {

namespace {

// Turns one line of text into a token line in a single pass from left to right. `lexcal` looks at
// the next character and hands it to a `lexer` method, which moves `pos` past the text and `out`
// past the bytes written. `start` has to run before anything is emitted, and `lexfup` ends the
// line before another routine takes it. A leading right parenthesis goes to the system commands
// before a block is started; a definition line goes to `dfnent`, and an ordinary line is left in
// `next_line` with result 4.
constexpr const char* unit = "aplflex";

// Character codes the tokeniser dispatches on.
constexpr uint8_t tab = 137;
constexpr uint8_t zilde = 215;
constexpr uint8_t dquote = 160;
// Longer names are cut, not refused: `name` reads to the end of the name but looks up the first 30
// characters, so two names alike that far share one symbol.
constexpr uint8_t max_name = 30;
constexpr uint32_t quad_name_max = 12;   // ⎕ and 11 letters or digits
constexpr uint32_t keyword_letters = 11;

bool is_blank(uint8_t c) { return c == ch::blank || c == tab; }
bool number_start(uint8_t c) { return ch::is_digit(c) || c == ch::high_minus || c == ch::dot; }
// Digits, high minus and underbar continue a name but cannot start one; `lexcal` enters `name`
// only on a letter or a $ pair.
bool name_cont(uint8_t c) { return cmpalp(c) || ch::is_digit(c) || c == ch::high_minus || c == ch::underbar; }

// Invariant between tokens: the segment's length field and `lc.total` account for the bytes up to
// `lc.out`. Whatever moves `out` must also call `lenbmp` or adjust both counts itself, as
// `diamond` and `colon` do.
struct lexer {
  lex_cursor lc;
  ws* w;
  uint32_t line = 0;  // block offset of the token line

  uint8_t at(uint32_t i) const { return lc.text[i]; }
  bool done() const { return lc.pos >= lc.length; }
  uint32_t first_field() const { return line + tl::first_segment; }
  // The byte before the cursor is the last token's code or, with no token yet, the segment's start
  // code. A segment whose only name was taken as a label therefore counts as empty again.
  bool segment_empty() const { return *w->at(lc.out - 1) == tl::start_code; }

  // Tested once before each token, so the 50-byte margin has to cover a short token or a new
  // segment header. Texts and comments have no fixed size and test again for each character.
  void room() {
    if (!has_token_room(lc.out, w)) xwsfll(lc.pos, lc.out, w);
  }
  void emit1(uint8_t code) {
    *w->at(lc.out++) = code;
    lenbmp(lc, 1, w);
  }
  // Symbol 300 lies at offset 4800 and gives token 600, stored as the bytes 2 and 88. The low byte
  // comes last because the line is read right to left, and its being even marks a name.
  void emit_name(uint32_t offset) {
    const uint32_t token = offset / 8;
    uint8_t* p = w->at(lc.out);
    p[0] = static_cast<uint8_t>(token >> 8);
    p[1] = static_cast<uint8_t>(token);
    lc.out += 2;
    lenbmp(lc, 2, w);
  }

  void start() {
    setup_new_token_line(lc, w);
    line = w->next_line;
  }

  // Enters the name of `length` characters in the scratch buffer (a new
  // name gets an entry) and emits its token; an error's caret goes under
  // the name's first character, at `start`.
  void enter_name(uint32_t length, uint32_t start) {
    uint32_t entry = 0, offset = 0;
    // A nonzero result means the name is not in the table: `entry` is then the slot for it, or 0
    // when the table is full.
    if (symfnd(entry, offset, length, w) != 0) {
      if (entry == 0) symtab_full(start, lc.out, w);
      if (length > 3) {
        // The name block comes off the room before the name-block area: keep
        // the tokeniser's margin behind it, so that ending the line can never
        // run into the block.
        const int64_t block = ((length + 11) & ~3u) + 4;
        // A 10-character name counts as 24 bytes: 21 rounded down to 20, plus 4. The test precedes
        // `syment`, so a name refused here gets no entry.
        if (int64_t{w->stack_mark} - block - lc.out <= tl::room) xwsfll(start, lc.out, w);
      }
      offset = syment(entry, length, w);
    }
    // Counted before the token is written, so a use count at its limit raises the error with the
    // name not yet in the line.
    symuse(offset, start, lc.out, w);
    emit_name(offset);
  }

  // A name from lc.pos; `first`, when not 0, stands in for the character
  // there (the ⍙ that a ⎕ becomes in transfer form).
  void name(uint8_t first = 0) {
    uint8_t* buf = w->at(sym::scratch_name);
    const uint32_t start = lc.pos;
    uint32_t n = 0;
    auto keep = [&](uint8_t c) {
      if (n < max_name) buf[n] = c;
      ++n;
    };
    if (first) {
      keep(first);
      ++lc.pos;
    }
    while (!done()) {
      const uint8_t c = at(lc.pos);
      if (c == ch::dollar) {
        // A $ takes the next character into the name whatever it is: A$+B is one name of four
        // characters. As the last character of the line it has no partner, so it ends the name and
        // is left to the main loop.
        if (lc.length - lc.pos < 2) break;
        keep(c);
        keep(at(lc.pos + 1));
        lc.pos += 2;
      } else if (name_cont(c) || (n == 0 && cmpalp(c))) {
        keep(c);
        ++lc.pos;
      } else {
        break;
      }
    }
    enter_name(std::min<uint32_t>(n, max_name), start);
  }

  // ⎕ at lc.pos.
  void quad_name() {
    const uint32_t q = lc.pos;
    // `n` counts the ⎕ as well. The loop can run to 13, one past the limit, so that an overlong
    // name is recognised as such below instead of being cut to a valid one.
    uint32_t n = 1;
    while (q + n < lc.length && n <= quad_name_max && (cmpalp(at(q + n)) || ch::is_digit(at(q + n)))) ++n;
    if (n == 1) {
      emit1(tok::quad);
      ++lc.pos;
      return;
    }
    if (n <= 3) {
      // The system variables, letters taken as capitals.
      uint8_t key3[3] = {};
      for (uint32_t i = 0; i < n; ++i) key3[i] = at(q + i) & 0x7f;
      const uint32_t key = get_sname_as_integer(n, key3);
      // These variables occupy the first entries of the symbol table. A match emits its token
      // directly, without `symuse`, so their uses are not counted.
      for (uint32_t i = 0; i < sym::system_entries; ++i) {
        const uint32_t e = wsl::symtab + sym::entry_size * i;
        if (sym_name(w, e) == key) {
          emit_name(e - wsl::symtab);
          lc.pos = q + n;
          return;
        }
      }
    }
    // This comes before the search for system names, so in transfer form ⎕ABC becomes the ordinary
    // name ⍙ABC even if ⎕ABC is known.
    if ((w->eval_flags & evb::transfer) && (w->state & st::fixing) && !(w->state & st::defining)) {
      name(ch::delta_underbar);
      return;
    }
    const int number = n <= quad_name_max ? find_system_name(lc.text + q, n) : -1;
    // With an unknown name only the ⎕ is consumed; the letters behind it are then read as a
    // separate name.
    if (number < 0) {
      emit1(tok::quad);
      ++lc.pos;
      return;
    }
    // `enter_name` is given only a length and a caret position, so the name, value and kind must
    // be in the scratch area before the call.
    std::memcpy(w->at(sym::scratch_name), lc.text + q, n);
    wr32(w->at(sym::scratch_quad_value), 4u * static_cast<uint32_t>(number));
    *w->at(sym::scratch_quad_kind) = system_name_kind(static_cast<uint32_t>(number));
    lc.pos = q + n;
    enter_name(n, q);
  }

  // Writes the count and code behind the characters stored from `data`.
  void close_text(uint32_t data, uint32_t count, uint8_t code) {
    lc.out = put_count(lc.out, count, w);
    *w->at(lc.out++) = code;
    // The characters were stored without being counted, so the whole constant is added at once: a
    // two-character text is 2 data bytes, 2 of count and 1 of code, 5 in all.
    lenbmp(lc, lc.out - data, w);
  }

  // A quoted text from the quote at lc.pos; a doubled quote is one quote,
  // the end of the line ends the text.
  void quoted(uint8_t quote, uint8_t code) {
    ++lc.pos;
    const uint32_t data = lc.out;
    uint32_t count = 0;
    for (;;) {
      if (!has_token_room(lc.out, w)) {
        // The constant is closed before the error is raised, so that the partial line handed to
        // the report has a segment length covering the characters already stored.
        close_text(data, count, code);
        xwsfll(lc.pos, lc.out, w);
      }
      if (done()) break;
      uint8_t c = at(lc.pos++);
      if (c == quote) {
        // 'it''s' stores four characters: the first quote of the pair is kept and the second
        // skipped. A single quote ends the text.
        if (done() || at(lc.pos) != quote) break;
        ++lc.pos;
      }
      *w->at(lc.out++) = c;
      ++count;
    }
    close_text(data, count, code);
  }

  // ⍝ at lc.pos: the rest of the line.
  void comment() {
    const uint32_t lamp = lc.pos;
    uint32_t blanks = 0;
    // Blanks before the ⍝ are recorded only when it follows other tokens or the line is being
    // fixed; a comment alone on an executed line records 0.
    if (!segment_empty() || (w->state & st::fixing))
      for (uint32_t i = lamp; i > 0 && at(i - 1) == ch::blank; --i) ++blanks;
    blanks = std::min<uint32_t>(blanks, 0xffff);
    uint32_t end = lc.length;
    while (end > lamp + 1 && is_blank(at(end - 1))) --end;
    // The data starts with a zero byte and the blank count, high byte first, and the element count
    // includes these three. Two blanks, then ⍝ and " hi", give 0 0 2 and three characters, so a
    // count of 6.
    const uint32_t data = lc.out;
    uint8_t* p = w->at(lc.out);
    p[0] = 0;
    p[1] = static_cast<uint8_t>(blanks >> 8);
    p[2] = static_cast<uint8_t>(blanks);
    lc.out += 3;
    uint32_t count = 3;
    for (lc.pos = lamp + 1; lc.pos < end; ++lc.pos) {
      if (!has_token_room(lc.out, w)) {
        close_text(data, count, tok::comment);
        xwsfll(lc.pos, lc.out, w);
      }
      *w->at(lc.out++) = at(lc.pos);
      ++count;
    }
    lc.pos = lc.length;
    close_text(data, count, tok::comment);
  }

  // ⋄ at lc.pos.
  void diamond() {
    ++lc.pos;
    while (!done() && is_blank(at(lc.pos))) ++lc.pos;
    if (done()) return;
    const uint8_t next = at(lc.pos);
    // A segment is opened only when the current one has tokens and a statement follows: A⋄⋄B makes
    // two segments, and a comment after ⋄ stays in the segment before it.
    if (next == ch::diamond || next == ch::lamp || segment_empty()) return;
    uint8_t* p = w->at(lc.out);
    // From here `lenbmp` adds to the new segment. Its length starts at the size of its own header,
    // 3 or 7, which is added to `total` by hand.
    lc.seg_field = lc.out;
    if (long_form(w)) {
      wr16(p, tl::long_marker);
      p[2] = 7, p[3] = p[4] = p[5] = 0;
      p[6] = tl::start_code;
      lc.out += 7;
      lc.total += 7;
    } else {
      wr16(p, 3);
      p[2] = tl::start_code;
      lc.out += 3;
      lc.total += 3;
    }
  }

  // : at lc.pos.
  void colon() {
    const uint32_t after = lc.pos + 1;
    // Two one-byte tokens also make a total of 2, but their last code is odd; an even last byte
    // proves a single name, which may be a label.
    const bool one_name = lc.total == 2 && (*w->at(lc.out - 1) & 1) == 0;
    if (after < lc.length && !one_name) {
      // The unused bytes stay zero and all 12 are compared, so a keyword must agree in length as
      // well as letters. A twelfth letter makes `n` 12 and rules out a match.
      uint8_t key[12] = {ch::colon};
      uint32_t n = 0;
      while (after + n < lc.length && cmpalp(at(after + n)) && n <= keyword_letters) {
        if (n < keyword_letters) key[1 + n] = at(after + n) & 0x7f;
        ++n;
      }
      if (n > 0 && n <= keyword_letters) {
        for (uint32_t i = 0; i < keyword_count; ++i) {
          bool same = true;
          for (uint32_t k = 0; k < 12 && same; ++k) same = (sctab[i][k] & 0x7f) == key[k];
          if (same) {
            lc.pos = after + n;
            emit1(tok::of(keyword_code(i)));
            return;
          }
        }
      }
    }
    lc.pos = after;
    if (one_name) {
      uint8_t* t = w->at(lc.out - 2);
      const uint16_t token = static_cast<uint16_t>(t[0] << 8 | t[1]);
      const uint8_t kind = sym_kind(w, sym::entry_of_token(token)) & static_cast<uint8_t>(~sym::localised);
      const bool system = kind == sym::system_variable || kind == sym::quad_variable || kind == sym::quad_function;
      // A line takes one label: in A:B: the A moves to the header, while B finds the field
      // occupied and stays as a token.
      if (rd16(w->at(line + 16)) == 0 && !system) {
        wr16(w->at(line + 16), token);
        // The name leaves the segment, so its two bytes come off the length: a short segment
        // holding only the label goes from 5 back to 3.
        uint8_t* field = w->at(lc.seg_field);
        if (rd16(field) == tl::long_marker) {
          const uint32_t len = uint32_t{field[2]} | uint32_t{field[3]} << 8 | uint32_t{field[4]} << 16 |
                               uint32_t{field[5]} << 24;
          const uint32_t shorter = len - 2;
          for (int i = 0; i < 4; ++i) field[2 + i] = static_cast<uint8_t>(shorter >> (8 * i));
        } else {
          wr16(field, static_cast<uint16_t>(rd16(field) - 2));
        }
        lc.out -= 2;
        lc.total = 0;
      }
      return;  // otherwise the colon is dropped and the name stays
    }
    emit1(tok::colon);
  }
};

}  // namespace

void symuse(uint32_t entry_offset, uint32_t text_pos, uint32_t cursor, ws* w) {
  uint8_t* e = w->at(wsl::symtab + entry_offset);
  const uint16_t uses = rd16(e + sym::f_uses);
  // Tested before adding, because one more use would wrap the u16 count to 0.
  if (uses == sym::max_uses) {
    // Under ⎕EA the error is the caller's: its levels are left first.
    if ((w->trap_flags() & trk::ea) && execute_traps.ea_symuse) execute_traps.ea_symuse(cursor, w);
    limit_error(text_pos, cursor, w);
  }
  wr16(e + sym::f_uses, static_cast<uint16_t>(uses + 1));
}

int lexcal(const uint8_t* text, uint32_t length, ws* w) {
  ws_context& ctx = context_of(w);
  w->edit_state = 0;
  w->lex_aux = 0;  // the text lies outside the image: the context keeps it
  // The context keeps the pointer, not a copy, so the text must stay in place for as long as an
  // error report may read it.
  ctx.lex_text = text;
  ctx.lex_length = length;
  ctx.lex_error = false;

  uint32_t pos = 0;
  while (pos < length && is_blank(text[pos])) ++pos;
  if (pos == length) return 0;

  if (w->next_line != 0) {
    clrkil(w);
    gcol(w);
  }
  // `del_seen` and `locked` survive, so a definition opened on one line can be closed by a ∇ on a
  // later one.
  w->defn_flags &= static_cast<uint16_t>(~dfl::line_bits);

  if (!(w->state & st::fixing) && text[pos] == ch::right_paren)
    return ctx.lines->syscmd(text + pos, length - pos, w);

  lexer lx{};
  lx.w = w;
  lx.lc.text = text;
  lx.lc.length = length;
  lx.lc.pos = pos;
  lx.start();
  lex_cursor& lc = lx.lc;

  while (true) {
    // The two zero bytes that end a line are written at the cursor before each token, which then
    // overwrites them, so the partial line is terminated at this point.
    std::memset(w->at(lc.out), 0, 2);
    while (!lx.done() && is_blank(lx.at(lc.pos))) ++lc.pos;
    if (lx.done()) break;
    lx.room();
    uint8_t c = lx.at(lc.pos);

    if (number_start(c)) {
      const scan_stop stop = do_numeric_scan(lc, w);
      if (stop.status == scan_status::token) {
        ++lc.pos;
        lx.emit1(tok::of(stop.ch));
      }
      continue;
    }
    // Dropped without a token; character 0 would otherwise give the code 1, which is the segment
    // start code.
    if (c <= 6) {
      ++lc.pos;
      continue;
    }
    if (cmpalp(c) || (c == ch::dollar && length - lc.pos >= 2)) {
      lx.name();
      continue;
    }
    if (c == dquote) {
      lx.quoted(dquote, tok::dq_chars);
      continue;
    }
    if (glyph_code(c) != c) {
      c = glyph_code(c);
    } else if (c == zilde) {
      ++lc.pos;
      lx.emit1(tok::zilde);
      continue;
    } else if (c >= 128) {
      // A one-byte token is 2c+1, which fits a byte only up to character 127. An unmapped higher
      // code therefore goes on as a blank and, unlike a typed blank, gets a token.
      c = ch::blank;
    }

    switch (c) {
      case ch::backspace:
      case ch::line_feed:
      case ch::carriage_return:
        ++lc.pos;
        continue;
      case ch::del:
      case ch::del_tilde: {
        if ((w->state & st::fixing) && w->class_prompt == 0) dfn1er(lc.pos, lc.out, w);
        if (c == ch::del_tilde) w->defn_flags |= dfl::locked;
        if (w->defn_flags & dfl::del_seen) {
          for (uint32_t i = lc.pos + 1; i < length; ++i)
            if (!is_blank(text[i])) dfn1er(i, lc.out, w);
          w->defn_flags |= dfl::closed;
          lexfup(lc, w);
          ctx.lines->dfnent(w);
          return 0;
        }
        w->defn_flags |= dfl::del_seen;
        // An opening ∇ must come before anything else: no label, still the first segment, and a
        // length of 3, which is the bare header.
        if (rd16(w->at(lx.line + 16)) != 0 || lc.seg_field != lx.first_field() ||
            rd16(w->at(lc.seg_field)) != 3)
          dfn1er(lc.pos, lc.out, w);
        ++lc.pos;
        continue;
      }
      case ch::lamp:
        lx.comment();
        continue;
      case ch::left_bracket: {
        const bool del_editor = w->state & st::defining;
        const bool line_start = lc.total == 0 && rd16(w->at(lx.line + 16)) == 0;
        if (!del_editor && (w->defn_flags & dfl::del_seen)) {
          // The header of a definition opened on this line ends here.
          if ((w->state & st::fixing) && w->class_prompt == 0) dfn1er(lc.pos, lc.out, w);
          w->defn_flags |= dfl::header_bracket;
          lexfup(lc, w);
          ctx.lines->dfnhfx(w);
          // The header's token line has been ended and handed over, so the bracket command needs a
          // new one; `lc.pos` still stands on the bracket.
          lx.start();
        } else if (!(del_editor && line_start)) {
          ++lc.pos;
          lx.emit1(tok::lbracket);
          continue;
        } else if (w->state & st::fixing) {
          dfn1er(lc.pos, lc.out, w);
        }
        const int answer = ctx.lines->lbrksv(lc, w);
        // Answer 5 carries on with the rest of this line; 6 and 7 mean it is used up, 7 with no
        // prompt to follow; 8 passes the text from `lc.pos` to the system commands.
        if (answer == 5) continue;
        if (answer < 5 || answer > 8) sup_syser(unit, 1747, w);
        // The command took the line: the empty token line is given back
        // (a reedit has given it back already).
        if (w->next_line != 0) {
          lexfup(lc, w);
          clrkil(w);
        }
        if (answer == 6) return 0;
        if (answer == 7) return 8;
        return ctx.lines->syscmd(text + lc.pos, length - lc.pos, w);
      }
      case ch::colon:
        lx.colon();
        continue;
      case ch::quote:
        lx.quoted(ch::quote, tok::chars);
        continue;
      case ch::quad:
        lx.quad_name();
        continue;
      case ch::diamond:
        lx.diamond();
        continue;
      default:
        ++lc.pos;
        lx.emit1(tok::of(c));
        continue;
    }
  }

  lexfup(lc, w);
  // Only a line outside the definition editor and with no definition flag set is executed or
  // offered to the class handler; others belong to a definition.
  if (!(w->state & st::defining) && w->defn_flags == 0)
    return w->class_prompt != 0 ? ctx.lines->consider_class_defn_line(w) : 4;
  ctx.lines->dfnent(w);
  return 0;
}

}  // namespace kova
