// How the component-file engine reaches a file: the state of the operation
// in progress (the request, the buffers and the counts), the opening and
// locating of a file, its header and the caller's access mask, the five
// blocks of a new file, and the helpers that read and write single blocks.
//
// An operation lives from `ffind` to `file_close_or_unlock`. Every failure
// goes through the engine's error path `fercm` (cf_recovery.h), which takes
// back a half-made count, closes or unlocks the file and throws to the
// operation's entry point.
//
// Every block number taken from the file is checked when it is used: a
// structure whose magic word is wrong, or that names blocks past the end of
// the host file, gives DATA DAMAGED (80). Locating and reading a file never
// write to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/workspace.h"
#include "files/cf_format.h"

namespace kova {

namespace cf {
// The access modes: a task tie, the help file, or else a library number.
constexpr uint32_t mode_tie = 1000;
constexpr uint32_t mode_help = 999;
}  // namespace cf

// The state of the file operation in progress, one per interpreter
// (`engine_state`). Each operation fills in its request and reads again
// every block it uses; the buffers only keep their contents in between.
struct file_state {
  file_state() = default;
  file_state(const file_state&) = delete;
  file_state& operator=(const file_state&) = delete;

  ws* w = nullptr;

  // A duplicate's destination: the name as the program gave it (internal
  // characters) followed by "~" while the copy is built, and the length
  // of the name without the "~". On failure that file is erased.
  std::string dup_name;
  uint32_t dup_length = 0;
  // The path modes: the help file's host path (mode 999) and the default
  // component file's name (the apl_file setting), which the library's
  // folder is put in front of (any other mode).
  std::string help_path;
  std::string default_file;
  std::string path;                // the host path of the file reached by path

  uint8_t undo = 0;                // see `undo` (cf_recovery.h)
  bool create_if_missing = false;  // a path-mode open may create a missing file
  bool for_update = false;         // a path-mode open is for writing

  cf::user_row* user = nullptr;    // the current user's row in `utab`
  cf::file_entry* entry = nullptr; // the file's entry in `ftab`
  uint32_t ftab_block = 0;         // block now in `ftab`
  uint32_t dir_block = 0;          // record-directory block now in `rec`
  uint32_t cursor = 0;             // component header being read or written, then the next data block
  uint32_t rd_start = 0;           // first block of the record directory
  uint32_t file_remaining = 0;     // file's limit − allocated (the deletes: bytes released)
  uint32_t user_remaining = 0;     // user's limit − allocated
  uint32_t user_files_remaining = 0;
  uint32_t mask = 0;               // the current user's rights on the file
  bool keep_numbers = false;       // deleting component 1 raises the base
  uint32_t source_tie = 0;         // the two ties of a duplicate (0: none)
  uint32_t dest_tie = 0;
  uint8_t* copy_buffer = nullptr;
  uint32_t copy_size = 0;
  uint32_t initial_dir_blocks = 1; // run length of a file being created

  // The request.
  uint32_t file = 1;               // the file asked for (1 for every tied file)
  int32_t component = 0;           // internal number; operations write back what they acted on
  uint32_t req_user = 0;           // whose table is searched in path modes; a new file's owner
  uint32_t passnumber = 0;
  uint32_t required = 0;           // the rights an information read must hold
  int32_t capacity = 0;            // bytes available in the value buffer
  uint32_t hold = 0;               // check holds (reads) or the hold kind to set; 0 none
  uint32_t mode = cf::mode_tie;
  uint8_t* value = nullptr;        // the value image (writes) or the result buffer (reads)
  uint32_t tie = 0;                // the tie in mode 1000
  std::unique_ptr<uint8_t[]> copy_to_free;  // obtained by the operation, freed when it ends

  // The host file's length in blocks when the file was located, raised by
  // every write past it: no block at or beyond it is read.
  uint32_t file_blocks = 0;
  bool open = false;               // the path-mode file is open / the tie is locked

  // The blocks last read, in machine order.
  cf::cf_block mdir{};
  cf::cf_block utab{};
  cf::cf_block ftab{};
  cf::cf_queue fq{};
  cf::cf_block rec{};              // the record-directory block last read
  cf::cf_block comp{};             // the component header or access-matrix block last read
  cf::cf_block rec_copy{};         // a copy of `rec` (`copy_record_directory`)

  cf::record_header& header() { return rec.rd; }
  cf::free_queue& queue() { return fq.q; }
  cf::file_table& table() { return ftab.ft; }
};

// The file state of an interpreter, made on first use, with `w` set.
file_state& engine_state(ws* w);
// The task's user number (the id setting).
uint32_t current_user(ws* w);

// --- Locating a file ----------------------------------------------------------------------
// Stores the request (`fregsv`): the nine values; clears the undo state and
// frees the copy buffer.
void fregsv(file_state& fs, uint32_t file, int32_t component, uint32_t user, uint32_t passnumber,
            uint32_t required, int32_t capacity, uint32_t hold, uint32_t mode, uint8_t* value);
// Stores the request, opens (or locks) the file, reads the master
// directory, free queue and user table, finds the user row and the file.
// True when the file was found: `rd_start` and `entry` are set.
bool ffind(file_state& fs, uint32_t file, int32_t component, uint32_t user, uint32_t passnumber,
           uint32_t required, int32_t capacity, uint32_t hold, uint32_t mode, uint8_t* value);
// The opening step: lock the tie (mode 1000) or open the path, then read
// and check the master directory.
void ffndsb(file_state& fs);
// The user row: in mode 1000 user 1000's, else the request's user's; none
// gives UNAUTHORIZED FILE ACCESS (36).
void ffndus(file_state& fs);
// Reads the header at `rd_start` into `rec` and computes `mask` (reading
// the access-matrix block into `comp` when the rule needs it).
void frdrcd(file_state& fs);
// Ends every operation, successful or not. Never throws.
void file_close_or_unlock(file_state& fs) noexcept;

// --- A new file ---------------------------------------------------------------------------
// The five blocks of a new file through the current mode.
void newqfile(file_state& fs);
// Creates a missing path-mode file and writes the five blocks.
void newsfile(file_state& fs);

// --- Whole structures (read and convert; written in disk order, the buffer kept) ---------
void frdusr(file_state& fs);  // the user table
void frdftb(file_state& fs);  // the user's first file-table block; the user's remaining counts
void frdfqe(file_state& fs);  // both queue blocks
bool ffinfl(file_state& fs);  // the request's file in the user's file table
void fwtrcd(file_state& fs);  // `rec` to `dir_block`
void fwtftb(file_state& fs);  // `ftab` to `ftab_block`
void fwtfqe(file_state& fs);  // the queue to its two blocks
void fwtusr(file_state& fs);  // the user table to its block

// --- Single blocks ------------------------------------------------------------------------
// One block as it lies on disk, at a block number.
void frdrrc(file_state& fs, uint32_t block, cf::cf_block& b);
void fwtrrc(file_state& fs, uint32_t block, const cf::cf_block& b);
// One structure block: converted to machine order after reading; written
// in disk order with the buffer left in machine order.
void read_structure(file_state& fs, uint32_t block, cf::cf_block& b);
void write_structure(file_state& fs, uint32_t block, cf::cf_block& b);
// A component header block into `comp` (its first 14 words converted),
// checked: "COMP", at least two blocks, all of them inside the file.
void read_component_header(file_state& fs, uint32_t block);
// n blocks at a block: read into `buffer`; or written from the `length`
// bytes at `buffer`, the rest of the last block written as zeros.
void fread_data(file_state& fs, uint32_t block, uint32_t n, void* buffer);
void fwrite_data(file_state& fs, uint32_t block, uint32_t n, const void* buffer, uint64_t length);
inline void fclrbf(cf::cf_block& b) { std::memset(b.b, 0, sizeof b.b); }
// count blocks from the duplicate's source tie to its destination tie.
void copy_file_blocks(file_state& fs, uint32_t source, uint32_t count, uint32_t dest);
// Flushes what was written to the disk (FILE I/O ERROR when it cannot).
void fsync_file(file_state& fs);

// --- Host results -------------------------------------------------------------------------
// The engine's error for a host result: 0 for 0, FILE NOT IN SYSTEM (40)
// for 1, FILE OR COMPONENT HELD (52) for 4, FILE I/O ERROR (68) otherwise.
int host_result_error(int result);
// Raises that error through the error path unless the result is 0.
void check_host(file_state& fs, int result);
// DATA DAMAGED through the error path.
[[noreturn]] void damaged(file_state& fs);

}  // namespace kova
