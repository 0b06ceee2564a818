// The host channel, logical unit 1000 (core/host_links.h), as the
// interpreter's own: the dispatch of a request by its component to the
// host device, and the components the channel serves itself.
//
//   1  miscellaneous host calls: write 23 sets the user number; the rest
//      are the host devices' (session/host_devices.h)
//   3  serial port and terminal, 8 function keys, 19 host memory: the host
//      devices
//   2  menus, 4 clipboard, 5 host windows, 18 resources: the windowing
//      side's devices (24 while it is not in place)
//   6  text translation through the channel's 1792-byte text buffer
//   7  the text of a host error number (read 25)
//   13 graphics, 16 file chooser: every request answers 24
//   15 window-object events, 21 window-object properties: the task's
//      window objects (qwi_get_property, qwi_set_property)
//   20 auxiliary-processor devices (processors/processors.h)
//   any other component: NONCE ERROR
//
// A device's refusal is an error code left in the request's code word
// (the front end raises it); the channel's own checks (an unknown
// component, the request codes of 6, 7 and 21, the argument checks, WS FULL
// of 6 and 7) raise their error at once. Devices that come later answer 24
// (NONCE ERROR).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/host_links.h"
#include "core/workspace.h"
#include "session/host_devices.h"

namespace kova {

namespace h1000 {
constexpr uint32_t text_buffer_size = 1792;
constexpr uint32_t property_max = 105;  // characters of a window-object property name
constexpr uint32_t name_max = 315;      // of an object name and of a path
constexpr uint32_t scratch_max = 120;   // booleans `check_intvec` converts
}  // namespace h1000

class task_host_channel : public host_channel {
 public:
  task_host_channel();
  // A task that ends closes the serial device (for every task).
  ~task_host_channel() override;
  int rd1000(int32_t component, int32_t& code, int32_t a, int32_t b, uint8_t* result, uint32_t space,
             ws* w) override;
  int wr1000(int32_t component, int32_t& code, int32_t a, int32_t b, const uint8_t* value, uint32_t length,
             ws* w) override;
  // The workspace was cleared or replaced: the processor reference names a
  // symbol of the workspace that has gone.
  // The serial device is closed too, the dialog's definition forgotten and
  // the program's menus removed.
  void workspace_replaced() override;
  // What the task's host devices keep (memory blocks, the folder listed …).
  host_device_state& devices() { return devices_; }

  // The text buffer (the serial device and the window titles use it too).
  uint8_t* text_buffer() { return text_; }
  uint32_t text_length() const { return text_length_; }
  // The window-object request texts (internal characters).
  const std::string& property_name() const { return property_; }
  const std::string& object_name() const { return object_; }
  const std::string& object_path() const { return path_; }
  // The symbol entry of the variable last written to a processor device,
  // 0 when none.
  uint32_t ap_reference() const { return ap_reference_; }

  // The integer argument of a device: a boolean or integer array whose axes
  // but the last have length 1, of `count` elements (any number when
  // `count` is negative; a scalar when `count` is at most 1). Booleans
  // (at most 120) are converted into the channel's scratch vector. Answers
  // the number of elements with `*ints` at the first; raises DOMAIN ERROR
  // or LENGTH ERROR.
  uint32_t check_intvec(int32_t count, const uint8_t* value, const int32_t** ints, ws* w);

 private:
  uint8_t text_[h1000::text_buffer_size] = {};
  uint32_t text_length_ = 0;
  std::string property_, object_, path_;
  uint32_t ap_reference_ = 0;
  std::vector<int32_t> scratch_;
  host_device_state devices_;

  int read_text(int32_t code, uint8_t* result, uint32_t space, ws* w);
  int write_text(int32_t code, const uint8_t* value, ws* w);
  int read_error_text(int32_t code, int32_t number, uint8_t* result, uint32_t space, ws* w);
  int read_properties(int32_t code, uint8_t* result, uint32_t space, ws* w);
  int write_properties(int32_t code, const uint8_t* value, ws* w);
  void note_ap_variable(const uint8_t* value, ws* w);
  int32_t ap_extra(ws* w) const;
};

// Puts the channel in place for the interpreter of `w`, unless another one
// was put there first (a test's).
void install_host_channel(ws* w);

// A character array image of `value` as text: type 11 (else DOMAIN ERROR),
// every axis but the last of length 1 (else DOMAIN ERROR); a scalar is one
// character. Answers the number of characters, `*text` at the first.
uint32_t check_chrvec(int32_t count, const uint8_t* value, const uint8_t** text, ws* w);
// The header of a character vector of `n` characters at `result`; its
// total length.
uint32_t return_cv(uint32_t n, uint8_t* result);


}  // namespace kova
