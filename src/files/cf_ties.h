// The task's tied component files: a tie number names an open host file for
// one task only. The table, the calls made on it (create and tie, untie,
// blocks and locks of a tie, listings, erase, rename), the task's single
// path-mode file (for the help file and the libraries' shared files) and
// the text of the latest file error.
//
// The table lives in the interpreter's context (`ws_context::component_files`),
// made on first use; "the task" is the interpreter of the workspace given.
// Names are in the internal character set as the APL program gave them;
// host paths are in the display-font encoding.
//
// Results are small integers: 0 success; 1, 3, 4, 6 as stated per call;
// the interpreter's error codes 40, 52 and 68 where a call maps host
// results itself. A call that fails for a reason of its own leaves one of
// its messages ("Too many tied files" ...) for `latest_error_afl`; a host
// failure leaves the host's result word instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/workspace.h"

namespace kova {

namespace cft {
constexpr int max_ties = 50;
constexpr size_t message_size = 512;     // characters of the latest error text
constexpr int32_t max_name = 1000;       // longer names give no host path
constexpr int lock_retries = 49;         // 50 tries of an operation's lock
}  // namespace cft

// One tie of the table. A tie number of 0 marks a free slot.
struct comp_tie_slot {
  std::string path;          // the full host path the file was opened with
  std::string name;          // the name as the APL program gave it
  int32_t tie = 0;
  int32_t passnumber = 0;    // given when the file was tied; 0 for a created file
  int ref = -1;              // the host file reference
  bool remote = false;
  bool exclusive = false;    // opened for this task alone
  bool held = false;         // ⎕FHOLD has locked it
};

// The task's component-file block.
struct component_files_state : layer_state {
  comp_tie_slot slots[cft::max_ties];
  int path_ref = -1;         // the path-mode file
  int last_error = 0;        // the result word of the last host call (errno)
  bool path_remote = false;
  bool message_set = false;  // a message of the tie layer is waiting
  bool any_held = false;     // at least one slot is held
  char message[cft::message_size + 1] = {};        // display-font encoding
  uint8_t translated[cft::message_size + 1] = {};  // internal character set

  ~component_files_state() override;  // closes whatever is still open
};

// --- The task's block and the table ---------------------------------------
// The task's block, made on first use.
component_files_state& get_task_component_files(ws* w);
// The slot index of a tie: 0 to 49; −1 for tie 0 or a tie not in the table.
int find_comp_tie(int32_t tie, const component_files_state& files);
// Whether two open files are one host file.
bool same_host_file(int a, int b);
// Whether the file of `slot` is held (⎕FHOLD) through another tie of the
// task: that hold keeps everyone else out already, and a lock of this tie
// would wait on the task itself.
bool held_through_another_tie(const component_files_state& files, const comp_tie_slot& slot);
// The slot of a tie, or null.
comp_tie_slot* comp_slot(int32_t tie, ws* w);
// The largest tie number in the table plus 1 (1 when nothing is tied).
int32_t comp_get_next_tie(ws* w);

// --- Creating, tying and untying ------------------------------------------
// Creates the file and ties it for this task alone with passnumber 0: 0; 3
// after a message of this layer; else the host primitive's result.
int comp_create(const uint8_t* name, int32_t length, int32_t tie, ws* w);
// Ties an existing file (for this task alone unless `shared`): 0; 68 for a
// used tie number, a full table or no host path (with its message); 52 the
// file is in use elsewhere; 40 no such file; 68 any other host failure; 3
// "Out of memory".
int comp_tie(const uint8_t* name, int32_t length, int32_t tie, bool shared, int32_t passnumber, ws* w);
// Unties (releasing its hold): 0, also for tie 0 or a tie not in the table;
// 68 when the host file cannot be closed (the tie then stays).
int comp_untie(int32_t tie, ws* w);
// Closes every tied file and empties the table (the end of the task).
void comp_untie_all(ws* w);

// --- Blocks and locks of a tie ---------------------------------------------
// 1 for tie 0 or a tie not in the table; otherwise the host read or write of
// length bytes at the byte offset (0 or 3).
int comp_read(int32_t tie, size_t length, int64_t offset, void* buffer, ws* w);
int comp_write(int32_t tie, size_t length, int64_t offset, const void* buffer, ws* w);
// The tie's data on the disk: 1 for tie 0 or an unknown tie, else 0 or 3.
int comp_sync(int32_t tie, ws* w);
// The host file's length in bytes; 0 for tie 0 or an unknown tie.
int64_t comp_physical_size(int32_t tie, ws* w);
// The lock of one operation: 1 for tie 0 or an unknown tie; 6 when the
// passnumber is not the one given at tying; 0 without locking for a tie
// that is exclusive or held; otherwise the host lock with up to 50 tries
// (0, 3 or 4).
int comp_lock(int32_t tie, int32_t passnumber, ws* w);
// 1 for tie 0 or an unknown tie; 0 otherwise (unlocking unless exclusive or
// held).
int comp_unlock(int32_t tie, ws* w);

// --- Listings ------------------------------------------------------------------
// The names of the tied slots in slot order as a rows × width matrix, padded
// with blanks: 4 when rows × width exceeds the capacity (bytes), else 0.
int comp_names(uint32_t& rows, uint32_t& width, uint8_t* buffer, size_t capacity, ws* w);
// The tie numbers in slot order: 4 unless the capacity (bytes) exceeds 4 ×
// the number of ties, else 0 with count set.
int comp_nums(uint32_t& count, int32_t* buffer, size_t capacity, ws* w);
// The component files of a folder (host path; empty: the current folder),
// in the folder's order, without their 4-character extension, in the
// display-font encoding: the files named ".aqf", those typed KVFL and those
// whose first block begins "MDIR". A folder that cannot be opened lists
// nothing. 0.
int comp_lib(const char* path, std::vector<std::string>& names);

// --- Erasing and renaming ----------------------------------------------------
// Erases the file; with a tie number (not 0) the tie must be in the table and
// tied to that very path. Every tie of the task on that path is closed first.
// 0, or 68 (with a message, or the host's result when the host refuses).
int comp_erase(const uint8_t* name, int32_t length, int32_t tie, ws* w);
// Renames a file inside its folder, by name or (tie not 0) the file of a
// tie, which is tied again under the new name. 0, 3 "Out of memory", or 68.
int comp_rename(const uint8_t* old_name, int32_t old_length, const uint8_t* new_name, int32_t new_length,
                int32_t tie, ws* w);

// --- Host paths -------------------------------------------------------------------
// The host path of a component file's name: ".aqf" appended when the name
// holds neither "/" nor ":"; then the workspace path rule (library number,
// folder). Empty when no path can be formed (a name over 1000 characters).
std::string get_pathname_compfile(const uint8_t* name, int32_t length);
// A leading remote-file marker (↑ or ↓ in the display font) is passed over;
// the file is local in every case (false).
bool is_remote_thingy(const char** path);

// --- The path-mode file ----------------------------------------------------------
// One file per task, open only for one operation. Each call clears the
// waiting message, passes over the remote marker and answers the host
// primitive's result.
int create_afl(const char* path, ws* w);
int open_afl_read(const char* path, ws* w);
int open_afl_write(const char* path, ws* w);  // for this task alone
int read_afl(size_t length, int64_t offset, void* buffer, ws* w);
int write_afl(size_t length, int64_t offset, const void* buffer, ws* w);
int sync_afl(ws* w);
int close_afl(ws* w);

// --- The latest error -------------------------------------------------------------
// The waiting message of this layer, or else the host's text for the last
// host result, less one or two trailing line ends, in the internal
// character set, ended by a zero (empty when there is none).
const uint8_t* latest_error_afl(ws* w);

}  // namespace kova
