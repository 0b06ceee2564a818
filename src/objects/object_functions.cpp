// The object system names: member tables, the names about the running
// object and the object functions. Every result that holds references
// counts them (a result is a holder like any other).
#include "objects/object_functions.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "objects/classes.h"
#include "objects/dot_notation.h"
#include "eval/error_handler.h"
#include "objects/external_objects.h"
#include "format/object_display.h"
#include "host/charset_codes.h"
#include "marshal/marshal.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"
#include "sysfn/sort.h"
#include "sysfn/system_names.h"

namespace kova {

namespace {

// Answers the system names that inspect or change objects and classes: a handler turns an object
// number or an argument block into a record offset, reads or edits the record, and leaves its
// answer as a new value on the stack. install_object_functions registers the handlers for direct
// use, while object_name_after_dot reaches many of them for the object before a dot; the dot flag
// decides whether object number 0 is an error or has an answer. Records of other architectures
// take separate branches or go to the external_ functions. Blocks and records are 32-bit workspace
// offsets that an allocation or collection can move, so the code holds object numbers and looks
// the records up again afterwards.
constexpr const char* unit = "c_src/aplobj";
constexpr uint32_t member_reserve = 2048 + 1024;
constexpr uint32_t state_reserve = 2048;
constexpr uint32_t list_reserve = 256;
constexpr uint32_t ds_value_width = 50;

using image = std::vector<uint8_t>;  // an array block's bytes, block header included

uint32_t word(const ws* w, uint32_t at) { return rd32(w->at(at)); }
uint8_t rec_type(const ws* w, uint32_t rec) { return *w->at(rec + objrec::type); }
uint8_t rec_arch(const ws* w, uint32_t rec) { return *w->at(rec + objrec::arch); }
bool is_external(const ws* w, uint32_t rec) { return rec_arch(w, rec) != objrec::arch_apl; }
// Both ends are widened to signed 64 bits before subtracting, so a gap that has closed comes out
// negative and fails the comparisons below instead of wrapping to a huge unsigned count.
int64_t free_bytes(const ws* w) { return int64_t{w->sp} - int64_t{w->heap_top}; }

// --- Building values ---------------------------------------------------------------------

image array_image(uint8_t type, const std::vector<uint32_t>& shape, const uint8_t* data, uint64_t bytes) {
  // The rank is stored as the byte length of the shape words, four for each dimension: 0 for a
  // scalar, 4 for a vector, 8 for a matrix. The data therefore begins at arr::shape + rank4.
  const uint32_t rank4 = static_cast<uint32_t>(4 * shape.size());
  // The buffer starts zeroed at the full size array_block_length gives, and that same size goes
  // into the length word at offset 4, so any bytes beyond the data stay zero and still count as
  // part of the block.
  image b(array_block_length(rank4, bytes), 0);
  wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[arr::type] = type;
  wr16(b.data() + arr::rank4, static_cast<uint16_t>(rank4));
  for (size_t i = 0; i < shape.size(); ++i) wr32(b.data() + arr::shape + 4 * i, shape[i]);
  if (bytes) std::memcpy(b.data() + arr::shape + rank4, data, bytes);
  return b;
}
image text_image(const display_text& t) { return array_image(ty::character, {static_cast<uint32_t>(t.size())}, t.data(), t.size()); }
image integer_image(int32_t v) {
  uint8_t d[4];
  wr32(d, static_cast<uint32_t>(v));
  return array_image(ty::integer, {}, d, 4);
}
// Takes a block out of the workspace, so that later allocations and collections cannot move or
// release it. The first word is cleared because it is state of the original block. The item
// offsets of a nested array are relative to the block's start, so they stay valid in the copy.
image copy_image(uint32_t block, const ws* w) {
  const uint8_t* p = w->at(block);
  image b(p, p + blk_length(w, block));
  b[0] = b[1] = b[2] = b[3] = 0;
  return b;
}

// Pushes a nested array of the shape with the items given (each an array
// image), or, when there are none, the prototype item `prototype`. The
// references its items hold are counted.
void push_nested(const std::vector<uint32_t>& shape, const std::vector<image>& items, const image& prototype, ws* w) {
  // The item sizes are summed in 64 bits and checked before the narrowing cast to uint32_t below;
  // a total above 2147483647 ends in xwsfll.
  uint64_t extra = 0;
  for (const image& i : items) extra += i.size();
  if (items.empty()) extra = prototype.size();
  if (extra > 0x7FFFFFFF) xwsfll(w);
  const uint32_t rank4 = static_cast<uint32_t>(4 * shape.size());
  uint8_t* p = oprslt(static_cast<int32_t>(items.size()), rank4, ty::nested, static_cast<uint32_t>(extra), w);
  for (size_t i = 0; i < shape.size(); ++i) wr32(p + 4 * i, shape[i]);
  const uint32_t result = cursor_block(&w->rslt, w);
  // The data area starts with one offset word for each item, followed by the item images back to
  // back. With two items of 24 and 28 bytes, the images start 8 and 32 bytes into the data area,
  // and the words hold those places measured from the start of the block.
  uint32_t at = arr_data(w, result) + 4 * static_cast<uint32_t>(items.size());
  if (items.empty()) {
    // An empty array has no offset words, so the prototype sits directly where the data begins.
    std::memcpy(w->at(at), prototype.data(), prototype.size());
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    wr32(w->at(arr_data(w, result) + 4 * static_cast<uint32_t>(i)), at - result);
    std::memcpy(w->at(at), items[i].data(), items[i].size());
    at += static_cast<uint32_t>(items[i].size());
  }
  // The count is taken once all the items are in place, because it reads the references out of the
  // finished block.
  inc_array_reference_counts(result, w);
}

// Pushes a scalar (when `scalar`) or vector of object references, counted.
void push_references(const std::vector<uint32_t>& numbers, bool scalar, ws* w) {
  const auto n = static_cast<uint32_t>(numbers.size());
  // oprslt returns a pointer to the shape words, or to the data when the rank is 0. That is why
  // only the vector case writes a length and then steps over it.
  uint8_t* p = oprslt(static_cast<int32_t>(n), scalar ? 0 : 4, ty::object_ref, 0, w);
  if (!scalar) {
    wr32(p, n);
    p += 4;
  }
  for (uint32_t i = 0; i < n; ++i) wr32(p + 4 * i, numbers[i]);
  // Each position is a holder of its own, so a number that occurs twice in the list is counted
  // twice.
  for (uint32_t x : numbers) inc_object_reference_count(x, w);
  // Counted here: the caller must not count them again.
  w->at(w->sp)[1] |= seb::counted;
}
void push_reference(uint32_t number, ws* w) { push_references({number}, true, w); }

void push_text(const display_text& t, ws* w) {
  uint8_t* p = oprslt(static_cast<int32_t>(t.size()), 4, ty::character, 0, w);
  wr32(p, static_cast<uint32_t>(t.size()));
  if (!t.empty()) std::memcpy(p + 4, t.data(), t.size());
}
void push_integer(int32_t v, ws* w) { wri32(oprslt(1, 0, ty::integer, 0, w), v); }
// Zero rows by zero columns, the answer of the names that work by their effect on a class or on
// instances.
void push_empty_matrix(ws* w) {
  uint8_t* p = oprslt(0, 8, ty::integer, 0, w);
  wr32(p, 0);
  wr32(p + 4, 0);
}

// "null": its bytes, read in the internal character set, show NULL.
display_text null_text() { return {'n', 'u', 'l', 'l'}; }

display_text entry_text(uint32_t entry, const ws* w) {
  uint8_t name[sym::max_name];
  uint32_t n = 0;
  entry_name(entry, name, n, w);
  return display_text(name, name + n);
}
// The name of a class's name word (8 × token), empty for 0.
display_text class_name_text(uint32_t name_word, const ws* w) {
  return name_word == 0 ? display_text{} : entry_text(wsl::symtab + name_word, w);
}

// --- Reading arguments -----------------------------------------------------------------

// The record of a one-object handler's object: DOMAIN ERROR for none when
// called directly; 0 for none through a dot, without a pool, or an empty slot.
uint32_t object_record(uint32_t number, bool dot, ws* w) {
  if (number == 0 && !dot) domner(w);
  if (number == 0 || !has_object_pool(w)) return 0;
  // Usable slots run from 1 to the capacity minus 1, so a number equal to the capacity is already
  // out of range. It is reported through sup_syser rather than as a DOMAIN ERROR.
  if (number >= static_cast<uint32_t>(object_pool_capacity(w))) sup_syser(unit, 987, w);
  return find_object_instance(number, w);
}

// The text of a character scalar or vector.
display_text argument_text(uint32_t arg, ws* w) {
  if (arr_type(w, arg) != ty::character || arr_rank(w, arg) > 1) domner(w);
  const uint8_t* d = w->at(arr_data(w, arg));
  return display_text(d, d + arr_count(w, arg));
}

// A class given by name (a character scalar or a vector of at most 30
// characters naming a class) or by a scalar or one-element reference to a
// class or external class: its record, 0 when the argument gives none.
uint32_t class_argument(uint32_t arg, ws* w) {
  // Failure is a 0 rather than an error so that the callers can choose: sfreparent_dyadic takes 0
  // on the right to mean no parent, while the others raise an error of their own.
  const uint8_t type = arr_type(w, arg);
  if (type == ty::object_ref) return class_def_from_obj_ref_array(arg, false, w);
  if (type != ty::character || arr_rank(w, arg) > 1) return 0;
  const uint64_t n = arr_count(w, arg);
  if (n == 0 || n > sym::max_name) return 0;
  return class_def_from_name(name_view(w->at(arr_data(w, arg)), n), w);
}

// --- The member table --------------------------------------------------------------------

// A method's description: its first line after the header when that is a
// comment.
display_text description(uint32_t function, ws* w) {
  const std::vector<std::vector<uint8_t>> lines = function_lines(function, w);
  // The first line is the header, so a function with fewer than two lines has no description.
  if (lines.size() < 2) return {};
  const std::vector<uint8_t>& l = lines[1];
  size_t i = 0;
  while (i < l.size() && l[i] == ch::blank) ++i;
  if (i == l.size() || l[i] != ch::lamp) return {};
  // The whole line is given, leading blanks and comment sign included; skipping the blanks served
  // only to test the first visible character.
  return display_text(l.begin(), l.end());
}

// Properties, with or without a value, are class 2. Other kinds look up _fttb by the low five bits
// of the kind, and a 3 found there becomes 10 for a constructor, so constructors can be selected
// apart from other methods.
uint32_t member_name_class(uint8_t kind, bool constructor) {
  if (kind == mkind::property || kind == mkind::no_value) return 2;
  const uint32_t nc = _fttb[kind & 31];
  return nc == 3 && constructor ? 10 : nc;
}

// One line of the member table. The owner is the class in which the member was found, and text is
// a method's description, empty for other members. value_state is 2 for a member of kind no_value,
// otherwise 1 when it is read-only and 0 when it is not.
struct member_row {
  display_text name, owner;
  uint32_t name_class, attributes, value_state;
  display_text text;
};

// Gathers members by walking from the object's class up through its parents. A null number, a
// missing pool, a number out of range, an empty slot and an external object all give an empty
// list, not an error, so callers must produce a sound result for no rows.
std::vector<member_row> member_rows(uint32_t number, ws* w) {
  std::vector<member_row> rows;
  if (number == 0 || !has_object_pool(w) || number >= static_cast<uint32_t>(object_pool_capacity(w))) return rows;
  const uint32_t rec = find_object_instance(number, w);
  if (rec == 0 || is_external(w, rec)) return rows;
  uint32_t cls = internal_get_class(number, w);
  std::vector<uint16_t> seen;
  // A parent chain without repeats cannot be longer than the pool, so the step count stops a chain
  // that loops back on itself from running forever. The other walks up the parents use the same
  // limit.
  const int32_t limit = object_pool_capacity(w);
  for (int32_t steps = 0; cls != 0 && steps <= limit; ++steps) {
    // The class is remembered by number, and its record is looked up again for each member and for
    // the step to the parent, so no record offset has to survive the work done in between.
    const uint32_t cls_number = word(w, cls + objrec::number);
    const uint32_t cls_name = word(w, cls + objrec::class_name);
    const uint32_t n = class_member_count(w, cls);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t m = objrec::member(class_record(cls_number, w), i);
      const uint16_t token = rd16(w->at(m + objrec::m_token));
      // The nearest class is visited first, so a member redefined in a derived class hides the one
      // of the same name in its parents, and the name appears once.
      if (std::find(seen.begin(), seen.end(), token) != seen.end()) continue;
      if (free_bytes(w) < member_reserve) xwsfll(w);
      seen.push_back(token);
      const uint8_t kind = *w->at(m + objrec::m_kind);
      const uint8_t flags = *w->at(m + objrec::m_flags);
      const uint32_t value = word(w, m + objrec::m_value);
      member_row r;
      r.name = entry_text(sym::entry_of_token(token), w);
      r.owner = class_name_text(cls_name, w);
      // A class name word is 8 × token while members hold the plain token, hence the division: a
      // name word of 200 matches token 25. A method that bears its class's own name counts as the
      // constructor.
      r.name_class = member_name_class(kind, cls_name != 0 && token == cls_name / 8);
      // Only the private and class-wide bits are passed on. internal_quad_nl tests this field for
      // 0 and so leaves such members out, while the member table shows them.
      r.attributes = flags & (mattr::private_member | mattr::class_wide);
      r.value_state = kind == mkind::no_value ? 2 : (flags & mattr::read_only) ? 1 : 0;
      if (mkind::is_method(kind) && value != 0) r.text = description(value, w);
      rows.push_back(std::move(r));
    }
    cls = class_record(word(w, class_record(cls_number, w) + objrec::parent), w);
  }
  return rows;
}

}  // namespace

void list_class_members(uint32_t number, ws* w) {
  if (free_bytes(w) < 1024) xwsfll(w);
  const std::vector<member_row> rows = member_rows(number, w);
  std::vector<image> items;
  // Items go in row by row, six to a member, in the order of the matrix's columns: three members
  // make 18 items for a 3 by 6 result. Without members the result is 0 by 6, with an empty text as
  // its prototype.
  for (const member_row& r : rows) {
    items.push_back(text_image(r.name));
    items.push_back(text_image(r.owner));
    items.push_back(integer_image(static_cast<int32_t>(r.name_class)));
    items.push_back(integer_image(static_cast<int32_t>(r.attributes)));
    items.push_back(integer_image(static_cast<int32_t>(r.value_state)));
    items.push_back(text_image(r.text));
  }
  push_nested({static_cast<uint32_t>(rows.size()), 6}, items, text_image({}), w);
}

void internal_quad_nl(uint32_t mask, uint32_t number, ws* w) {
  std::vector<display_text> kept;
  // Bit c of the mask selects name class c, so 12, which is 4 + 8, keeps classes 2 and 3. The
  // range test comes first because shifting a 32-bit value by 32 or more is undefined.
  for (const member_row& r : member_rows(number, w))
    if (r.name_class < 32 && (mask & (1u << r.name_class)) && r.attributes == 0) kept.push_back(r.name);
  // The columns follow the longest name kept, and shorter names are filled out with blanks: AB and
  // TOTAL make a 2 by 5 matrix.
  size_t width = 0;
  for (const display_text& k : kept) width = std::max(width, k.size());
  const uint32_t rows = kept.empty() ? 0 : static_cast<uint32_t>(kept.size());
  const auto cols = static_cast<uint32_t>(kept.empty() ? 0 : width);
  uint8_t* p = oprslt(static_cast<int32_t>(rows * cols), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, cols);
  uint8_t* d = p + 8;
  for (uint32_t i = 0; i < rows; ++i) {
    std::memset(d + size_t{i} * cols, ch::blank, cols);
    std::memcpy(d + size_t{i} * cols, kept[i].data(), kept[i].size());
  }
  // Names were gathered in class order, so the rows are sorted in place in the finished result;
  // one row or none needs no sorting.
  if (rows > 1) shell_sort(rows, cols, d, w);
}

void sfmembers(uint32_t number, bool dot, ws* w) {
  if (number == 0 && !dot) domner(w);
  // member_rows raises an error when room runs short and does not collect first, so the collection
  // happens here, before any record offset is read.
  gcol(w);
  list_class_members(number, w);
}

void sfclassref(uint32_t number, bool dot, ws* w) {
  // A class definition answers with itself, unless its name word is 0, which sfreclass_dyadic
  // reports as a deleted class. An instance answers with the number of its class. No object, an
  // external one or one without a class gives the null reference.
  const uint32_t rec = object_record(number, dot, w);
  uint32_t cls = 0;
  if (rec != 0 && !is_external(w, rec)) {
    if (rec_type(w, rec) == objrec::class_def) {
      if (word(w, rec + objrec::class_name) != 0) cls = number;
    } else if (const uint32_t c = internal_get_class(number, w)) {
      cls = word(w, c + objrec::number);
    }
  }
  push_reference(cls, w);
}

void sfclassname(uint32_t number, bool dot, ws* w) {
  const uint32_t rec = object_record(number, dot, w);
  // The name word is read from the object's own record, so instances carry a copy of it that must
  // change together with their class word. No object, an external one and a name word of 0 all
  // show as null.
  const uint32_t name = rec != 0 && !is_external(w, rec) ? word(w, rec + objrec::class_name) : 0;
  push_text(name != 0 ? class_name_text(name, w) : null_text(), w);
}

void sfthis(ws* w) {
  uint32_t found = 0;
  // The current object may be an instance, which is the answer itself, or a class, for which the
  // calling instance is looked up. That result is signed; raising it to at least 0 before the cast
  // makes a negative one the null reference instead of a huge object number.
  const uint32_t current = w->this_class;
  if (current != 0) {
    const uint32_t rec = find_object_instance(current, w);
    if (rec != 0 && rec_type(w, rec) == objrec::instance) found = current;
    else if (rec != 0) found = static_cast<uint32_t>(std::max<int32_t>(find_calling_instance(w), 0));
  }
  push_reference(found, w);
}

// --- Object functions ---------------------------------------------------------------------

void sfnull(ws* w) { push_reference(0, w); }

namespace {

// The numbers of the pool's records that `keep` accepts, in slot order,
// pushed as a counted reference vector.
template <typename Keep>
void push_pool_references(Keep keep, ws* w) {
  std::vector<uint32_t> found;
  if (has_object_pool(w)) {
    const int32_t capacity = object_pool_capacity(w);
    // Slot 0 is left out because number 0 stands for the null reference. The forwarded bit is
    // tested before keep runs, since keep reads the word as a plain record offset.
    for (int32_t i = 1; i < capacity; ++i) {
      const uint32_t rec = word(w, object_slot(w, static_cast<uint32_t>(i)));
      if (rec != 0 && !(rec & objpool::forwarded) && keep(rec)) found.push_back(static_cast<uint32_t>(i));
    }
  }
  // Each number takes 4 bytes: 100 of them need 256 + 400 + 16 = 672 free bytes. One collection is
  // tried before giving up. The list holds object numbers, not offsets, so it stays valid across
  // that collection as long as the pool is not renumbered.
  if (free_bytes(w) < int64_t{list_reserve} + 4 * int64_t(found.size()) + 16) {
    gcol(w);
    if (free_bytes(w) < int64_t{list_reserve} + 4 * int64_t(found.size()) + 16) xwsfll(w);
  }
  push_references(found, false, w);
}

}  // namespace

void sfclasses(ws* w) {
  push_pool_references(
      [w](uint32_t rec) {
        // External classes are recognised by their flag, whatever the type of their record.
        return rec_type(w, rec) == objrec::class_def || (*w->at(rec + objrec::flags) & objrec::external_class);
      },
      w);
}

void sfclass_monadic(uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::object_ref || arr_rank(w, right) > 1 || arr_count(w, right) != 1) domner(w);
  const uint32_t number = word(w, arr_data(w, right));
  const uint32_t rec = number == 0 || !has_object_pool(w) ? 0 : object_record(number, true, w);
  // A null reference, an empty slot and a window object all answer with a scalar null reference,
  // whereas a class that is found gives a vector, even if the chain has one element.
  if (rec == 0 || rec_arch(w, rec) == objrec::arch_window) return push_reference(0, w);
  if (is_external(w, rec)) return external_class_chain(number, w);
  std::vector<uint32_t> chain;
  uint32_t cls = internal_get_class(number, w);
  if (cls == 0) return push_reference(0, w);
  const int32_t limit = object_pool_capacity(w);
  // The chain runs from the object's class to the topmost parent: for an instance of C, derived
  // from B, derived from A, the result is C B A.
  for (int32_t steps = 0; cls != 0 && steps <= limit; ++steps) {
    chain.push_back(word(w, cls + objrec::number));
    cls = class_record(word(w, cls + objrec::parent), w);
  }
  push_references(chain, false, w);
}

void sfbase(uint32_t number, bool dot, ws* w) {
  const uint32_t rec = object_record(number, dot, w);
  if (rec == 0 || rec_arch(w, rec) == objrec::arch_window) return push_reference(0, w);
  if (is_external(w, rec)) return external_base(number, w);
  uint32_t parent = 0;
  // For a class definition the answer is its own parent; for an instance it is the parent of its
  // class, one step further away.
  if (rec_type(w, rec) == objrec::class_def) {
    parent = word(w, rec + objrec::parent);
  } else if (const uint32_t cls = internal_get_class(number, w)) {
    parent = word(w, cls + objrec::parent);
  }
  // A parent number that no longer leads to a class record is answered as the null reference, so
  // no reference to a missing class is handed out.
  if (class_record(parent, w) == 0) parent = 0;
  push_reference(parent, w);
}

void sfhandle(uint32_t number, bool dot, ws* w) {
  const uint32_t rec = object_record(number, dot, w);
  if (rec == 0) return push_integer(0, w);
  if (rec_type(w, rec) != objrec::instance) domner(w);
  // External records keep their handle in the word at objrec::members. For the system's own
  // objects that word is not read and the answer is 0.
  push_integer(is_external(w, rec) ? static_cast<int32_t>(word(w, rec + objrec::members)) : 0, w);
}

void sfoid(uint32_t number, bool dot, ws* w) {
  const uint32_t rec = object_record(number, dot, w);
  if (rec == 0) return push_integer(0, w);
  // The serial number is split over two words, and an integer item has only 32 bits, so a nonzero
  // high word makes the result floating. With a high word of 1 and a low word of 5 it is
  // 4294967301; doubles hold such whole numbers exactly up to 2 to the power 53.
  const uint32_t hi = word(w, rec + objrec::serial_hi), lo = word(w, rec + objrec::serial_lo);
  if (hi != 0) {
    const double v = static_cast<double>(hi) * 4294967296.0 + lo;
    std::memcpy(oprslt(1, 0, ty::floating, 0, w), &v, sizeof v);
    return;
  }
  if (rec_type(w, rec) != objrec::instance) domner(w);
  push_integer(static_cast<int32_t>(lo), w);
}

void sfchildren(uint32_t number, bool dot, ws* w) {
  const uint32_t rec = object_record(number, dot, w);
  if (rec == 0) noncer(w);
  if (rec_type(w, rec) != objrec::class_def) domner(w);
  // The parent word holds an object number, so it is compared with number and not with a record
  // offset. Only direct children match; classes derived from those are not listed.
  push_pool_references(
      [w, number](uint32_t r) {
        return rec_type(w, r) == objrec::class_def && !is_external(w, r) && word(w, r + objrec::parent) == number;
      },
      w);
}

// Exchanges an object's display form and answers with the previous one, or with an empty text when
// there was none. An empty argument removes the form, leaving 0 in the record's word.
void sfdf(uint32_t number, bool dot, uint32_t right, ws* w) {
  uint32_t rec = object_record(number, dot, w);
  if (rec == 0) noncer(w);
  if (rec_type(w, rec) != objrec::instance) domner(w);
  if (arr_type(w, right) != ty::character || arr_rank(w, right) > 1) domner(w);
  const bool remove = arr_count(w, right) == 0;
  // The new text and the old form are both copied out of the workspace first: the allocation below
  // may move blocks, and the old form's block is released before the result is pushed.
  const image text = copy_image(right, w);
  // The old form, to give back.
  const uint32_t old = word(w, rec + objrec::display_form);
  const image previous = old != 0 ? copy_image(old, w) : text_image({});
  uint32_t made = 0;
  if (!remove) {
    made = heap_alloc(text.size(), w);
    // The first eight bytes, which include the length word, belong to the new block and are not
    // overwritten. The allocation may have moved the object's record, so it is found again before
    // its word is written.
    std::memcpy(w->at(made + 8), text.data() + 8, text.size() - 8);
    rec = find_object_instance(number, w);
  }
  // Read again instead of using old, whose offset dates from before the allocation.
  const uint32_t was = word(w, rec + objrec::display_form);
  wr32(w->at(rec + objrec::display_form), made);
  if (made != 0) {
    *w->at(made) = 0;
    set_owner(w, made, rec + objrec::display_form, owner::word);
  }
  // The old block is released only after the record points to its replacement, so the record never
  // refers to a released block.
  if (was != 0) mgarb(was, w);
  const uint8_t* p = previous.data();
  // A scalar has no shape words, so its single character lies at arr::shape itself. A vector has
  // its length there and its characters four bytes further on.
  if (p[arr::type] == ty::character && rd16(p + arr::rank4) == 0) {
    const display_text one{p[arr::shape]};
    uint8_t* z = oprslt(1, 0, ty::character, 0, w);
    z[0] = one[0];
    return;
  }
  push_text(display_text(p + arr::shape + 4, p + arr::shape + 4 + rd32(p + arr::shape)), w);
}

void sfstate(uint32_t number, bool dot, uint32_t right, ws* w) {
  const uint32_t rank = arr_rank(w, right);
  const uint64_t n = arr_count(w, right);
  // A single element passes whatever its rank, but two elements must form a vector. The first says
  // whether inherited properties are included, and a second must be 0: 1 0 is accepted, 1 1 is a
  // DOMAIN ERROR and three elements go to lener.
  if (rank > 1 && n != 1) ranker(w);
  if (n < 1 || n > 2) lener(w);
  const int32_t first = whole_at(right, 0, w);
  if (first != 0 && first != 1) domner(w);
  if (n == 2 && whole_at(right, 1, w) != 0) domner(w);
  do_quad_state(number, dot, first == 1, w);
}

namespace {

// The rows of ⎕STATE: each property's name and its value block.
struct state_row {
  display_text name;
  uint32_t token;
  // An offset into the workspace, not a copy: it holds good only until something is allocated or
  // collected there.
  uint32_t value;
};

// Appends to rows that earlier calls may have filled. Since state_rows starts with the instance
// and then climbs the classes, a value found nearer to the instance wins over an inherited one.
void add_properties(uint32_t rec, std::vector<state_row>& rows, uint64_t& bytes, ws* w) {
  const uint32_t n = class_member_count(w, rec);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t m = objrec::member(rec, i);
    if (*w->at(m + objrec::m_kind) != mkind::property) continue;
    const uint16_t token = rd16(w->at(m + objrec::m_token));
    if (std::any_of(rows.begin(), rows.end(), [token](const state_row& r) { return r.token == token; })) continue;
    const uint32_t value = word(w, m + objrec::m_value);
    // A property without a value is passed over before its name is recorded, so a class further up
    // can still supply a value for it.
    if (value == 0) continue;
    // The total grows over all the records visited, and the check asks for room for every row so
    // far, not just this one. Value blocks of 40 and 100 bytes count as 104 + 164 = 268, so the
    // second one needs 268 + 2048 = 2316 free bytes.
    bytes += blk_length(w, value) + 64;
    if (free_bytes(w) < int64_t(bytes) + state_reserve) xwsfll(w);
    rows.push_back({entry_text(sym::entry_of_token(token), w), token, value});
  }
}

// Read before anything is allocated: the value blocks stay where they are.
std::vector<state_row> state_rows(uint32_t number, bool dot, bool inherit, ws* w) {
  std::vector<state_row> rows;
  const uint32_t rec = object_record(number, dot, w);
  // Without a dot object_record has already raised the error for number 0, so this is reached only
  // through a dot, where a null reference has no state to show.
  if (number == 0) return rows;
  if (rec == 0 || rec_type(w, rec) != objrec::instance || is_external(w, rec)) domner(w);
  uint64_t bytes = 0;
  add_properties(rec, rows, bytes, w);
  if (inherit) {
    uint32_t cls = internal_get_class(number, w);
    const int32_t limit = object_pool_capacity(w);
    for (int32_t steps = 0; cls != 0 && steps <= limit; ++steps) {
      add_properties(cls, rows, bytes, w);
      cls = class_record(word(w, cls + objrec::parent), w);
    }
  }
  return rows;
}

}  // namespace

void do_quad_state(uint32_t number, bool dot, bool inherit, ws* w) {
  std::vector<image> items;
  const std::vector<state_row> rows = state_rows(number, dot, inherit, w);
  // All the values are copied out before push_nested allocates the result, while the offsets in
  // the rows are still valid. Each property gives two items, so the matrix has two columns.
  for (const state_row& r : rows) {
    items.push_back(text_image(r.name));
    items.push_back(copy_image(r.value, w));
  }
  push_nested({static_cast<uint32_t>(rows.size()), 2}, items, text_image({}), w);
}

void sfds(uint32_t number, bool dot, ws* w) {
  display_text out;
  // Inherited properties are included. The text has the form name=value, with a comma and a blank
  // between entries, and is built outside the workspace, so the value offsets stay usable through
  // the loop.
  for (const state_row& r : state_rows(number, dot, true, w)) {
    if (r.name.size() > 100) noncer(w);
    if (!out.empty()) out.insert(out.end(), {ch::comma, ch::blank});
    out.insert(out.end(), r.name.begin(), r.name.end());
    out.push_back(ch::equal);
    mini_format(r.value, out, ds_value_width, w);
    // The text must fit in the workspace in the end, so its length so far plus 1280 spare bytes is
    // compared with the free room after each property, instead of after formatting them all.
    if (free_bytes(w) < int64_t(out.size()) + 1280) xwsfll(w);
  }
  push_text(out, w);
}

void sfclone(uint32_t number, bool dot, uint32_t right, ws* w) {
  if (arr_count(w, right) != 1) lener(w);
  const int32_t n = whole_at(right, 0, w);
  if (n < 0) domner(w);
  uint32_t rec = object_record(number, dot, w);
  // Copying a null reference, which only a dot can bring here, gives n null references.
  if (number == 0) return push_references(std::vector<uint32_t>(static_cast<size_t>(n), 0), false, w);
  if (rec == 0 || rec_type(w, rec) != objrec::instance) domner(w);
  if (rec_arch(w, rec) == objrec::arch_window)
    raise_extended_error_ascii(12, "Class does not support clone operation", w);
  if (is_external(w, rec)) return external_clone(number, static_cast<uint32_t>(n), w);
  // The room all the copies take.
  uint64_t each = blk_length(w, rec) + 8;
  const uint32_t members = class_member_count(w, rec);
  for (uint32_t i = 0; i < members; ++i)
    if (const uint32_t v = word(w, objrec::member_value_word(rec, i)))
      if (*w->at(objrec::member(rec, i) + objrec::m_kind) != mkind::no_value) each += blk_length(w, v) + 4;
  if (const uint32_t df = word(w, rec + objrec::display_form)) each += blk_length(w, df) + 4;
  // A copy needs its record, its values and its display form, each with a few bytes over. A
  // 200-byte record with one 40-byte value takes 208 + 44 = 252 bytes, so three copies need 756 +
  // 20 = 776.
  const uint64_t need = each * static_cast<uint64_t>(n) + 20;
  if (free_bytes(w) < int64_t(need)) {
    gcol(w);
    if (free_bytes(w) < int64_t(need) + 4 * int64_t{n} + 16) xwsfll(w);
  }
  // The result first: each copy is counted as it is stored, and an error
  // part way frees the copies made with the result.
  uint8_t* p = oprslt_clean(n, 4, ty::object_ref, 0, w);
  wr32(p, static_cast<uint32_t>(n));
  // The stack entry stays where it is while the result's block may move, so the block's offset is
  // read from the entry again for each copy.
  const uint32_t entry = w->sp;
  for (int32_t k = 0; k < n; ++k) {
    const uint32_t length = blk_length(w, find_object_instance(number, w));
    const uint32_t copy = create_object_instance(length, w);
    const uint32_t copy_number = word(w, copy + objrec::number);
    {
      const uint32_t from = find_object_instance(number, w);
      const uint32_t c = find_object_instance(copy_number, w);
      // Class, flags, architecture and the member records; new number,
      // serial and a count of 0.
      const uint32_t hi = word(w, c + objrec::serial_hi), lo = word(w, c + objrec::serial_lo);
      // This also overwrites the new record's number and serial, which is why the serial was saved
      // beforehand and both are put back below.
      std::memcpy(w->at(c + 8), w->at(from + 8), length - 8);
      *w->at(c + objrec::arch) = *w->at(from + objrec::arch);
      wr32(w->at(c + objrec::ref_count), 0);
      wr32(w->at(c + objrec::number), copy_number);
      wr32(w->at(c + objrec::serial_hi), hi);
      wr32(w->at(c + objrec::serial_lo), lo);
      wr32(w->at(c + objrec::display_form), 0);
      // The words just copied still point to the original's blocks. They are cleared before
      // anything else is allocated, so the two objects never share a block that releasing one of
      // them would take from the other.
      for (uint32_t i = 0; i < members; ++i) wr32(w->at(objrec::member_value_word(c, i)), 0);
      const uint32_t result = rd32(w->at(entry + 2));
      wr32(w->at(arr_data(w, result) + 4 * static_cast<uint32_t>(k)), copy_number);
      // The count was set to 0 above, so this makes it 1, held by the result's item.
      inc_object_reference_count(copy_number, w);
    }
    // Each value and the display form get blocks of their own.
    for (uint32_t i = 0; i <= members; ++i) {
      const bool df = i == members;
      const uint32_t from = find_object_instance(number, w);
      const uint32_t at = df ? from + objrec::display_form : objrec::member_value_word(from, i);
      if (!df && *w->at(objrec::member(from, i) + objrec::m_kind) == mkind::no_value) continue;
      const uint32_t v = word(w, at);
      if (v == 0) continue;
      // The allocation may move both objects and the value itself, so the source, the copy and the
      // word to fill are all worked out again from object numbers after it.
      const uint32_t b = heap_alloc(blk_length(w, v), w);
      const uint32_t f = find_object_instance(number, w);
      const uint32_t src = word(w, df ? f + objrec::display_form : objrec::member_value_word(f, i));
      std::memcpy(w->at(b + 8), w->at(src + 8), blk_length(w, src) - 8);
      *w->at(b) = 0;
      const uint32_t c = find_object_instance(copy_number, w);
      const uint32_t into = df ? c + objrec::display_form : objrec::member_value_word(c, i);
      wr32(w->at(into), b);
      set_owner(w, b, into, owner::word);
      // References inside the value now have a second holder, the copied block, and must be
      // counted for it too.
      inc_value_reference_counts(b, w);
    }
  }
}

void sfinstances_monadic(uint32_t right, ws* w) {
  const uint32_t cls = class_argument(right, w);
  if (cls == 0) domner(w);
  const uint32_t target = word(w, cls + objrec::number);
  // Only instances whose class word names this very class match; instances of derived classes need
  // the dyadic form with 1 on the left.
  push_pool_references(
      [w, target](uint32_t r) {
        return rec_type(w, r) == objrec::instance && !is_external(w, r) &&
               word(w, r + objrec::class_word) == target &&
               internal_get_class(word(w, r + objrec::number), w) != 0;
      },
      w);
}

void sfinstances_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (arr_count(w, left) != 1) ranker(w);
  const int32_t inherit = whole_at(left, 0, w);
  if (inherit != 0 && inherit != 1) domner(w);
  // A left 0 is exactly the monadic form. With 1, an instance is accepted through the chain of its
  // class, so one of a derived class can match as well.
  if (inherit == 0) return sfinstances_monadic(right, w);
  const uint32_t cls = class_argument(right, w);
  if (cls == 0) domner(w);
  const uint32_t target = word(w, cls + objrec::number);
  push_pool_references(
      [w, target](uint32_t r) {
        if (rec_type(w, r) != objrec::instance || is_external(w, r)) return false;
        const uint32_t c = internal_get_class(word(w, r + objrec::number), w);
        return c != 0 && class_chain_meets(word(w, c + objrec::number), target, w);
      },
      w);
}

void sfreparent_dyadic(uint32_t left, uint32_t right, ws* w) {
  const uint32_t cls = class_argument(left, w);
  if (cls == 0) domner(w);
  if (*w->at(cls + objrec::flags) & objrec::external_class)
    raise_extended_error_ascii(12, "Architecture does not support reparent operation", w);
  const uint32_t number = word(w, cls + objrec::number);
  // A right argument that gives no class is not an error here: parent stays 0 and the class is
  // left without a parent.
  const uint32_t parent = class_argument(right, w);
  if (parent != 0 && (*w->at(parent + objrec::flags) & objrec::external_class)) domner(w);
  if (reparent_class(class_record(number, w), parent, w) != 0) domner(w);
  if (parent == 0) stamp_class(class_record(number, w), w);
  push_empty_matrix(w);
}

void sfreclass_dyadic(uint32_t left, uint32_t right, ws* w) {
  const uint32_t cls = class_argument(left, w);
  if (cls == 0) raise_extended_error_ascii(12, "Class not found", w);
  if (*w->at(cls + objrec::flags) & objrec::external_class)
    raise_extended_error_ascii(12, "Architecture does not support reclass operation", w);
  if (word(w, cls + objrec::class_name) == 0) raise_extended_error_ascii(12, "Class has been deleted", w);
  if (arr_type(w, right) != ty::object_ref) domner(w);
  const uint64_t n = arr_count(w, right);
  const uint32_t data = arr_data(w, right);
  // Every reference is checked before any object is changed, so one bad item raises the error with
  // all the objects untouched. Null references are skipped in both loops.
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t x = word(w, data + 4 * static_cast<uint32_t>(i));
    if (x == 0) continue;
    const uint32_t r = object_record(x, true, w);
    if (r == 0 || rec_type(w, r) != objrec::instance || is_external(w, r)) domner(w);
  }
  const uint32_t number = word(w, cls + objrec::number);
  const uint32_t name = word(w, cls + objrec::class_name);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t x = word(w, data + 4 * static_cast<uint32_t>(i));
    if (x == 0) continue;
    const uint32_t r = find_object_instance(x, w);
    // The class number and the name word are written together because the two are read separately:
    // sfinstances_monadic compares the first and sfclassname shows the second.
    wr32(w->at(r + objrec::class_word), number);
    wr32(w->at(r + objrec::class_name), name);
  }
  push_empty_matrix(w);
}

void sfgetclass_monadic(uint32_t right, ws* w) {
  const display_text t = argument_text(right, w);
  if (t.size() > 255) domner(w);
  const uint32_t cls = t.size() > sym::max_name ? 0 : class_def_from_name(name_view(t.data(), t.size()), w);
  if (cls == 0) domner(w);
  push_reference(word(w, cls + objrec::number), w);
}

void sfgetclass_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (arr_type(w, left) != ty::character) domner(w);
  const uint8_t* d = w->at(arr_data(w, left));
  const std::string internal(d, d + arr_count(w, left));
  // A right argument that cannot be a class name is no error yet, because the left argument may
  // name an architecture whose library takes it in another form. It fails only in the apl branch.
  const bool local = arr_count(w, right) <= 255 && arr_type(w, right) == ty::character && arr_rank(w, right) <= 1;
  const display_text class_text = local ? argument_text(right, w) : display_text{};
  // The library reads the argument as it stands, from a copy a collection
  // does not move.
  const std::vector<uint8_t> argument = external_argument_image(right, w);
  gcol(w);
  if (free_bytes(w) < list_reserve) xwsfll(w);
  if (internal.size() == 1 && static_cast<uint8_t>(internal[0]) == ch::quad) domner(w);
  // Four bytes are set aside for each character and one for the closing zero; afterwards the
  // string is cut to the length actually written.
  std::string name(internal.size() * 4 + 1, '\0');
  string_internal_to_font(internal.c_str(), name.data(), name.size());
  name.resize(std::strlen(name.c_str()));
  // Lower case makes the architecture name independent of case, so APL and apl both reach the
  // branch below.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "apl") {
    const uint32_t cls = local && class_text.size() <= sym::max_name
                             ? class_def_from_name(name_view(class_text.data(), class_text.size()), w)
                             : 0;
    if (cls == 0) domner(w);
    return push_reference(word(w, cls + objrec::number), w);
  }
  external_get_class(architecture_number(name), name, argument.data(), w);
}

namespace {

// The name classes of ⎕NL or ⎕DESC after a dot as a mask: each an integer
// from 0 to 10, DOMAIN ERROR otherwise.
uint32_t name_class_mask(uint32_t right, ws* w) {
  // The classes 2 and 3 give 4 + 8 = 12, and repeating a class changes nothing. The limit of 10
  // also keeps the shift within the word.
  uint32_t mask = 0;
  for (uint32_t c : whole_numbers(right, w)) {
    if (c > 10) domner(w);
    mask |= 1u << c;
  }
  return mask;
}

// The system names that an external object's library answers after a dot;
// false for the others, which are answered as for any object.
bool external_name_after_dot(uint32_t slot, int number, uint32_t right, ws* w) {
  // The numbers repeat those in object_name_after_dot, which tries this function first with the
  // same number, so the two lists must stay in step.
  enum : int { nl = 37, desc = 132, base = 137, ds = 145, parent = 146, classname = 149, classref = 150,
               clone = 156, val = 159 };
  const uint32_t rec = slot == 0 || !has_object_pool(w) ? 0 : find_object_instance(slot, w);
  if (rec == 0 || rec_arch(w, rec) == objrec::arch_apl || rec_arch(w, rec) == objrec::arch_window) return false;
  const bool takes_argument = number == nl || number == desc || number == clone;
  switch (number) {
    case nl: case desc: case base: case ds: case parent: case classname: case classref: case clone: case val:
      break;
    default:
      return false;
  }
  // right is a block offset, with 0 for no argument, so this one comparison catches both a missing
  // argument and one given to a name that takes none.
  if (takes_argument != (right != 0)) valence_error(w);
  switch (number) {
    case nl: case desc: {
      const uint8_t type = arr_type(w, right);
      if (type == ty::nested || type == ty::object_ref) domner(w);
      external_name_list(slot, number == desc, name_class_mask(right, w), w);
      break;
    }
    case base: case parent: external_base(slot, w); break;
    case ds: external_query_name(slot, external_query::display, w); break;
    case classname: external_query_name(slot, external_query::class_name, w); break;
    case classref: external_query_name(slot, external_query::class_ref, w); break;
    case val: external_query_name(slot, external_query::unbox, w); break;
    case clone: sfclone(slot, true, right, w); break;
    default: return false;
  }
  return true;
}

}  // namespace

bool object_name_after_dot(uint32_t slot, int number, uint32_t right, ws* w) {
  // Keeps object numbers valid across the allocations made by whichever function answers below, as
  // the registered handlers do for themselves.
  hold_object_numbers hold(w);
  enum : int { nl = 37, base = 137, df = 140, state = 141, handle = 143, oid = 144, ds = 145, parent = 146,
               children = 147, classname = 149, classref = 150, members = 153, clone = 156 };
  // The order matters: external objects and then windows get the first chance, and a true result
  // means the name has been answered. False at the end tells the caller that the number is not an
  // object name, before any argument has been checked.
  if (external_name_after_dot(slot, number, right, w)) return true;
  if (window_name_after_dot(slot, number, right, w)) return true;
  const bool takes_argument = number == nl || number == df || number == state || number == clone;
  switch (number) {
    case nl: case base: case df: case state: case handle: case oid: case ds: case parent: case children:
    case classname: case classref: case members: case clone:
      break;
    default:
      return false;
  }
  if (takes_argument != (right != 0)) valence_error(w);
  if (right != 0) {
    const uint8_t type = arr_type(w, right);
    if (type == ty::nested || type == ty::object_ref) domner(w);
  }
  // A null reference or an empty slot: ⎕NL lists nothing, ⎕DS and ⎕CLASSREF
  // have nothing to read; the other names answer for it themselves.
  if (object_record(slot, true, w) == 0) {
    if (number == ds || number == classref) valer(w);
    if (number == nl) {
      // Called only for its checks, so a name class above 10 is a DOMAIN ERROR even when there is
      // no object to list.
      name_class_mask(right, w);
      uint8_t* z = oprslt(0, 8, ty::character, 0, w);
      wr32(z, 0);
      wr32(z + 4, 0);
      return true;
    }
  }
  switch (number) {
    case nl: internal_quad_nl(name_class_mask(right, w), slot, w); break;
    case base: case parent: sfbase(slot, true, w); break;
    case df: sfdf(slot, true, right, w); break;
    case state: sfstate(slot, true, right, w); break;
    case handle: sfhandle(slot, true, w); break;
    case oid: sfoid(slot, true, w); break;
    case ds: sfds(slot, true, w); break;
    case children: sfchildren(slot, true, w); break;
    case classname: sfclassname(slot, true, w); break;
    case classref: sfclassref(slot, true, w); break;
    case members: sfmembers(slot, true, w); break;
    case clone: sfclone(slot, true, right, w); break;
    default: return false;
  }
  return true;
}

// --- Entering the handlers -----------------------------------------------------------------

namespace {

// Read each time a handler runs, so a direct name applies to the object that is current then, not
// to the one at installation.
uint32_t current(const ws* w) { return w->this_class; }

}  // namespace

void install_object_functions() {
  // Every handler keeps object numbers across its allocations: the pool
  // is not renumbered or swept while one runs.
  // Niladic names apply to the current object.
  enter_sf_niladic(sfh::this_niladic, [](ws* w) { hold_object_numbers h(w); sfthis(w); });
  enter_sf_niladic(sfh::null_niladic, [](ws* w) { hold_object_numbers h(w); sfnull(w); });
  enter_sf_niladic(sfh::classes_niladic, [](ws* w) { hold_object_numbers h(w); sfclasses(w); });
  // false marks a direct call: with no current object, number 0 makes object_record raise a DOMAIN
  // ERROR instead of answering with a null reference. The base and parent names share one function
  // and so give the same answer.
  enter_sf_niladic(sfh::base_niladic, [](ws* w) { hold_object_numbers h(w); sfbase(current(w), false, w); });
  enter_sf_niladic(sfh::parent_niladic, [](ws* w) { hold_object_numbers h(w); sfbase(current(w), false, w); });
  enter_sf_niladic(sfh::handle_niladic, [](ws* w) { hold_object_numbers h(w); sfhandle(current(w), false, w); });
  enter_sf_niladic(sfh::oid_niladic, [](ws* w) { hold_object_numbers h(w); sfoid(current(w), false, w); });
  enter_sf_niladic(sfh::children_niladic, [](ws* w) { hold_object_numbers h(w); sfchildren(current(w), false, w); });
  enter_sf_niladic(sfh::ds_niladic, [](ws* w) { hold_object_numbers h(w); sfds(current(w), false, w); });
  enter_sf_niladic(sfh::classname_niladic, [](ws* w) { hold_object_numbers h(w); sfclassname(current(w), false, w); });
  enter_sf_niladic(sfh::classref_niladic, [](ws* w) { hold_object_numbers h(w); sfclassref(current(w), false, w); });
  enter_sf_niladic(sfh::members_niladic, [](ws* w) { hold_object_numbers h(w); sfmembers(current(w), false, w); });
  // r and l are argument blocks. Some of these names find their object or class in the arguments,
  // while the display form, state and clone names act on the current object and use the argument
  // as a setting.
  enter_sf_monadic(sfh::class_monadic, [](uint32_t r, ws* w) { hold_object_numbers h(w); sfclass_monadic(r, w); });
  enter_sf_monadic(sfh::df_monadic, [](uint32_t r, ws* w) { hold_object_numbers h(w); sfdf(current(w), false, r, w); });
  enter_sf_monadic(sfh::state_monadic, [](uint32_t r, ws* w) { hold_object_numbers h(w); sfstate(current(w), false, r, w); });
  enter_sf_monadic(sfh::clone_monadic, [](uint32_t r, ws* w) { hold_object_numbers h(w); sfclone(current(w), false, r, w); });
  enter_sf_monadic(sfh::instances_monadic, [](uint32_t r, ws* w) { hold_object_numbers h(w); sfinstances_monadic(r, w); });
  enter_sf_dyadic(sfh::instances_dyadic, [](uint32_t l, uint32_t r, ws* w) { hold_object_numbers h(w); sfinstances_dyadic(l, r, w); });
  enter_sf_monadic(sfh::getclass_monadic, [](uint32_t r, ws* w) { hold_object_numbers h(w); sfgetclass_monadic(r, w); });
  enter_sf_dyadic(sfh::getclass_dyadic, [](uint32_t l, uint32_t r, ws* w) { hold_object_numbers h(w); sfgetclass_dyadic(l, r, w); });
  enter_sf_dyadic(sfh::reparent_dyadic, [](uint32_t l, uint32_t r, ws* w) { hold_object_numbers h(w); sfreparent_dyadic(l, r, w); });
  enter_sf_dyadic(sfh::reclass_dyadic, [](uint32_t l, uint32_t r, ws* w) { hold_object_numbers h(w); sfreclass_dyadic(l, r, w); });
  enter_sf_dyadic(sfh::ic_dyadic, [](uint32_t l, uint32_t r, ws* w) { hold_object_numbers h(w); sfic_dyadic(l, r, w); });
}

}  // namespace kova
