// The transfer file's code tables and its records.
#include "commands/transfer_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/charset.h"

namespace kova {
namespace {

// Keeps just the text of the conversion, so a character outside the internal set shows up as a
// wrong length or code in the caller's check.
std::vector<uint8_t> internal(const std::string& utf8) { return utf8_to_internal(utf8).text; }

// Characters of APL text and the byte each travels as.
TEST(TransferTables, OutputAndInputAgreeOnTheCharactersOfAplText) {
  struct Case {
    const char* glyph;
    uint8_t file_byte;
  };
  const Case cases[] = {
      {" ", 0x20}, {"A", 0x41}, {"Z", 0x5A}, {"0", 0x30}, {"9", 0x39}, {"a", 0x61}, {"z", 0x7A},
      {"'", 0x27}, {"(", 0x28}, {")", 0x29}, {"⍴", 0xE6}, {"⊂", 0xE2}, {"←", 0xBD}, {"⎕", 0x90},
      {"¯", 0xFD}, {".", 0x2E}, {"∆", 0xB6}, {"⍙", 0xF7}, {"+", 0x2B}, {"÷", 0xF6}, {"∇", 0xB7},
  };
  // Each pair is checked in both directions. The size check comes first because code[0] is read
  // right after it, and a glyph that converted to nothing would leave no element there.
  for (const Case& c : cases) {
    const auto code = internal(c.glyph);
    ASSERT_EQ(code.size(), 1u) << c.glyph;
    EXPECT_EQ(tf_output_table[code[0]], c.file_byte) << c.glyph;
    EXPECT_EQ(tf_input_table[c.file_byte], code[0]) << c.glyph;
  }
}

// Every internal code comes back through the input table, except the few
// that the output table folds onto another character.
TEST(TransferTables, RoundTripExceptTheFoldedCodes) {
  // Thirty-six codes that share their file byte with another character, so they cannot come back.
  // Code 255, for instance, goes out as 0xFF, and 0xFF comes in as 0x20.
  const std::set<int> folded = {1,   2,   3,   4,   5,   6,   128, 136, 138, 141, 144, 145,
                                150, 158, 159, 174, 179, 187, 203, 208, 209, 210, 211, 212,
                                213, 214, 216, 217, 221, 222, 223, 224, 252, 253, 254, 255};
  for (int c = 0; c < 256; ++c) {
    // The list is held exactly: a listed code that starts to come back fails here, just as an
    // unlisted one that stops coming back fails below. A table change has to be matched in the
    // list.
    if (folded.count(c)) {
      EXPECT_NE(tf_input_table[tf_output_table[c]], c) << c;
    } else {
      EXPECT_EQ(tf_input_table[tf_output_table[c]], c) << c;
      EXPECT_EQ(tf_output_table[tf_input_table[tf_output_table[c]]], tf_output_table[c]) << c;
    }
  }
}

// Compares one whole row of sixteen from each table, then the last entry of each. The input row
// gives 0x4D for seven different bytes, so that table cannot be inverted to obtain the output
// table.
TEST(TransferTables, RowsAsEntered) {
  const uint8_t out_row_6[16] = {0xD8, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47,
                                 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
  const uint8_t in_row_b[16] = {0x1D, 0x1D, 0x1D, 0x4D, 0x4D, 0x15, 0x7B, 0x47,
                                0x5D, 0x4D, 0x4D, 0x4D, 0x4D, 0x5B, 0x44, 0x4D};
  const uint8_t ebcdic_row_7[16] = {0x20, 0x29, 0x21, 0xAB, 0xAA, 0xA9, 0x20, 0x20,
                                    0x28, 0xA6, 0x3E, 0xA1, 0xA4, 0x4B, 0x25, 0xA0};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(tf_output_table[0x60 + i], out_row_6[i]) << i;
    EXPECT_EQ(tf_input_table[0xB0 + i], in_row_b[i]) << i;
    EXPECT_EQ(tf_ebcdic_table[0x70 + i], ebcdic_row_7[i]) << i;
  }
  EXPECT_EQ(tf_output_table[0xFF], 0xFF);
  EXPECT_EQ(tf_input_table[0xFF], 0x20);
  EXPECT_EQ(tf_ebcdic_table[0xFF], 0x20);
}

TEST(TransferTables, EbcdicLettersDigitsAndPunctuation) {
  const auto az = internal("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const uint8_t ebcdic_az[26] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4,
                                 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9};
  for (int i = 0; i < 26; ++i) EXPECT_EQ(tf_ebcdic_table[ebcdic_az[i]], az[i]) << i;
  for (int d = 0; d < 10; ++d) EXPECT_EQ(tf_ebcdic_table[0xF0 + d], 0x30 + d);
  EXPECT_EQ(tf_ebcdic_table[0x40], internal(" ")[0]);
  EXPECT_EQ(tf_ebcdic_table[0x7D], internal("'")[0]);
  EXPECT_EQ(tf_ebcdic_table[0x4D], internal("(")[0]);
  EXPECT_EQ(tf_ebcdic_table[0x5D], internal(")")[0]);
}

std::vector<uint8_t> records_of(size_t length) {
  std::vector<uint8_t> form(length, internal("A")[0]);
  std::vector<uint8_t> out;
  append_transfer_records(out, form.data(), form.size());
  return out;
}

// A record carries 71 characters in columns 2 to 72, and X in column 1 marks the last one. Length
// 142 fills two records with no empty third, while 143 needs a third for its single last
// character.
TEST(TransferRecords, LayoutAndContinuation) {
  struct Case {
    size_t length;
    std::string marks;  // column 1 of each record
  };
  for (const Case& c : {Case{1, "X"}, Case{71, "X"}, Case{72, " X"}, Case{142, " X"}, Case{143, "  X"}}) {
    const auto out = records_of(c.length);
    // 82 bytes are the mark, 71 characters, 7 blanks, the byte in column 80 and the line end.
    ASSERT_EQ(out.size(), 82 * c.marks.size()) << c.length;
    for (size_t r = 0; r < c.marks.size(); ++r) {
      const uint8_t* p = out.data() + 82 * r;
      EXPECT_EQ(p[0], static_cast<uint8_t>(c.marks[r])) << c.length << " record " << r;
      // Records before the last are full; the last takes what remains, so for length 143 record 2
      // holds 143 - 142 = 1 character.
      const size_t chars = r + 1 < c.marks.size() ? 71 : c.length - 71 * r;
      for (size_t i = 1; i < 79; ++i) EXPECT_EQ(p[i], i <= chars ? 0x41 : 0x20) << c.length << " column " << i + 1;
      EXPECT_EQ(p[79], 0xF8);
      EXPECT_EQ(p[80], 13);
      EXPECT_EQ(p[81], 10);
    }
  }
}

// An 80 byte card without a line end, filled with the EBCDIC blank 0x40. The text starts in column
// 2 and may have at most 79 bytes, since nothing here checks its length.
std::vector<uint8_t> ebcdic_card(uint8_t kind, const std::vector<uint8_t>& text) {
  std::vector<uint8_t> card(80, 0x40);
  card[0] = kind;
  for (size_t i = 0; i < text.size(); ++i) card[1 + i] = text[i];
  return card;
}

// One file mixes both kinds of record: 82 byte ASCII ones and 80 byte EBCDIC ones. The reader has
// to choose the length and the table again for each record from its column 1.
TEST(TransferRecords, ReaderTakesAsciiEbcdicAndComments) {
  const auto form = internal("CX 1 3 ABC");
  const std::string note = "* A COMMENT";
  std::vector<uint8_t> file(note.begin(), note.end());
  file.resize(80, ' ');
  file.push_back(13);
  file.push_back(10);
  append_transfer_records(file, form.data(), form.size());
  // NX 0 5 in EBCDIC, after an EBCDIC comment.
  auto c = ebcdic_card(0x5C, {});
  file.insert(file.end(), c.begin(), c.end());
  // The first 0xE7 is the mark in column 1; the second, within the text, is the letter X of the
  // name.
  c = ebcdic_card(0xE7, {0xD5, 0xE7, 0x40, 0xF0, 0x40, 0xF5});
  file.insert(file.end(), c.begin(), c.end());

  transfer_reader reader(file.data(), file.size());
  std::vector<uint8_t> got;
  ASSERT_EQ(reader.next(got), transfer_reader::status::object);
  // The form has 10 characters, but the object comes back as the full 71 of its record, so its
  // length does not tell where the form ended.
  ASSERT_EQ(got.size(), 71u);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + form.size()), form);
  EXPECT_EQ(got.back(), 32);  // the padding belongs to the form
  EXPECT_EQ(transfer_form_name(got.data(), got.size()), internal("X"));
  ASSERT_EQ(reader.next(got), transfer_reader::status::object);
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 6), internal("NX 0 5"));
  EXPECT_EQ(reader.next(got), transfer_reader::status::end);
}

// An unknown mark makes the file invalid instead of being skipped like a comment. A file that
// breaks off is treated more mildly: what was read before the break still counts as an object.
TEST(TransferRecords, ReaderRefusesUnknownColumnOneAndEndsOnAShortRecord) {
  std::vector<uint8_t> file(82, 0x20);
  file[0] = 'Q';
  transfer_reader bad(file.data(), file.size());
  std::vector<uint8_t> got;
  EXPECT_EQ(bad.next(got), transfer_reader::status::invalid);

  // 100 characters make two records of 71 and 29, 164 bytes in all. Cutting to 122 leaves the
  // first whole and 40 bytes of the second, which add nothing to the object.
  std::vector<uint8_t> cut = records_of(100);
  cut.resize(82 + 40);  // the object's last record is cut short
  transfer_reader reader(cut.data(), cut.size());
  ASSERT_EQ(reader.next(got), transfer_reader::status::object);
  EXPECT_EQ(got.size(), 71u);
  EXPECT_EQ(reader.next(got), transfer_reader::status::end);
}

// The first character of a form is its type and not part of the name, so AX←1 gives X. The 40
// letters of the long name are cut to 30.
TEST(TransferRecords, NameStopsAtBlankOrArrowAndKeepsThirty) {
  EXPECT_EQ(transfer_form_name(internal("AX←1").data(), 4), internal("X"));
  const auto long_form = internal("N" + std::string(40, 'B') + " 0 1");
  EXPECT_EQ(transfer_form_name(long_form.data(), long_form.size()), internal(std::string(30, 'B')));
}

// Every byte in every column of a long object (more records than the reader
// takes at a time, comments among them) comes through its record's table.
TEST(TransferRecords, EveryByteInEveryColumnThroughItsTable) {
  struct Kind {
    uint8_t more, last, comment;
    size_t length;  // of a record with its line end
    const uint8_t* table;
  };
  for (const Kind& k : {Kind{0x20, 0x58, 0x2A, 82, tf_input_table}, Kind{0x40, 0xE7, 0x5C, 80, tf_ebcdic_table}}) {
    constexpr size_t records = 700;
    std::vector<uint8_t> file, expected;
    for (size_t r = 0; r < records; ++r) {
      // Eight comments fall between the records of the object, the first before record 5. They
      // must neither end it nor add to it; their filling of 0x31 would show in the result if they
      // did.
      if (r % 97 == 5) {
        std::vector<uint8_t> note(k.length, 0x31);
        note[0] = k.comment;
        file.insert(file.end(), note.begin(), note.end());
      }
      // Columns 73 to 82 stay blank, without 0xF8 or a line end, so the reader has to step by the
      // record's length and not search for CR and LF.
      std::vector<uint8_t> card(k.length, 0x20);
      card[0] = r + 1 == records ? k.last : k.more;
      for (size_t c = 1; c <= 71; ++c) {
        // Runs of digits, blanks and points with every other byte among them.
        const uint8_t b = (r + c) % 5 == 0 ? static_cast<uint8_t>(r * 7 + c * 13) : "0123456789 .,-/"[(r + c) % 15];
        card[c] = b;
        expected.push_back(k.table[b]);
      }
      file.insert(file.end(), card.begin(), card.end());
    }
    transfer_reader reader(file.data(), file.size());
    std::vector<uint8_t> got;
    // All 700 records must arrive as a single object of 49700 characters.
    ASSERT_EQ(reader.next(got), transfer_reader::status::object);
    EXPECT_EQ(got, expected) << int(k.more);
    EXPECT_EQ(reader.next(got), transfer_reader::status::end);
  }
}

}  // namespace
}  // namespace kova
