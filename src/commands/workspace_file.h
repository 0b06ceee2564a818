// Saved workspaces: the file is the workspace block's header and heap
// followed at once by its value stack (the free gap is left out).
//
// Saving writes "<path>~", syncs it, renames it over the old file and syncs
// the folder, so a failed save leaves the old file whole. Loading reads the
// image into a load block of its own (kept for the next load, one per
// thread): an image of this machine's layout straight into its places
// there, one of another form through a buffer that is converted first. It
// is checked there, and only then copied over the active workspace: a
// refused image leaves the active workspace exactly as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/workspace.h"

namespace kova::wsfile {

// Identification fields of the image.
constexpr uint32_t version_offset = 0;   // u16: 700
constexpr uint32_t tag_offset = 2;       // "22", or "33" with an object pool
constexpr uint32_t revision_offset = 4;  // u16: 1011
constexpr uint32_t id_offset = 6;        // counted string, up to 11 characters
constexpr uint32_t id_max = 11;
constexpr uint32_t lock_offset = offsetof(ws, lock_key);  // 8 bytes
constexpr uint32_t lock_size = 8;
constexpr uint32_t block_size_offset = 304;
constexpr uint16_t current_version = 700;
constexpr uint16_t current_revision = 1011;
constexpr uint32_t head_size = 30;       // bytes the acceptance test and the lock check read

// Writes all n bytes to the open file (a signal does not cut it short):
// false at the first failed write.
bool write_all(int fd, const uint8_t* data, size_t n);
// The folder part of a path: "." when it has none, "/" for the root.
std::string folder_of(const std::string& path);

// Host-file layer. Results: 0 done; 1 no such file; 3 input/output failure
// (errno kept in latest_error()); 7 not a workspace or short.
int write_ws(const std::string& path, uint32_t length, const uint8_t* data);
int read_ws_local(const std::string& path, uint32_t length, uint8_t* buffer);
int read_ws(const std::string& path, uint32_t length, uint8_t* buffer);
int64_t size_ws(const std::string& path);  // -1 when it cannot be opened
int delete_ws(const std::string& path);
// The acceptance test on the first bytes of an image: 0 accepted, 7 refused.
int accept_image(const uint8_t* head, size_t length);
// Whether the file at a host path is a workspace: its type (the extended
// attribute, else the sidecar) is KVWS or VNWS.
bool is_workspace_file(const std::string& path);
// Makes )LIB list only workspace files; done once at interpreter start.
void install_workspace_test();

// Outcome of a save or a load; the text of each is `message`.
enum class status {
  ok,
  not_found,        // WS NOT FOUND (the commands write it)
  io_error,         // IO ERROR: and the host's text
  too_large,        // IO ERROR: WORKSPACE TOO LARGE
  not_recognized,   // FILE FORMAT NOT RECOGNIZED
  invalid,          // WS INVALID
  swapped_with_si,  // CANNOT LOAD WS SAVED UNDER DIFFERENT BYTE ORDER WITH )SI
  old_with_si,      // WS WAS SAVED WITH )SI - CANNOT CONVERT TO NEW FORMAT
  not_built,        // NONCE ERROR: a conversion not built yet
};
// The session text of a status (ASCII); the host's text for io_error.
std::string message(status s);

// Stamps the version, object tag and revision that a saved image carries.
void stamp_image(ws* w);
// Stamps the image, then writes it.
status save_workspace(const std::string& path, ws* w);
// Replaces the active workspace with the image at `path`, or leaves it
// untouched and says why not. With `closing_objects` (a load that ends the
// workspace, not a )COPY's round trip) the interfaces of external objects
// are closed once the image is accepted, just before it takes the place of
// the active workspace. With `expendable` (the active workspace is saved
// elsewhere, and the caller loads it back after any failure) an image of
// this machine's layout is read straight into the active block, and a
// failure leaves the block unusable but for its words that point outside it.
status load_workspace(const std::string& path, ws* w, bool closing_objects = false, bool expendable = false);
// The same from bytes already read (the loader's core; the fuzz target and
// the tests call it directly).
status load_image(std::vector<uint8_t>& image, ws* w, bool closing_objects = false);

// The lock check of the commands: 1 the file is there and its lock is `key`,
// -1 it is there with another lock, 0 no such file; a failure gives the
// status (not_recognized or io_error) and result 13.
status find_workspace(const std::string& path, const uint8_t key[lock_size], int& result);

// The check the loader makes of every variable's value, on a block of
// `length` bytes held anywhere (an object file's record): its shape, its
// data and its items lie inside it.
bool value_block_sound(const uint8_t* block, uint32_t length);

// The identification of the active workspace (at most 11 characters) and
// its lock, as the header holds them.
std::string short_id(const ws* w);
void set_short_id(const std::string& id, ws* w);

}  // namespace kova::wsfile
