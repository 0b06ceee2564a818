// The process's widget backend (see the header).
#include "wi/controls/qwi_gui_backend.h"

namespace kova {

namespace {
qwi_gui_backend* installed = nullptr;
}

qwi_gui_backend* gui_backend() { return installed; }
void set_gui_backend(qwi_gui_backend* backend) { installed = backend; }

}  // namespace kova
