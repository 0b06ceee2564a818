// Auxiliary processors (include/kova_processor.h) and the shared variables
// served with them.
//
// Each interpreter keeps a table of the processors it has loaded: up to 200
// entries, each the device number (1 to 99, the host channel's component
// 20) or the handle of a shared variable (100 and above), with its library,
// its entry point and its 256-byte work area; with them the last error (an
// error word, -1 when the text is in the 80-byte message). Processor 800 is
// served here and shares its variables between all interpreters of the
// program: one common list of named values, each kept as a copy of the
// value's array image whose object references are null (they would mean
// nothing to another workspace, or after this one is cleared).
//
// Every operation answers 0 or an interpreter error code, which the caller
// raises.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "kova_processor.h"

namespace kova {

struct LibraryHandle;

namespace aps {
constexpr int table_size = 200;
constexpr uint32_t first_handle = 100;
constexpr uint32_t common_processor = 800;
constexpr int message_size = 80;
constexpr uint32_t max_device_name = 512;   // characters of a device's library name
constexpr uint32_t max_library_name = 511;  // of the name a processor-3 variable is given
}  // namespace aps

struct apstruct {
  uint32_t number = 0;  // 0: the entry is free
  char* name = nullptr;
  kova_processor_fn entry = nullptr;
  LibraryHandle* library = nullptr;
  uint8_t* state = nullptr;  // KOVA_PROCESSOR_STATE_SIZE bytes
};

struct ap_table {
  apstruct entries[aps::table_size];
  int32_t error = 0;  // 0 none, -1 the text in `message`, else a host error number
  char message[aps::message_size] = {};
  uint32_t next_handle = aps::first_handle;
};

// The table of the interpreter of `w`, made on first use.
ap_table& get_task_aps(ws* w);
// The index of the entry holding `number` (non-zero), or -1.
int find_ap(uint32_t number, const ap_table& table);
// Closes every processor of the interpreter (operation 2 to each that has
// an entry point) and frees its entries; the common list stays. Run when
// the workspace is cleared and when the interpreter ends.
void unload_all_aps(ws* w);

// Fills `entry` for the library `name`: 0, 44 (no entry point "processor"),
// 88 (no such library) or 68 (no memory).
int load_ap(const char* name, apstruct& entry, ap_table& table);
// Frees the name, the work area and the library, and clears the entry.
void free_ap(apstruct& entry);

// The host channel's component 20. A write: 1 opens device `number` on the
// library named by the character vector `value`, 2 closes it, 3 writes
// `value` to it. A read into `result` (at most `capacity` bytes): 1 and 2
// the last error's text, 3 a value from the device (its processor given
// `extra`), 4 the open devices' numbers, 5 their names as a matrix.
int w1000_ap(int32_t operation, int32_t number, int32_t ignored, const uint8_t* value, ws* w);
int r1000_ap(int32_t operation, int32_t number, int32_t ignored, uint8_t* result, uint32_t capacity, int32_t extra,
             ws* w);

// Shared variables. An offer answers the degree of coupling (2 shared, 0
// not) and the share's handle; retraction answers 2.
int svar_offer(uint32_t processor, uint32_t* handle, const char* name, ws* w);
int svar_specified(uint32_t processor, uint32_t handle, const uint8_t* value, uint32_t length, ws* w);
// The value's image into `result` (at most `capacity` bytes); `*length`
// gets its length.
int svar_referenced(uint32_t processor, uint32_t handle, uint8_t* result, uint32_t capacity, uint32_t* length,
                    ws* w);
int svar_retract(uint32_t processor, uint32_t handle, ws* w);

// Processor 800's halves, on the common list.
int common_svar_offer(uint32_t* handle, const char* name);
int common_svar_specified(uint32_t handle, const uint8_t* value, uint32_t length);
int common_svar_referenced(uint32_t handle, uint8_t* result, uint32_t capacity, uint32_t* length);
int common_svar_retract(uint32_t handle);
// The variables on the common list (for tests).
uint32_t common_svar_count();

// Puts this layer behind the supervisor's shared-variable entries.
void install_processor_service();

}  // namespace kova
