// The member lookup cache: where the search for a member token from an
// object ended (the object or class holding it and the member's index
// there, or nowhere), kept per interpreter thread for the last workspace
// that asked.
//
// An entry is keyed by the starting object's number and the token. From a
// class the search runs through the class and its ancestors; from an
// instance it takes the instance's own values first, then its class's
// chain. An entry is taken only while
//   - nothing has dropped the cache since it was made: every change to a
//     class's members, base, name or existence drops it, and so does a
//     clear or a load of the image (`member_cache_drop`);
//   - the starting object is still the record it was (the same creation
//     serial at the same number: renumbering the pool or reusing a slot
//     misses) and, for an instance, has the same class and as many own
//     values as then;
//   - the holding record is still the same object and still has the token
//     at that index.
// The member's kind, flags and value are always read from the record, so
// assigning a member's value needs no drop.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/object_pool.h"
#include "core/workspace.h"
#include "core/object_pool.h"

namespace kova {

namespace member_cache_detail {

constexpr uint32_t entries = 512;  // a power of two
constexpr uint16_t none = 0xFFFF;  // index of an entry that found nothing

// Plain data, zero when the thread starts (so its storage needs no
// initialising call): a zero generation is never current.
struct entry {
  uint64_t generation;
  uint32_t key;         // the starting object's number
  uint32_t key_serial;  // its creation serial (low word)
  uint32_t key_class;   // an instance's class then
  uint32_t key_own;     // an instance's count of own values then
  uint32_t holder;      // the holding object's number
  uint32_t holder_serial;
  uint16_t token;
  uint16_t index;       // `none`: the search found nothing
};

struct cache {
  const ws* owner;
  entry e[entries];
};

extern std::atomic<uint64_t> generation;
extern thread_local constinit cache local;

inline uint32_t word(const ws* w, uint32_t at) { return rd32(w->at(at)); }
inline entry& slot_of(uint32_t number, uint16_t token) {
  return member_cache_detail::local.e[((number * 0x9E3779B1u) ^ (token * 0x85EBCA77u)) >> 23 & (entries - 1)];
}
// The live record of object `number` of architecture 0, 0 when none.
uint32_t record_at(uint32_t number, ws* w);

// The member record an entry keyed by object `number` (record `rec`) points
// at, when its holder still has that member at that index; 0 when not.
inline uint32_t cached_member(const entry& e, uint32_t number, uint32_t rec, uint16_t token, uint32_t& holder, ws* w) {
  const uint32_t h = e.holder == number ? rec : record_at(e.holder, w);
  if (h == 0 || word(w, h + objrec::serial_lo) != e.holder_serial || e.index >= word(w, h + objrec::members)) return 0;
  const uint32_t m = objrec::member(h, e.index);
  if (rd16(w->at(m + objrec::m_token)) != token) return 0;
  holder = h;
  return m;
}

}  // namespace member_cache_detail

// `find_object_instance` without the call when the number is in range.
inline uint32_t pool_record(uint32_t number, ws* w) {
  if (number == 0 || w->obj_pool == 0) return 0;
  if (number >= rd32(w->at(w->obj_pool + objpool::capacity))) return find_object_instance(number, w);
  const uint32_t rec = rd32(w->at(object_slot(w, number)));
  return rec & objpool::forwarded ? 0 : rec;
}

// The member record of `token` as a previous search from the object record
// `rec` (a class or an instance of architecture 0) found it: true with
// `member` (0 when there is no such member) and `holder` (the record that
// holds it: `rec` itself for an instance's own value), false when the cache
// cannot answer.
inline bool member_cache_find(uint32_t rec, uint16_t token, uint32_t& member, uint32_t& holder, ws* w) {
  using namespace member_cache_detail;
  if (member_cache_detail::local.owner != w) return false;
  const uint32_t number = word(w, rec + objrec::number);
  const entry& e = slot_of(number, token);
  if (e.generation != generation.load(std::memory_order_relaxed) || e.key != number || e.token != token ||
      e.key_serial != word(w, rec + objrec::serial_lo))
    return false;
  if (*w->at(rec + objrec::type) == objrec::instance &&
      (e.key_class != word(w, rec + objrec::class_word) || e.key_own != word(w, rec + objrec::members)))
    return false;
  if (e.index == none) {
    member = holder = 0;
    return true;
  }
  uint32_t h = 0;
  const uint32_t m = cached_member(e, number, rec, token, h, w);
  if (m == 0) return false;
  member = m;
  holder = h;
  return true;
}

// The member `token` of the current object (`this_class`) as running code
// sees it, when the current object is an instance and the cache knows the
// answer: true with its kind (255 when it is no member) and its value
// block (0 for none), as `find_class_member` gives them.
inline bool member_cache_current(uint16_t token, uint8_t& kind, uint32_t& value, ws* w) {
  using namespace member_cache_detail;
  const uint32_t number = w->this_class;
  const entry& e = slot_of(number, token);
  if (member_cache_detail::local.owner != w || e.generation != generation.load(std::memory_order_relaxed) || e.key != number ||
      e.token != token || w->obj_pool == 0 || number >= word(w, w->obj_pool + objpool::capacity))
    return false;
  const uint32_t rec = word(w, object_slot(w, number));
  if (rec == 0 || (rec & objpool::forwarded) || *w->at(rec + objrec::type) != objrec::instance ||
      e.key_serial != word(w, rec + objrec::serial_lo) || e.key_class != word(w, rec + objrec::class_word) ||
      e.key_own != word(w, rec + objrec::members))
    return false;
  if (e.index == none) {
    kind = 255;
    value = 0;
    return true;
  }
  uint32_t h = 0;
  const uint32_t m = cached_member(e, number, rec, token, h, w);
  if (m == 0) return false;
  kind = *w->at(m + objrec::m_kind);
  value = kind == mkind::no_value ? 0 : word(w, m + objrec::m_value);
  return true;
}

// Keeps what a search from `rec` found (`member` 0: nothing).
void member_cache_store(uint32_t rec, uint16_t token, uint32_t member, uint32_t holder, ws* w);
// Every entry goes: a class changed, or the image was cleared or replaced.
void member_cache_drop(ws* w = nullptr);

}  // namespace kova
