// Stand-in for the error handler: the error is dropped and the session
// goes back to the prompt.
#include "core/error_handler.h"
#include "core/errors.h"

namespace kova {

int report_error(const apl_error&, ws*) { return 18; }

void interrupt_error(ws* w) {
  w->et_major = 1;
  w->et_minor = 1;
  w->err_code = err::interrupt;
  throw apl_error{err::interrupt};
}

}  // namespace kova
