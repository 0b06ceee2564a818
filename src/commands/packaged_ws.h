// Packaged stand-alone applications: a workspace saved with a copy of the
// program, so that the copy starts straight into it.
//
// The application is a folder tree T (its name ends in ".app"):
//   T/Contents/MacOS/N                 the program, a copy of the running one
//   T/Contents/Info.plist              a property list naming the application N
//   T/Contents/PkgInfo                 "APPL????"
//   T/Contents/Resources/Workspace     u32 workspace size in KB (little-endian), then the image
//   T/Contents/Resources/English.lproj/Localizable.strings   UTF-16LE strings
// A program whose own path is X/Contents/MacOS/name looks for
// X/Contents/Resources/Workspace when it starts; a file of fewer than 504
// bytes, or none, leaves it an ordinary program.
#pragma once

#include <cstdint>
#include <string>

#include "commands/workspace_file.h"
#include "core/workspace.h"

namespace kova {

// The least Workspace file that holds a packaged workspace (the size word
// and 500 bytes of image).
constexpr int64_t packaged_file_min = 504;

// What the start-up found; set once, read by whatever behaves differently
// in a packaged application.
struct packaged_state {
  bool is_packaged_ws = false;
  int64_t packaged_ws_size = 0;  // the image's length: the Workspace file's size less 4
  std::string bundle;            // the bundle the Workspace file was looked for in
};
packaged_state& packaged();

// The bundle X of a program at `executable` when that is
// X/Contents/MacOS/name, else empty.
std::string bundle_of_executable(const std::string& executable);
// The same for the running program (/proc/self/exe).
std::string running_bundle_path();

// 0 when the bundle holds no packaged workspace; otherwise the size word
// (KB), or -1 when the word is 0. Whenever the Workspace file exists, the
// image's length goes into `packaged().packaged_ws_size` and the bundle
// into `packaged().bundle`. The first form asks the running program's bundle.
int64_t check_packaged_ws();
int64_t check_packaged_ws(const std::string& bundle);

// Reads min(packaged_ws_size, length) bytes of the image (after the size
// word) into `buffer`: 0, or 68 when there is no bundle, the file cannot be
// opened or fewer bytes could be read.
int read_packaged_ws(uint8_t* buffer, uint64_t length);

// Builds the application at `target` (a host path; ".app" is added unless
// it ends so in any letter case; N is its last component without the
// extension) from the workspace `w`, with a copy of
// `executable` (the running program when empty) as its program. The tree is
// made in a new folder beside the target and renamed into place only when
// every file was written, replacing an application already there; on any
// failure nothing at the target changes. The workspace is collected and
// left as it was. The property list names the bundle by the "bundle_id"
// setting. Returns 0, or 68.
int make_packaged_ws(const std::string& target, ws* w, const std::string& executable = {});

// The loader's part of the packaged start: replaces the active workspace
// with the packaged image (checked as every loaded image is), or leaves it
// untouched and says why not.
wsfile::status load_packaged_ws(ws* w);

// The size word a packaged copy of `w` records: the workspace's
// `app_ws_size` in KB when positive, else the "wssize" setting.
uint32_t packaged_size_word(const ws* w);

}  // namespace kova
