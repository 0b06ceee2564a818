// Class definitions: records, lookups, making and changing classes, deleting.
#include "objects/classes.h"

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/heap.h"
#include "core/object_pool.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "functions/erase.h"
#include "eval/error_handler.h"
#include "functions/fix_definition.h"
#include "eval/member_cache.h"
#include "eval/state_indicator.h"
#include "host/charset_codes.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

// Keeps classes and instances as records in the workspace heap, and finds, builds, changes and
// deletes them. A name leads to a symbol entry, the entry to a scalar reference, the reference to
// an object number, and the number's pool slot to the record. Records can move when the heap
// allocates or frees, so the code carries numbers across such calls and looks the record up again.
// Member searches climb from class to parent behind a member cache. Changes to a member table must
// keep the pool slot, the owners of moved values and the symbols' use counts in step.
constexpr const char* unit = "c_src/aplobj";

// Drops the top bit of a symbol kind, so that kinds compare equal whether or not it is set.
uint8_t low7(uint8_t k) { return static_cast<uint8_t>(k & 0x7f); }

uint8_t rec_type(const ws* w, uint32_t rec) { return *w->at(rec + objrec::type); }
uint8_t rec_arch(const ws* w, uint32_t rec) { return *w->at(rec + objrec::arch); }
uint32_t word(const ws* w, uint32_t at) { return rd32(w->at(at)); }
void set_word(ws* w, uint32_t at, uint32_t v) { wr32(w->at(at), v); }

// The number held by a class name's value (a scalar object reference), 0
// when the value is something else.
uint32_t name_number(const ws* w, uint32_t value) {
  // The length test comes first, so a block of 12 bytes or less is refused before its type and
  // count are read.
  if (value == 0 || blk_length(w, value) <= 12 || arr_type(w, value) != ty::object_ref || arr_count(w, value) < 1)
    return 0;
  return rd32(w->at(arr_data(w, value)));
}

// The record of the member `token` in the record's own table, 0 when none.
uint32_t own_member(const ws* w, uint32_t rec, uint16_t token) {
  // The search is linear and gives the member record's place in the workspace, which holds good
  // until the class record moves or its table shifts.
  const uint32_t n = word(w, rec + objrec::members);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t m = objrec::member(rec, i);
    if (rd16(w->at(m + objrec::m_token)) == token) return m;
  }
  return 0;
}

// The count is read as signed, so 0 or a word with its top bit set means there is no own table to
// search.
bool own_table(const ws* w, uint32_t rec) {
  return rec_arch(w, rec) == objrec::arch_apl && static_cast<int32_t>(word(w, rec + objrec::members)) > 0;
}

// The name's symbol offset from the table start (8 × token): found, or
// entered when `enter` (SYMBOL TABLE FULL is 108, the error pair set).
int symbol_of(name_view name, bool enter, uint32_t& offset, ws* w) {
  if (name.empty() || name.size() > sym::max_name) return 12;
  // symfnd is given a length but no text: the name has to be in the scratch area before the call.
  // The size test above bounds the copy.
  std::memcpy(w->at(sym::scratch_name), name.data(), name.size());
  uint32_t free_entry = 0;
  if (symfnd(free_entry, offset, static_cast<uint32_t>(name.size()), w) == 0) return 0;
  // An unknown name is 28 here, while an empty or overlong one was 12, so callers can tell the two
  // apart.
  if (!enter) return 28;
  if (free_entry == 0) {
    w->et_major = 1;
    w->et_minor = 4;
    return 108;
  }
  offset = syment_heap(free_entry, static_cast<uint32_t>(name.size()), w);
  return 0;
}

// A value block records which word owns it. When a member record changes place, that back
// reference must be set to the new value word, or the heap would update the old place when it
// moves the value. Members without a value have no block to fix.
void member_owner(ws* w, uint32_t rec, uint32_t i) {
  const uint32_t m = objrec::member(rec, i);
  const uint32_t v = word(w, m + objrec::m_value);
  if (v != 0 && *w->at(m + objrec::m_kind) != mkind::no_value) {
    *w->at(v) = 0;
    set_owner(w, v, m + objrec::m_value, owner::word);
  }
}

// Walks up from class `start` through its parents; true when `target` is met.
bool chain_meets(uint32_t start, uint32_t target, ws* w) {
  // A chain without a loop cannot be longer than the pool, so this bound ends the walk even if the
  // parent links form a circle.
  const int32_t limit = object_pool_capacity(w);
  uint32_t number = start;
  for (int32_t steps = 0; number != 0 && steps <= limit; ++steps) {
    // The start counts as part of its own chain. With class 7 under 4 and 4 under 2, a walk from 7
    // to find 2 visits 7, 4 and 2 and gives true; from 2 to find 7 it reaches parent 0 and gives
    // false.
    if (number == target) return true;
    const uint32_t rec = find_object_instance(number, w);
    if (rec == 0 || rec_arch(w, rec) != objrec::arch_apl) return false;
    number = word(w, rec + objrec::parent);
  }
  return false;
}

// Holds a value block across allocations (which may move it): the block is
// owned by the header's saved-value word meanwhile.
struct parked_value {
  ws* w;
  // What the header word held before, put back at the end so that one parked value can nest inside
  // another.
  uint32_t saved;
  parked_value(ws* ws_, uint32_t value) : w(ws_), saved(ws_->fix_saved_value) {
    w->fix_saved_value = value;
    // The owner is given as the header word's offset in the workspace, so a move of the block is
    // written back to that word.
    if (value) set_owner(w, value, offsetof(ws, fix_saved_value), owner::word);
  }
  // Read this after the allocation; the offset passed to the constructor may be out of date by
  // then.
  uint32_t value() const { return w->fix_saved_value; }
  // This restores the header word but not the block's owner: before the scope ends or soon after,
  // the caller must give the block a new one.
  ~parked_value() { w->fix_saved_value = saved; }
};

}  // namespace

// --- Records -----------------------------------------------------------------------------

uint32_t class_record(uint32_t number, ws* w) {
  // Number 0 stands for no class. An instance's number also gives 0, so callers may pass any
  // object number and test the result.
  if (number == 0) return 0;
  const uint32_t rec = find_object_instance(number, w);
  return rec != 0 && rec_type(w, rec) == objrec::class_def ? rec : 0;
}

uint32_t class_member_count(const ws* w, uint32_t record) { return word(w, record + objrec::members); }

// Marks a class as changed: cached member places are dropped, as they may point into an old table,
// and the current time and date go into the record.
void stamp_class(uint32_t record, ws* w) {
  member_cache_drop(w);
  uint32_t date = 0;
  const uint32_t time = sup_tds(&date);
  set_word(w, record + objrec::time1, time);
  set_word(w, record + objrec::time2, date);
}

bool class_chain_meets(uint32_t start, uint32_t target, ws* w) { return chain_meets(start, target, w); }

int symbol_offset(name_view name, bool enter, uint32_t& offset, ws* w) { return symbol_of(name, enter, offset, w); }

uint32_t constructor_editing_slot(ws* w) {
  // A name no one types: ⍙⍙ and the letters of CTOR.
  static constexpr uint8_t name[] = {ch::delta_underbar, ch::delta_underbar, ch::C, ch::T, ch::O, ch::R};
  uint32_t offset = 0;
  // The name is entered if it is new, so this can fail when the symbol table is full; the result
  // is then 0, as it is when the entry is in use.
  if (symbol_of(name_view(name, sizeof name), true, offset, w) != 0) return 0;
  const uint32_t e = wsl::symtab + offset;
  if ((sym_kind(w, e) & 0x7f) != sym::no_value || sym_value(w, e) != 0) return 0;
  return e;
}

// Never enters the name. Offset 0 doubles as the answer for not found, so callers test the result
// against 0.
uint32_t find_symbol(name_view name, ws* w) {
  uint32_t offset = 0;
  return symbol_of(name, false, offset, w) == 0 ? offset : 0;
}

// --- Lookups -----------------------------------------------------------------------------

uint32_t class_def_from_entry(uint32_t entry, ws* w) {
  if (low7(sym_kind(w, entry)) != sym::class_kind) return 0;
  return class_record(name_number(w, sym_value(w, entry)), w);
}

uint32_t class_def_from_symidx(uint32_t symbol_offset, ws* w) {
  return class_def_from_entry(wsl::symtab + symbol_offset, w);
}

uint32_t class_def_from_name(name_view name, ws* w) {
  uint32_t offset = 0;
  if (symbol_of(name, false, offset, w) != 0) return 0;
  return class_def_from_symidx(offset, w);
}

uint32_t class_def_from_obj_ref_array(uint32_t array, bool allow_many, ws* w) {
  if (arr_type(w, array) != ty::object_ref) return 0;
  const uint32_t rank = arr_rank(w, array);
  const uint64_t n = arr_count(w, array);
  // A scalar or a one-element vector is accepted. A longer vector needs allow_many, and then its
  // first element alone decides: of three references, the second and third are not looked at.
  // Empty arrays and higher ranks give 0.
  if (rank > 1 || n == 0 || (rank == 1 && n != 1 && !allow_many)) return 0;
  const uint32_t rec = find_object_instance(rd32(w->at(arr_data(w, array))), w);
  if (rec == 0) return 0;
  if (rec_type(w, rec) == objrec::class_def || (*w->at(rec + objrec::flags) & objrec::external_class)) return rec;
  return 0;
}

// For a class this is the class above it, for an instance the class it belongs to; a record of
// neither type is a system error.
uint32_t get_parent_class(uint32_t record, ws* w) {
  if (rec_arch(w, record) != objrec::arch_apl) return 0;
  const uint8_t type = rec_type(w, record);
  uint32_t number = 0;
  if (type == objrec::class_def) number = word(w, record + objrec::parent);
  else if (type == objrec::instance) number = word(w, record + objrec::class_word);
  else sup_syser(unit, 1310, w);
  return class_record(number, w);
}

uint32_t internal_get_class(uint32_t number, ws* w) {
  const uint32_t rec = find_object_instance(number, w);
  if (rec == 0 || rec_arch(w, rec) != objrec::arch_apl) return 0;
  // A class answers for itself even after its name is gone, whereas an instance gets 0 below once
  // its class has no name.
  if (rec_type(w, rec) == objrec::class_def) return rec;
  const uint32_t cls = class_record(word(w, rec + objrec::class_word), w);
  return cls != 0 && word(w, cls + objrec::class_name) != 0 ? cls : 0;
}

namespace {

// The class chain search from record `rec`: the member record, and the
// class that holds it through `holder`.
uint32_t chain_member(uint16_t token, uint32_t rec, uint32_t& holder, ws* w) {
  holder = 0;
  if (rec == 0 || rec_arch(w, rec) != objrec::arch_apl) return 0;
  // An instance is replaced by its class, so its own values play no part here. A class whose name
  // word was cleared by mark_class_as_deleted answers nothing for its instances.
  if (rec_type(w, rec) == objrec::instance) {
    rec = pool_record(word(w, rec + objrec::class_word), w);
    if (rec == 0 || rec_type(w, rec) != objrec::class_def || word(w, rec + objrec::class_name) == 0) return 0;
  }
  const uint32_t start = rec_type(w, rec) == objrec::class_def ? rec : 0;
  uint32_t m = 0;
  // A hit can carry a member of 0, which means that an earlier search found nothing; the chain is
  // then not walked again.
  if (start != 0 && member_cache_find(start, token, m, holder, w)) return m;
  // Bounds the climb as in chain_meets, so a circle of parents cannot keep it running.
  const int32_t limit = object_pool_capacity(w);
  for (int32_t steps = 0; steps <= limit; ++steps) {
    const uint8_t type = rec_type(w, rec);
    if (type == objrec::class_def) {
      // The nearest class wins: a member defined in a class hides one of the same name in its
      // parents.
      if ((m = own_member(w, rec, token)) != 0) {
        holder = rec;
        break;
      }
    } else if (type != objrec::instance) {
      sup_syser(unit, 1320, w);
    }
    const uint32_t next = word(w, rec + (type == objrec::class_def ? objrec::parent : objrec::class_word));
    // The top of the chain was reached without a match; m is 0 and that miss is cached below.
    if (next == 0) break;
    rec = find_object_instance(next, w);
    // A broken link returns at once and leaves the cache without an entry for this search.
    if (rec == 0 || rec_arch(w, rec) != objrec::arch_apl) return 0;
  }
  if (start != 0) member_cache_store(start, token, m, holder, w);
  return m;
}

}  // namespace

// Reports what the class chain declares for a member, even when the instance holds its own value.
// When nothing is found the kind stays missing; a member without a value gives its kind and flags
// with a result of 0.
uint32_t internal_class_member(uint16_t token, uint32_t number, uint8_t& kind, uint8_t& flags, ws* w) {
  kind = mkind::missing;
  flags = 0;
  uint32_t holder = 0;
  uint32_t m = 0;
  const uint32_t rec = pool_record(number, w);
  if (rec != 0 && rec_arch(w, rec) == objrec::arch_apl && rec_type(w, rec) == objrec::instance) {
    // The instance's own search (own values first) answers when it found
    // no own value: the chain's answer is then its answer.
    if (!member_cache_find(rec, token, m, holder, w)) {
      m = own_table(w, rec) ? own_member(w, rec, token) : 0;
      if (m != 0) holder = rec;
      else m = chain_member(token, rec, holder, w);
      member_cache_store(rec, token, m, holder, w);
    }
    // Finding an own value is not enough: the search goes on from the class, because the kind,
    // flags and value wanted are the class's.
    if (m != 0 && holder == rec) m = chain_member(token, rec, holder, w);
  } else {
    m = chain_member(token, rec, holder, w);
  }
  if (m == 0) return 0;
  kind = *w->at(m + objrec::m_kind);
  flags = *w->at(m + objrec::m_flags) & mattr::mask;
  return kind == mkind::no_value ? 0 : word(w, m + objrec::m_value);
}

// Unlike internal_class_member, this prefers the instance's own value and falls back to the class
// chain when there is none. It reports no flags and makes no check for private members.
uint32_t instance_member_value(uint16_t token, uint32_t number, uint8_t& kind, ws* w) {
  kind = mkind::missing;
  const uint32_t rec = pool_record(number, w);
  if (rec == 0) return 0;
  uint32_t holder = 0;
  uint32_t m = rec_type(w, rec) == objrec::instance && own_table(w, rec) ? own_member(w, rec, token) : 0;
  if (m == 0) m = chain_member(token, rec, holder, w);
  if (m == 0) return 0;
  kind = *w->at(m + objrec::m_kind);
  return kind == mkind::no_value ? 0 : word(w, m + objrec::m_value);
}

// Finds the instance on whose behalf class code is running, or -1 when there is none. The current
// object is tried first, then the levels of the state indicator.
int32_t find_calling_instance(ws* w) {
  auto is_instance = [w](uint32_t number) {
    const uint32_t rec = find_object_instance(number, w);
    return rec != 0 && rec_type(w, rec) == objrec::instance;
  };
  if (w->this_class != 0 && is_instance(w->this_class)) return static_cast<int32_t>(w->this_class);
  int32_t found = -1;
  // Levels running in a class are passed over until one in an instance turns up. A level with no
  // object, or with a number that no longer has a record, ends the search with -1.
  si_walk(w, [&](const si_level& l) {
    const uint32_t number = rd32(w->at(l.base + sif::this_class));
    if (number == 0) return false;
    const uint32_t rec = find_object_instance(number, w);
    if (rec == 0) return false;
    if (rec_type(w, rec) == objrec::instance) {
      found = static_cast<int32_t>(number);
      return false;
    }
    return true;
  });
  return found;
}

// Number 0 asks about the current object, and the current flag remembers that, since the number
// itself is replaced. The result is a value's place, or 0 with the kind telling whether the member
// is missing or just has no value.
uint32_t find_class_member(uint16_t token, uint8_t& kind, uint32_t number, uint8_t& flags, ws* w) {
  kind = mkind::missing;
  flags = 0;
  const bool current = number == 0;
  if (current) number = w->this_class;
  if (number == 0) return 0;
  const uint32_t rec = pool_record(number, w);
  if (rec == 0) return 0;
  uint32_t holder = 0;
  uint32_t m = 0;
  if (rec_type(w, rec) == objrec::instance) {
    // An instance's own value first, then its class's chain.
    if (!member_cache_find(rec, token, m, holder, w)) {
      m = own_table(w, rec) ? own_member(w, rec, token) : 0;
      if (m != 0) holder = rec;
      else m = chain_member(token, rec, holder, w);
      member_cache_store(rec, token, m, holder, w);
    }
    // An own value returns here, with flags still 0 and ahead of the private check below.
    if (m != 0 && holder == rec) {
      kind = *w->at(m + objrec::m_kind);
      return kind == mkind::no_value ? 0 : word(w, m + objrec::m_value);
    }
  } else {
    m = chain_member(token, rec, holder, w);
  }
  if (m == 0) return 0;
  kind = *w->at(m + objrec::m_kind);
  flags = *w->at(m + objrec::m_flags) & mattr::mask;
  // The test compares object numbers: a private member found through the current object's own
  // number passes, one found through another number raises the error.
  if ((flags & mattr::private_member) && number != w->this_class)
    raise_extended_error_ascii(12, "Cannot access private class member from outside the class", w);
  uint32_t value = kind == mkind::no_value ? 0 : word(w, m + objrec::m_value);
  // Class code that names a property without naming an object should see the calling instance's
  // value. If that instance has its own record for the token, its kind and value replace the
  // class's; the flags stay those of the class.
  if (current && rec_type(w, rec) == objrec::class_def && (kind == mkind::property || kind == mkind::no_value)) {
    const int32_t inst = find_calling_instance(w);
    if (inst > 0) {
      const uint32_t irec = find_object_instance(static_cast<uint32_t>(inst), w);
      if (irec != 0 && own_table(w, irec))
        if (const uint32_t im = own_member(w, irec, token)) {
          kind = *w->at(im + objrec::m_kind);
          value = kind == mkind::no_value ? 0 : word(w, im + objrec::m_value);
        }
    }
  }
  return value;
}

// Token 0 gives the class name word of the record itself. Any other token gives the name of the
// class that holds the member, so for an inherited one it is the parent's name. The result is a
// symbol offset, 0 when there is none.
uint32_t get_instance_class_sym(uint32_t number, uint16_t token, ws* w) {
  const uint32_t rec = find_object_instance(number, w);
  if (rec == 0) return 0;
  if (token == 0) return word(w, rec + objrec::class_name);
  uint32_t holder = 0;
  if (chain_member(token, rec, holder, w) == 0) return 0;
  return word(w, holder + objrec::class_name);
}

// --- Making and changing classes ----------------------------------------------------------

int create_empty_class(name_view name, name_view parent, uint32_t capacity, bool reset, ws* w) {
  // The parent is kept as a number because the collection below may move its record.
  uint32_t parent_number = 0;
  if (!parent.empty()) {
    const uint32_t p = class_def_from_name(parent, w);
    if (p == 0) return 12;
    parent_number = word(w, p + objrec::number);
  }
  force_gcol(w);
  if (name.empty() || name.size() > sym::max_name) return 12;
  {
    std::string text(name.begin(), name.end());
    if (check_valid_name_for_symbol(text.c_str(), 0) == 0) return 12;
  }
  uint32_t offset = 0;
  if (symbol_of(name, false, offset, w) == 0) {
    const uint32_t entry = wsl::symtab + offset;
    const uint8_t kind = low7(sym_kind(w, entry));
    if (kind == sym::class_kind) {
      const uint32_t old = class_def_from_entry(entry, w);
      if (old == 0) return 12;
      // An existing class keeps its parent: naming a different one is refused, and naming none
      // skips the test.
      if (!parent.empty() && word(w, old + objrec::parent) != parent_number) return 12;
      // Without reset an existing class counts as success, and its members stay.
      if (!reset) return 0;
      const uint32_t number = word(w, old + objrec::number);
      const uint32_t b = heap_alloc(objrec::record_size(capacity), w);
      const uint32_t from = class_record(number, w);  // the allocation may have moved it
      // The block's first 8 bytes belong to the heap, so clearing starts after them.
      std::memset(w->at(b + 8), 0, blk_length(w, b) - 8);
      // These words carry the class's identity over to the new record. Keeping the number and
      // reference count means that existing references, subclasses and instances still fit; the
      // members are not carried over.
      for (uint32_t f : {objrec::ref_count, objrec::number, objrec::class_word, objrec::parent, objrec::class_name,
                         objrec::serial_hi, objrec::serial_lo})
        set_word(w, b + f, word(w, from + f));
      *w->at(b + objrec::type) = objrec::class_def;
      *w->at(b + objrec::arch) = objrec::arch_apl;
      stamp_class(b, w);
      // From here on the number leads to the new record, with no change to anything that refers to
      // the class by number.
      set_word(w, object_slot(w, number), b);
      set_owner(w, b, 0, owner::pool_class);
      // With number 0 the old record no longer counts as the class: delete_class_contents skips
      // its pass over the pool, which would otherwise move subclasses and instances to the parent.
      set_word(w, from + objrec::number, 0);
      mgarb(from, w);
      return 0;
    }
    if (kind != sym::no_value) return 12;
  }
  uint32_t holder = 0;
  const uint32_t number = new_class_record(capacity, parent_number, holder, w);
  return name_new_class(name, holder, number, w);
}

// Builds a class that has no name yet. The caller gets its number, and through holder the place of
// a stack word with a reference that still contains 0; name_new_class takes both and finishes the
// job.
uint32_t new_class_record(uint32_t capacity, uint32_t parent, uint32_t& holder, ws* w) {
  // A scalar reference on the stack, then the record.
  holder = create_temp(static_cast<uint32_t>(array_block_length(0, 4)), w);
  {
    // The reference is reached through its stack word, which the heap can keep up to date if the
    // block moves.
    const uint32_t ref = rd32(w->at(holder));
    set_arr_header(w, ref, ty::object_ref, 0);
    wr32(w->at(arr_data(w, ref)), 0);
  }
  const uint32_t rec = create_object_instance(objrec::record_size(capacity), w);
  // Saved before the clearing, which would wipe the number given out by create_object_instance.
  const uint32_t number = word(w, rec + objrec::number);
  std::memset(w->at(rec + 8), 0, blk_length(w, rec) - 8);
  *w->at(rec + objrec::type) = objrec::class_def;
  *w->at(rec + objrec::arch) = objrec::arch_apl;
  set_word(w, rec + objrec::number, number);
  set_word(w, rec + objrec::parent, parent);
  set_owner(w, rec, 0, owner::pool_class);
  stamp_class(rec, w);
  return number;
}

// Stores the number in the stacked reference, assigns that to the name and turns the entry into a
// class. The holder must come from new_class_record, as the stack is cut back from it on success
// and on failure.
int name_new_class(name_view name, uint32_t holder, uint32_t number, ws* w) {
  const uint32_t ref = rd32(w->at(holder));
  wr32(w->at(arr_data(w, ref)), number);
  inc_object_reference_count(number, w);  // the reference just stored
  const int32_t code = assign_var(static_cast<uint32_t>(name.size()), name.data(), ref, w);
  if (code != 0) {
    // The reference goes, and the class with it: nothing else holds it.
    w->sp = holder - 2 + stack_entry_size;
    mgarb(rd32(w->at(holder)), w);
    return code;
  }
  // The name holds the reference now: the entry is dropped without freeing.
  w->sp = holder - 2 + stack_entry_size;
  uint32_t offset = 0;
  if (symbol_of(name, false, offset, w) != 0) sup_syser(unit, 1330, w);
  uint8_t* k = w->at(wsl::symtab + offset + sym::f_kind);
  *k = static_cast<uint8_t>((*k & sym::localised) | sym::class_kind);
  // Looked up by number again, as the assignment may have moved the record.
  const uint32_t r = class_record(number, w);
  if (r == 0) sup_syser(unit, 1330, w);
  // Lookups through an instance treat a class with name word 0 as deleted, so the class becomes
  // usable to instances with this store.
  set_word(w, r + objrec::class_name, offset);
  return 0;
}

namespace {

// Adds a member record to the class record `rec` (number `number`): the
// record is reallocated with room for exactly one more. Returns the new
// record's offset.
uint32_t grow_class(uint32_t number, ws* w) {
  // Cached places point into the record that is about to be replaced.
  member_cache_drop(w);
  const uint32_t old_len = blk_length(w, class_record(number, w));
  const uint32_t count = class_member_count(w, class_record(number, w));
  const uint32_t b = heap_alloc(objrec::record_size(count + 1), w);
  const uint32_t old = class_record(number, w);
  // Copies no more than the old block holds and no more than its counted members need, less the 8
  // heap bytes. The rest of the new block is zeroed, and the count stays as it was until the
  // caller has filled the new slot.
  const uint32_t copy = std::min(old_len, objrec::record_size(count)) - 8;
  std::memcpy(w->at(b + 8), w->at(old + 8), copy);
  std::memset(w->at(b + 8 + copy), 0, blk_length(w, b) - 8 - copy);
  *w->at(b + objrec::arch) = *w->at(old + objrec::arch);
  *w->at(old) = static_cast<uint8_t>(*w->at(old) & ~blk::kind_mask);  // freeing it releases no members
  set_word(w, object_slot(w, number), b);
  set_owner(w, b, 0, owner::pool_class);
  // The copied members still have values that name the old record as owner; these must be
  // redirected before it is freed.
  for (uint32_t i = 0; i < count; ++i) member_owner(w, b, i);
  mgarb(old, w);
  return b;
}

}  // namespace

// Sets or adds a property in the class's own table; value 0 makes a member without a value. On
// success the member becomes the value's owner. Existing members that are not properties are
// refused with 12.
int set_named_class_property(name_view cls, name_view member, uint32_t value, ws* w) {
  if (cls.size() > sym::max_name) return 12;
  uint32_t rec = class_def_from_name(cls, w);
  if (rec == 0) return 12;
  // Growing needs a second copy of the record, so room for it and 1024 bytes more is required
  // between heap and stack: a record of 400 bytes needs 1424. The signed 64-bit difference cannot
  // wrap.
  if (int64_t{w->sp} - int64_t{w->heap_top} < int64_t{blk_length(w, rec)} + 1024) return 4;
  if (member.empty() || member.size() > sym::max_name) return 12;
  uint32_t offset = 0;
  const bool known = symbol_of(member, false, offset, w) == 0;
  const uint16_t token = static_cast<uint16_t>(offset / 8);
  if (known) {
    if (const uint32_t m = own_member(w, rec, token)) {
      const uint8_t kind = *w->at(m + objrec::m_kind);
      if (kind == mkind::property) {
        const uint32_t old = word(w, m + objrec::m_value);
        // Cleared before the old value is freed, so the record never refers to a released block.
        set_word(w, m + objrec::m_value, 0);
        if (old) mgarb(old, w);
      } else if (kind != mkind::no_value && kind != mkind::missing) {
        return 12;
      }
      // Freeing may move blocks, so both the class and the member are found again. No symbol use
      // is added, as this member already holds one.
      rec = class_def_from_name(cls, w);
      const uint32_t mm = own_member(w, rec, token);
      *w->at(mm + objrec::m_kind) = value ? mkind::property : mkind::no_value;
      set_word(w, mm + objrec::m_value, value);
      if (value) {
        *w->at(value) = 0;
        set_owner(w, value, mm + objrec::m_value, owner::word);
      }
      return 0;
    }
  } else {
    const int code = symbol_of(member, true, offset, w);
    if (code != 0) return code;
  }
  const uint32_t entry = wsl::symtab + offset;
  // One more use would pass the largest count the entry can hold. Testing here, before the record
  // grows, leaves the class unchanged on failure.
  if (sym_uses(w, entry) == sym::max_uses) return 104;
  const uint32_t number = word(w, class_def_from_name(cls, w) + objrec::number);
  uint32_t b = 0;
  {
    // The value may move while the record grows: its first owner gets it back.
    const uint8_t kind = value ? static_cast<uint8_t>(*w->at(value) & blk::kind_mask) : 0;
    const uint32_t owner_word = value ? blk_owner(w, value) : 0;
    parked_value park(w, value);
    b = grow_class(number, w);
    value = park.value();
    if (value) {
      set_owner(w, value, owner_word, kind);
      // A stack owner keeps the value 2 bytes into its entry, a word owner at the word itself: for
      // owner 500 the new offset goes to 502 or to 500.
      if (kind == owner::stack) wr32(w->at(owner_word + 2), value);
      else if (kind == owner::word) wr32(w->at(owner_word), value);
    }
  }
  const uint32_t n = class_member_count(w, b);
  const uint32_t m = objrec::member(b, n);
  wr16(w->at(m + objrec::m_token), static_cast<uint16_t>(offset / 8));
  *w->at(m + objrec::m_kind) = value ? mkind::property : mkind::no_value;
  *w->at(m + objrec::m_flags) = 0;
  set_word(w, m + objrec::m_value, value);
  set_word(w, m + objrec::m_aux, 0);
  if (value) {
    *w->at(value) = 0;
    set_owner(w, value, m + objrec::m_value, owner::word);
  }
  // The count goes up after the slot is complete, so a search never meets a half-filled member.
  set_word(w, b + objrec::members, n + 1);
  stamp_class(b, w);
  // The member holds a use of its symbol, which delete_class_member or delete_class_contents gives
  // back.
  wr16(w->at(entry + sym::f_uses), static_cast<uint16_t>(sym_uses(w, entry) + 1));
  return 0;
}

// Puts a member of the given kind in the class's own table, replacing one with the same token or
// growing the record by one. Returns 104 when the symbol can take no more uses.
int set_class_method(uint32_t record, uint16_t token, uint32_t value, uint8_t kind, ws* w) {
  const uint32_t number = word(w, record + objrec::number);
  uint32_t rec = record;
  uint32_t m = own_member(w, rec, token);
  if (m != 0) {
    const uint8_t old_kind = *w->at(m + objrec::m_kind);
    const uint32_t old = word(w, m + objrec::m_value);
    // The member is detached first, so that while its old value is being erased the record shows a
    // member without a value.
    set_word(w, m + objrec::m_value, 0);
    *w->at(m + objrec::m_kind) = mkind::no_value;
    if (old != 0 && old_kind != mkind::no_value) {
      // Methods are released as functions, other values as plain blocks; the kind was saved above
      // because the record no longer tells.
      if (mkind::is_method(old_kind)) erasfn(old, w);
      else mgarb(old, w);
    }
    rec = class_record(number, w);
    m = own_member(w, rec, token);
  } else {
    const uint32_t entry = sym::entry_of_token(token);
    if (sym_uses(w, entry) == sym::max_uses) return 104;
    // Growing the record allocates, which may move the new value; its offset is read back
    // afterwards.
    parked_value park(w, value);
    rec = grow_class(number, w);
    value = park.value();
    const uint32_t n = class_member_count(w, rec);
    m = objrec::member(rec, n);
    std::memset(w->at(m), 0, objrec::member_size);
    wr16(w->at(m + objrec::m_token), token);
    set_word(w, rec + objrec::members, n + 1);
    wr16(w->at(entry + sym::f_uses), static_cast<uint16_t>(sym_uses(w, entry) + 1));
  }
  *w->at(m + objrec::m_kind) = kind;
  set_word(w, m + objrec::m_value, value);
  if (value) set_owner(w, value, m + objrec::m_value, owner::word);
  stamp_class(rec, w);
  return 0;
}

// Looks in the class's own table alone. The kind tells two zero results apart: no_value means
// there is no such class or member, property means that the member exists but has no value.
uint32_t get_named_class_member(name_view cls, name_view member, uint8_t& kind, ws* w) {
  kind = mkind::no_value;
  const uint32_t rec = cls.size() > sym::max_name ? 0 : class_def_from_name(cls, w);
  if (rec == 0) return 0;
  uint32_t offset = 0;
  if (symbol_of(member, false, offset, w) != 0) return 0;
  const uint32_t m = own_member(w, rec, static_cast<uint16_t>(offset / 8));
  if (m == 0) return 0;
  kind = *w->at(m + objrec::m_kind);
  if (kind == mkind::no_value) {
    kind = mkind::property;
    return 0;
  }
  return word(w, m + objrec::m_value);
}

namespace {

// The member record named by CLASS.MEMBER; `code` says why there is none.
uint32_t member_of_full_name(name_view full, int& code, ws* w) {
  // The first dot splits the name: in ACCT.RATE it is at 4, the class is ACCT and the member RATE.
  // Without a dot the member is empty, which symbol_of refuses, and the code is 28.
  const size_t dot = full.find(ch::dot);
  const name_view cls = full.substr(0, dot);
  const name_view member = dot == name_view::npos ? name_view{} : full.substr(dot + 1);
  const uint32_t rec = cls.size() > sym::max_name ? 0 : class_def_from_name(cls, w);
  if (rec == 0) {
    code = 12;
    return 0;
  }
  if (member.size() > sym::max_name) {
    code = 20;
    return 0;
  }
  uint32_t offset = 0;
  // Set ahead so that an unknown symbol and a symbol that is not a member of this class give the
  // same code.
  code = 28;
  if (symbol_of(member, false, offset, w) != 0) return 0;
  const uint32_t m = own_member(w, rec, static_cast<uint16_t>(offset / 8));
  if (m != 0) code = 0;
  return m;
}

}  // namespace

// A result of 0 covers both a member without attributes and a name that leads to no member.
uint8_t get_member_details(name_view full_name, ws* w) {
  int code = 0;
  const uint32_t m = member_of_full_name(full_name, code, w);
  return m == 0 ? 0 : static_cast<uint8_t>(*w->at(m + objrec::m_flags) & mattr::mask);
}

// Replaces the attributes as a whole, keeping the low three bits: 13 is stored as 5. The class is
// then stamped, which also drops cached lookups.
int set_member_details(name_view full_name, uint32_t attributes, ws* w) {
  int code = 0;
  const uint32_t m = member_of_full_name(full_name, code, w);
  if (m == 0) return code;
  *w->at(m + objrec::m_flags) = static_cast<uint8_t>(attributes % 8);
  const size_t dot = full_name.find(ch::dot);
  stamp_class(class_def_from_name(full_name.substr(0, dot), w), w);
  return 0;
}

int reparent_class(uint32_t cls, uint32_t parent, ws* w) {
  member_cache_drop(w);
  // Parent 0 takes the class out of its chain; no loop can come of that, so there is nothing to
  // test.
  if (parent == 0) {
    set_word(w, cls + objrec::parent, 0);
    return 0;
  }
  const uint32_t self = word(w, cls + objrec::number);
  const uint32_t target = word(w, parent + objrec::number);
  // A class may not go under itself or one of its descendants. If class 5 has parent 3, putting 3
  // under 5 walks from 5 up to 3, meets it and gives 12.
  if (target == self || chain_meets(target, self, w)) return 12;
  set_word(w, cls + objrec::parent, target);
  stamp_class(cls, w);
  return 0;
}

// An empty parent name detaches the class, while a name that leads to no class is an error, 28.
int reparent_named_class(name_view cls, name_view parent, ws* w) {
  uint32_t p = 0;
  if (!parent.empty()) {
    p = parent.size() > sym::max_name ? 0 : class_def_from_name(parent, w);
    if (p == 0) return 28;
  }
  const uint32_t c = cls.size() > sym::max_name ? 0 : class_def_from_name(cls, w);
  if (c == 0) return 28;
  return reparent_class(c, p, w);
}

// --- Deleting ------------------------------------------------------------------------------

void mark_class_as_deleted(uint32_t value, ws* w) {
  member_cache_drop(w);
  if (value == 0 || blk_length(w, value) <= 12 || arr_type(w, value) != ty::object_ref || arr_rank(w, value) != 0)
    return;
  const uint32_t rec = find_object_instance(rd32(w->at(arr_data(w, value))), w);
  if (rec == 0) return;
  // The instances made before keep the name word: the class holds a use of
  // its symbol until it goes, so the entry keeps its name and is not reused.
  const uint32_t name = word(w, rec + objrec::class_name);
  // The kept_name test lets the extra use be taken once, however often the class is marked.
  if (name != 0 && rec_type(w, rec) == objrec::class_def && word(w, rec + objrec::kept_name) == 0) {
    const uint32_t entry = wsl::symtab + name;
    if (sym_length(w, entry) != 0 && sym_uses(w, entry) < sym::max_uses) {
      wr16(w->at(entry + sym::f_uses), static_cast<uint16_t>(sym_uses(w, entry) + 1));
      set_word(w, rec + objrec::kept_name, name);
    }
  }
  // This zero is what chain_member and internal_get_class look for: members are no longer found
  // through instances of the class.
  set_word(w, rec + objrec::class_name, 0);
}

// Releases what a class record holds before the record itself goes. Subclasses and instances are
// first handed to the parent, then the members' values and symbol uses are given up, and last the
// use kept for the class's name.
void delete_class_contents(uint32_t record, ws* w) {
  member_cache_drop(w);
  const uint32_t number = word(w, record + objrec::number);
  if (number != 0 && has_object_pool(w)) {
    // With class 5 under 3, subclasses of 5 become subclasses of 3, and instances of 5 become
    // instances of 3 with its name. When 5 has no parent, they get 0 instead.
    const uint32_t parent = word(w, record + objrec::parent);
    uint32_t parent_name = 0;
    if (parent != 0)
      if (const uint32_t p = class_record(parent, w)) parent_name = word(w, p + objrec::class_name);
    const int32_t capacity = object_pool_capacity(w);
    for (int32_t i = 1; i < capacity; ++i) {
      const uint32_t rec = word(w, object_slot(w, static_cast<uint32_t>(i)));
      // Skips empty slots, slots marked as forwarded, which do not hold a plain record offset, and
      // the class being deleted.
      if (rec == 0 || (rec & objpool::forwarded) || rec == record) continue;
      if (rec_arch(w, rec) != objrec::arch_apl) continue;
      const uint8_t type = rec_type(w, rec);
      if (type == objrec::class_def && word(w, rec + objrec::parent) == number) {
        set_word(w, rec + objrec::parent, parent);
      } else if (type == objrec::instance && word(w, rec + objrec::class_word) == number) {
        set_word(w, rec + objrec::class_word, parent);
        set_word(w, rec + objrec::class_name, parent_name);
      }
    }
  }
  const uint32_t n = class_member_count(w, record);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t m = objrec::member(record, i);
    const uint8_t kind = *w->at(m + objrec::m_kind);
    const uint32_t value = word(w, m + objrec::m_value);
    const uint16_t token = rd16(w->at(m + objrec::m_token));
    // The word is cleared before the value is erased, so the record holds no reference to it
    // during that call.
    set_word(w, m + objrec::m_value, 0);
    if (value != 0 && kind != mkind::no_value) erasfn(value, w);
    clnuse_entry(sym::entry_of_token(token), w);
  }
  if (const uint32_t kept = word(w, record + objrec::kept_name)) {
    set_word(w, record + objrec::kept_name, 0);
    clnuse_entry(wsl::symtab + kept, w);
  }
}

// Removes an instance's own record for a member, so that lookups can fall back to the class.
// Having no own record is success; a number that is not an instance gives 12.
int delete_instance_value(uint32_t number, uint32_t member_symbol, ws* w) {
  const uint32_t rec = find_object_instance(number, w);
  if (rec == 0 || rec_type(w, rec) != objrec::instance || rec_arch(w, rec) != objrec::arch_apl) return 12;
  const uint32_t m = own_member(w, rec, static_cast<uint16_t>(member_symbol / 8));
  if (m == 0) return 0;
  const uint32_t value = word(w, m + objrec::m_value);
  set_word(w, m + objrec::m_value, 0);
  if (value != 0 && *w->at(m + objrec::m_kind) != mkind::no_value) mgarb(value, w);
  // Freeing the value may have moved the instance, so its record and the member's place are worked
  // out afresh.
  const uint32_t r = find_object_instance(number, w);
  const uint32_t n = class_member_count(w, r);
  const uint32_t at = own_member(w, r, static_cast<uint16_t>(member_symbol / 8));
  const uint32_t i = (at - objrec::member(r, 0)) / objrec::member_size;
  // Closes the gap: with 4 members and the one at index 1 going, the 2 after it move down. Their
  // values must then learn the new owner words.
  std::memmove(w->at(at), w->at(at + objrec::member_size), (n - i - 1) * objrec::member_size);
  for (uint32_t j = i; j + 1 < n; ++j) member_owner(w, r, j);
  set_word(w, r + objrec::members, n - 1);
  // The record keeps its length: the last member's room stays unused.
  std::memset(w->at(objrec::member(r, n - 1)), 0, objrec::member_size);
  return 0;
}

// Removes a member from the class's own table and, for a property, from the instances that have no
// other definition of it. The class must exist, or it is a system error; a member the class does
// not define itself gives 28.
int delete_class_member(uint32_t class_symbol, uint32_t member_symbol, ws* w) {
  member_cache_drop(w);
  uint32_t rec = class_def_from_symidx(class_symbol, w);
  if (rec == 0) sup_syser(unit, 1340, w);
  const uint32_t number = word(w, rec + objrec::number);
  const uint16_t token = static_cast<uint16_t>(member_symbol / 8);
  uint32_t m = own_member(w, rec, token);
  if (m == 0) return 28;
  const uint8_t kind = *w->at(m + objrec::m_kind);
  const uint32_t value = word(w, m + objrec::m_value);
  set_word(w, m + objrec::m_value, 0);
  if (value != 0 && kind != mkind::no_value) erasfn(value, w);
  // Erasing the value may move the record, so it is found again by its number.
  rec = class_record(number, w);
  m = own_member(w, rec, token);
  const uint32_t n = class_member_count(w, rec);
  const uint32_t i = (m - objrec::member(rec, 0)) / objrec::member_size;
  std::memmove(w->at(m), w->at(m + objrec::member_size), (n - i - 1) * objrec::member_size);
  for (uint32_t j = i; j + 1 < n; ++j) member_owner(w, rec, j);
  std::memset(w->at(objrec::member(rec, n - 1)), 0, objrec::member_size);
  set_word(w, rec + objrec::members, n - 1);
  stamp_class(rec, w);
  if (kind == mkind::property || kind == mkind::no_value) {
    uint8_t k = 0, f = 0;
    // The member is already out of the table, so this search tells whether an ancestor still
    // supplies a property of that name. If one does, instances keep their values.
    internal_class_member(token, number, k, f, w);
    if (k != mkind::property && k != mkind::no_value && has_object_pool(w)) {
      // No ancestor keeps a property of that name: instances of this class
      // and of its descendants that do not define it lose their own value.
      const int32_t capacity = object_pool_capacity(w);
      for (int32_t s = 1; s < capacity; ++s) {
        const uint32_t r = word(w, object_slot(w, static_cast<uint32_t>(s)));
        if (r == 0 || (r & objpool::forwarded) || rec_type(w, r) != objrec::instance ||
            rec_arch(w, r) != objrec::arch_apl)
          continue;
        const uint32_t cls = word(w, r + objrec::class_word);
        if (!chain_meets(cls, number, w)) continue;
        uint8_t ik = 0, ifl = 0;
        // A class between the instance and this one may define the property itself; its instances
        // are then left alone.
        internal_class_member(token, cls, ik, ifl, w);
        if (ik == mkind::property || ik == mkind::no_value) continue;
        delete_instance_value(static_cast<uint32_t>(s), member_symbol, w);
      }
    }
  }
  // The symbol use is given back last, after the searches above have finished with the token.
  clnuse_entry(sym::entry_of_token(token), w);
  return 0;
}

int erase_named_member(name_view cls, name_view member, ws* w) {
  if (cls.size() > sym::max_name || member.size() > sym::max_name) return 12;
  const uint32_t c = find_symbol(cls, w);
  const uint32_t m = find_symbol(member, w);
  if (c == 0 || m == 0) return 28;
  // Tested here because delete_class_member takes a missing class as a system error, while for a
  // name given by a caller it is an ordinary 28.
  if (class_def_from_symidx(c, w) == 0) return 28;
  return delete_class_member(c, m, w);
}

}  // namespace kova
