// The front end's access to a task's workspace.
#include "session/front_end_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/workspace_file.h"
#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "functions/erase.h"
#include "functions/fix_definition.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "marshal/variable_details.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"
#include "sysfn/sort.h"
#include "core/object_pool.h"

namespace kova {

namespace {

using text = std::vector<uint8_t>;

constexpr int ok = 0;
// A longer name is cut to this length by `translated`, not refused.
constexpr size_t get_name_max = 100;     // characters of a name asked for its text
constexpr size_t assign_name_max = 255;  // characters of a name given a value
// Tested before the text form is built; the finished form's real size is then checked against the
// free space as well.
constexpr uint32_t class_room = 20000;   // free bytes a class's text form needs
constexpr uint32_t value_margin = 1024;  // free bytes an assigned copy must leave

// Clears the localised flag, so that a localised name compares equal to the plain kind constants
// and can index `_type_table`.
uint8_t low7(uint8_t kind) { return kind & static_cast<uint8_t>(~sym::localised); }

bool is_function_kind(uint8_t kind) { return dfn_kind_is_function(kind); }

// The internal characters of a display-encoded name, up to its zero byte and
// at most `limit` of them.
text translated(const char* name, size_t limit) {
  // A null name gives an empty text, which the callers must test for. The zero byte is looked for
  // before translation, so `fontin` is never given it here.
  text t;
  for (const char* p = name; p && *p && t.size() < limit; ++p) t.push_back(fontin(static_cast<uint8_t>(*p)));
  return t;
}

// An empty integer vector in a block longer than an empty vector needs: the
// packed objects of ⎕OV.
bool is_overlay(uint32_t b, const ws* w) {
  // The order of the tests matters: the null block is ruled out before its type is read, and the
  // rank is known to be 1 before axis 0 is read. An empty integer vector in a block of length 40
  // is ordinary; one of 44 counts as an overlay.
  return b != 0 && arr_type(w, b) == ty::integer && arr_rank(w, b) == 1 && arr_shape(w, b, 0) == 0 &&
         blk_length(w, b) > 40;
}

text name_of(uint32_t entry, const ws* w) {
  uint8_t chars[sym::max_name + 1];
  uint32_t n = 0;
  entry_name(entry, chars, n, w);
  // The length is limited again, so that the copy stays within `chars` whatever length
  // `entry_name` reports.
  return text(chars, chars + std::min<uint32_t>(n, sym::max_name));
}

// A letter (either case, ∆, ⍙) and then letters, digits, _ and ¯.
bool valid_name(const uint8_t* t, size_t n) {
  // The empty name must be refused first, since `t[0]` is read next.
  if (n == 0 || !is_letter(t[0])) return false;
  for (size_t i = 1; i < n; ++i)
    if (!is_name_char(t[i])) return false;
  return true;
}

// What a name of the text for editing stands for.
struct object_found {
  // 255 marks a result not yet filled in.
  uint8_t kind = 255;
  uint32_t value = 0;
  uint32_t entry = 0;     // its symbol entry, 0 for a class member
  bool member = false;    // a member of a class
  text name;              // its own name (the member's, for a member)
};

// Looks the name up: a member of a class when the part before the first dot
// names a class, else the whole name. 0, or the error code.
int find_object(const uint8_t* name, uint32_t length, object_found& found, ws* w) {
  const uint8_t* dot = std::find(name, name + length, ch::dot);
  // A dot in first place leaves no class part, so such a name goes to the whole-name lookup below.
  if (dot != name + length && dot != name) {
    uint32_t slot = 0, entry = 0;
    int hit = 0;
    // For AB.XYZ the dot is at offset 2, so the class length is 2 and the member is the last 3
    // characters.
    const uint32_t class_length = static_cast<uint32_t>(dot - name);
    // When the part before the dot is no class, control falls through and the whole name, dot
    // included, is looked up; that lookup then decides the error code.
    if (sffn(name, class_length, slot, hit, entry, w) == scan::found && low7(sym_kind(w, entry)) == sym::class_kind) {
      const uint8_t* member = dot + 1;
      const uint32_t member_length = static_cast<uint32_t>(name + length - member);
      uint32_t block = 0;
      const uint8_t kind =
          context_of(w).objects->get_named_class_member(name, class_length, member, member_length, block, w);
      // 255 is the answer for no such member; it must be tested before the flag is masked off.
      if (kind == 255) return err::value;
      found.kind = low7(kind);
      found.value = block;
      // `entry` stays 0 here: a member has no symbol entry of its own to hand on.
      found.member = true;
      found.name.assign(member, member + member_length);
      return ok;
    }
  }
  uint32_t slot = 0, entry = 0;
  int hit = 0;
  const int r = sffn(name, length, slot, hit, entry, w);
  if (r == scan::not_a_name) return err::domain;
  if (r != scan::found) return err::value;
  found.kind = low7(sym_kind(w, entry));
  // A symbol can exist without a value. This gives the same code as an unknown name, which
  // `c_ent_get_object` turns into a new, empty object.
  if (found.kind == sym::no_value) return err::value;
  found.value = sym_value(w, entry);
  found.entry = entry;
  found.name = name_of(entry, w);
  return ok;
}

// Writes the text at the buffer, with the time stamp in the two words before it.
void place_text(uint32_t buffer, const text& t, uint32_t time, uint32_t date, ws* w) {
  // The caller's buffer needs eight writable bytes in front of it: the time goes at -8 and the
  // date at -4. Both are written even when the text is empty.
  wr32(w->at(buffer - 8), time);
  wr32(w->at(buffer - 4), date);
  if (!t.empty()) std::memcpy(w->at(buffer), t.data(), t.size());
}

}  // namespace

// Indexed by the symbol kind without its localised flag; an index must be below 32. The kinds
// after the class entry map to functions, but `can_edit_symbol` refuses kinds above
// `sym::class_kind`, so listings leave them out.
const uint8_t _type_table[32] = {
    fet::function, fet::function, fet::function,  // defined functions
    fet::variable,                                // variable
    fet::none, fet::none, fet::none, fet::none,   // label, system variable, niladic system name, shared variable
    fet::none, fet::none, fet::none,              // group, system function name, 10
    fet::function, fet::function, fet::function, fet::function,  // defined operators
    fet::none,                                    // no value
    fet::class_type,                              // class
    fet::function, fet::function, fet::function, fet::function, fet::function, fet::function, fet::function,
    fet::function, fet::function, fet::function, fet::function, fet::function, fet::function, fet::function,
    fet::function,
};

bool can_edit_symbol(uint32_t entry, const ws* w) {
  if (entry == 0) return false;
  const uint8_t kind = low7(sym_kind(w, entry));
  if (kind > sym::class_kind) return false;
  // The kind is settled first, because only a function's value may be read as a function header.
  if (is_function_kind(kind)) return !dfn_locked(w, sym_value(w, entry));
  if (kind == sym::variable) return !is_overlay(sym_value(w, entry), w);
  return kind == sym::no_value || kind == sym::class_kind;
}

// The qualified call picks the overload that takes a pointer to the block; offset 0 is refused
// before it is turned into a pointer.
bool can_chart_array(uint32_t b, const ws* w) { return b != 0 && kova::can_chart_array(w->at(b)); }

bool can_chart_symbol(uint32_t entry, const ws* w) {
  if (entry == 0 || low7(sym_kind(w, entry)) != sym::variable) return false;
  return can_chart_array(sym_value(w, entry), w);
}

bool get_variable_properties_text(const char* name, variable_details& out, bool full, ws* w) {
  if (name == nullptr) return false;
  uint8_t internal[101];
  uint32_t n = 0;
  while (name[n] != 0 && n < 100) {
    internal[n] = fontin(static_cast<uint8_t>(name[n]));
    ++n;
  }
  // The loop stops at 100 characters, so a byte other than zero here means the name is longer. A
  // name of 100 characters passes; one of 101 is refused rather than cut.
  if (n == 0 || name[n] != 0) return false;
  name_information info;
  if (get_name_information(internal, n, info, w) != 0) return false;
  // A name without value also gives the result 0 above, so the kind has to be checked separately.
  if (info.kind != sym::variable || info.value == 0) return false;
  return variable_details_text(w->at(info.value), out, full, w);
}

// --- Counting and listing ------------------------------------------------------------------

namespace {

// The user slots a listing of `type` shows.
template <typename F>
void each_listed(const ws* w, int type, F&& f) {
  uint32_t e = wsl::user_symtab;
  for (uint32_t i = 0; i < w->sym_count; ++i, e += sym::entry_size) {
    // A slot with name length 0 holds no name and is passed over.
    if (sym_length(w, e) == 0) continue;
    const uint8_t kind = low7(sym_kind(w, e));
    // The bound is tested first to keep the table lookup within its 32 entries.
    if (kind >= 32 || _type_table[kind] != type) continue;
    if (type != fet::class_type && !can_edit_symbol(e, w)) continue;
    f(e);
  }
}

}  // namespace

int count_names(ws* w, int type, int* longest) {
  int n = 0;
  int most = 0;
  each_listed(w, type, [&](uint32_t e) {
    ++n;
    // Limited as in `name_of`, so a row of the reported width holds each name that `list_names`
    // writes.
    most = std::max<int>(most, std::min<int>(sym_length(w, e), sym::max_name));
  });
  if (longest) *longest = most;
  return n;
}

int list_names(ws* w, int type, uint8_t* buffer, long size, long rows, long width) {
  if (rows <= 0 || width <= 0 || size <= 0 || buffer == nullptr) return 0;
  std::memset(buffer, ch::blank, static_cast<size_t>(size));
  // Both the row count and the buffer size limit the listing: 100 bytes at width 30 hold 3 whole
  // rows, even if 5 were asked for.
  const long fit = std::min(rows, size / width);
  long row = 0;
  each_listed(w, type, [&](uint32_t e) {
    // `each_listed` cannot be stopped early, so the names beyond the last row are passed over one
    // by one.
    if (row >= fit) return;
    const text name = name_of(e, w);
    // A name longer than the row is cut; a shorter one keeps the blanks set beforehand as its
    // padding.
    std::memcpy(buffer + row * width, name.data(), std::min<size_t>(name.size(), static_cast<size_t>(width)));
    ++row;
  });
  shell_sort(static_cast<uint32_t>(fit), static_cast<uint32_t>(width), buffer, w);
  return 0;
}

// --- The text for editing --------------------------------------------------------------------

long get_object(const uint8_t* name, int length, int flag, int* error, int* type, const uint8_t** out, long* room,
                ws* w) {
  *error = 0;
  *type = fobj::none;
  *out = nullptr;
  *room = 0;
  try {
    uint32_t size = 0;
    // Taken before the lookup, so that the block offsets in `found` are read from the symbol table
    // after the collection, not before it.
    const uint32_t buffer = get_ws_buffer(size, w);  // pending temporaries go, garbage is collected
    object_found found;
    // A negative length is treated as an empty name.
    if (const int r = find_object(name, static_cast<uint32_t>(std::max(length, 0)), found, w); r != ok) {
      *error = r;
      return 0;
    }
    text t;
    uint32_t time = 0, date = 0;
    int code = fobj::none;
    if (is_function_kind(found.kind)) {
      const uint32_t hdr = found.value;
      if (dfn_locked(w, hdr) && flag == 0) {
        *error = err::domain;
        return 0;
      }
      // Without a stamp both words stay 0, the value that tells the reader there is none.
      if (dfn_has_stamp(w, hdr)) {
        const uint32_t at = hdr + dfn_stamp_offset(w, hdr);
        time = rd32(w->at(at));
        date = rd32(w->at(at + 4));
      }
      bool first = true;
      for (const text& line : function_lines(hdr, w)) {
        // The return goes between lines and not after the last: three lines get two returns.
        if (!first) t.push_back(ch::carriage_return);
        t.insert(t.end(), line.begin(), line.end());
        first = false;
      }
      // The text is gathered outside the workspace, so nothing has been written there when this
      // fails.
      if (t.size() > size) {
        *error = err::ws_full;
        return 0;
      }
      code = found.member ? fobj::class_function : fobj::function;
    } else if (found.kind == sym::variable) {
      const uint32_t b = found.value;
      // Only a character matrix can be shown as lines; the null block is tested before its type
      // and rank are read.
      if (b == 0 || arr_type(w, b) != ty::character || arr_rank(w, b) != 2) {
        *error = err::domain;
        return 0;
      }
      const uint32_t rows = arr_shape(w, b, 0), columns = arr_shape(w, b, 1);
      const uint8_t* data = w->at(arr_data(w, b));
      // An upper bound that counts full rows, one return before each. For the name AB and a 3 by 5
      // matrix it is 2 + 3 × 6 = 20. The sum has 64 bits so that a large matrix does not wrap it.
      uint64_t need = found.name.size();
      for (uint32_t r = 0; r < rows; ++r) need += 1 + columns;
      // The first test keeps the unsigned `size - 8` from wrapping to a huge number.
      if (size < 8 || need > size - 8) {
        *error = err::ws_full;
        return 0;
      }
      // The name forms the first line and each row follows after a return, the same layout that
      // `put_object` builds when the text comes back.
      t = found.name;
      for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = data + uint64_t{r} * columns;
        // Trailing blanks are dropped from each row, so a row of all blanks becomes an empty line;
        // the original column count is not kept in the text.
        uint32_t n = columns;
        while (n > 0 && row[n - 1] == ch::blank) --n;
        t.push_back(ch::carriage_return);
        t.insert(t.end(), row, row + n);
      }
      code = found.member ? fobj::class_variable : fobj::variable;
    } else if (found.kind == sym::class_kind) {
      if (size < class_room) {
        *error = err::ws_full;
        return 0;
      }
      std::string form;
      // This call also supplies the time stamp of a class, through `time` and `date`.
      if (!context_of(w).objects->get_class_text_form(found.entry, form, time, date, w)) {
        *error = err::nonce;
        return 0;
      }
      if (form.size() > size) {
        *error = err::ws_full;
        return 0;
      }
      t.assign(form.begin(), form.end());
      code = fobj::class_text;
    } else {
      *error = err::domain;
      return 0;
    }
    // Reached only after the checks above have passed; the outputs are set from here on, so an
    // earlier return leaves them at their failure values.
    place_text(buffer, t, time, date, w);
    *type = code;
    *out = w->at(buffer);
    *room = static_cast<long>(size - t.size());
    return static_cast<long>(t.size());
  } catch (const apl_error& e) {
    *error = e.code;
    *type = fobj::none;
    *out = nullptr;
    return 0;
  }
}

int c_ent_get_object(ws* w, const char* name, long flag, const uint8_t** out, long* length) {
  *out = nullptr;
  *length = 0;
  const text n = translated(name, get_name_max);
  // Covers both a null and an empty name.
  if (n.empty()) return fobj::none;
  int error = 0, type = fobj::none;
  long room = 0;
  const uint8_t* t = nullptr;
  const long got = get_object(n.data(), static_cast<int>(n.size()), static_cast<int>(flag), &error, &type, &t, &room, w);
  // A missing class member ends here too. `out` and `length` keep the null and 0 set at the start.
  if (error == err::value) return fobj::function;  // nothing there yet: a new, empty object
  if (error != 0) return fobj::none;
  *out = t;
  *length = got;
  return type;
}

// --- Fixing an edited text ---------------------------------------------------------------------

int put_object(ws* w, const char* name, long type, int* line, const char* given) {
  *line = 0;
  // Refused before the buffer is taken, so a definition in progress is not disturbed by the
  // collection.
  if (w->state & st::defining) return err::defn;
  try {
    uint32_t size = 0;
    const uint32_t buffer = get_ws_buffer(size, w);
    const char* t = given ? given : "";
    if (type == fobj::function)
      while (*t && fontin(static_cast<uint8_t>(*t)) == ch::blank) ++t;
    // Catches a null text and an empty one, and also a function text of nothing but blanks, since
    // the loop above has skipped them.
    if (*t == 0) return err::length;

    text out;
    // These types carry their name outside the text, so it is put in front as a line of its own:
    // name X and text AB become X, a return, AB. For the other types the text goes on as given.
    const bool named = type == fobj::variable || type == fobj::class_text || type == fobj::class_variable;
    if (named) {
      out = translated(name, assign_name_max);
      out.push_back(ch::carriage_return);
    }
    // The first line without its trailing blanks, then the rest as it is.
    const char* end = t;
    while (*end && *end != '\r' && *end != '\n') ++end;
    // `end` stays at the line break while `last` moves back over the blanks. Copying resumes at
    // `end`, so only the blanks are lost: a first line of F X and two blanks keeps its 3
    // characters and its break.
    const char* last = end;
    while (last > t && fontin(static_cast<uint8_t>(last[-1])) == ch::blank) --last;
    for (const char* p = t; p < last; ++p) out.push_back(fontin(static_cast<uint8_t>(*p)));
    for (const char* p = end; *p; ++p) out.push_back(fontin(static_cast<uint8_t>(*p)));
    // Must come before the copy into the workspace, which has room for `size` bytes.
    if (out.size() > size) return err::ws_full;

    if (type == fobj::variable || type == fobj::class_variable) {
      // The return added after the name is the first one in a text with a valid name, so `first`
      // is the name's length. A null name gives length 0 and is refused as a DOMAIN ERROR.
      const size_t first = static_cast<size_t>(std::find(out.begin(), out.end(), ch::carriage_return) - out.begin());
      if (!valid_name(out.data(), first)) return err::domain;
    }
    // `fix_object` is passed only the length, so the text has to be in the workspace buffer before
    // the call.
    std::memcpy(w->at(buffer), out.data(), out.size());
    uint32_t failing = 0, entry = 0;
    int32_t code = 0;
    fix_object(static_cast<int32_t>(out.size()), static_cast<int32_t>(type), failing, code, 0, name ? name : "",
               entry, w);
    *line = static_cast<int>(failing);
    return code;
  } catch (const apl_error& e) {
    return e.code;
  }
}

// --- Assigning an array -----------------------------------------------------------------------

int assign_named_variable(const uint8_t* value, const char* name, int64_t object, ws* w) {
  try {
    // Done before anything is measured or looked up, so the room and the symbol entries below are
    // those after the collection.
    force_gcol(w);
    const text n = translated(name, assign_name_max);
    // At most one dot is accepted: CLASS.MEMBER, but no longer path.
    const auto dots = std::count(n.begin(), n.end(), ch::dot);
    if (n.empty() || dots > 1) return err::domain;
    // The front end's block is checked as a loaded workspace's values are.
    if (value == nullptr) return err::domain;
    const uint32_t length = rd32(value + 4);
    // The length is checked before the block itself, as the soundness test relies on it: at least
    // 12 bytes and a whole number of four-byte words.
    if (length < 12 || length % 4 != 0 || !wsfile::value_block_sound(value, length)) return err::domain;
    // Signed 64-bit arithmetic lets the result go below 0 instead of wrapping. With `sp` at 50000,
    // `heap_top` at 40000 and no garbage the room is 8976, so a block of 9000 bytes is a WS FULL.
    const int64_t room = int64_t{w->sp} - int64_t{w->heap_top} + int64_t{w->garbage} - value_margin;
    if (int64_t{length} > room) return err::ws_full;

    const uint8_t* dot = std::find(n.data(), n.data() + n.size(), ch::dot);
    const bool qualified = dot != n.data() + n.size();
    uint32_t slot = 0, entry = 0;
    int hit = 0;
    if (object != no_object) {
      // A property of an object: a name the workspace knows.
      const uint32_t member_length = std::min<uint32_t>(static_cast<uint32_t>(n.size()), sym::max_name);
      if (sffn(n.data(), member_length, slot, hit, entry, w) != scan::found) return err::value;
    } else if (qualified) {
      const uint32_t class_length = static_cast<uint32_t>(dot - n.data());
      // Refuses a name with nothing before the dot or nothing after it.
      if (class_length == 0 || dot + 1 == n.data() + n.size()) return err::domain;
    } else if (sffn(n.data(), static_cast<uint32_t>(n.size()), slot, hit, entry, w) == scan::not_a_name) {
      // Only a malformed name stops here; a well-formed one that is not found goes on to
      // `assign_var`.
      return err::domain;
    }

    // The copy, holding its items' references once more.
    const uint32_t b = heap_alloc(length, w);
    // The first eight bytes stay as `heap_alloc` left them and are not taken from the front end's
    // block: for a length of 48, 40 bytes are copied.
    std::memcpy(w->at(b + 8), value + 8, length - 8);
    const uint8_t type = arr_type(w, b);
    if (type == ty::nested || type == ty::object_ref) inc_array_reference_counts(b, w);

    object_hooks& objects = *context_of(w).objects;
    int r;
    if (object != no_object) {
      r = objects.assign_object_property(static_cast<uint32_t>(object), n.data(),
                                         std::min<uint32_t>(static_cast<uint32_t>(n.size()), sym::max_name), b, w);
      // The local hold on the copy is given up whether or not the assignment succeeded, unlike the
      // plain variable case below.
      mgarb(b, w);
    } else if (qualified) {
      const uint32_t class_length = static_cast<uint32_t>(dot - n.data());
      // For AB.XYZ the size is 6 and the class length 2, so the member length is 6 - 2 - 1 = 3.
      r = objects.assign_class_property(n.data(), class_length, dot + 1,
                                        static_cast<uint32_t>(n.size()) - class_length - 1, b, w);
      mgarb(b, w);
    } else {
      r = assign_var(static_cast<uint32_t>(n.size()), n.data(), b, w);
      // On success the name holds the block, so it may be released only when the assignment
      // failed.
      if (r != 0) mgarb(b, w);
    }
    return r;
  } catch (const apl_error& e) {
    return e.code;
  }
}

// --- Describing a name -------------------------------------------------------------------------

namespace {

// The class a part that is followed by another leads to: a class, or an
// object-reference variable (whose object `object` then holds): its symbol
// entry, or 0.
uint32_t class_reached(uint8_t kind, uint32_t entry, uint32_t value, int64_t& object, ws* w) {
  if (kind == sym::class_kind) return entry;
  // Exactly one reference is required, as an array of several leads to no single class; the count
  // also guards the read of the first item.
  if (kind == sym::variable && value != 0 && arr_type(w, value) == ty::object_ref && arr_count(w, value) == 1) {
    const uint32_t ref = rd32(w->at(arr_data(w, value)));
    const uint32_t cls = context_of(w).objects->class_of_object(ref, w);
    // `object` is changed only when a class was found, so a failed step keeps what the caller had.
    if (cls != 0) object = ref;
    return cls;
  }
  return 0;
}

}  // namespace

int get_name_information(const uint8_t* name, uint32_t length, name_information& info, ws* w) {
  info = name_information{};
  if (length == 0) return err::domain;
  try {
    uint8_t kind = sym::no_value;
    uint32_t entry = 0, value = 0;
    bool localised = false, through_class = false;
    uint32_t class_entry = 0;
    // Takes one part between dots each time round and leaves by the break or a return. The bound
    // includes `length` so that a closing dot is seen: for A. the second part starts at 2, is
    // empty, and is refused by `valid_name`.
    for (uint32_t from = 0; from <= length;) {
      const uint8_t* part = name + from;
      const uint32_t to = static_cast<uint32_t>(std::find(part, name + length, ch::dot) - name);
      const uint32_t part_length = to - from;
      const bool last = to == length;
      // Only the first part is looked up in the symbol table; each later one is a member of the
      // class the part before it led to.
      if (class_entry == 0) {
        uint32_t slot = 0;
        int hit = 0;
        const int r = sffn(part, part_length, slot, hit, entry, w);
        if (r == scan::not_a_name) return err::domain;
        if (r != scan::found) {
          if (!last) return err::value;
          // An unknown name on its own is no error: it is reported as editable, since a new object
          // can be made under it. An unknown name with more parts after it is a VALUE ERROR.
          info.kind = sym::no_value;
          info.editable = true;
          return ok;
        }
        kind = low7(sym_kind(w, entry));
        // Read from the unmasked kind, because `low7` has removed this flag from `kind`.
        localised = sym_kind(w, entry) & sym::localised;
        value = sym_value(w, entry);
      } else {
        if (!valid_name(part, part_length)) return err::domain;
        // Uses the class's own name and not the part as typed: when R holds an instance of class
        // C, R.M asks for member M of C.
        const text cls = name_of(class_entry, w);
        uint32_t block = 0;
        const uint8_t k = context_of(w).objects->get_named_class_member(
            cls.data(), static_cast<uint32_t>(cls.size()), part, part_length, block, w);
        if (k == 255) {
          if (!last) return err::value;
          info.kind = sym::no_value;
          info.editable = false;  // reached through a class or object
          return ok;
        }
        kind = low7(k);
        value = block;
        // A member has no symbol entry. `class_reached` therefore gives 0 for a member that is
        // itself a class, and the path can go on only through an object reference.
        entry = 0;
        localised = false;
        through_class = true;
      }
      if (last) break;
      // Each object reference passed on the way replaces `info.object`, so the last one remains.
      class_entry = class_reached(kind, entry, value, info.object, w);
      if (class_entry == 0) return err::domain;
      from = to + 1;
    }

    info.kind = kind;
    if (kind == sym::class_kind) {
      info.type = fobj::class_text;
      info.editable = true;
    } else if (kind == sym::variable) {
      info.type = through_class ? fobj::class_variable : fobj::variable;
      info.value = value;
      info.editable = !is_overlay(value, w);
      info.chartable = can_chart_array(value, w);
      // A variable that holds an instance reports its object.
      if (info.object == no_object) {
        int64_t held = no_object;
        // Runs only when the path itself passed through no object, so an object found on the way
        // is not overwritten by the one the variable holds.
        if (class_reached(kind, entry, value, held, w) != 0) info.object = held;
      }
    } else if (is_function_kind(kind)) {
      info.type = through_class ? fobj::class_function : fobj::function;
      info.value = value;
      // Without a function block the flags and stamp stay 0 and the name is reported as not
      // editable.
      if (value != 0) {
        info.flags = dfn_flags(w, value);
        info.editable = !dfn_locked(w, value);
        if (dfn_has_stamp(w, value)) {
          const uint32_t at = value + dfn_stamp_offset(w, value);
          info.time = rd32(w->at(at));
          info.date = rd32(w->at(at + 4));
        }
      }
    } else if (kind >= sym::variable_4 && kind <= sym::derived_10) {
      return err::domain;
    } else if (kind == sym::no_value) {
      // A symbol without value counts as free for a new object unless it is localised.
      info.editable = !localised && !through_class;
    } else {
      // `info.kind` is already set at this point, so a caller must look at the result code before
      // using the description.
      return err::domain;
    }
    return ok;
  } catch (const apl_error& e) {
    return e.code;
  }
}

}  // namespace kova
