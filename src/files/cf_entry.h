// Entry points for tied component files: each performs one whole operation
// on the file of a tie. It fills in the engine's request, sets the recovery
// point (a catch of the engine's failure), locates and locks the file,
// computes the caller's rights and checks the one it needs, maps the
// nominal component number to the internal one, runs the engine operation
// and unlocks the file.
//
// Every entry point returns 4 on success and 0 on failure; on failure the
// status word holds the error code (the interpreter's error numbers: 36
// UNAUTHORIZED FILE ACCESS ... 88, 4 WS FULL, 12 DOMAIN ERROR). On entry
// the status word carries the input named with each call.
#pragma once

#include <cstdint>

#include "core/workspace.h"
#include "files/cf_access.h"
#include "files/cf_recovery.h"

namespace kova {

namespace cfe {
constexpr int ok = 4;
constexpr int failed = 0;
constexpr int32_t tie_mode = 1000;           // the file is reached through a task tie
constexpr int32_t no_limit = 0x7FFFFFFF;     // allocation limit: none
constexpr uint32_t max_dup_name = 510;       // longest name of a duplicate's new file

// Rights the entry points test themselves before granting the rest.
constexpr uint32_t right_read = 0x1;
constexpr uint32_t right_tie = 0x2;
constexpr uint32_t right_append = 0x8;
constexpr uint32_t right_replace = 0x10;
constexpr uint32_t right_drop = 0x20;
constexpr uint32_t right_info = 0x200;
constexpr uint32_t right_resize = 0x400;
constexpr uint32_t right_read_matrix = 0x1000;
constexpr uint32_t right_set_matrix = 0x2000;
constexpr uint32_t right_duplicate = 0x4000;

// Required-rights words of the information reads.
constexpr uint32_t rights_file_info = 0x10002;       // ⎕FSIZE, ⎕FRDFI
constexpr uint32_t rights_component_info = 0x20002;  // ⎕FRDCI
}  // namespace cfe

// Reads component `*status` into `buffer` (at most `capacity` bytes): the
// stored image as it was written.
int sup_fread(int32_t tie, int32_t* status, int32_t passnumber, uint8_t* buffer, int32_t capacity,
              int32_t mode, ws* w);
// Writes the image of `length` bytes: component 0 appends (then `*tie`
// receives B + N, the last nominal number before the append), a positive
// number replaces, a negative −p inserts before component p.
int sup_fwrite(int32_t* tie, int32_t* status, int32_t passnumber, const uint8_t* image, uint32_t length,
               int32_t mode, ws* w);
// Drops `*status` components: n > 0 the first n, n < 0 the last −n, 0 none
// (at once, without touching the file).
int sup_fdrop(int32_t tie, int32_t* status, int32_t passnumber, int32_t mode, ws* w);
// Deletes component `*status`; the later ones are renumbered down.
int sup_fdelete(int32_t tie, int32_t* status, int32_t passnumber, int32_t mode, ws* w);
// Sets the allocation limit to `*status` bytes (cfe::no_limit: none).
int sup_fresize(int32_t tie, int32_t* status, int32_t passnumber, int32_t mode, ws* w);
// Sets the access matrix from an integer-matrix image (3 columns).
int sup_fstac(int32_t tie, int32_t* status, int32_t passnumber, uint8_t* image, int32_t mode, ws* w);
// Reads the access matrix as an integer-matrix image into `buffer`; a file
// without a matrix block gives the image of a 0-by-3 matrix.
int sup_frdac(int32_t tie, int32_t* status, int32_t passnumber, uint8_t* buffer, int32_t capacity,
              int32_t mode, ws* w);
// File information: 16 words into `buffer` (`*rights` the required rights
// on entry).
int sup_frdfi(int32_t tie, int32_t* status, int32_t passnumber, uint32_t* rights, uint8_t* buffer,
              int32_t capacity, int32_t mode, ws* w);
// Component size of component `*status`: 2 words (image length, data bytes
// reserved).
int sup_fcsize(int32_t tie, int32_t* status, int32_t passnumber, uint32_t* rights, uint8_t* buffer,
               int32_t capacity, int32_t mode, ws* w);
// Component information of component `*status`: 9 words.
int sup_frdci(int32_t tie, int32_t* status, int32_t passnumber, uint32_t* rights, uint8_t* buffer,
              int32_t capacity, int32_t mode, ws* w);
// Ties the file `name` (`*status` characters, internal set) as `tie`,
// exclusively or shared. A failure leaves no tie.
int sup_ftie(int32_t tie, int32_t* status, const uint8_t* name, int32_t passnumber, bool shared,
             int32_t mode, ws* w);
// Creates the component file `name` (`*status` characters), ties it as
// `tie` and adds its one file.
int sup_fcreate(int32_t tie, int32_t* status, const uint8_t* name, int32_t mode, ws* w);
// Copies the file of `tie` into a new, compacted component file `name`
// (`*status` characters), through the copy buffer of `size` bytes.
int sup_fdup(int32_t tie, int32_t* status, int32_t passnumber, const uint8_t* name, uint8_t* buffer,
             uint32_t size, int32_t mode, ws* w);

// Runs an operation with its recovery point: an engine failure has already
// unlocked the file and brings its code to the status word (result 0);
// any other exception closes the file and goes on. Result 4 when the
// operation ran through.
template <typename Op>
int guarded(file_state& fs, int32_t* status, Op op) {
  try {
    op();
  } catch (const engine_error& e) {
    *status = e.code;
    return cfe::failed;
  } catch (...) {
    file_close_or_unlock(fs);
    throw;
  }
  return cfe::ok;
}

// The read-only locating step (the free queue is not read): stores the
// request, opens or locks the file, finds the file in the user's table.
// 4 found, 0 not found; failures go through the engine's error path.
int ffindx(file_state& fs, uint32_t file, int32_t component, uint32_t user, int32_t passnumber, uint32_t rights,
           int32_t capacity, uint32_t hold, int32_t mode, uint8_t* buffer);
// Adds the request's file to the current user's file table with an empty
// record directory of the initial run (`initial_dir_blocks`); `fcrt` sets
// that run to 1 first. The new header is left in the record buffer.
void fcrt_dup(file_state& fs, ws* w);
void fcrt(file_state& fs, ws* w);

}  // namespace kova
