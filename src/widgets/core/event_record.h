// Event records come from the platform layer.
#pragma once

#include "platform/events.h"
