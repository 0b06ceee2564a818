// TMemIniFile: a whole ini file held in memory.
#include "widgets/core/ini_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_files.h"
#include "widgets/core/string_list.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Writes the sections and keys with CR line ends.
bool write_sections(std::list<SectionStruct> const& sections, std::FILE* f) {
  for (auto const& section : sections) {
    // The leading line end puts an empty line before each section, which Load skips.
    if (my_fputs("\n[", f) != 0 || my_fputs(section.name.c_str(), f) != 0 ||
        my_fputs("]\n", f) != 0) {
      return false;
    }
    for (auto const& entry : section.keys) {
      if (my_fputs(entry.key.c_str(), f) != 0) return false;
      // A key with an empty value is written without "=", which Load reads back as the same empty
      // value.
      if (!entry.value.IsEmpty() &&
          (my_fputs("=", f) != 0 || my_fputs(entry.value.c_str(), f) != 0)) {
        return false;
      }
      if (my_fputs("\n", f) != 0) return false;
    }
  }
  return true;
}

// Creates a new file beside `target` for the replacement text; -1 when none
// can be made.
int create_temporary(std::string const& target, std::string& temporary) {
  // Keeps counting across calls, so a further attempt gets a different name.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = target + "." + std::to_string(::getpid()) + "." + std::to_string(counter++) + ".tmp";
    // O_EXCL makes the open fail when the name exists, so another file is not overwritten; only
    // that failure is worth a new name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

TMemIniFile::TMemIniFile(AnsiString const& name)
    : file_name_(host_process_filename(name.c_str(), 2).c_str()) {
  Load();
}

TMemIniFile::~TMemIniFile() { Clear(); }

void TMemIniFile::Load() {
  std::FILE* f = std::fopen(file_name_.c_str(), "r");
  // The object stays empty but keeps its name, so UpdateFile can still create the file.
  if (f == nullptr) return;
  char buffer[512];
  // Kept apart from current because "[]" is a section with an empty name.
  bool in_section = false;
  AnsiString current;
  while (my_fgets(buffer, sizeof buffer, f) != nullptr) {
    char* end = buffer + std::strlen(buffer);
    while (end > buffer && (end[-1] == '\r' || end[-1] == '\n')) --end;
    *end = '\0';
    const char* p = buffer;
    while (is_blank(*p)) ++p;
    if (*p == '\0') continue;

    if (*p == '[') {
      const char* name = p + 1;
      const char* close = std::strchr(name, ']');
      current = AnsiString(name, static_cast<int>((close != nullptr ? close : end) - name));
      // A repeated header adds a second entry, but WriteString finds the first of that name, so
      // the keys below join the first one and the second stays empty.
      CreateSection(current);
      in_section = true;
      continue;
    }
    if (!in_section) continue;

    // The first "=" divides the line: "a = b=c" gives the key "a" and the value "b=c".
    const char* equals = std::strchr(p, '=');
    const char* key_end = equals != nullptr ? equals : end;
    while (key_end > p && is_blank(key_end[-1])) --key_end;
    const AnsiString key(p, static_cast<int>(key_end - p));
    AnsiString value;
    if (equals != nullptr) {
      const char* v = equals + 1;
      while (is_blank(*v)) ++v;
      const char* v_end = end;
      while (v_end > v && is_blank(v_end[-1])) --v_end;
      value = AnsiString(v, static_cast<int>(v_end - v));
    }
    // Going through WriteString makes a repeated key keep its first place and take its last value.
    WriteString(current, key, value);
  }
  std::fclose(f);
}

void TMemIniFile::Clear() { sections_.clear(); }

// The pointer leads into a std::list, so it survives additions and removals of other sections and
// ends with its own.
SectionStruct* TMemIniFile::FindSection(AnsiString const& name) {
  for (auto& section : sections_) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

KeyStruct* TMemIniFile::FindKey(SectionStruct* section, AnsiString const& key) {
  if (section == nullptr) return nullptr;
  for (auto& entry : section->keys) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

SectionStruct* TMemIniFile::CreateSection(AnsiString const& name) {
  sections_.push_back(SectionStruct{name, {}});
  return &sections_.back();
}

bool TMemIniFile::SectionExists(AnsiString const& section) { return FindSection(section) != nullptr; }

void TMemIniFile::EraseSection(AnsiString const& section) {
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (it->name == section) {
      sections_.erase(it);
      return;
    }
  }
}

void TMemIniFile::DeleteKey(AnsiString const& section, AnsiString const& key) {
  SectionStruct* found = FindSection(section);
  if (found == nullptr) return;
  for (auto it = found->keys.begin(); it != found->keys.end(); ++it) {
    if (it->key == key) {
      found->keys.erase(it);
      // found is the first section of its name, so EraseSection removes that very one. Both found
      // and the iterator are dangling after that, hence the return.
      if (found->keys.empty()) {
        const AnsiString name = found->name;  // the section dies with the erase
        EraseSection(name);
      }
      return;
    }
  }
}

void TMemIniFile::ReadSection(AnsiString const& section, TStrings* list) {
  if (list == nullptr) return;
  list->Clear();
  if (SectionStruct* found = FindSection(section)) {
    for (auto const& entry : found->keys) list->Add(entry.key);
  }
}

void TMemIniFile::ReadSections(TStrings* list) {
  if (list == nullptr) return;
  list->Clear();
  for (auto const& section : sections_) list->Add(section.name);
}

void TMemIniFile::ReadSectionValues(AnsiString const& section, TStrings* list) {
  if (list == nullptr) return;
  list->Clear();
  if (SectionStruct* found = FindSection(section)) {
    // An empty value still gets its "=" here, unlike in the file.
    for (auto const& entry : found->keys) list->Add(entry.key + "=" + entry.value);
  }
}

AnsiString TMemIniFile::ReadString(AnsiString const& section, AnsiString const& key,
                                   AnsiString const& def) {
  KeyStruct* entry = FindKey(FindSection(section), key);
  if (entry == nullptr || entry->value.IsEmpty()) return def;
  return entry->value;
}

void TMemIniFile::WriteString(AnsiString const& section, AnsiString const& key,
                              AnsiString const& value) {
  SectionStruct* found = FindSection(section);
  if (found == nullptr) found = CreateSection(section);
  KeyStruct* entry = FindKey(found, key);
  if (entry == nullptr) {
    found->keys.push_back(KeyStruct{key, value});
  } else {
    entry->value = value;
  }
}

int TMemIniFile::ReadInteger(AnsiString const& section, AnsiString const& key, int def) {
  // The default makes the round trip through text, so it takes the same path as a stored value.
  return ReadString(section, key, AnsiString(def)).ToInt();
}

void TMemIniFile::WriteInteger(AnsiString const& section, AnsiString const& key, int value) {
  WriteString(section, key, AnsiString(value));
}

void TMemIniFile::UpdateFile() {
  if (file_name_.IsEmpty()) return;
  std::string target = file_name_.c_str();

  // Writing goes through a symbolic link to the file it names.
  struct stat st;
  // Renaming over a link would replace the link itself, so the path is resolved first.
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* resolved = ::realpath(target.c_str(), nullptr)) {
      target = resolved;
      std::free(resolved);
    }
  }
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    // Not a plain file (a device, a pipe): it cannot be replaced, only written.
    if (std::FILE* f = std::fopen(target.c_str(), "w")) {
      write_sections(sections_, f);
      std::fclose(f);
    }
    return;
  }
  // Renaming needs rights on the directory, not on the file, so without this test a read-only file
  // would be replaced.
  if (exists && ::access(target.c_str(), W_OK) != 0) return;

  std::string temporary;
  const int fd = create_temporary(target, temporary);
  if (fd < 0) return;
  if (exists) {
    // The new file takes the place of the old one with its permissions.
    ::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner can be kept by a privileged process; the text matters more.
    }
  }
  std::FILE* f = ::fdopen(fd, "w");
  // On success the stream owns fd and fclose closes it; on failure both the descriptor and the new
  // file have to be cleared away here.
  if (f == nullptr) {
    ::close(fd);
    ::unlink(temporary.c_str());
    return;
  }
  // fflush hands the text to the system and fsync to the storage device, both before the rename,
  // so the old file is not replaced by text still in a buffer.
  bool written = write_sections(sections_, f) && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  // fclose stands first so that the stream is closed even after a failed write; its own failure
  // counts too.
  written = std::fclose(f) == 0 && written;
  // rename swaps the file in one step, so a reader opening the name finds either the old text or
  // the new.
  if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
  }
}

AnsiString TMemIniFile::GetFileName() { return file_name_; }
