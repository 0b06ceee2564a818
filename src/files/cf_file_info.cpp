/*
 * Reports on a located component file, changes its access matrix, limit or hold, and deletes it.
 * The operations share one `file_state`, which carries the request, the caller's rights mask and
 * the block buffers; images pass in and out through its value buffer. Each takes the record header
 * from `header_again` and makes its tests before it changes anything on disk. A failed test leaves
 * through `fail`, which does not return, so the code below it can rely on the condition. Where
 * blocks change hands, the order of the writes and syncs matters.
 */
#include "files/cf_file_info.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "files/cf_access.h"
#include "files/cf_components.h"
#include "files/cf_errors.h"
#include "files/cf_free_space.h"
#include "files/cf_recovery.h"
#include "files/cf_ties.h"

namespace kova {

using namespace cf;

namespace {

[[noreturn]] void fail(file_state& fs, int code) { fercm(fs, code, fs.w); }

uint32_t native32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The header lies in the first block of the record directory, so `dir_block` is set to that block
// before the write.
void write_header(file_state& fs) {
  fs.dir_block = fs.rd_start;
  fwtrcd(fs);
}

}  // namespace

uint32_t frdfi(file_state& fs, ws* w) {
  const record_header& h = header_again(fs);
  const uint32_t required = fs.required;
  // Every required bit must be in the mask: 0x10002 against a mask of 0x2 leaves 0x10000, and the
  // request is refused.
  if ((required & ~fs.mask) != 0) fail(fs, cferr::unauthorized);
  // Another user's hold stops this read only when the request itself carries a hold kind.
  if (fs.hold && held_by_other(h.holder, w) && !readers_allowed(h.hold_kind)) fail(fs, cferr::held);
  if (fs.capacity < 500) fail(fs, cferr::ws_full);
  uint32_t words[16] = {h.file,         h.limit,        h.allocated,    h.components,
                        h.created_date, h.created_time, h.changed_date, h.changed_time,
                        h.constant56,   h.held_components, h.holder,    h.hold_kind};
  size_t count = 12;
  if (fs.mode == mode_tie) {
    // In this mode the directory run counts as well: 2 blocks and 1024 allocated bytes give 2 ×
    // 256 + 1024 = 1536. The sum is made in 64 bits and capped, so it cannot wrap to a small
    // number.
    words[2] = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{h.blocks} * block_bytes + h.allocated, 0xFFFFFFFF));
    words[12] = h.base;
    words[13] = static_cast<uint32_t>(std::clamp<int64_t>(comp_physical_size(int32_t(fs.tie), w), 0, 0xFFFFFFFF));
    words[14] = h.owner;
    words[15] = h.last_writer;
    count = 16;
  }
  std::memcpy(fs.value, words, count * 4);
  return required;
}

uint32_t frda(file_state& fs, ws* w) {
  const record_header& h = header_again(fs);
  if (current_user(w) != h.owner && !(fs.mask & acc::read_matrix_other)) fail(fs, cferr::unauthorized);
  if (fs.capacity < 512) fail(fs, cferr::ws_full);
  if (held_by_other(h.holder, w) && !readers_allowed(h.hold_kind)) fail(fs, cferr::held);
  if (h.matrix == 0) {
    // The owner always gets a row; the row for user 0 appears only when there are general rights.
    // Two rows make 20 + 16 = 36 bytes, all 9 words; one row makes 28 bytes, and the last two
    // words are not copied.
    const uint32_t rows = h.general_access != 0 ? 2 : 1;
    const uint32_t words[9] = {0, 20 + 8 * rows, amat_type_rank, rows, 2, h.owner, h.owner_access, 0,
                               h.general_access};
    std::memcpy(fs.value, words, (5 + 2 * rows) * 4);
    return 0;
  }
  const uint32_t block = h.matrix;
  read_structure(fs, block, fs.comp);
  const access_matrix& a = fs.comp.am;
  // The block is outside input: it must hold a whole integer matrix.
  if (a.magic != mg::amat || a.type_rank != amat_type_rank || (a.columns != 2 && a.columns != 3) ||
      uint64_t{a.rows} * a.columns > std::size(a.cell) || a.length != 20 + 4 * a.rows * a.columns)
    fail(fs, cferr::data_damaged);
  std::memcpy(fs.value, fs.comp.b, block_bytes);
  return block;
}

void fwra(file_state& fs, ws* w) {
  const uint32_t length = native32(fs.value + 4);
  // This bound must come before the copy below, which fills a buffer of one block.
  if (length > block_bytes) fail(fs, cferr::domain);
  record_header& h = header_again(fs);
  if (current_user(w) != h.owner && !(fs.mask & acc::set_matrix_other)) fail(fs, cferr::unauthorized);
  if (held_by_other(h.holder, w) || h.held_components != 0) fail(fs, cferr::held);
  cf_block m{};
  // At least the five leading words are copied, so the fields can be read even when the length is
  // too short; the test below then refuses the image.
  std::memcpy(m.b, fs.value, std::max<uint32_t>(length, 20));
  const access_matrix& a = m.am;
  if (length < 20 || a.type_rank != amat_type_rank || a.columns == 0 || uint64_t{a.rows} * a.columns > 59 ||
      length != 20 + 4 * a.rows * a.columns)
    fail(fs, cferr::domain);
  const uint32_t old = h.matrix;
  // The old rights are cleared first, so a matrix without rows leaves no codes and no block.
  h.owner_access = 0;
  h.general_access = 0;
  h.matrix = 0;
  bool store = false;
  if (a.rows != 0) {
    // A passnumber column has no place in the header, so such a matrix always needs a block. The
    // header codes stay 0, which makes `access_mask` go to the rows even for the owner.
    if (a.columns == 3) {
      store = true;
    } else {
      // Rows for the owner and for user 0 fit in the two header codes. With owner 1000, the rows
      // (1000, 1) and (0, 2) give the codes 1 and 2 and no block; a row for another user, or a
      // second row for either of these, needs one.
      uint32_t owner_rows = 0, general_rows = 0;
      for (uint32_t r = 0; r < a.rows; ++r) {
        const uint32_t user = a.cell[r * a.columns];
        const uint32_t code = a.columns > 1 ? a.cell[r * a.columns + 1] : 0;
        if (user == h.owner) {
          h.owner_access |= code;
          ++owner_rows;
        } else if (user == 0) {
          h.general_access |= code;
          ++general_rows;
        } else {
          store = true;
        }
      }
      if (owner_rows > 1 || general_rows > 1) store = true;
    }
  }
  if (store) {
    // The new block first, listed used, then the header names it; the old
    // block is listed free only after that.
    const uint32_t block = fgtspc(fs, 1);
    m.am.magic = mg::amat;
    write_structure(fs, block, m);
    fwtfqe(fs);
    fsync_file(fs);
    h.matrix = block;
  }
  write_header(fs);
  if (old != 0) {
    ffrspc(fs, old, 1);
    fwtfqe(fs);
  }
  fsync_file(fs);
}

uint32_t fsaf(file_state& fs, ws* w) {
  record_header& h = header_again(fs);
  if (!(fs.mask & 0x200)) fail(fs, cferr::unauthorized);
  if (held_by_other(h.holder, w) || h.held_components != 0) fail(fs, cferr::held);
  const uint32_t previous = h.limit;
  h.limit = static_cast<uint32_t>(fs.component);
  // A limit of 1000 with 1536 bytes allocated leaves 0, where a plain subtraction would wrap to a
  // huge allowance.
  fs.file_remaining = h.limit > h.allocated ? h.limit - h.allocated : 0;
  write_header(fs);
  return previous;
}

int fhf(file_state& fs, ws* w) {
  record_header& h = header_again(fs);
  if (!(fs.mask & acc::file_hold)) fail(fs, cferr::unauthorized);
  if (held_by_other(h.holder, w) || h.held_components != 0) return 0;
  // Hold kind 0 clears the holder too, so no user number stays behind in a released file.
  h.holder = fs.hold != 0 ? current_user(w) : 0;
  h.hold_kind = fs.hold;
  write_header(fs);
  return 1;
}

void fcklk(file_state& fs, ws* w) {
  (void)w;
  if (fs.passnumber != header_again(fs).passnumber) fail(fs, cferr::file_locked);
}

int fdelf(file_state& fs, ws* w) {
  // A copy, because its fields are still needed after the reads and writes below have reused the
  // shared buffers.
  const record_header h = header_again(fs);
  if (!(fs.mask & acc::erase_file)) fail(fs, cferr::unauthorized);
  if (held_by_other(h.holder, w) || h.held_components != 0) return 0;
  if (!fs.entry) fail(fs, cferr::not_in_system);
  // The place is kept as block and word index, since the table is read again below and
  // `ftab_block` then names its first block.
  const uint32_t entry_block = fs.ftab_block;
  const uint32_t entry_word = static_cast<uint32_t>(reinterpret_cast<uint32_t*>(fs.entry) - fs.ftab.w);

  // Every block of the file, gathered before anything is written (a damaged
  // component header stops the deletion here, with nothing changed).
  struct run {
    uint32_t first, length;
  };
  std::vector<run> runs;
  if (h.matrix != 0) runs.push_back({h.matrix, 1});
  cf_block b = fs.rec;
  // `held` is the index of the directory block now in `b`, so a block is read only when the walk
  // enters it: components 1 to 21 lie in block 0, and 22 opens block 1.
  uint32_t held = 0;
  for (uint32_t c = 1; c <= h.components; ++c) {
    const entry_place p = dir_entry_place(c);
    if (p.block != held) {
      read_structure(fs, fs.rd_start + p.block, b);
      held = p.block;
    }
    const uint32_t first = dir_entry_at(b, p).block;
    read_component_header(fs, first);
    runs.push_back({first, fs.comp.ce.blocks});
  }
  runs.push_back({fs.rd_start, h.blocks});

  // The table loses the file: its last entry first takes the place of the
  // deleted one, then the lower count drops the last. While the table has
  // one block both are one write.
  frdftb(fs);
  const uint32_t table_start = fs.ftab_block;
  const uint32_t files = fs.table().files;
  // An empty table cannot list this file, and `files - 1` would wrap.
  if (files == 0) damaged(fs);
  const uint32_t last = files - 1;
  const entry_place lp = file_entry_place(last);
  cf_block last_block;
  if (lp.block == 0)
    last_block = fs.ftab;
  else
    read_structure(fs, table_start + lp.block, last_block);
  const file_entry moved = file_entry_at(last_block, lp);
  const uint32_t deleted_block_index = entry_block - table_start;
  const bool deleted_is_last = deleted_block_index == lp.block && entry_word == lp.word;
  // An entry in a further block is overwritten and synced before the count drops. In between, the
  // moved file is listed twice but never lost.
  if (!deleted_is_last && entry_block != table_start) {
    cf_block eb;
    read_structure(fs, entry_block, eb);
    std::memcpy(&eb.w[entry_word], &moved, sizeof moved);
    write_structure(fs, entry_block, eb);
    fsync_file(fs);
  }
  file_table& t = fs.table();
  if (!deleted_is_last && entry_block == table_start) std::memcpy(&fs.ftab.w[entry_word], &moved, sizeof moved);
  uint64_t released = h.allocated;
  // The user's total stops at 0 if the file claims more bytes than the table has counted.
  t.allocated = released >= t.allocated ? 0 : t.allocated - static_cast<uint32_t>(released);
  t.files = last;
  const uint32_t table_blocks = t.blocks;
  // Going from 14 files to 13 shrinks the table from 2 blocks to 1, and the second is given back
  // below.
  const uint32_t need = file_table_blocks(last);
  if (need < table_blocks) t.blocks = need;
  fwtftb(fs);
  fs.entry = nullptr;
  if (need < table_blocks) ffrspc(fs, table_start + need, table_blocks - need);
  // The blocks are freed only after the table has been written without the file, so no listed file
  // names blocks that are already in the queue.
  for (const run& r : runs) ffrspc(fs, r.first, r.length);
  fwtfqe(fs);
  fsync_file(fs);
  return 1;
}

}  // namespace kova
