// The component-file system functions.
#include "files/quad_f.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/heap.h"
#include "commands/libraries.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "files/cf_entry.h"
#include "files/cf_errors.h"
#include "files/cf_recovery.h"
#include "files/cf_ties.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

// The reserve also pays for what comes after a read: adopt_at_heap_top pushes a 6-byte stack
// entry, which must still fit when the block read fills all the room offered.
constexpr uint32_t result_reserve = 100;  // free workspace a result buffer leaves
// Below this much room ⎕FDUP gives WS FULL instead of copying in tiny pieces.
constexpr uint32_t min_copy_buffer = 2048;
constexpr uint32_t max_copy_buffer = 1u << 22;  // a larger buffer copies no faster

}  // namespace

namespace qf {

// These are the same four types number_at can read. Keep the two in step: a type accepted here but
// missing there passes the argument checks and then raises DOMAIN ERROR at its first item.
bool numeric(uint8_t t) {
  return t == ty::boolean || t == ty::integer || t == ty::floating || t == ty::progression;
}

// Item i of a simple numeric array as a number.
double number_at(uint32_t b, uint64_t i, ws* w) {
  const uint8_t* d = w->at(arr_data(w, b));
  switch (arr_type(w, b)) {
    // Booleans are packed 32 to a word, first item in the highest bit. Item 33 is in the word at
    // offset 4, shifted right by 30.
    case ty::boolean: return (rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1;
    case ty::integer: return rdi32(d + 4 * i);
    // A progression stores only its first item and rises by 1, so a first item of 5 gives 8 for i
    // = 3. Adding as doubles keeps a large start from overflowing 32 bits.
    case ty::progression: return static_cast<double>(rdi32(d)) + static_cast<double>(i);
    case ty::floating: return rdf64(d + 8 * i);
    default: domner(w);
  }
}

// A number as a 32-bit integer: DOMAIN ERROR unless it is a whole number
// in range.
int32_t whole(double v, ws* w) {
  // The range test is negated so that a NaN, which fails every comparison, is refused too. It must
  // come before the cast, which is undefined for values out of range. There is no tolerance:
  // 2.0000001 is a DOMAIN ERROR.
  if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != std::trunc(v)) domner(w);
  return static_cast<int32_t>(v);
}

int32_t integer_at(uint32_t b, uint64_t i, ws* w) { return whole(number_at(b, i, w), w); }

// The items of a numeric argument as integers, whatever its shape; DOMAIN
// ERROR for a character or nested one.
std::vector<int32_t> integer_items(uint32_t b, ws* w) {
  // number_at would refuse a character item as well, but an empty character array has no item to
  // trip over, so the type is tested up front.
  if (!numeric(arr_type(w, b))) domner(w);
  const uint64_t n = arr_count(w, b);
  std::vector<int32_t> v(n);
  for (uint64_t i = 0; i < n; ++i) v[i] = integer_at(b, i, w);
  return v;
}

// The items of a tie vector as numbers: DOMAIN ERROR for a character or
// nested argument, RANK ERROR for rank above 1 (unless it has one item),
// LENGTH ERROR for none or more than four.
std::vector<double> tie_items(uint32_t b, ws* w) {
  if (!numeric(arr_type(w, b))) domner(w);
  const uint64_t n = arr_count(w, b);
  // Rank is tested before emptiness, so an empty matrix gives RANK ERROR and an empty vector
  // LENGTH ERROR. A 1-by-1 matrix passes as a single item.
  if (n != 1) {
    if (arr_rank(w, b) > 1) ranker(w);
    if (n == 0) lener(w);
  }
  if (n > 4) lener(w);
  std::vector<double> v(n);
  for (uint64_t i = 0; i < n; ++i) v[i] = number_at(b, i, w);
  return v;
}

// The status word is read only after the entry point has returned.
void check(int result, const int32_t& status, ws* w) {
  // Callers write the entry point call and `status` in one argument list, whose evaluation order
  // C++ leaves open. Passing `status` by reference makes this line see the code the call stored; a
  // copy could have been taken before it.
  if (result == cfe::failed) flerr(status, w);
}

void integer_scalar(int32_t v, ws* w) { wri32(oprslt(1, 0, ty::integer, 0, w), v); }

void integer_vector(const int32_t* v, uint32_t n, ws* w) {
  // The second argument of oprslt is the size of the shape in bytes: 0 for a scalar, 4 for a
  // vector, 8 for a matrix. The pointer returned is at the shape words, and the items follow them.
  uint8_t* p = oprslt(static_cast<int32_t>(n), 4, ty::integer, 0, w);
  wr32(p, n);
  for (uint32_t i = 0; i < n; ++i) wri32(p + 4 + 4 * i, v[i]);
}

void integer_matrix(const int32_t* v, uint32_t rows, uint32_t cols, ws* w) {
  // The product is taken in 32 bits, so callers must keep it small. Here it is 8 items for ⎕FRDFI
  // and at most 59 for an access matrix, whose image is limited to 256 bytes.
  uint8_t* p = oprslt(static_cast<int32_t>(rows * cols), 8, ty::integer, 0, w);
  wr32(p, rows);
  wr32(p + 4, cols);
  for (uint32_t i = 0; i < rows * cols; ++i) wri32(p + 8 + 4 * i, v[i]);
}

// Free workspace after a collection, less the reserve; WS FULL below it.
uint32_t free_space(ws* w) {
  // The stack lies above the heap and grows down, so the free space is the gap between `heap_top`
  // and `sp`. Collecting first makes the gap as wide as it can be, and callers must take
  // `heap_top` only after this call.
  force_gcol(w);
  const int64_t n = int64_t{w->sp} - int64_t{w->heap_top};
  if (n < result_reserve) xwsfll(w);
  return static_cast<uint32_t>(n - result_reserve);
}

// The block of `length` bytes read at the heap top becomes the result.
void adopt_at_heap_top(uint32_t length, ws* w) {
  // `length` counts the 8 header bytes and must be at least 8. Both branches leave the header to
  // the allocator and bring over only the bytes behind it. Nothing may be allocated between the
  // read and this call, since the bytes still lie in free space.
  const uint32_t at = w->heap_top;
  const bool nested_build = w->eval_flags & evb::nested_build;
  if (nested_build) {
    // The bytes are copied out first because nest_alloc may hand out the very space they occupy.
    std::vector<uint8_t> copy(w->at(at), w->at(at) + length);
    const uint32_t b = nest_alloc(length, w);
    std::memcpy(w->at(b + 8), copy.data() + 8, length - 8);
    wr32(w->at(rsl::nest_slot), b);
    wr32(w->at(rsl::slot), rsl::nest_slot);
    return;
  }
  // The result is a 6-byte stack entry: a tag byte, a second byte and the 4-byte block offset. It
  // is cleared before heap_alloc runs, so that no stale tag or offset stands there until the block
  // exists.
  w->sp -= 6;
  uint8_t* e = w->at(w->sp);
  e[0] = 0;
  e[1] = 0;
  wr32(e + 2, 0);
  const uint32_t b = heap_alloc(length, w);  // at the heap top: the collection is done
  // Normally the new block starts where the data already is and nothing moves. Otherwise old and
  // new places may overlap, hence memmove.
  if (b != at) std::memmove(w->at(b + 8), w->at(at + 8), length - 8);
  e = w->at(w->sp);
  e[0] = static_cast<uint8_t>(tag::owned_array);
  wr32(e + 2, b);
  // Block and entry must refer to each other: the block records the stack entry as its owner, and
  // the result slot points at the offset word, 2 bytes into that entry.
  set_owner(w, b, w->sp, owner::stack);
  wr32(w->at(rsl::slot), w->sp + 2);
}

// The image of an access matrix read by an entry point (its first word the
// block's magic) as an integer matrix result; DATA DAMAGED unless it is one.
void access_matrix_result(const uint8_t* p, ws* w) {
  const uint32_t length = rd32(p + 4), rows = rd32(p + 12), cols = rd32(p + 16);
  // The shape must take 8 bytes, that is, rank 2. The size is computed in 64 bits so that a
  // damaged row count cannot wrap round: 2 rows of 3 need 20 + 24 = 44 bytes. The limit of 256
  // keeps the reads below inside the 512-byte buffer of sffrdac.
  if (p[8] != ty::integer || rd16(p + 10) != 8 || cols > 3 || length > 256 ||
      20ull + 4ull * rows * cols > length)
    flerr(err::data_damaged, w);
  std::vector<int32_t> v(size_t{rows} * cols);
  for (size_t i = 0; i < v.size(); ++i) v[i] = rdi32(p + 20 + 4 * i);
  integer_matrix(v.data(), rows, cols, w);
}

std::vector<uint8_t> access_matrix_image(const std::vector<int32_t>& items, uint32_t columns) {
  const uint32_t rows = static_cast<uint32_t>(items.size() / columns);
  const uint32_t length = 20 + 4 * static_cast<uint32_t>(items.size());
  // The image is padded with zeros to a multiple of 256 bytes, at least 256, while the length word
  // keeps the true size. Two rows of 3 give length 44 in 256 bytes; 80 rows give 980 in 1024.
  std::vector<uint8_t> image((std::max<uint32_t>(length, 256) + 255) & ~255u);
  wr32(image.data() + 4, length);
  image[8] = ty::integer;
  wr16(image.data() + 10, 8);
  wr32(image.data() + 12, rows);
  wr32(image.data() + 16, columns);
  for (size_t i = 0; i < items.size(); ++i) wri32(image.data() + 20 + 4 * i, items[i]);
  return image;
}

}  // namespace qf

using namespace qf;

namespace {

// A numeric scalar or one-item vector: RANK ERROR above rank 1, LENGTH
// ERROR for another count.
int32_t single_item(uint32_t b, ws* w) {
  // Stricter than tie_items: a 1-by-1 matrix is a RANK ERROR here.
  if (!numeric(arr_type(w, b))) domner(w);
  if (arr_rank(w, b) > 1) ranker(w);
  if (arr_count(w, b) != 1) lener(w);
  return integer_at(b, 0, w);
}

// A file name: a character scalar or vector, not empty.
std::vector<uint8_t> file_name(uint32_t b, ws* w) {
  if (arr_type(w, b) != ty::character) domner(w);
  if (arr_rank(w, b) > 1) ranker(w);
  const uint64_t n = arr_count(w, b);
  if (n == 0) domner(w);
  const uint8_t* d = w->at(arr_data(w, b));
  // The name is copied out of the workspace, so it stays valid when a caller such as sffdup later
  // forces a collection.
  return std::vector<uint8_t>(d, d + n);
}

// Decoded tie vector with its maximum applied.
struct tie_args {
  // Items not given stay 0. An omitted pass number therefore reads as 0, and an omitted component
  // fails the "below 1" tests with DOMAIN ERROR.
  int32_t tie = 0, second = 0, third = 0, fourth = 0;
};
tie_args decode(uint32_t right, uint32_t max, ws* w) {
  tie_args a;
  // All items are converted before they are counted. With a maximum of 2, the vector 1 2 3 is a
  // LENGTH ERROR but 1 2 3.5 a DOMAIN ERROR.
  if (getr_raw(right, a.tie, a.second, a.third, a.fourth, w) > max) lener(w);
  return a;
}

// The empty result: a 0-by-0 boolean matrix.
void empty_result(ws* w) {
  uint8_t* p = oprslt(0, 8, ty::boolean, 0, w);
  wr32(p, 0);
  wr32(p + 4, 0);
}

void character_matrix(const uint8_t* text, uint32_t rows, uint32_t cols, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(rows * cols), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, cols);
  // An empty listing comes from an empty vector, whose data pointer may be null; memcpy must not
  // be given that even for 0 bytes.
  if (rows != 0 && cols != 0) std::memcpy(p + 8, text, size_t{rows} * cols);
}

// The folder of a ⎕FLIB listing: a library's (a number of 0 or more), the
// current one (no number and no name), or the name given, translated to
// the display font and ended by a separator (LENGTH ERROR, code 20, for 256
// characters or more). The listing's result code goes back in `*code`.
void sup_flib(int32_t* code, const uint8_t* name, uint32_t length, std::vector<std::string>& names, ws* w) {
  // `*code` works both ways: on entry the library number, or negative when there is none, and on
  // return the result code. It must be read before it is overwritten.
  std::string folder;
  if (*code >= 0) {
    folder = library_to_path(static_cast<uint32_t>(*code), w);
  } else if (length > 0) {
    if (length > 255) {
      *code = cferr::length;
      return;
    }
    for (uint32_t i = 0; i < length; ++i) folder += static_cast<char>(fontout(name[i]));
    if (folder.back() != '/') folder += '/';
  }
  *code = comp_lib(folder.c_str(), names);
}

// Counts for a common year; convert_to_seconds_2000 adds the leap day itself.
const uint32_t days_before_month[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

// The outputs are set only once every item has converted, so an error leaves the caller's
// variables alone. No maximum below four is applied: the count is returned for the caller to test.
uint32_t getr_raw(uint32_t right, int32_t& tie, int32_t& second, int32_t& third, int32_t& fourth, ws* w) {
  const std::vector<double> v = tie_items(right, w);
  int32_t out[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < v.size(); ++i) out[i] = whole(v[i], w);
  tie = out[0];
  second = out[1];
  third = out[2];
  fourth = out[3];
  return static_cast<uint32_t>(v.size());
}

// `date` holds the decimal digits mmddyy and `time` hhmmss, with years counted from 2000. Date
// 30124 and time 123045 give 8826 days and 45045 seconds, in all 762611445.
uint32_t convert_to_seconds_2000(uint32_t date, uint32_t time) {
  const uint32_t month = date / 10000, day = date / 100 % 100, year = date % 100;
  // (year + 3) / 4 is the number of leap years before this one: 6 for year 24 (0, 4, 8, 12, 16 and
  // 20). The day counts from 1, hence the - 1.
  uint32_t days = 365 * year + (year + 3) / 4 + day - 1;
  // A month outside 1 to 12 adds nothing, where it would otherwise index outside the table.
  if (month >= 1 && month <= 12) days += days_before_month[month - 1];
  // The current year's own leap day counts only from March on. Testing for a multiple of 4 is
  // enough for 2000 to 2099.
  if (year % 4 == 0 && month >= 3) ++days;
  return days * 86400 + time / 10000 * 3600 + time / 100 % 100 * 60 + time % 100;
}

// --- Creating, tying and untying ---------------------------------------------------

namespace {
// ⎕FCREATE, ⎕FTIE and ⎕FSTIE: the name, then a tie of 0 (a free one is
// chosen and returned) or above.
void create_or_tie(uint32_t left, uint32_t right, int kind, ws* w) {
  const std::vector<uint8_t> name = file_name(left, w);
  // `kind` is 0 for create, 1 for tie and 2 for share-tie. Create takes the tie alone, the other
  // two also a pass number.
  const tie_args a = decode(right, kind == 0 ? 1 : 2, w);
  if (a.tie < 0) domner(w);
  const int32_t tie = a.tie == 0 ? comp_get_next_tie(w) : a.tie;
  // `status` carries the name length into the entry point and the error code out.
  int32_t status = static_cast<int32_t>(name.size());
  const int r = kind == 0 ? sup_fcreate(tie, &status, name.data(), cfe::tie_mode, w)
                          : sup_ftie(tie, &status, name.data(), a.second, kind == 2, cfe::tie_mode, w);
  check(r, status, w);
  if (a.tie == 0) integer_scalar(tie, w);
  else empty_result(w);
}
}  // namespace

void sffcreate(uint32_t left, uint32_t right, ws* w) { create_or_tie(left, right, 0, w); }
void sfftie(uint32_t left, uint32_t right, ws* w) { create_or_tie(left, right, 1, w); }
void sffstie(uint32_t left, uint32_t right, ws* w) { create_or_tie(left, right, 2, w); }

void sffuntie(uint32_t right, ws* w) {
  if (!numeric(arr_type(w, right))) domner(w);
  if (arr_rank(w, right) > 1) ranker(w);
  // The whole argument is converted before the first untie, so a fractional item leaves every file
  // tied. An untie that fails stops the loop, but the files before it stay untied. An empty vector
  // unties nothing.
  for (const int32_t tie : integer_items(right, w)) {
    const int r = comp_untie(tie, w);
    if (r != 0) flerr(r, w);
  }
  empty_result(w);
}

// --- Writing ---------------------------------------------------------------------

void sffappend(uint32_t left, uint32_t right, ws* w) {
  const tie_args a = decode(right, 2, w);
  if (a.tie < 0) domner(w);
  // `status` passes the component number in, 0 here for an append. The result is one more than
  // what sup_fwrite leaves in `tie`, so the variable has to be a local copy.
  int32_t tie = a.tie, status = 0;
  check(sup_fwrite(&tie, &status, a.second, w->at(left), blk_length(w, left), cfe::tie_mode, w), status, w);
  integer_scalar(tie + 1, w);
}

void sffwrite(uint32_t left, uint32_t right, ws* w) {
  // The component may be fractional: x inserts before component ⌊x+1.
  const std::vector<double> v = tie_items(right, w);
  const int32_t tie = whole(v[0], w);
  double c = v.size() > 1 ? v[1] : 0;
  const int32_t pass = v.size() > 2 ? whole(v[2], w) : 0;
  // The fourth item is converted only for its DOMAIN ERROR, which then comes before the LENGTH
  // ERROR, the same order as in decode.
  if (v.size() > 3) whole(v[3], w);
  if (v.size() > 3) lener(w);
  if (tie < 0) domner(w);
  // Negated to refuse a NaN too. The bounds keep the cast and the negation below within 32 bits:
  // 2147483646.5 becomes -2147483647.
  if (!(c >= 0 && c < 2147483647.0)) domner(w);
  int32_t component = static_cast<int32_t>(c);
  // An insertion is passed on as a negative number: 2.5 is cut to 2 and becomes -3, insert before
  // component 3, and 0.5 becomes -1. Whole numbers go through unchanged, and 0 is the value
  // sffappend passes.
  if (c != std::trunc(c)) component = -component - 1;
  int32_t t = tie, status = component;
  check(sup_fwrite(&t, &status, pass, w->at(left), blk_length(w, left), cfe::tie_mode, w), status, w);
  empty_result(w);
}

void sffreplace(uint32_t left, uint32_t right, ws* w) {
  tie_args a;
  // getr_raw is called directly so that the range tests come before the count: 0 1 1 1 is a DOMAIN
  // ERROR here, where decode would give a LENGTH ERROR.
  const uint32_t n = getr_raw(right, a.tie, a.second, a.third, a.fourth, w);
  if (a.tie < 1 || a.second < 1) domner(w);
  if (n > 3) lener(w);
  int32_t tie = a.tie, status = a.second;
  check(sup_fwrite(&tie, &status, a.third, w->at(left), blk_length(w, left), cfe::tie_mode, w), status, w);
  empty_result(w);
}

// --- Reading ---------------------------------------------------------------------

void sffread(uint32_t right, ws* w) {
  const tie_args a = decode(right, 3, w);
  if (a.tie < 1 || a.second < 1) domner(w);
  // The component is read straight into the free space above the heap, which avoids holding it
  // twice. The collection has to come first because it can move the heap top.
  const uint32_t room = free_space(w);
  int32_t status = a.second;
  uint8_t* buffer = w->at(w->heap_top);
  check(sup_fread(a.tie, &status, a.third, buffer, static_cast<int32_t>(std::min<uint32_t>(room, 0x7FFFFFFF)),
                  cfe::tie_mode, w),
        status, w);
  // The true size comes from the length word of the block just read, not from the room offered.
  const uint32_t length = rd32(buffer + 4);
  clear_object_references(buffer, length);  // they mean nothing here
  adopt_at_heap_top(length, w);
}

namespace {
// An information read into a buffer of `words` words.
template <typename Entry>
std::vector<int32_t> information(Entry entry, int32_t tie, int32_t component, int32_t pass, uint32_t rights,
                                 uint32_t words, ws* w) {
  // The entry point is given at least 512 bytes however few words are wanted, and only the first
  // `words` are kept. `rights` is passed by address, but as a local copy, so a change to it goes
  // no further.
  std::vector<uint8_t> buffer(std::max<uint32_t>(512, 4 * words));
  int32_t status = component;
  check(entry(tie, &status, pass, &rights, buffer.data(), static_cast<int32_t>(buffer.size()), cfe::tie_mode, w),
        status, w);
  std::vector<int32_t> v(words);
  for (uint32_t i = 0; i < words; ++i) v[i] = rdi32(buffer.data() + 4 * i);
  return v;
}
}  // namespace

void sffrdci(uint32_t right, ws* w) {
  const tie_args a = decode(right, 3, w);
  if (a.tie < 1 || a.second < 1) domner(w);
  const std::vector<int32_t> i = information(sup_frdci, a.tie, a.second, a.third, cfe::rights_component_info, 9, w);
  // Words 3 and 4 are the date and time in the digits convert_to_seconds_2000 expects.
  const int32_t z[3] = {i[5], i[2],
                        static_cast<int32_t>(convert_to_seconds_2000(static_cast<uint32_t>(i[3]),
                                                                     static_cast<uint32_t>(i[4])))};
  integer_vector(z, 3, w);
}

void sffcsize(uint32_t right, ws* w) {
  const tie_args a = decode(right, 3, w);
  if (a.tie < 1 || a.second < 1) domner(w);
  const std::vector<int32_t> i = information(sup_fcsize, a.tie, a.second, a.third, 0, 2, w);
  integer_vector(i.data(), 2, w);
}

void sffsize(uint32_t right, ws* w) {
  const tie_args a = decode(right, 2, w);
  if (a.tie < 1) domner(w);
  const std::vector<int32_t> i = information(sup_frdfi, a.tie, 0, a.second, cfe::rights_file_info, 16, w);
  const int64_t base = i[12], count = i[3], size = static_cast<uint32_t>(i[13]);
  // The sizes are 32-bit words read as unsigned and widened, so a file of 2 GB or more does not
  // turn negative in the subtraction.
  const int64_t used = static_cast<uint32_t>(i[2]);
  const int64_t spare = size - (used + 1536);
  // The first two items are the first component number and the one after the last: base 2 with 3
  // components gives 3 and 6. A file without limit shows 0, the number sffresize accepts for it.
  // For size 10240 and 4096 used, the spare is 10240 - 5632 = 4608, and it is never shown below 0.
  const int32_t z[5] = {static_cast<int32_t>(base + 1), static_cast<int32_t>(base + 1 + count),
                        static_cast<int32_t>(size), i[1] == cfe::no_limit ? 0 : i[1],
                        static_cast<int32_t>(std::max<int64_t>(spare, 0))};
  integer_vector(z, 5, w);
}

void sffrdfi(uint32_t right, ws* w) {
  const tie_args a = decode(right, 2, w);
  if (a.tie < 1) domner(w);
  const std::vector<int32_t> i = information(sup_frdfi, a.tie, 0, a.second, cfe::rights_file_info, 16, w);
  auto seconds = [&](int date, int time) {
    return static_cast<int32_t>(convert_to_seconds_2000(static_cast<uint32_t>(i[date]), static_cast<uint32_t>(i[time])));
  };
  // Only the first and last rows carry data, each a word and its time in seconds; the two rows
  // between are filled with -1.
  const int32_t z[8] = {i[14], seconds(4, 5), -1, -1, -1, -1, i[15], seconds(6, 7)};
  integer_matrix(z, 4, 2, w);
}

// --- Dropping and deleting ---------------------------------------------------------

void sffdrop(uint32_t right, ws* w) {
  const tie_args a = decode(right, 3, w);
  // Only the tie is tested. The second item goes to sup_fdrop with its sign, or as 0 when omitted.
  if (a.tie < 1) domner(w);
  int32_t status = a.second;
  check(sup_fdrop(a.tie, &status, a.third, cfe::tie_mode, w), status, w);
  empty_result(w);
}

void sffdelete(uint32_t right, ws* w) {
  const tie_args a = decode(right, 3, w);
  if (a.tie < 1 || a.second < 1) domner(w);
  int32_t status = a.second;
  check(sup_fdelete(a.tie, &status, a.third, cfe::tie_mode, w), status, w);
  empty_result(w);
}

// --- Limits and the access matrix ------------------------------------------------------

void sffresize(uint32_t left, uint32_t right, ws* w) {
  // Any one-item numeric array will do, whatever its rank; another count is a DOMAIN ERROR, not a
  // LENGTH ERROR.
  if (!numeric(arr_type(w, left)) || arr_count(w, left) != 1) domner(w);
  const int32_t limit = integer_at(left, 0, w);
  if (limit < 0) domner(w);
  const tie_args a = decode(right, 2, w);
  if (a.tie < 1) domner(w);
  int32_t status = limit == 0 ? cfe::no_limit : limit;
  check(sup_fresize(a.tie, &status, a.second, cfe::tie_mode, w), status, w);
  empty_result(w);
}

void sffrdac(uint32_t right, ws* w) {
  const tie_args a = decode(right, 2, w);
  if (a.tie < 1) domner(w);
  std::vector<uint8_t> buffer(512);
  int32_t status = 0;
  check(sup_frdac(a.tie, &status, a.second, buffer.data(), static_cast<int32_t>(buffer.size()), cfe::tie_mode, w),
        status, w);
  access_matrix_result(buffer.data(), w);
}

void sffstac(uint32_t left, uint32_t right, ws* w) {
  const uint32_t rank = arr_rank(w, left);
  // This test must come first: a scalar has no last axis, and `rank - 1` would wrap round in the
  // next line.
  if (rank != 1 && rank != 2) domner(w);
  if (arr_shape(w, left, rank - 1) != 3) domner(w);
  const std::vector<int32_t> items = integer_items(left, w);
  const tie_args a = decode(right, 2, w);
  if (a.tie < 1) domner(w);
  // A vector of three needs no case of its own, since the row count is the item count divided by 3
  // and comes out as 1.
  std::vector<uint8_t> image = access_matrix_image(items, 3);
  int32_t status = 0;
  check(sup_fstac(a.tie, &status, a.second, image.data(), cfe::tie_mode, w), status, w);
  empty_result(w);
}

// --- Holds -----------------------------------------------------------------------

void sffhold(uint32_t right, ws* w) {
  if (!numeric(arr_type(w, right))) domner(w);
  const uint32_t rank = arr_rank(w, right);
  if (rank > 2) ranker(w);
  if (rank == 2 && arr_shape(w, right, 0) != 2) lener(w);
  const std::vector<int32_t> items = integer_items(right, w);
  int r;
  if (rank == 2) {
    const uint32_t cols = arr_shape(w, right, 1);
    // Items are stored row by row, so the second row starts `cols` items in: a 2-by-3 matrix
    // passes items 0 to 2 and 3 to 5. A scalar or vector has no second row and passes null.
    r = comp_hold(items.data(), items.data() + cols, static_cast<int32_t>(cols), w);
  } else {
    r = comp_hold(items.data(), nullptr, static_cast<int32_t>(items.size()), w);
  }
  // Tested before the general case, or a break during the wait would be reported as a file error.
  if (r == err::interrupt) interrupt_error(w);
  if (r != 0) flerr(r, w);
  empty_result(w);
}

// --- Duplicating, erasing and renaming ----------------------------------------------

void sffdup(uint32_t left, uint32_t right, ws* w) {
  const std::vector<uint8_t> name = file_name(left, w);
  const tie_args a = decode(right, 3, w);
  if (a.tie < 0) domner(w);
  const uint32_t room = free_space(w);
  if (room < min_copy_buffer) xwsfll(w);
  int32_t status = static_cast<int32_t>(name.size());
  // The free space above the heap serves only as a scratch buffer for the copy. Nothing in it is
  // kept, so nothing is allocated for it.
  check(sup_fdup(a.tie, &status, a.second, name.data(), w->at(w->heap_top), std::min(room, max_copy_buffer),
                 cfe::tie_mode, w),
        status, w);
  empty_result(w);
}

void sfferase_monadic(uint32_t right, ws* w) {
  const std::vector<uint8_t> name = file_name(right, w);
  const int r = comp_erase(name.data(), static_cast<int32_t>(name.size()), 0, w);
  if (r != 0) flerr(r, w);
  empty_result(w);
}

void sfferase_dyadic(uint32_t left, uint32_t right, ws* w) {
  const int32_t tie = single_item(right, w);
  // comp_erase takes 0 to mean that no tie was given, as sfferase_monadic passes it, so an
  // explicit 0 has to be refused here.
  if (tie == 0) domner(w);
  const std::vector<uint8_t> name = file_name(left, w);
  const int r = comp_erase(name.data(), static_cast<int32_t>(name.size()), tie, w);
  if (r != 0) flerr(r, w);
  empty_result(w);
}

void sffrename(uint32_t left, uint32_t right, ws* w) {
  const std::vector<uint8_t> name = file_name(left, w);
  std::vector<uint8_t> old_name;
  int32_t tie = 0;
  // The file is named by its old name or by its tie, and the other is passed as null or 0.
  // file_name never returns an empty name, so an empty `old_name` surely means the tie form.
  if (arr_type(w, right) == ty::character) {
    old_name = file_name(right, w);
  } else {
    tie = single_item(right, w);
    if (tie == 0) domner(w);
  }
  const int r = comp_rename(old_name.empty() ? nullptr : old_name.data(), static_cast<int32_t>(old_name.size()),
                            name.data(), static_cast<int32_t>(name.size()), tie, w);
  if (r != 0) flerr(r, w);
  empty_result(w);
}

// --- Listings and the latest error --------------------------------------------------

void sfflib(uint32_t right, ws* w) {
  int32_t library = -1;
  std::vector<uint8_t> folder;
  if (arr_type(w, right) == ty::character) {
    if (arr_rank(w, right) > 1) ranker(w);
    const uint64_t n = arr_count(w, right);
    const uint8_t* d = w->at(arr_data(w, right));
    folder.assign(d, d + n);
    // An empty character argument means library 0. Otherwise `library` stays at -1, which tells
    // sup_flib to use the name, and this is why a negative number from the user is refused below.
    if (n == 0) library = 0;
  } else {
    library = single_item(right, w);
    if (library < 0) domner(w);
  }
  const uint32_t room = free_space(w);
  std::vector<std::string> names;
  int32_t code = library;
  sup_flib(&code, folder.data(), static_cast<uint32_t>(folder.size()), names, w);
  if (code != 0) flerr(code, w);
  uint32_t cols = 0;
  for (const std::string& n : names) cols = std::max<uint32_t>(cols, static_cast<uint32_t>(n.size()));
  const uint32_t rows = static_cast<uint32_t>(names.size());
  // The product is taken in 64 bits so that a huge listing cannot wrap round and pass the test.
  if (uint64_t{rows} * cols > room) xwsfll(w);
  // Starting from blanks pads each name on the right: names of 3 and 5 characters give 2 rows of
  // 5, the first ending in two blanks. No names at all give a 0-by-0 matrix.
  std::vector<uint8_t> text(size_t{rows} * cols, ch::blank);
  for (uint32_t i = 0; i < rows; ++i)
    for (size_t k = 0; k < names[i].size(); ++k) text[size_t{i} * cols + k] = fontin(static_cast<uint8_t>(names[i][k]));
  character_matrix(text.data(), rows, cols, w);
}

void sffnums(ws* w) {
  const uint32_t room = free_space(w);
  // There is room for one more than the largest number of ties unless the workspace is short.
  // comp_nums takes the size in bytes, hence the factor of 4.
  std::vector<int32_t> ties(std::min<uint32_t>(room / 4, cft::max_ties + 1));
  uint32_t count = 0;
  const int r = comp_nums(count, ties.data(), 4 * ties.size(), w);
  if (r != 0) flerr(r, w);
  integer_vector(ties.data(), count, w);
}

void sffnames(ws* w) {
  const uint32_t room = free_space(w);
  // The listing is built outside the workspace but in a buffer no larger than the free room, so
  // comp_names answers with an error code when it would not fit.
  std::vector<uint8_t> text(room);
  uint32_t rows = 0, cols = 0;
  const int r = comp_names(rows, cols, text.data(), text.size(), w);
  if (r != 0) flerr(r, w);
  character_matrix(text.data(), rows, cols, w);
}


}  // namespace kova
