// The task's tied component files and the path-mode file.
#include "files/cf_ties.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "commands/libraries.h"
#include "core/supervisor.h"
#include "files/cf_errors.h"
#include "files/cf_host.h"
#include "host/charset.h"
#include "host/charset_codes.h"

namespace kova {

namespace {

// The result word of the next host call: the call replaces the latest
// error, so a message of this layer no longer waits.
int* result_word(component_files_state& f) {
  // With the flag cleared, latest_error_afl builds its text afresh from last_error instead of
  // returning the older message.
  f.message_set = false;
  return &f.last_error;
}
// After a host call: the core's record of the last component-file error
// follows the task's.
int noted(component_files_state& f, int r) {
  // In calls of the form noted(f, host_...(..., result_word(f))) the arguments are evaluated
  // first, so the host call has already stored its error in last_error when it is copied here.
  latest_error_afl() = f.last_error;
  return r;
}

// Leaves one of this layer's messages; answers `r`.
int message(component_files_state& f, const char* text, int r) {
  // The text is cut to the buffer's size. last_error keeps its old value; message_set is what
  // makes latest_error_afl prefer this text.
  std::snprintf(f.message, sizeof f.message, "%s", text);
  f.message_set = true;
  return r;
}

// Makes the slot free for reuse, tie 0 being the mark of a free slot. Nothing is closed here: a
// caller with an open descriptor closes it first, because ref is overwritten with -1 and the
// descriptor would be lost.
void clear_slot(comp_tie_slot& s) {
  s.path.clear();
  s.path.shrink_to_fit();
  s.name.clear();
  s.name.shrink_to_fit();
  s.tie = 0;
  s.passnumber = 0;
  s.ref = -1;
  s.remote = false;
  s.exclusive = false;
  s.held = false;
}

// Finding a slot does not reserve it. It stays free until its tie is set, so a caller that fails
// in between has nothing to give back.
comp_tie_slot* free_slot(component_files_state& f) {
  for (comp_tie_slot& s : f.slots)
    if (s.tie == 0) return &s;
  return nullptr;
}

// Whether this task's own ties keep out a tie of the file at `path` (for
// this task alone when `exclusive`): a tie of the same file where one of
// the two is exclusive. Waiting would not help, the task itself has it.
bool kept_out_here(const component_files_state& f, const std::string& path, bool exclusive) {
  std::string host;
  struct stat file;
  // A path that cannot be formed or examined counts as not kept out; the open that follows in
  // comp_tie then reports the real error.
  if (make_afl_spec(path.c_str(), host) != 0 || ::stat(host.c_str(), &file) != 0) return false;
  for (const comp_tie_slot& s : f.slots) {
    // Two shared ties of one file may stand side by side, so a slot matters only when the new tie
    // or the existing one is exclusive.
    if (s.tie == 0 || s.ref < 0 || !(exclusive || s.exclusive)) continue;
    struct stat tied;
    // Device and inode are compared rather than path text, so a file reached by a second link or
    // another spelling of its path is still recognised.
    if (::fstat(s.ref, &tied) == 0 && tied.st_dev == file.st_dev && tied.st_ino == file.st_ino) return true;
  }
  return false;
}

// any_held sums up the slots and lets comp_release_all and held_through_another_tie finish early.
// After one tie goes it must be computed again, since another tie may still be held.
void recount_held(component_files_state& f) {
  f.any_held = std::any_of(std::begin(f.slots), std::end(f.slots), [](const comp_tie_slot& s) { return s.tie != 0 && s.held; });
}

}  // namespace

// Closes whatever is still open when the task's state goes. The test is on the descriptor, not on
// the tie number, and errors are dropped because the state that would record them is going too.
component_files_state::~component_files_state() {
  int ignored = 0;
  for (comp_tie_slot& s : slots)
    if (s.ref >= 0) host_close_afl(&s.ref, &ignored);
  if (path_ref >= 0) host_close_afl(&path_ref, &ignored);
}

// --- The task's block and the table ---------------------------------------

component_files_state& get_task_component_files(ws* w) {
  // The block is created at first use and owned by the context. The cast is unchecked, so this
  // pointer must hold no other kind of layer_state.
  std::unique_ptr<layer_state>& p = context_of(w).component_files;
  if (!p) p = std::make_unique<component_files_state>();
  return static_cast<component_files_state&>(*p);
}

// Compares open descriptors by device and inode. If either fstat fails the answer is false, so the
// two count as different files.
bool same_host_file(int a, int b) {
  struct stat sa{}, sb{};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Tells whether a hold taken through a different tie of this task already covers the slot's file.
// The test of any_held spares the fstat calls in the common case of no holds.
bool held_through_another_tie(const component_files_state& files, const comp_tie_slot& slot) {
  if (!files.any_held) return false;
  for (const comp_tie_slot& o : files.slots)
    if (&o != &slot && o.tie != 0 && o.held && o.ref >= 0 && same_host_file(o.ref, slot.ref)) return true;
  return false;
}

// Tie 0 is refused before the search, since 0 marks a free slot and would otherwise match one.
int find_comp_tie(int32_t tie, const component_files_state& files) {
  if (tie == 0) return -1;
  for (int i = 0; i < cft::max_ties; ++i)
    if (files.slots[i].tie == tie) return i;
  return -1;
}

// The pointer leads into the task's own table, so untying the number later empties the slot it
// points to.
comp_tie_slot* comp_slot(int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  return i < 0 ? nullptr : &f.slots[i];
}

// Answers one more than the highest tie in use and does not fill gaps: ties 1 and 5 give 6, and no
// ties give 1.
int32_t comp_get_next_tie(ws* w) {
  int32_t top = 0;
  for (const comp_tie_slot& s : get_task_component_files(w).slots) top = std::max(top, s.tie);
  return top + 1;
}

// --- Creating, tying and untying ------------------------------------------

int comp_create(const uint8_t* name, int32_t length, int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  if (tie <= 0 || find_comp_tie(tie, f) >= 0) return message(f, "Duplicate tie number", 3);
  comp_tie_slot* s = free_slot(f);
  if (s == nullptr) return message(f, "Too many tied files", 3);
  const std::string path = get_pathname_compfile(name, length);
  if (path.empty()) return message(f, "Can't form pathname", 3);
  // The file is created first and then opened exclusively as a separate step. A nonzero host
  // result from either is returned unchanged, with the slot still free.
  if (const int r = noted(f, host_create_afl(path.c_str(), result_word(f))); r != 0) return r;
  int ref = -1;
  if (const int r = noted(f, host_open_afl_write(path.c_str(), true, &ref, result_word(f), w)); r != 0) return r;
  try {
    // The copies, which may throw, come before the tie number is set. If memory runs out the slot
    // still counts as free and just the descriptor has to be closed.
    s->name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
    s->path = path;
  } catch (const std::bad_alloc&) {
    host_close_afl(&ref, &f.last_error);
    clear_slot(*s);
    return message(f, "Out of memory", 3);
  }
  s->tie = tie;
  s->passnumber = 0;
  s->ref = ref;
  s->remote = false;
  // Matches the exclusive open above. It lets comp_lock and comp_unlock skip the host lock for
  // operations on this tie.
  s->exclusive = true;
  s->held = false;
  return 0;
}

int comp_tie(const uint8_t* name, int32_t length, int32_t tie, bool shared, int32_t passnumber, ws* w) {
  component_files_state& f = get_task_component_files(w);
  if (tie <= 0 || find_comp_tie(tie, f) >= 0) return message(f, "Duplicate tie number", cferr::io_error);
  comp_tie_slot* s = free_slot(f);
  if (s == nullptr) return message(f, "Too many tied files", cferr::io_error);
  const std::string path = get_pathname_compfile(name, length);
  if (path.empty()) return message(f, "Can't form pathname", cferr::io_error);
  if (kept_out_here(f, path, !shared)) {
    *result_word(f) = EBUSY;
    // No host call was made, so EBUSY was stored by hand; this passes it on to the core's record,
    // and the returned 0 is not used.
    noted(f, 0);
    return cferr::held;
  }
  int ref = -1;
  // Turns the host result into the engine's error code. The finer cause stays in last_error, where
  // latest_error_afl finds it.
  switch (noted(f, host_open_afl_write(path.c_str(), !shared, &ref, result_word(f), w))) {
    case cfh::ok: break;
    case cfh::busy: return cferr::held;
    case cfh::no_such_file: return cferr::not_in_system;
    default: return cferr::io_error;
  }
  try {
    s->name.assign(reinterpret_cast<const char*>(name), static_cast<size_t>(length));
    s->path = path;
  } catch (const std::bad_alloc&) {
    int ignored = 0;
    host_close_afl(&ref, &ignored);
    clear_slot(*s);
    return message(f, "Out of memory", 3);
  }
  s->tie = tie;
  // The passnumber is stored without being checked against the file. comp_lock and comp_hold later
  // compare the number they are given with this one.
  s->passnumber = passnumber;
  s->ref = ref;
  s->remote = false;
  s->exclusive = !shared;
  s->held = false;
  return 0;
}

// Untying a number that is not tied counts as success.
int comp_untie(int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  if (i < 0) return 0;
  comp_tie_slot& s = f.slots[i];
  if (s.held) host_unlock_afl(s.ref, result_word(f));
  // Cleared before the recount, which looks at each tied slot and would still count this one.
  s.held = false;
  recount_held(f);
  if (noted(f, host_close_afl(&s.ref, result_word(f))) != 0) return cferr::io_error;
  clear_slot(s);
  return 0;
}

// Goes through the whole table even if a close fails. Since no tie is left afterwards, any_held
// can be set to false without a recount.
void comp_untie_all(ws* w) {
  component_files_state& f = get_task_component_files(w);
  for (comp_tie_slot& s : f.slots) {
    if (s.tie == 0) continue;
    if (s.ref >= 0) host_close_afl(&s.ref, result_word(f));
    clear_slot(s);
  }
  f.any_held = false;
}

// --- Blocks and locks of a tie ---------------------------------------------

int comp_read(int32_t tie, size_t length, int64_t offset, void* buffer, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  // An unknown tie answers 1 without a host call, so the last error recorded stays as it was.
  if (i < 0) return 1;
  return noted(f, host_read_afl(length, offset, buffer, f.slots[i].ref, result_word(f)));
}

int comp_write(int32_t tie, size_t length, int64_t offset, const void* buffer, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  if (i < 0) return 1;
  return noted(f, host_write_afl(length, offset, buffer, f.slots[i].ref, result_word(f)));
}

int comp_sync(int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  if (i < 0) return 1;
  return noted(f, host_sync_afl(f.slots[i].ref, result_word(f)));
}

int64_t comp_physical_size(int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  if (i < 0) return 0;
  const int64_t size = host_physical_size(f.slots[i].ref, result_word(f));
  // The host call returns the size and not a result code, so noted is called just to copy the
  // error to the core's record.
  noted(f, 0);
  return size;
}

int comp_lock(int32_t tie, int32_t passnumber, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  if (i < 0) return 1;
  const comp_tie_slot& s = f.slots[i];
  // The passnumber is checked before the shortcut below, so a wrong one is refused even when the
  // tie is exclusive or held.
  if (passnumber != s.passnumber) return 6;
  // An exclusive tie or a hold already keeps others out. When the hold belongs to another tie of
  // this task, a second lock on the same file would wait on the task's own.
  if (s.exclusive || s.held || held_through_another_tie(f, s)) return 0;
  return noted(f, host_lock_afl(s.ref, result_word(f), cft::lock_retries));
}

int comp_unlock(int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const int i = find_comp_tie(tie, f);
  if (i < 0) return 1;
  const comp_tie_slot& s = f.slots[i];
  // The same test as in comp_lock, and the two must stay alike: where no lock was taken for the
  // operation none is released, and a hold outlasts the single operation.
  if (s.exclusive || s.held || held_through_another_tie(f, s)) return 0;
  // The error word is passed directly instead of through result_word, so a message left by this
  // layer during the operation can still be read after the unlock.
  host_unlock_afl(s.ref, &f.last_error);
  return 0;
}

// --- Listings ------------------------------------------------------------------

int comp_names(uint32_t& rows, uint32_t& width, uint8_t* buffer, size_t capacity, ws* w) {
  // The first pass finds the number of rows and the longest name, the second fills the matrix.
  // Names of 3 and 5 characters give 2 rows of width 5, 10 bytes, the shorter one padded with two
  // blanks.
  const component_files_state& f = get_task_component_files(w);
  uint32_t n = 0;
  size_t longest = 0;
  for (const comp_tie_slot& s : f.slots) {
    if (s.tie == 0) continue;
    ++n;
    longest = std::max(longest, s.name.size());
  }
  // The product is formed in size_t so that it cannot wrap at 32 bits. On refusal rows and width
  // are left unset.
  if (size_t{n} * longest > capacity) return 4;
  rows = n;
  width = static_cast<uint32_t>(longest);
  uint8_t* row = buffer;
  for (const comp_tie_slot& s : f.slots) {
    if (s.tie == 0) continue;
    std::memcpy(row, s.name.data(), s.name.size());
    std::memset(row + s.name.size(), ch::blank, longest - s.name.size());
    row += longest;
  }
  return 0;
}

int comp_nums(uint32_t& count, int32_t* buffer, size_t capacity, ws* w) {
  const component_files_state& f = get_task_component_files(w);
  uint32_t n = 0;
  for (const comp_tie_slot& s : f.slots) n += s.tie != 0;
  // The capacity is in bytes while the buffer is indexed by four-byte numbers. The test comes
  // before count is touched, so a refusal leaves it unchanged.
  if (capacity <= size_t{4} * n) return 4;
  count = 0;
  for (const comp_tie_slot& s : f.slots)
    if (s.tie != 0) buffer[count++] = s.tie;
  return 0;
}

namespace {

// Upper and lower case are equal here, so X.AQF qualifies. The length of at least 5 demands a
// character before the ending: a file named just .aqf does not.
bool ends_aqf(const std::string& n) {
  if (n.size() < 5) return false;
  std::string tail = n.substr(n.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".aqf";
}

// The length test comes first, because n.size() - k would wrap around for a name shorter than the
// suffix.
bool ends_with(const std::string& n, const char* suffix) {
  const size_t k = std::strlen(suffix);
  return n.size() >= k && n.compare(n.size() - k, k, suffix) == 0;
}

// Typed KVFL (attribute or sidecar), or a first block that begins "MDIR".
bool is_component_file(const std::string& path) {
  char type[4];
  // The attribute must be exactly four bytes long: a longer one makes getxattr fail with this
  // buffer size, and a shorter one gives a smaller count.
  if (::getxattr(path.c_str(), cfh::type_attr, type, 4) == 4 && std::memcmp(type, cfh::file_type, 4) == 0) return true;
  char head[4];
  const auto starts = [&](const std::string& p, const char* magic) {
    // O_NONBLOCK keeps the open from waiting if the path should name a FIFO.
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    const bool yes = ::pread(fd, head, 4, 0) == 4 && std::memcmp(head, magic, 4) == 0;
    ::close(fd);
    return yes;
  };
  return starts(path + cfh::sidecar_suffix, cfh::file_type) || starts(path, "MDIR");
}

}  // namespace

// Appends to names without clearing it, in the order readdir delivers. A folder that cannot be
// opened gives no names and still the result 0.
int comp_lib(const char* path, std::vector<std::string>& names) {
  const char* p = path ? path : "";
  is_remote_thingy(&p);
  std::string folder = *p ? p : ".";
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return 0;
  if (folder.back() != '/') folder += '/';
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == ".." || is_sidecar_name(n.c_str()) || ends_with(n, cfh::sidecar_suffix)) continue;
    const std::string full = folder + n;
    struct stat s;
    if (::stat(full.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
    // The ending is tested first because it needs no file access; other files must be examined for
    // their type.
    if (!ends_aqf(n) && !is_component_file(full)) continue;
    std::string entry = n;
    // Removes any three-character extension, not just aqf: SALES.aqf becomes SALES and a typed
    // DATA.bin becomes DATA, while X.c stays whole.
    if (entry.size() >= 5 && entry[entry.size() - 4] == '.') entry.resize(entry.size() - 4);
    names.push_back(std::move(entry));
  }
  ::closedir(d);
  return 0;
}

// --- Erasing and renaming ----------------------------------------------------

int comp_erase(const uint8_t* name, int32_t length, int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const std::string path = get_pathname_compfile(name, length);
  if (path.empty()) return message(f, "Out of system memory", cferr::io_error);
  // With a tie number, the name must lead to the path stored for that tie. With 0 the name alone
  // decides.
  if (tie != 0) {
    const int i = find_comp_tie(tie, f);
    if (i < 0) return message(f, "File tie number not found", cferr::io_error);
    if (f.slots[i].path != path) return message(f, "File name does not match tie number", cferr::io_error);
  }
  // Every tie of this task on that path is closed before the erase, not just the one given. These
  // ties are gone even if the erase then fails.
  for (comp_tie_slot& s : f.slots) {
    if (s.tie == 0 || s.path != path) continue;
    host_close_afl(&s.ref, result_word(f));
    clear_slot(s);
  }
  // A cleared slot may have been the last one held, so the summary flag is computed again.
  recount_held(f);
  return noted(f, host_erase_afl(path.c_str(), result_word(f))) == 0 ? 0 : cferr::io_error;
}

int comp_rename(const uint8_t* old_name, int32_t old_length, const uint8_t* new_name, int32_t new_length,
                int32_t tie, ws* w) {
  component_files_state& f = get_task_component_files(w);
  const std::string new_path = get_pathname_compfile(new_name, new_length);
  if (new_path.empty()) return message(f, "Out of system memory", cferr::io_error);
  std::string old_path;
  // A tie number takes precedence: the old path comes from its slot and old_name is not looked at.
  if (tie != 0) {
    const int i = find_comp_tie(tie, f);
    if (i < 0) return message(f, "File tie number not found", cferr::io_error);
    old_path = f.slots[i].path;
  } else {
    old_path = get_pathname_compfile(old_name, old_length);
    if (old_path.empty()) return message(f, "Out of system memory", cferr::io_error);
  }
  const char* from = old_path.c_str();
  const char* to = new_path.c_str();
  // These calls also move from and to past a leading arrow, so the host rename below gets the bare
  // paths.
  if (is_remote_thingy(&from) != is_remote_thingy(&to))
    return message(f, "Cannot rename file across network", cferr::io_error);
  // An open file keeps its descriptor, its open-mode lock and any hold
  // across the rename, so a tie's file is not closed and tied again: no
  // other task or process can take it in between.
  if (noted(f, host_rename_afl(from, to, result_word(f))) != 0) return cferr::io_error;
  try {
    // All ties with the old path are updated, because comp_erase and later renames find a file's
    // ties by comparing the stored path.
    for (comp_tie_slot& s : f.slots) {
      if (s.tie == 0 || s.path != old_path) continue;
      s.path = new_path;
      s.name.assign(reinterpret_cast<const char*>(new_name), static_cast<size_t>(new_length));
    }
  } catch (const std::bad_alloc&) {
    return message(f, "Out of memory", 3);
  }
  return 0;
}

// --- Host paths -------------------------------------------------------------------

std::string get_pathname_compfile(const uint8_t* name, int32_t length) {
  // An empty string is the failure answer, which the callers test for and turn into a message.
  if (length < 0 || length > cft::max_name) return {};
  std::vector<uint8_t> n(name, name + length);
  // A name without a slash or colon gets the ending .aqf, in the internal character code like the
  // name itself: SALES becomes SALES.aqf, and A.B becomes A.B.aqf. A name with either character is
  // used as given.
  if (std::find_if(n.begin(), n.end(), [](uint8_t c) { return c == ch::slash || c == ch::colon; }) == n.end())
    for (const char c : {'.', 'a', 'q', 'f'}) n.push_back(fontin(static_cast<uint8_t>(c)));
  char* p = get_pathname(n.data(), static_cast<int32_t>(n.size()), 4);
  if (p == nullptr) return {};
  std::string path = p;
  std::free(p);
  return path;
}

// Moves the caller's pointer past one leading up or down arrow. The answer is false in either
// case, so the moved pointer is the real effect. The test for 0 keeps an empty path from being
// stepped over.
bool is_remote_thingy(const char** path) {
  const auto c = static_cast<uint8_t>(**path);
  if (c != 0 && (c == fontout(ch::up_arrow) || c == fontout(ch::down_arrow))) ++*path;
  return false;
}

// --- The path-mode file ----------------------------------------------------------

int create_afl(const char* path, ws* w) {
  component_files_state& f = get_task_component_files(w);
  f.path_remote = is_remote_thingy(&path);
  return noted(f, host_create_afl(path, result_word(f)));
}

namespace {
// The path mode has a single descriptor per task, path_ref, which the read, write, sync and close
// calls below share. Opening for writing is exclusive.
int open_path_mode(const char* path, bool write, ws* w) {
  component_files_state& f = get_task_component_files(w);
  f.path_remote = is_remote_thingy(&path);
  // An earlier operation's file still open is closed first.
  if (f.path_ref >= 0) host_close_afl(&f.path_ref, result_word(f));
  return noted(f, write ? host_open_afl_write(path, true, &f.path_ref, result_word(f), w)
                        : host_open_afl_read(path, &f.path_ref, result_word(f), w));
}
}  // namespace

int open_afl_read(const char* path, ws* w) { return open_path_mode(path, false, w); }
int open_afl_write(const char* path, ws* w) { return open_path_mode(path, true, w); }

int read_afl(size_t length, int64_t offset, void* buffer, ws* w) {
  component_files_state& f = get_task_component_files(w);
  return noted(f, host_read_afl(length, offset, buffer, f.path_ref, result_word(f)));
}

int write_afl(size_t length, int64_t offset, const void* buffer, ws* w) {
  component_files_state& f = get_task_component_files(w);
  return noted(f, host_write_afl(length, offset, buffer, f.path_ref, result_word(f)));
}

int sync_afl(ws* w) {
  component_files_state& f = get_task_component_files(w);
  return noted(f, host_sync_afl(f.path_ref, result_word(f)));
}

int close_afl(ws* w) {
  component_files_state& f = get_task_component_files(w);
  return noted(f, host_close_afl(&f.path_ref, result_word(f)));
}

// --- The latest error -------------------------------------------------------------

const uint8_t* latest_error_afl(ws* w) {
  component_files_state& f = get_task_component_files(w);
  // Text built here does not set message_set, so a later call builds it again from the then
  // current last_error.
  if (!f.message_set) host_error_text(f.last_error, f.message, sizeof f.message);
  size_t n = std::strlen(f.message);
  // Drops at most two trailing line-end characters, enough for one CR LF pair.
  for (int k = 0; k < 2 && n > 0 && (f.message[n - 1] == '\r' || f.message[n - 1] == '\n'); ++k) --n;
  // Each byte is converted to the internal character code. The result lies in the task's state and
  // is overwritten by the next call.
  for (size_t i = 0; i < n; ++i) f.translated[i] = fontin(static_cast<uint8_t>(f.message[i]));
  f.translated[n] = 0;
  return f.translated;
}

}  // namespace kova
