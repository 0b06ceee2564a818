// Host-channel requests and the adoption of arrays that host links write.
#include "sysfn/host_results.h"

#include <algorithm>

#include "commands/workspace_file.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/host_links.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "sysfn/quad_text.h"

namespace kova {

namespace {

constexpr uint32_t image_head = 12;  // first word, length, type and rank
constexpr int max_depth = 100;       // the loader's bound on nesting
constexpr uint32_t answer_reserve = 100;  // bytes left free below an answer

// Whether any item, at any depth (an empty array's prototype too), is what
// only this interpreter can make: a derived function, and with
// `references_too` an object reference. The image has already been found
// sound, so every slot leads inside it.
bool holds_foreign(const uint8_t* p, bool references_too, int depth) {
  const uint8_t type = sub_type(p);
  if (type == ty::derived_fn || (references_too && type == ty::object_ref)) return true;
  if (type != ty::nested || depth > max_depth) return false;
  const uint64_t n = std::max<uint64_t>(sub_count(p), 1);
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t slot = rd32(sub_data(p) + 4 * i);
    if (slot != 0 && holds_foreign(p + slot, references_too, depth + 1)) return true;
  }
  return false;
}

}  // namespace

sf_host_link_handlers sf_host_links;

uint32_t free_space(const ws* w) { return w->sp > w->heap_top ? w->sp - w->heap_top : 0; }

uint32_t answer_space(ws* w) {
  const uint32_t free = free_space(w);
  if (free < answer_reserve) xwsfll(w);
  return free - answer_reserve;
}

bool host_array_sound(const uint8_t* block, uint32_t space, bool references) {
  if (space < image_head) return false;
  const uint32_t length = rd32(block + 4);
  if (length < image_head || length > space) return false;
  return wsfile::value_block_sound(block, length) && !holds_foreign(block, !references, 0);
}

void adopt_host_result(uint32_t space, ws* w, bool references) {
  uint8_t* p = w->at(w->heap_top);
  if (!host_array_sound(p, space, references)) domner(w);
  // The link's first word becomes the block's flags; its length is kept
  // whole words, as every heap block's is.
  wr32(p, 0);
  wr32(p + 4, (rd32(p + 4) + 3) & ~3u);
  fix_wsfree_result(w);
}

void sfwi_fixup(uint32_t space, ws* w) {
  adopt_host_result(space, w);
  const uint32_t b = read_entry(w, w->sp).value;
  if (arr_type(w, b) != ty::nested) return;
  const uint64_t count = arr_count(w, b);
  if (count == 0) return;
  const uint8_t t = check_simple(static_cast<uint32_t>(count), w->at(arr_data(w, b)), w->at(b));
  if (t == ty::nested || t == 0) return;
  w->rslt.slot = w->sp + 2;
  copy_sub_simple(t, w->sp + 2, w);
}

int32_t channel_write(int32_t component, int32_t request, int32_t a, int32_t b, const uint8_t* value, ws* w) {
  int32_t code = request;
  if (context_of(w).channel->wr1000(component, code, a, b, value, rd32(value + 4), w) != hostch::failed) return 0;
  return code > 0 ? code : 12;
}

int32_t channel_read(int32_t component, int32_t request, int32_t a, uint32_t space, ws* w) {
  int32_t code = request;
  if (context_of(w).channel->rd1000(component, code, a, 0, w->at(w->heap_top), space, w) != hostch::failed)
    return 0;
  return code > 0 ? code : err::domain;
}

void channel_error(int32_t code, ws* w) {
  switch (code) {
    case err::ws_full: xwsfll(w);
    case err::domain: domner(w);
    case err::rank: ranker(w);
    case err::length: lener(w);
    default: sv_error(code, w);
  }
}

}  // namespace kova
