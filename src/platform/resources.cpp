// The resource store and its file format.
#include "platform/resources.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "platform/stream.h"

namespace {

// Keeps resources in memory under their type and id, and converts the whole store to and from one
// block of bytes, which ReadFile and WriteFile move to and from disk. The block is a magic number,
// a version and a count, then type, id, name, length and data for each resource. Reading adds to
// the store and replaces only resources with the same type and id. The localised string functions
// at the end build and search one such resource, a counted list of key and text pairs.
constexpr uint32_t kMagic = FourCC("KVRS");
constexpr uint16_t kVersion = 1;

}  // namespace

LResourceStore& LResourceStore::Application() {
  static LResourceStore store;
  return store;
}

void LResourceStore::Add(OSType type, ResIDT id, std::vector<uint8_t> data, std::string name) {
  mResources[{type, id}] = Resource{std::move(name), std::move(data)};
}

bool LResourceStore::Remove(OSType type, ResIDT id) { return mResources.erase({type, id}) > 0; }

// The pointer leads to the store's own entry, so it must not be used after that resource is
// removed.
const LResourceStore::Resource* LResourceStore::Find(OSType type, ResIDT id) const {
  auto it = mResources.find({type, id});
  return it == mResources.end() ? nullptr : &it->second;
}

const std::vector<uint8_t>& LResourceStore::Get(OSType type, ResIDT id) const {
  const Resource* r = Find(type, id);
  if (r == nullptr)
    throw LException(err_ResourceNotFound,
                     "resource '" + FourCCText(type) + "' " + std::to_string(id) + " not found");
  return r->data;
}

std::vector<ResIDT> LResourceStore::IdsOf(OSType type) const {
  std::vector<ResIDT> ids;
  // The entries are ordered by type and then id, so starting from the lowest 16-bit id finds the
  // type's first entry, negative ids included. Ids -5, 128 and 300 come back in that order.
  auto it = mResources.lower_bound({type, INT16_MIN});
  for (; it != mResources.end() && it->first.first == type; ++it) ids.push_back(it->first.second);
  return ids;
}

void LResourceStore::ReadBytes(const std::vector<uint8_t>& bytes) {
  // Everything is gathered here first and merged only after the last entry has been read, so a
  // damaged file leaves the store as it was.
  std::map<std::pair<OSType, ResIDT>, Resource> read;
  try {
    LDataStream s(bytes);
    if (s.ReadUInt32() != kMagic) throw LException(err_BadResourceFile, "not a resource file");
    if (s.ReadUInt16() != kVersion)
      throw LException(err_BadResourceFile, "unknown resource file version");
    uint32_t count = s.ReadUInt32();
    for (uint32_t i = 0; i < count; ++i) {
      OSType type = s.ReadOSType();
      ResIDT id = s.ReadInt16();
      std::string name = s.ReadPString();
      uint32_t length = s.ReadUInt32();
      // Tested before the buffer is made; otherwise a damaged length could ask for up to 4 GB of
      // memory.
      if (length > s.GetLength() - s.GetMarker())
        throw LException(err_BadResourceFile, "resource longer than the file");
      std::vector<uint8_t> data(length);
      s.ReadBlock(data.data(), length);
      // When a file holds the same type and id twice, the later entry wins.
      read[{type, id}] = Resource{std::move(name), std::move(data)};
    }
  } catch (const LException& e) {
    // Errors raised above already have the right code. Others, such as running off the end of the
    // stream, are given the same code, so callers need to handle just one for a bad file.
    if (e.GetErrorCode() == err_BadResourceFile) throw;
    throw LException(err_BadResourceFile, std::string("damaged resource file: ") + e.what());
  }
  for (auto& [key, r] : read) mResources[key] = std::move(r);
}

std::vector<uint8_t> LResourceStore::WriteBytes() const {
  LDataStream s;
  s.WriteUInt32(kMagic);
  s.WriteUInt16(kVersion);
  s.WriteUInt32(uint32_t(mResources.size()));
  for (const auto& [key, r] : mResources) {
    s.WriteOSType(key.first);
    s.WriteInt16(key.second);
    s.WritePString(r.name);
    s.WriteUInt32(uint32_t(r.data.size()));
    s.WriteBlock(r.data.data(), r.data.size());
  }
  return s.Data();
}

void LResourceStore::ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LException(err_BadResourceFile, "cannot open resource file " + path);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function instead of a vector.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ReadBytes(bytes);
}

void LResourceStore::WriteFile(const std::string& path) const {
  // The bytes are made before the file is opened, because opening truncates it; a failure while
  // building them leaves the old file untouched.
  std::vector<uint8_t> bytes = WriteBytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open leaves the stream in its fail state and the write does not clear it, so this
  // test reports that case as well.
  if (!out) throw LException(err_BadResourceFile, "cannot write resource file " + path);
}

std::vector<uint8_t> MakeLocalisedStrings(const std::vector<std::pair<std::string, std::string>>& pairs) {
  LDataStream s;
  s.WriteUInt16(uint16_t(pairs.size()));
  for (const auto& [key, text] : pairs) {
    s.WritePString(key);
    s.WritePString(text);
  }
  return s.Data();
}

// Returns false and leaves `text` unchanged when there is no table, the key is not in it, or the
// table ends too early, so a caller can set a fallback text beforehand.
bool LookUpLocalisedString(const std::string& key, std::string& text) {
  const LResourceStore::Resource* table =
      LResourceStore::Application().Find(kLocalisedStringsType, kLocalisedStringsID);
  if (table == nullptr) return false;
  LDataStream s(table->data);
  try {
    // Searches from the front, so the first of two equal keys wins. If the count says 3 but only
    // two pairs are there, both can still be found; looking for another key runs off the end and
    // the exception turns into false.
    for (uint16_t n = s.ReadUInt16(); n > 0; --n) {
      std::string k = s.ReadPString();
      std::string t = s.ReadPString();
      if (k == key) {
        text = std::move(t);
        return true;
      }
    }
  } catch (const LException&) {
  }
  return false;
}
