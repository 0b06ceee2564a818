// Stand-in for the line evaluator: leaves at once.
#include "core/evaluator.h"

namespace kova {

void syntax(int, ws*) {}

}  // namespace kova
