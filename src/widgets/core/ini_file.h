// TMemIniFile: a whole ini file held in memory.
//
// The file is read once when the object is made; reads and writes then work
// on the copy in memory, and the file is written back only by UpdateFile.
//
// File format: lines ending in CR (LF and CR LF are read the same).  A line
// whose first non-blank character is "[" starts a section, named by the text
// up to the first "]" (anything after it is ignored).  Every other non-blank
// line inside a section is a key line "key=value"; blanks and tabs around the
// key and the value are dropped and a line without "=" is a key with an empty
// value.  Lines before the first section are ignored.  There is no comment
// syntax.  Lines longer than 511 characters are read in pieces of at most
// 511 characters, each parsed as a line of its own.
//
// Names of sections and keys are compared byte for byte (case matters);
// lookups take the first match in the order of creation.
#pragma once

#include "widgets/core/component.h"
#include <list>

#include "widgets/core/ansi_string.h"

class TStrings;

struct KeyStruct {
  AnsiString key;
  AnsiString value;
};

struct SectionStruct {
  AnsiString name;
  std::list<KeyStruct> keys;  // in the order in which they were first written
};

class TMemIniFile : public TObject {
 public:
  // Loads the file; a file that cannot be opened gives an empty object.
  explicit TMemIniFile(AnsiString const& name);
  // Frees the contents; does not write the file.
  ~TMemIniFile() override;

  virtual void Clear();
  // Removes the key; a section left without keys is erased too.
  virtual void DeleteKey(AnsiString const& section, AnsiString const& key);
  virtual bool SectionExists(AnsiString const& section);
  virtual void EraseSection(AnsiString const& section);
  // Each fills `list` (after clearing it): the keys of a section, the section
  // names, or "key=value" for each key of a section.
  virtual void ReadSection(AnsiString const& section, TStrings* list);
  virtual void ReadSections(TStrings* list);
  virtual void ReadSectionValues(AnsiString const& section, TStrings* list);
  // The stored value, or `def` when the section, the key or the value is
  // missing (an empty stored value reads as the default).
  virtual AnsiString ReadString(AnsiString const& section, AnsiString const& key,
                                AnsiString const& def);
  virtual void WriteString(AnsiString const& section, AnsiString const& key,
                           AnsiString const& value);
  // ReadString converted with AnsiString::ToInt: a stored value that is not a
  // decimal integer throws int -1.
  virtual int ReadInteger(AnsiString const& section, AnsiString const& key, int def);
  virtual void WriteInteger(AnsiString const& section, AnsiString const& key, int value);
  // Writes the whole file.  The new text goes to a temporary file beside the
  // old one, which it replaces only once it is completely written: a failed
  // write leaves the old file as it was.  Failures are not reported.
  virtual void UpdateFile();
  virtual AnsiString GetFileName();

  SectionStruct* FindSection(AnsiString const& name);
  KeyStruct* FindKey(SectionStruct* section, AnsiString const& key);
  // Appends a new, empty section, whether or not one of that name exists.
  SectionStruct* CreateSection(AnsiString const& name);

 private:
  void Load();

  AnsiString file_name_;
  std::list<SectionStruct> sections_;  // in the order of creation
};
