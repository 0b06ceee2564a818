// The object hooks of an interpreter with classes: the calls that layers
// below this one make into classes and object display.
#include "objects/external_events.h"
#include "objects/class_hooks.h"

#include <algorithm>
#include <cstring>

#include "core/heap.h"
#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/values.h"
#include "objects/class_definition.h"
#include "objects/classes.h"
#include "objects/external_objects.h"
#include "objects/object_functions.h"
#include "format/object_display.h"

namespace kova {

namespace {

// Gives the layers below a hook object through which they reach classes and object display. The
// hook methods turn raw bytes and lengths into name views and mostly forward to functions of the
// same name in this namespace; a few read a class's own member table themselves or turn result
// codes into booleans. Installing sets the factory from which interpreters get their hooks, then
// installs the object and external event functions. The hook object also owns the external
// interfaces, which are reached again by casting the context's hooks back to this type.
name_view view(const uint8_t* p, uint32_t n) { return name_view(p, n); }

struct class_hooks : object_hooks {
  void delete_class_contents(uint32_t block, ws* w) override { kova::delete_class_contents(block, w); }
  void print_class_definition_prompt(ws* w) override { kova::print_class_definition_prompt(w); }
  void disconnect_external_object(uint32_t number, ws* w) override { kova::disconnect_external_object(number, w); }
  // The interfaces of external architectures this interpreter has loaded.
  std::unique_ptr<layer_state> external_objects;
  std::string fmt_object(uint32_t ref, size_t limit, ws* w) override {
    // The width passed on is one more than the limit and at least 40: a limit of 10 asks for 40, a
    // limit of 100 for 101.
    const display_text t =
        kova::fmt_object(ref, static_cast<uint32_t>(std::max<size_t>(limit + 1, 40)), false, true, w);
    return std::string(t.begin(), t.end());
  }
  uint8_t get_named_class_member(const uint8_t* class_name, uint32_t class_length, const uint8_t* member,
                                 uint32_t member_length, uint32_t& block, ws* w) override {
    block = 0;
    // An overlong class name is turned away before the lookup. A zero record or symbol offset
    // means not found, and both end in 255 with the block left at 0.
    const uint32_t rec = class_length > sym::max_name ? 0 : class_def_from_name(view(class_name, class_length), w);
    const uint32_t symbol = rec ? find_symbol(view(member, member_length), w) : 0;
    if (symbol == 0) return 255;
    const uint32_t n = class_member_count(w, rec);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t m = objrec::member(rec, i);
      // Member records hold tokens, which are symbol offsets divided by 8: offset 80 matches token
      // 10.
      if (rd16(w->at(m + objrec::m_token)) != symbol / 8) continue;
      const uint8_t kind = *w->at(m + objrec::m_kind);
      block = kind == mkind::no_value ? 0 : rd32(w->at(m + objrec::m_value));
      return kind;
    }
    return 255;
  }
  bool sfcr_class(uint32_t entry, ws* w) override { return kova::sfcr_class(entry, 0, w); }
  bool get_class_text_form(uint32_t entry, std::string& text, uint32_t& time, uint32_t& date, ws* w) override {
    std::vector<uint8_t> t;
    // On failure the caller's text is left as it was.
    if (!kova::get_class_text_form(entry, t, time, date, w)) return false;
    text.assign(t.begin(), t.end());
    return true;
  }
  uint32_t class_of_object(uint32_t object, ws* w) override {
    // Zero names no object, and numbers at or past the pool's capacity have no slot, so both are
    // refused before the pool is read.
    if (object == 0 || !has_object_pool(w) || object >= static_cast<uint32_t>(object_pool_capacity(w))) return 0;
    const uint32_t rec = internal_get_class(object, w);
    const uint32_t name = rec ? rd32(w->at(rec + objrec::class_name)) : 0;
    // The record holds an offset from the table start; callers of this hook get the entry's place
    // in the workspace.
    return name ? wsl::symtab + name : 0;
  }
  int assign_class_property(const uint8_t* class_name, uint32_t class_length, const uint8_t* member,
                            uint32_t member_length, uint32_t value, ws* w) override {
    uint8_t kind = 0;
    kova::get_named_class_member(view(class_name, class_length), view(member, member_length), kind, w);
    // A property, or a name the class does not have yet (the front end's new property).
    if (kind != mkind::property && kind != mkind::no_value) return 12;
    // An unknown class also gets this far, since its kind stays no_value; the call itself then
    // answers 12.
    return set_named_class_property(view(class_name, class_length), view(member, member_length), value, w);
  }
  uint32_t class_def_from_symidx(uint16_t symbol, ws* w) override { return kova::class_def_from_symidx(8u * symbol, w); }
  bool class_has_member(uint32_t def, const uint8_t* member, uint32_t length, ws* w) override {
    const uint32_t symbol = find_symbol(view(member, length), w);
    if (symbol == 0) return false;
    // Looks in the class's own table; a member inherited from a parent gives false.
    const uint32_t n = class_member_count(w, def);
    for (uint32_t i = 0; i < n; ++i)
      if (rd16(w->at(objrec::member(def, i) + objrec::m_token)) == symbol / 8) return true;
    return false;
  }
  void delete_class_member(uint32_t def, const uint8_t* member, uint32_t length, ws* w) override {
    const uint32_t symbol = find_symbol(view(member, length), w);
    const uint32_t cls = rd32(w->at(def + objrec::class_name));
    // The class name word is 0 once a class is marked as deleted, and delete_class_member treats a
    // class it cannot find as a system error, so that case stops here.
    if (symbol != 0 && cls != 0) kova::delete_class_member(cls, symbol, w);
  }
  void mark_class_as_deleted(uint32_t entry, ws* w) override { kova::mark_class_as_deleted(sym_value(w, entry), w); }
  bool reparent_class(uint32_t def, uint32_t parent, ws* w) override { return kova::reparent_class(def, parent, w) == 0; }
};

std::unique_ptr<object_hooks> make_class_hooks() { return std::make_unique<class_hooks>(); }

}  // namespace

void install_class_hooks() {
  make_object_hooks = make_class_hooks;
  install_object_functions();
  install_external_event_functions();
}

std::unique_ptr<layer_state>* external_objects_slot(ws* w) {
  // The cast gives null for another kind of hooks. The returned pointer lies inside the hook
  // object and lasts no longer than it does.
  auto* hooks = dynamic_cast<class_hooks*>(context_of(w).objects.get());
  return hooks ? &hooks->external_objects : nullptr;
}

}  // namespace kova
