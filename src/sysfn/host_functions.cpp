// ⎕HOST ⎕EDIT ⎕DISPLAY ⎕PFKEY ⎕SQL ⎕CHART ⎕TR ⎕DL ⎕HC.
#include "sysfn/host_functions.h"
#include "sysfn/host_results.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/workspace_file.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/task_io.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "format/boxed_display.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "marshal/variable_details.h"
#include "sysfn/name_queries.h"
#include "sysfn/name_scan.h"
#include "sysfn/quad_text.h"

namespace kova {

namespace {

// Hands work to services outside the interpreter and brings back their answers as arrays. Handlers
// that may need much room collect the heap first; since a collection can move the arguments, the
// shared routines then find them again through the left and right cursors. ⎕HOST and ⎕SQL let the
// service write straight into the free space at the heap top and turn those bytes into a block
// afterwards, while the other functions allocate with oprslt and fill the result in. Nonzero codes
// go through check, which returns for 0 alone.
constexpr uint32_t host_reserve = 256;         // ⎕HOST leaves this much of the free space
constexpr uint32_t host_default_seconds = 20;
constexpr uint32_t display_reserve = 100;
constexpr uint32_t pf_key_reserve = 100;
constexpr uint32_t sql_minimum = 1000;
constexpr int domain_code = 12;
constexpr uint32_t sql_reserve = 100;
constexpr uint32_t vector_header = 16;         // block header, type and rank, one shape word
constexpr int edit_success = 120;              // the editor's "done" answer
constexpr int no_front_end = 24;


// Looked up afresh at each use, because the offset a handler was given is stale once a collection
// or an allocation has moved the block.
uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }

// A character scalar or vector: its characters (copied: a collection may
// move the argument). DOMAIN ERROR for another type, RANK ERROR above rank 1.
std::vector<uint8_t> text_argument(uint32_t b, ws* w) {
  // The type is tested before the rank, so a numeric matrix gives DOMAIN ERROR and not RANK ERROR.
  if (arr_type(w, b) != ty::character) domner(w);
  if (arr_rank(w, b) > 1) ranker(w);
  const uint8_t* d = w->at(arr_data(w, b));
  return std::vector<uint8_t>(d, d + arr_count(w, b));
}

void character_vector(const std::vector<uint8_t>& text, ws* w) {
  // The 4 is the byte length of the shape: oprslt returns the place of the shape word, and the
  // characters start just after it.
  uint8_t* p = oprslt(static_cast<int32_t>(text.size()), 4, ty::character, 0, w);
  wr32(p, static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(p + 4, text.data(), text.size());
}

void empty_matrix(ws* w) {
  uint8_t* p = oprslt(0, 8, ty::character, 0, w);
  wr32(p, 0);
  wr32(p + 4, 0);
}

void check(int code, ws* w) {
  if (code != 0) sv_error(code, w);
}

// --- ⎕HOST ----------------------------------------------------------------------

void sfhost_common(uint32_t timeout_seconds, ws* w) {
  const std::vector<uint8_t> command = text_argument(right_block(w), w);
  // Signed 64-bit arithmetic keeps a shortage negative instead of letting it wrap to a huge size:
  // 200 free bytes give 200 - 256 - 16 = -72, hence WS FULL.
  const int64_t room = int64_t{free_space(w)} - host_reserve - vector_header;
  if (room < 0) xwsfll(w);
  // The output is written, in internal characters, as the data of a
  // character vector at the heap top, which then becomes the result.
  const uint32_t b = w->heap_top;
  // The characters go 16 bytes above the block's start, which leaves room for the header words;
  // these can be written only when the length is known.
  uint8_t* data = w->at(b + vector_header);
  // Goes in as the capacity and comes back as the number of characters written.
  int32_t size = static_cast<int32_t>(std::min<int64_t>(room, INT32_MAX));
  const int code = sup_qhost(command.data(), static_cast<uint32_t>(command.size()), data, &size, timeout_seconds, w);
  if (code == err::interrupt) interrupt_error(w);
  check(code, w);
  const uint32_t n = static_cast<uint32_t>(size);
  uint8_t* p = w->at(b);
  // Only now do the raw bytes become a block. Length, type, rank and shape must be in place before
  // fix_wsfree_result takes it over as the result.
  wr32(p, 0);
  wr32(p + 4, static_cast<uint32_t>(array_block_length(4, n)));
  set_arr_header(w, b, ty::character, 4);
  wr32(p + arr::shape, n);
  fix_wsfree_result(w);
}

// --- ⎕EDIT ------------------------------------------------------------------------

void sfedit_common(int32_t kind, ws* w) {
  const std::vector<uint8_t> name = text_argument(right_block(w), w);
  const int code = sup_fse(name.data(), static_cast<uint32_t>(name.size()), kind, w);
  // The editor reports success as 120, which check would raise as an error, so it is let by here;
  // 0 passes check as well.
  if (code != edit_success) check(code, w);
  empty_matrix(w);
}

// --- ⎕SQL ---------------------------------------------------------------------------

void sfsql_common(int32_t number, ws* w) {
  uint32_t right = right_block(w);
  const bool nested = arr_type(w, right) == ty::nested;
  if (nested) {
    // Length comes before rank, so a nested matrix of one item gives LENGTH ERROR.
    if (arr_count(w, right) < 2) lener(w);
    if (arr_rank(w, right) != 1) ranker(w);
    const uint8_t* first = sub_item(w->at(right), 0);
    // sub_rank4 is the rank times four, so this refuses matrices and higher but lets a character
    // scalar or vector through.
    if (sub_type(first) != ty::character || sub_rank4(first) > 4) domner(w);
  } else if (arr_type(w, right) != ty::character) {
    domner(w);
  }
  if (int64_t{free_space(w)} < sql_minimum) xwsfll(w);
  right = right_block(w);
  const uint8_t* block = w->at(right);
  // With a nested argument the first item is the request and the whole block goes along too, so
  // the service can reach the other items; a simple argument passes null instead.
  const uint8_t* request = nested ? sub_item(block, 0) : block;
  // At least 900, since fewer than 1000 free bytes were refused above; the subtraction cannot go
  // negative.
  const uint32_t space = static_cast<uint32_t>(int64_t{free_space(w)} - sql_reserve);
  check(sup_sql(number, request, nested ? block : nullptr, w->at(w->heap_top), space, w), w);
  adopt_host_result(space, w, false);
}

// --- ⎕CHART -------------------------------------------------------------------------

void sfchart_common(const uint8_t* options, ws* w) {
  const uint32_t data = right_block(w);
  // Data that cannot be charted is refused before the session is asked.
  if (!can_chart_array(w->at(data))) check(domain_code, w);
  // The data of a named variable go with the variable's name.
  std::string name;
  // A block that no symbol owns, such as the value of an expression, leaves the name empty, and
  // the chart then gets a null name.
  if ((blk_flags(w, data) & blk::kind_mask) == owner::symbol) {
    uint8_t text[sym::max_name];
    uint32_t n = 0;
    entry_name(blk_owner(w, data), text, n, w);
    for (uint32_t i = 0; i < n; ++i) name += static_cast<char>(fontout(text[i]));
  }
  task_io* t = task_of(w);
  check(t ? t->quadchart(w->at(data), options, name.empty() ? nullptr : name.c_str()) : no_front_end, w);
  push_shy_empty(w);
}

}  // namespace

// --- Argument and result services --------------------------------------------------------

double single_value(uint32_t b, void (*count_error)(ws*), ws* w) {
  const uint8_t t = arr_type(w, b);
  if (t == ty::character) domner(w);
  if (arr_count(w, b) != 1) count_error(w);
  // Floating values are read directly to keep their fraction; the other types go to whole_at,
  // which raises DOMAIN ERROR for what is not numeric.
  if (t == ty::floating) return rdf64(w->at(arr_data(w, b)));
  return whole_at(b, 0, w);
}

int32_t single_integer(uint32_t b, void (*count_error)(ws*), ws* w) {
  if (arr_type(w, b) == ty::character) domner(w);
  if (arr_count(w, b) != 1) count_error(w);
  return whole_at(b, 0, w);
}

void push_shy_empty(ws* w) {
  wr32(oprslt(0, 4, ty::integer, 0, w), 0);
  // The flag belongs to the entry that oprslt has just pushed at w->sp, so it can be set only
  // after that call.
  w->at(w->sp)[1] |= seb::shy;
}

// --- The handlers --------------------------------------------------------------------------

void sfhost_monadic(uint32_t, ws* w) {
  gcol(w);
  sfhost_common(host_default_seconds, w);
}

void sfhost_dyadic(uint32_t, uint32_t, ws* w) {
  gcol(w);
  text_argument(right_block(w), w);  // the right argument is checked first
  const int32_t seconds = single_integer(cursor_block(&w->left, w), ranker, w);
  // Tested before the cast to unsigned, which would turn -1 into a limit of 4294967295 seconds.
  if (seconds < 0) domner(w);
  // 0 seconds: no time limit.
  sfhost_common(static_cast<uint32_t>(seconds), w);
}

void sfedit_monadic(uint32_t, ws* w) { sfedit_common(0, w); }

void sfedit_dyadic(uint32_t left, uint32_t, ws* w) {
  const int32_t kind = single_integer(left, ranker, w);
  if (kind < 0 || kind > 2) domner(w);
  sfedit_common(kind, w);
}

void sfdisplay_monadic(uint32_t, ws* w) {
  gcol(w);
  if (int64_t{free_space(w)} < display_reserve) xwsfll(w);
  int error = 0;
  std::unique_ptr<uint8_t, decltype(&std::free)> picture(apl_display(w->at(right_block(w)), &error, w), &std::free);
  if (!picture) {
    if (error == boxed::no_memory) xwsfll(w);
    check(error, w);
  }
  // The picture is laid out like an array block: rows at byte 12, columns at 16, characters from
  // 20.
  const uint32_t rows = rd32(picture.get() + 12), columns = rd32(picture.get() + 16);
  const uint64_t n = uint64_t{rows} * columns;
  // The maximum with 0 keeps a free space below the reserve from becoming a huge unsigned number
  // that would let the test pass.
  if (array_block_length(8, n) + 4 > static_cast<uint64_t>(std::max<int64_t>(int64_t{free_space(w)} - display_reserve, 0)))
    xwsfll(w);
  uint8_t* p = oprslt(static_cast<int32_t>(n), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, columns);
  if (n) std::memcpy(p + 8, picture.get() + 20, n);
}

void sfpfkeys_monadic(uint32_t right, ws* w) {
  const int32_t key = single_integer(right, lener, w);
  if (int64_t{free_space(w)} < pf_key_reserve) xwsfll(w);
  std::vector<uint8_t> text;
  task_io* t = task_of(w);
  check(t ? t->get_pf_key(key, text) : no_front_end, w);
  character_vector(text, w);
}

void sfpfkeys_dyadic(uint32_t left, uint32_t right, ws* w) {
  const int32_t key = single_integer(right, lener, w);
  // The text: a character scalar, vector or one-row matrix, or an empty
  // vector of any type.
  const uint32_t rank = arr_rank(w, left);
  const uint64_t n = arr_count(w, left);
  std::vector<uint8_t> text;
  // The exception is for vectors only: a numeric 1 by 0 matrix still gives DOMAIN ERROR.
  if (!(rank == 1 && n == 0)) {
    if (arr_type(w, left) != ty::character) domner(w);
    if (rank > 2 || (rank == 2 && arr_shape(w, left, 0) != 1)) ranker(w);
    const uint8_t* d = w->at(arr_data(w, left));
    text.assign(d, d + n);
  }
  task_io* t = task_of(w);
  check(t ? t->set_pf_key(key, text.data(), text.size()) : no_front_end, w);
  push_shy_empty(w);
}

void sfsql_monadic(uint32_t, ws* w) {
  gcol(w);
  sfsql_common(0, w);
}

void sfsql_dyadic(uint32_t, uint32_t, ws* w) {
  gcol(w);
  // A left argument without exactly one element is a LENGTH ERROR here, but a RANK ERROR for ⎕HOST
  // and ⎕EDIT.
  sfsql_common(single_integer(cursor_block(&w->left, w), lener, w), w);
}

void sfchart_monadic(uint32_t, ws* w) { sfchart_common(nullptr, w); }

// Passes a direct pointer into the workspace, so sfchart_common must not allocate or collect
// before it has called quadchart.
void sfchart_dyadic(uint32_t left, uint32_t, ws* w) { sfchart_common(w->at(left), w); }

void sftr_dyadic(uint32_t left, uint32_t right, ws* w) {
  if (arr_type(w, right) == ty::nested) domner(w);
  const int32_t table = single_integer(left, lener, w);
  const uint64_t n = arr_count(w, right);
  // Only characters have a translation; an empty array of any type gives
  // the empty character array of its shape.
  if (n != 0 && arr_type(w, right) != ty::character) domner(w);
  const uint32_t rank4 = arr_rank4(w, right);
  uint8_t* p = oprslt(static_cast<int32_t>(n), rank4, ty::character, 0, w);
  right = right_block(w);  // the allocation may have moved it
  // The shape is rank4 bytes long and the characters follow it: for a 2 by 3 argument it takes 8
  // bytes and the six characters start at p + 8. A scalar copies nothing.
  std::memcpy(p, w->at(right + arr::shape), rank4);
  check(quadtr(w->at(arr_data(w, right)), p + rank4, n, table), w);
}

void sfdl_monadic(uint32_t right, ws* w) {
  const double seconds = single_value(right, ranker, w);
  // Written as a negated comparison so that a NaN is refused along with negative numbers.
  if (!(seconds >= 0)) domner(w);
  // Fractions of a millisecond are dropped: 1.2345 seconds waits 1234 ms. The result below is the
  // elapsed time turned back into seconds, so 1500 ms gives 1.5.
  const double ms = std::floor(seconds * 1000);
  if (ms > INT32_MAX) domner(w);
  const uint32_t elapsed = sup_dl(static_cast<uint32_t>(ms), w);
  wrf64(oprslt(1, 0, ty::floating, 0, w), elapsed / 1000.0);
}

void sfhc_monadic(uint32_t right, ws* w) {
  const int32_t code = single_integer(right, ranker, w);
  int32_t answer = 0;
  check(sup_hc(code, &answer, w), w);
  wri32(oprslt(1, 0, ty::integer, 0, w), answer);
}

}  // namespace kova
