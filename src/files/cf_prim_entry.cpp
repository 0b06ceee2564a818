// The entry points of the file primitives.
#include "files/cf_prim_entry.h"

#include <cstring>

#include "files/cf_access.h"
#include "files/cf_components.h"
#include "files/cf_entry.h"
#include "core/host_links.h"
#include "files/cf_errors.h"
#include "files/cf_file_info.h"
#include "files/cf_recovery.h"

namespace kova {


namespace {

// The first steps of every entry point: no tie, no duplicate, the logical
// unit as the access mode and the open flags.
file_state& begin(int32_t unit, bool create, bool update, ws* w) {
  // The state belongs to the workspace and is used again by later calls, so what an earlier
  // operation left in these fields is reset before the file is looked for.
  file_state& fs = engine_state(w);
  fs.source_tie = fs.dest_tie = 0;
  fs.tie = 0;
  fs.mode = static_cast<uint32_t>(unit);
  fs.create_if_missing = create;
  fs.for_update = update;
  fs.keep_numbers = false;
  return fs;
}

// The host channel has only the component read and write.
bool refuse_channel(int32_t unit, int32_t* status) {
  // The callers that use this test leave with a failure before they reach `begin`, so the refusal
  // does not touch the engine state.
  if (unit != cfp::host_channel_unit) return false;
  *status = cferr::unit_not_found;
  return true;
}

uint32_t u32(int32_t v) { return static_cast<uint32_t>(v); }

// Locates file `file` of `user` (`ffind` for the operations that change the
// file, `ffindx` for the rest), reads its header and the caller's mask and
// checks the lock passnumber; FILE NOT IN SYSTEM when it is missing.
void open_file(file_state& fs, bool update, int32_t file, int32_t component, int32_t user, int32_t lock,
               uint32_t rights, int32_t capacity, uint32_t hold, uint8_t* value, ws* w) {
  // Both searches take the same request but report differently: `ffind` gives a truth value,
  // `ffindx` a code compared with ok. The unit that `begin` stored as the mode is passed on here.
  const bool found =
      update ? ffind(fs, u32(file), component, u32(user), u32(lock), rights, capacity, hold, fs.mode, value)
             : ffindx(fs, u32(file), component, u32(user), lock, rights, capacity, hold, int32_t(fs.mode), value) ==
                   cfe::ok;
  if (!found) fercm(fs, cferr::not_in_system, w);
  // The header has to be read before `fcklk`, which checks the lock passnumber against it.
  frdrcd(fs);
  fcklk(fs, w);
}

// As `open_file` for the operations that create a missing file: it is
// created for `user` with `lock` as its lock passnumber (UNAUTHORIZED FILE
// ACCESS unless `user` is the current user).
void open_or_create(file_state& fs, int32_t file, int32_t component, int32_t user, int32_t lock, int32_t capacity,
                    uint8_t* value, ws* w) {
  // An existing file is treated as in `open_file`, with its lock passnumber checked. A missing one
  // falls through to creation instead of raising an error.
  if (ffind(fs, u32(file), component, u32(user), u32(lock), 0, capacity, 0, fs.mode, value)) {
    frdrcd(fs);
    fcklk(fs, w);
    return;
  }
  // The new file takes `lock` as its own passnumber, so there is no `fcklk` here. The component
  // number is stored last, so the caller's operation starts from the number it asked for whatever
  // the creation did with that field.
  fcrt(fs, w);
  frdrcd(fs);
  fs.component = component;
}

// Opens the file and reads the user's first file-table block, as `ffind`
// does without the search for a file.
void fldftb(file_state& fs, int32_t file, int32_t user, int32_t lock, int32_t capacity, uint8_t* value) {
  // Component, rights and hold are 0 because no single file is being addressed. The steps after it
  // depend on each other: the user has to be found before his file table can be read.
  fregsv(fs, u32(file), 0, u32(user), u32(lock), 0, capacity, 0, fs.mode, value);
  ffndsb(fs);
  frdfqe(fs);
  frdusr(fs);
  ffndus(fs);
  frdftb(fs);
}

// A hold on the whole file counts when another holder has it, but component holds count whoever
// placed them, since no holder is compared for those.
bool held_elsewhere(const cf::record_header& h, ws* w) {
  return held_by_other(h.holder, w) || h.held_components != 0;
}

// Finds file `file` again in the user's table and reads its header for a
// renumbering: its lock passnumber must be `lock` and the mask must hold
// the right 0x400.
void find_to_renumber(file_state& fs, int32_t file, int32_t lock, ws* w) {
  // The callers have already opened the component file with `ffind`, possibly for a different
  // number. The search keys are therefore set afresh and the user's table is read again before
  // `ffinfl` looks the file up.
  fs.file = u32(file);
  fs.passnumber = u32(lock);
  frdftb(fs);
  if (!ffinfl(fs)) fercm(fs, cferr::not_in_system, w);
  frdrcd(fs);
  fcklk(fs, w);
  // The mask belongs to the caller and this file, so it can be tested only after `frdrcd` has read
  // it.
  if (!(fs.mask & cf::acc::resize)) fercm(fs, cferr::unauthorized, w);
}

// The file found by `find_to_renumber` becomes file `number` (its header
// says so too), with a new lock passnumber unless `keep_lock`.
void renumber(file_state& fs, int32_t number, bool keep_lock, int32_t new_lock) {
  // The number is kept twice, in the user's table entry and in the file's own header, and the two
  // must agree. Both are written before the sync, so a successful return covers the whole change.
  fs.entry->file = u32(number);
  fwtftb(fs);
  cf::record_header& h = fs.header();
  h.file = u32(number);
  if (!keep_lock) h.passnumber = u32(new_lock);
  fs.dir_block = fs.rd_start;
  fwtrcd(fs);
  fsync_file(fs);
}

}  // namespace

// --- Components ---------------------------------------------------------------------------

int sup_fread_prim(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
                   int32_t capacity, ws* w) {
  // The host channel is served before `begin`, so the engine state is not set up for it. The
  // channel receives *status by itself, with the component number still in it.
  if (unit == cfp::host_channel_unit)
    return context_of(w).channel->rd1000(file, *status, user, lock, buffer, static_cast<uint32_t>(capacity), w);
  file_state& fs = begin(unit, false, false, w);
  // *status brings the component number in and takes the result out, so the number is copied
  // before `guarded` is given the same pointer.
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    open_file(fs, false, file, c, user, lock, 0, capacity, 0, buffer, w);
    frdc(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_fwrite_prim(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, const uint8_t* image,
                    uint32_t length, ws* w) {
  if (unit == cfp::host_channel_unit)
    return context_of(w).channel->wr1000(file, *status, user, lock, image, length, w);
  file_state& fs = begin(unit, true, true, w);
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    // The image goes through the parameter that carries the receiving buffer in a read, which is
    // why its const is cast away, and its length takes the place of the capacity.
    open_or_create(fs, file, c, user, lock, static_cast<int32_t>(length), const_cast<uint8_t*>(image), w);
    fwrc(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_fcdel(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  file_state& fs = begin(unit, false, true, w);
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    // *file is read here as the file number and then replaced by the result of `fcdl`, so the
    // caller loses the number it passed.
    open_file(fs, true, *file, c, user, lock, 0, 0, 0, nullptr, w);
    fs.keep_numbers = false;
    *file = fcdl(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_fchld(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t kind, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  // A negative file number names the same file as its positive value: -7 and 7 both hold in file
  // 7. The sign is dropped here and plays no further part.
  const int32_t f = *file < 0 ? -*file : *file;
  file_state& fs = begin(unit, false, true, w);
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    // The hold kind travels in the `hold` argument. The file is located with `ffindx` although the
    // state is marked for update.
    open_file(fs, false, f, c, user, lock, 0, 0, u32(kind), nullptr, w);
    fs.component = c;
    *file = fhc(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_frci(int32_t file, int32_t* status, int32_t user, int32_t lock, uint32_t rights, int32_t unit,
             uint8_t* buffer, int32_t capacity, uint32_t hold, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  file_state& fs = begin(unit, false, false, w);
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    // Unlike the plain component read, the caller's own rights and hold values are passed to the
    // search here.
    open_file(fs, false, file, c, user, lock, rights, capacity, hold, buffer, w);
    fs.component = c;
    frdci(fs, w);
    file_close_or_unlock(fs);
  });
}

// --- The whole file -------------------------------------------------------------------

int sup_frdac_prim(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
                   int32_t capacity, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  file_state& fs = begin(unit, false, false, w);
  return guarded(fs, status, [&] {
    open_file(fs, false, file, 0, user, lock, 0, capacity, 0, buffer, w);
    frda(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_fwtac(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* image,
              uint32_t length, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  file_state& fs = begin(unit, true, true, w);
  return guarded(fs, status, [&] {
    // Component 0 is passed because the operation concerns the file as a whole. A missing file is
    // created first, so writing to an unused number succeeds for the current user.
    open_or_create(fs, file, 0, user, lock, static_cast<int32_t>(length), image, w);
    fwra(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_ffdel(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  file_state& fs = begin(unit, false, true, w);
  return guarded(fs, status, [&] {
    open_file(fs, true, *file, 0, user, lock, 0, 0, 0, nullptr, w);
    *file = fdelf(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_ffhld(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t kind, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  const int32_t f = *file < 0 ? -*file : *file;
  file_state& fs = begin(unit, false, true, w);
  return guarded(fs, status, [&] {
    open_file(fs, false, f, 0, user, lock, 0, 0, u32(kind), nullptr, w);
    *file = fhf(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_frfi(int32_t file, int32_t* status, int32_t user, int32_t lock, uint32_t rights, int32_t unit,
             uint8_t* buffer, int32_t capacity, uint32_t hold, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  file_state& fs = begin(unit, false, false, w);
  return guarded(fs, status, [&] {
    open_file(fs, false, file, 0, user, lock, rights, capacity, hold, buffer, w);
    frdfi(fs, w);
    file_close_or_unlock(fs);
  });
}

int sup_fsqta(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  // *status carries the new limit in, so it is saved before anything can store a result there.
  const int32_t limit = *status;
  file_state& fs = begin(unit, true, true, w);
  // File number 0 selects the user's default for new files; another number selects the limit of
  // that one file.
  if (*file == 0) {
    // The limit the user's new files receive: his own only, and no file is
    // locked or made.
    if (u32(user) != current_user(w)) {
      *status = cferr::unauthorized;
      return cfe::failed;
    }
    return guarded(fs, status, [&] {
      fldftb(fs, 0, user, lock, 0, nullptr);
      cf::file_table& t = fs.table();
      // The old limit is taken before it is overwritten, because it is what the caller gets back
      // in *file. The table is written and synced before that answer is given.
      const uint32_t previous = t.new_file_limit;
      t.new_file_limit = u32(limit);
      fwtftb(fs);
      fsync_file(fs);
      *file = static_cast<int32_t>(previous);
      file_close_or_unlock(fs);
    });
  }
  return guarded(fs, status, [&] {
    open_or_create(fs, *file, 0, user, lock, 0, nullptr, w);
    // The limit reaches `fsaf` through the component field, so it has to be set after
    // `open_or_create`, which stores component 0.
    fs.component = limit;
    const uint32_t previous = fsaf(fs, w);
    fsync_file(fs);
    *file = static_cast<int32_t>(previous);
    file_close_or_unlock(fs);
  });
}

// --- The user's files ---------------------------------------------------------------------

int sup_flist(int32_t* count, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
              int32_t capacity, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  file_state& fs = begin(unit, false, false, w);
  return guarded(fs, status, [&] {
    fldftb(fs, 0, user, lock, capacity, buffer);
    if (u32(user) != current_user(w)) fercm(fs, cferr::unauthorized, w);
    // The count is copied out because the loop below reads other blocks of the table into the same
    // buffer.
    const uint32_t files = fs.table().files;
    // Each file takes 4 bytes, so 100 files need a capacity of 400. The product is formed in 64
    // bits so that it cannot wrap, and a negative capacity is refused first because the cast would
    // make it huge.
    if (capacity < 0 || uint64_t{files} * 4 > uint64_t(capacity)) fercm(fs, cferr::ws_full, w);
    const uint32_t start = fs.ftab_block;
    uint32_t held = 0;  // the block of the table now in the buffer
    for (uint32_t i = 0; i < files; ++i) {
      const cf::entry_place p = cf::file_entry_place(i);
      // Entry places count blocks from the start of the table, and block 0 is already in memory
      // from `fldftb`. A block is read only when the entry lies outside the one held, and
      // `ftab_block` is kept in step with the buffer.
      if (p.block != held) {
        read_structure(fs, start + p.block, fs.ftab);
        fs.ftab_block = start + p.block;
        held = p.block;
      }
      const uint32_t number = cf::file_entry_at(fs.ftab, p).file;
      std::memcpy(buffer + 4 * i, &number, 4);
    }
    *count = static_cast<int32_t>(files);
    file_close_or_unlock(fs);
  });
}

int sup_frui(int32_t file, int32_t* status, int32_t user, int32_t lock, int32_t unit, uint8_t* buffer,
             int32_t capacity, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  // The caller must offer 256 bytes, although the eight words stored below take 32.
  if (capacity < 256) {
    *status = cferr::ws_full;
    return cfe::failed;
  }
  file_state& fs = begin(unit, false, false, w);
  return guarded(fs, status, [&] {
    fldftb(fs, file, user, lock, capacity, buffer);
    const cf::file_table& t = fs.table();
    const cf::free_queue& q = fs.queue();
    uint64_t free_blocks = 0;
    uint32_t largest = 0;
    // One pass gives both the total and the largest run, counted in blocks and turned into bytes
    // for the answer. Extents of 3 and 5 blocks report 8 and 5 times the block size.
    for (uint32_t i = 0; i < q.count; ++i) {
      free_blocks += q.e[i].length;
      if (q.e[i].length > largest) largest = q.e[i].length;
    }
    const uint32_t words[8] = {u32(user), t.limit, t.allocated, t.file_limit, t.files, t.new_file_limit,
                               static_cast<uint32_t>(free_blocks * cf::block_bytes),
                               static_cast<uint32_t>(uint64_t{largest} * cf::block_bytes)};
    std::memcpy(buffer, words, sizeof words);
    file_close_or_unlock(fs);
  });
}

int sup_fren(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t number,
             int32_t user2, int32_t new_lock, ws* w) {
  if (refuse_channel(unit, status)) return cfe::failed;
  // A file can be renumbered only within the same user's files, so a different second user is
  // refused before the engine state is touched.
  if (user2 != user) {
    *status = cferr::unauthorized;
    return cfe::failed;
  }
  const int32_t f = *file;
  file_state& fs = begin(unit, false, true, w);
  return guarded(fs, status, [&] {
    // The search also opens the component file for the steps below, so it is needed even when the
    // new number is free. Finding the file's own number is no conflict: renaming 12 to 12 just
    // changes its lock passnumber.
    if (ffind(fs, u32(number), 0, u32(user), u32(lock), 0, 0, 0, fs.mode, nullptr) && number != f)
      fercm(fs, cferr::in_existence, w);
    find_to_renumber(fs, f, lock, w);
    // A held file is not an error: the call succeeds with *file = 0 and changes nothing, while 1
    // reports that the renumbering was done.
    if (held_elsewhere(fs.header(), w)) {
      *file = 0;
    } else {
      renumber(fs, number, false, new_lock);
      *file = 1;
    }
    file_close_or_unlock(fs);
  });
}

int sup_frep(int32_t* file, int32_t* status, int32_t user, int32_t lock, int32_t unit, int32_t number,
             int32_t user2, int32_t new_lock, ws* w) {
  // Replacing a file by itself must not reach the deletion below, so it becomes a plain
  // renumbering, which does set `new_lock`.
  if (number == *file) return sup_fren(file, status, user, lock, unit, number, user2, new_lock, w);
  if (refuse_channel(unit, status)) return cfe::failed;
  if (user2 != user) {
    *status = cferr::unauthorized;
    return cfe::failed;
  }
  const int32_t f = *file;
  file_state& fs = begin(unit, false, true, w);
  return guarded(fs, status, [&] {
    // The file must be one that can be renumbered before the file in its
    // way is deleted: a refusal leaves both as they were.
    if (!ffind(fs, u32(f), 0, u32(user), u32(lock), 0, 0, 0, fs.mode, nullptr))
      fercm(fs, cferr::not_in_system, w);
    find_to_renumber(fs, f, lock, w);
    bool done = !held_elsewhere(fs.header(), w);
    if (done) {
      // The search now turns to the file in the way, and `new_lock` serves as the passnumber that
      // file must have. If no such file exists, `done` stays true and the number is simply taken.
      fs.file = u32(number);
      fs.passnumber = u32(new_lock);
      frdftb(fs);
      if (ffinfl(fs)) {
        frdrcd(fs);
        fcklk(fs, w);
        // Any result but 1 from `fdelf` clears `done`, so the renumbering is skipped and the
        // caller gets 0.
        done = fdelf(fs, w) == 1;
      }
    }
    if (done) {
      // The state now describes the other number, and the deletion may have changed the table, so
      // file `f` is located again. It keeps its own lock passnumber, since `new_lock` was meant
      // for the replaced file.
      find_to_renumber(fs, f, lock, w);
      renumber(fs, number, true, 0);
    }
    *file = done ? 1 : 0;
    file_close_or_unlock(fs);
  });
}

// --- The help file --------------------------------------------------------------------

}  // namespace kova
