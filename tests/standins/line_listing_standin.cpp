// Stand-in for the line lister: a listed line shows as an empty line.
#include "format/line_listing.h"
#include "format/session_output.h"

namespace kova {

void ldis(uint32_t, ws* w) { cdisp(13, w); }

}  // namespace kova
