// The continuation codes, by name, and the dispatch table generated from
// continuations.def: the routine of each code.
#pragma once

#include <cstdint>
#include <span>

#include "core/workspace.h"

namespace kova {

namespace opk {
#define KOVA_CONTINUATION(name, code, routine) inline constexpr uint32_t name = code;
#define KOVA_CONTINUATION_UNRESUMED(name, code) inline constexpr uint32_t name = code;
#define KOVA_CONTINUATION_ELSEWHERE(name, code, routine) inline constexpr uint32_t name = code;
#include "eval/continuations.def"
}  // namespace opk

using continuation_routine = uint32_t (*)(ws* w);

// What the dispatch does with a code: its routine, NONCE ERROR (no
// routine), or SYSTEM ERROR (a code taken up elsewhere, or no code).
struct continuation_entry {
  continuation_routine routine = nullptr;
  bool elsewhere = false;
};

// The dispatch's entries, indexed by code / 4, up to the largest code.
std::span<const continuation_entry> continuation_table();

}  // namespace kova
