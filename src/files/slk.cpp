// SLK: the character table, reading a text into an array image, writing an array.
#include "files/slk.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

// Printable ASCII stands for itself, the semicolon for two; the accented
// letters are ESC N, an accent letter (A grave, B acute, C circumflex, D
// tilde, H diaeresis, J ring, K cedilla) and the base letter; the APL
// symbols, box-drawing and control characters have no entry.
const char* const slk_table[256] = {
    nullptr,       // 0 no character
    nullptr,       // 1 control 01
    nullptr,       // 2 control 02
    nullptr,       // 3 control 03
    nullptr,       // 4 control 04
    nullptr,       // 5 control 05
    nullptr,       // 6 control 06
    nullptr,       // 7 ⍐
    nullptr,       // 8 control 08
    nullptr,       // 9 ⍗
    "\x1b :",      // 10 control 0A
    nullptr,       // 11 ⍇
    nullptr,       // 12 ⍈
    "\x1b =\x1b :", // 13 control 0D
    nullptr,       // 14 ⍱
    nullptr,       // 15 ⍲
    nullptr,       // 16 ⍒
    nullptr,       // 17 ⍋
    nullptr,       // 18 ⌽
    nullptr,       // 19 ⍉
    nullptr,       // 20 ⊖
    nullptr,       // 21 ⍟
    nullptr,       // 22 ⌶
    nullptr,       // 23 ⍫
    nullptr,       // 24 ⍎
    nullptr,       // 25 ⍕
    nullptr,       // 26 ⍀
    nullptr,       // 27 ⌿
    nullptr,       // 28 ⍝
    nullptr,       // 29 ⍞
    "!",           // 30 !
    nullptr,       // 31 ⌹
    " ",           // 32  
    "\x1bNH ",     // 33 ¨
    ")",           // 34 )
    "<",           // 35 <
    nullptr,       // 36 ≤
    "=",           // 37 =
    ">",           // 38 >
    "]",           // 39 ]
    nullptr,       // 40 ∨
    "^",           // 41 ^
    nullptr,       // 42 ≠
    "\x1b/7",      // 43 ÷
    ",",           // 44 ,
    "+",           // 45 +
    ".",           // 46 .
    "/",           // 47 /
    "0",           // 48 0
    "1",           // 49 1
    "2",           // 50 2
    "3",           // 51 3
    "4",           // 52 4
    "5",           // 53 5
    "6",           // 54 6
    "7",           // 55 7
    "8",           // 56 8
    "9",           // 57 9
    "(",           // 58 (
    "[",           // 59 [
    ";;",          // 60 ;
    "\x1b-7",      // 61 ×
    ":",           // 62 :
    "\\",          // 63 backslash
    "-",           // 64 ¯
    nullptr,       // 65 ⍺
    nullptr,       // 66 ⊥
    nullptr,       // 67 ∩
    nullptr,       // 68 ⌊
    nullptr,       // 69 ∊
    "_",           // 70 _
    nullptr,       // 71 ∇
    "{",           // 72 {
    nullptr,       // 73 ⍳
    nullptr,       // 74 ∘
    "'",           // 75 '
    nullptr,       // 76 ⎕
    "|",           // 77 |
    nullptr,       // 78 ⊤
    nullptr,       // 79 ○
    "*",           // 80 *
    "?",           // 81 ?
    nullptr,       // 82 ⍴
    nullptr,       // 83 ⌈
    "~",           // 84 ~
    nullptr,       // 85 ↓
    nullptr,       // 86 ∪
    nullptr,       // 87 ⍵
    nullptr,       // 88 ⊃
    nullptr,       // 89 ↑
    nullptr,       // 90 ⊂
    nullptr,       // 91 ←
    nullptr,       // 92 ⊢
    nullptr,       // 93 →
    nullptr,       // 94 ≥
    "-",           // 95 -
    nullptr,       // 96 ⋄
    "A",           // 97 A
    "B",           // 98 B
    "C",           // 99 C
    "D",           // 100 D
    "E",           // 101 E
    "F",           // 102 F
    "G",           // 103 G
    "H",           // 104 H
    "I",           // 105 I
    "J",           // 106 J
    "K",           // 107 K
    "L",           // 108 L
    "M",           // 109 M
    "N",           // 110 N
    "O",           // 111 O
    "P",           // 112 P
    "Q",           // 113 Q
    "R",           // 114 R
    "S",           // 115 S
    "T",           // 116 T
    "U",           // 117 U
    "V",           // 118 V
    "W",           // 119 W
    "X",           // 120 X
    "Y",           // 121 Y
    "Z",           // 122 Z
    nullptr,       // 123 ∆
    nullptr,       // 124 ⊣
    nullptr,       // 125 ⍪
    "$",           // 126 $
    "}",           // 127 }
    nullptr,       // 128 no character
    nullptr,       // 129 control 01
    nullptr,       // 130 control 02
    nullptr,       // 131 control 03
    nullptr,       // 132 control 04
    nullptr,       // 133 control 05
    nullptr,       // 134 control 06
    nullptr,       // 135 control 07
    nullptr,       // 136 control 08
    nullptr,       // 137 control 09
    "\x1b :",      // 138 control 0A
    nullptr,       // 139 control 0B
    nullptr,       // 140 control 0C
    "\x1b =",      // 141 control 0D
    nullptr,       // 142 control 0E
    nullptr,       // 143 control 0F
    nullptr,       // 144 ┌
    nullptr,       // 145 ┐
    nullptr,       // 146 └
    nullptr,       // 147 ┘
    nullptr,       // 148 ─
    nullptr,       // 149 │
    nullptr,       // 150 ┼
    nullptr,       // 151 ├
    nullptr,       // 152 ┤
    nullptr,       // 153 ┴
    nullptr,       // 154 ┬
    nullptr,       // 155 control 1B
    nullptr,       // 156 control 1C
    "\x1bNBI",     // 157 Í
    nullptr,       // 158 control 1E
    nullptr,       // 159 control 1F
    "\"",          // 160 "
    "#",           // 161 #
    "%",           // 162 %
    "&",           // 163 &
    "@",           // 164 @
    "\x1bN#",      // 165 £
    "`",           // 166 `
    nullptr,       // 167 ≡
    nullptr,       // 168 ≢
    nullptr,       // 169 ⍷
    nullptr,       // 170 ⍸
    nullptr,       // 171 ⌻
    nullptr,       // 172 ⍂
    nullptr,       // 173 ⍤
    nullptr,       // 174 ⍥
    nullptr,       // 175 ⌷
    "\x1bNHA",     // 176 Ä
    "\x1bNJA",     // 177 Å
    "\x1bNKC",     // 178 Ç
    "\x1bNBE",     // 179 É
    "\x1bNDN",     // 180 Ñ
    "\x1bNHO",     // 181 Ö
    "\x1bNHU",     // 182 Ü
    "\x1bNBa",     // 183 á
    "\x1bNAa",     // 184 à
    "\x1bNCa",     // 185 â
    "\x1bNHa",     // 186 ä
    "\x1bNDa",     // 187 ã
    "\x1bNJa",     // 188 å
    "\x1bNKc",     // 189 ç
    "\x1bNBe",     // 190 é
    "\x1bNAe",     // 191 è
    "\x1bNCe",     // 192 ê
    "\x1bNHe",     // 193 ë
    "\x1bNBi",     // 194 í
    "\x1bNAi",     // 195 ì
    "\x1bNCi",     // 196 î
    "\x1bNHi",     // 197 ï
    "\x1bNDn",     // 198 ñ
    "\x1bNBo",     // 199 ó
    "\x1bNAo",     // 200 ò
    "\x1bNCo",     // 201 ô
    "\x1bNHo",     // 202 ö
    "\x1bNDo",     // 203 õ
    "\x1bNBu",     // 204 ú
    "\x1bNAu",     // 205 ù
    "\x1bNCu",     // 206 û
    "\x1bNHu",     // 207 ü
    "\x1bNAA",     // 208 À
    "\x1bNDA",     // 209 Ã
    "\x1bNDO",     // 210 Õ
    "\x1bNj",      // 211 Œ
    "\x1bNz",      // 212 œ
    "\x1bNa",      // 213 Æ
    "\x1bNq",      // 214 æ
    nullptr,       // 215 ⍬
    "\x1bNi",      // 216 Ø
    "\x1bNy",      // 217 ø
    "\x1bN?",      // 218 ¿
    "\x1bN!",      // 219 ¡
    "\x1bN{",      // 220 ß
    "\x1bNHy",     // 221 ÿ
    nullptr,       // 222 no character
    nullptr,       // 223 no character
    nullptr,       // 224 no character
    "a",           // 225 a
    "b",           // 226 b
    "c",           // 227 c
    "d",           // 228 d
    "e",           // 229 e
    "f",           // 230 f
    "g",           // 231 g
    "h",           // 232 h
    "i",           // 233 i
    "j",           // 234 j
    "k",           // 235 k
    "l",           // 236 l
    "m",           // 237 m
    "n",           // 238 n
    "o",           // 239 o
    "p",           // 240 p
    "q",           // 241 q
    "r",           // 242 r
    "s",           // 243 s
    "t",           // 244 t
    "u",           // 245 u
    "v",           // 246 v
    "w",           // 247 w
    "x",           // 248 x
    "y",           // 249 y
    "z",           // 250 z
    nullptr,       // 251 ⍙
    "\x1bNAE",     // 252 È
    "\x1b(0",      // 253 €
    nullptr,       // 254 no character
    nullptr,       // 255 control 7F
};

namespace {

constexpr uint8_t cr = 13;
constexpr uint8_t lf = 10;
constexpr uint8_t esc = 27;
// Counts the ESC itself, so an escape with no entry costs ESC and the two bytes after it.
constexpr int skipped_by_unknown_escape = 3;

// The entries that begin with ESC, in order of internal code.
struct escape_entry {
  uint8_t code;
  const char* text;
  size_t length;
};
// Built from slk_table on first use and kept. slk_read_char takes the first entry that matches, so
// the order by code matters: codes 10 and 138 share one text and read back as 10, and the text of
// 13 begins with that of 141 but is tried before it, so the longer sequence is found whole.
const std::vector<escape_entry>& escape_entries() {
  static const std::vector<escape_entry> entries = [] {
    std::vector<escape_entry> v;
    for (int c = 0; c < 256; ++c)
      if (slk_table[c] != nullptr && slk_table[c][0] == '\x1b')
        v.push_back({static_cast<uint8_t>(c), slk_table[c], std::strlen(slk_table[c])});
    return v;
  }();
  return entries;
}

// The zero byte counts as a record end, so scans that stop here cannot run past the end of the
// text.
bool ends_record(uint8_t c) { return c == 0 || c == cr || c == lf; }

// Drops the top bit and folds A to Z to small letters, so record kinds and item letters compare
// equal in either case: 'K' and 'k' both give 'k'.
char folded_letter(uint8_t c) {
  c &= 0x7F;
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

// Where a text field ends: a single semicolon, a line end or the zero byte.
const uint8_t* field_end(const uint8_t* p) {
  for (;;) {
    if (ends_record(*p)) return p;
    if (*p == ';') {
      // Reading p[1] stays inside the text: *p is a semicolon here, so at worst p[1] is the
      // closing zero byte. A doubled semicolon is data and is stepped over as a pair: in "a;;b;K1"
      // the field ends at the semicolon after b.
      if (p[1] != ';') return p;
      p += 2;
      continue;
    }
    ++p;
  }
}

// A row or column number.
int64_t position(double v) {
  // Written as a negated comparison so that a NaN also lands here. Holding positions to the 32-bit
  // range keeps the 64-bit sums and differences made from them, such as a position less its
  // origin, from overflowing.
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return static_cast<int64_t>(std::trunc(v));
}

// The four whole numbers r0 c0 r1 c1 of a D field, single blanks between.
bool data_range(const uint8_t* p, const uint8_t* end, int64_t (&range)[4]) {
  for (int k = 0; k < 4; ++k) {
    if (k > 0) {
      if (p >= end || *p != ' ') return false;
      ++p;
    }
    const uint8_t* q = p;
    double v;
    // The number is read from the whole text, not from a copy of the field, so q > end catches one
    // that runs beyond the field.
    if (!ix::read_decimal(q, v) || q > end || v != std::trunc(v)) return false;
    range[k] = position(v);
    p = q;
  }
  // Anything left after the fourth number makes the field invalid.
  return p == end;
}

// A cell's value as read by the second pass of a nested matrix.
struct slk_cell {
  // Index of the cell counted row by row from 0, the same order as the slots of the result.
  uint64_t place;
  bool number;
  double value;
  // An offset and not a pointer, because the texts buffer may move as later cells are added to it.
  uint64_t text;    // its characters in the texts buffer
  uint64_t length;
};

// What the first pass has learnt of the values. It moves from none to integer or floating, from
// integer to floating at the first number that is not a whole 32-bit one, and to nested at the
// first text, where it stays.
enum class cell_type { none, integer, floating, nested };

// Reads the text twice through records(). The first pass gathers the bounds, the origin, the
// largest position and the type of the values; slk_to_array then settles rows, columns and, for a
// numeric result, data, sets second, and runs the records again to store the values. Those members
// must be set before the second pass starts.
struct slk_reader {
  const uint8_t* text;
  bool second = false;
  // Bounds.
  int64_t bound_rows = 0, bound_columns = 0;
  bool rows_given = false, columns_given = false;
  // Subtracted from each X and Y, so that the first cell of the data range becomes row 1, column
  // 1. Without a D field it stays 0.
  int64_t origin_row = 0, origin_column = 0;
  // Measured after the origin is taken off. They give the size of the matrix when the text has no
  // bounds.
  int64_t largest_row = 0, largest_column = 0;
  // Where the next cell goes.
  int64_t row = 0, column = 0;
  cell_type type = cell_type::none;
  // The matrix of the second pass.
  uint64_t rows = 0, columns = 0;
  // Points into the image held by the caller's array, and stays null for a nested result, whose
  // values wait in cells until the sizes are known.
  uint8_t* data = nullptr;  // a numeric matrix's elements
  // One entry for each value in the order of the text, so a place given twice has two entries.
  std::vector<slk_cell> cells;
  std::vector<uint8_t> texts;
  char* message = nullptr;

  // Returns the failure code so that a caller can report and leave in one statement.
  int fail(const char* why) {
    report_error(why, message);
    return conv::data_damaged;
  }

  // The position stays in force until the next X or Y, also across records: after "C;Y2;X1;K5" the
  // record "C;X2;K6" stores 6 in row 2, column 2.
  void place(char letter, double value) {
    if (letter == 'x') column = position(value) - origin_column;
    else row = position(value) - origin_row;
  }
  void note_largest() {
    largest_row = std::max(largest_row, row);
    largest_column = std::max(largest_column, column);
  }

  // Takes the bounds in the first pass. Y and X must come before a D field, since D is checked
  // against them. D counts from 0 while Y and X are sizes, so the last row and column of D must be
  // below them.
  int bounds_record(const uint8_t* p) {
    for (;;) {
      const uint8_t* end;
      double v;
      const char letter = parse_slk_item(p, end, v);
      if (letter == 0) return 0;
      if (end == nullptr) {
        if (letter == 'x') {
          bound_columns = position(v);
          columns_given = true;
        } else if (letter == 'y') {
          bound_rows = position(v);
          rows_given = true;
        }
        continue;
      }
      if (letter == 'd') {
        int64_t r[4];
        if (!data_range(p, end, r) || r[0] > r[2] || r[1] > r[3] || !rows_given || !columns_given ||
            bound_rows <= r[2] || bound_columns <= r[3])
          return fail("Unexpected data range in Bounds record");
        // The bounds shrink to the data range. With Y10, X5 and D "2 1 9 4" the result has 9-2+1 =
        // 8 rows and 4-1+1 = 4 columns, and a cell at Y3, X2 becomes row 1, column 1.
        bound_rows = r[2] - r[0] + 1;
        bound_columns = r[3] - r[1] + 1;
        origin_row = r[0];
        origin_column = r[1];
      }
      // For a text item parse_slk_item leaves the cursor at the start of the text, so it must be
      // moved to the end here, or the text would be read as further items.
      p = end;
    }
  }

  // Handles one K value at the current position. The first pass only widens the type and notes the
  // position; the second stores the value. For a number begin and end are not used.
  int value(bool number, double v, const uint8_t* begin, const uint8_t* end) {
    if (!second) {
      if (!number) type = cell_type::nested;
      else if (type == cell_type::none) type = ix::is_whole_int32(v) ? cell_type::integer : cell_type::floating;
      else if (type == cell_type::integer && !ix::is_whole_int32(v)) type = cell_type::floating;
      note_largest();
      return 0;
    }
    // The checks for less than 1 come first, because a negative position cast to unsigned would be
    // a huge number. A position still 0 because no X or Y was given is refused here as well.
    if (row < 1 || column < 1 || static_cast<uint64_t>(row) > rows || static_cast<uint64_t>(column) > columns)
      return fail("Cell row/column out of range");
    // Row by row from 0: row 2, column 3 of a matrix with 4 columns is place 1*4+2 = 6.
    const uint64_t at = static_cast<uint64_t>(row - 1) * columns + static_cast<uint64_t>(column - 1);
    if (type == cell_type::integer) {
      if (!number || !ix::is_whole_int32(v)) return fail("Inconsistent cell data type");
      wr32(data + 4 * at, static_cast<uint32_t>(static_cast<int32_t>(v)));
      return 0;
    }
    if (type == cell_type::floating) {
      if (!number) return fail("Inconsistent cell data type");
      wrf64(data + 8 * at, v);
      return 0;
    }
    slk_cell c{at, number, v, texts.size(), 0};
    if (!number) {
      // Takes off one enclosing pair of quotes and leaves quotes inside the text alone. The length
      // test keeps a lone quote from being taken as both ends.
      if (end - begin >= 2 && *begin == '"' && end[-1] == '"') {
        ++begin;
        --end;
      }
      while (begin < end) texts.push_back(slk_read_char(begin, end));
      // Counted after decoding, since an escape sequence or a doubled semicolon takes several
      // bytes but gives one character: "a;;b" has a length of 3.
      c.length = texts.size() - c.text;
    }
    cells.push_back(c);
    return 0;
  }

  // Serves C and F records. An F record moves the position, which the next C record may rely on,
  // but its K is ignored and its position does not count towards the largest. A value goes to the
  // position in force when its K is met, so X and Y must stand before K.
  int cell_record(const uint8_t* p, bool format) {
    for (;;) {
      const uint8_t* end;
      double v;
      const char letter = parse_slk_item(p, end, v);
      if (letter == 0) return 0;
      if (end == nullptr && (letter == 'x' || letter == 'y')) {
        place(letter, v);
        if (!format) note_largest();
      } else if (letter == 'k' && !format) {
        if (const int r = value(end == nullptr, v, p, end); r != 0) return r;
      }
      if (end != nullptr) p = end;
    }
  }

  // Every record of the text.
  int records() {
    // Both passes must start from the same state, so that a cell gets the same position in each.
    // The bounds are not reset, because the second pass needs what the first one found.
    row = column = 0;
    origin_row = origin_column = 0;
    for (const uint8_t* p = text; *p != 0;) {
      const char kind = folded_letter(*p);
      // Only a single letter directly followed by a semicolon is taken as a record, so an "ID;..."
      // line is passed over. The "E" line does not stop the reading either; the zero byte does.
      if (!ends_record(*p) && p[1] == ';') {
        int r = 0;
        // The bounds were checked and reduced in the first pass, so the second takes only the
        // origin from the record, at the moment the first pass set it.
        if (kind == 'b') r = second ? 0 : bounds_record(p + 1);
        else if (kind == 'c' || kind == 'f') r = cell_record(p + 1, kind == 'f');
        if (r != 0) return r;
        if (second && kind == 'b') bounds_origin(p + 1);
      }
      while (!ends_record(*p)) ++p;
      // CR LF counts as one line end, and a lone CR or LF is accepted too. The zero byte is not
      // stepped over, so the loop sees it and stops.
      if (*p == cr && p[1] == lf) p += 2;
      else if (*p != 0) ++p;
    }
    return 0;
  }

  // The second pass takes the origin of the data range where the first did.
  void bounds_origin(const uint8_t* p) {
    for (;;) {
      const uint8_t* end;
      double v;
      const char letter = parse_slk_item(p, end, v);
      if (letter == 0) return;
      if (end == nullptr) continue;
      int64_t r[4];
      if (letter == 'd' && data_range(p, end, r)) {
        origin_row = r[0];
        origin_column = r[1];
      }
      p = end;
    }
  }
};

// Length of the nested image: the header, a 4-byte slot for each place, and the items. `last`
// holds for each place the index of its cell, or -1 for none. The choice of item must match the
// writing loop in slk_to_array case by case, or the items would overrun or fall short of the
// image.
uint64_t nested_length(const slk_reader& s, const std::vector<int64_t>& last, uint64_t places) {
  uint64_t length = ix::matrix_header + 4 * places;
  for (uint64_t i = 0; i < places; ++i) {
    if (last[i] < 0) {
      length += ix::char_vector_length(0);
      continue;
    }
    const slk_cell& c = s.cells[static_cast<size_t>(last[i])];
    length += c.number ? ix::number_scalar_length(c.value) : ix::char_vector_length(c.length);
  }
  return length;
}

}  // namespace

// Reads one item and returns its folded letter, or 0 at the end of the record. For a number the
// cursor moves past it, text_end is null and value is set; for a text the cursor stands at its
// first character, text_end marks its end and value is -1. Callers tell the two apart by text_end.
char parse_slk_item(const uint8_t*& cursor, const uint8_t*& text_end, double& value) {
  const uint8_t* p = cursor;
  // The separator before an item is optional, so the cursor may stand on it or just after it. A
  // semicolon at the very end of a record gives no further item.
  if (*p == ';') ++p;
  text_end = nullptr;
  value = -1;
  if (ends_record(*p)) {
    cursor = p;
    return 0;
  }
  const char letter = folded_letter(*p++);
  const uint8_t* q = p;
  while (*q == ' ' || *q == '\t') ++q;
  double v;
  // A number counts only if it fills the field. "X12;K5" gives x and 12, but "K12;;a" is a text,
  // since the doubled semicolon belongs to the data, and so is the "0 0 9 4" of a D field.
  if (ix::read_decimal(q, v) && ((*q == ';' && q[1] != ';') || ends_record(*q))) {
    value = v;
    cursor = q;
    return letter;
  }
  // Back to just after the letter, so blanks skipped in the search for a number remain part of the
  // text.
  cursor = p;
  text_end = field_end(p);
  return letter;
}

// Decodes one character and moves the cursor past its bytes. The cursor must be before end, as the
// first byte is read at once; it never moves beyond end, because every step is held to the bytes
// left.
uint8_t slk_read_char(const uint8_t*& cursor, const uint8_t* end) {
  const uint8_t c = *cursor;
  const size_t left = static_cast<size_t>(end - cursor);
  if (c == esc) {
    for (const escape_entry& e : escape_entries())
      if (e.length <= left && std::memcmp(cursor, e.text, e.length) == 0) {
        cursor += e.length;
        return e.code;
      }
    // An unknown escape becomes one question mark. ESC N A x matches no entry, so ESC N A is
    // dropped and x is read next, giving "?x"; near the end of the field fewer bytes are skipped.
    cursor += std::min<size_t>(skipped_by_unknown_escape, left);
    return ch::query;
  }
  if (c == ';' && left >= 2 && cursor[1] == ';') {
    cursor += 2;
    return ch::semicolon;
  }
  ++cursor;
  return fontin(c);
}

// Builds the image of a matrix from a zero-terminated text. Returns 0 with the array set, or a
// failure code with the array empty; `room` is the largest image allowed, in bytes.
int slk_to_array(const char* text, array_image& array, char* message, uint64_t room) {
  array.reset();
  slk_reader s;
  s.text = reinterpret_cast<const uint8_t*>(text);
  s.message = message;
  if (const int r = s.records(); r != 0) return r;
  int64_t rows = s.bound_rows, columns = s.bound_columns;
  // Without a usable row count the size comes from the cells seen, but only if no column count was
  // given either. Rows without columns leave columns at 0 and fail at the next test.
  if (!s.rows_given || rows < 1) {
    if (s.columns_given || s.largest_row < 1) return s.fail("Could not determine bounds of array");
    rows = s.largest_row;
    columns = s.largest_column;
  }
  if (columns < 1) return s.fail("Could not determine bounds of array");
  // No K value was found, so there is no element type to build with.
  if (s.type == cell_type::none) return s.fail("Unexpected cell data type");

  s.rows = static_cast<uint64_t>(rows);
  s.columns = static_cast<uint64_t>(columns);
  const uint64_t places = s.rows * s.columns;
  if (places > conv::no_limit / 4) return conv::ws_full;
  s.second = true;
  if (s.type != cell_type::nested) {
    const bool whole = s.type == cell_type::integer;
    // Every element has one width, so the size is known before the values are read: 3 by 2
    // integers take 24 bytes after the header, and floating numbers 48.
    const uint64_t length = ix::matrix_header + places * (whole ? 4 : 8);
    if (length > room) return conv::ws_full;
    array = ix::new_image(length);
    if (!array) {
      report_error("Could not allocate memory for array", message);
      return conv::file_io;
    }
    ix::set_matrix_header(array.get(), length, whole ? ty::integer : ty::floating, s.rows, s.columns);
    s.data = array.get() + ix::matrix_header;
    // A value may still be refused in this pass, for instance one outside the bounds, and then the
    // partly filled image must not reach the caller.
    if (const int r = s.records(); r != 0) {
      array.reset();
      return r;
    }
    return 0;
  }
  // An early estimate that takes each place as an empty vector, so that large bounds are refused
  // before memory is spent on the second pass and the index of places. The exact length is tested
  // again below.
  if (ix::matrix_header + 4 * places + places * ix::char_vector_length(0) > room) return conv::ws_full;
  if (const int r = s.records(); r != 0) return r;
  // The last value given for a place is the one it keeps.
  std::vector<int64_t> last(places, -1);
  // The cells are in text order, so a later index overwrites an earlier one; places that keep -1
  // have no value.
  for (size_t k = 0; k < s.cells.size(); ++k) last[s.cells[k].place] = static_cast<int64_t>(k);
  const uint64_t length = nested_length(s, last, places);
  if (length > room) return conv::ws_full;
  array = ix::new_image(length);
  if (!array) {
    report_error("Could not allocate memory for array", message);
    return conv::file_io;
  }
  uint8_t* const image = array.get();
  ix::set_matrix_header(image, length, ty::nested, s.rows, s.columns);
  uint8_t* const slots = image + ix::matrix_header;
  uint8_t* next = slots + 4 * places;
  for (uint64_t i = 0; i < places; ++i) {
    // A slot holds the distance of its item from the start of the image, not an address, so it
    // stays valid wherever the image is copied.
    wr32(slots + 4 * i, static_cast<uint32_t>(next - image));
    // A place with no value becomes an empty character vector, as nested_length counted it.
    if (last[i] < 0) {
      next = ix::put_char_vector(next, nullptr, 0);
      continue;
    }
    const slk_cell& c = s.cells[static_cast<size_t>(last[i])];
    next = c.number ? ix::put_number_scalar(next, c.value)
                    : ix::put_char_vector(next, s.texts.data() + c.text, c.length);
  }
  return 0;
}

// --- Writing ----------------------------------------------------------------------------

void slk_output_char(uint8_t c, ix::text_sink& out) {
  // A character without an entry is written as a question mark, so it cannot be read back. Codes
  // 64 and 95 are both written as a hyphen and cannot be told apart afterwards.
  const char* e = slk_table[c];
  if (e == nullptr) out.put('?');
  else out.put_text(e);
}

// Row and column count from 0 here and from 1 in the text: row 2, column 0 gives "C;Y3;X1;K" and
// column 1 after it "C;X2;K". Y is written for the first column only, so the cells of a row must
// be written in order, starting with column 0.
void slk_output_cell_spec(uint64_t row, uint64_t column, ix::text_sink& out) {
  char spec[64];
  const auto first = static_cast<unsigned long long>(row + 1), other = static_cast<unsigned long long>(column + 1);
  const int n = column == 0 ? std::snprintf(spec, sizeof spec, "C;Y%llu;X1;K", first)
                            : std::snprintf(spec, sizeof spec, "C;X%llu;K", other);
  out.put(spec, static_cast<size_t>(n));
}

namespace {

void value_chars(const uint8_t* chars, uint64_t n, ix::text_sink& out) {
  for (uint64_t k = 0; k < n; ++k) slk_output_char(chars[k], out);
}
// A carriage return's entry joins the rows of a display.
const ix::item_writer value_writer{value_chars, "\"", "\"", slk_table[ch::carriage_return]};

}  // namespace

// Makes one attempt to write the whole text into a buffer of `size` bytes. ws_full is returned
// when the sink is full; `length` stays 0 on any failure and leaves out the closing zero byte on
// success.
int try_array_to_slk(const uint8_t* array, char* buffer, uint64_t& length, uint64_t size, char* message, ws* w) {
  length = 0;
  ix::cell_grid g;
  if (const int r = layout_cells(array, "SLK", g, message); r != 0) return r;
  ix::text_sink out(buffer, size);
  // Each row of a character array becomes one quoted text in column 1, which is why the bounds
  // record gives X1 and not the number of characters.
  const bool characters = g.kind == ix::cell_grid::form::character;
  char bounds[64];
  const int n = std::snprintf(bounds, sizeof bounds, "B;Y%llu;X%llu\r\n", static_cast<unsigned long long>(g.rows),
                              static_cast<unsigned long long>(characters ? 1 : g.columns));
  out.put("ID;PKOVA;N;E\r\n");
  out.put("P;PGeneral\r\n");
  out.put(bounds, static_cast<size_t>(n));
  // Used only after the nested form has been ruled out; every element type other than floating is
  // then written as an integer.
  const bool integral = g.type != ty::floating;
  for (uint64_t row = 0; row < g.rows; ++row) {
    const uint64_t first = row * g.columns;
    if (characters) {
      slk_output_cell_spec(row, 0, out);
      out.put('"');
      value_chars(g.data + first, g.columns, out);
      out.put('"');
      out.put("\r\n");
    } else {
      for (uint64_t c = 0; c < g.columns; ++c) {
        slk_output_cell_spec(row, c, out);
        if (g.kind == ix::cell_grid::form::nested) {
          if (const int r = put_nested_item(g.item(first + c), value_writer, out, message, w); r != 0) return r;
        } else if (integral) {
          out.put_integer(g.integer(first + c));
        } else {
          out.put_number(g.number(first + c));
        }
        out.put("\r\n");
      }
    }
    // Tested once a row, so a buffer that is too small ends the attempt early instead of after all
    // the rows.
    if (out.full) return conv::ws_full;
  }
  out.put("E\r\n");
  if (out.full) return conv::ws_full;
  *out.p = 0;
  length = static_cast<uint64_t>(out.p - buffer);
  return 0;
}

// The layout made here serves to estimate the first buffer size and to refuse an unsuitable array
// before any writing. Each attempt lays the array out again and starts from an empty buffer, so
// nothing carries over from a failed one. The unnamed argument is ignored.
int array_to_slk(const uint8_t* array, int, interchange_text& text, uint64_t& length, char* message, ws* w) {
  ix::cell_grid g;
  if (const int r = layout_cells(array, "SLK", g, message); r != 0) return r;
  return ix::write_with_growth(
      ix::estimate_size(g), "SLK",
      [&](char* buffer, uint64_t size, uint64_t& n) { return try_array_to_slk(array, buffer, n, size, message, w); },
      text, length, message);
}

}  // namespace kova
