// The framework's exception: the platform layer's, with its four-character codes.
#pragma once

#include "platform/types.h"

inline constexpr int32_t kNilPointerError = err_NilPointer;
