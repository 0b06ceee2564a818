// Entry points of the file primitives ⍇ ⍈ ⍐ ⍗. They name no tie: the
// access mode is the primitive's logical unit (999 the help file, any other
// number but 1000 the default component file of that workspace library,
// opened for the one operation), a file is named by its number and its
// owner's user number, and each file is guarded by its lock passnumber as
// well as by the access rights, which the engine operations test
// themselves. Logical unit 1000 is the reserved host channel: the component
// read and write go to it (the context's host channel), every other entry point refuses
// it with LOGICAL UNIT NOT FOUND (88).
//
// As with the entry points of tied files (cf_entry.h) every call returns 4
// on success and 0 on failure with the error code in the status word, which
// carries the input named with each call. Several calls answer in the word
// they get as the file number: 1 done, 0 refused because of another user's
// hold, or a previous value. Component numbers are internal: the base is
// not applied.
#pragma once

#include <cstdint>

#include "core/workspace.h"

namespace kova {

namespace cfp {
constexpr int32_t host_channel_unit = 1000;  // logical unit of the host channel
constexpr int32_t help_unit = 999;           // logical unit of the help file
constexpr int32_t replace_flag = 64;         // renumbering onto an existing file deletes it first
}  // namespace cfp

// Logical unit 1000 is the host channel of the workspace's context
// (`ws_context::channel`, core/host_links.h): the file number is the
// channel's component (service 1 to 21), the status word carries the
// request code in and the error code out, and the user and lock words are
// the request's two further words. The value read is an array image in
// `buffer`, which the caller checks as the workspace loader checks an array.

// Reads component `*status` (0: the last) of file `file` of `user` into
// `buffer`: the value's image, checked and in this machine's order.
int sup_fread_prim(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
                   int32_t capacity, ws* w);
// Writes the image as component `*status`: 0 appends, a positive number
// replaces, −p inserts before component p. A missing file is created first,
// with `lock` as its lock passnumber (only for the current user's own files).
int sup_fwrite_prim(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, const uint8_t* image,
                    uint32_t length, ws* w);
// The access matrix as an integer-matrix image (the stored one, or two
// columns built from the file's access codes).
int sup_frdac_prim(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
                   int32_t capacity, ws* w);
// Sets the access matrix from an integer-matrix image (whole blocks, at
// least one), creating a missing file as the write does.
int sup_fwtac(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* image,
              uint32_t length, ws* w);
// Deletes component `*status` (0: the last) / the whole file; `*file`
// receives 1, or 0 when a hold prevented it.
int sup_fcdel(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, ws* w);
int sup_ffdel(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, ws* w);
// Holds (kind 1: others may read; 2: the holder alone) or releases (0)
// component `*status` / the whole file; `*file` receives 1, or 0 when
// another user's hold prevented it. A negative file number is taken as
// positive.
int sup_fchld(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t kind, ws* w);
int sup_ffhld(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t kind, ws* w);
// File information (12 words) / information on component `*status` (9
// words, 0: the last), with the rights the caller requires and, when
// `hold` is not 0, a check of other users' holds.
int sup_frfi(int32_t file, int32_t* status, int32_t user, int32_t lock, uint32_t rights, int32_t unit,
             uint8_t* buffer, int32_t capacity, uint32_t hold, ws* w);
int sup_frci(int32_t file, int32_t* status, int32_t user, int32_t lock, uint32_t rights, int32_t unit,
             uint8_t* buffer, int32_t capacity, uint32_t hold, ws* w);
// Sets the allocation limit `*status` of file `*file` (created when
// missing), or with file 0 the limit the current user's new files receive;
// `*file` receives the previous limit.
int sup_fsqta(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, ws* w);
// The current user's file numbers in table order as words into `buffer`;
// `*count` receives how many.
int sup_flist(int32_t* count, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
              int32_t capacity, ws* w);
// User information, 8 words: user, allocation limit, bytes allocated,
// limit on the number of files, files, limit for new files, then the free
// bytes of the shared file and its largest free extent in bytes.
int sup_frui(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
             int32_t capacity, ws* w);
// Gives file `*file` the number `number` and the lock passnumber
// `new_lock` (FILE IN EXISTENCE when another file has that number);
// `sup_frep` first deletes an existing file `number` (its lock passnumber
// is `new_lock`) and keeps the file's own lock. `*file` receives 1, or 0
// when a hold prevented it.
int sup_fren(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t number,
             int32_t user2, int32_t new_lock, ws* w);
int sup_frep(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t number,
             int32_t user2, int32_t new_lock, ws* w);

}  // namespace kova
