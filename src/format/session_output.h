// The session output path.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

void cdisp(uint8_t ch, ws* w);
void ldprt(const uint8_t* text, int count, ws* w);
const uint8_t* erprt(const uint8_t* text, ws* w);
void sixsp(ws* w);

}  // namespace kova
