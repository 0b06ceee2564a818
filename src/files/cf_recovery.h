// The component-file engine's error path, the per-operation locks, the
// ⎕FHOLD holds of tied files and the holds recorded in the file itself.
//
// An engine failure never returns level by level: `fercm` undoes a
// half-made count, closes or unlocks the file and throws `engine_error`,
// which each entry point catches as its recovery point.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

struct file_state;  // the state of the file operation in progress (cf_format.h)

// What `fercm` throws: the engine's error number (4 × the index in the
// error-message table: 36, 40, 44, 48, 52, 68, 72, 80, ...).
struct engine_error {
  int code;
};

// Undo state of the file state.
namespace undo {
constexpr uint8_t none = 0;
constexpr uint8_t file_counted = 1;       // a file was counted in the user's file table
constexpr uint8_t component_counted = 2;  // a component was counted in the file header
}  // namespace undo

// The error path: takes back a half-made count (undo state 1 or 2), closes
// or unlocks the file and throws `engine_error{e}`. A failure inside the
// undo enters again with its own number; the undo state is already clear
// then, so the second entry only closes and throws.
[[noreturn]] void fercm(file_state& fs, int e, ws* w);

// ⎕FHOLD: releases every hold of the task, then holds all of `ties`
// (`count` of them; `passnumbers` null for none) or, while another holder
// has one of them, none, retrying with a growing back-off. Result 0, or
// 40 (tie 0 or not tied), 84 (passnumber differs from the tie's), 68 (host
// failure; nothing held), 120 (interrupted between attempts; nothing held).
int comp_hold(const int32_t* ties, const int32_t* passnumbers, int32_t count, ws* w);
// Releases every ⎕FHOLD hold of the task (the next input line, the end of
// the task).
void comp_release_all(ws* w);

// Whether a recorded holder is a user other than the current one.
bool held_by_other(uint32_t holder, ws* w);
// Whether a hold of this kind lets other users read.
inline bool readers_allowed(uint32_t hold_kind) { return (hold_kind & 0xFFFF) == 1; }
// Holds (the request's hold request nonzero: that hold kind) or releases
// (0) component c (the request's component number, 1 to N). Result 1
// done, 0 refused because another user holds the file or the component.
int fhc(file_state& fs, ws* w);

}  // namespace kova
