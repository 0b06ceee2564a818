// The application's resources: window layouts, window headers, menus, patterns, cursors,
// each a block of bytes under a four-character type and a number. Built in code or read
// from a resource file of the project's own format.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

class LResourceStore {
 public:
  struct Resource {
    std::string name;
    std::vector<uint8_t> data;
  };

  static LResourceStore& Application();  // the store the layer reads from

  void Add(OSType type, ResIDT id, std::vector<uint8_t> data, std::string name = {});
  bool Remove(OSType type, ResIDT id);
  const Resource* Find(OSType type, ResIDT id) const;  // null when missing
  const std::vector<uint8_t>& Get(OSType type, ResIDT id) const;  // throws when missing
  std::vector<ResIDT> IdsOf(OSType type) const;  // the numbers of that type, ascending
  void Clear() { mResources.clear(); }
  size_t Count() const { return mResources.size(); }

  // The resource file: "KVRS", version 1, a count, then per resource its type, number,
  // name (length-prefixed), data length and data; all big-endian. A damaged file throws
  // LException(err_BadResourceFile) and leaves the store as it was.
  void ReadFile(const std::string& path);
  void WriteFile(const std::string& path) const;
  void ReadBytes(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> WriteBytes() const;

 private:
  std::map<std::pair<OSType, ResIDT>, Resource> mResources;
};

// The application's table of localised strings: the resource 'LStr' 128, a count (16 bits)
// and that many pairs of length-prefixed texts, the key (the English text) and its
// translation.
constexpr OSType kLocalisedStringsType = FourCC("LStr");
constexpr ResIDT kLocalisedStringsID = 128;
std::vector<uint8_t> MakeLocalisedStrings(const std::vector<std::pair<std::string, std::string>>& pairs);
// The translation of `key` in that table; false when the table or the key is missing (a
// damaged table counts as missing from the damage on).
bool LookUpLocalisedString(const std::string& key, std::string& text);
