// The file primitives ⍇ ⍈ ⍐ ⍗.
#include "files/file_primitives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "commands/workspace_file.h"
#include "core/cursors.h"
#include "core/errors.h"
#include "core/primitive_flags.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "files/cf_access.h"
#include "files/cf_errors.h"
#include "files/cf_prim_entry.h"
#include "files/quad_f.h"
#include "marshal/marshal.h"

namespace kova {

namespace {

constexpr uint32_t info_room = 16;          // free workspace an information result needs (beyond the reserve)
constexpr int32_t max_unit = 32767;
constexpr uint32_t info_buffer = 512;

// Required rights of the information reads.
constexpr uint32_t rights_count = 0x8002;
constexpr uint32_t rights_file = 0x10002;
constexpr uint32_t rights_component = 0x20002;
constexpr uint32_t rights_holds = 0x4000;

// The right or left argument decoded: F C U P, how many items were given,
// and whether F and C are both non-negative.
struct request {
  int32_t f = 0, c = 0, u = 0, p = 0;
  uint32_t count = 0;
  bool nonnegative = true;
};

// A component number: a whole number as it is, a fractional x as −⌊x − 1
// (an insertion before component ⌊x + 1); DOMAIN ERROR when negative.
int32_t component_number(double x, ws* w) {
  if (!(x >= 0 && x <= 2147483647.0)) domner(w);
  const double f = std::floor(x);
  if (f == x) return static_cast<int32_t>(x);
  return -static_cast<int32_t>(f) - 1;
}

// `getr` and `getl`: the items of a numeric argument of one to four items.
request decode(uint32_t block, int32_t unit, ws* w) {
  const std::vector<double> v = qf::tie_items(block, w);
  request r;
  r.count = static_cast<uint32_t>(v.size());
  r.f = qf::whole(v[0], w);
  if (v.size() > 1) r.c = component_number(v[1], w);
  if (v.size() > 2) r.u = qf::whole(v[2], w);
  if (v.size() > 3) r.p = qf::whole(v[3], w);
  if (r.u == 0 && unit != cfp::host_channel_unit) r.u = static_cast<int32_t>(current_user(w));
  r.nonnegative = r.f >= 0 && r.c >= 0;
  return r;
}

uint32_t right_block(ws* w) { return cursor_block(&w->right, w); }
uint32_t left_block(ws* w) { return cursor_block(&w->left, w); }

void boolean_scalar(bool v, ws* w) { wr32(oprslt(1, 0, ty::boolean, 0, w), v ? 0x80000000u : 0); }

// The result of a write: an empty boolean vector that is not displayed.
void shy_empty(ws* w) {
  wr32(oprslt(0, 4, ty::boolean, 0, w), 0);
  if (!(w->eval_flags & evb::nested_build)) w->at(w->sp)[1] |= seb::shy;
}

// An information read into a buffer of its own, after the check that the
// free workspace could hold the result.
template <typename Entry>
std::vector<int32_t> information(Entry entry, ws* w) {
  if (qf::free_space(w) < info_room) xwsfll(w);
  std::vector<uint8_t> buffer(info_buffer);
  int32_t status = 0;
  qf::check(entry(buffer.data(), static_cast<int32_t>(buffer.size()), status), status, w);
  std::vector<int32_t> v(info_buffer / 4);
  std::memcpy(v.data(), buffer.data(), info_buffer);
  return v;
}

std::vector<int32_t> file_information(const request& r, uint32_t rights, uint32_t hold, int32_t unit, ws* w) {
  return information(
      [&](uint8_t* b, int32_t n, int32_t& status) {
        return sup_frfi(r.f, &status, r.u, r.p, rights, unit, b, n, hold, w);
      },
      w);
}

std::vector<int32_t> component_information(const request& r, uint32_t rights, uint32_t hold, int32_t unit,
                                           ws* w) {
  return information(
      [&](uint8_t* b, int32_t n, int32_t& status) {
        status = r.c;
        return sup_frci(r.f, &status, r.u, r.p, rights, unit, b, n, hold, w);
      },
      w);
}

// Holds or releases file F (C = 0) or component C with hold kind `kind`:
// true when done, false when another user's hold prevented it.
bool set_hold(const request& r, int32_t kind, int32_t unit, ws* w) {
  int32_t file = r.f, status = r.c;
  const int result = r.c == 0 ? sup_ffhld(&file, &status, r.u, r.p, unit, kind, w)
                              : sup_fchld(&file, &status, r.u, r.p, unit, kind, w);
  qf::check(result, status, w);
  return file != 0;
}

// The value read at the heap top becomes the result, its object
// references cleared.
void adopt_read(ws* w) {
  uint8_t* buffer = w->at(w->heap_top);
  const uint32_t length = rd32(buffer + 4);
  clear_object_references(buffer, length);
  qf::adopt_at_heap_top(length, w);
}

}  // namespace

int32_t getlu(uint32_t flags, uint32_t call, ws* w) {
  if ((flags & opf::via_derived) && rd32(w->at(call - dfx::operand + dfx::list_offset)) != 0) domner(w);
  const int32_t unit = static_cast<int32_t>(read_entry(w, call).value >> 16);
  if (unit > max_unit) domner(w);  // a negative axis
  return unit;
}

// --- ⍇ ---------------------------------------------------------------------------------

void fread_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const int32_t unit = getlu(flags, call, w);
  const request r = decode(right_block(w), unit, w);
  if (r.f == 0) domner(w);
  if (r.f < 0) {
    if (r.c != 0) domner(w);
    std::vector<uint8_t> buffer(info_buffer);
    int32_t status = 0;
    qf::check(sup_frdac_prim(-r.f, &status, r.u, r.p, unit, buffer.data(), static_cast<int32_t>(buffer.size()), w),
              status, w);
    qf::access_matrix_result(buffer.data(), w);
    return;
  }
  if (r.c < 0) domner(w);
  const uint32_t room = qf::free_space(w);
  uint8_t* buffer = w->at(w->heap_top);
  int32_t status = r.c;
  qf::check(sup_fread_prim(r.f, &status, r.u, r.p, unit, buffer,
                           static_cast<int32_t>(std::min<uint32_t>(room, 0x7FFFFFFF)), w),
            status, w);
  if (unit == cfp::host_channel_unit) {
    // The engine checks what it reads; a value from the host channel is
    // checked here the same way.
    const uint32_t length = room >= 12 ? rd32(buffer + 4) : 0;
    if (length < 12 || length > room || !wsfile::value_block_sound(buffer, length)) flerr(cferr::data_damaged, w);
  }
  adopt_read(w);
}

void frdd(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const int32_t unit = getlu(flags, call, w);
  const request l = decode(left_block(w), unit, w);
  if (l.count == 1) {
    const int32_t kind = l.f;
    if (kind <= 0 || kind > 7 || kind == 4) noncer(w);
    const request r = decode(right_block(w), unit, w);
    if (!r.nonnegative) domner(w);
    if (kind != 2 && kind != 5 && r.f == 0) domner(w);
    switch (kind) {
      case 1: return qf::integer_scalar(file_information(r, rights_count, 1, unit, w)[3], w);
      case 2: {
        if (r.f == 0) {
          const std::vector<int32_t> v = information(
              [&](uint8_t* b, int32_t n, int32_t& status) { return sup_frui(0, &status, r.u, r.p, unit, b, n, w); },
              w);
          return qf::integer_vector(v.data(), 8, w);
        }
        const std::vector<int32_t> v = file_information(r, rights_file, 1, unit, w);
        return qf::integer_vector(v.data(), 9, w);
      }
      case 3: return qf::integer_vector(component_information(r, rights_component, 1, unit, w).data(), 6, w);
      case 5: {
        const uint32_t room = qf::free_space(w);
        int32_t count = 0, status = 0;
        qf::check(sup_flist(&count, &status, r.u, r.p, unit, w->at(w->heap_top),
                            static_cast<int32_t>(std::min<uint32_t>(room, 0x7FFFFFFF)), w),
                  status, w);
        std::vector<int32_t> v(static_cast<size_t>(count));
        if (count > 0) std::memcpy(v.data(), w->at(w->heap_top), 4 * v.size());
        std::sort(v.begin(), v.end());
        return qf::integer_vector(v.data(), static_cast<uint32_t>(v.size()), w);
      }
      case 6: return qf::integer_vector(file_information(r, rights_holds, 0, unit, w).data() + 9, 3, w);
      default: return qf::integer_vector(component_information(r, rights_holds, 0, unit, w).data() + 6, 3, w);
    }
  }
  // Renumbering: N M U2 P2 ⍇ F C U P.
  const request r = decode(right_block(w), unit, w);
  if (l.count != r.count) lener(w);
  if (l.f <= 0 || r.f <= 0 || r.c != 0) domner(w);
  if (l.c != 0 && l.c != cfp::replace_flag) domner(w);
  int32_t file = r.f, status = 0;
  const int result = l.c == 0 ? sup_fren(&file, &status, r.u, r.p, unit, l.f, l.u, l.p, w)
                              : sup_frep(&file, &status, r.u, r.p, unit, l.f, l.u, l.p, w);
  qf::check(result, status, w);
  boolean_scalar(file != 0, w);
}

// --- ⍈ ---------------------------------------------------------------------------------

void fwrit(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const int32_t unit = getlu(flags, call, w);
  const request r = decode(right_block(w), unit, w);
  if (r.f == 0) domner(w);
  const uint32_t lb = left_block(w);
  int32_t status = r.c;
  if (r.f > 0) {
    qf::check(sup_fwrite_prim(r.f, &status, r.u, r.p, unit, w->at(lb), blk_length(w, lb), w), status, w);
    return shy_empty(w);
  }
  // The access matrix of file −F: (user, access code) pairs.
  const uint32_t rank = arr_rank(w, lb);
  if (arr_type(w, lb) == ty::character) domner(w);
  if (!((rank == 1 && arr_count(w, lb) == 2) || (rank == 2 && arr_shape(w, lb, 1) == 2))) domner(w);
  std::vector<uint8_t> image = qf::access_matrix_image(qf::integer_items(lb, w), 2);
  status = 0;
  qf::check(sup_fwtac(-r.f, &status, r.u, r.p, unit, image.data(), static_cast<uint32_t>(image.size()), w), status,
            w);
  shy_empty(w);
}

// --- ⍐ ---------------------------------------------------------------------------------

void fhold_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const int32_t unit = getlu(flags, call, w);
  const request r = decode(right_block(w), unit, w);
  if (!r.nonnegative) domner(w);
  int32_t file = r.f, status = r.c;
  qf::check(sup_fsqta(&file, &status, r.u, r.p, unit, w), status, w);
  qf::integer_scalar(file, w);
}

void fhld(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const int32_t unit = getlu(flags, call, w);
  const request l = decode(left_block(w), unit, w);
  const int32_t kind = l.f;
  if (kind < 0 || kind > 2 || (l.count > 1 && l.c != 0)) domner(w);
  const request r = decode(right_block(w), unit, w);
  if (r.f <= 0 || r.c < 0) domner(w);
  if (l.count == 1) return boolean_scalar(set_hold(r, kind, unit, w), w);
  // The hold state before: the file's (held components, holder, kind) or
  // the component's (number, holder, kind).
  const std::vector<int32_t> before = r.c == 0 ? file_information(r, rights_holds, 0, unit, w)
                                               : component_information(r, rights_holds, 0, unit, w);
  const int32_t* state = before.data() + (r.c == 0 ? 9 : 6);
  const int32_t z[3] = {state[0], state[1], state[2]};
  set_hold(r, kind, unit, w);
  qf::integer_vector(z, 3, w);
}

// --- ⍗ ---------------------------------------------------------------------------------

void fdrop_monadic(uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const int32_t unit = getlu(flags, call, w);
  const request r = decode(right_block(w), unit, w);
  if (r.f <= 0 || r.c < 0) domner(w);
  int32_t file = r.f, status = r.c;
  qf::check(sup_fcdel(&file, &status, r.u, r.p, unit, w), status, w);
  boolean_scalar(file != 0, w);
}

void fdrd(uint8_t*, uint8_t*, uint32_t call, uint32_t flags, ws* w) {
  const int32_t unit = getlu(flags, call, w);
  const uint32_t lb = left_block(w);
  if (!qf::numeric(arr_type(w, lb))) domner(w);
  if (arr_count(w, lb) != 1) lener(w);
  const int32_t user = qf::integer_at(lb, 0, w);
  const request r = decode(right_block(w), unit, w);
  if (user != r.u || r.f <= 0 || r.c != 0) domner(w);
  int32_t file = r.f, status = 0;
  qf::check(sup_ffdel(&file, &status, r.u, r.p, unit, w), status, w);
  boolean_scalar(file != 0, w);
}

}  // namespace kova
