// TOpenDialog and TSaveDialog, the framework's file choosers: an open dialog that gives
// one or more existing files and a save dialog that gives the name of a file to write.
//
// A filter string of description and pattern pairs ("Text files|TEXT|All files|****")
// decides which files the open dialog shows and which formats the dialogs' pop-up menu
// offers. A pattern list holds patterns separated by ";" (blanks and tabs around them do
// not count): "****", "*.*" and the empty pattern match every file; "*.ext" a name ending
// in ".ext" in any case (18 characters kept, the "." included); up to four other
// characters a file of that type (the store SetFileCreatorAndType writes), fewer than
// four padded with blanks in front. A filter without "|" is one pattern list and has no
// pop-up menu. The filter is cut to 1023 characters and each description to 255.
//
// Names in and out are full POSIX paths; a chosen path over 999 characters is refused
// (no name, and false).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "widgets/core/component.h"

// One pattern of a filter: the number of its pair (from 1), the extension (with its ".",
// empty for a type) and the type (for an extension, the pair's index from 0).
struct TFilterEntry {
  int32_t pair = 0;
  char extension[20] = {};
  uint32_t type = 0;
};

// One item of the pop-up menu: the pair's description and the type that identifies it
// (its first entry's type).
struct TFilterMenuItem {
  std::string name;
  uint32_t menuType = 0;
};

constexpr int kMaxFilterEntries = 50;
constexpr int kMaxFilterLength = 1023;
constexpr int kMaxDescriptionLength = 255;
constexpr int kMaxFilePathLength = 999;

class TOpenDialog : public TCommonDialog {
 public:
  explicit TOpenDialog(TComponent* owner = nullptr);
  ~TOpenDialog() override = default;

  AnsiString InitialDir;
  AnsiString Filter{"****"};
  AnsiString HistoryList;  // kept for the callers
  AnsiString FileName;     // in: the file to start at (without InitialDir); out: the first chosen
  uint32_t Options = 0;    // bit 0: several files may be chosen
  int32_t FilterIndex = 1;  // the pair chosen in the pop-up (from 1)

  // Runs the dialog; true with the files chosen, false when cancelled (FileName empty).
  // A failure of the dialog itself throws the framework's exception with its code.
  bool Execute() override;
  int CountFiles() const { return int(mChosen.size()); }
  // The full path of chosen file n (from 0); false and an empty name when there is none.
  bool GetNthFileName(int n, AnsiString& name) const;

  // `name` becomes the full path of `path`; false (and an empty name) for a path over
  // 999 characters.
  static bool SetFileName(std::string const& path, AnsiString& name);
  // Parses `filter` into at most `max` entries; with `items`, one pop-up item per pair
  // (none for a filter without "|").
  static void ParseFileFilter(char const* filter, int max, int& count, TFilterEntry* entries,
                              std::vector<TFilterMenuItem>* items, bool& itemsMade);
  // Whether the dialog shows the file (folders always); outside Execute everything.
  static bool OurNavFilterProc(std::string const& path, bool isFolder);
  // The user chose the pop-up item of that menu type.
  static void OurNavEventProc(uint32_t menuType, int32_t itemPair = 0);

  static TOpenDialog* sOpenDialog;  // the dialog whose Execute runs

  int EntryCount() const { return mEntryCount; }
  TFilterEntry const* Entries() const { return mEntries; }

 private:
  TFilterEntry mEntries[kMaxFilterEntries];
  int mEntryCount = 0;
  std::vector<std::string> mChosen;
};

class TSaveDialog : public TCommonDialog {
 public:
  explicit TSaveDialog(TComponent* owner = nullptr);
  ~TSaveDialog() override = default;

  AnsiString InitialDir;
  AnsiString Filter;
  int32_t FilterIndex = 1;  // the pair chosen in the pop-up (from 1): the format to write
  AnsiString DefaultExt;    // kept for the callers
  AnsiString FileName;      // in: the name proposed (a folder part says where to start)
  uint32_t FileType = 0x3F3F3F3F;  // '????'
  uint32_t Flags = 0;              // kept for the callers

  // Runs the dialog; true with FileName the file to write, false when cancelled
  // (FileName empty). A failure of the dialog throws the framework's exception.
  bool Execute() override;

  static void ParseFileFilter(char const* filter, int max, int& count, TFilterEntry* entries,
                              std::vector<TFilterMenuItem>* items, bool& itemsMade) {
    TOpenDialog::ParseFileFilter(filter, max, count, entries, items, itemsMade);
  }
  static void OurNavEventProc(uint32_t menuType, int32_t itemPair = 0);

  static TSaveDialog* sSaveDialog;

  int EntryCount() const { return mEntryCount; }
  TFilterEntry const* Entries() const { return mEntries; }

 private:
  TFilterEntry mEntries[kMaxFilterEntries];
  int mEntryCount = 0;
};
