// The program's folders and files, the user's folders, temporary file
// names and the program's version.
//
// The program root is the folder of the `kova` binary, less a final "bin"
// folder: /opt/kova/bin/kova has the root /opt/kova/, build/kova the root
// build/. Folders come back ending in "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kova {

// The full path of the running program (at most 255 bytes; empty when it
// cannot be found or is longer).
std::string get_bundle_name();
// The folder that holds the program.
std::string get_executable_directory();
// The program root: get_executable_directory() less a final "bin/" (a whole
// folder name, compared without regard to case).
std::string program_root();
// The same for a given program folder (ending in "/").
std::string program_root_of(std::string folder);
// The path of name in the folder `folder` of the program root (name right
// after the root when folder is empty; ending in "/" for an empty name).
std::string get_apl_path(const char* folder, const char* name);

// The system's home folder, the user's Documents folder ($HOME/Documents,
// or the home folder itself when it has no Documents folder): the full path
// of name in it, or of the folder itself (ending in "/") for a null name.
std::string get_home_path(const char* name);

// The folder temporary files are made in: "kova-<uid>" in $TMPDIR (or
// /tmp), a folder of this user's alone (mode 0700, owned by the user, not a
// link); when that folder cannot be had as such, a new private folder made
// with mkdtemp for this process. Empty when neither can be made.
std::string temporary_folder();
// A new temporary file in the temporary folder, made empty with O_EXCL so
// that the name is this caller's: "APL%x_%x.$%d" of the process id's low
// word, the tick count (60 a second) and a counter that goes up by one with
// every name tried. Returns the path, and copies it to destination (at
// least 256 bytes) when that is not null. Empty when no file could be made.
std::string my_tmpnam(char* destination);

// The program's version: major, minor, revision.
struct program_version {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t revision = 0;
};
const program_version& version();

// Copies key into destination (at most size − 1 bytes, always terminated):
// this program carries no translations of its texts. Returns destination.
char* GetLocalisedString(char* destination, const char* key, size_t size);

// This system never starts a second interpreter of another word size:
// 0, and 24 (NONCE ERROR).
inline int is_64bit_system() { return 0; }
inline int start_program_kova64() { return 24; }

}  // namespace kova
