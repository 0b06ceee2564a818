// Instances, ⎕NEW and constructors (see the header).
#include "objects/objects.h"

#include <cstring>

#include "core/task_io.h"
#include "core/attention.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/object_pool.h"
#include "core/symbol_table.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "objects/classes.h"
#include "eval/error_handler.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "objects/external_objects.h"
#include "eval/function_call.h"
#include "eval/operator_framework.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "sysfn/system_names.h"

namespace kova {

namespace {

constexpr char unit[] = "c_src/aplobj";
constexpr uint32_t max_class_name = 30;
constexpr uint32_t max_architecture_name = 31;
constexpr uint32_t wi_handle = 60;  // a ⎕WI or external object's handle word
// The number of the next ⎕WI object made by ⎕NEW (sysobj_<n>).
int32_t window_object_counter = 0;

uint32_t word(const ws* w, uint32_t at) { return rd32(w->at(at)); }

// The class record named by a character array, 0 when there is none.
uint32_t class_from_text(uint32_t b, ws* w) {
  const uint64_t n = arr_count(w, b);
  if (arr_rank(w, b) > 1 || n == 0 || n > max_class_name) domner(w);
  const uint8_t* p = w->at(arr_data(w, b));
  return class_def_from_name(name_view(p, static_cast<size_t>(n)), w);
}

// The class record ⎕NEW's right argument names.
uint32_t class_of_argument(uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, right);
  uint32_t rec = 0;
  if (type == ty::character) {
    rec = class_from_text(right, w);
  } else if (type == ty::object_ref) {
    if (arr_rank(w, right) > 1 || arr_count(w, right) == 0) domner(w);
    rec = class_def_from_obj_ref_array(right, true, w);
  } else if (type == ty::nested) {
    if (arr_rank(w, right) != 1 || arr_count(w, right) == 0) domner(w);
    const uint32_t item = right + word(w, arr_data(w, right));
    const uint8_t t = arr_type(w, item);
    if (t == ty::character) rec = class_from_text(item, w);
    else if (t == ty::object_ref && arr_rank(w, item) <= 1 && arr_count(w, item) == 1)
      rec = class_def_from_obj_ref_array(item, false, w);
    else domner(w);
  } else {
    domner(w);
  }
  if (rec == 0) domner(w);
  return rec;
}

// Pushes an owned entry holding a new block of `length` bytes; returns the block.
uint32_t push_block(uint64_t length, ws* w) { return stack_new_block(length, w); }

// Pushes the constructor's argument built from ⎕NEW's right argument: the
// items after the first of a nested vector, the elements after the first of
// a reference vector, or an empty vector. Its references are counted.
void push_constructor_argument(bool& given, ws* w) {
  // The right argument is found again through ⎕NEW's call entry: the pushes
  // may collect.
  auto right_block = [w](uint32_t K) { return find_ws_entry(K + opc::call_right, w); };
  const uint32_t K = read_entry(w, w->sp).value;  // the control pointer is on top
  uint32_t right = right_block(K);
  const uint8_t type = arr_type(w, right);
  given = false;
  if (type == ty::nested) {
    given = true;
    const uint32_t n = static_cast<uint32_t>(arr_count(w, right));
    uint64_t items = 0;
    for (uint32_t i = 1; i < n; ++i) items += blk_length(w, right + word(w, arr_data(w, right) + 4 * i));
    const uint32_t b = push_block(array_block_length(4, 4ull * (n - 1)) + items, w);
    right = right_block(K);
    set_arr_header(w, b, ty::nested, 4);
    wr32(w->at(b + arr::shape), n - 1);
    uint32_t pos = arr_data(w, b) - b + 4 * (n - 1);
    for (uint32_t i = 1; i < n; ++i) {
      const uint32_t item = right + word(w, arr_data(w, right) + 4 * i);
      const uint32_t length = blk_length(w, item);
      std::memcpy(w->at(b + pos), w->at(item), length);
      wr32(w->at(b + pos), 0);
      wr32(w->at(arr_data(w, b) + 4 * (i - 1)), pos);
      pos += length;
    }
    if (n == 1) {
      // An empty nested vector keeps a prototype item: a blank.
    }
    inc_array_reference_counts(b, w);
    return;
  }
  if (type == ty::object_ref && arr_count(w, right) >= 2) {
    given = true;
    const uint32_t n = static_cast<uint32_t>(arr_count(w, right));
    const uint32_t b = push_block(array_block_length(4, 4ull * (n - 1)), w);
    right = right_block(K);
    set_arr_header(w, b, ty::object_ref, 4);
    wr32(w->at(b + arr::shape), n - 1);
    std::memcpy(w->at(arr_data(w, b)), w->at(arr_data(w, right) + 4), 4ull * (n - 1));
    inc_array_reference_counts(b, w);
    return;
  }
  // No argument: an empty vector, of references when the class was given by one.
  const uint32_t b = push_block(array_block_length(4, 0), w);
  set_arr_header(w, b, type == ty::object_ref ? ty::object_ref : ty::integer, 4);
  wr32(w->at(b + arr::shape), 0);
}

// Pushes ⎕NEW's result: a scalar reference to `number`.
void push_reference_result(uint32_t number, ws* w) {
  uint8_t* z = oprslt(1, 0, ty::object_ref, 0, w);
  wr32(z, number);
}

// The text of a character argument as the display font has it, lowered.
std::string lowered_text(uint32_t b, ws* w) {
  const uint64_t n = arr_count(w, b);
  if (arr_rank(w, b) > 1 || n > max_architecture_name) domner(w);
  std::string s;
  const uint8_t* p = w->at(arr_data(w, b));
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c == ch::quad) {
      s += '\x01';  // ⎕ stands apart from every letter
      continue;
    }
    char a = static_cast<char>(fontout(c));
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    s += a;
  }
  return s;
}

void sfnew_common(int32_t architecture, const std::string& name, uint32_t right, ws* w);

// Architecture 1: the System object, or a ⎕WI object named sysobj_<n>.
void new_window_object(uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::character || arr_rank(w, right) > 1 || arr_count(w, right) > 1023) domner(w);
  const uint32_t n = static_cast<uint32_t>(arr_count(w, right));
  std::string text;
  for (uint32_t i = 0; i < n; ++i) text += static_cast<char>(fontout(*w->at(arr_data(w, right) + i)));
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  int32_t handle = -1;
  if (lower != "system") {
    handle = window_object_counter;
    const std::string object = "sysobj_" + std::to_string(handle);
    const int code = qwi_set_property("new", object.c_str(), "", w->at(right), w);
    if (code != 0) sv_error(code, w);
    window_object_counter += 1;
  }
  const uint32_t rec = create_object_instance(objrec::header_size, w);
  *w->at(rec + objrec::arch) = objrec::arch_window;
  wri32(w->at(rec + wi_handle), handle);
  push_reference_result(word(w, rec + objrec::number), w);
}

void sfnew_common(int32_t architecture, const std::string& name, uint32_t right, ws* w) {
  hold_object_numbers hold(w);  // the new object is known by its number alone until it is pushed
  if (architecture == objrec::arch_window) return new_window_object(right, w);
  if (architecture == 2) noncer(w);
  if (architecture != objrec::arch_apl) return external_new_object(architecture, name, right, w);
  const uint32_t rec = class_of_argument(right, w);
  if (*w->at(rec + objrec::flags) & objrec::external_class) {
    if (!name.empty())
      raise_extended_error_ascii(err::domain, "Mismatch between left argument and architecture of class definition", w);
    return external_new_object(*w->at(rec + objrec::arch), "", right, w);
  }
  if (word(w, rec + objrec::class_name) == 0)
    raise_extended_error_ascii(err::domain, "Cannot create instance - class has been deleted", w);
  const uint32_t cls = word(w, rec + objrec::number);
  uint8_t kind = 0;
  const uint16_t token = internal_find_constructor(cls, kind, w);
  const bool args = arr_type(w, right) == ty::nested || (arr_type(w, right) == ty::object_ref && arr_count(w, right) >= 2);
  if (token != 0 && kind == 0 && args)
    raise_extended_error_ascii(err::valence, "Unexpected argument supplied to niladic constructor", w);
  const uint32_t number = make_instance(cls, w);
  if (token == 0) return push_reference_result(number, w);

  // The constructor runs over a continuation frame whose result entry holds
  // ⎕NEW's reference, counted: the instance's holder while it runs.
  const uint32_t K = stack_opctl(opk::constructor, number, w);
  {
    const uint32_t b = heap_alloc(array_block_length(0, 4), w);
    set_arr_header(w, b, ty::object_ref, 0);
    wr32(w->at(arr_data(w, b)), number);
    inc_object_reference_count(number, w);
    write_entry(w, K + opc::result_entry, stack{tag::owned_array, seb::counted, b});
    set_owner(w, b, K + opc::result_entry, owner::stack);
  }
  stack_table_ptr(K, w);
  uint32_t at;
  if (kind == 0) {
    push_fake(at, w);
    push_fake(at, w);
    write_entry(w, at, stack{tag::named_function, 0, token});
    push_fake(at, w);
    w->tok_index -= 1;  // the result step counts the call's token back
    w->call_flags = opf::operator_call;
    w->this_aux = number;
    resume_apl(call_defined(0, w), w);
  }
  bool given = false;
  push_constructor_argument(given, w);
  push_fake(at, w);
  write_entry(w, at, stack{tag::named_function, 0, token});
  w->this_aux = number;
  resume_apl(do_xmnfn(w), w);
}

void sfnew_monadic_handler(uint32_t right, ws* w) { sfnew_common(objrec::arch_apl, "", right, w); }

void sfnew_dyadic_handler(uint32_t left, uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, left);
  int32_t architecture;
  std::string name;
  if (type == ty::character) {
    name = lowered_text(left, w);
    if (name == "apl") architecture = objrec::arch_apl;
    else if (name == ".net" || name == "net") architecture = 3;
    else if (name == "\x01") architecture = objrec::arch_window;
    else if (name == "java") architecture = 4;
    else if (name == "ruby") architecture = 5;
    else architecture = -1;
  } else if (type == ty::boolean || type == ty::integer || type == ty::floating) {
    if (arr_count(w, left) != 1) lener(w);
    const uint8_t* d = w->at(arr_data(w, left));
    double v = type == ty::boolean ? (rd32(d) >> 31) : type == ty::integer ? rdi32(d) : rdf64(d);
    if (v != static_cast<double>(static_cast<int32_t>(v))) domner(w);
    architecture = static_cast<int32_t>(v);
  } else {
    domner(w);
  }
  // A left argument that names the interpreter's own classes is no name.
  if (architecture == objrec::arch_apl && type == ty::character) name.clear();
  sfnew_common(architecture, name, right, w);
}

}  // namespace

uint32_t make_instance(uint32_t class_number, ws* w) {
  const uint32_t rec = create_object_instance(objrec::header_size, w);
  const uint32_t cls = class_record(class_number, w);
  if (cls == 0) sup_syser(unit, 1, w);
  uint8_t* p = w->at(rec);
  p[objrec::arch] = objrec::arch_apl;
  wr32(p + objrec::class_word, class_number);
  wr32(p + objrec::class_name, word(w, cls + objrec::class_name));
  return word(w, rec + objrec::number);
}

uint16_t internal_find_constructor(uint32_t number, uint8_t& kind, ws* w) {
  kind = 0;
  uint32_t rec = find_object_instance(number, w);
  if (rec == 0 || *w->at(rec + objrec::arch) != objrec::arch_apl) return 0;
  if (*w->at(rec + objrec::type) == objrec::instance) rec = class_record(word(w, rec + objrec::class_word), w);
  const int32_t limit = object_pool_capacity(w);
  for (int32_t steps = 0; rec != 0 && steps <= limit; ++steps) {
    const uint32_t name = word(w, rec + objrec::class_name);
    if (name == 0) return 0;
    const uint16_t token = static_cast<uint16_t>(name / 8);
    const uint32_t n = class_member_count(w, rec);
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t m = objrec::member(rec, i);
      if (rd16(w->at(m + objrec::m_token)) != token) continue;
      const uint8_t k = *w->at(m + objrec::m_kind);
      if (k > 2 || word(w, m + objrec::m_value) == 0) return 0;
      kind = k;
      return token;
    }
    const uint32_t parent = word(w, rec + objrec::parent);
    rec = parent ? class_record(parent, w) : 0;
  }
  return 0;
}

uint32_t constructor_return(ws* w) {
  const uint32_t K = read_entry(w, w->sp + stack_entry_size).value;
  if (K != w->sp + 2 * stack_entry_size) sup_syser(unit, 60, w);
  const stack v = read_entry(w, w->sp);
  if (v.tag < 0 && v.value != 0) mgarb(v.value, w);
  // ⎕NEW's reference, counted when it was made, is the call's result.
  w->sp = K + opc::result_entry;
  return mode::call_result;
}

void external_new_object(int32_t architecture, const std::string& name, uint32_t right, ws* w) {
  int number = architecture;
  push_reference_result(external_new(number, name, right, w), w);
}

void sfnew_monadic(uint32_t right, ws* w) { sfnew_monadic_handler(right, w); }
void sfnew_dyadic(uint32_t left, uint32_t right, ws* w) { sfnew_dyadic_handler(left, right, w); }

// ⎕NEW joins the dispatch.
void install_object_hooks() {
  sf_evaluator.quadnew_monadic = sfnew_monadic;
  sf_evaluator.quadnew_dyadic = sfnew_dyadic;
}

namespace {

constexpr uint32_t property_space_min = 256;  // the least room a property read takes
constexpr int32_t no_object = 88;              // no task, so no window objects

}  // namespace

void result_header(uint8_t* result, uint8_t type, uint32_t rank, uint32_t length) {
  wr32(result, 0);
  wr32(result + 4, length);
  wr32(result + 8, 0);
  result[8] = type;
  wr16(result + 10, static_cast<uint16_t>(4 * rank));
}

int qwi_get_property(const char* property, const char* object, const char* path, uint8_t* result, uint32_t space,
                     ws* w) {
  if (space < property_space_min) return 4;
  result_header(result, ty::integer, 2, 20);  // the empty matrix
  wr32(result + 12, 0);
  wr32(result + 16, 0);
  task_io* t = task_of(w);
  return t ? t->qwi_get_property(property, object, path, result, space) : no_object;
}

int qwi_set_property(const char* property, const char* object, const char* path, const uint8_t* value, ws* w) {
  task_io* t = task_of(w);
  return t ? t->qwi_set_property(property, object, path, value) : no_object;
}

}  // namespace kova
