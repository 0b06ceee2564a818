// ⎕OV and ⎕1421.
#include "functions/overlays.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "commands/workspace_file.h"
#include "core/cursors.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/token_walk.h"
#include "core/values.h"
#include "functions/erase.h"
#include "functions/function_header.h"
#include "eval/token_line.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/name_scan.h"

namespace kova {

namespace {

namespace ovl {
// Packs named variables and functions into one workspace value, and lists or unpacks such a value.
// sfov_common picks the path from the left argument: make_overlay drives a packer over the given
// names, while the other modes run read_overlay and then list_overlay or a disperser. The value is
// a header, object records, name records and an end record with a table that runs backwards;
// packed lines refer to names through that table instead of by symbol token. read_overlay must
// accept the whole value before a disperser touches the symbol table. q1421_monadic stands apart
// and renders a block as hexadecimal text.
constexpr uint32_t header_size = 88;
constexpr uint32_t f_user = 16;
constexpr uint32_t f_objects = 20;
constexpr uint32_t f_table_end = 24;
constexpr uint32_t f_entries = 28;
constexpr uint32_t f_time = 32;
constexpr uint32_t f_date = 36;
constexpr uint32_t f_ident = 40;
constexpr uint32_t ident_size = 40;
// Record lengths and offsets are kept in 24 bits, and this is the largest multiple of four that
// fits.
constexpr uint32_t max_length = 16777212;
constexpr uint32_t make_room = 100;      // free space packing must leave
constexpr uint32_t disperse_room = 1024; // free space beyond the overlay to disperse it
constexpr uint32_t entry_size = 8;
// References are negative 16-bit offsets from the table's end.
constexpr uint32_t max_entries = 32768 / entry_size;
constexpr uint8_t line_record = 0x40;    // byte 7 of a record: a token line
constexpr uint8_t other_name = 15;       // a name the lines use that is not packed
constexpr uint32_t end_mark = 0xFFFFFFFF;
constexpr uint32_t min_record = 16;
constexpr uint32_t min_line = 20;
}  // namespace ovl

// Drops the top bit, so that a kind compares alike whether or not that bit is set.
constexpr uint8_t low7(uint8_t k) { return k & 0x7f; }
bool is_function_kind(uint8_t k) {
  return k <= sym::dyadic_fn || (k >= sym::monadic_op_monadic && k <= sym::dyadic_op_dyadic);
}
bool is_system_kind(uint8_t k) {
  return k == sym::system_variable || k == sym::quad_variable || k == sym::quad_function;
}
uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }
// The reference of the k-th entry added (from 0): a negative offset from the table's end.
int32_t reference(uint32_t k) { return -static_cast<int32_t>(ovl::entry_size * (k + 1)); }

void put32(std::vector<uint8_t>& v, uint32_t x) {
  const size_t at = v.size();
  v.resize(at + 4);
  wr32(v.data() + at, x);
}

// The characters of a workspace symbol's name.
std::vector<uint8_t> entry_name(ws* w, uint32_t e) {
  const uint32_t n = std::min<uint32_t>(sym_length(w, e), sym::max_name);
  const uint32_t word = sym_name(w, e);
  std::vector<uint8_t> name;
  // Up to three characters sit in the name word itself, the first in bits 16 to 23. For a longer
  // name the word is the offset of a block whose characters start at byte 8.
  if (n <= 3) {
    for (uint32_t i = 0; i < n; ++i) name.push_back(static_cast<uint8_t>(word >> (16 - 8 * i)));
  } else {
    const uint8_t* p = w->at(word + 8);
    name.assign(p, p + n);
  }
  return name;
}

// The left argument: one number, a whole one from 0 to 3.
int left_mode(uint32_t left, ws* w) {
  const uint8_t t = arr_type(w, left);
  if (t == ty::character) domner(w);
  if (arr_count(w, left) != 1) lener(w);
  const uint8_t* d = w->at(arr_data(w, left));
  double v = 0;
  switch (t) {
    // The first element of a boolean array is the top bit of its first data word.
    case ty::boolean: v = (rd32(d) >> 31) & 1; break;
    case ty::integer: v = rdi32(d); break;
    case ty::floating: {
      std::memcpy(&v, d, sizeof v);
      break;
    }
    default: domner(w);
  }
  // A NaN fails all four comparisons and so ends in the same error as 1.5.
  if (!(v == 0 || v == 1 || v == 2 || v == 3)) domner(w);
  return static_cast<int>(v);
}

// A character matrix of names, blank padded to the longest, as the result.
void name_matrix(const std::vector<std::vector<uint8_t>>& names, ws* w) {
  // Names of 2 and 5 characters give shape 2 5, the first padded with three blanks; without names
  // both dimensions are 0.
  size_t width = 0;
  for (const auto& n : names) width = std::max(width, n.size());
  const uint64_t count = uint64_t{names.size()} * width;
  uint8_t* z = oprslt(static_cast<int32_t>(count), 8, ty::character, 0, w);
  wr32(z, static_cast<uint32_t>(names.size()));
  wr32(z + 4, static_cast<uint32_t>(width));
  uint8_t* d = z + 8;
  for (const auto& n : names) {
    std::memcpy(d, n.data(), n.size());
    std::memset(d + n.size(), ch::blank, width - n.size());
    d += width;
  }
}

// --- Packing ----------------------------------------------------------------------------

struct packer {
  explicit packer(ws* w_) : w(w_) {}

  ws* w;
  // The overlay grows here, outside the workspace heap, and goes into a block only once its size
  // is known.
  std::vector<uint8_t> out;
  // This vector, records and kinds run in parallel: position k is private entry k, whose reference
  // is -8(k+1).
  std::vector<uint32_t> entries;                // the workspace entry of each private entry
  std::vector<uint32_t> records;                // its object record (0: none)
  std::vector<uint8_t> kinds;                   // its object kind (15: none)
  std::unordered_map<uint32_t, uint32_t> index; // workspace entry → private entry
  uint32_t objects = 0;
  uint64_t room = 0;                            // free space after collection

  void check_room() {
    // Adds up the bytes written so far, the table finish will append, its end record and the
    // margin: 4000 bytes and 10 entries need 4000 + 80 + 8 + 100 = 4188. Testing before each copy
    // stops an oversized overlay early.
    if (out.size() + uint64_t{ovl::entry_size} * entries.size() + 8 + ovl::make_room > room) xwsfll(w);
  }

  uint32_t private_entry(uint32_t e) {
    auto it = index.find(e);
    if (it != index.end()) return it->second;
    // Entry 4095 has reference -32768, the lowest that fits the 16 bits of a token, so one more
    // name is refused.
    if (entries.size() >= ovl::max_entries) limit_error(w);
    const auto k = static_cast<uint32_t>(entries.size());
    entries.push_back(e);
    records.push_back(0);
    kinds.push_back(ovl::other_name);
    index.emplace(e, k);
    return k;
  }

  // A block as a record: its first word replaced, its length and second
  // flag byte in the next, then its bytes from 8 on.
  size_t copy_block(uint32_t b, uint32_t first_word) {
    check_room();
    const uint32_t length = blk_length(w, b);
    if (length < 8 || length > ovl::max_length) limit_error(w);
    const uint8_t* p = w->at(b);
    const size_t at = out.size();
    put32(out, first_word);
    // The block's flag byte sits in the first word, which the record replaces, so it travels in
    // the top byte above the 24-bit length.
    put32(out, (length & 0xFFFFFF) | uint32_t{p[1]} << 24);
    out.insert(out.end(), p + 8, p + length);
    return at;
  }

  // The symbol references of the line copied at `at` become private ones.
  void rewrite_line(size_t at) {
    const uint32_t length = rd32(out.data() + at + 4) & 0xFFFFFF;
    // private_entry may grow the other vectors but not out, so this pointer stays good for the
    // whole walk.
    uint8_t* line = out.data() + at;
    const uint16_t label = rd16(line + tokwalk::label);
    // A reference is never 0, so 0 still means no label after the rewrite.
    if (label != 0)
      wr16(line + tokwalk::label, static_cast<uint16_t>(reference(private_entry(sym::entry_of_token(label)))));
    tokwalk::line_names(line, length, [&](uint32_t i) {
      const uint16_t token = static_cast<uint16_t>(line[i] << 8 | line[i + 1]);
      const auto r = static_cast<uint16_t>(reference(private_entry(sym::entry_of_token(token))));
      line[i] = static_cast<uint8_t>(r >> 8);
      line[i + 1] = static_cast<uint8_t>(r);
    });
  }

  // An object named twice is packed twice: objects counts both and records keeps the later copy.
  // On dispersing, run defines the first and skips the second.
  void pack(uint32_t e) {
    const uint8_t k = low7(sym_kind(w, e));
    const uint32_t value = sym_value(w, e);
    const uint32_t p = private_entry(e);
    ++objects;
    if (k == sym::variable) {
      records[p] = static_cast<uint32_t>(copy_block(value, static_cast<uint32_t>(reference(p))));
      kinds[p] = k;
      return;
    }
    uint32_t first = static_cast<uint32_t>(reference(p));
    // A function is a chain of blocks starting with its header, and each becomes a record of its
    // own. The link word is copied along and later tells read_overlay whether another record
    // follows.
    for (uint32_t line = value; line != 0; line = dfn_next(w, line)) {
      const size_t at = copy_block(line, first);
      if (line == value) records[p] = static_cast<uint32_t>(at);
      rewrite_line(at);
      first = rd32(w->at(line));  // a further line keeps its own first word
    }
    kinds[p] = k;
  }

  // The name records and the end record with the table.
  void finish() {
    // word0 gives the name or where to find it; word1 has the kind in its top byte above a record
    // offset or a system name's value.
    std::vector<uint32_t> word0(entries.size()), word1(entries.size());
    for (uint32_t k = 0; k < entries.size(); ++k) {
      const uint32_t e = entries[k];
      const uint8_t kind = low7(sym_kind(w, e));
      // Offset 0 is free to mean no record because the first record comes after the 88-byte
      // header.
      if (records[k] != 0) {
        word1[k] = (records[k] & 0xFFFFFF) | uint32_t{kinds[k]} << 24;
      } else if (is_system_kind(kind)) {
        word1[k] = (sym_value(w, e) & 0xFFFFFF) | uint32_t{kind} << 24;
      } else {
        word1[k] = uint32_t{ovl::other_name} << 24;
      }
      if (kind == sym::system_variable && e < wsl::user_symtab) {
        // A system variable travels by its place in the symbol table, not by name: slot 7 is
        // written as 70, and read_overlay insists on a multiple of ten.
        word0[k] = (e - wsl::symtab) / sym::entry_size * 10;
        continue;
      }
      const std::vector<uint8_t> name = entry_name(w, e);
      if (name.size() <= 3) {
        word0[k] = sym_name(w, e);
        continue;
      }
      check_room();
      // A name of five characters takes a 16-byte record: reference, length, and the characters
      // filled with zeros to eight bytes.
      const auto n = static_cast<uint32_t>(name.size());
      const size_t at = out.size();
      put32(out, static_cast<uint32_t>(reference(k)));
      put32(out, round4(n) + 8);
      out.insert(out.end(), name.begin(), name.end());
      out.resize(at + 8 + round4(n), 0);
      word0[k] = static_cast<uint32_t>(at) | n << 24;
    }
    check_room();
    put32(out, ovl::end_mark);
    put32(out, 8 + ovl::entry_size * static_cast<uint32_t>(entries.size()));
    // Written last entry first, so that entry k starts 8(k+1) bytes before the table's end,
    // exactly where its reference points.
    for (size_t k = entries.size(); k-- > 0;) {
      put32(out, word0[k]);
      put32(out, word1[k]);
    }
  }
};

void make_overlay(uint32_t right, ws* w) {
  // Collecting first shows how much space is really free. It can move the argument, whose block is
  // therefore fetched again through the cursor.
  force_gcol(w);
  right = cursor_block(&w->right, w);
  if (arr_type(w, right) != ty::character) domner(w);
  const uint32_t rank = arr_rank(w, right);
  if (rank > 2) ranker(w);
  // A scalar or vector is taken as one name, a matrix as one name per row.
  const uint32_t rows = rank == 2 ? arr_shape(w, right, 0) : 1;
  const uint32_t columns = rank == 0 ? 1 : arr_shape(w, right, rank - 1);
  const uint8_t* d = w->at(arr_data(w, right));
  const std::vector<uint8_t> names(d, d + uint64_t{rows} * columns);

  packer pk{w};
  // The comparison guards the unsigned subtraction: when the gap is too small the room is 0 and
  // not a huge number.
  pk.room = w->sp > w->heap_top + 16 ? w->sp - w->heap_top - 16 : 0;
  pk.out.assign(ovl::header_size, 0);
  for (uint32_t r = 0; r < rows; ++r) {
    uint32_t slot = 0, entry = 0;
    int found = 0;
    const int s = sffn(names.data() + uint64_t{r} * columns, columns, slot, found, entry, w);
    // Text that cannot be a name is an error, while a name that is merely not found is passed
    // over.
    if (s == scan::not_a_name) domner(w);
    if (s != scan::found) continue;
    const uint8_t k = low7(sym_kind(w, entry));
    if (k == sym::class_kind) domner(w);
    // Names without a value and kinds that cannot be packed are passed over too, so the overlay
    // may hold fewer objects than there were rows.
    if (k == sym::no_value || (k >= 4 && k <= 10) || k > sym::class_kind || sym_value(w, entry) == 0) continue;
    pk.pack(entry);
  }
  pk.finish();

  std::vector<uint8_t>& out = pk.out;
  if (out.size() > ovl::max_length) limit_error(w);
  const auto length = static_cast<uint32_t>(out.size());
  if (uint64_t{length} + ovl::make_room > pk.room) xwsfll(w);
  uint8_t* h = out.data();
  // These fields make the block an integer vector of length 0: the type, 4 for one dimension of
  // four bytes, and a shape of 0. The packed content lies behind the empty shape, and read_overlay
  // tests for the same three values.
  h[8] = ty::integer;
  h[9] = 0;
  wr16(h + 10, 4);
  wr32(h + 12, 0);
  wr32(h + ovl::f_user, static_cast<uint32_t>(sup_id(w)));
  wr32(h + ovl::f_objects, pk.objects);
  wr32(h + ovl::f_table_end, length);
  wr32(h + ovl::f_entries, static_cast<uint32_t>(pk.entries.size()));
  uint32_t date = 0;
  // stamp_clock returns the time and fills in date on the way, so it must run before date is
  // stored.
  wr32(h + ovl::f_time, stamp_clock(date));
  wr32(h + ovl::f_date, date);
  const std::vector<uint8_t> ident = utf8_to_internal("KOVA overlay").text;
  std::memset(h + ovl::f_ident, ch::blank, ovl::ident_size);
  std::memcpy(h + ovl::f_ident, ident.data(), std::min<size_t>(ident.size(), ovl::ident_size));

  const uint32_t slot = create_temp(length, w);
  uint8_t* b = w->at(rd32(w->at(slot)));
  b[1] = b[2] = b[3] = 0;
  // The length word at byte 4 stays as create_temp left it; only the content from byte 8 on is
  // copied in.
  std::memcpy(b + 8, h + 8, length - 8);
}

// --- Reading an overlay -------------------------------------------------------------------

struct record {
  // An offset and length within overlay.bytes, not in the heap, so it stays good when blocks move.
  uint32_t at, length;
};
struct packed_object {
  uint32_t entry;               // private entry
  bool function;
  std::vector<record> records;  // a variable's one, or a function's header and lines
};
struct name_entry {
  uint8_t kind = ovl::other_name;
  uint32_t value24 = 0;         // a system name's value word, low 24 bits
  uint32_t slot = 0;            // a system variable's slot
  std::vector<uint8_t> name;
  // Lets map_names test the limit on uses before any line is defined.
  uint32_t uses = 0;            // references from the packed lines
};

struct overlay {
  // A copy, because dispersing allocates blocks and a collection may move the original.
  std::vector<uint8_t> bytes;
  std::vector<name_entry> entries;   // index k: reference −8(k+1)
  std::vector<packed_object> objects;
};

// A name a private entry may hold: a simple name, or ⎕ and name characters.
bool sound_name(const std::vector<uint8_t>& n) {
  if (n.empty() || n.size() > sym::max_name) return false;
  const bool quad = n[0] == ch::quad;
  // A quad needs at least one character after it; a lone quad is refused.
  if (quad ? n.size() == 1 : !is_letter(n[0])) return false;
  for (size_t i = 1; i < n.size(); ++i)
    if (!is_name_char(n[i])) return false;
  return true;
}

// The private entry a reference names, or −1.
int64_t entry_of_reference(int32_t ref, size_t count) {
  // Undoes reference: -8 gives 0 and -24 gives 2, while -12 and -1 are no multiples of eight and
  // give -1.
  if (ref >= 0 || ref % static_cast<int32_t>(ovl::entry_size) != 0) return -1;
  const int64_t k = -static_cast<int64_t>(ref) / ovl::entry_size - 1;
  return k < static_cast<int64_t>(count) ? k : -1;
}

// Reads and checks an overlay block. Anything that does not hold together
// (a damaged workspace or file may carry one) gives DOMAIN ERROR before
// anything is changed.
overlay read_overlay(uint32_t block, ws* w) {
  const uint32_t length = blk_length(w, block);
  if (arr_type(w, block) != ty::integer) domner(w);
  if (arr_rank4(w, block) != 4 || arr_shape(w, block, 0) != 0 || length < ovl::header_size) domner(w);
  overlay o;
  o.bytes.assign(w->at(block), w->at(block) + length);
  const uint8_t* b = o.bytes.data();
  const uint32_t objects = rd32(b + ovl::f_objects);
  const uint32_t table_end = rd32(b + ovl::f_table_end);
  const uint32_t n = rd32(b + ovl::f_entries);
  // With n bounded the table is at most 32768 bytes, and the next test adds in 64 bits, so the
  // subtraction for end_record cannot wrap.
  if (table_end > length || n > ovl::max_entries) domner(w);
  const uint64_t table = uint64_t{ovl::entry_size} * n;
  if (table + 8 + ovl::header_size > table_end) domner(w);
  // With two entries the table takes 16 bytes, so the end record begins 24 bytes before table_end
  // and must state 24 as its length.
  const auto end_record = static_cast<uint32_t>(table_end - table - 8);
  if (rd32(b + end_record) != ovl::end_mark || rd32(b + end_record + 4) != table + 8) domner(w);

  o.entries.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* p = b + table_end - ovl::entry_size * (k + 1);
    const uint32_t word0 = rd32(p), word1 = rd32(p + 4);
    name_entry& e = o.entries[k];
    e.kind = static_cast<uint8_t>(word1 >> 24);
    e.value24 = word1 & 0xFFFFFF;
    if (!(e.kind == ovl::other_name || is_function_kind(e.kind) || e.kind == sym::variable || is_system_kind(e.kind)))
      domner(w);
    if (e.kind == sym::system_variable) {
      e.slot = word0 / 10;
      if (word0 % 10 != 0 || e.slot >= sym::system_entries) domner(w);
      continue;
    }
    const uint32_t count = word0 >> 24;
    if (count <= 3) {
      for (uint32_t i = 0; i < count; ++i) e.name.push_back(static_cast<uint8_t>(word0 >> (16 - 8 * i)));
    } else {
      // A long name must lie wholly between the header and the end record, and its record length
      // must agree with its count.
      const uint32_t at = word0 & 0xFFFFFF;
      if (at < ovl::header_size || uint64_t{at} + 8 + count > end_record || rd32(b + at + 4) != round4(count) + 8)
        domner(w);
      e.name.assign(b + at + 8, b + at + 8 + count);
    }
    if (!sound_name(e.name) || (e.name[0] == ch::quad) != (e.kind == sym::quad_variable || e.kind == sym::quad_function))
      domner(w);
  }

  // The object records.
  uint32_t at = ovl::header_size;
  // Object records follow one another without gaps. If the count claims too many, the walk stops
  // at the latest on the end mark, which reads as reference -1 and names no entry.
  for (uint32_t i = 0; i < objects; ++i) {
    packed_object obj;
    const int64_t k = entry_of_reference(static_cast<int32_t>(rd32(b + at)), n);
    if (k < 0) domner(w);
    obj.entry = static_cast<uint32_t>(k);
    obj.function = b[at + 7] & ovl::line_record;
    const uint8_t kind = o.entries[obj.entry].kind;
    if (obj.function ? !is_function_kind(kind) : kind != sym::variable) domner(w);
    for (bool more = true; more;) {
      if (uint64_t{at} + ovl::min_record > end_record) domner(w);
      const uint32_t rl = rd32(b + at + 4) & 0xFFFFFF;
      // The minimum length also makes sure that the walk moves forward with every record.
      if (rl < ovl::min_record || rl % 4 != 0 || uint64_t{at} + rl > end_record) domner(w);
      obj.records.push_back({at, rl});
      more = false;
      if (!obj.function) {
        std::vector<uint8_t> value(b + at, b + at + rl);
        // The check expects an ordinary block, so the reference is cleared and the flag byte taken
        // off the length in a copy.
        wr32(value.data(), 0);
        wr32(value.data() + 4, rl);
        if (!wsfile::value_block_sound(value.data(), rl)) domner(w);
      } else {
        const uint8_t* line = b + at;
        if (!(line[7] & ovl::line_record) || rl < ovl::min_line) domner(w);
        if (obj.records.size() == 1 && !(line[7] & dfn::header_mark)) domner(w);
        bool bad = false, names_itself = false;
        auto count_use = [&](int32_t ref) {
          const int64_t e = entry_of_reference(ref, n);
          if (e < 0) bad = true;
          else ++o.entries[static_cast<size_t>(e)].uses;
          names_itself = names_itself || e == obj.entry;
        };
        const uint16_t label = rd16(line + tokwalk::label);
        // The cast brings back the sign: 0xFFF8 becomes -8, which is entry 0.
        if (label != 0) count_use(static_cast<int16_t>(label));
        if (!tokwalk::line_names(line, rl, [&](uint32_t j) {
              count_use(static_cast<int16_t>(static_cast<uint16_t>(line[j] << 8 | line[j + 1])));
            }))
          bad = true;
        // The header names its function: that use keeps the name while it has a value.
        if (bad || (obj.records.size() == 1 && !names_itself)) domner(w);
        // The link is an offset from the workspace where the function was packed, so only whether
        // it is zero matters; define writes new links.
        more = rd32(line + dfn::f_next) != 0;
      }
      at += rl;
    }
    o.objects.push_back(std::move(obj));
  }
  return o;
}

void list_overlay(const overlay& o, ws* w) {
  std::vector<std::vector<uint8_t>> names;
  // Names come in the order of packing, and an object packed twice is listed twice.
  for (const auto& obj : o.objects) names.push_back(o.entries[obj.entry].name);
  name_matrix(names, w);
}

// --- Dispersing ---------------------------------------------------------------------------

struct disperser {
  disperser(ws* w_, const overlay& o_, bool lock_) : w(w_), o(o_), lock(lock_) {}

  ws* w;
  const overlay& o;
  bool lock;
  // Doubles as the list of uses being held: fail and run both walk it to give them back.
  std::vector<uint32_t> mapped;   // workspace entry of each private entry
  // Set once a name longer than three characters has been entered. fxnms must then run, either at
  // the end of map_names or in fail.
  bool made = false;

  bool counted(uint32_t e) const { return e >= wsl::user_symtab; }
  // The 16-bit count is raised without a test; map_names compares the expected total with the
  // limit beforehand.
  void add_use(uint32_t e) {
    if (counted(e)) wr16(w->at(e + sym::f_uses), static_cast<uint16_t>(sym_uses(w, e) + 1));
  }

  // Gives back the uses taken so far, then raises the error.
  [[noreturn]] void fail(void (*raise)(ws*)) {
    if (made) fxnms(w);
    for (uint32_t e : mapped) clnuse_entry(e, w);
    mapped.clear();
    raise(w);
    __builtin_unreachable();  // every raise throws
  }

  // Every private entry becomes a symbol of this workspace, with one use
  // held for the while.
  void map_names() {
    w->stack_mark = w->sp;
    for (const name_entry& pe : o.entries) {
      uint32_t e;
      if (pe.kind == sym::system_variable) {
        e = wsl::symtab + sym::entry_size * pe.slot;
      } else {
        const auto n = static_cast<uint32_t>(pe.name.size());
        std::memcpy(w->at(sym::scratch_name), pe.name.data(), n);
        uint32_t free_entry = 0, offset = 0;
        // A nonzero result means the name is not in the table yet; free_entry is then the place
        // for it, or 0 when the table is full.
        if (symfnd(free_entry, offset, n, w) != 0) {
          if (free_entry == 0) fail(symtab_full);
          // A new name of five characters asks for 100 + 16 + 4 = 120 bytes, the 16 being its
          // block with an eight-byte head; names of up to three need no block.
          const uint32_t need = ovl::make_room + (n > 3 ? (n + 11) & ~3u : 0) + 4;
          if (uint64_t{w->heap_top} + need > w->stack_mark) fail(xwsfll);
          if (pe.name[0] == ch::quad) {
            wr32(w->at(sym::scratch_quad_value), pe.value24);
            *w->at(sym::scratch_quad_kind) = pe.kind;
          }
          offset = syment(free_entry, n, w);
          made = made || n > 3;
        }
        e = wsl::symtab + offset;
        // Counts the held use and all references from packed lines together, so an overflow is
        // refused while no object has been erased or replaced.
        if (uint64_t{sym_uses(w, e)} + 1 + pe.uses > sym::max_uses) fail(limit_error);
      }
      // The entry joins mapped only after passing the tests above, so a failure there leaves it
      // out of what fail gives back.
      add_use(e);
      mapped.push_back(e);
    }
    if (made) fxnms(w);
    made = false;
  }

  // The private references of the line just defined become symbol tokens,
  // each holding a use of its symbol.
  void map_line(uint32_t b) {
    uint8_t* line = w->at(b);
    auto token_of = [&](int32_t ref) {
      // read_overlay has refused references outside the table, and mapped has one element per
      // table entry, so this lookup cannot give -1.
      const uint32_t e = mapped[static_cast<size_t>(entry_of_reference(ref, mapped.size()))];
      add_use(e);
      return sym::token_of_entry(e);
    };
    const uint16_t label = rd16(line + tokwalk::label);
    if (label != 0) wr16(line + tokwalk::label, token_of(static_cast<int16_t>(label)));
    tokwalk::line_names(line, blk_length(w, b), [&](uint32_t j) {
      const uint16_t t = token_of(static_cast<int16_t>(static_cast<uint16_t>(line[j] << 8 | line[j + 1])));
      line[j] = static_cast<uint8_t>(t >> 8);
      line[j + 1] = static_cast<uint8_t>(t);
    });
  }

  // A block made from a record; its bytes from 8 on are the record's.
  uint32_t block_of(const record& r) {
    // getspc may collect and move blocks, so addresses taken before this call must not be used
    // after it.
    const uint32_t b = getspc(r.length, w);
    uint8_t* p = w->at(b);
    std::memcpy(p + 8, o.bytes.data() + r.at + 8, r.length - 8);
    p[1] = o.bytes[r.at + 7];
    return b;
  }

  // Expects a symbol without a value: run has erased any old one. The localised bit is carried
  // over into the new kind.
  void define(const packed_object& obj, uint32_t e) {
    const uint8_t kind = o.entries[obj.entry].kind;
    const bool localised = sym_kind(w, e) & sym::localised;
    if (!obj.function) {
      const uint32_t b = block_of(obj.records[0]);
      wr16(w->at(b + 2), 0);
      wr32(w->at(e + sym::f_value), b);
      set_owner(w, b, e, owner::symbol);
      *w->at(e + sym::f_kind) = static_cast<uint8_t>((localised ? sym::localised : 0) | sym::variable);
      // The value of a variable that is not localised counts as a use of its name. A function gets
      // its use from its header, which names it and goes through map_line.
      if (!localised) add_use(e);
      return;
    }
    uint32_t previous = 0;
    for (const record& r : obj.records) {
      const uint32_t collections = context_of(w).collections;
      const uint32_t b = block_of(r);
      // A collection may have moved the lines made so far: find the last again.
      if (previous != 0 && context_of(w).collections != collections)
        for (previous = sym_value(w, e); dfn_next(w, previous) != 0;) previous = dfn_next(w, previous);
      uint8_t* p = w->at(b);
      // A line keeps its indentation; the header's is worked out again below.
      std::memcpy(p + 2, previous == 0 ? "\0\0" : reinterpret_cast<const char*>(o.bytes.data() + r.at + 2), 2);
      // Ends the chain here until the next line is linked; the search for the last line above
      // relies on this zero.
      wr32(p + dfn::f_next, 0);
      if (lock) p[1] |= dfn::locked;
      // Each block gets its owner before the next getspc, so that a collection in between can keep
      // the chain connected.
      if (previous == 0) {
        wr32(w->at(e + sym::f_value), b);
        set_owner(w, b, e, owner::symbol);
        *w->at(e + sym::f_kind) = static_cast<uint8_t>((localised ? sym::localised : 0) | kind);
      } else {
        wr32(w->at(previous + dfn::f_next), b);
        set_owner(w, b, previous, owner::block);
        ++context_of(w).definition_changes;
      }
      map_line(b);
      // Locking also removes the stop and trace marks the line was packed with.
      if (lock) w->at(b)[1] &= static_cast<uint8_t>(~(dfn::stop_mark | dfn::trace_mark));
      previous = b;
    }
    // set_indent_levels finds its function through defn_hdr, so the word is borrowed and then put
    // back for a definition that may be open.
    const uint32_t saved = w->defn_hdr;
    w->defn_hdr = e;
    set_indent_levels(w);
    w->defn_hdr = saved;
  }

  void run() {
    gcol(w);
    const int64_t free = int64_t{w->sp} - int64_t{w->heap_top} - 16;
    // An overlay of 4000 bytes needs 5024 bytes free. The signed arithmetic lets a negative gap
    // fail the test as well.
    if (free < static_cast<int64_t>(o.bytes.size()) + ovl::disperse_room) xwsfll(w);
    map_names();
    std::vector<bool> dispersed(o.entries.size(), false);
    std::vector<std::vector<uint8_t>> names;
    for (const packed_object& obj : o.objects) {
      // A second copy of an object already defined is ignored.
      if (dispersed[obj.entry]) continue;
      const uint32_t e = mapped[obj.entry];
      const uint8_t now = low7(sym_kind(w, e));
      // These kinds cannot be replaced; the object is skipped and its name left out of the result.
      if ((now >= 4 && now <= 10) || now >= sym::class_kind) continue;
      // A variable's value goes; a function goes unless it is running or
      // suspended where its name is not shadowed, and then it stays.
      if (now != sym::no_value && erase_object(e, w) == 0) continue;
      define(obj, e);
      dispersed[obj.entry] = true;
      names.push_back(o.entries[obj.entry].name);
    }
    // The holds go last, when the defined objects have taken uses of their own, so no name drops
    // to zero uses in between.
    for (uint32_t e : mapped) clnuse_entry(e, w);
    mapped.clear();
    name_matrix(names, w);
  }
};

}  // namespace

// Mode 0 packs, 1 disperses and locks the functions, 2 disperses without adding a lock, and 3
// lists the names. An overlay without objects is listed in modes 1 and 2 as well, which gives an
// empty matrix and changes no symbols.
void sfov_common(uint32_t left, uint32_t right, ws* w) {
  const int mode = left_mode(left, w);
  if (mode == 0) return make_overlay(right, w);
  if (arr_type(w, right) != ty::integer) domner(w);
  const overlay o = read_overlay(right, w);
  if (mode == 3 || o.objects.empty()) return list_overlay(o, w);
  disperser{w, o, mode == 1}.run();
}

void sfov_dyadic(uint32_t left, uint32_t right, ws* w) { sfov_common(left, right, w); }

void q1421_monadic(uint32_t right, ws* w) {
  const uint32_t length = blk_length(w, right);
  // The dump covers the whole block, its head included, and is taken from a copy made before
  // oprslt claims the result.
  const std::vector<uint8_t> bytes(w->at(right), w->at(right) + length);
  std::vector<uint8_t> text;
  text.reserve(2 * size_t{length} + length / 4);
  auto hex = [](unsigned d) { return d < 10 ? ch::digit(d) : static_cast<uint8_t>(ch::A + d - 10); };
  for (uint32_t i = 0; i < length; ++i) {
    text.push_back(hex(bytes[i] >> 4));
    text.push_back(hex(bytes[i] & 15));
    // A blank ends each group of four bytes and a carriage return each group of 32, so a 64-byte
    // block gives 128 digits and 16 separators, 144 characters.
    if (i % 4 == 3) text.push_back((i % 32 == 31) ? ch::carriage_return : ch::blank);
  }
  uint8_t* z = oprslt(static_cast<int32_t>(text.size()), 4, ty::character, 0, w);
  wr32(z, static_cast<uint32_t>(text.size()));
  std::memcpy(z + 4, text.data(), text.size());
}

}  // namespace kova
