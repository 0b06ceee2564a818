// Transfer files: the 80-column records that carry objects between APL
// systems. Each object travels as its transfer form (a text in the internal
// character set), cut into records of 71 characters:
//
//   column 1      " " more records of the object follow, "X" its last record
//   columns 2-72  the characters, translated by the output table
//   to column 79  blanks; column 80 the byte 0xF8; then CR LF
//
// On input column 1 also takes "*" (a comment) and the EBCDIC kinds 0x40,
// 0xE7 and 0x5C, whose 80-byte records have no line end. Columns 73 to 80
// are ignored.
//
// Nothing here touches a workspace; the commands that use it are in
// eval/transfer_commands.*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kova {

namespace tfile {
constexpr size_t card_columns = 80;
constexpr size_t record_length = 82;  // with CR LF
constexpr size_t text_columns = 71;
constexpr size_t max_name = 30;       // characters of a name a transfer form carries
constexpr uint8_t more_follows = 0x20;
constexpr uint8_t last_record = 0x58;
constexpr uint8_t comment = 0x2A;
constexpr uint8_t ebcdic_more = 0x40;
constexpr uint8_t ebcdic_last = 0xE7;
constexpr uint8_t ebcdic_comment = 0x5C;
constexpr uint8_t column_80 = 0xF8;
}  // namespace tfile

// The code tables: internal code to file byte, file byte to internal code,
// and EBCDIC byte to internal code.
extern const uint8_t tf_output_table[256];
extern const uint8_t tf_input_table[256];
extern const uint8_t tf_ebcdic_table[256];

// Appends the records of one transfer form of `length` characters (at
// least one) to `out`. A form may also come in pieces: every piece but the
// last holds a whole number of records' text and is appended with
// `ends_object` false.
void append_transfer_records(std::vector<uint8_t>& out, const uint8_t* form, size_t length,
                             bool ends_object = true);

// Reads the objects of a transfer file held in memory, one at a time.
class transfer_reader {
 public:
  enum class status { object, end, invalid };
  transfer_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next object's transfer form in the internal character set, with the
  // blanks that pad its last record. `end` once the file is used up (a
  // record cut short by the end of the file ends it, and what was
  // assembled is the last object); `invalid` for a record whose column 1
  // is none of the six kinds.
  status next(std::vector<uint8_t>& form);

  // The same object without translating it: its records' place in the
  // file, from `begin` (the first record, comments included) to `end`. The
  // records are checked for column 1 as `next` checks them.
  status next_records(size_t& begin, size_t& end);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The data records of one object (found by `transfer_reader::next_records`)
// translated a record at a time: each `take` writes the next data records'
// 71 characters each at `out`, as many whole records as `room` holds, and
// answers how many characters; 0 once the object has no more.
class transfer_records {
 public:
  transfer_records(const uint8_t* data, size_t begin, size_t end) : data_(data), pos_(begin), end_(end) {}
  size_t take(uint8_t* out, size_t room);

 private:
  const uint8_t* data_;
  size_t pos_, end_;
};

// The name an object's transfer form carries: the text after its first
// character up to a blank or ← (internal 91), at most 30 characters.
std::vector<uint8_t> transfer_form_name(const uint8_t* form, size_t length);

}  // namespace kova
