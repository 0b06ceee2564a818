// Opening and locating a component file, its header and access mask, the
// blocks of a new file, and the block readers and writers of the engine.
#include "files/cf_access.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "commands/libraries.h"
#include "core/supervisor.h"
#include "files/cf_errors.h"
#include "files/cf_host.h"
#include "files/cf_recovery.h"
#include "files/cf_ties.h"
#include "host/settings.h"

namespace kova {

using cf::block_bytes;
using cf::cf_block;

namespace {

[[noreturn]] void fail(file_state& fs, int code) { fercm(fs, code, fs.w); }

// The block number is widened before the multiplication; in 32 bits the offset of a high block
// would wrap around to the front of the file.
uint64_t byte_offset(uint32_t block) { return uint64_t{block} * block_bytes; }

// The bytes of a tie (mode 1000) or of the path-mode file (every other mode).
int read_bytes(file_state& fs, uint64_t offset, size_t length, void* buffer) {
  if (fs.mode == cf::mode_tie) return comp_read(static_cast<int32_t>(fs.tie), length, int64_t(offset), buffer, fs.w);
  return read_afl(length, int64_t(offset), buffer, fs.w);
}
int write_bytes(file_state& fs, uint64_t offset, size_t length, const void* buffer) {
  if (fs.mode == cf::mode_tie) return comp_write(static_cast<int32_t>(fs.tie), length, int64_t(offset), buffer, fs.w);
  return write_afl(length, int64_t(offset), buffer, fs.w);
}

// The host file's length in whole blocks. The path-mode file has no size
// call of its own in the tie layer: its descriptor is asked directly.
uint32_t physical_blocks(file_state& fs) {
  int64_t bytes;
  if (fs.mode == cf::mode_tie) {
    bytes = comp_physical_size(static_cast<int32_t>(fs.tie), fs.w);
  } else {
    component_files_state& files = get_task_component_files(fs.w);
    bytes = host_physical_size(files.path_ref, &files.last_error);
  }
  if (bytes <= 0) return 0;
  // The division drops a partial block at the end, so a host file of 4.5 blocks counts as 4, and
  // the cap keeps the count within the block numbers the format can name.
  return static_cast<uint32_t>(std::min<int64_t>(bytes / block_bytes, cf::last_block + 1));
}

// Raises the known length after a write past the end, so that the new blocks pass the range tests
// of later reads. With 10 blocks, writing 3 at block 9 gives 12, while writing 3 at block 2 leaves
// 10.
void note_written(file_state& fs, uint32_t block, uint32_t n) {
  uint64_t end = uint64_t{block} + n;
  if (end > fs.file_blocks) fs.file_blocks = static_cast<uint32_t>(std::min<uint64_t>(end, UINT32_MAX));
}

// The run [first, first + n) must lie inside the file.
void check_run(file_state& fs, uint32_t first, uint64_t n) {
  // The sum is formed in 64 bits because a damaged file can supply numbers whose 32-bit sum would
  // wrap and pass. With 10 blocks, a run of 3 at block 7 is accepted and one at block 8 refused.
  if (uint64_t{first} + n > fs.file_blocks) damaged(fs);
}

// Gives 0 when the use has already passed the limit; a plain subtraction would wrap to a huge
// allowance.
uint32_t remaining(uint32_t limit, uint32_t used) { return limit > used ? limit - used : 0; }

// Converts a buffer back to machine order when its write leaves, whether
// the write succeeded or not.
struct swap_back {
  uint32_t* words;
  size_t n;
  ~swap_back() { cf::swap_words(words, n); }
};

std::string library_file_path(file_state& fs, uint32_t library) {
  std::string folder = library_to_path(library, fs.w);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + fs.default_file;
}

}  // namespace

// --- The state ----------------------------------------------------------------------------

file_state& engine_state(ws* w) {
  static std::mutex lock;
  static std::map<const ws_context*, std::unique_ptr<file_state>> states;
  // The lock covers finding and setting up the entry, not the caller's later use of the state.
  std::lock_guard<std::mutex> guard(lock);
  std::unique_ptr<file_state>& s = states[&context_of(w)];
  if (!s) {
    // The two settings are taken over once, on first use by this interpreter; changing them later
    // does not reach an existing state.
    s = std::make_unique<file_state>();
    const kova_settings& set = settings();
    s->help_path = set.help_file.empty() ? get_apl_path("help", "aplhelp.afl") : set.help_file;
    s->default_file = set.apl_file;
  }
  s->w = w;
  return *s;
}

uint32_t current_user(ws* w) { return sup_rd32(w, sup::user_number); }

int host_result_error(int result) {
  switch (result) {
    case 0: return 0;
    case cfh::no_such_file: return cferr::not_in_system;
    case cfh::busy: return cferr::held;
    default: return cferr::io_error;
  }
}

void check_host(file_state& fs, int result) {
  if (result != 0) fail(fs, host_result_error(result));
}

void damaged(file_state& fs) { fail(fs, cferr::data_damaged); }

// --- Single blocks ------------------------------------------------------------------------

void frdrrc(file_state& fs, uint32_t block, cf_block& b) {
  if (block >= fs.file_blocks) damaged(fs);
  check_host(fs, read_bytes(fs, byte_offset(block), block_bytes, b.b));
}

void fwtrrc(file_state& fs, uint32_t block, const cf_block& b) {
  // There is no test against file_blocks, since new blocks are written past the end. The count is
  // raised after the write has succeeded.
  check_host(fs, write_bytes(fs, byte_offset(block), block_bytes, b.b));
  note_written(fs, block, 1);
}

void read_structure(file_state& fs, uint32_t block, cf_block& b) {
  frdrrc(fs, block, b);
  cf::swap_whole_record(b);
}

void write_structure(file_state& fs, uint32_t block, cf_block& b) {
  // The buffer is turned to disk order in place. The object declared next turns it back, so it
  // must follow this swap, and pointers into the buffer stay usable afterwards.
  cf::swap_whole_record(b);
  swap_back restore{b.w, cf::block_words};
  fwtrrc(fs, block, b);
}

void read_component_header(file_state& fs, uint32_t block) {
  // A record is a header block and at least one data block, so callers may take 1 from blocks
  // without reaching 0.
  frdrrc(fs, block, fs.comp);
  cf::swap_component_entry(fs.comp);
  const cf::component_header& h = fs.comp.ce;
  if (h.magic != cf::mg::comp || h.blocks < 2) damaged(fs);
  check_run(fs, block, h.blocks);
}

void fread_data(file_state& fs, uint32_t block, uint32_t n, void* buffer) {
  check_run(fs, block, n);
  if (n == 0) return;
  if (read_bytes(fs, byte_offset(block), size_t{n} * block_bytes, buffer) != 0) fail(fs, cferr::io_error);
}

void fwrite_data(file_state& fs, uint32_t block, uint32_t n, const void* buffer, uint64_t length) {
  // At most n blocks are taken from the buffer, even if length is greater. For n = 3 and a length
  // of two and a half blocks, the first write covers two and a half and the loop below adds half a
  // block of zeros.
  const uint64_t bytes = uint64_t{n} * block_bytes;
  const uint64_t from_buffer = std::min(length, bytes);
  const uint64_t at = byte_offset(block);
  if (from_buffer > 0 && write_bytes(fs, at, from_buffer, buffer) != 0) fail(fs, cferr::io_error);
  if (from_buffer < bytes) {
    // The tail of the last block, and any whole block the value does not
    // reach, is written as zeros.
    static const uint8_t zeros[4 * block_bytes] = {};
    for (uint64_t done = from_buffer; done < bytes;) {
      uint64_t piece = std::min<uint64_t>(bytes - done, sizeof zeros);
      if (write_bytes(fs, at + done, piece, zeros) != 0) fail(fs, cferr::io_error);
      done += piece;
    }
  }
  note_written(fs, block, n);
}

void copy_file_blocks(file_state& fs, uint32_t source, uint32_t count, uint32_t dest) {
  check_run(fs, source, count);
  cf_block one;
  uint8_t* buffer = fs.copy_buffer;
  // Copies in pieces as large as the copy buffer allows: with room for 8 blocks, a count of 20
  // goes as 8, 8 and 4. With no buffer, or one smaller than a block, single blocks go through the
  // stack.
  uint32_t piece_blocks = fs.copy_size / block_bytes;
  if (buffer == nullptr || piece_blocks == 0) buffer = one.b, piece_blocks = 1;
  for (uint32_t done = 0; done < count;) {
    uint32_t n = std::min(count - done, piece_blocks);
    size_t bytes = size_t{n} * block_bytes;
    if (comp_read(int32_t(fs.source_tie), bytes, int64_t(byte_offset(source + done)), buffer, fs.w) != 0 ||
        comp_write(int32_t(fs.dest_tie), bytes, int64_t(byte_offset(dest + done)), buffer, fs.w) != 0)
      fail(fs, cferr::io_error);
    done += n;
  }
}

void fsync_file(file_state& fs) {
  int r = fs.mode == cf::mode_tie ? comp_sync(int32_t(fs.tie), fs.w) : sync_afl(fs.w);
  if (r != 0) fail(fs, cferr::io_error);
}

// --- Whole structures ---------------------------------------------------------------------

void frdusr(file_state& fs) {
  read_structure(fs, fs.mdir.md.user_table, fs.utab);
  const cf::user_table& t = fs.utab.ut;
  // Bounding the row count by the array's size lets ffndus walk the rows without a test of its
  // own. The row pointer is cleared because it refers to contents that were just replaced.
  if (t.magic != cf::mg::utab || t.rows > cf::user_rows) damaged(fs);
  fs.user = nullptr;
}

void frdfqe(file_state& fs) {
  const uint32_t first = fs.mdir.md.free_queue;
  check_run(fs, first, 2);
  check_host(fs, read_bytes(fs, byte_offset(first), sizeof fs.fq.b, fs.fq.b));
  cf::swap_free_queue(fs.fq);
  const cf::free_queue& q = fs.fq.q;
  // The count is tested before the loop indexes by it. Each free run must start past block 0 and
  // end within the block numbers of the format, because later writes go to blocks taken from this
  // queue.
  if (q.magic != cf::mg::fque || q.count > cf::queue_entries) damaged(fs);
  for (uint32_t i = 0; i < q.count; ++i)
    if (q.e[i].first == 0 || uint64_t{q.e[i].first} + q.e[i].length > uint64_t{cf::last_block} + 1) damaged(fs);
}

void frdftb(file_state& fs) {
  // Needs the row that ffndus found; frdusr clears it, so the two must run in that order before
  // this.
  const uint32_t start = fs.user->file_table;
  read_structure(fs, start, fs.ftab);
  fs.ftab_block = start;
  const cf::file_table& t = fs.ftab.ft;
  // The run must be long enough for the number of files it claims, which keeps the search in
  // ffinfl inside it.
  if (t.magic != cf::mg::ftab || t.blocks < cf::file_table_blocks(t.files) || t.files > UINT32_MAX / 16)
    damaged(fs);
  check_run(fs, start, t.blocks);
  fs.user_remaining = remaining(t.limit, t.allocated);
  fs.user_files_remaining = remaining(t.file_limit, t.files);
  fs.entry = nullptr;
}

bool ffinfl(file_state& fs) {
  // Relies on frdftb having just loaded the first block, which is why held starts at 0. The start
  // and the number of files are kept in locals because reading a later block overwrites the header
  // they come from.
  const uint32_t start = fs.ftab_block;
  const uint32_t files = fs.ftab.ft.files;
  uint32_t held = 0;  // the block of the table now in the buffer
  for (uint32_t i = 0; i < files; ++i) {
    cf::entry_place p = cf::file_entry_place(i);
    if (p.block != held) {
      read_structure(fs, start + p.block, fs.ftab);
      fs.ftab_block = start + p.block;
      held = p.block;
    }
    cf::file_entry& e = cf::file_entry_at(fs.ftab, p);
    if (e.file == fs.file) {
      fs.entry = &e;
      fs.rd_start = e.directory;
      return true;
    }
  }
  return false;
}

void fwtrcd(file_state& fs) { write_structure(fs, fs.dir_block, fs.rec); }

void fwtftb(file_state& fs) { write_structure(fs, fs.ftab_block, fs.ftab); }

void fwtfqe(file_state& fs) {
  cf::swap_free_queue(fs.fq);
  swap_back restore{fs.fq.w, 2 * cf::block_words};
  const uint32_t first = fs.mdir.md.free_queue;
  check_host(fs, write_bytes(fs, byte_offset(first), sizeof fs.fq.b, fs.fq.b));
  note_written(fs, first, 2);
}

void fwtusr(file_state& fs) { write_structure(fs, fs.mdir.md.user_table, fs.utab); }

// --- Locating -----------------------------------------------------------------------------

void fregsv(file_state& fs, uint32_t file, int32_t component, uint32_t user, uint32_t passnumber,
            uint32_t required, int32_t capacity, uint32_t hold, uint32_t mode, uint8_t* value) {
  // The tie, for_update and create_if_missing are not among these values, yet ffndsb uses them, so
  // they must be set before ffind is called.
  fs.file = file;
  fs.component = component;
  fs.req_user = user;
  fs.passnumber = passnumber;
  fs.required = required;
  fs.capacity = capacity;
  fs.hold = hold;
  fs.mode = mode;
  fs.value = value;
  fs.undo = 0;
  fs.copy_to_free.reset();
}

void ffndsb(file_state& fs) {
  if (fs.mode == cf::mode_tie) {
    // The open flag is set after the lock is obtained; otherwise a refused lock would make
    // file_close_or_unlock release a tie this operation does not hold.
    switch (comp_lock(int32_t(fs.tie), int32_t(fs.passnumber), fs.w)) {
      case 0: break;
      case 1: fail(fs, cferr::not_in_system);
      case 4: fail(fs, cferr::held);
      case 6: fail(fs, cferr::unauthorized);
      default: fail(fs, cferr::io_error);
    }
    fs.open = true;
  } else {
    if (fs.mode == cf::mode_help) {
      fs.path = fs.help_path;
    } else {
      fs.path = library_file_path(fs, fs.mode);
    }
    int r = fs.for_update ? open_afl_write(fs.path.c_str(), fs.w) : open_afl_read(fs.path.c_str(), fs.w);
    // A missing file is created when the caller allows it and the task's user is first_user;
    // otherwise it is reported as missing. newsfile leaves the file open and sets the flag itself.
    if (r == cfh::no_such_file && fs.create_if_missing && current_user(fs.w) == cf::first_user) {
      newsfile(fs);
    } else if (r == cfh::no_such_file) {
      fail(fs, cferr::not_in_system);
    } else if (r != 0) {
      fail(fs, cferr::io_error);
    } else {
      fs.open = true;
    }
  }
  // The length must be known before the first block is read, as frdrrc tests against it. An empty
  // file counts 0 blocks and so ends in DATA DAMAGED at the master block.
  fs.file_blocks = physical_blocks(fs);
  frdrrc(fs, cf::master_block, fs.mdir);
  cf::swap_master_directory(fs.mdir);
  const cf::master_directory& m = fs.mdir.md;
  if (m.magic != cf::mg::mdir || m.blocks != 1 || m.user_table == 0 || m.free_queue == 0) damaged(fs);
  check_run(fs, m.user_table, 1);
  check_run(fs, m.free_queue, 2);
}

void ffndus(file_state& fs) {
  // A tied file is looked up under first_user whoever the caller is; req_user matters in the path
  // modes.
  const uint32_t want = fs.mode == cf::mode_tie ? cf::first_user : fs.req_user;
  cf::user_table& t = fs.utab.ut;
  for (uint32_t i = 0; i < t.rows; ++i) {
    if (t.row[i].user == want) {
      fs.user = &t.row[i];
      return;
    }
  }
  fail(fs, cferr::unauthorized);
}

bool ffind(file_state& fs, uint32_t file, int32_t component, uint32_t user, uint32_t passnumber,
           uint32_t required, int32_t capacity, uint32_t hold, uint32_t mode, uint8_t* value) {
  fregsv(fs, file, component, user, passnumber, required, capacity, hold, mode, value);
  // The order matters: ffndsb supplies the block numbers of the queue and the user table, ffndus
  // the row that frdftb starts from, and frdftb the block in which ffinfl begins.
  ffndsb(fs);
  frdfqe(fs);
  frdusr(fs);
  ffndus(fs);
  frdftb(fs);
  return ffinfl(fs);
}

void frdrcd(file_state& fs) {
  read_structure(fs, fs.rd_start, fs.rec);
  fs.dir_block = fs.rd_start;
  const cf::record_header& h = fs.rec.rd;
  // The last test works in 64 bits, so a huge component count cannot wrap to a small need. By it
  // 21 components fit one block, (168 + 87) / 256 + 1 = 1, and 22 need two, 263 / 256 + 1 = 2.
  if (h.magic != cf::mg::rdir || h.blocks < cf::directory_blocks(0) ||
      uint64_t{h.blocks} < (uint64_t{h.components} * 8 + 87) / 256 + 1)
    damaged(fs);
  check_run(fs, fs.rd_start, h.blocks);
  fs.file_remaining = remaining(h.limit, h.allocated);
  const uint32_t user = current_user(fs.w);
  const cf::access_matrix* matrix = nullptr;
  if (cf::access_mask_needs_matrix(h, user)) {
    // The matrix is read into comp, so a component header kept there is lost.
    read_structure(fs, h.matrix, fs.comp);
    const cf::access_matrix& a = fs.comp.am;
    if (a.magic != cf::mg::amat || a.columns < 2 || uint64_t{a.rows} * a.columns > std::size(a.cell))
      damaged(fs);
    matrix = &a;
  }
  fs.mask = cf::access_mask(h, matrix, user, fs.passnumber);
}

void file_close_or_unlock(file_state& fs) noexcept {
  // An exception from a host call is swallowed, because letting it leave a noexcept function would
  // end the program.
  try {
    fs.copy_to_free.reset();
    if (fs.mode != cf::mode_tie) {
      if (fs.open) close_afl(fs.w);
    } else if (fs.source_tie == 0) {
      if (fs.open) comp_unlock(int32_t(fs.tie), fs.w);
    } else {
      comp_unlock(int32_t(fs.source_tie), fs.w);
      fs.source_tie = 0;
      // When both ties of a duplicate are still set, the destination is treated as an unfinished
      // copy and erased under dup_name. Code that keeps the copy must not leave both set.
      if (fs.dest_tie != 0) {
        comp_unlock(int32_t(fs.dest_tie), fs.w);
        fs.dest_tie = 0;
        comp_erase(reinterpret_cast<const uint8_t*>(fs.dup_name.data()), int32_t(fs.dup_name.size()), 0, fs.w);
      }
    }
  } catch (...) {
  }
  fs.open = false;
}

// --- A new file ---------------------------------------------------------------------------

void newqfile(file_state& fs) {
  cf_block b;
  for (uint32_t n = 0; n < cf::new_file_blocks; ++n) {
    cf::initial_block(n, b);
    fwtrrc(fs, n, b);
  }
}

void newsfile(file_state& fs) {
  if (create_afl(fs.path.c_str(), fs.w) != 0) fail(fs, cferr::io_error);
  // The file is opened for writing whatever for_update says, since its first blocks are written
  // next. The open flag is set before those writes, so that a failure among them still closes the
  // file.
  if (open_afl_write(fs.path.c_str(), fs.w) != 0) fail(fs, cferr::io_error);
  fs.open = true;
  newqfile(fs);
}

}  // namespace kova
