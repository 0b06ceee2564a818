// )COPY and )PCOPY.
#include "session/copy_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <span>
#include <string>
#include <vector>

#include "commands/copy_records.h"
#include "commands/libraries.h"
#include "commands/sequential_files.h"
#include "commands/workspace_commands.h"
#include "commands/workspace_file.h"
#include "core/clear.h"
#include "core/defined_function.h"
#include "core/error_table.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "core/symbol_table.h"
#include "core/object_pool.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "objects/classes.h"
#include "functions/definition_mode.h"
#include "functions/erase.h"
#include "eval/shared_releases.h"
#include "eval/error_handler.h"
#include "functions/fix_definition.h"
#include "eval/token_line.h"
#include "eval/tokeniser.h"
#include "format/line_listing.h"
#include "format/session_output.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/name_queries.h"

namespace kova {

namespace {

using wsfile::status;
namespace rec = copyrec;

constexpr uint32_t room_kept = 1024;     // free space a record must leave
constexpr uint32_t skip_chunk = 65536;   // a record passed over is read in pieces
// The copy mark of an instance made by a copy: its number in the source,
// kept in the record's word 56 (zero in every other instance) while the copy
// runs, so that it travels with the record when the pool is compacted.
constexpr uint32_t copy_mark = 56;

uint8_t low7(uint8_t k) { return static_cast<uint8_t>(k & 0x7f); }

bool is_function_kind(uint8_t k) { return k <= sym::dyadic_fn || (k >= sym::monadic_op_monadic && k <= sym::dyadic_op_dyadic); }
bool is_value_kind(uint8_t k) { return k == sym::variable || k == rec::kind::group; }
// The kinds a copy takes: functions, operators, variables, groups and (once
// there are classes) classes. Labels, system names and shared variables stay.
bool copyable(uint8_t k) { return k <= sym::variable || k == rec::kind::group || (k >= 11 && k != sym::no_value); }

std::vector<uint8_t> internal(const std::string& ascii) { return utf8_to_internal(ascii).text; }

struct copy_run {
  copy_run(ws* w_, bool protect_) : w(w_), protect(protect_) {}

  ws* w;
  bool protect;                     // )PCOPY: names in use stay
  std::vector<uint8_t> out;         // the session text, internal characters, lines ended by 13
  std::vector<uint8_t> not_found;   // names, each followed by a blank
  std::vector<uint8_t> not_copied;
  bool si_damage = false;
  bool null_refs = false;
  bool null_class = false;          // a class name of the source without its class
  std::string failure_text;         // why a class could not be made (code 9)
  int pass = -1;                    // a class is written in the pass of its depth, the rest in -1
  uint32_t records = 0;
  uint64_t file_left = 0;           // bytes of the object file not read yet
  std::string atm, aff;
  std::set<uint32_t> written;       // source entries already written
  std::set<uint32_t> written_objects;  // source instances already written
  // The source's numbers of the classes written, with their names; a
  // reference to one of them refers to its copy once the class is made.
  std::map<uint32_t, std::vector<uint8_t>> class_numbers;
  std::set<std::vector<uint8_t>> copied_classes;  // names of the classes this copy made
  std::set<uint32_t> marks_seen;    // the source numbers of the instance records read
  bool property_dropped = false;    // an instance's property the class here does not take
  uint32_t holders_from = 0;        // the stack entries holding the copied instances lie below this
  uint8_t check_ws = 0;
  uint16_t attn = 0;

  void line(const std::vector<uint8_t>& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(ch::carriage_return);
  }
  void line(const std::string& ascii) { line(internal(ascii)); }
  void names_line(const char* title, const std::vector<uint8_t>& names) {
    if (names.empty()) return;
    std::vector<uint8_t> t = internal(title);
    t.insert(t.end(), names.begin(), names.end());
    line(t);
  }

  // Writes the collected text to the session.
  void flush() {
    for (uint8_t c : out) cdisp(c, w);
    out.clear();
  }

  void delete_temporaries() {
    close_seq();
    wsfile::delete_ws(atm);
    ::unlink(aff.c_str());
  }

  // Loads the saved active workspace back and deletes the temporaries.
  // When the load fails the saved image is kept, its path is written and
  // the workspace is cleared: false.
  bool restore() {
    close_seq();
    const status s = wsfile::load_workspace(atm, w);
    if (s != status::ok) {
      ::unlink(aff.c_str());
      line(wsfile::message(s));
      line("ACTIVE WS KEPT IN " + atm);
      flush();
      clear_and_announce(w);
      return false;
    }
    w->check_ws = check_ws;
    delete_temporaries();
    sup_attn(static_cast<int16_t>(attn), w);
    return true;
  }

  // A failure after the save: the active workspace comes back, then the
  // message (when there is one) is written. 12.
  int fail(const std::string& message) {
    if (restore()) {
      if (!message.empty()) line(message);
      flush();
    }
    return 12;
  }
  int fail_code(int32_t code) {
    const uint8_t* text = error_message(code);
    std::string m;
    if (text) m = internal_to_utf8(std::span<const uint8_t>(text + 1, text[0]));
    return fail(m);
  }

  // --- The source side -------------------------------------------------------------

  // The entry of the name, 0 when the workspace has none.
  uint32_t lookup(const uint8_t* name, uint32_t length) {
    length = std::min(length, sym::max_name);
    if (length == 0) return 0;
    std::memcpy(w->at(sym::scratch_name), name, length);
    uint32_t free_entry = 0, offset = 0;
    if (symfnd(free_entry, offset, length, w) != 0) return 0;
    return wsl::symtab + offset;
  }

  rec::head head_of_token(uint16_t token, uint8_t kind) {
    rec::head h;
    h.kind = kind;
    uint8_t* end = nullptr;
    fmtnam(token, end, w);
    const uint8_t* start = w->out_line;
    h.name_length = static_cast<uint16_t>(std::min<size_t>(end - start, rec::max_name));
    std::memcpy(h.name, start, h.name_length);
    w->out_col = 0;
    return h;
  }
  rec::head head_of(uint32_t entry, uint8_t kind) { return head_of_token(sym::token_of_entry(entry), kind); }

  std::vector<std::vector<uint8_t>> listed_lines(uint32_t function) {
    std::vector<std::vector<uint8_t>> lines;
    for (uint32_t line = function; line != 0; line = dfn_next(w, line)) lines.push_back(line_text(line, w));
    if (lines.size() > 0xffff) lines.resize(0xffff);
    return lines;
  }

  // The depth of a class's chain of parents (0 without a parent), -1 for a
  // name that holds no class (`get_class_generation`).
  int generation(uint32_t entry) {
    uint32_t rec = low7(sym_kind(w, entry)) == sym::class_kind ? class_def_from_entry(entry, w) : 0;
    if (rec == 0) return -1;
    int depth = 0;
    for (rec = get_parent_class(rec, w); rec != 0 && depth < 1 << 16; rec = get_parent_class(rec, w)) ++depth;
    return depth;
  }

  // The deepest class of the source, -1 when it has none.
  int deepest_class() {
    int deepest = -1;
    for (uint32_t i = 0; i < w->sym_count; ++i) {
      const uint32_t entry = wsl::user_symtab + sym::entry_size * i;
      if (sym_length(w, entry) != 0) deepest = std::max(deepest, generation(entry));
    }
    return deepest;
  }

  // A class's record: its parent's name, then its members with their
  // values and method lines.
  bool write_class(uint32_t entry) {
    const uint32_t cls = class_def_from_entry(entry, w);
    if (cls == 0) {
      null_class = true;
      return false;
    }
    std::vector<uint8_t> parent;
    if (const uint32_t p = get_parent_class(cls, w); p != 0 && rd32(w->at(p + objrec::class_name)) != 0) {
      const rec::head ph = head_of_token(static_cast<uint16_t>(rd32(w->at(p + objrec::class_name)) / 8), 0);
      parent.assign(ph.name, ph.name + ph.name_length);
    }
    std::vector<uint8_t> payload = rec::class_payload_start(parent.data(), static_cast<uint32_t>(parent.size()));
    uint16_t count = 0;
    const uint32_t n = class_member_count(w, cls);
    for (uint32_t i = 0; i < n && count < 0xffff; ++i) {
      const uint32_t m = objrec::member(class_def_from_entry(entry, w), i);
      const uint8_t kind = *w->at(m + objrec::m_kind);
      const uint32_t value = rd32(w->at(m + objrec::m_value));
      rec::head mh = head_of_token(rd16(w->at(m + objrec::m_token)), kind);
      mh.flags = static_cast<uint8_t>(*w->at(m + objrec::m_flags) & rec::flag::attributes);
      std::vector<uint8_t> data;
      if (kind == rec::member_kind::property && value != 0) {
        data.assign(w->at(value), w->at(value) + blk_length(w, value));
      } else if (kind == rec::member_kind::property || kind == rec::member_kind::no_value) {
        mh.kind = rec::member_kind::no_value;
      } else if (rec::member_kind::is_method(kind) && value != 0) {
        const std::vector<std::vector<uint8_t>> lines = listed_lines(value);
        mh.count = static_cast<uint16_t>(lines.size());
        data = rec::function_payload(lines);
      } else {
        continue;
      }
      rec::append_member(payload, mh, data);
      ++count;
    }
    rec::head h = head_of(entry, rec::kind::class_record);
    h.count = count;
    class_numbers[rd32(w->at(cls + objrec::number))].assign(h.name, h.name + h.name_length);
    ++records;
    return rec::write_record(h, payload.data(), static_cast<uint32_t>(payload.size())) == seq::ok;
  }

  // Calls f(word) with the offset of every element word of the type-14
  // arrays in the value block `b`, at any depth of a nested one, each word
  // once (the items of a block from outside may share their blocks).
  template <typename F>
  void each_reference_word(uint32_t b, F&& f) {
    std::vector<uint32_t> words, todo{b};
    while (!todo.empty()) {
      const uint32_t v = todo.back();
      todo.pop_back();
      const uint8_t t = arr_type(w, v);
      if (t != ty::object_ref && t != ty::nested) continue;
      const uint64_t n = arr_count(w, v);
      const uint32_t data = arr_data(w, v);
      if (t == ty::object_ref) {
        for (uint64_t i = 0; i < n; ++i) words.push_back(static_cast<uint32_t>(data + 4 * i));
      } else {
        // An empty nested array keeps its prototype item.
        for (uint64_t i = 0; i < std::max<uint64_t>(n, 1); ++i)
          if (const uint32_t item = rd32(w->at(data + 4 * i)); item != 0) todo.push_back(v + item);
      }
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    for (uint32_t word : words) f(word);
  }

  // The record of an instance that a copy takes: a plain instance of a
  // live class of the interpreter's own kind, 0 otherwise.
  uint32_t copyable_instance(uint32_t number) {
    if (number == 0 || !has_object_pool(w) || number >= static_cast<uint32_t>(object_pool_capacity(w))) return 0;
    const uint32_t r = find_object_instance(number, w);
    if (r == 0 || *w->at(r + objrec::type) != objrec::instance || *w->at(r + objrec::arch) != objrec::arch_apl)
      return 0;
    const uint32_t cls = class_record(rd32(w->at(r + objrec::class_word)), w);
    if (cls == 0 || rd32(w->at(cls + objrec::class_name)) == 0) return 0;
    return r;
  }
  uint32_t own_count(uint32_t r) {
    const uint32_t n = static_cast<uint32_t>(std::max(rdi32(w->at(r + objrec::members)), 0));
    return std::min(n, (blk_length(w, r) - objrec::header_size) / objrec::member_size);
  }

  // The instances a variable refers to (`copy_output_instances`), each
  // written once and after the instances its properties refer to, so that
  // a reference arrives after what it refers to (in a cycle, the one
  // written first refers to one not made yet, which arrives NULL).
  bool write_instances(uint32_t value) {
    if (!has_object_pool(w) || object_pool_count(w) < 2) return true;
    std::vector<std::pair<uint32_t, bool>> work;  // (number, its references pushed)
    each_reference_word(value, [&](uint32_t word) { work.emplace_back(rd32(w->at(word)), false); });
    std::reverse(work.begin(), work.end());
    while (!work.empty()) {
      auto [number, expanded] = work.back();
      if (expanded) {
        work.pop_back();
        if (!write_instance(number)) return false;
        continue;
      }
      work.back().second = true;
      const uint32_t r = copyable_instance(number);
      if (r == 0 || !written_objects.insert(number).second) {
        work.pop_back();
        continue;
      }
      const uint32_t n = own_count(r);
      std::vector<uint32_t> inner;
      for (uint32_t i = 0; i < n; ++i)
        if (const uint32_t v = rd32(w->at(objrec::member_value_word(r, i))); v != 0)
          each_reference_word(v, [&](uint32_t word) { inner.push_back(rd32(w->at(word))); });
      for (auto it = inner.rbegin(); it != inner.rend(); ++it)
        if (copyable_instance(*it) != 0 && !written_objects.count(*it)) work.emplace_back(*it, false);
    }
    return true;
  }

  // One instance's record: named by its class, its number in the source,
  // then its own properties with their values.
  bool write_instance(uint32_t number) {
    const uint32_t r = copyable_instance(number);
    if (r == 0) return true;
    const uint32_t cls = class_record(rd32(w->at(r + objrec::class_word)), w);
    std::vector<uint8_t> payload = rec::instance_payload_start(number);
    const uint32_t n = std::min<uint32_t>(own_count(r), 0xffff);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t m = objrec::member(r, i);
      const uint32_t value = rd32(w->at(m + objrec::m_value));
      const bool valued = *w->at(m + objrec::m_kind) == rec::member_kind::property && value != 0;
      rec::head mh = head_of_token(rd16(w->at(m + objrec::m_token)),
                                   valued ? rec::member_kind::property : rec::member_kind::no_value);
      mh.flags = static_cast<uint8_t>(*w->at(m + objrec::m_flags) & rec::flag::attributes);
      std::vector<uint8_t> data;
      if (valued) data.assign(w->at(value), w->at(value) + blk_length(w, value));
      rec::append_member(payload, mh, data);
    }
    rec::head h = head_of_token(static_cast<uint16_t>(rd32(w->at(cls + objrec::class_name)) / 8), rec::kind::instance);
    h.count = static_cast<uint16_t>(n);
    ++records;
    return rec::write_record(h, payload.data(), static_cast<uint32_t>(payload.size())) == seq::ok;
  }

  // One symbol's record (`ccops`); false when the stream refused it.
  bool write_symbol(uint32_t entry) {
    const uint8_t k = low7(sym_kind(w, entry));
    const uint32_t value = sym_value(w, entry);
    if (k == sym::class_kind) {
      // Each class in the pass of its depth: a parent arrives before its children.
      if (pass != std::max(generation(entry), 0)) return true;
      if (!written.insert(entry).second) return true;
      return write_class(entry);
    }
    if (!copyable(k) || k > sym::class_kind || value == 0 || pass != -1) return true;
    if (!written.insert(entry).second) return true;
    if (is_value_kind(k)) {
      if (k == sym::variable && !write_instances(value)) return false;
      rec::head h = head_of(entry, k);
      ++records;
      return rec::write_record(h, w->at(value), blk_length(w, value)) == seq::ok;
    }
    rec::head h = head_of(entry, rec::kind::function);
    h.flags = static_cast<uint8_t>((dfn_locked(w, value) ? rec::flag::locked : 0) | (k & rec::flag::valence));
    std::vector<std::vector<uint8_t>> lines;
    for (uint32_t line = value; line != 0; line = dfn_next(w, line)) lines.push_back(line_text(line, w));
    h.count = static_cast<uint16_t>(std::min<size_t>(lines.size(), 0xffff));
    lines.resize(h.count);
    const std::vector<uint8_t> text = rec::function_payload(lines);
    ++records;
    return rec::write_record(h, text.data(), static_cast<uint32_t>(text.size())) == seq::ok;
  }

  // A name of the list (`copy_named`, `ccope`): the object and, for a
  // group, those of its members that a copy takes.
  bool write_named(const uint8_t* name, uint32_t length) {
    const uint32_t entry = lookup(name, length);
    const uint8_t k = entry ? low7(sym_kind(w, entry)) : sym::no_value;
    if (entry == 0 || !copyable(k)) {
      if (pass == -1) {
        not_found.insert(not_found.end(), name, name + length);
        not_found.push_back(ch::blank);
      }
      return true;
    }
    if (!write_symbol(entry)) return false;
    if (k != rec::kind::group) return true;
    const uint32_t g = sym_value(w, entry);
    if (g == 0) return true;
    std::vector<uint8_t> text(w->at(g + 12), w->at(g + 12) + rd32(w->at(g + 8)));
    for (size_t i = 0; i < text.size();) {
      while (i < text.size() && text[i] == ch::blank) ++i;
      const size_t from = i;
      while (i < text.size() && text[i] != ch::blank) ++i;
      if (i == from) continue;
      const uint32_t member = lookup(text.data() + from, static_cast<uint32_t>(i - from));
      if (member != 0 && copyable(low7(sym_kind(w, member))) && !write_symbol(member)) return false;
    }
    return true;
  }

  // (NAME): the names held in the rows of a character variable.
  bool write_indirect(const uint8_t* name, uint32_t length) {
    const uint32_t entry = lookup(name, length);
    const uint32_t v = entry ? sym_value(w, entry) : 0;
    if (entry == 0 || low7(sym_kind(w, entry)) != sym::variable || v == 0 || *w->at(v + 8) != ty::character ||
        rd16(w->at(v + 10)) > 8) {
      if (pass == -1) {
        not_found.insert(not_found.end(), name, name + length);
        not_found.push_back(ch::blank);
      }
      return true;
    }
    const uint32_t rank4 = rd16(w->at(v + 10));
    uint64_t rows = 1, columns = 1;
    if (rank4 == 4) columns = rd32(w->at(v + 12));
    if (rank4 == 8) rows = rd32(w->at(v + 12)), columns = rd32(w->at(v + 16));
    const std::vector<uint8_t> data(w->at(v + 12 + rank4), w->at(v + 12 + rank4) + rows * columns);
    for (uint64_t r = 0; r < rows; ++r) {
      const uint8_t* row = data.data() + r * columns;
      for (uint64_t i = 0; i < columns;) {
        while (i < columns && row[i] == ch::blank) ++i;
        const uint64_t from = i;
        while (i < columns && row[i] != ch::blank) ++i;
        if (i == from) continue;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(i - from, sym::max_name));
        if (!write_named(row + from, n)) return false;
      }
    }
    return true;
  }

  // 0 written, 3 the stream refused, 12 an item that is no name.
  int write_list(const std::vector<uint8_t>& list) {
    for (size_t i = 0; i < list.size();) {
      while (i < list.size() && list[i] == ch::blank) ++i;
      if (i == list.size()) break;
      const bool indirect = list[i] == ch::left_paren;
      if (indirect) {
        ++i;
        while (i < list.size() && list[i] == ch::blank) ++i;
      }
      const size_t from = i;
      while (i < list.size() && list[i] != ch::blank && list[i] != ch::right_paren) ++i;
      const size_t to = i;
      if (indirect) {
        while (i < list.size() && list[i] == ch::blank) ++i;
        if (i == list.size() || list[i] != ch::right_paren) return 12;
        ++i;
      }
      if (to == from || !cmpalp(list[from])) return 12;
      const uint32_t n = static_cast<uint32_t>(std::min<size_t>(to - from, sym::max_name));
      const bool ok = indirect ? write_indirect(list.data() + from, n) : write_named(list.data() + from, n);
      if (!ok) return 3;
    }
    return 0;
  }

  int write_all() {
    for (uint32_t i = 0; i < w->sym_count; ++i) {
      const uint32_t entry = wsl::user_symtab + sym::entry_size * i;
      if (sym_length(w, entry) == 0) continue;
      if (!write_symbol(entry)) return 3;
    }
    return 0;
  }

  // --- The active side -------------------------------------------------------------

  // Object references of a copied variable or property
  // (`copy_fixup_references`): a reference to an instance that this copy
  // made refers to that instance (found by its copy mark), one to a class
  // that this copy made refers to that class, each counted; any other
  // becomes NULL, with the first warning. In a property of the instance
  // with copy mark `owner`, a reference to an instance written but not made
  // yet (a cycle) stays NULL until every record is read (`resolve_pending`).
  void copy_fixup_references(uint32_t b, uint32_t owner = 0, uint16_t token = 0) {
    std::vector<uint32_t> words;
    each_reference_word(b, [&](uint32_t word) { words.push_back(word); });
    if (words.empty()) return;
    std::unordered_map<uint32_t, uint32_t> copies;  // source number → number here
    if (has_object_pool(w)) {
      const uint32_t cap = static_cast<uint32_t>(object_pool_capacity(w));
      for (uint32_t i = 1; i < cap; ++i) {
        const uint32_t r = rd32(w->at(object_slot(w, i)));
        if (r == 0 || *w->at(r + objrec::type) != objrec::instance) continue;
        if (const uint32_t mark = rd32(w->at(r + copy_mark)); mark != 0) copies.emplace(mark, i);
      }
    }
    for (uint32_t k = 0; k < words.size(); ++k) {
      const uint32_t word = words[k];
      const uint32_t n = rd32(w->at(word));
      if (n == 0) continue;
      uint32_t here = 0;
      if (const auto it = copies.find(n); it != copies.end()) {
        here = it->second;
      } else if (const auto c = class_numbers.find(n); c != class_numbers.end() && copied_classes.count(c->second)) {
        if (const uint32_t cls = class_def_from_name(name_view(c->second.data(), c->second.size()), w))
          here = rd32(w->at(cls + objrec::number));
      }
      wr32(w->at(word), here);
      if (here != 0) inc_object_reference_count(here, w);
      else if (owner != 0 && written_objects.count(n)) pending.push_back({owner, token, k, n});
      else null_refs = true;
    }
  }

  // A reference left for the end: element `index` (in the order of
  // `each_reference_word`) of the property `token` of the instance marked
  // `owner` refers to the source's instance `target`.
  struct pending_reference {
    uint32_t owner;
    uint16_t token;
    uint32_t index;
    uint32_t target;
  };
  std::vector<pending_reference> pending;

  void resolve_pending() {
    if (pending.empty()) return;
    std::unordered_map<uint32_t, uint32_t> records;  // copy mark → record
    const uint32_t cap = has_object_pool(w) ? static_cast<uint32_t>(object_pool_capacity(w)) : 0;
    for (uint32_t i = 1; i < cap; ++i) {
      const uint32_t r = rd32(w->at(object_slot(w, i)));
      if (r != 0 && *w->at(r + objrec::type) == objrec::instance)
        if (const uint32_t mark = rd32(w->at(r + copy_mark)); mark != 0) records.emplace(mark, r);
    }
    for (const pending_reference& p : pending) {
      const auto owner = records.find(p.owner);
      const auto target = records.find(p.target);
      if (owner == records.end() || target == records.end()) {
        null_refs = true;
        continue;
      }
      const uint32_t r = owner->second;
      uint32_t value = 0;
      for (uint32_t i = 0; i < own_count(r) && value == 0; ++i)
        if (rd16(w->at(objrec::member(r, i) + objrec::m_token)) == p.token)
          value = rd32(w->at(objrec::member_value_word(r, i)));
      std::vector<uint32_t> words;
      if (value != 0) each_reference_word(value, [&](uint32_t word) { words.push_back(word); });
      if (p.index >= words.size() || rd32(w->at(words[p.index])) != 0) {
        null_refs = true;
        continue;
      }
      const uint32_t here = rd32(w->at(target->second + objrec::number));
      wr32(w->at(words[p.index]), here);
      inc_object_reference_count(here, w);
    }
    pending.clear();
  }

  // Bytes of a record that is not used.
  bool skip(uint32_t length) {
    std::vector<uint8_t> chunk(std::min(length, skip_chunk));
    while (length > 0) {
      const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(chunk.size()));
      if (rec::read_payload(n, chunk.data()) != 0) return false;
      length -= n;
    }
    return true;
  }

  // Whether the name of the record is in use in a way that the copy leaves
  // alone: )PCOPY, or a kind the copy does not replace.
  bool kept(const rec::head& h) {
    const uint32_t entry = lookup(h.name, h.name_length);
    if (entry == 0) return false;
    const uint8_t k = low7(sym_kind(w, entry));
    if (k == sym::no_value) return false;
    return protect || !(is_function_kind(k) || is_value_kind(k) || k == sym::shared_variable || k == sym::class_kind);
  }

  // The state-indicator check of )ERASE for the function of name token
  // `token`: each level that runs it, in the class or instance whose number
  // `runs` accepts, loses its line.
  template <class Runs>
  void check_state_indicator(uint16_t token, Runs runs) {
    if (w->cur_fn_index == token && static_cast<int8_t>(w->frame_kind) >= 0 && runs(w->this_class)) {
      w->line_no = -1;
      si_damage = true;
    }
    si_frames_of(token, w, [&](uint32_t base) {
      if (!runs(rd32(w->at(base + sif::this_class)))) return;
      wri32(w->at(base + sif::line_no), -1);
      si_damage = true;
    });
  }

  // The same check for every method of the class of `entry`, which a class
  // record is about to replace: the levels that run one of its methods (in
  // the class, or in an instance of it or of a class derived from it that
  // takes the method from it) lose their line.
  void check_methods(uint32_t entry) {
    const uint32_t cls = class_def_from_entry(entry, w);
    if (cls == 0) return;
    const uint32_t name = rd32(w->at(cls + objrec::class_name));
    std::vector<uint16_t> methods;
    for (uint32_t i = 0, n = class_member_count(w, cls); i < n; ++i) {
      const uint32_t m = objrec::member(cls, i);
      if (rec::member_kind::is_method(*w->at(m + objrec::m_kind))) methods.push_back(rd16(w->at(m + objrec::m_token)));
    }
    for (const uint16_t token : methods)
      check_state_indicator(token, [&](uint32_t number) {
        return number != 0 && get_instance_class_sym(number, token, w) == name;
      });
  }

  // The entry the record goes to: an existing one emptied for )COPY (a
  // class that a class record replaces is left to the record), or 0 when
  // the name is new (`fresh`) or when )PCOPY leaves it alone (or it cannot
  // be replaced).
  uint32_t target(const rec::head& h, bool& fresh) {
    fresh = false;
    const uint32_t entry = lookup(h.name, h.name_length);
    if (entry == 0) {
      fresh = true;
      return 0;
    }
    uint8_t* s = w->at(entry);
    const uint8_t kind = s[sym::f_kind];
    const uint8_t k = low7(kind);
    if (k == sym::no_value) return entry;
    if (kept(h)) {
      not_copied.insert(not_copied.end(), h.name, h.name + h.name_length);
      not_copied.push_back(ch::blank);
      return 0;
    }
    if (k == sym::class_kind && h.kind == rec::kind::class_record) {
      check_methods(entry);
      return entry;
    }
    const uint32_t value = rd32(s + sym::f_value);
    const uint16_t token = sym::token_of_entry(entry);
    if (is_function_kind(k)) {
      check_state_indicator(token, [](uint32_t) { return true; });
    } else if (!(kind & sym::localised) && sym_uses(w, entry) > 0) {
      wr16(s + sym::f_uses, static_cast<uint16_t>(sym_uses(w, entry) - 1));  // the value's use
    }
    if (k == sym::class_kind) mark_class_as_deleted(value, w);
    if (k == sym::shared_variable) retract_share(value, w);
    s = w->at(entry);
    wr32(s + sym::f_value, 0);
    s[sym::f_kind] = static_cast<uint8_t>((kind & sym::localised) | sym::no_value);
    for (uint32_t b = value; b != 0;) {
      const bool token_line = w->at(b)[1] & blk::token_line_bit;
      const uint32_t next = token_line ? rd32(w->at(b + 8)) : 0;
      mgarb(b, w);
      b = next;
    }
    return entry;
  }

  // A value record (`ccopdq`): 0, or a failure code (7: the record is unsound).
  int insert_value(const rec::head& h) {
    const uint32_t length = h.length - rec::head_size;
    bool fresh = false;
    uint32_t entry = target(h, fresh);
    if (entry == 0 && !fresh) return skip(length) ? 0 : 7;
    if (uint64_t{w->heap_top} + length + room_kept > w->sp) {
      force_gcol(w);
      if (uint64_t{w->heap_top} + length + room_kept > w->sp) return err::ws_full;
    }
    const uint32_t b = heap_alloc(length, w);
    if (rec::read_payload(length, w->at(b)) != 0) return 7;
    if (!rec::value_sound(h, w->at(b), length)) return 7;
    uint8_t* p = w->at(b);
    p[0] = owner::stack;
    p[1] = p[2] = p[3] = 0;
    if (h.kind == rec::kind::variable) copy_fixup_references(b);
    if (fresh) {
      // A new name: its entry (and a long name's block) after the value's
      // block, as an assignment makes it.
      std::memcpy(w->at(sym::scratch_name), h.name, h.name_length);
      uint32_t free_entry = 0, offset = 0;
      symfnd(free_entry, offset, h.name_length, w);
      if (free_entry == 0) return err::symbol_table_full;
      w->stack_mark = w->sp;
      entry = wsl::symtab + syment(free_entry, h.name_length, w);
    }
    uint8_t* s = w->at(entry);
    if (!(s[sym::f_kind] & sym::localised)) {
      if (sym_uses(w, entry) == sym::max_uses) return err::system_limit;
      wr16(s + sym::f_uses, static_cast<uint16_t>(sym_uses(w, entry) + 1));
    }
    wr32(s + sym::f_value, b);
    s[sym::f_kind] = static_cast<uint8_t>((s[sym::f_kind] & sym::localised) | h.kind);
    set_owner(w, b, entry, owner::symbol);
    if (fresh && h.name_length > 3) fxnms(w);
    return 0;
  }

  // A function record: its lines given to the tokeniser as a fix gives
  // them. 0, or a failure code.
  int insert_function(const rec::head& h) {
    const uint32_t length = h.length - rec::head_size;
    std::vector<uint8_t> text(length);
    if (rec::read_payload(length, text.data()) != 0) return 7;
    std::vector<std::span<const uint8_t>> lines;
    if (!rec::function_lines(h, text.data(), length, lines)) return 7;
    const auto blank = [](uint8_t c) { return c == ch::blank || c == 137; };
    if (std::all_of(lines[0].begin(), lines[0].end(), blank)) return 7;
    bool fresh = false;
    if (target(h, fresh) == 0 && !fresh) return 0;
    w->state |= st::fixing | st::copy_running;
    w->defn_flags = dfl::del_seen;
    for (size_t i = 0; i < lines.size(); ++i) {
      const int r = lexcal(lines[i].data(), static_cast<uint32_t>(lines[i].size()), w);
      if (r != 0) return err::defn;
      if (w->next_line != 0) clrkil(w);
      if (i == 0) {
        // The header must name the record's object.
        const uint32_t entry = lookup(h.name, h.name_length);
        if (!(w->state & st::defining) || entry == 0 || w->defn_aux3 != sym::token_of_entry(entry)) return 7;
      }
    }
    if (h.flags & rec::flag::locked) w->defn_flags |= dfl::locked;
    dfnend(w);
    w->state &= static_cast<uint16_t>(~(st::fixing | st::copy_running));
    return 0;
  }

  // A property's value: a new block with the record's value, its
  // references mapped, held by a stack entry below `w->sp` until the class
  // takes it. Returns the entry's value word, 0 when there is no room.
  uint32_t property_value(std::span<const uint8_t> block) {
    const uint32_t length = static_cast<uint32_t>(block.size());
    if (uint64_t{w->heap_top} + length + room_kept > w->sp) {
      force_gcol(w);
      if (uint64_t{w->heap_top} + length + room_kept > w->sp) return 0;
    }
    const uint32_t holder = create_temp(length, w);
    const uint32_t v = rd32(w->at(holder));
    std::memcpy(w->at(v + 8), block.data() + 8, length - 8);
    copy_fixup_references(v);
    return holder;
  }

  // A method: its lines fixed as the definition editor fixes a member of
  // the class; a name of the same spelling keeps its own meaning.
  int define_method(uint16_t class_token, const rec::member_record& m) {
    std::vector<std::span<const uint8_t>> lines;
    if (!rec::function_lines(m.h, m.payload.data(), static_cast<uint32_t>(m.payload.size()), lines)) return 7;
    fix_text text;
    for (const auto& l : lines) text.lines.emplace_back(l.begin(), l.end());
    if (text.lines.empty() || std::all_of(text.lines[0].begin(), text.lines[0].end(),
                                          [](uint8_t c) { return c == ch::blank || c == 137; }))
      return 7;
    w->fix_mode = fixm::front_end;
    w->fix_lock = 0;
    w->fix_member_class = 8u * class_token;
    w->state |= st::copy_running;
    const uint32_t sp = w->sp;
    uint32_t failing = 0, entry = 0;
    int32_t code = 0;
    try {
      sfx_start(12, failing, code, text, entry, w);
    } catch (...) {
      w->state &= static_cast<uint16_t>(~st::copy_running);
      w->fix_member_class = 0;
      throw;
    }
    w->state &= static_cast<uint16_t>(~st::copy_running);
    w->fix_member_class = 0;
    while (w->sp < sp) {
      const stack e = read_entry(w, w->sp);
      if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
      w->sp += stack_entry_size;
    }
    if (code == 4) return err::ws_full;
    if (code != 0) return err::defn;
    // The member must be the one the record names.
    uint8_t kind = 0;
    const name_view cls = class_name_view(class_token);
    get_named_class_member(cls, name_view(m.h.name, m.h.name_length), kind, w);
    return rec::member_kind::is_method(kind) ? 0 : 7;
  }

  std::vector<uint8_t> class_name_buffer;
  name_view class_name_view(uint16_t token) {
    const rec::head h = head_of_token(token, 0);
    class_name_buffer.assign(h.name, h.name + h.name_length);
    return name_view(class_name_buffer.data(), class_name_buffer.size());
  }

  // A class record (`copy_fix_class`): the class made afresh (an existing
  // class of the name is emptied first) and given the record's members.
  // 0, or a failure code (9: `failure_text` says why).
  int insert_class(const rec::head& h) {
    const uint32_t length = h.length - rec::head_size;
    std::vector<uint8_t> payload(length);
    if (rec::read_payload(length, payload.data()) != 0) return 7;
    std::vector<uint8_t> parent;
    std::vector<rec::member_record> members;
    if (!rec::class_members(h, payload.data(), length, parent, members)) return 7;
    const name_view name(h.name, h.name_length);
    const std::string text = internal_to_utf8(std::span<const uint8_t>(h.name, h.name_length));
    if (kept(h)) {
      not_copied.insert(not_copied.end(), h.name, h.name + h.name_length);
      not_copied.push_back(ch::blank);
      return 0;
    }
    // A missing parent is found before anything of the name changes.
    if (!parent.empty() && class_def_from_name(name_view(parent.data(), parent.size()), w) == 0) {
      line("Class " + text + " not copied, missing parent class " +
           internal_to_utf8(std::span<const uint8_t>(parent.data(), parent.size())));
      return 0;
    }
    bool fresh = false;
    target(h, fresh);
    if (create_empty_class(name, name_view(parent.data(), parent.size()), 0, true, w) != 0) {
      failure_text = "Error creating class " + text;
      return 9;
    }
    const uint32_t entry = lookup(h.name, h.name_length);
    if (entry == 0) return 7;
    const uint16_t token = sym::token_of_entry(entry);
    for (const rec::member_record& m : members) {
      const name_view member(m.h.name, m.h.name_length);
      int code = 0;
      if (m.h.kind == rec::member_kind::property) {
        const uint32_t sp = w->sp;
        const uint32_t holder = property_value(m.payload);
        if (holder == 0) return err::ws_full;
        code = set_named_class_property(name, member, rd32(w->at(holder)), w);
        if (code == 0) write_entry(w, holder - 2, stack{});  // the class owns the value now
        while (w->sp < sp) {
          const stack e = read_entry(w, w->sp);
          if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
          w->sp += stack_entry_size;
        }
      } else if (m.h.kind == rec::member_kind::no_value) {
        code = set_named_class_property(name, member, 0, w);
      } else {
        code = define_method(token, m);
      }
      if (code == 104 || code == 108) return err::symbol_table_full;
      if (code == 12) return 7;  // a member of another kind already (the record names it twice)
      if (code != 0) return code;
      std::vector<uint8_t> full(h.name, h.name + h.name_length);
      full.push_back(ch::dot);
      full.insert(full.end(), m.h.name, m.h.name + m.h.name_length);
      set_member_details(name_view(full.data(), full.size()), m.h.flags, w);
    }
    if (const uint32_t cls = class_def_from_entry(entry, w)) stamp_class(cls, w);
    copied_classes.insert(std::vector<uint8_t>(h.name, h.name + h.name_length));
    return 0;
  }

  // An instance record (`copy_fix_instance`): a new instance of the class
  // of the record's name, its copy mark the source's number, given those
  // of the record's properties that the class here has as properties its
  // instances may hold (the others set the second warning). Without such a
  // class the record is dropped and references to it arrive NULL. The
  // instance is held by a stack entry until every record is read. 0, or a
  // failure code.
  int insert_instance(const rec::head& h) {
    const uint32_t length = h.length - rec::head_size;
    std::vector<uint8_t> payload(length);
    if (rec::read_payload(length, payload.data()) != 0) return 7;
    uint32_t source = 0;
    std::vector<rec::member_record> members;
    if (!rec::instance_members(h, payload.data(), length, source, members)) return 7;
    if (!marks_seen.insert(source).second) return 7;  // one number, one instance
    uint64_t need = objrec::record_size(static_cast<uint32_t>(members.size())) + 32 + room_kept;
    for (const rec::member_record& m : members) need += m.payload.size() + 8;
    if (uint64_t{w->heap_top} + need > w->sp) {
      force_gcol(w);
      if (uint64_t{w->heap_top} + need > w->sp) return err::ws_full;
    }
    const name_view class_name(h.name, h.name_length);
    auto live_class = [&]() -> uint32_t {
      const uint32_t cls = class_def_from_name(class_name, w);
      if (cls == 0 || (*w->at(cls + objrec::flags) & objrec::external_class) ||
          rd32(w->at(cls + objrec::class_name)) == 0)
        return 0;
      return cls;
    };
    if (live_class() == 0) return 0;
    // The holder first: making the record may collect, and an instance that
    // nothing holds would go with an unreachable object's sweep.
    const uint32_t holder = create_temp(8, w);
    uint32_t hb = rd32(w->at(holder));
    set_arr_header(w, hb, ty::object_ref, 0);
    wr32(w->at(arr_data(w, hb)), 0);
    const uint32_t made = create_object_instance(objrec::record_size(static_cast<uint32_t>(members.size())), w);
    const uint32_t made_number = rd32(w->at(made + objrec::number));
    hb = rd32(w->at(holder));
    wr32(w->at(arr_data(w, hb)), made_number);
    inc_object_reference_count(made_number, w);
    auto number = [&] { return rd32(w->at(arr_data(w, rd32(w->at(holder))))); };
    auto record = [&] { return find_object_instance(number(), w); };
    {
      const uint32_t cls = live_class();
      uint8_t* p = w->at(record());
      p[objrec::arch] = objrec::arch_apl;
      wr32(p + objrec::class_word, rd32(w->at(cls + objrec::number)));
      wr32(p + objrec::class_name, rd32(w->at(cls + objrec::class_name)));
      wr32(p + copy_mark, source);
    }
    std::set<uint16_t> placed;
    for (const rec::member_record& m : members) {
      if (m.h.kind != rec::member_kind::property) continue;  // a property without a value: nothing to place
      const uint32_t offset = find_symbol(name_view(m.h.name, m.h.name_length), w);
      const uint16_t token = static_cast<uint16_t>(offset / 8);
      uint8_t kind = 0, flags = 0;
      if (offset != 0) {
        const uint32_t cls = live_class();
        internal_class_member(token, rd32(w->at(cls + objrec::number)), kind, flags, w);
      }
      if (offset == 0 || (kind != mkind::property && kind != mkind::no_value) ||
          (flags & (mattr::read_only | mattr::class_wide))) {
        property_dropped = true;
        continue;
      }
      if (!placed.insert(token).second) return 7;  // the record names a property twice
      const uint32_t size = static_cast<uint32_t>(m.payload.size());
      const uint32_t b = heap_alloc(size, w);
      std::memcpy(w->at(b + 8), m.payload.data() + 8, size - 8);
      copy_fixup_references(b, source, token);
      const uint32_t r = record();
      const uint32_t i = rd32(w->at(r + objrec::members));
      const uint32_t mr = objrec::member(r, i);
      std::memset(w->at(mr), 0, objrec::member_size);
      wr16(w->at(mr + objrec::m_token), token);
      *w->at(mr + objrec::m_kind) = mkind::property;
      wr32(w->at(mr + objrec::m_value), b);
      set_owner(w, b, objrec::member_value_word(r, i), owner::word);
      wr32(w->at(r + objrec::members), i + 1);
    }
    // The record keeps only the room its properties fill.
    const uint32_t filled = rd32(w->at(record() + objrec::members));
    if (filled < members.size()) {
      const uint32_t size = objrec::record_size(filled);
      const uint32_t b = heap_alloc(size, w);
      const uint32_t r = record();
      std::memcpy(w->at(b + 8), w->at(r + 8), size - 8);
      replace_object_record(number(), b, w);
    }
    return 0;
  }

  // The copy's own hold on the instances it made ends, and their marks go:
  // an instance that no copied value refers to goes with its holder.
  void release_instances() {
    resolve_pending();
    if (has_object_pool(w)) {
      const uint32_t cap = static_cast<uint32_t>(object_pool_capacity(w));
      for (uint32_t i = 1; i < cap; ++i)
        if (const uint32_t r = rd32(w->at(object_slot(w, i))); r != 0 && *w->at(r + objrec::type) == objrec::instance)
          wr32(w->at(r + copy_mark), 0);
    }
    while (holders_from != 0 && w->sp < holders_from) {
      const stack e = read_entry(w, w->sp);
      w->sp += stack_entry_size;
      if (e.tag < 0 && e.value != 0) mgarb(e.value, w);
    }
  }

  // 0, or a failure code: 3 the stream, 7 an unsound record, else an error.
  int read_records() {
    holders_from = w->sp;
    for (uint32_t i = 0; i < records; ++i) {
      gcol(w);
      rec::head h;
      const int r = rec::read_record_head(h);
      if (r != 0) return r;
      if (h.length > file_left) return 7;
      file_left -= h.length;
      int code = 0;
      switch (h.kind) {
        case rec::kind::function: code = insert_function(h); break;
        case rec::kind::variable:
        case rec::kind::group: code = insert_value(h); break;
        case rec::kind::class_record: code = insert_class(h); break;
        default: code = insert_instance(h); break;
      }
      if (code != 0) return code;
    }
    return 0;
  }

  int failure_of(int code) {
    if (code == 3) return fail(wsfile::message(status::io_error));
    if (code == 7) return fail(wsfile::message(status::invalid));
    if (code == 9) return fail(failure_text);
    return fail_code(code);
  }
};

void write_now(const std::string& ascii, ws* w) {
  for (uint8_t c : internal(ascii)) cdisp(c, w);
  cdisp(ch::carriage_return, w);
}

}  // namespace

int ccopc(const command_line& cl, int mode, ws* w) {
  const std::string name = internal_to_utf8(std::span<const uint8_t>(cl.ws_name + 1, cl.ws_name[0]));
  const std::string path = wscmd::workspace_path(cl.library, name, cl.flags, w);
  force_gcol(w);
  uint8_t key[8];
  std::memcpy(key, cl.lock, sizeof key);
  int found = 0;
  const status f = wscmd::match_lock(path, key, found);
  if (f != status::ok) return write_now(wsfile::message(f), w), 12;
  if (found == 0) return write_now("WS NOT FOUND", w), 0;
  if (found == -1) return write_now("WS LOCKED", w), 0;
  const bool with_list = mode == copy_mode::copy_list || mode == copy_mode::protected_list;
  std::vector<uint8_t> list;
  if (with_list) {
    if (cl.text_length > rec::list_room) return write_now("COPY BUFFER FULL", w), 12;
    list.assign(cl.text, cl.text + cl.text_length);
  }

  copy_run run{w, mode == copy_mode::protected_list || mode == copy_mode::protected_all};
  run.atm = temp_file_path(0);
  run.aff = temp_file_path(1);
  run.check_ws = w->check_ws;
  run.attn = w->attn_mode;
  if (wsfile::save_workspace(run.atm, w) != status::ok) {
    const std::string m = wsfile::message(status::io_error);
    ::unlink(run.atm.c_str());
    return write_now(m, w), 12;
  }
  // From here on the saved image is the active workspace.
  try {
    // The active workspace is saved: the source is read straight into its block.
    const status s = wsfile::load_workspace(path, w, false, true);
    if (s != status::ok) return run.fail(s == status::not_found ? "WS NOT FOUND" : wsfile::message(s));
    // The source's shares belong to the session that saved it: its state
    // indicator goes without a word to their processors.
    w->state |= st::copy_running;
    siclr(w);
    w->state &= static_cast<uint16_t>(~st::copy_running);
    sup_attn(0, w);
    if (!(cl.flags & cmdf::silent))
      run.line("SAVED  " + wscmd::stamp_text(w->save_time, w->save_date, w->tfmt));
    if (create_seq(run.aff.c_str()) != seq::ok) return run.fail(wsfile::message(status::io_error));
    // Pass 0, 1 … for the classes of each depth, then -1 for the rest.
    const int deepest = run.deepest_class();
    int written = 0;
    for (int pass = deepest < 0 ? -1 : 0; written == 0; pass = pass == deepest ? -1 : pass + 1) {
      run.pass = pass;
      written = with_list ? run.write_list(list) : run.write_all();
      if (pass == -1) break;
    }
    if (written == 12) {
      run.out.clear();
      return run.fail_code(err::incorrect_command);
    }
    if (run.null_class) return run.fail("NULL CLASS DEFINITION IN TARGET WS");
    if (written != 0 || close_seq() != seq::ok) return run.fail(wsfile::message(status::io_error));
    run.names_line("NOT FOUND: ", run.not_found);
    if (run.records == 0) {
      if (run.restore()) run.flush();
      return 0;
    }
    struct stat st_aff;
    if (::stat(run.aff.c_str(), &st_aff) != 0) return run.fail(wsfile::message(status::io_error));
    run.file_left = static_cast<uint64_t>(st_aff.st_size);

    // Back in the active workspace.
    const status back = wsfile::load_workspace(run.atm, w);
    if (back != status::ok) {
      // The source is still in the block: the saved image stays on disk.
      run.line(wsfile::message(back));
      run.line("ACTIVE WS KEPT IN " + run.atm);
      ::unlink(run.aff.c_str());
      run.flush();
      clear_and_announce(w);
      return 12;
    }
    w->check_ws = run.check_ws;
    if (open_seq(run.aff.c_str()) != seq::ok) return run.fail(wsfile::message(status::io_error));
    const int r = run.read_records();
    if (r != 0) return run.failure_of(r);
    run.release_instances();
  } catch (const apl_error& e) {
    return run.fail_code(e.code);
  } catch (const line_recovery&) {
    return run.fail_code(err::defn);
  } catch (...) {
    run.restore();
    throw;
  }
  run.names_line("NOT COPIED: ", run.not_copied);
  if (run.si_damage) run.line("SI DAMAGE");
  if (run.null_refs) run.line("Warning: At least one object reference set to NULL (class does not exist)");
  if (run.property_dropped) run.line("Warning: At least one object property not copied (not valid for class)");
  run.delete_temporaries();
  sup_attn(static_cast<int16_t>(run.attn), w);
  run.flush();
  return 0;
}

}  // namespace kova
