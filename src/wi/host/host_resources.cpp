// The host channel's resources (see the header).
#include "wi/host/host_resources.h"

#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "core/primitives.h"
#include "session/host_devices.h"
#include "host/settings.h"
#include "platform/resources.h"

namespace kova {

namespace {

// Reads and writes single resources by type and number in one file, which is held whole in memory.
// Each request first passes through open_store, which loads the file when the path has changed
// since the last request. A write changes the store in memory and then saves it. The store is
// shared by all callers in the process, whatever task they serve.
constexpr int ok = 0, space_short = 4, wrong_value = 12, unknown = 24, failed = 68, not_found = 88;

struct resource_file {
  std::string path;  // the file the store holds; empty before the first request
  LResourceStore store;
  bool readable = true;
};

resource_file& current() {
  static resource_file file;
  return file;
}

// The store of the current file, read when its path changed; false when the
// file is damaged.
bool open_store() {
  resource_file& f = current();
  const std::string& path = current_resource_file();
  if (f.path == path) return f.readable;
  // Noted before reading, so a damaged file is not read again at each request; the refusal lasts
  // until the path changes.
  f.path = path;
  f.store.Clear();
  f.readable = true;
  try {
    // A file that cannot be opened leaves the store empty and usable, and the first write then
    // saves to that path.
    if (FILE* fp = std::fopen(path.c_str(), "rb")) {
      std::fclose(fp);
      f.store.ReadFile(path);
    }
  } catch (const LException&) {
    f.readable = false;
  }
  return f.readable;
}

bool save_store() {
  try {
    current().store.WriteFile(current().path);
    return true;
  } catch (const LException&) {
    return false;
  }
}

}  // namespace

// Returned by reference, so a caller can put another path in; open_store notices at the next
// request. The first path lies beside the preferences: "/a/b/prefs" gives "/a/b/KOVA Resources".
std::string& current_resource_file() {
  static std::string path = [] {
    const std::string settings = GetPreferencesFileName();
    const size_t slash = settings.rfind('/');
    return (slash == std::string::npos ? std::string(".") : settings.substr(0, slash)) + "/KOVA Resources";
  }();
  return path;
}

int mac_r1000_resource(int32_t code, int32_t type, int32_t id, uint8_t* result, uint32_t space) {
  if (code != 1) return unknown;
  if (!open_store()) return failed;
  const LResourceStore::Resource* r = current().store.Find(OSType(type), ResIDT(id));
  if (!r) return not_found;
  const uint64_t n = r->data.size();
  if (uint64_t{space} < n + 16) return space_short;
  result_header(result, ty::character, 1, uint32_t((16 + n + 3) & ~uint64_t{3}));
  wr32(result + 12, uint32_t(n));
  if (n) std::memcpy(result + 16, r->data.data(), n);
  return ok;
}

int mac_w1000_resource(int32_t code, int32_t type, int32_t id, const uint8_t* value) {
  if (value[8] != ty::character) return wrong_value;
  if (code != 1 && code != 2) return unknown;
  if (!open_store()) return failed;
  uint64_t n = 1;
  // The rank is stored times four. A scalar has no axes, so n stays 1 and its data start at byte
  // 12; a 2 by 3 matrix gives 6 characters from byte 20.
  const uint32_t rank = rd16(value + 10) / 4;
  for (uint32_t i = 0; i < rank; ++i) n *= rd32(value + 12 + 4 * i);
  const uint8_t* data = value + 12 + 4 * rank;
  LResourceStore& store = current().store;
  std::vector<uint8_t> bytes;
  // Code 2 appends and needs an existing resource; code 1 replaces or creates. The old bytes are
  // copied out because Remove below ends the entry they belong to.
  if (code == 2) {
    const LResourceStore::Resource* old = store.Find(OSType(type), ResIDT(id));
    if (!old) return failed;
    bytes = old->data;
  }
  bytes.insert(bytes.end(), data, data + n);
  store.Remove(OSType(type), ResIDT(id));
  store.Add(OSType(type), ResIDT(id), std::move(bytes));
  return save_store() ? ok : failed;
}

}  // namespace kova
