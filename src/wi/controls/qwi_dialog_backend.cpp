// The process's backend of timers, dialogs and the printer (see the header).
#include "wi/controls/qwi_dialog_backend.h"

#include "task/window_objects.h"

namespace kova {

namespace {

qwi_dialog_backend* installed = nullptr;

// The tasks see the printer through the backend.
class backend_printer final : public task_printer {
 public:
  bool busy() override { return installed && installed->printer_busy(); }
  void end_job() override {
    if (!installed) return;
    installed->end_doc();
    installed->unlock_printer();
  }
};

}  // namespace

qwi_dialog_backend* dialog_backend() { return installed; }

void set_dialog_backend(qwi_dialog_backend* backend) {
  static backend_printer printer;
  installed = backend;
  set_printer_of_tasks(backend ? &printer : nullptr);
}

}  // namespace kova
