// Supervisor entry points: session input and output.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

// Writes one character to the task's output (polls for attention first).
void sup_snd1c(uint8_t c, ws* w);
// Writes `length` characters of internal-charset text (polls first).
void sup_lnout(uint32_t length, const uint8_t* text, ws* w);
// Switches attention on (non-zero) or off; returns the task's answer.
int sup_attn(int16_t on, ws* w);

}  // namespace kova
