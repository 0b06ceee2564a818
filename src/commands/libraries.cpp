// Workspace libraries, host paths, ⎕LIB and ⎕MOUNT.
#include "commands/libraries.h"

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/errors.h"
#include "core/heap.h"
#include "core/supervisor.h"
#include "core/system_variable_store.h"
#include "core/system_error_dump.h"
#include "core/values.h"
#include "host/charset.h"
#include "host/charset_codes.h"
#include "host/host_files.h"
#include "host/settings.h"

namespace kova {

namespace {

// Index of the library10 setting, which stands for numbers from 10 up except 99. It has no row in
// the ⎕MOUNT table, so library_to_path reads it straight from the settings.
constexpr uint32_t other_library = 10;
constexpr uint32_t min_space = 512;
// 255 / 4 gives 63 whole words per row, times 10 rows: the numeric form of ⎕MOUNT reaches 2520
// bytes and leaves the last 30 of the ten rows alone.
constexpr uint32_t mount_words = lib::row_length / 4 * lib::rows;  // 630

// The file-dialog names of this task.
struct dialog_names {
  std::string last_file;
  std::string last_ws_file;
};
// One pair per thread, empty until set_file_dialog_names fills it; the "~" rule then works on
// empty names.
dialog_names& chosen() {
  static thread_local dialog_names d;
  return d;
}
// The task's two temporary files (.atm, .aff).
std::string& temp_name(int which) {
  // A name is made on first use and kept for the life of the thread, so repeated calls for the
  // same file give the same path.
  static thread_local std::string names[2];
  if (names[which].empty()) names[which] = my_tmpnam(nullptr);
  return names[which];
}

// The interpreter of this thread, whose ⎕MOUNT table names the libraries
// of `get_pathname`.
ws*& library_ws() {
  // Null until init_libraries or rebind_libraries has run on this thread; get_pathname then falls
  // back to the home folder.
  static thread_local ws* w = nullptr;
  return w;
}

// Ten rows of 255 internal characters with no terminator; shorter folders are padded with blanks,
// which library_to_path strips again.
uint8_t* mount_table(ws* w) { return sup_field(w, sup::qmt_table); }

bool blank_or_tab(uint8_t c) { return c == ch::blank || c == ch::tab; }

// Hands library_to_path to the core as a C string: the path is cut to size - 1 bytes, ended by a
// zero, and the length without the zero is returned. `size` must be at least 1, or size - 1 wraps.
uint32_t core_library_path(uint32_t library, char* out, uint32_t size, ws* w) {
  const std::string path = library_to_path(library, w);
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(path.size()), size - 1);
  std::memcpy(out, path.data(), n);
  out[n] = 0;
  return n;
}

// The single number of a ⎕LIB argument; DOMAIN ERROR when there is none.
int64_t single_integer(uint32_t r, ws* w) {
  if (arr_rank(w, r) > 2 || arr_count(w, r) != 1) domner(w);
  const uint8_t* d = w->at(arr_data(w, r));
  switch (arr_type(w, r)) {
    // Booleans are packed with the first element in the top bit, so the word 0x80000000 gives 1.
    case ty::boolean: return rd32(d) >> 31;
    case ty::integer:
    case ty::progression: return rdi32(d);
    case ty::floating: {
      const double v = rdf64(d);
      const double n = std::nearbyint(v);
      // A number within 1e-6 of an integer passes: 2.9999999 gives 3, 2.5 is a DOMAIN ERROR. The
      // comparison is negated so that a NaN, which fails every comparison, is refused too.
      if (!(std::fabs(v - n) <= 1e-6) || n < -2147483648.0 || n > 2147483647.0) domner(w);
      return static_cast<int64_t>(n);
    }
    default: domner(w);
  }
}

// Element i of a simple numeric array as an integer; DOMAIN ERROR when it
// is not one.
int32_t integer_element(uint32_t r, uint64_t i, ws* w) {
  const uint8_t* d = w->at(arr_data(w, r));
  switch (arr_type(w, r)) {
    // Element 33 is in the second word (33 / 32 = 1) at shift 31 - 1 = 30, the second bit from the
    // top.
    case ty::boolean: return static_cast<int32_t>((rd32(d + 4 * (i / 32)) >> (31 - i % 32)) & 1);
    case ty::integer: return rdi32(d + 4 * i);
    // A progression stores its first value and the elements go up by 1: with a start of 5, element
    // 2 is 7.
    case ty::progression: return rdi32(d) + static_cast<int32_t>(i);
    case ty::floating: {
      const double v = rdf64(d + 8 * i);
      // Unlike single_integer there is no tolerance here: the value must be whole. The range test
      // stops infinities, which equal their own floor.
      if (v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) domner(w);
      return static_cast<int32_t>(v);
    }
    default: domner(w);
  }
}

}  // namespace

bool is_sidecar_name(const char* name) { return name[0] == '.' && name[1] == '_'; }

void init_libraries(ws* w) {
  uint8_t* t = mount_table(w);
  std::memset(t, ch::blank, sup::qmt_size);
  const kova_settings& s = settings();
  // Copies library0 to library9 only. A folder name longer than 255 bytes is cut, and its bytes go
  // in as internal characters, which library_to_path turns back with fontout.
  for (uint32_t i = 0; i < lib::rows; ++i) {
    const std::string& folder = s.library[i];
    const size_t n = std::min<size_t>(folder.size(), lib::row_length);
    for (size_t k = 0; k < n; ++k) t[i * lib::row_length + k] = fontin(static_cast<uint8_t>(folder[k]));
  }
  set_library_path(core_library_path);
  set_dump_folder([](ws* x) { return library_to_path(0, x); });
  library_ws() = w;
}

void rebind_libraries(ws* w) { library_ws() = w; }

std::string library_to_path(uint32_t number, ws* w) {
  // 99 must be tested before the next line, which would otherwise take it for one of the numbers
  // from 10 up. A bare "~" expands to just the folder of the chosen file.
  if (number == lib::chosen_folder) return expand_file_selector_path("~", false, nullptr);
  if (number >= lib::rows) return settings().library[other_library];
  const uint8_t* row = mount_table(w) + number * lib::row_length;
  // Trims from both ends; `first` stops at `end`, so a row of blanks gives an empty range and then
  // the home folder. A row holding " /data/x " gives "/data/x/".
  uint32_t first = 0, end = lib::row_length;
  while (end > 0 && blank_or_tab(row[end - 1])) --end;
  while (first < end && blank_or_tab(row[first])) ++first;
  std::string folder;
  for (uint32_t i = first; i < end; ++i) folder += static_cast<char>(fontout(row[i]));
  if (folder.empty()) folder = get_home_path(nullptr);
  // Paths are POSIX: the folder always ends in "/".
  if (folder.back() != '/') folder += '/';
  return folder;
}

void set_file_dialog_names(const std::string& last_file, const std::string& last_ws_file) {
  chosen().last_file = last_file;
  chosen().last_ws_file = last_ws_file;
}

std::string expand_file_selector_path(const std::string& name, bool workspace_only, bool* found) {
  if (found) *found = false;
  if (name.empty() || name[0] != '~') return name;
  const dialog_names& d = chosen();
  // The condition covers the whole "or": the workspace name is taken when only workspaces are
  // wanted or when no other file has been chosen.
  const std::string& base = workspace_only || d.last_file.empty() ? d.last_ws_file : d.last_file;
  const size_t slash = base.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
  const std::string rest = name.substr(1);
  const size_t aws = rest.find(".aws");
  const size_t n = aws == std::string::npos ? rest.size() : aws;
  const std::string file = base.substr(folder.size());
  // With "/w/SALES.aws" chosen, "~SAL" and "~SALES.aws" both give that file, since only the part
  // before ".aws" is compared, while "~NEW" gives "/w/NEW". The test for n >= 1 keeps a bare "~"
  // from matching every file.
  if (n >= 1 && file.compare(0, n, rest, 0, n) == 0) {
    if (found) *found = true;
    return base;
  }
  return folder + rest;
}

std::string temp_file_path(int which) { return temp_name(which == 0 ? 0 : 1); }

char* get_pathname(const uint8_t* name, int32_t length, int mode) {
  if (length > 255) return nullptr;
  std::string text;
  for (int32_t i = 0; i < length; ++i) text += static_cast<char>(fontout(name[i]));
  int32_t library = -1;
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // At most 9 digits keep atoi within an int; a longer run of digits stays part of the file name.
  if (digits > 0 && digits <= 9) {
    size_t after = digits;
    while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
    // The digits count as a library number only when a blank or tab follows them and something
    // follows that. "12 " therefore remains a file name in library 0.
    if (after > digits && after < text.size()) {
      library = std::atoi(text.substr(0, digits).c_str());
      text.erase(0, after);
    }
  }
  std::string path;
  // Tested after the library number was removed, so "3 /a/b" becomes the host path "/a/b" and the
  // 3 has no effect.
  if (text.find('/') != std::string::npos) {
    path = host_process_filename(text.c_str(), mode);
  } else {
    const uint32_t number = library < 0 ? 0 : static_cast<uint32_t>(library);
    std::string folder = library_ws() ? library_to_path(number, library_ws()) : get_home_path(nullptr);
    // library_to_path gives the library10 setting as written, possibly without its final slash, so
    // one is added here before the name is joined on.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    path = host_process_filename((folder + text).c_str(), mode);
  }
  char* out = static_cast<char*>(std::malloc(path.size() + 1));
  if (!out) return nullptr;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return out;
}

bool list_folder(const std::string& folder, int kind, bool strip, std::vector<std::string>& names) {
  const std::string path = expand_file_selector_path(folder.empty() ? std::string(".") : folder, false, nullptr);
  DIR* d = ::opendir(path.c_str());
  if (!d) return false;
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || is_sidecar_name(n)) continue;
    std::string entry = n;
    // Only a true folder entry counts; a symbolic link to a folder has another type and is treated
    // as a file.
    bool is_folder = e->d_type == DT_DIR;
    if (kind == 1) {
      // Five characters are the least that leave one before a four-character ending such as
      // ".aqf".
      if (is_folder || entry.size() < 5) continue;
      std::string tail = entry.substr(entry.size() - 4);
      std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
      if (tail != ".aqf") continue;
    }
    // Removes any ending of a dot and three characters, whatever `kind` is: "DATA.aqf" becomes
    // "DATA", while "README.md" stays. Folder names are kept whole.
    if (strip && !is_folder && entry.size() >= 5 && entry[entry.size() - 4] == '.') entry.resize(entry.size() - 4);
    names.push_back(std::move(entry));
  }
  ::closedir(d);
  return true;
}

namespace {

// Shared by all threads, unlike the names and the interpreter above. While it is null, print_lib
// lists every file that passes its other tests.
workspace_test_fn& workspace_test() {
  static workspace_test_fn f = nullptr;
  return f;
}

constexpr uint32_t column_width = 12;
constexpr size_t max_listed = 300;
constexpr size_t name_room = 6000;

// Writes the names in columns: a name of 12 or more characters takes its
// length and one blank (sorted listing) or exactly 12 (unsorted listing).
void write_columns(const std::vector<std::string>& names, bool sorted, ws* w) {
  const uint32_t width = get_qpw(w);
  std::vector<uint8_t> line;
  uint32_t column = 0;
  auto end_line = [&] {
    sup_lnout(static_cast<uint32_t>(line.size()), line.data(), w);
    sup_snd1c(ch::carriage_return, w);
    line.clear();
    column = 0;
  };
  for (const std::string& n : names) {
    // Breaks the line when another 12 columns would not fit: at a width of 30 the third short name
    // (24 + 12 = 36) starts a new line. The test for column > 0 avoids an empty line before a name
    // when the width is below 12.
    if (column + column_width > width && column > 0) end_line();
    for (char c : n) line.push_back(fontin(static_cast<uint8_t>(c)));
    if (n.size() >= column_width) {
      if (sorted) {
        line.push_back(ch::blank);
        column += static_cast<uint32_t>(n.size()) + 1;
      } else {
        column += column_width;
      }
    } else {
      line.insert(line.end(), column_width - n.size(), ch::blank);
      column += column_width;
    }
  }
  end_line();
}

}  // namespace

void set_workspace_test(workspace_test_fn f) { workspace_test() = f; }

int print_lib(const std::string& folder, uint8_t first, ws* w) {
  const char first_char = first ? static_cast<char>(fontout(first)) : 0;
  // The path must end in a slash because entry names are appended to it for the workspace test.
  std::string path = expand_file_selector_path(folder, false, nullptr);
  if (path.empty()) path = "./";
  else if (path.back() != '/') path.push_back('/');
  DIR* d = ::opendir(path.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  size_t used = 0;
  bool early = false;
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || is_sidecar_name(n) || e->d_type == DT_DIR) continue;
    if (first_char && n[0] != first_char) continue;
    if (workspace_test() && !workspace_test()(path + n)) continue;
    // Tested before the name is added, so exactly 300 names are still sorted and only a further
    // matching one switches to the unsorted listing.
    if (names.size() == max_listed) {
      early = true;
      break;
    }
    names.emplace_back(n);
    used += names.back().size() + 1;
    // `used` counts one extra byte per name, and the limit is passed when it reaches 5488 (5488 +
    // 512 = 6000 > 5999).
    if (used + 512 > name_room - 1) {
      early = true;
      break;
    }
  }
  if (early) {
    // Too many to sort: list the folder again as it comes.
    ::rewinddir(d);
    names.clear();
    // The second pass must apply the same filters as the first, but has no limit on the number of
    // names.
    while (const dirent* e = ::readdir(d)) {
      const char* n = e->d_name;
      if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || is_sidecar_name(n) || e->d_type == DT_DIR) continue;
      if (first_char && n[0] != first_char) continue;
      if (workspace_test() && !workspace_test()(path + n)) continue;
      names.emplace_back(n);
    }
  }
  ::closedir(d);
  if (!early) std::sort(names.begin(), names.end());
  // A folder without matches prints one empty line, whereas a folder that cannot be opened prints
  // nothing.
  if (names.empty()) {
    sup_snd1c(ch::carriage_return, w);
    return 0;
  }
  write_columns(names, !early, w);
  return 0;
}

int sup_lib(uint32_t number, uint8_t first, const std::string& path, ws* w) {
  const std::string folder = !path.empty() ? path : number == lib::chosen_folder ? std::string("~") : library_to_path(number, w);
  return print_lib(folder, first, w);
}

void sflib_monadic(uint32_t right, ws* w) {
  gcol(w);
  // Measured after the collection, so that space freed by it counts. The check for 99 or less also
  // keeps free_space - 100 below from wrapping.
  const uint32_t free_space = w->sp - w->heap_top;
  if (free_space <= 99) xwsfll(w);
  std::string folder;
  if (arr_type(w, right) == ty::character) {
    const uint32_t rank = arr_rank(w, right);
    // A matrix is accepted as a path only with at most one row.
    if (rank > 2 || (rank == 2 && arr_shape(w, right, 0) > 1)) ranker(w);
    const uint64_t n = arr_count(w, right);
    if (n > 255) lener(w);
    const uint8_t* d = w->at(arr_data(w, right));
    for (uint64_t i = 0; i < n; ++i) folder += static_cast<char>(fontout(d[i]));
  } else {
    const int64_t number = single_integer(right, w);
    // Must come before the cast: -1 would turn into a huge unsigned number and select the
    // library10 setting.
    if (number < 0) domner(w);
    folder = library_to_path(static_cast<uint32_t>(number), w);
  }
  const uint32_t space = free_space - 100;
  if (space < min_space) xwsfll(w);
  std::vector<std::string> names;
  uint32_t rows = 0, cols = 0;
  // When the folder cannot be opened, rows and cols stay 0 and the result is an empty 0 by 0
  // matrix, not an error.
  if (list_folder(folder, 0, false, names)) {
    if (space / 2 <= 1023) xwsfll(w);
    uint64_t used = 0;
    for (const std::string& n : names) {
      used += n.size() + 1;
      // Names may take half the space less 1024 bytes: with 4000 bytes free, they and one byte
      // each may total 976.
      if (space / 2 < used + 1024) xwsfll(w);
      cols = std::max<uint32_t>(cols, static_cast<uint32_t>(n.size()));
    }
    rows = static_cast<uint32_t>(names.size());
    if (rows == 0) cols = 0;
    // The longest name sets the width of every row, so the matrix can be far larger than the
    // names: 100 names with one of 50 characters need 5000 bytes. The product is taken in 64 bits
    // to keep it from wrapping.
    if (uint64_t{rows} * cols > space / 2) xwsfll(w);
  }
  uint8_t* p = oprslt(static_cast<int32_t>(rows * cols), 8, ty::character, 0, w);
  wr32(p, rows);
  wr32(p + 4, cols);
  uint8_t* d = p + 8;
  std::memset(d, ch::blank, size_t{rows} * cols);
  for (uint32_t i = 0; i < rows; ++i)
    for (size_t k = 0; k < names[i].size(); ++k) d[size_t{i} * cols + k] = fontin(static_cast<uint8_t>(names[i][k]));
}

void sflib_dyadic(uint32_t, uint32_t right, ws* w) { sflib_monadic(right, w); }

void sfmount_monadic(uint32_t right, ws* w) {
  uint8_t* table = mount_table(w);
  const uint8_t type = arr_type(w, right);
  const uint32_t rank = arr_rank(w, right);
  if (type == ty::character) {
    if (rank > 2) ranker(w);
    const uint32_t rows = rank == 2 ? arr_shape(w, right, 0) : 1;
    const uint32_t cols = rank == 2 ? arr_shape(w, right, 1) : rank == 1 ? arr_shape(w, right, 0) : 1;
    if (rows > lib::rows || cols > lib::row_length) lener(w);
    // Only the rows given are replaced: a 2-row matrix sets libraries 0 and 1. An argument without
    // columns changes nothing, so ⎕MOUNT '' just returns the table.
    if (cols > 0) {
      const uint8_t* d = w->at(arr_data(w, right));
      for (uint32_t i = 0; i < rows; ++i) {
        uint8_t* row = table + i * lib::row_length;
        std::memset(row, ch::blank, lib::row_length);
        std::memcpy(row, d + size_t{i} * cols, cols);
      }
    }
    uint8_t* p = oprslt(static_cast<int32_t>(sup::qmt_size), 8, ty::character, 0, w);
    wr32(p, lib::rows);
    wr32(p + 4, lib::row_length);
    std::memcpy(p + 8, mount_table(w), sup::qmt_size);
    return;
  }
  if (type != ty::boolean && type != ty::integer && type != ty::floating && type != ty::progression) domner(w);
  if (rank > 1) ranker(w);
  const uint64_t n = arr_count(w, right);
  if (n > mount_words) lener(w);
  int32_t values[mount_words];
  // All elements are converted before the table is touched, so a DOMAIN ERROR halfway leaves it
  // unchanged. The length check above keeps n within `values`.
  for (uint64_t i = 0; i < n; ++i) values[i] = integer_element(right, i, w);
  // The numbers overlay the characters four at a time without regard to rows: word 63 covers bytes
  // 252 to 255, the last three characters of row 0 and the first of row 1.
  std::memcpy(table, values, 4 * n);  // the machine's byte order
  uint8_t* p = oprslt(static_cast<int32_t>(mount_words), 4, ty::integer, 0, w);
  wr32(p, mount_words);
  std::memcpy(p + 4, mount_table(w), 4 * mount_words);
}

}  // namespace kova
