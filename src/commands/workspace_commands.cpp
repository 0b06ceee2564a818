// The workspace commands.
#include "commands/workspace_commands.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "commands/packaged_ws.h"
#include "commands/workspace_file.h"
#include "core/heap.h"
#include "core/supervisor.h"

namespace kova::wscmd {

namespace {

using wsfile::status;

// The eight characters, with a blank at index 5, are what save tests for when )SAVE comes without
// a name.
constexpr char clear_name[] = "CLEAR WS";

// The full workspace names (the header keeps only the last 11 characters),
// per interpreter. An entry that no longer fits the header's short
// identification (after a clear) is not used.
std::mutex names_lock;
// The map is a function-local static, built on first use. It has no lock of its own, so a caller
// must hold names_lock for as long as it uses the reference.
std::unordered_map<const ws_context*, std::string>& names() {
  static std::unordered_map<const ws_context*, std::string> n;
  return n;
}
void remember_name(ws* w, const std::string& name) {
  std::lock_guard<std::mutex> g(names_lock);
  names()[&context_of(w)] = name;
}
// Returns a copy made under the lock, so the caller can use it after the lock is gone. An empty
// string means no name was remembered for this interpreter.
std::string remembered_name(ws* w) {
  std::lock_guard<std::mutex> g(names_lock);
  const auto it = names().find(&context_of(w));
  return it == names().end() ? std::string() : it->second;
}

// The part of a name after its last ":", "\" or "/", cut to 11 characters.
std::string short_of(const std::string& name) {
  // "lib/ACCOUNTS2024X" gives "ACCOUNTS2024X", then "ACCOUNTS202". A name without a separator is
  // taken whole before the cut.
  const size_t cut = name.find_last_of(":\\/");
  std::string s = cut == std::string::npos ? name : name.substr(cut + 1);
  if (s.size() > wsfile::id_max) s.resize(wsfile::id_max);
  return s;
}

// Library 0 is left out of the text: 3 and "PAY" give "3 PAY", 0 and "PAY" give "PAY".
std::string with_library(int32_t library, const std::string& name) {
  return library != 0 ? std::to_string(library) + " " + name : name;
}

outcome refuse(const std::string& text, int result = 12) {
  outcome o;
  o.result = result;
  o.text = text + "\n";
  o.error = true;
  return o;
}

// The identification of the active workspace (`cmwsid`).
void set_identification(const command& c, ws* w) {
  // The full name and the header's short form must change together, because workspace_name accepts
  // the remembered name only while its short form equals the header's.
  w->wsid_aux = static_cast<uint32_t>(c.library);
  remember_name(w, c.name);
  wsfile::set_short_id(short_of(c.name), w);
  std::memcpy(w->at(wsfile::lock_offset), c.key, wsfile::lock_size);
  if (!(c.flags & silent)) sup_new_wsid(w);
}

// Writing the image (`csavm2`).
outcome write_image(int32_t library, const std::string& name, bool print_without_name, uint16_t flags,
                    const uint8_t key[8], ws* w) {
  // This refusal comes before the stamp and the lock are touched, so an open class definition
  // leaves the workspace as it was.
  if (w->class_prompt != 0) return refuse("NOT WITH OPEN CLASS DEFINITION");
  uint32_t date = 0;
  w->save_time = sup_tds(&date);
  w->save_date = date;
  std::memcpy(w->at(wsfile::lock_offset), key, wsfile::lock_size);
  // The freed blocks go before the image is written: a save is as small
  // the first time as after a load.
  force_gcol(w);
  const status s = wsfile::save_workspace(workspace_path(library, name, flags, w), w);
  if (s != status::ok) return refuse(wsfile::message(s));
  outcome o;
  if (!(flags & silent)) {
    o.text = stamp_text(w->save_time, w->save_date, w->tfmt);
    if (!print_without_name) o.text += " " + with_library(library, name);
    o.text += "\n";
  }
  return o;
}

// `csav00`: the lock of an existing file must match.
outcome save_checked(int32_t library, bool print_without_name, uint16_t flags, const std::string& name,
                     const uint8_t given_key[8], ws* w) {
  uint8_t key[8];
  // match_lock changes the key it is given, so it works on a copy, and that copy is what
  // write_image stores as the lock.
  std::memcpy(key, given_key, 8);
  int found = 0;
  const status s = match_lock(workspace_path(library, name, flags, w), key, found);
  if (s != status::ok) return refuse(wsfile::message(s));
  if (found == -1) return refuse("NOT SAVED, WS LOCKED");
  return write_image(library, name, print_without_name, flags, key, w);
}

}  // namespace

// Tries the key twice, since a lock may be stored with or without the bit of value 2 in its last
// byte. For a last byte of 0x41 the first try uses 0x43 and, if that does not match, the second
// uses 0x41. The caller's key is changed in place, so callers pass a copy. menu_save is cleared
// here too, so save must read it beforehand.
status match_lock(const std::string& path, uint8_t key[8], int& found) {
  menu_save = 0;
  key[7] |= 2;
  status s = wsfile::find_workspace(path, key, found);
  if (s == status::ok && found == -1) {
    key[7] &= static_cast<uint8_t>(~2);
    s = wsfile::find_workspace(path, key, found);
  }
  return s;
}

std::string workspace_path(int32_t library, const std::string& name, uint16_t flags, ws* w) {
  if ((flags & is_path) || name.find('/') != std::string::npos) return name;
  // libset gives the length of the folder text it leaves in the supervisor's file-name field; 0
  // means no folder. Library 0 then falls back to the current folder, so "PAY" becomes "./PAY".
  const uint32_t n = libset(static_cast<uint32_t>(library), w);
  std::string folder;
  if (n != 0) folder.assign(reinterpret_cast<const char*>(sup_field(w, sup::file_name)), n);
  else if (library == 0) folder = ".";
  else return name;  // a library without a folder: the name alone
  // The folder has at least one character here, from a nonzero length or ".", which back() needs.
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

std::string workspace_name(ws* w) {
  const std::string id = wsfile::short_id(w);
  const std::string full = remembered_name(w);
  // After a clear the header holds another short name, so the old full name no longer matches and
  // is passed over.
  if (!full.empty() && short_of(full) == id) return full;
  // A cleared or freshly loaded workspace: its header names it.
  if (id.size() == 11 && id.compare(0, 8, clear_name) == 0 && id.substr(8) == "   ") return clear_name;
  return id;
}

int32_t workspace_library(ws* w) { return static_cast<int32_t>(w->wsid_aux); }

// The low byte of the format rules the time, the high byte the date, and the top bit of the low
// byte puts the date first. The date is a decimal number of month, day and two-digit year. Format
// 0x0083 with 47105000 ms and date 70424 gives "7/04/24 1:05:05 PM".
std::string stamp_text(uint32_t time_ms, uint32_t date, uint16_t format) {
  const uint8_t time_byte = static_cast<uint8_t>(format & 0xff);
  const uint8_t date_byte = static_cast<uint8_t>(format >> 8);
  const bool date_first = time_byte & 0x80;
  const uint8_t tb = time_byte & 0x7f;
  const char sep = (tb & 1) ? ':' : '.';
  uint32_t h = time_ms / 3600000, m = time_ms / 60000 % 60, s = time_ms / 1000 % 60;
  std::string suffix;
  if (tb >= 2) {
    suffix = h >= 12 ? " PM" : " AM";
    // Hour 12 stays 12 with PM; 13 to 23 become 1 to 11.
    if (h >= 13) h -= 12;
  }
  char t[32];
  std::snprintf(t, sizeof t, "%u%c%02u%c%02u%s", h, sep, m, sep, s, suffix.c_str());
  const uint32_t month = date / 10000, day = date / 100 % 100, y = date % 100;
  // Two-digit years split at 71: 70 is 2070 and 71 is 1971.
  const uint32_t year4 = y < 71 ? 2000 + y : 1900 + y;
  char d[32];
  const int8_t signed_byte = static_cast<int8_t>(date_byte);
  // Date bytes from 0x80 up are negative as a signed byte and share the form of 1. Values not
  // named in this chain, such as 3, end in the last form, day first with a four-digit year.
  if (signed_byte < 0 || date_byte == 1) std::snprintf(d, sizeof d, "%u/%02u/%u", month, day, year4);
  else if (date_byte == 0) std::snprintf(d, sizeof d, "%u/%02u/%02u", month, day, y);
  else if (date_byte == 2) std::snprintf(d, sizeof d, "%u/%02u/%02u", day, month, y);
  else if (date_byte == 4) std::snprintf(d, sizeof d, "%u-%02u-%02u", year4, month, day);
  else std::snprintf(d, sizeof d, "%u/%02u/%u", day, month, year4);
  return date_first ? std::string(d) + " " + t : std::string(t) + " " + d;
}

outcome save(const command* given, ws* w, uint16_t flags) {
  // Read and cleared at once, so the dialog's choice counts for this one save whichever branch it
  // takes.
  const bool chosen = menu_save != 0;  // the file was chosen in the desktop's dialog
  menu_save = 0;
  if (given == nullptr) {
    const std::string name = workspace_name(w);
    const int32_t library = workspace_library(w);
    // A clear workspace has no name to save under. The refusal is written as an error report, yet
    // its result is 0 instead of the usual 12.
    if (name.size() == 8 && name[5] == ' ') {
      outcome o = refuse("NOT SAVED, THIS WS IS " + with_library(library, name), 0);
      return o;
    }
    command c;
    c.name = name;
    c.library = library;
    // Only the silent flag is taken from the caller; is_path is worked out again from the name
    // itself.
    c.flags = flags & silent;
    std::memcpy(c.key, w->at(wsfile::lock_offset), 8);
    if (name.find_first_of(":\\/") != std::string::npos) c.flags |= is_path;
    return save_checked(library, false, c.flags, name, c.key, w);
  }
  const command& c = *given;
  // Saving under the active name and library may replace the existing file once its lock matches.
  // Under another name, an existing file stops the save further down.
  if (c.name == workspace_name(w) && c.library == workspace_library(w)) {
    set_identification(c, w);
    return save_checked(c.library, true, c.flags, c.name, c.key, w);
  }
  uint8_t key[8];
  std::memcpy(key, c.key, 8);
  int found = 0;
  // For a file chosen in the dialog the lookup is skipped and found stays 0, so both refusals
  // below are passed.
  if (!chosen) {
    const status s = match_lock(workspace_path(c.library, c.name, c.flags, w), key, found);
    if (s != status::ok) return refuse(wsfile::message(s));
  }
  if (found == 1) return refuse("NOT SAVED, THIS WS IS " + with_library(workspace_library(w), workspace_name(w)));
  if (found == -1) return refuse("NOT SAVED, WS LOCKED");
  // The identification takes the key as match_lock left it, so the active workspace and the
  // written image carry the same lock.
  command named = c;
  std::memcpy(named.key, key, 8);
  set_identification(named, w);
  return write_image(c.library, c.name, true, c.flags, key, w);
}

namespace {

// A command whose workspace file is missing, unreadable or locked against
// its key is refused: true, with the refusal in `o`.
bool refused_by_lock(const command& c, const std::string& path, outcome& o) {
  // The command's own key stays unchanged, and `o` is written only when the answer is true.
  uint8_t key[8];
  std::memcpy(key, c.key, 8);
  int found = 0;
  const status f = match_lock(path, key, found);
  if (f != status::ok) o = refuse(wsfile::message(f));
  else if (found == 0) o = refuse("WS NOT FOUND");
  else if (found == -1) o = refuse("WS LOCKED");
  else return false;
  return true;
}

}  // namespace

outcome load(const command& c, ws* w) {
  status s;
  ws_context& ctx = context_of(w);
  if (ctx.packaged_start == pks::pending) {
    // The start of a packaged application: the image it carries, whatever
    // the command names. Its lock guards no library file, so none is asked.
    s = load_packaged_ws(w);
    // Either outcome leaves the pending state, so a later )LOAD reads a library file.
    ctx.packaged_start = s == status::ok ? pks::running : pks::none;
  } else {
    const std::string path = workspace_path(c.library, c.name, c.flags, w);
    outcome refused;
    if (refused_by_lock(c, path, refused)) return refused;
    s = wsfile::load_workspace(path, w, true);
  }
  if (s != status::ok) return refuse(s == status::not_found ? "WS NOT FOUND" : wsfile::message(s));
  outcome o;
  o.loaded = true;
  // From here on the fields of w are those of the loaded image, so the version, modes and save
  // stamp read below are its own.
  o.clear_si = w->ws_version == 0;
  w->wsid_aux = static_cast<uint32_t>(c.library);
  std::memset(&w->result, 0, sizeof w->result);
  // The supervisor is handed the attention mode and ⎕PR that came with the image, in place of
  // those of the workspace before it.
  sup_attn(static_cast<int16_t>(w->attn_mode), w);
  sup_qpr(static_cast<int16_t>(rd16(w->at(wsl::symtab + 16 * 8 + 4))), w);  // ⎕PR's value word
  if (!(c.flags & silent)) o.text = "SAVED  " + stamp_text(w->save_time, w->save_date, w->tfmt) + "\n";
  remember_name(w, c.name);
  wsfile::set_short_id(short_of(c.name), w);
  if (!(c.flags & silent)) sup_new_wsid(w);
  return o;
}

outcome drop(const command& c, ws* w) {
  const std::string path = workspace_path(c.library, c.name, c.flags, w);
  outcome refused;
  if (refused_by_lock(c, path, refused)) return refused;
  if (wsfile::delete_ws(path) == 3) return refuse(wsfile::message(status::io_error));
  outcome o;
  if (!(c.flags & silent)) {
    // The stamp is the present time; the active workspace's own save stamp is not touched.
    uint32_t date = 0;
    const uint32_t time = sup_tds(&date);
    o.text = stamp_text(time, date, w->tfmt) + "\n";
  }
  return o;
}

outcome wsid(const command* given, ws* w) {
  outcome o;
  if (given == nullptr) {
    o.text = with_library(workspace_library(w), workspace_name(w)) + "\n";
    return o;
  }
  // The old name has to be read before set_identification overwrites it.
  if (!(given->flags & silent)) o.text = "WAS " + with_library(workspace_library(w), workspace_name(w)) + "\n";
  set_identification(*given, w);
  return o;
}

outcome continue_session(ws* w) {
  // Library 0, the name CONTINUE; the short identification and the lock stay.
  w->wsid_aux = 0;
  // write_image copies the key into this same lock field, so it needs a separate buffer: memcpy
  // does not allow source and target to overlap.
  uint8_t key[8];
  std::memcpy(key, w->at(wsfile::lock_offset), 8);
  outcome o = write_image(0, "CONTINUE", false, 0, key, w);
  // The session ends whatever write_image answered; a refusal still shows through the text and the
  // error mark.
  o.result = 0;
  o.end_session = true;
  return o;
}

}  // namespace kova::wscmd
