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

// The routine of each code that has one, a field per row, filled by the library that
// serves it when the interpreter starts.
struct continuation_calls {
#define KOVA_CONTINUATION(name, code, routine) continuation_routine name;
#include "eval/continuations.def"
};
extern continuation_calls continuation_layer;

// What the dispatch does with a code: its routine, NONCE ERROR (no
// routine), or SYSTEM ERROR (a code taken up elsewhere, or no code).
struct continuation_entry {
  continuation_routine routine = nullptr;
  bool elsewhere = false;
};

// The dispatch's entries, indexed by code / 4, up to the largest code, as the
// table stands now.
std::span<const continuation_entry> continuation_table();

}  // namespace kova
