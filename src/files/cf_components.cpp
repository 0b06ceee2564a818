/*
 * Appends, inserts, replaces, deletes, reads and holds single components of a file that ffind has
 * located and frdrcd has given a mask. An operation copies the header, tests rights and holds, and
 * then works through the shared buffers rec, comp and ftab, which later reads overwrite; hence the
 * local copies. A new record goes to free blocks, the queue is saved and synced, and a write to
 * the directory or the file entry then makes the record current. Blocks no longer needed return to
 * the queue after that, and the user's byte count follows.
 */
#include "files/cf_components.h"

#include <bit>
#include <cstring>
#include <vector>

#include "commands/workspace_convert.h"
#include "commands/workspace_file.h"
#include "core/supervisor.h"
#include "files/cf_access.h"
#include "files/cf_errors.h"
#include "files/cf_free_space.h"
#include "files/cf_recovery.h"

namespace kova {

using namespace cf;

namespace {

[[noreturn]] void fail(file_state& fs, int code) { fercm(fs, code, fs.w); }

uint32_t native32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint32_t swapped32(const uint8_t* p) { return __builtin_bswap32(native32(p)); }

// write_record stores this mark in the header, so a reader on a machine of the other byte order
// knows that it must convert the value.
constexpr uint32_t own_order_mark =
    std::endian::native == std::endian::little ? order_lsb_first : order_msb_first;

// Stops at 0 instead of wrapping: 1024 taken from a count of 1000 gives 0, where 32-bit arithmetic
// would give 4294967272 and leave nothing under the limit.
uint32_t sub_clamped(uint32_t a, uint64_t b) { return b >= a ? 0 : a - static_cast<uint32_t>(b); }
uint32_t add_clamped(uint32_t a, uint64_t b) {
  return a + b > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(a + b);
}

// Returns a copy, since entry_of later reads directory blocks into the same rec buffer.
cf_block header_now(file_state& fs) {
  header_again(fs);
  return fs.rec;
}

// Sets dir_block too, because entry_of may have left it at a later directory block and fwtrcd
// writes to wherever it points.
void write_header(file_state& fs, cf_block& head) {
  fs.rec = head;
  fs.dir_block = fs.rd_start;
  fwtrcd(fs);
}

void stamp(record_header& h, ws* w) {
  uint32_t t = 0;
  h.changed_date = fgtdt(&t);
  h.changed_time = t;
  h.last_writer = current_user(w);
}

// Where the file's entry lies in its user's file table, kept across reads
// of other file-table blocks.
struct entry_loc {
  uint32_t block;
  uint32_t word;
};

// When no entry is set, the table is searched again from its first block. That also renews
// user_remaining, so space is tested after this call.
entry_loc locate_entry(file_state& fs) {
  if (!fs.entry) {
    frdftb(fs);
    if (!ffinfl(fs)) fail(fs, cferr::not_in_system);
  }
  return {fs.ftab_block, static_cast<uint32_t>(reinterpret_cast<uint32_t*>(fs.entry) - fs.ftab.w)};
}

// Reads the block again also when entry is null, which is how frdftb leaves it. Unwritten changes
// in ftab are lost by that, so they must be written first.
void load_entry_block(file_state& fs, entry_loc loc) {
  if (fs.ftab_block != loc.block || !fs.entry) {
    read_structure(fs, loc.block, fs.ftab);
    fs.ftab_block = loc.block;
  }
  fs.entry = reinterpret_cast<file_entry*>(&fs.ftab.w[loc.word]);
}

// The user's bytes allocated change by `delta` bytes.
void account_user(file_state& fs, entry_loc loc, int64_t delta) {
  // The user's count stands in the first block of the table, while the file's entry may lie in a
  // later one. The first block is therefore loaded, changed and written before the entry's block
  // is brought back.
  frdftb(fs);
  file_table& t = fs.table();
  t.allocated = delta >= 0 ? add_clamped(t.allocated, uint64_t(delta)) : sub_clamped(t.allocated, uint64_t(-delta));
  fwtftb(fs);
  load_entry_block(fs, loc);
}

// The component directory as entries 1 to N.
std::vector<dir_entry> read_entries(file_state& fs, const cf_block& head) {
  const uint32_t n = head.rd.components;
  std::vector<dir_entry> e(n);
  // Starts from the header copy as block 0, which saves a read, and uses its own buffer so that
  // rec stays as it is.
  cf_block b = head;
  uint32_t held = 0;
  for (uint32_t c = 1; c <= n; ++c) {
    const entry_place p = dir_entry_place(c);
    if (p.block != held) {
      read_structure(fs, fs.rd_start + p.block, b);
      held = p.block;
    }
    e[c - 1] = dir_entry_at(b, p);
  }
  return e;
}

// The blocks of a directory holding `e`, its header taken from `head`.
std::vector<cf_block> lay_out(const cf_block& head, const std::vector<dir_entry>& e) {
  const uint32_t n = static_cast<uint32_t>(e.size());
  // The blocks start as zeros, so the places behind the last entry are empty. The new length and
  // count are set in the result alone; head keeps its old ones.
  std::vector<cf_block> d(directory_blocks(n), cf_block{});
  std::memcpy(d[0].w, head.w, offsetof(record_header, entry));
  d[0].rd.blocks = static_cast<uint32_t>(d.size());
  d[0].rd.components = n;
  for (uint32_t c = 1; c <= n; ++c) {
    const entry_place p = dir_entry_place(c);
    dir_entry_at(d[p.block], p) = e[c - 1];
  }
  return d;
}

// Puts a changed directory in place of the one on disk (`old_blocks` long).
// A directory of one block, before and after, is rewritten where it is, in
// one block write; any other is written whole to a new run, which the file
// entry then names. Either write is the commit: before it the queue with
// the blocks taken so far is written and everything synced. The old run is
// released after it (in memory; the caller writes the queue).
void commit_directory(file_state& fs, std::vector<cf_block>& d, uint32_t old_blocks, entry_loc loc) {
  const uint32_t m = static_cast<uint32_t>(d.size());
  // With more than one block, a rewrite in place could stop between two writes and leave a mixture
  // of old and new entries. Going from 1 to 2, 2 to 2 or 2 to 1 blocks therefore takes a new run.
  if (old_blocks == 1 && m == 1) {
    fwtfqe(fs);
    fsync_file(fs);
    write_header(fs, d[0]);
    return;
  }
  const uint32_t run = fgtspc(fs, m);
  for (uint32_t i = 0; i < m; ++i) write_structure(fs, run + i, d[i]);
  fwtfqe(fs);
  fsync_file(fs);
  load_entry_block(fs, loc);
  fs.entry->directory = run;
  fwtftb(fs);
  // The old run is freed after the file entry names the new one; released earlier, its blocks
  // could be handed out while the directory on disk still lay in them.
  ffrspc(fs, fs.rd_start, old_blocks);
  fs.rd_start = run;
  fs.rec = d[0];
  fs.dir_block = run;
}

// The record of the value in the value buffer (L bytes) at the run s of n
// blocks: the component header, then the data, the last block's tail zero.
void write_record(file_state& fs, uint32_t s, uint32_t n, uint32_t c, uint32_t file, uint32_t holder,
                  uint32_t kind, uint32_t length) {
  cf_block b{};
  component_header& ce = b.ce;
  uint32_t t = 0;
  ce.magic = mg::comp;
  ce.blocks = n;
  ce.file = file;
  ce.component = c;
  ce.writer = current_user(fs.w);
  ce.date = fgtdt(&t);
  ce.time = t;
  // Counts the header block as well, which frdcsize takes off again. fwrc refuses lengths for
  // which this product would not fit 32 bits.
  ce.reserved_bytes = n * block_bytes;
  // Both component numbers are those at the time of writing. Inserting or deleting an earlier
  // component moves this one in the directory without touching its header.
  ce.component2 = c;
  ce.holder = holder;
  ce.hold_kind = kind;
  ce.order_mark = own_order_mark;
  write_structure(fs, s, b);
  fwrite_data(fs, s + 1, n - 1, fs.value, length);
}

// Writes the component header now in `fs.comp` (its first 14 words in
// machine order) back to its block.
void put_component_header(file_state& fs, uint32_t block) {
  // Uses the same partial conversion as read_component_header; write_structure would also swap the
  // words that were left in disk order.
  swap_component_entry(fs.comp);
  fwtrrc(fs, block, fs.comp);
  swap_component_entry(fs.comp);
}

// The entry of component c of the directory on disk.
dir_entry entry_of(file_state& fs, uint32_t c) {
  const uint32_t at = fcomp(fs, c, fs.w);
  dir_entry e;
  std::memcpy(&e, fs.rec.b + at, sizeof e);
  if (e.flags & being_rewritten) fail(fs, cferr::data_damaged);
  return e;
}

// Component c (0: the last) of a read, checked against N.
uint32_t read_number(file_state& fs, const record_header& h) {
  int32_t c = fs.component;
  // In an empty file 0 stays 0 and fails the range test that follows.
  if (c == 0) c = static_cast<int32_t>(h.components);
  if (c < 1 || uint32_t(c) > h.components) fail(fs, cferr::component_not_in_file);
  return uint32_t(c);
}

// --- The three writes ------------------------------------------------------------------

void append(file_state& fs, cf_block& head, uint32_t n, uint32_t length, entry_loc loc) {
  record_header& h = head.rd;
  const uint32_t c = h.components + 1;
  const uint32_t s = fgtspc(fs, n);
  write_record(fs, s, n, c, h.file, 0, 0, length);
  const uint32_t bytes = n * block_bytes;
  h.allocated = add_clamped(h.allocated, bytes);
  stamp(h, fs.w);
  if (directory_blocks(c) == h.blocks) {
    // The new entry lies past N until the header counts it.
    fwtfqe(fs);
    fsync_file(fs);
    const entry_place p = dir_entry_place(c);
    // In block 0 the entry goes out together with the new count in one write. In a later block it
    // is written first, while the old count still hides it, and the header write then makes it
    // valid.
    if (p.block == 0) {
      dir_entry_at(head, p) = {s, 0};
    } else {
      cf_block b;
      read_structure(fs, fs.rd_start + p.block, b);
      dir_entry_at(b, p) = {s, 0};
      write_structure(fs, fs.rd_start + p.block, b);
    }
    h.components = c;
    write_header(fs, head);
  } else {
    std::vector<dir_entry> e = read_entries(fs, head);
    e.push_back({s, 0});
    std::vector<cf_block> d = lay_out(head, e);
    // h.blocks is still the old run length here. The call frees that run in memory, which is why
    // the queue is written once more afterwards.
    commit_directory(fs, d, h.blocks, loc);
    fwtfqe(fs);
  }
  account_user(fs, loc, bytes);
  fsync_file(fs);
  fs.component = static_cast<int32_t>(c);
}

void insert(file_state& fs, cf_block& head, uint32_t p, uint32_t n, uint32_t length, entry_loc loc) {
  record_header& h = head.rd;
  const uint32_t s = fgtspc(fs, n);
  write_record(fs, s, n, p, h.file, 0, 0, length);
  std::vector<dir_entry> e = read_entries(fs, head);
  // With five components and p = 3, the new entry lands at index 2 and the former components 3 to
  // 5 become 4 to 6.
  e.insert(e.begin() + (p - 1), dir_entry{s, 0});
  const uint32_t bytes = n * block_bytes;
  // The count and the stamp must be set before lay_out copies the header into the new directory.
  h.allocated = add_clamped(h.allocated, bytes);
  stamp(h, fs.w);
  std::vector<cf_block> d = lay_out(head, e);
  commit_directory(fs, d, h.blocks, loc);
  fwtfqe(fs);
  account_user(fs, loc, bytes);
  fsync_file(fs);
  fs.component = static_cast<int32_t>(p);
}

void replace(file_state& fs, cf_block& head, uint32_t c, uint32_t n, uint32_t length, entry_loc loc) {
  record_header& h = head.rd;
  const dir_entry old = entry_of(fs, c);
  read_component_header(fs, old.block);
  const component_header oh = fs.comp.ce;
  if (h.held_components != 0 && held_by_other(oh.holder, fs.w)) fail(fs, cferr::held);
  const uint64_t freed = uint64_t{oh.blocks} * block_bytes;
  const uint64_t bytes = uint64_t{n} * block_bytes;
  // The bytes remaining once the old record is given back (a limit below
  // what is allocated leaves none).
  const auto left = [freed](uint32_t limit, uint32_t allocated) {
    // With a limit of 10000, 9000 allocated and 2048 freed, 6952 are kept and 3048 may be used,
    // where the plain remainder would be 1000. This is why fwrc does not call fits for a
    // replacement.
    const uint64_t kept = allocated > freed ? allocated - freed : 0;
    return limit > kept ? limit - kept : 0;
  };
  frdftb(fs);
  const file_table t = fs.table();
  load_entry_block(fs, loc);
  if (bytes > left(h.limit, h.allocated) || bytes > left(t.limit, t.allocated)) fail(fs, cferr::file_allocation);
  const uint32_t s = fgtspc(fs, n);
  // The holder and hold kind pass to the new record, so a hold outlives the replacement and
  // held_components needs no change. The old record stays whole in its own blocks until the entry
  // changes.
  write_record(fs, s, n, c, h.file, oh.holder, oh.hold_kind, length);
  fwtfqe(fs);
  fsync_file(fs);
  // The commit: the entry names the new record.
  h.allocated = add_clamped(sub_clamped(h.allocated, freed), bytes);
  stamp(h, fs.w);
  const entry_place p = dir_entry_place(c);
  // In block 0 the entry and the file's byte count change in one write. Otherwise the write of the
  // entry's block makes the switch, and the header with the new count and stamp follows.
  if (p.block == 0) {
    dir_entry_at(head, p) = {s, 0};
  } else {
    cf_block b;
    read_structure(fs, fs.rd_start + p.block, b);
    dir_entry_at(b, p) = {s, 0};
    write_structure(fs, fs.rd_start + p.block, b);
  }
  write_header(fs, head);
  // Released after the switch, so that these blocks cannot be handed out while the directory on
  // disk still names them.
  ffrspc(fs, old.block, oh.blocks);
  fwtfqe(fs);
  account_user(fs, loc, int64_t(bytes) - int64_t(freed));
  fsync_file(fs);
  fs.component = static_cast<int32_t>(c);
}

}  // namespace

// --- Locating and hold tests ----------------------------------------------------------------

record_header& header_again(file_state& fs) {
  // Reads the header again when rec holds a later directory block. frdrcd computes the mask anew,
  // so the one already set for the operation is put back.
  if (fs.dir_block != fs.rd_start) {
    const uint32_t mask = fs.mask;
    frdrcd(fs);
    fs.mask = mask;
  }
  return fs.header();
}

uint32_t fcomp(file_state& fs, uint32_t c, ws* w) {
  (void)w;
  // The place is computed without a range test, so c must already lie between 1 and N. The result
  // is a byte offset into rec: word 22 gives 88.
  const entry_place p = dir_entry_place(c);
  read_structure(fs, fs.rd_start + p.block, fs.rec);
  fs.dir_block = fs.rd_start + p.block;
  return p.word * 4;
}

bool fckhlc(uint32_t holder, uint32_t hold_kind, bool reading, ws* w) {
  // One's own hold does not block. Another user's hold stops writers, and readers too unless its
  // kind admits them.
  return !held_by_other(holder, w) || (reading && readers_allowed(hold_kind));
}

// --- Writing --------------------------------------------------------------------------------

void fwrc(file_state& fs, ws* w) {
  cf_block head = header_now(fs);
  record_header& h = head.rd;
  const uint32_t length = native32(fs.value + 4);
  // adopt_component_image refuses values shorter than 12 bytes, so a shorter one could be stored
  // but not read back.
  if (length < 12) fail(fs, cferr::domain);
  const uint32_t n = record_blocks(length);
  if (uint64_t{n} * block_bytes > 0xFFFFFFFFull) fail(fs, cferr::file_allocation);
  const uint32_t N = h.components;
  int64_t c = fs.component;
  const bool other_holds_file = held_by_other(h.holder, w);
  // Uses the remaining counts as they stand when it is called, so it must come after locate_entry,
  // which may renew the user's.
  const auto fits = [&] {
    const uint64_t bytes = uint64_t{n} * block_bytes;
    if (bytes > fs.file_remaining || bytes > fs.user_remaining) fail(fs, cferr::file_allocation);
  };
  // The number chooses the write. With 5 components, -3 inserts before component 3, -6 appends
  // under the insert right, 1 to 5 replace, 0 and 6 append, and 7 or -7 fail.
  if (c < 0) {
    const int64_t p = -c;
    if (!(fs.mask & acc::insert)) fail(fs, cferr::unauthorized);
    // An insertion renumbers the components behind it and is refused while any component is held,
    // even by the caller.
    if (other_holds_file || h.held_components != 0) fail(fs, cferr::held);
    if (p > int64_t{N} + 1) fail(fs, cferr::component_not_in_file);
    const entry_loc loc = locate_entry(fs);
    fits();
    if (p <= N) {
      insert(fs, head, uint32_t(p), n, length, loc);
      return;
    }
    append(fs, head, n, length, loc);
    return;
  }
  if (c >= 1 && c <= N) {
    if (!(fs.mask & acc::replace)) fail(fs, cferr::unauthorized);
    if (other_holds_file) fail(fs, cferr::held);
    const entry_loc loc = locate_entry(fs);
    replace(fs, head, uint32_t(c), n, length, loc);
    return;
  }
  if (!(fs.mask & acc::append)) fail(fs, cferr::unauthorized);
  if (other_holds_file) fail(fs, cferr::held);
  if (c > int64_t{N} + 1) fail(fs, cferr::component_not_in_file);
  const entry_loc loc = locate_entry(fs);
  fits();
  append(fs, head, n, length, loc);
}

// --- Reading --------------------------------------------------------------------------------

bool adopt_component_image(uint8_t* image, uint32_t bytes, uint32_t record_blocks_, uint32_t mark) {
  if (bytes < 12) return false;
  bool foreign;
  if (mark == order_lsb_first || mark == order_msb_first) {
    foreign = mark != own_order_mark;
  } else {
    // Written before the mark: the image is in the other order when its
    // rank word says so (or, for rank 0, its length word), and the length
    // read that way fits the record.
    bool msb_first = (image[10] | image[11]) != 0 ? image[10] == 0 : image[4] == 0;
    // A rank of 2 with its high byte first stands as 0, 2, so msb_first is true and a
    // little-endian machine takes the image as foreign. If the swapped length does not confirm
    // this guess, the image is read in machine order.
    const bool guess = msb_first == (std::endian::native == std::endian::little);
    const uint32_t l = swapped32(image + 4);
    foreign = guess && l >= 12 && record_blocks(l) == record_blocks_;
  }
  const uint32_t length = foreign ? swapped32(image + 4) : native32(image + 4);
  // The length must need exactly as many blocks as the record has, which is tested before anything
  // in the image is converted.
  if (length < 12 || length > bytes || record_blocks(length) != record_blocks_) return false;
  if (foreign && !wsfile::swap_variable32(image, length, 0)) return false;
  return wsfile::value_block_sound(image, length);
}

uint32_t frdc(file_state& fs, ws* w) {
  cf_block head = header_now(fs);
  const record_header& h = head.rd;
  if (!(fs.mask & acc::read)) fail(fs, cferr::unauthorized);
  if (held_by_other(h.holder, w) && !readers_allowed(h.hold_kind)) fail(fs, cferr::held);
  const uint32_t c = read_number(fs, h);
  const dir_entry e = entry_of(fs, c);
  read_component_header(fs, e.block);
  const component_header ce = fs.comp.ce;
  if (h.held_components != 0 && !fckhlc(ce.holder, ce.hold_kind, true, w)) fail(fs, cferr::held);
  const uint32_t data = ce.blocks - 1;
  const uint64_t bytes = uint64_t{data} * block_bytes;
  // fread_data fills whole blocks, so the buffer needs room for all data blocks and not just for
  // the value. A negative capacity is caught first, as the cast would make it huge.
  if (fs.capacity < 0 || bytes > uint64_t(fs.capacity)) fail(fs, cferr::ws_full);
  fread_data(fs, e.block + 1, data, fs.value);
  if (!adopt_component_image(fs.value, uint32_t(bytes), ce.blocks, ce.order_mark)) fail(fs, cferr::data_damaged);
  fs.component = int32_t(c);
  return data;
}

uint32_t frdci(file_state& fs, ws* w) {
  cf_block head = header_now(fs);
  const record_header& h = head.rd;
  // One missing right is enough to refuse: required 5 with mask 4 leaves 1.
  if ((fs.required & ~fs.mask) != 0) fail(fs, cferr::unauthorized);
  if (fs.hold && held_by_other(h.holder, w) && !readers_allowed(h.hold_kind)) fail(fs, cferr::held);
  if (fs.capacity < 256) fail(fs, cferr::ws_full);
  const uint32_t c = read_number(fs, h);
  const dir_entry e = entry_of(fs, c);
  read_component_header(fs, e.block);
  const component_header& ce = fs.comp.ce;
  if (fs.hold && h.held_components != 0 && !fckhlc(ce.holder, ce.hold_kind, true, w)) fail(fs, cferr::held);
  // The second word is the number stored when the record was written, the seventh its place now.
  // They differ once an earlier component has been inserted or deleted.
  const uint32_t words[9] = {ce.file, ce.component, ce.writer, ce.date, ce.time,
                             ce.reserved_bytes, c, ce.holder, ce.hold_kind};
  std::memcpy(fs.value, words, sizeof words);
  fs.component = int32_t(c);
  return c;
}

void frdcsize(file_state& fs, ws* w) {
  (void)w;
  cf_block head = header_now(fs);
  if (fs.capacity < 256) fail(fs, cferr::ws_full);
  const uint32_t c = read_number(fs, head.rd);
  const dir_entry e = entry_of(fs, c);
  read_component_header(fs, e.block);
  const component_header ce = fs.comp.ce;
  cf_block first;
  fread_data(fs, e.block + 1, 1, first.b);
  bool foreign;
  if (ce.order_mark == order_lsb_first || ce.order_mark == order_msb_first) {
    foreign = ce.order_mark != own_order_mark;
  } else {
    const bool msb_first = (first.b[10] | first.b[11]) != 0 ? first.b[10] == 0 : first.b[4] == 0;
    foreign = msb_first == (std::endian::native == std::endian::little);
  }
  // The second word is the room for the value without the header block: a record of 3 blocks
  // reports the bytes of 2.
  const uint32_t words[2] = {foreign ? swapped32(first.b + 4) : native32(first.b + 4),
                             ce.reserved_bytes - block_bytes};
  std::memcpy(fs.value, words, sizeof words);
  fs.component = int32_t(c);
}

// --- Deleting -------------------------------------------------------------------------------

int fcdl(file_state& fs, ws* w) {
  cf_block head = header_now(fs);
  record_header& h = head.rd;
  if (!(fs.mask & acc::erase_component)) fail(fs, cferr::unauthorized);
  // A hold gives the result 0 and no error, so the caller must look at it. One held component
  // anywhere in the file is enough, even the caller's own.
  if (held_by_other(h.holder, w) || h.held_components != 0) return 0;
  const uint32_t N = h.components;
  int32_t c = fs.component;
  if (c == 0) c = int32_t(N);
  if (c < 1 || uint32_t(c) > N) fail(fs, cferr::component_not_in_file);
  const entry_loc loc = locate_entry(fs);
  std::vector<dir_entry> e = read_entries(fs, head);
  const dir_entry gone = e[c - 1];
  read_component_header(fs, gone.block);
  const component_header ce = fs.comp.ce;
  const uint64_t released = uint64_t{ce.blocks} * block_bytes;
  h.allocated = sub_clamped(h.allocated, released);
  if (ce.hold_kind != 0 && h.held_components > 0) h.held_components -= 1;
  if (fs.keep_numbers) h.base += 1;
  const uint32_t old_blocks = h.blocks;
  if (uint32_t(c) == N) {
    // The last entry: the header alone drops it (and a shorter run gives
    // its last blocks back after that).
    h.components = N - 1;
    h.blocks = directory_blocks(N - 1);
    write_header(fs, head);
    // When the run shrinks from 2 blocks to 1, the block at rd_start + 1 is freed, after the
    // header that gives it up has been written.
    if (h.blocks < old_blocks) ffrspc(fs, fs.rd_start + h.blocks, old_blocks - h.blocks);
  } else {
    e.erase(e.begin() + (c - 1));
    std::vector<cf_block> d = lay_out(head, e);
    commit_directory(fs, d, old_blocks, loc);
  }
  // Freed once the directory no longer names the record. The queue write that follows also saves
  // any directory blocks released above.
  ffrspc(fs, gone.block, ce.blocks);
  fwtfqe(fs);
  account_user(fs, loc, -int64_t(released));
  fsync_file(fs);
  return 1;
}

// --- Component holds --------------------------------------------------------------------------

int fhc(file_state& fs, ws* w) {
  cf_block head = header_now(fs);
  record_header& h = head.rd;
  if (!(fs.mask & acc::hold)) fail(fs, cferr::unauthorized);
  if (held_by_other(h.holder, w)) return 0;
  const int32_t c = fs.component;
  // Here 0 does not stand for the last component, as it does in reads and deletes.
  if (c < 1 || uint32_t(c) > h.components) fail(fs, cferr::component_not_in_file);
  const dir_entry e = entry_of(fs, uint32_t(c));
  read_component_header(fs, e.block);
  component_header& ce = fs.comp.ce;
  if (h.held_components != 0 && held_by_other(ce.holder, w)) return 0;
  const uint32_t was = ce.hold_kind;
  ce.holder = 0;
  if (fs.hold != 0) {
    ce.holder = current_user(w);
    ce.hold_kind = fs.hold;
    put_component_header(fs, e.block);
    // held_components counts held components, not requests, so renewing or changing one's own hold
    // leaves it as it is.
    if (was == 0) {
      h.held_components += 1;
      write_header(fs, head);
    }
    return 1;
  }
  // Releasing a component that has no hold writes nothing and still returns 1.
  if (was != 0) {
    ce.hold_kind = 0;
    put_component_header(fs, e.block);
    if (h.held_components > 0) h.held_components -= 1;
    write_header(fs, head);
  }
  return 1;
}

}  // namespace kova
