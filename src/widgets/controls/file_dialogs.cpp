/*
 * Prepares, runs and reads back the standard open and save dialogs. Execute works out a starting
 * folder and name, has ParseFileFilter turn the filter string into table entries and pop-up items,
 * and gives the dialog callbacks for the pop-up and, when opening, for the files to show. Those
 * callbacks are static, so they reach the object through sOpenDialog or sSaveDialog, which are set
 * just while RunStdDialog runs. FilterIndex, counted from 1, links them: the pop-up changes it and
 * the file test reads it.
 */
#include "widgets/controls/file_dialogs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "host/host_files.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/services.h"

TOpenDialog* TOpenDialog::sOpenDialog = nullptr;
TSaveDialog* TSaveDialog::sSaveDialog = nullptr;

namespace {

constexpr uint32_t kAnyType = 0x2A2A2A2A;  // '****'
constexpr size_t kMaxExtension = 18;       // the "." included
constexpr size_t kMaxTitle = 255;

std::string StdString(AnsiString const& s) { return std::string(s.c_str(), size_t(s.Length())); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(std::string const& s) {
  size_t from = 0, to = s.size();
  while (from < to && IsBlank(s[from])) ++from;
  while (to > from && IsBlank(s[to - 1])) --to;
  return s.substr(from, to - from);
}

bool IsFolder(std::string const& path) {
  // stat follows symbolic links, so a link to a folder counts as a folder.
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(std::string const& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// One pattern of pair `index` (from 0) as an entry.
TFilterEntry EntryOf(std::string const& pattern, int index) {
  TFilterEntry e;
  e.pair = index + 1;
  if (pattern.size() >= 2 && pattern[0] == '*' && pattern[1] == '.') {
    std::string ext = pattern.substr(1, kMaxExtension);
    // No terminator is copied. EntryMatches uses strlen on this field, so a new entry's extension
    // must start zeroed and have room for kMaxExtension bytes and a zero.
    std::memcpy(e.extension, ext.data(), ext.size());
    // An extension has no type code, so the pair's index stands in as its menu type and ties the
    // pop-up item to this pair.
    e.type = uint32_t(index);
  } else if (pattern.empty()) {
    e.type = kAnyType;
  } else {
    std::string code = pattern.substr(0, 4);
    // Short codes are padded on the left: "PDF" becomes " PDF", or 0x20504446. The uint8_t casts
    // below keep bytes above 127 from spreading their sign into the higher bytes.
    code.insert(0, 4 - code.size(), ' ');
    e.type = uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
             uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
  }
  return e;
}

std::string LastName(std::string const& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EntryMatches(TFilterEntry const& e, std::string const& path) {
  size_t extLength = std::strlen(e.extension);
  // An entry with an extension is judged by name alone; its type is just a menu number and must
  // not be compared with a file's type.
  if (extLength > 0) {
    if (std::strcmp(e.extension, ".*") == 0) return true;
    std::string name = LastName(path);
    // The length test keeps the subtraction from going below the start of the name. Only the
    // ending counts, so "a.tar.gz" fits both ".gz" and ".tar.gz".
    return name.size() >= extLength &&
           strincmp(name.c_str() + name.size() - extLength, e.extension, int(extLength)) == 0;
  }
  if (e.type == kAnyType) return true;
  uint32_t creator = 0, type = 0;
  return GetFileCreatorAndType(path.c_str(), creator, type) && type == e.type;
}

// The pair chosen by a pop-up item: that of the first entry of its menu type.
// The pair of a pop-up item: its own when its own entries have its type (two items may
// share a type), else the first pair with that type.
void ChooseMenuType(uint32_t menuType, int32_t itemPair, TFilterEntry const* entries, int count,
                    int32_t& filterIndex) {
  // With "A|TEXT|B|TEXT" both items have the same type. Choosing the second must give pair 2,
  // which a search by type alone would miss.
  for (int i = 0; i < count; ++i)
    if (entries[i].type == menuType && entries[i].pair == itemPair) {
      filterIndex = itemPair;
      return;
    }
  for (int i = 0; i < count; ++i)
    if (entries[i].type == menuType) {
      filterIndex = entries[i].pair;
      return;
    }
}

// Hands the pop-up's items to the dialog, picking them through `choose`.
template <class Choose>
void OfferItems(SStdDialog& d, std::vector<TFilterMenuItem> const& items, Choose choose) {
  for (TFilterMenuItem const& item : items) d.popupItems.push_back(item.name);
  d.popupItem = 0;
  // The callback refers to the caller's items, so that vector must outlive the dialog's run. Items
  // are made one per pair in order, which is why item n stands for pair n + 1.
  d.choosePopupItem = [&items, choose](int n) {
    if (n >= 0 && size_t(n) < items.size()) choose(items[size_t(n)].menuType, n + 1);
  };
}

// Clears the class datum when the dialog ends, however it ends.
template <class T>
class StRunningDialog {
 public:
  StRunningDialog(T*& slot, T* dialog) : mSlot(slot) { mSlot = dialog; }
  // Runs on a throw too, so the static callbacks cannot reach a dialog object that has since gone.
  ~StRunningDialog() { mSlot = nullptr; }
  StRunningDialog(StRunningDialog const&) = delete;
  StRunningDialog& operator=(StRunningDialog const&) = delete;

 private:
  T*& mSlot;
};

void ThrowOnFailure(OSErr result) {
  // Cancelling is an ordinary outcome: it passes through here and makes Execute return false.
  if (result != 0 && result != userCanceledErr) throw LException(result, "the file dialog failed");
}

}  // namespace

// --- The filter ------------------------------------------------------------------------

void TOpenDialog::ParseFileFilter(char const* filter, int max, int& count, TFilterEntry* entries,
                                  std::vector<TFilterMenuItem>* items, bool& itemsMade) {
  count = 0;
  itemsMade = false;
  if (items != nullptr) items->clear();
  if (filter == nullptr || max < 1) return;
  std::string text(filter, std::min(std::strlen(filter), size_t(kMaxFilterLength)));
  // Descriptions and pattern lists alternate between bars. "A|*.a|B|*.b" has 3 bars, so (3 + 1) /
  // 2 = 2 pairs; a closing bar makes it 5 / 2, still 2. No bar gives 0, and the whole text is then
  // one pattern list without pop-up items.
  int pairs = (int(std::count(text.begin(), text.end(), '|')) + 1) / 2;
  bool withItems = pairs > 0 && items != nullptr;
  itemsMade = withItems;
  if (pairs > 0 && items == nullptr) return;
  size_t at = 0;
  for (int i = 0; i < std::max(pairs, 1); ++i) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    if (at >= text.size()) break;
    std::string list;
    size_t next;
    if (withItems) {
      size_t bar = text.find('|', at);
      TFilterMenuItem item;
      item.name = text.substr(at, (bar == std::string::npos ? text.size() : bar) - at).substr(0, kMaxDescriptionLength);
      if (bar == std::string::npos) {
        next = text.size();
      } else {
        size_t end = text.find('|', bar + 1);
        if (end == std::string::npos) end = text.size();
        list = text.substr(bar + 1, end - bar - 1);
        next = end == text.size() ? end : end + 1;
      }
      items->push_back(item);
    } else {
      list = text.substr(at);
      next = text.size();
    }
    bool first = true;
    size_t from = 0;
    while (true) {
      // The loop runs at least once, so the empty list in "All|" still yields one entry, which
      // accepts any type.
      size_t semi = list.find(';', from);
      std::string pattern = Trimmed(list.substr(from, semi == std::string::npos ? std::string::npos : semi - from));
      TFilterEntry e = EntryOf(pattern, i);
      // Once the table is full, further patterns overwrite its last slot. With max 3 and five
      // patterns, slots 0 and 1 hold the first two and slot 2 the fifth.
      entries[std::min(count, max - 1)] = e;
      if (count < max) ++count;
      // An item is known by the type of its first pattern, the value ChooseMenuType later looks
      // up.
      if (withItems && first) items->back().menuType = e.type;
      first = false;
      if (semi == std::string::npos) break;
      from = semi + 1;
    }
    at = next;
  }
}

bool TOpenDialog::OurNavFilterProc(std::string const& path, bool isFolder) {
  TOpenDialog* d = sOpenDialog;
  if (isFolder || d == nullptr) return true;
  for (int i = 0; i < d->mEntryCount; ++i) {
    TFilterEntry const& e = d->mEntries[i];
    // FilterIndex is read afresh for each file, so a pop-up choice applies from the next file
    // asked about. One fitting pattern of the chosen pair is enough.
    if (e.pair == d->FilterIndex && EntryMatches(e, path)) return true;
  }
  return false;
}

void TOpenDialog::OurNavEventProc(uint32_t menuType, int32_t itemPair) {
  if (TOpenDialog* d = sOpenDialog) ChooseMenuType(menuType, itemPair, d->mEntries, d->mEntryCount, d->FilterIndex);
}

void TSaveDialog::OurNavEventProc(uint32_t menuType, int32_t itemPair) {
  if (TSaveDialog* d = sSaveDialog) ChooseMenuType(menuType, itemPair, d->mEntries, d->mEntryCount, d->FilterIndex);
}

// --- Names -----------------------------------------------------------------------------

bool TOpenDialog::SetFileName(std::string const& path, AnsiString& name) {
  // A path that is too long is refused and the name emptied, since a cut path would name another
  // file.
  if (path.empty() || path.size() > size_t(kMaxFilePathLength)) {
    name = AnsiString();
    return false;
  }
  name = AnsiString(path.c_str(), int(path.size()));
  return true;
}

bool TOpenDialog::GetNthFileName(int n, AnsiString& name) const {
  if (n < 0 || size_t(n) >= mChosen.size()) {
    name = AnsiString();
    return false;
  }
  return SetFileName(mChosen[size_t(n)], name);
}

// --- The open dialog -------------------------------------------------------------------

TOpenDialog::TOpenDialog(TComponent*) {}

bool TOpenDialog::Execute() {
  SStdDialog d;
  d.kind = EStdDialog::OpenFile;
  d.title = StdString(Title).substr(0, kMaxTitle);
  d.multipleFiles = (Options & 1) != 0;
  // InitialDir wins over FileName when both are given.
  std::string start = StdString(InitialDir.IsEmpty() ? FileName : InitialDir);
  std::string location = host_process_filename(start.c_str(), 0);
  if (!location.empty() && Exists(location)) {
    if (IsFolder(location)) {
      d.folder = location;
    } else {
      size_t slash = location.rfind('/');
      // For a file at "/docs/a.txt" the folder becomes "/docs/", the slash included, while
      // fileName keeps the full path.
      d.folder = slash == std::string::npos ? std::string() : location.substr(0, slash + 1);
      d.fileName = location;
    }
  }
  std::vector<TFilterMenuItem> items;
  bool itemsMade = false;
  ParseFileFilter(Filter.c_str(), kMaxFilterEntries, mEntryCount, mEntries, &items, itemsMade);
  if (itemsMade) OfferItems(d, items, [](uint32_t type, int32_t pair) { OurNavEventProc(type, pair); });
  // Matches popupItem 0, the item shown first, and replaces whatever index the caller had set.
  FilterIndex = 1;
  d.shows = [](std::string const& path) { return OurNavFilterProc(path, false); };
  SStdDialogReply reply;
  {
    StRunningDialog<TOpenDialog> running(sOpenDialog, this);
    reply = RunStdDialog(d);
  }
  // Comes before the results are touched: on a failure FileName and mChosen keep their earlier
  // contents, while a cancel empties both.
  ThrowOnFailure(reply.result);
  mChosen.clear();
  if (reply.result == 0 && !reply.files.empty()) {
    mChosen = reply.files;
    if (GetNthFileName(0, FileName)) return true;
  }
  FileName = AnsiString();
  return false;
}

// --- The save dialog -------------------------------------------------------------------

TSaveDialog::TSaveDialog(TComponent*) {}

bool TSaveDialog::Execute() {
  SStdDialog d;
  d.kind = EStdDialog::SaveFile;
  d.title = StdString(Title).substr(0, kMaxTitle);
  std::string name = host_process_filename(StdString(FileName).c_str(), 0);
  std::string proposed = name;
  size_t slash = name.rfind('/');
  // A folder in the name takes precedence, and InitialDir is then not consulted even if that
  // folder does not exist.
  if (slash != std::string::npos) {
    std::string folder = name.substr(0, slash + 1);
    if (IsFolder(folder)) d.folder = folder;
    proposed = name.substr(slash + 1);
  } else if (!InitialDir.IsEmpty()) {
    std::string folder = host_process_filename(StdString(InitialDir).c_str(), 0);
    if (IsFolder(folder)) d.folder = folder;
  }
  d.fileName = proposed.substr(0, kMaxTitle);
  std::vector<TFilterMenuItem> items;
  bool itemsMade = false;
  ParseFileFilter(Filter.c_str(), kMaxFilterEntries, mEntryCount, mEntries, &items, itemsMade);
  // The count is of patterns, not pairs: "Text|*.txt" gets no pop-up, but "Web|*.htm;*.html" gets
  // one with a single item.
  if (itemsMade && mEntryCount >= 2) OfferItems(d, items, [](uint32_t type, int32_t pair) { OurNavEventProc(type, pair); });
  FilterIndex = 1;
  SStdDialogReply reply;
  {
    StRunningDialog<TSaveDialog> running(sSaveDialog, this);
    reply = RunStdDialog(d);
  }
  ThrowOnFailure(reply.result);
  if (reply.result == 0 && !reply.files.empty() && TOpenDialog::SetFileName(reply.files[0], FileName))
    return true;
  FileName = AnsiString();
  return false;
}
