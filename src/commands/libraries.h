// Workspace libraries: library numbers to host folders, the "~" rule for
// names chosen in a file dialog, host paths of workspace files, the folder
// listing of ⎕LIB and the ⎕MOUNT table.
//
// Host paths are POSIX paths in the display-font encoding; APL names are in
// the internal character set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/workspace.h"

namespace kova {

namespace lib {
constexpr uint32_t rows = 10;       // libraries 0 to 9 have a row of the ⎕MOUNT table
constexpr uint32_t row_length = 255;
constexpr uint32_t chosen_folder = 99;  // the folder of the file last chosen in a file dialog
constexpr uint32_t host_path_flag = 0x80000000u;  // flags word: the name is a host path
}  // namespace lib

// Fills the ⎕MOUNT table from the library0 to library9 settings and makes
// `libset` (core) use `library_to_path`. Called at interpreter start; the
// table then lives as long as the interpreter (it survives )CLEAR and )LOAD).
void init_libraries(ws* w);
// The interpreter of this thread is now `w` (its memory was rebuilt; the
// mount table came with its supervisor area).
void rebind_libraries(ws* w);

// The folder of a library, ending in "/" for libraries 0 to 9: the row of
// the ⎕MOUNT table (blanks and tabs around it removed), or the home folder
// when the row is empty; for 99 the folder of the file last chosen; for any
// other number the library10 setting as written.
std::string library_to_path(uint32_t number, ws* w);

// The file names the file dialogs of this task chose last: any file, and
// the last workspace file (for load or save).
void set_file_dialog_names(const std::string& last_file, const std::string& last_ws_file);

// The "~" rule: a name that begins with "~" names a file beside the file
// last chosen (or that file itself when its name begins with the rest of
// the name, up to ".aws"). Other names come back unchanged. `found` (when
// not null) is set to whether the chosen file itself was taken.
std::string expand_file_selector_path(const std::string& name, bool workspace_only, bool* found);

// The task's two temporary files of )COPY: 0 the saved active workspace
// (".atm"), 1 the object file (".aff").
std::string temp_file_path(int which);

// The host path of an APL file name (internal characters) with an optional
// library number ("3 DATA": DATA in library 3; "3DATA": the file 3DATA in
// library 0; a name holding "/" is a host path whatever the library). A new
// block from malloc that the caller frees; null when length exceeds 255 or
// memory cannot be had.
char* get_pathname(const uint8_t* name, int32_t length, int mode);

// Entries of a folder for ⎕LIB (kind 0: files and folders; kind 1: component
// files only), never ".", ".." or a sidecar, in the folder's own order.
// False when the folder cannot be opened.
bool list_folder(const std::string& folder, int kind, bool strip, std::vector<std::string>& names);
// A file beside another that keeps its file type where xattrs are refused:
// its name begins with "._".
bool is_sidecar_name(const char* name);

// Whether the file at a host path is a workspace (type KVWS or VNWS); the
// workspace-file unit sets it (none: every file counts).
using workspace_test_fn = bool (*)(const std::string& path);
void set_workspace_test(workspace_test_fn f);

// The )LIB listing of a folder (empty: ".", after the "~" rule): the
// workspace names, only those that begin with `first` when it is not 0
// (an internal character), sorted by byte value, in columns of 12 within
// ⎕PW; past 300 names or 5488 bytes of names, unsorted. Answers 0 (also for
// a folder that cannot be opened, which lists nothing).
int print_lib(const std::string& folder, uint8_t first, ws* w);
// )LIB of a library number or a path (display font; empty: the library's
// folder): 0.
int sup_lib(uint32_t number, uint8_t first, const std::string& path, ws* w);

// ⎕LIB R (L ⎕LIB R answers the same) and ⎕MOUNT R: system-function handlers.
void sflib_monadic(uint32_t right, ws* w);
void sflib_dyadic(uint32_t left, uint32_t right, ws* w);
void sfmount_monadic(uint32_t right, ws* w);

}  // namespace kova
