// ⎕NA and the call of an external function (see the header).
#include "session/external_functions.h"

#include <algorithm>
#include <vector>

#include "core/defined_function.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/host_links.h"
#include "core/modes.h"
#include "core/symbol_table.h"
#include "core/token_format.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "functions/erase.h"
#include "eval/eval_hooks.h"
#include "eval/evaluator.h"
#include "session/external_descriptor.h"
#include "functions/fix_definition.h"
#include "eval/function_call.h"
#include "host/charset_codes.h"
#include "sysfn/host_results.h"
#include "sysfn/name_scan.h"

namespace kova {

namespace {

constexpr uint32_t longest = 512;       // a name or descriptor this long is refused
constexpr uint32_t least_room = 355;    // free bytes a call needs (100 kept, more than 255 for the result)
constexpr uint32_t answer_keep = 100;

using text = std::vector<uint8_t>;

text chars_of(uint32_t b, ws* w) {
  const uint8_t* d = w->at(arr_data(w, b));
  return text(d, d + arr_count(w, b));
}

// What the descriptor says of the function's form.
struct form {
  bool result = false;
  bool monadic = false;
};

form form_of(const text& descriptor) {
  form f;
  // A descriptor that reads: a result or an output makes a result, an
  // argument a monadic function.
  if (na_descriptor d; parse_descriptor(descriptor.data(), static_cast<uint32_t>(descriptor.size()), d) == 0) {
    f.result = d.items() > 0;
    f.monadic = !d.arguments.empty();
    return f;
  }
  // Otherwise its words decide, and the call reports what is wrong.
  size_t i = 0;
  // Leading blanks say nothing of a result type.
  while (i < descriptor.size() && descriptor[i] == ch::blank) ++i;
  const size_t bar = static_cast<size_t>(std::find(descriptor.begin() + i, descriptor.end(), ch::stile) -
                                         descriptor.begin());
  if (bar == descriptor.size()) return f;
  f.result = std::find(descriptor.begin() + i, descriptor.begin() + bar, ch::blank) != descriptor.begin() + bar;
  size_t p = bar + 1;
  while (p < descriptor.size() && descriptor[p] != ch::blank) ++p;
  while (p < descriptor.size() && descriptor[p] == ch::blank) ++p;
  f.monadic = p < descriptor.size();
  return f;
}

// Defines the function named by the first word of `naming` with the
// descriptor, and leaves the 0 by 0 character matrix.
void sfna_common(const text& naming, const text& descriptor, ws* w) {
  const text name(naming.begin(), std::find(naming.begin(), naming.end(), ch::blank));
  if (name.size() > longest || descriptor.size() >= longest) domner(w);
  gcol(w);
  uint32_t slot = 0, entry = 0;
  int found = 0;
  const int scanned = sffn(name.data(), static_cast<uint32_t>(name.size()), slot, found, entry, w);
  if (scanned == scan::not_a_name) domner(w);
  // Nothing is refused after this: the name's old object goes.
  if (scanned == scan::found) erase_object(entry, w);

  fix_text lines;
  lines.lines.push_back(name);
  text body{ch::lamp};
  body.insert(body.end(), descriptor.begin(), descriptor.end());
  lines.lines.push_back(std::move(body));
  w->fix_mode = fixm::front_end;
  w->fix_lock = 0;
  w->fix_member_class = 0;
  uint32_t failing = 0, fixed = 0;
  int32_t code = 0;
  sfx_start(12, failing, code, lines, fixed, w);
  if (code != 0) domner(w);

  const form f = form_of(descriptor);
  const uint32_t header = sym_value(w, fixed);
  *w->at(header + fnh::flags) |= fnh::external_bit;
  wr16(w->at(header + fnh::args), static_cast<uint16_t>((f.monadic ? 1 : 0) | (f.result ? fnh::has_result : 0)));
  uint8_t* kind = w->at(fixed + sym::f_kind);
  *kind = static_cast<uint8_t>((*kind & sym::localised) | (f.monadic ? sym::monadic_fn : sym::niladic_fn));

  uint8_t* z = oprslt(0, 8, ty::character, 0, w);
  wr32(z, 0);
  wr32(z + 4, 0);
}

}  // namespace

std::vector<uint8_t> descriptor_of(uint32_t header, const ws* w) {
  const uint32_t line = dfn_first_line(w, header);
  if (line == 0 || !(*w->at(line + dfn::f_flags) & blk::token_line_bit)) return {};
  const uint8_t* l = w->at(line);
  const uint32_t length = blk_length(w, line);
  // The last segment of the line.
  uint32_t last_end = 0, last_start = 0;
  for (uint32_t seg = tl::first_segment; seg + 2 <= length;) {
    const uint32_t n = rd_le16(l + seg);
    if (n == 0) break;
    if (n == tl::long_marker || n < 3 || uint64_t{seg} + n > length) return {};
    last_start = seg + 2;
    last_end = seg + n;
    seg += n;
  }
  if (last_end == 0 || l[last_end - 1] != tok::comment) return {};
  const uint32_t count_at = last_end - 3;
  const uint32_t count = rd_le16(l + count_at);
  if (count == 0 || count == tl::long_marker || count_at < last_start + 1 + count) return {};
  const uint8_t* d = l + count_at - count;
  uint32_t from = 0;
  if (count >= 3 && d[0] == 0) from = 3;  // the blanks that stood before the ⍝
  return text(d + from, d + count);
}

void sfna_monadic(uint32_t right, ws* w) {
  if (arr_type(w, right) != ty::character) domner(w);
  if (arr_rank(w, right) != 1) ranker(w);
  const text descriptor = chars_of(right, w);
  const auto start = std::find_if(descriptor.begin(), descriptor.end(), [](uint8_t c) { return c != ch::blank; });
  if (start == descriptor.end()) domner(w);
  const auto bar = std::find(start, descriptor.end(), ch::stile);
  if (bar == descriptor.end()) domner(w);
  sfna_common(text(bar + 1, descriptor.end()), descriptor, w);
}

void sfna_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (arr_type(w, left) != ty::character || arr_type(w, right) != ty::character || arr_rank(w, left) != 1)
    domner(w);
  if (arr_rank(w, right) != 1) ranker(w);
  sfna_common(chars_of(left, w), chars_of(right, w), w);
}

int run_external(int valence, uint16_t token, uint32_t header, ws* w) {
  if (static_cast<int>(rd16(w->at(header + fnh::args)) & dfn::arg_mask) < valence) valence_error(w);
  gcol(w);
  header = sym_value(w, sym::entry_of_token(token));
  if (free_space(w) < least_room + 1) xwsfll(w);
  const text descriptor = descriptor_of(header, w);
  if (descriptor.empty()) domner(w);

  const uint32_t left_entry = w->sp, right_entry = w->sp + 2 * stack_entry_size;
  const uint8_t* left = valence == 2 ? w->at(find_ws_entry(left_entry, w)) : nullptr;
  const uint8_t* right = valence >= 1 ? w->at(find_ws_entry(right_entry, w)) : nullptr;
  const uint32_t space = free_space(w) - answer_keep;
  const int32_t r = context_of(w).externals->execute_external(left, right, descriptor.data(),
                                                              static_cast<uint32_t>(descriptor.size()),
                                                              w->at(w->heap_top), space, w);
  if (r == err::valence) valence_error(w);  // arguments declared, none given
  if (r != 0 && r != 1) sv_error(r, w);

  if (valence != 0) {
    // The result on top of the call: the result step puts it in the call's place.
    if (r == 0) {
      adopt_host_result(space, w);
    } else {
      uint32_t at;
      push_fake(at, w);
      write_entry(w, at, stack{tag::owned_array, 1, 0});
    }
    return mode::call_result;
  }
  // A niladic call: the value is shifted as a niladic function's is.
  stack value{tag::owned_array, 1, 0};
  if (r == 0) {
    adopt_host_result(space, w);
    value = read_entry(w, w->sp);
    w->sp += stack_entry_size;
  }
  w->sp = right_entry;
  write_entry(w, w->sp, value);
  if (value.value != 0) set_owner(w, value.value, w->sp, owner::stack);
  popst(w);
  return mode::shift;
}

// ⎕NA joins the dispatch.
void install_external_functions_hooks() {
  sf_host_links.quadna_monadic = sfna_monadic;
  sf_host_links.quadna_dyadic = sfna_dyadic;
}

}  // namespace kova
