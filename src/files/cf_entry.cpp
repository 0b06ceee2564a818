// The entry points for tied component files.
#include "files/cf_entry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/supervisor.h"
#include "files/cf_access.h"
#include "files/cf_components.h"
#include "files/cf_errors.h"
#include "files/cf_file_info.h"
#include "files/cf_free_space.h"
#include "files/cf_recovery.h"
#include "files/cf_ties.h"
#include "host/charset.h"

namespace kova {

namespace {

// The skeleton's first steps: no duplicate ties, the tie, the mode.
file_state& begin(int32_t tie, int32_t mode, bool update, ws* w) {
  // The state belongs to the workspace and is reused between calls, so both duplicate ties go back
  // to zero here. sup_fdup sets its own ties after this call for that reason.
  file_state& fs = engine_state(w);
  fs.source_tie = fs.dest_tie = 0;
  fs.tie = static_cast<uint32_t>(tie);
  fs.mode = static_cast<uint32_t>(mode);
  fs.create_if_missing = false;
  fs.for_update = update;
  return fs;
}

// Locates file 1 of the tie (the reads without the free queue) and reads
// its header and the caller's mask; FILE NOT IN SYSTEM when it is missing.
void locate(file_state& fs, bool update, int32_t component, int32_t passnumber, uint32_t rights,
            int32_t capacity, uint32_t hold, int32_t mode, uint8_t* value, ws* w) {
  // The update path goes through ffind, the read path through ffindx, which leaves the free queue
  // out. The mask tested by need is valid only after frdrcd, so locate comes first in the entry
  // points.
  const uint32_t user = current_user(w);
  const bool found =
      update ? ffind(fs, 1, component, user, static_cast<uint32_t>(passnumber), rights, capacity, hold,
                     static_cast<uint32_t>(mode), value)
             : ffindx(fs, 1, component, user, passnumber, rights, capacity, hold, mode, value) == cfe::ok;
  if (!found) fercm(fs, cferr::not_in_system, w);
  frdrcd(fs);
}

// The entry point's own right; then every right is granted.
void need(file_state& fs, uint32_t right, ws* w) {
  if ((fs.mask & right) == 0) fercm(fs, cferr::unauthorized, w);
  // Granting everything after the one test keeps deeper routines that look at the mask from
  // refusing a step of an operation already allowed. The caller's real rights are gone from here
  // on until frdrcd reads them again.
  fs.mask = cf::acc::all;
}

// Whether another user holds the file, or any of its components is held.
bool held_elsewhere(file_state& fs, ws* w) {
  // The user's own hold on the file does not count, but a held component counts whoever holds it.
  const cf::record_header& h = fs.header();
  return (h.holder != 0 && h.holder != current_user(w)) || h.held_components != 0;
}

// The nominal component number as the internal one (nominal = internal + B).
// The sums are formed in 64 bits: a damaged header may hold any base, and a
// number that leaves 32 bits is no component of the file.
void map_component(file_state& fs, int32_t c, ws* w) {
  // With base 10 the first component is nominal 11. A request for 12 becomes internal 2, and −12
  // (insert before 12) becomes −2. Requests for 10 and −10 would both map to 0, which means append
  // or last, so they are refused. The upper end is not tested here.
  const int64_t base = static_cast<int32_t>(fs.header().base);
  int64_t m = c;
  // Zero is not a number to translate: it means append or the last component, whatever the base
  // is.
  if (base != 0 && c != 0) {
    if (c < 0) {
      m += base;
      if (!(base < 0 || m < 0)) fercm(fs, cferr::component_not_in_file, w);
    } else {
      if (!(base < c)) fercm(fs, cferr::component_not_in_file, w);
      m -= base;
    }
    // For example, base −2147483648 and c = 1 give 2147483649, which would wrap in the cast below.
    if (m < INT32_MIN || m > INT32_MAX) fercm(fs, cferr::component_not_in_file, w);
  }
  fs.component = static_cast<int32_t>(m);
}

// An information read: locate, the right, the component, the operation.
template <typename Op>
int information(int32_t tie, int32_t* status, int32_t passnumber, uint32_t rights, uint32_t right_needed,
                bool component, uint8_t* buffer, int32_t capacity, int32_t mode, ws* w, Op op) {
  file_state& fs = begin(tie, mode, false, w);
  // Status carries the component number in and is also handed to guarded for the outcome, so the
  // number is taken out first.
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    // Without a component, status holds something else on entry, so 0 is passed to the locating
    // step in its place.
    locate(fs, false, component ? c : 0, passnumber, rights, capacity, 0, mode, buffer, w);
    // A right of 0 skips the test and leaves the mask as read; the operation then deals with it
    // itself, as sup_frdfi does.
    if (right_needed != 0) need(fs, right_needed, w);
    // The base comes from the header, so the number can be mapped only after locate. Testing the
    // right first means a caller without it learns nothing about which components exist.
    if (component) map_component(fs, c, w);
    op(fs);
    file_close_or_unlock(fs);
  });
}

// One of a duplicate's two ties with its file's end as last seen: the
// block I/O goes through `fs.tie`, checked against `fs.file_blocks`.
struct tie_view {
  uint32_t tie;
  uint32_t file_blocks;
};
// Moves the block I/O from the tie of `from` to that of `to`.
void use(file_state& fs, tie_view& from, const tie_view& to) {
  // Returning early matters beyond speed: when the wanted tie is already active, the end recorded
  // in `from` must not be overwritten with the other file's. Otherwise `from` has to be the view
  // of the active tie, because its end is saved from the state.
  if (fs.tie == to.tie) return;
  from.file_blocks = fs.file_blocks;
  fs.tie = to.tie;
  fs.file_blocks = to.file_blocks;
}

}  // namespace

// --- The locating step without the free queue -------------------------------------------

int ffindx(file_state& fs, uint32_t file, int32_t component, uint32_t user, int32_t passnumber, uint32_t rights,
           int32_t capacity, uint32_t hold, int32_t mode, uint8_t* buffer) {
  // The request is stored first because the later steps take only the file state. Of these steps
  // only ffinfl reports through the result, so a failed return means that the file was not found;
  // the caller chooses the error number for it.
  fregsv(fs, file, component, user, static_cast<uint32_t>(passnumber), rights, capacity, hold,
         static_cast<uint32_t>(mode), buffer);
  ffndsb(fs);
  frdusr(fs);
  ffndus(fs);
  frdftb(fs);
  return ffinfl(fs) ? cfe::ok : cfe::failed;
}

// --- Reading and writing components ---------------------------------------------------

int sup_fread(int32_t tie, int32_t* status, int32_t passnumber, uint8_t* buffer, int32_t capacity, int32_t mode,
              ws* w) {
  file_state& fs = begin(tie, mode, false, w);
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    locate(fs, false, c, passnumber, 0, capacity, 0, mode, buffer, w);
    // The right is tested before the number is mapped, so a missing right is reported ahead of a
    // bad component number.
    need(fs, cfe::right_read, w);
    map_component(fs, c, w);
    frdc(fs, w);
    file_close_or_unlock(fs);
  });
}

// The tie is passed by pointer because an append also uses it to return a number; for any other
// request it is left alone. Status brings in the nominal component number, where 0 appends and a
// negative number inserts.
int sup_fwrite(int32_t* tie, int32_t* status, int32_t passnumber, const uint8_t* image, uint32_t length,
               int32_t mode, ws* w) {
  file_state& fs = begin(*tie, mode, true, w);
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    // The image is passed as the value buffer with its length as the capacity. The cast only fits
    // the shared request signature, which reads also use for output.
    locate(fs, true, c, passnumber, 0, static_cast<int32_t>(length), 0, mode, const_cast<uint8_t*>(image), w);
    // Zero alone asks for the append right. Every other number, a negative insert included, asks
    // for the replace right.
    if (c == 0) {
      need(fs, cfe::right_append, w);
      *tie = static_cast<int32_t>(fs.header().base + fs.header().components);
    } else {
      need(fs, cfe::right_replace, w);
    }
    map_component(fs, c, w);
    fwrc(fs, w);
    file_close_or_unlock(fs);
  });
}

// Drops n components, from the front when n is positive and from the end when it is negative, with
// one fcdl call for each. A count of 0 succeeds without looking at the tie or the file.
int sup_fdrop(int32_t tie, int32_t* status, int32_t passnumber, int32_t mode, ws* w) {
  const int32_t n = *status;
  if (n == 0) return cfe::ok;
  file_state& fs = begin(tie, mode, true, w);
  return guarded(fs, status, [&] {
    locate(fs, true, 0, passnumber, 0, 0, 0, mode, nullptr, w);
    // Negating in unsigned arithmetic keeps the lowest value defined: −2147483648 gives a count of
    // 2147483648.
    const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 0u - static_cast<uint32_t>(n);
    for (uint32_t left = count; left > 0; --left) {
      // The first round uses the header that locate read. Later rounds need it again, both for the
      // reduced count and because the mask was overwritten with all rights in the round before.
      if (left != count) frdrcd(fs);
      if ((fs.mask & cfe::right_drop) == 0) fercm(fs, cferr::unauthorized, w);
      if (held_elsewhere(fs, w)) fercm(fs, cferr::held, w);
      // The first round compares the whole count, so asking for 5 of 3 components fails before
      // anything is deleted. Dropping 3 of 5 compares 5 with 3, then 4 with 2, then 3 with 1.
      if (fs.header().components < left) fercm(fs, cferr::component_not_in_file, w);
      fs.mask = cf::acc::all;
      // A front drop raises the base so that the survivors keep their nominal numbers: with base 0
      // and 5 components, dropping 2 leaves base 2 and components 3 to 5. A drop from the end has
      // no numbers to preserve.
      fs.keep_numbers = n > 0;
      // Internal component 1 is the first again after each deletion, and 0 stands for the last, so
      // neither needs adjusting between rounds.
      fs.component = n > 0 ? 1 : 0;
      if (fcdl(fs, w) == 0) fercm(fs, cferr::held, w);
    }
    fs.keep_numbers = false;
    file_close_or_unlock(fs);
  });
}

// Deletes one component and closes the gap: with base 0, deleting 2 makes the old 3 the new 2.
// This differs from a front drop, where the base moves instead.
int sup_fdelete(int32_t tie, int32_t* status, int32_t passnumber, int32_t mode, ws* w) {
  file_state& fs = begin(tie, mode, true, w);
  const int32_t c = *status;
  return guarded(fs, status, [&] {
    locate(fs, true, c, passnumber, 0, 0, 0, mode, nullptr, w);
    need(fs, cfe::right_drop, w);
    map_component(fs, c, w);
    fs.keep_numbers = false;
    if (fcdl(fs, w) == 0) fercm(fs, cferr::held, w);
    file_close_or_unlock(fs);
  });
}

// --- The whole file -------------------------------------------------------------------

int sup_fresize(int32_t tie, int32_t* status, int32_t passnumber, int32_t mode, ws* w) {
  file_state& fs = begin(tie, mode, true, w);
  // Status brings in the new limit, so it is saved before guarded receives the same pointer.
  const uint32_t limit = static_cast<uint32_t>(*status);
  return guarded(fs, status, [&] {
    locate(fs, true, 0, passnumber, 0, 0, 0, mode, nullptr, w);
    need(fs, cfe::right_resize, w);
    if (held_elsewhere(fs, w)) fercm(fs, cferr::held, w);
    // Only the header changes, so writing it and syncing is the whole commit.
    fs.header().limit = limit;
    fwtrcd(fs);
    fsync_file(fs);
    file_close_or_unlock(fs);
  });
}

int sup_fstac(int32_t tie, int32_t* status, int32_t passnumber, uint8_t* image, int32_t mode, ws* w) {
  file_state& fs = begin(tie, mode, true, w);
  return guarded(fs, status, [&] {
    locate(fs, true, 0, passnumber, 0, 0, 0, mode, image, w);
    need(fs, cfe::right_set_matrix, w);
    fwra(fs, w);
    file_close_or_unlock(fs);
  });
}

// Status is not a component number here, so the shared helper is told to ignore it and no base is
// applied.
int sup_frdac(int32_t tie, int32_t* status, int32_t passnumber, uint8_t* buffer, int32_t capacity, int32_t mode,
              ws* w) {
  return information(tie, status, passnumber, 0, cfe::right_read_matrix, false, buffer, capacity, mode, w,
                     [&](file_state& fs) {
                       if (fs.header().matrix != 0) {
                         frda(fs, w);
                         return;
                       }
                       // A file without a matrix still answers with a value: five words, 20 bytes
                       // in all, with the length at byte 4 and the shape 0 by 3 at the end. The
                       // capacity test must come before the copy, which writes all 20 bytes.
                       if (capacity < 20) fercm(fs, cferr::ws_full, w);
                       const uint32_t empty[5] = {0, 20, cf::amat_type_rank, 0, 3};
                       std::memcpy(buffer, empty, sizeof empty);
                     });
}

int sup_frdfi(int32_t tie, int32_t* status, int32_t passnumber, uint32_t* rights, uint8_t* buffer,
              int32_t capacity, int32_t mode, ws* w) {
  return information(tie, status, passnumber, *rights, 0, false, buffer, capacity, mode, w, [&](file_state& fs) {
    // No particular right is needed for this request, so the mask is opened without a test. The
    // rights word goes in with the request and comes back as frdfi's result.
    fs.mask = cf::acc::all;
    *rights = frdfi(fs, w);
  });
}

int sup_fcsize(int32_t tie, int32_t* status, int32_t passnumber, uint32_t* rights, uint8_t* buffer,
               int32_t capacity, int32_t mode, ws* w) {
  return information(tie, status, passnumber, *rights, cfe::right_info, true, buffer, capacity, mode, w,
                     [&](file_state& fs) { frdcsize(fs, w); });
}

int sup_frdci(int32_t tie, int32_t* status, int32_t passnumber, uint32_t* rights, uint8_t* buffer,
              int32_t capacity, int32_t mode, ws* w) {
  return information(tie, status, passnumber, *rights, cfe::right_info, true, buffer, capacity, mode, w,
                     [&](file_state& fs) { frdci(fs, w); });
}

// --- Tying and creating ----------------------------------------------------------------

int sup_ftie(int32_t tie, int32_t* status, const uint8_t* name, int32_t passnumber, bool shared, int32_t mode,
             ws* w) {
  // Status holds the length of the name on entry. Only the not-in-system and held results are
  // passed on as they are; other failures are reported as an I/O error.
  const int r = comp_tie(name, *status, tie, shared, passnumber, w);
  if (r != 0) {
    *status = r == cferr::not_in_system || r == cferr::held ? r : cferr::io_error;
    return cfe::failed;
  }
  file_state& fs = begin(tie, mode, false, w);
  const int result = guarded(fs, status, [&] {
    // The host file has been tied by now, so a missing file 1 means damaged contents, not a wrong
    // name.
    if (ffindx(fs, 1, 0, current_user(w), passnumber, 0, 0, 0, mode, nullptr) != cfe::ok)
      fercm(fs, cferr::data_damaged, w);
    frdrcd(fs);
    // A shared tie needs at least one right of any kind; an exclusive tie needs the tie right
    // itself.
    if (fs.mask == 0 || (!shared && (fs.mask & cfe::right_tie) == 0)) fercm(fs, cferr::unauthorized, w);
    file_close_or_unlock(fs);
  });
  // The tie was made before the rights could be read from the file, so a refusal has to take it
  // back.
  if (result == cfe::failed) comp_untie(tie, w);
  return result;
}

// Adds a file to the current user's file table, with a record directory of `initial_dir_blocks`
// blocks. The locating step must have run first, because the requested user, the file number and
// the user entry come from the file state. On return the record buffer holds the new header.
void fcrt_dup(file_state& fs, ws* w) {
  const uint32_t user = current_user(w);
  if (fs.req_user != user) fercm(fs, cferr::unauthorized, w);
  frdftb(fs);
  cf::file_table& table = fs.table();
  if (table.files >= table.file_limit) fercm(fs, cferr::user_allocation, w);
  const uint32_t files = table.files + 1;

  // A table that grows moves to a new run; the old one is given back once
  // the user table names the new one.
  const uint32_t old_start = fs.user->file_table, old_blocks = table.blocks;
  const uint32_t blocks = cf::file_table_blocks(files);
  uint32_t start = old_start;
  if (blocks > old_blocks) {
    start = fgtspc(fs, blocks);
    cf::cf_block b;
    // Block 0 is left out because it is in memory and fwtftb writes it to the new run later.
    // Blocks past the old end are written as zeros so that no leftover data reads as entries.
    for (uint32_t k = 1; k < blocks; ++k) {
      if (k < old_blocks) frdrrc(fs, old_start + k, b);
      else fclrbf(b);
      fwtrrc(fs, start + k, b);
    }
    table.blocks = blocks;
  }

  // The new file's record directory: its header first, then the queue that
  // no longer lists its run, then the file table that names it.
  const uint32_t run = fs.initial_dir_blocks;
  const uint32_t directory = fgtspc(fs, run);
  fclrbf(fs.rec);
  cf::record_header& h = fs.header();
  uint32_t time = 0;
  const uint32_t date = fgtdt(&time);
  h.magic = cf::mg::rdir;
  h.blocks = run;
  h.owner = h.last_writer = fs.req_user;
  h.file = fs.file;
  h.limit = table.new_file_limit;
  h.created_date = h.changed_date = date;
  h.created_time = h.changed_time = time;
  h.constant56 = cf::header_constant;
  h.passnumber = fs.passnumber;
  h.owner_access = cf::owner_access_new;
  fs.mask = h.owner_access;
  fs.dir_block = fs.rd_start = directory;
  fwtrcd(fs);
  // The directory blocks after the first are cleared on disk too, since the run may hold old
  // contents.
  if (run > 1) {
    cf::cf_block zero;
    fclrbf(zero);
    for (uint32_t k = 1; k < run; ++k) fwtrrc(fs, directory + k, zero);
  }
  // After this sync the run is off the free queue but no table names it yet. A process killed here
  // loses the run, but no block is both used and listed free.
  fwtfqe(fs);
  fsync_file(fs);

  table.files = files;
  const cf::entry_place place = cf::file_entry_place(files - 1);
  const cf::file_entry e{fs.file, directory, {0, 0}};
  // An entry in block 0 is changed in memory and goes out with fwtftb. An entry in a later block
  // is read, changed and written back at once, from the new run when the table has moved.
  if (place.block == 0) {
    cf::file_entry_at(fs.ftab, place) = e;
    fs.entry = &cf::file_entry_at(fs.ftab, place);
  } else {
    cf::cf_block b;
    read_structure(fs, start + place.block, b);
    cf::file_entry_at(b, place) = e;
    write_structure(fs, start + place.block, b);
  }
  fs.ftab_block = start;
  fwtftb(fs);
  // The new run takes effect when the user table names it. Only then is the old run freed; freeing
  // it earlier could let its blocks be reused while the user table still points to them.
  if (start != old_start) {
    fs.user->file_table = start;
    fwtusr(fs);
    ffrspc(fs, old_start, old_blocks);
    fwtfqe(fs);
  }
  fsync_file(fs);
  fs.undo = undo::none;
}

void fcrt(file_state& fs, ws* w) {
  fs.initial_dir_blocks = 1;
  fcrt_dup(fs, w);
}

int sup_fcreate(int32_t tie, int32_t* status, const uint8_t* name, int32_t mode, ws* w) {
  const int32_t length = *status;
  file_state& fs = begin(tie, mode, true, w);
  if (comp_create(name, length, tie, w) != 0) {
    *status = cferr::io_error;
    return cfe::failed;
  }
  const int result = guarded(fs, status, [&] {
    // newqfile needs the request in the state before there is a file structure to locate. The
    // ffind that follows reads the structure just laid down, and its result is ignored because
    // file 1 does not exist until fcrt makes it.
    fregsv(fs, 1, 0, current_user(w), 0, 0, 0, 0, static_cast<uint32_t>(mode), const_cast<uint8_t*>(name));
    newqfile(fs);
    ffind(fs, 1, 0, current_user(w), 0, 0, 0, 0, static_cast<uint32_t>(mode), const_cast<uint8_t*>(name));
    fcrt(fs, w);
    file_close_or_unlock(fs);
  });
  // A file that could not be made whole is not left tied or on the disk.
  if (result == cfe::failed) comp_erase(name, length, tie, w);
  return result;
}

// --- Duplicating --------------------------------------------------------------------------

int sup_fdup(int32_t tie, int32_t* status, int32_t passnumber, const uint8_t* name, uint8_t* buffer,
             uint32_t size, int32_t mode, ws* w) {
  const int32_t length = *status;
  // The sign is tested first, so the cast to unsigned sees only positive lengths.
  if (length <= 0 || static_cast<uint32_t>(length) > cfe::max_dup_name) {
    *status = cferr::domain;
    return cfe::failed;
  }
  file_state& fs = begin(tie, mode, true, w);
  fs.source_tie = static_cast<uint32_t>(tie);
  // The copy is built under the requested name with a tilde added and renamed at the end, so the
  // final name appears only once the copy is complete. `dup_length` counts the name without the
  // tilde.
  fs.dup_name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
  fs.dup_name += static_cast<char>(fontin(static_cast<uint8_t>('~')));
  fs.dup_length = static_cast<uint32_t>(length);
  // The host's reason for a refused rename outlives the erasing of the
  // temporary file that follows it.
  component_files_state& files = get_task_component_files(w);
  bool rename_failed = false;
  int saved_error = 0;
  bool saved_message_set = false;
  std::string saved_message;
  const int result = guarded(fs, status, [&] {
    if (ffindx(fs, 1, 0, 0, passnumber, 0, 0, 0, mode, nullptr) != cfe::ok) fercm(fs, cferr::not_in_system, w);
    // Creating the copy overwrites `rd_start`, the record buffer and the end of file in the state,
    // so the source's values are kept in locals from here on.
    const uint32_t source_start = fs.rd_start;
    frdrcd(fs);
    if ((fs.mask & cfe::right_duplicate) == 0) fercm(fs, cferr::unauthorized, w);
    fs.rec_copy = fs.rec;
    const cf::cf_block source_first = fs.rec;
    const cf::record_header& source = source_first.rd;
    tie_view src{static_cast<uint32_t>(tie), fs.file_blocks};

    const int32_t new_tie = comp_get_next_tie(w);
    if (comp_create(reinterpret_cast<const uint8_t*>(fs.dup_name.data()), length + 1, new_tie, w) != 0)
      fercm(fs, cferr::io_error, w);
    // The destination tie is recorded only once the create has succeeded, and is cleared again
    // before the untie at the end.
    fs.dest_tie = fs.tie = static_cast<uint32_t>(new_tie);
    newqfile(fs);
    ffind(fs, 1, 0, current_user(w), 0, 0, 0, 0, static_cast<uint32_t>(mode), nullptr);
    fs.copy_buffer = buffer;
    fs.copy_size = size;
    // Giving the copy as many directory blocks as the source puts each component's entry at the
    // same block and offset in both.
    fs.initial_dir_blocks = source.blocks;
    fcrt_dup(fs, w);
    tie_view dst{static_cast<uint32_t>(new_tie), fs.file_blocks};

    // The copy keeps the source's numbers, counts, dates and rights.
    cf::record_header& h = fs.header();
    // The holder and the held count are not copied: they stay zero from the cleared header, so the
    // copy starts without holds.
    h.owner = source.owner;
    h.limit = source.limit;
    h.allocated = source.allocated;
    h.components = source.components;
    h.created_date = source.created_date;
    h.created_time = source.created_time;
    h.changed_date = source.changed_date;
    h.changed_time = source.changed_time;
    h.owner_access = source.owner_access;
    h.general_access = source.general_access;
    h.base = source.base;
    h.last_writer = source.last_writer;
    const uint32_t dest_start = fs.rd_start;

    if (source.matrix != 0) {
      cf::cf_block m;
      // The block is read through the source tie, then the copy's tie is restored before space is
      // taken and written. The copy's header gets its own block number, as the source's means
      // nothing there.
      use(fs, dst, src);
      frdrrc(fs, source.matrix, m);
      use(fs, src, dst);
      const uint32_t block = fgtspc(fs, 1);
      fwtrrc(fs, block, m);
      h.matrix = block;
    }

    // The records, one run each, in directory order; the directory of the
    // copy is built in memory and written after them.
    std::vector<cf::cf_block> directory(source.blocks);
    directory[0] = fs.rec;
    for (uint32_t k = 1; k < source.blocks; ++k) fclrbf(directory[k]);
    cf::cf_block source_dir;
    uint32_t source_dir_block = 0;
    bool have_source_dir = false;
    for (uint32_t c = 1; c <= source.components; ++c) {
      const cf::entry_place p = cf::dir_entry_place(c);
      // This also guards the index into `directory`, which has exactly `source.blocks` blocks.
      if (p.block >= source.blocks) damaged(fs);
      // When the source tie is already active this returns at once and leaves `dst.file_blocks`,
      // which the loop keeps up to date by hand, as it is.
      use(fs, dst, src);
      if (p.block == 0) {
        // Components are visited in rising order, so block 0 is not needed again once a later
        // block has been loaded, and each later block is read only once.
        source_dir = source_first;
      } else if (!have_source_dir || source_dir_block != p.block) {
        read_structure(fs, source_start + p.block, source_dir);
        source_dir_block = p.block;
        have_source_dir = true;
      }
      const uint32_t first = cf::dir_entry_at(source_dir, p).block;
      read_component_header(fs, first);
      const uint32_t blocks = fs.comp.ce.blocks;
      const uint32_t run = fgtspc(fs, blocks);  // the queue in memory is the copy's
      copy_file_blocks(fs, first, blocks, run);  // checked against the source's end
      // The source's view is active, so the copy's end is moved here by hand. With an end of 40, a
      // run of 3 blocks at 40 moves it to 43, while a run at 10 ends at 13 and changes nothing.
      dst.file_blocks = std::max(dst.file_blocks, run + blocks);
      cf::dir_entry_at(directory[p.block], p) = cf::dir_entry{run, 0};
    }
    use(fs, src, dst);
    for (uint32_t k = 1; k < source.blocks; ++k) write_structure(fs, dest_start + k, directory[k]);
    // Only the entries are taken over; the header fields set above are already in the record
    // buffer.
    std::memcpy(&fs.rec.rd.entry, &directory[0].rd.entry, sizeof fs.rec.rd.entry);
    // The records and later directory blocks reach the disk before the header that refers to them
    // is written.
    fsync_file(fs);
    fs.dir_block = dest_start;
    fwtrcd(fs);
    fwtfqe(fs);
    // fcrt_dup counted the new file but not its space, so the allocation is added here.
    fs.table().allocated += source.allocated;
    fwtftb(fs);
    fsync_file(fs);

    // The rename comes after the final sync, so the requested name can only refer to a copy whose
    // contents have been written out.
    if (comp_rename(nullptr, 0, name, length, new_tie, w) != 0) {
      rename_failed = true;
      saved_error = files.last_error;
      saved_message_set = files.message_set;
      saved_message = files.message;
      fercm(fs, cferr::io_error, w);
    }
    fs.dest_tie = 0;
    if (comp_untie(new_tie, w) != 0) fercm(fs, cferr::io_error, w);
    // The close must act on the source, so its tie and its own end of file are put back together;
    // the state still describes the copy at this point.
    fs.tie = static_cast<uint32_t>(tie);
    fs.file_blocks = src.file_blocks;
    file_close_or_unlock(fs);
  });
  if (rename_failed) {
    // The error is restored in both places that hold it, after guarded has finished its own
    // handling, so the caller sees why the rename was refused.
    files.last_error = latest_error_afl() = saved_error;
    files.message_set = saved_message_set;
    std::snprintf(files.message, sizeof files.message, "%s", saved_message.c_str());
  }
  return result;
}

}  // namespace kova
