// The host devices of logical unit 1000 that need no windows: the serial
// line or terminal (component 3), the plain requests of the miscellaneous
// calls (component 1), the function-key texts (component 8) and host memory
// blocks (component 19). The devices that draw, show windows or run dialogs
// (component 1's cursor, mouse, print-dialog, drawing and dialog requests;
// components 2, 4, 5 and 18) are the windowing side's: it puts its table in
// place when it loads (`set_windowing_devices`), and until then they answer
// 24 (NONCE ERROR).
//
// Every device answers 0 or the code of the error the front end raises:
// 4 WS FULL (space), 12 DOMAIN ERROR (a wrong value), 16 RANK ERROR, 20
// LENGTH ERROR, 24 NONCE ERROR (an unknown request), 68 FILE I/O ERROR (the
// device failed), 88 LOGICAL UNIT NOT FOUND.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/workspace.h"
#include "objects/objects.h"

namespace kova {


// --- Serial line --------------------------------------------------------------------------

// One device for the whole program: every task shares its name, its open
// descriptor and the input parameters. `buffer` is the channel's text
// buffer, which collects APL text on its way out.
int r1000_arbio(int32_t code, uint8_t* buffer, uint32_t buffer_length, uint8_t* result, uint32_t space, ws* w);
int w1000_arbio(int32_t code, uint8_t* buffer, uint32_t buffer_length, const uint8_t* value, ws* w);
// Opens `path` (display encoding) as the serial device, raw, without
// blocking; the descriptor, or −1 (nothing left open).
int mac_open_terminal(const char* path);
// Gives an open device back its settings as they were and closes it (a task
// ended or cleared its workspace).
void mac_close_serial_ports();

// --- Function keys --------------------------------------------------------------------------

// The texts of keys 1 to 30, each followed by a byte 0, in one character
// vector; a write gives the 30 texts in the same form.
int r1000_funckeys(uint8_t* result, uint32_t space, ws* w);
int w1000_funckeys(const uint8_t* value, ws* w);

// --- The state a task's devices keep ---------------------------------------------------------

// Host memory of one task: every handle and pointer block is a small number
// issued here; a number never issued, or released, is refused, and every
// read or write stays inside its block.
struct host_memory_blocks {
  struct block {
    std::vector<uint8_t> bytes;
    bool handle = false;
    bool locked = false;
  };
  std::unordered_map<int32_t, block> blocks;
  int32_t next_id = 1;
  // The block numbered `id` of the kind asked for; null when there is none.
  block* find(int32_t id, bool handle);
};

struct host_device_state {
  host_memory_blocks memory;
  // The window number whose port drawing and the mouse use: 1 at start.
  int32_t current_port = 1;
  // The last choice from the program's menus 10 to 99: menu id, item, and
  // both in one number (the menu in the high 16 bits); 0 when none.
  int32_t menu_choice_id = 0, menu_choice_item = 0, menu_choice = 0;
  // Bit n hides menu n (0 to 9) of the program's own menu bar.
  uint32_t hidden_menu_mask = 0;
  // The bounds of the matrix-defined dialog (top, left, bottom, right) and
  // the symbol entry of the variable that defines it (0: none).
  int16_t dialog_rect[4] = {100, 100, 400, 400};
  uint32_t dialog_definition = 0;
  // What the windowing side keeps for the task (its menus …) and for its
  // drawing.
  std::shared_ptr<void> windowing;
  std::shared_ptr<void> quickdraw;
  // The folder whose files component 1 lists: the program's text with ":A"
  // (or "A" after a final ":") appended, internal characters.
  std::vector<uint8_t> folder_path;
  int32_t last_print_answer = 0;
  bool cursor_set = false;
  // The channel's text buffer and the length of the text in it (a new host
  // window's title); null in a state of no channel.
  const uint8_t* channel_text = nullptr;
  const uint32_t* channel_text_length = nullptr;
  // The drawing ports given to APL: number k names port_ids[k - 1].
  std::vector<const void*> port_ids;
};

// The device state of the task of `w`; null when its channel keeps none.
host_device_state* host_devices_of(ws* w);
// The device state of the oldest task that lives (the session's first).
host_device_state* first_host_devices();
// A choice from the program's menus 10 to 99, kept for the menu device's
// read 100 (the menu handling of either front end calls this).
void store_host_menu_choice(host_device_state& state, int32_t menu, int32_t item);

// --- Miscellaneous host calls ------------------------------------------------------------------

int r1000_misc(host_device_state& state, int32_t code, int32_t a, int32_t b, uint8_t* result, uint32_t space,
               ws* w);
int w1000_misc(host_device_state& state, int32_t code, int32_t a, int32_t b, const uint8_t* value, ws* w);

// --- Host memory ------------------------------------------------------------------------------

int r1000_memory(host_memory_blocks& memory, int32_t code, int32_t a, int32_t b, uint8_t* result, uint32_t space);
int w1000_memory(host_memory_blocks& memory, int32_t code, int32_t a, int32_t b, const uint8_t* value);

// --- The windowing side's devices -----------------------------------------------------------

// Requests the windowing side serves: component 1's requests that draw, show
// or ask (read 2, 3, 35; write 1, 5, 6, 7, 8, 25, 26, 35) and components 2,
// 4, 5 and 18 whole. Each answers as a device does; the state is the task's.
struct windowing_devices {
  int (*read)(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b, uint8_t* result,
              uint32_t space, ws* w) = nullptr;
  int (*write)(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b,
               const uint8_t* value, ws* w) = nullptr;
  // Sets whether the right arrow at the end of the session's last line
  // extends it (component 1, write 36 with 1).
  void (*right_arrow_extends_session)(bool on) = nullptr;
  // The task's workspace was cleared or replaced, or the task ends: its menus
  // go and the application's menu bar comes back.
  void (*workspace_replaced)(host_device_state& state) = nullptr;
};
void set_windowing_devices(const windowing_devices* devices);
// What puts the windowing side in place when a request first needs it (kova
// loads its windows' module); true when it did.
using windowing_loader = bool (*)();
void set_windowing_loader(windowing_loader loader);
// A request of the windowing side's: 24 while it is not in place.
int r1000_windowing(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b,
                    uint8_t* result, uint32_t space, ws* w);
int w1000_windowing(host_device_state& state, int32_t component, int32_t code, int32_t a, int32_t b,
                    const uint8_t* value, ws* w);
const windowing_devices* windowing_devices_in_place();

// Program-wide option set by component 1 (write 36 with 0); 0 at start.
extern int32_t gReproduceQuadMountBug;

// The documents the program was asked to open when it started (full paths,
// display encoding) and whether it was asked to print them: what component
// 1 reads with 29 and 30. A front end fills them in.
std::vector<std::string>& launch_documents();
extern bool gPrintAction;

}  // namespace kova
