// Saved workspaces: writing, reading, checking and placing an image.
#include "commands/workspace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>

#include "commands/libraries.h"
#include "commands/workspace_checks.h"
#include "commands/workspace_convert.h"
#include "core/external_object_hooks.h"
#include "core/clear.h"
#include "core/heap.h"
#include "core/integrity.h"
#include "core/primitives.h"
#include "core/supervisor.h"
#include "host/charset.h"

namespace kova::wsfile {

namespace {

constexpr char type_attr[] = "user.kova.type";
constexpr char creator_attr[] = "user.kova.creator";
constexpr char file_type[] = "KVWS";
constexpr char file_creator[] = "KOVA";
constexpr char sidecar_suffix[] = ".kvmeta";  // type and creator where xattrs are refused

int fail(int e) {
  latest_error() = e;
  return 3;
}

int set_type_and_creator(const std::string& path) {
  if (::setxattr(path.c_str(), type_attr, file_type, 4, 0) == 0 &&
      ::setxattr(path.c_str(), creator_attr, file_creator, 4, 0) == 0)
    return 0;
  // The file system refuses extended attributes: a sidecar keeps them.
  const std::string side = path + sidecar_suffix;
  const int fd = ::open(side.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);
  const bool ok = write_all(fd, reinterpret_cast<const uint8_t*>("KVWSKOVA"), 8);
  const int e = errno;
  if (::close(fd) != 0 || !ok) return fail(ok ? errno : e);
  return 0;
}

}  // namespace

bool write_all(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t k = ::write(fd, data, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (k == 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int write_ws(const std::string& path, uint32_t length, const uint8_t* data) {
  const std::string temp = path + "~";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);
  // Type and creator go on with the data, in the same sync; a file system
  // without extended attributes gets the sidecar after the rename.
  const bool typed = ::fsetxattr(fd, type_attr, file_type, 4, 0) == 0 &&
                     ::fsetxattr(fd, creator_attr, file_creator, 4, 0) == 0;
  if (!write_all(fd, data, length) || ::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    return fail(e);
  }
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return typed ? 0 : set_type_and_creator(path);
}

bool is_workspace_file(const std::string& path) {
  char type[4];
  if (::getxattr(path.c_str(), type_attr, type, 4) != 4) {
    const int fd = ::open((path + sidecar_suffix).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::read(fd, type, 4);
    ::close(fd);
    if (n != 4) return false;
  }
  return std::memcmp(type, file_type, 4) == 0 || std::memcmp(type, "VNWS", 4) == 0;
}

void install_workspace_test() { set_workspace_test(is_workspace_file); }

int read_ws_local(const std::string& path, uint32_t length, uint8_t* buffer) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == 0) return 1;
    return fail(errno);
  }
  uint32_t got = 0;
  while (got < length) {
    const ssize_t k = ::read(fd, buffer + got, length - got);
    if (k < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return fail(e);
    }
    if (k == 0) break;
    got += static_cast<uint32_t>(k);
  }
  ::close(fd);
  return got == length ? 0 : 7;
}

int accept_image(const uint8_t* head, size_t length) {
  if (length < head_size) return 7;
  if (head[id_offset] < 1 || head[id_offset] > id_max) return 7;
  const uint8_t t0 = head[tag_offset], t1 = head[tag_offset + 1];
  if ((t0 == '2' && t1 == '2') || (t0 == '3' && t1 == '3')) return 0;
  if (t0 == 'd' && t1 == 'd') return 7;
  const uint32_t version_msb_first = (uint32_t{head[0]} << 8) | head[1];
  return version_msb_first <= 799 ? 0 : 7;
}

int read_ws(const std::string& path, uint32_t length, uint8_t* buffer) {
  const int r = read_ws_local(path, length, buffer);
  if (r != 0) return r;
  return accept_image(buffer, length);
}

int64_t size_ws(const std::string& path) {
  struct stat s;
  if (::stat(path.c_str(), &s) != 0) {
    latest_error() = errno;
    return -1;
  }
  if (!S_ISREG(s.st_mode)) {
    latest_error() = EISDIR;
    return -1;
  }
  return s.st_size;
}

int delete_ws(const std::string& path) {
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) return 1;
    return fail(errno);
  }
  ::unlink((path + sidecar_suffix).c_str());
  return 0;
}

std::string message(status s) {
  switch (s) {
    case status::ok: return {};
    case status::not_found: return "WS NOT FOUND";
    case status::io_error: return std::string("IO ERROR: ") + std::strerror(latest_error());
    case status::too_large: return "IO ERROR: WORKSPACE TOO LARGE";
    case status::not_recognized: return "FILE FORMAT NOT RECOGNIZED";
    case status::invalid: return "WS INVALID";
    case status::swapped_with_si: return "CANNOT LOAD WS SAVED UNDER DIFFERENT BYTE ORDER WITH )SI";
    case status::old_with_si: return "WS WAS SAVED WITH )SI - CANNOT CONVERT TO NEW FORMAT";
    case status::not_built: return "NONCE ERROR";
  }
  return {};
}

// --- Saving ---------------------------------------------------------------------

void stamp_image(ws* w) {
  uint8_t* base = w->at(0);
  wr16(base + version_offset, current_version);
  base[tag_offset] = base[tag_offset + 1] = w->obj_pool != 0 ? '3' : '2';
  wr16(base + revision_offset, current_revision);
}

status save_workspace(const std::string& path, ws* w) {
  stamp_image(w);
  // The task's interface table lives in the task, never in the image.
  const uint32_t task_vars = w->task_vars;
  w->task_vars = 0;
  const uint32_t length = pkws(w);
  const int r = write_ws(path, length, w->at(0));
  unpkws(w);
  w->task_vars = task_vars;
  return r == 0 ? status::ok : status::io_error;
}

// --- Loading --------------------------------------------------------------------

namespace {

// Header words that hold a heap offset or 0.
constexpr uint32_t heap_words[] = {336, 372, 412, 452, 984};
// The slot of the function defined last: a symbol entry or a local record
// on the stack, or 0.
constexpr uint32_t definition_slot = 432;

// Every block in use is referred to by the one word its owner word names.
bool check_owners(ws* s, uint32_t heap_first) {
  const uint32_t heap_top = s->heap_top, sp = s->sp, end = s->ws_end;
  auto inside = [&](uint64_t slot) {
    return slot % 2 == 0 && ((slot >= 256 && slot + 4 <= heap_top) || (slot >= sp && slot + 4 <= end));
  };
  for (uint32_t blk = heap_first; blk < heap_top; blk += rd32(s->at(blk + 4)) + 4) {
    const uint8_t flags = *s->at(blk);
    if (flags & 0x80) continue;  // free
    const uint32_t owner = rd32(s->at(blk - 4));
    uint64_t slot;
    switch (flags & 0x0f) {
      case 0: slot = owner; break;
      case 2: slot = uint64_t{owner} + 2; break;
      case 4: slot = uint64_t{owner} + 4; break;
      case 8: slot = uint64_t{owner} + 8; break;
      case 1:
      case 5: {
        if (s->obj_pool == 0 || s->obj_pool + 20 > heap_top) return false;
        slot = uint64_t{s->obj_pool} + 40 + 4ull * rd32(s->at(blk + 16));
        break;
      }
      default: return false;
    }
    if (!inside(slot) || rd32(s->at(static_cast<uint32_t>(slot))) != blk) return false;
  }
  return true;
}

// Where an image's parts go in a block of `n_block` bytes: header and heap
// as they are, the stack at the end of the block with its frames moved with
// it. Read from the header alone.
struct placement {
  uint32_t n = 0;  // bytes of the image
  uint32_t heap_top = 0, sp = 0, end = 0, frame = 0;
  uint64_t heap_first = 0;
  uint32_t new_end = 0, new_sp = 0, d = 0;
  bool drop_si = false;
  uint32_t slot = 0;
  bool slot_local = false;
};

status plan_placement(const uint8_t* head, size_t n, uint32_t n_block, placement& pl) {
  if (n < wsl::user_symtab + 8) return status::invalid;
  pl.n = static_cast<uint32_t>(n);
  pl.heap_top = rd32(head + 408);
  pl.end = rd32(head + 308);
  pl.sp = rd32(head + 348);
  pl.frame = rd32(head + 324);
  pl.heap_first = uint64_t{wsl::user_symtab} + 16ull * rd16(head + 1012) + 4;
  if (pl.heap_top % 4 != 0 || pl.heap_top < pl.heap_first || pl.heap_top > n) return status::invalid;
  if (pl.end < pl.sp || uint64_t{pl.heap_top} + (pl.end - pl.sp) != n) return status::invalid;
  if (pl.end == pl.sp) pl.end += 4;
  const uint32_t stack_length = pl.end - pl.sp;
  if (stack_length < 4) return status::invalid;
  const bool si_empty = pl.end - 4 == pl.sp;
  pl.new_end = pl.end;
  if (pl.end > n_block) {
    pl.new_end = n_block;
    pl.drop_si = !si_empty;
  } else if (si_empty) {
    pl.new_end = n_block;
  }
  if (pl.new_end % 2 != 0 || pl.new_end < stack_length || pl.new_end - stack_length < pl.heap_top + 4)
    return status::invalid;
  pl.d = pl.new_end - pl.end;
  pl.new_sp = pl.sp + pl.d;
  pl.slot = rd32(head + definition_slot);
  pl.slot_local = pl.slot >= pl.sp && pl.slot < pl.end;
  return status::ok;
}

// The heap of the image (`heap` holds it at its own offsets): every block
// inside it, 4-aligned, at least its header; the header's heap words and
// the definition slot inside what they name.
status check_heap(const uint8_t* heap, const placement& pl) {
  for (uint64_t blk = pl.heap_first; blk < pl.heap_top;) {
    if (blk + 8 > pl.heap_top) return status::invalid;
    const uint32_t len = rd32(heap + blk + 4);
    if (len < 8 || len % 4 != 0 || blk + len + 4 > pl.heap_top) return status::invalid;
    blk += uint64_t{len} + 4;
  }
  for (uint32_t at : heap_words) {
    const uint32_t v = rd32(heap + at);
    if (v != 0 && (v < pl.heap_first || v >= pl.heap_top)) return status::invalid;
  }
  if (pl.slot != 0 && !pl.slot_local && !(pl.slot >= wsl::symtab && uint64_t{pl.slot} + 16 <= pl.heap_first))
    return status::invalid;
  return status::ok;
}

// The header words of the placed image (its parts are in `into`), and its
// frame chain moved with the stack; then its owners checked.
status fix_placement(ws* into, const placement& pl, uint32_t n_block) {
  uint8_t* base = into->at(0);
  wr32(base + pl.new_end - 4, 0);
  wr32(base + 308, pl.new_end);
  wr32(base + 348, pl.new_sp);
  wr32(base + block_size_offset, n_block);
  if (pl.slot_local) wr32(base + definition_slot, pl.slot + pl.d);  // moves with the stack

  // The frame chain: links rise strictly towards the bottom word.
  const uint32_t new_frame = pl.frame + pl.d;
  wr32(base + 324, new_frame);
  if (pl.drop_si) wr16(base + version_offset, 0);  // the loading command clears the state indicator
  for (uint32_t f = new_frame;;) {
    if (f < pl.new_sp || f > pl.new_end - 4 || f % 2 != 0) return status::invalid;
    const uint32_t next = rd32(base + f);
    if (next == 0) break;
    if (f < 92 + 24 || f - 24 < pl.new_sp) return status::invalid;
    const uint32_t moved = next + pl.d;
    if (moved <= f) return status::invalid;  // a cycle or a link that goes up the stack
    wr32(base + f, moved);
    wr32(base + f - 24, rd32(base + f - 24) + pl.d);
    f = moved;
  }
  return check_owners(into, static_cast<uint32_t>(pl.heap_first)) ? status::ok : status::invalid;
}

// Checks the image's own structure and builds it into `into` (a block of
// the active block's size).
status place_image(const std::vector<uint8_t>& b, ws* into, uint32_t n_block) {
  placement pl;
  if (const status s = plan_placement(b.data(), b.size(), n_block, pl); s != status::ok) return s;
  if (const status s = check_heap(b.data(), pl); s != status::ok) return s;
  uint8_t* base = into->at(0);
  std::memcpy(base, b.data(), pl.heap_top);
  std::memcpy(base + pl.new_sp, b.data() + pl.heap_top, pl.n - pl.heap_top);
  return fix_placement(into, pl, n_block);
}

// The block an image is read into and checked in before it replaces the
// active one: one per thread (a load runs to its end without yielding to
// another task of the thread), of the size of the last block loaded into,
// kept so that a load reads into memory that is already there.
ws* load_block(uint32_t n_block) {
  thread_local std::unique_ptr<ws_context> spare;
  if (!spare || spare->size() != n_block) {
    spare.reset();
    spare = std::make_unique<ws_context>(n_block);
  }
  return spare->block();
}

// The checked image in `s` becomes the active workspace `w`.
// The words of an image that point outside it: the active workspace keeps
// its own.
struct outside_words {
  uint32_t jb_exec, jb_line, work_bufs[8], task_vars;
  explicit outside_words(const ws* a) : jb_exec(a->jb_exec), jb_line(a->jb_line), task_vars(a->task_vars) {
    std::memcpy(work_bufs, a->work_bufs, sizeof work_bufs);
  }
  void put(ws* s) const {
    s->jb_exec = jb_exec;
    s->jb_line = jb_line;
    std::memcpy(s->work_bufs, work_bufs, sizeof work_bufs);
    s->task_vars = task_vars;
  }
};

status adopt_image(ws* s, ws* w, bool closing_objects) {
  // Words that point outside the image come from the active workspace.
  outside_words(w).put(s);
  s->pending_text = 0;
  s->lex_aux = 0;
  const int16_t version = static_cast<int16_t>(s->ws_version);
  if (version != 0 && version <= 699) {
    std::memset(s->at(offsetof(ws, obj_pool)), 0, offsetof(ws, task_vars) - offsetof(ws, obj_pool));
    s->cur_class = 0;
  }
  if (check_integrity(s) != integrity::sound || !image_structures_sound(s)) return status::invalid;

  // Accepted: replace the active workspace (unless it was read in place).
  if (closing_objects) close_external_interfaces_of(w);
  if (s != w) {
    std::memcpy(w->at(0), s->at(0), s->heap_top);
    std::memcpy(w->at(s->sp), s->at(s->sp), s->ws_end - s->sp);
  }
  image_replaced(w);
  const uint16_t print_width = sup_rd16(w, 2);  // ⎕PW from the setting, once there is one
  if (print_width != 0) wr16(w->at(wsl::symtab + 6 * 8 + 4), print_width);
  w->tfmt = sup_rd16(w, 6);
  w->input_kind = 0;
  w->check_ws = 0;
  set_uncollected_garbage_limit(w);
  return status::ok;
}

// Reads exactly n bytes: 0, 3 a failure (errno kept), 7 the file ends first.
int read_exact(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t k = ::read(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    if (k == 0) return 7;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return 0;
}

status read_failure(int r) { return r == 3 ? status::io_error : status::invalid; }

}  // namespace

status load_image(std::vector<uint8_t>& image, ws* w, bool closing_objects) {
  if (accept_image(image.data(), image.size()) != 0) return status::not_recognized;
  const uint32_t n_block = rd32(sup_field(w, sup::ws_size));  // the active block's size
  // The model of the system-variable entries an older image lacks.
  ws_context model(min_ws_size + 4096);
  clear_ws(model.block());
  const status converted = convert_image(image, model.block(), n_block);
  if (converted != status::ok) return converted;
  ws* s = load_block(n_block);
  const status placed = place_image(image, s, n_block);
  if (placed != status::ok) return placed;
  return adopt_image(s, w, closing_objects);
}

status load_workspace(const std::string& path, ws* w, bool closing_objects, bool expendable) {
  const int64_t size = size_ws(path);
  if (size < 0) return latest_error() == ENOENT ? status::not_found : status::io_error;
  const uint32_t n_block = rd32(sup_field(w, sup::ws_size));
  if (size > n_block) return status::too_large;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? status::not_found : (fail(errno), status::io_error);
  struct closer {
    int fd;
    ~closer() { ::close(fd); }
  } closing{fd};
  const auto n = static_cast<size_t>(size);

  // An image of this machine's current layout is read straight into its
  // places in the load block: the header first, then the heap behind it and
  // the stack at the end. Any other, or one whose header does not plan, is
  // read whole and converted first.
  ws* s = expendable ? w : load_block(n_block);
  uint8_t* base = s->at(0);
  const size_t head = std::min<size_t>(n, wsl::user_symtab);
  {
    const outside_words keep(w);
    const int r = read_exact(fd, base, head);
    if (expendable) keep.put(w);  // whatever comes of the load
    if (r != 0) return read_failure(r);
  }
  placement pl;
  if (accept_image(base, head) == 0 && native_image(base, head) &&
      convert_native(base, head) == status::ok && plan_placement(base, n, n_block, pl) == status::ok) {
    if (const int r = read_exact(fd, base + head, pl.heap_top - head); r != 0) return read_failure(r);
    if (const int r = read_exact(fd, base + pl.new_sp, n - pl.heap_top); r != 0) return read_failure(r);
    if (const status st = check_heap(base, pl); st != status::ok) return st;
    if (const status st = fix_placement(s, pl, n_block); st != status::ok) return st;
    return adopt_image(s, w, closing_objects);
  }
  if (expendable) {
    // The header read in place is read again with the rest of the image.
    if (::lseek(fd, 0, SEEK_SET) != 0) return fail(errno), status::io_error;
    std::vector<uint8_t> image(n);
    if (const int r = read_exact(fd, image.data(), n); r != 0) return read_failure(r);
    return load_image(image, w, closing_objects);
  }
  std::vector<uint8_t> image(base, base + head);
  image.resize(n);
  if (const int r = read_exact(fd, image.data() + head, n - head); r != 0) return read_failure(r);
  return load_image(image, w, closing_objects);
}

bool value_block_sound(const uint8_t* block, uint32_t length) {
  return array_block_sound(block, 0, length, uint64_t{length} + 64);
}

status find_workspace(const std::string& path, const uint8_t key[lock_size], int& result) {
  uint8_t head[head_size];
  const int r = read_ws(path, head_size, head);
  if (r == 1) {
    result = 0;
    return status::ok;
  }
  if (r == 7) {
    result = 13;
    return status::not_recognized;
  }
  if (r != 0) {
    result = 13;
    return status::io_error;
  }
  result = std::memcmp(head + lock_offset, key, lock_size) == 0 ? 1 : -1;
  return status::ok;
}

std::string short_id(const ws* w) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(w) + id_offset;
  const uint32_t n = std::min<uint32_t>(p[0], id_max);
  return internal_to_utf8(std::span<const uint8_t>(p + 1, n));
}

void set_short_id(const std::string& id, ws* w) {
  const auto text = utf8_to_internal(id).text;
  uint8_t* p = w->at(id_offset);
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(text.size()), id_max);
  std::memset(p, 0, id_max + 1);
  p[0] = static_cast<uint8_t>(n);
  std::memcpy(p + 1, text.data(), n);
}

}  // namespace kova::wsfile
