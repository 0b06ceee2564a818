// The workspace commands )SAVE )LOAD )DROP )WSID )CONTINUE over the saved
// workspace files. The command table hands each handler what it scanned;
// the handler answers the text to write (UTF-8; `error` marks an error
// report) and what the caller must do next.
#pragma once

#include <cstdint>
#include <string>

#include "commands/workspace_file.h"
#include "core/workspace.h"

namespace kova::wscmd {

constexpr uint16_t silent = 0x40;
constexpr uint16_t xload = 0x400;
constexpr uint16_t is_path = 0x8000;

// What the dispatcher scanned: the name (UTF-8, empty when none was given),
// its library number, the 8-byte lock formed from the key, the flags.
struct command {
  std::string name;
  int32_t library = 0;
  uint8_t key[8] = {};
  uint16_t flags = 0;
};

struct outcome {
  int result = 0;            // 0 done, 12 refused or failed (reported)
  std::string text;          // the lines to write, each ended by "\n"
  bool error = false;        // written as an error report
  bool loaded = false;       // a new workspace is active: run its ⎕LX (or resume it)
  bool clear_si = false;     // loaded from another block size: clear its state indicator
  bool end_session = false;  // )CONTINUE: end the session now
};

// The host path of a workspace name in a library. A name flagged as a path
// or holding "/" is taken as it is; otherwise the library's folder (the
// library-path hook, the current folder for library 0) and the name.
std::string workspace_path(int32_t library, const std::string& name, uint16_t flags, ws* w);

// The active workspace's name and library number.
std::string workspace_name(ws* w);
int32_t workspace_library(ws* w);

// The stamp of the last save or load, in the session's time format.
std::string stamp_text(uint32_t time_ms, uint32_t date, uint16_t format);

// The lock matching of the commands on the file at `path`: `found` 0 no
// file, 1 the lock matches (`key` then holds it), -1 it does not; a failure
// gives its status.
wsfile::status match_lock(const std::string& path, uint8_t key[8], int& found);

// Set by the desktop's Save As just before it types the )SAVE line for the file chosen
// (and confirmed) in its dialog: that save takes the file as not there, so an existing
// workspace of another name is replaced without "NOT SAVED, THIS WS IS". The next
// workspace read clears it.
inline uint8_t menu_save = 0;

// nullptr: )SAVE without a name, whose command flags (silent) are `flags`.
outcome save(const command* given, ws* w, uint16_t flags = 0);
outcome load(const command& given, ws* w);
outcome drop(const command& given, ws* w);
outcome wsid(const command* given, ws* w);  // nullptr: show the name
outcome continue_session(ws* w);

}  // namespace kova::wscmd
