// The clipboard's array flavour (see host_clipboard.h): an array goes as its
// workspace object with its text beside it; one comes back from the array
// data, checked as any array a host hands over, or from a table of numbers.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "platform/clipboard.h"
#include "sysfn/host_results.h"
#include "task/apl_task.h"
#include "wi/host/host_clipboard.h"

namespace kova {

namespace {
constexpr int tab_separated = 2;
constexpr int no_array = 28, failed = 68;
}  // namespace

int write_array_to_clipboard(const uint8_t* array, apl_task* task) {
  UScrap::ClearCurrentScrap();
  write_to_clipboard(array, int32_t(rd32(array + 4)), flavour_array);
  char* text = nullptr;
  unsigned int length = 0;
  const int r = task ? task->GetArrayExport(array, tab_separated, &text, &length, nullptr) : failed;
  if (r == 0 && text != nullptr) write_to_clipboard(text, int32_t(length), flavour_text);
  std::free(text);
  return r;
}

int get_array_from_clipboard(array_image& array) {
  array.reset();
  if (UScrap::HasData(flavour_array)) {
    const int32_t size = get_clipboard_data_size(flavour_array);
    if (size <= 0) return failed;
    array_image buffer(static_cast<uint8_t*>(std::malloc(size_t(size) + 2)));
    if (!buffer) return failed;
    if (read_from_clipboard(buffer.get(), size, flavour_array) != 0) return failed;
    // Another program may have put anything under our flavour: what is not a sound
    // array counts as none, and the text beside it is read instead.
    if (host_array_sound(buffer.get(), uint32_t(size), false)) {
      array = std::move(buffer);
      return 0;
    }
  }
  int format = -1, length = 0;
  if (clipboard_has_csv_array(&format, &length) != 1) return no_array;
  const int32_t size = get_clipboard_data_size(flavour_text);
  if (size <= 0) return failed;
  array_image buffer(static_cast<uint8_t*>(std::malloc(size_t(size) + 2)));
  if (!buffer) return failed;
  if (read_from_clipboard(buffer.get(), size, flavour_text) != 0) return failed;
  buffer[size] = buffer[size + 1] = 0;
  char message[conv::message_size] = {};
  return convert_import(reinterpret_cast<const char*>(buffer.get()), uint64_t(size), format, array, message);
}

}  // namespace kova
