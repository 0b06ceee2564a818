// Running a system function or niladic system name by its handler code.
#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "commands/libraries.h"
#include "core/errors.h"
#include "core/heap.h"
#include "core/values.h"
#include "files/native_functions.h"
#include "files/cf_errors.h"
#include "files/quad_f.h"
#include "format/quad_fmt.h"
#include "sysfn/box.h"
#include "sysfn/cursor_config.h"
#include "sysfn/data_representation.h"
#include "sysfn/error_text.h"
#include "sysfn/host_functions.h"
#include "sysfn/import_export.h"
#include "sysfn/host_results.h"
#include "sysfn/name_queries.h"
#include "sysfn/niladic_values.h"
#include "sysfn/quad_conversions.h"
#include "sysfn/search_replace.h"
#include "sysfn/shared_variables.h"
#include "sysfn/stop_trace.h"
#include "sysfn/system_names.h"
#include "sysfn/time_format.h"
#include "sysfn/window_requests.h"

namespace kova {

namespace {

// The handlers by code, generated from the handler codes of
// system_names.def: a code served here, through a function a layer above
// fills in, or answered with an error.
template <typename Fn>
using handler_row = sf_handler_row<Fn>;
// These three wrappers take a pointer that may still be null and turn that case into a NONCE ERROR
// instead of a call through null.
void evaluator_monadic(sf_monadic_handler fn, uint32_t right, ws* w) {
  if (!fn) noncer(w);
  fn(right, w);
}
void evaluator_dyadic(sf_dyadic_handler fn, uint32_t left, uint32_t right, ws* w) {
  if (!fn) noncer(w);
  fn(left, right, w);
}
void evaluator_niladic(sf_niladic_handler fn, ws* w) {
  if (!fn) noncer(w);
  fn(w);
}

// Monadic ⎕DR, answered here: the argument's internal type as a small code.
// An empty integer vector in a block longer than a plain one is an overlay.
constexpr uint32_t plain_empty_vector = 16;

void sfdr_monadic(uint32_t right, ws* w) {
  const uint8_t type = arr_type(w, right);
  // The division maps each odd type from 3 upward to the next code: type 7 gives (7 - 3) / 2 = 2.
  // Object references and overlays do not follow the formula and are set apart below.
  int32_t code = (type - 3) / 2;
  if (type == ty::object_ref) code = 7;
  if (type == ty::integer && arr_rank(w, right) == 1 && arr_shape(w, right, 0) == 0 &&
      blk_length(w, right) > plain_empty_vector)
    code = 5;
  // The result is a scalar, so no shape bytes are asked for and the code goes straight to the
  // returned address.
  wri32(oprslt(1, 0, ty::integer, 0, w), code);
}

// Each table takes the code rows of its valence and those of any valence:
// a row expands through the selector named after its valence, which keeps
// it in the table of that valence only.
#define KOVA_SF_IF_monadic(...)
#define KOVA_SF_IF_dyadic(...)
#define KOVA_SF_IF_niladic(...)
// A row of any valence passes in all three expansions, so its code is found however the name is
// called.
#define KOVA_SF_IF_any(...) __VA_ARGS__

#undef KOVA_SF_IF_monadic
// For this table the monadic selector hands its arguments through, while the dyadic and niladic
// ones still expand to nothing.
#define KOVA_SF_IF_monadic(...) __VA_ARGS__
// The target is evaluated inside the lambda, at each call. That lets a constant row refer to a
// pointer that is filled in only at start-up.
#define KOVA_SF_CALL(target) [](uint32_t r, ws* w) { evaluator_monadic(target, r, w); }
#define KOVA_SF_RAISE(raiser) [](uint32_t, ws* w) { raiser(w); }
// The comma after the row is part of what the selector passes or drops, so a dropped row leaves no
// stray comma. The commas inside the braces are why the selectors are variadic.
#define KOVA_SF_FN(name, code, valence, function) KOVA_SF_IF_##valence({sfh::name, function},)
#define KOVA_SF_VIA(name, code, valence, target) KOVA_SF_IF_##valence({sfh::name, KOVA_SF_CALL(target)},)
#define KOVA_SF_ANSWER(name, code, valence, raiser) KOVA_SF_IF_##valence({sfh::name, KOVA_SF_RAISE(raiser)},)
constexpr handler_row<sf_monadic_handler> monadic_rows[] = {
#include "sysfn/system_names.def"
};
#undef KOVA_SF_IF_monadic
#define KOVA_SF_IF_monadic(...)
#undef KOVA_SF_CALL
#undef KOVA_SF_RAISE

#undef KOVA_SF_IF_dyadic
// The list is expanded again for two arguments; the monadic selector was emptied after its table,
// so its rows drop out here.
#define KOVA_SF_IF_dyadic(...) __VA_ARGS__
#define KOVA_SF_CALL(target) [](uint32_t l, uint32_t r, ws* w) { evaluator_dyadic(target, l, r, w); }
// An answer row ignores the arguments and only raises its error.
#define KOVA_SF_RAISE(raiser) [](uint32_t, uint32_t, ws* w) { raiser(w); }
#define KOVA_SF_FN(name, code, valence, function) KOVA_SF_IF_##valence({sfh::name, function},)
#define KOVA_SF_VIA(name, code, valence, target) KOVA_SF_IF_##valence({sfh::name, KOVA_SF_CALL(target)},)
#define KOVA_SF_ANSWER(name, code, valence, raiser) KOVA_SF_IF_##valence({sfh::name, KOVA_SF_RAISE(raiser)},)
constexpr handler_row<sf_dyadic_handler> dyadic_rows[] = {
#include "sysfn/system_names.def"
};
#undef KOVA_SF_IF_dyadic
#define KOVA_SF_IF_dyadic(...)
#undef KOVA_SF_CALL
#undef KOVA_SF_RAISE

#undef KOVA_SF_IF_niladic
// Last pass, for handlers that take the workspace alone.
#define KOVA_SF_IF_niladic(...) __VA_ARGS__
#define KOVA_SF_CALL(target) [](ws* w) { evaluator_niladic(target, w); }
#define KOVA_SF_RAISE(raiser) [](ws* w) { raiser(w); }
#define KOVA_SF_FN(name, code, valence, function) KOVA_SF_IF_##valence({sfh::name, function},)
#define KOVA_SF_VIA(name, code, valence, target) KOVA_SF_IF_##valence({sfh::name, KOVA_SF_CALL(target)},)
#define KOVA_SF_ANSWER(name, code, valence, raiser) KOVA_SF_IF_##valence({sfh::name, KOVA_SF_RAISE(raiser)},)
constexpr handler_row<sf_niladic_handler> niladic_rows[] = {
#include "sysfn/system_names.def"
};
#undef KOVA_SF_IF_niladic
#define KOVA_SF_IF_niladic(...)
#undef KOVA_SF_CALL
#undef KOVA_SF_RAISE
#undef KOVA_SF_IF_monadic
#undef KOVA_SF_IF_dyadic
#undef KOVA_SF_IF_niladic
#undef KOVA_SF_IF_any

constexpr std::span<const handler_row<sf_monadic_handler>> monadic_handlers{monadic_rows};
constexpr std::span<const handler_row<sf_dyadic_handler>> dyadic_handlers{dyadic_rows};
constexpr std::span<const handler_row<sf_niladic_handler>> niladic_handlers{niladic_rows};

// The rows entered from above, by valence.
template <typename Fn>
std::vector<handler_row<Fn>>& entered_rows() {
  // Each handler type has its own list, so the valences cannot mix. Being a local static, it is
  // built on first use and can be filled from start-up code whatever the order of initialisation.
  static std::vector<handler_row<Fn>> rows;
  return rows;
}

template <typename Fn>
void enter_row(uint32_t code, Fn fn) {
  // A known code has its handler replaced in place, so a code has at most one row in each list.
  auto& rows = entered_rows<Fn>();
  for (auto& r : rows)
    if (r.code == code) {
      r.fn = fn;
      return;
    }
  rows.push_back({code, fn});
}

// The handler of system-name number `number`, whose code `codes` gives: the
// fixed rows are searched once for every number, the entered rows (which may
// change) each time for a code the fixed rows lack.
template <typename Fn>
Fn find_handler(std::span<const handler_row<Fn>> rows, const uint32_t* codes, uint32_t number) {
  // This table is built once per handler type, from the rows and codes of the first call. Every
  // call for a type must therefore pass the same two tables, as the three callers do.
  static const std::array<Fn, sf::count> fixed = [&] {
    std::array<Fn, sf::count> found{};
    for (uint32_t n = 0; n < sf::count; ++n)
      for (const auto& r : rows)
        if (r.code == codes[n]) {
          // The first row with the code wins.
          found[n] = r.fn;
          break;
        }
    return found;
  }();
  // A fixed row takes precedence over an entered one with the same code. The index is not checked
  // here; callers must have compared number with sf::count.
  if (Fn fn = fixed[number]) return fn;
  const uint32_t code = codes[number];
  for (const auto& r : entered_rows<Fn>())
    if (r.code == code) return r.fn;
  // The callers turn a null answer into a NONCE ERROR.
  return nullptr;
}

// The caller passes the bits for the side being checked: flags of function and right_nested let a
// nested right argument through but raise DOMAIN ERROR for a nested left one.
void check_argument(uint32_t arg, uint16_t flags, uint16_t nested_bit, uint16_t object_bit, ws* w) {
  const uint8_t type = arr_type(w, arg);
  if (type == ty::nested && !(flags & nested_bit)) domner(w);
  if (type == ty::object_ref && !(flags & object_bit)) domner(w);
}

}  // namespace

// The fields stay null until the evaluator's library sets them; until then the rows that go
// through the wrappers raise NONCE ERROR.
sf_evaluator_handlers sf_evaluator;
sf_definition_handlers sf_definition;
sf_niladic_handler sf_quad_si = nullptr;

std::span<const sf_handler_row<sf_monadic_handler>> sf_monadic_rows() { return monadic_handlers; }
std::span<const sf_handler_row<sf_dyadic_handler>> sf_dyadic_rows() { return dyadic_handlers; }
std::span<const sf_handler_row<sf_niladic_handler>> sf_niladic_rows() { return niladic_handlers; }

void enter_sf_monadic(uint32_t code, sf_monadic_handler fn) { enter_row(code, fn); }
void enter_sf_dyadic(uint32_t code, sf_dyadic_handler fn) { enter_row(code, fn); }
void enter_sf_niladic(uint32_t code, sf_niladic_handler fn) { enter_row(code, fn); }
bool sf_code_entered(uint32_t code) {
  auto in = [code](const auto& rows) {
    // A row entered with a null handler does not count as entered.
    return std::any_of(rows.begin(), rows.end(), [code](const auto& r) { return r.code == code && r.fn; });
  };
  return in(entered_rows<sf_monadic_handler>()) || in(entered_rows<sf_dyadic_handler>()) ||
         in(entered_rows<sf_niladic_handler>());
}

void sf_call_monadic(uint32_t number, uint32_t right, ws* w) {
  // The range test has to come before number is used as an index into sfflags and the code table.
  if (number >= sf::count) sup_syser("aplsfnex", 1, w);
  const uint16_t flags = sfflags[number];
  check_argument(right, flags, sf::right_nested, sf::right_object, w);
  sf_monadic_handler fn = find_handler(monadic_handlers, sftab_monadic, number);
  if (!fn) noncer(w);
  fn(right, w);
}

void sf_call_dyadic(uint32_t number, uint32_t left, uint32_t right, ws* w) {
  if (number >= sf::count) sup_syser("aplsfnex", 2, w);
  const uint16_t flags = sfflags[number];
  // The right argument is checked before the left, and both before the handler is looked up.
  check_argument(right, flags, sf::right_nested, sf::right_object, w);
  check_argument(left, flags, sf::left_nested, sf::left_object, w);
  sf_dyadic_handler fn = find_handler(dyadic_handlers, sftab_dyadic, number);
  if (!fn) noncer(w);
  fn(left, right, w);
}

// With no arguments there are no flags to test, only the number and the handler.
void sf_call_niladic(uint32_t number, ws* w) {
  if (number >= sf::count) sup_syser("aplsfnex", 3, w);
  sf_niladic_handler fn = find_handler(niladic_handlers, sftab_niladic, number);
  if (!fn) noncer(w);
  fn(w);
}

}  // namespace kova
