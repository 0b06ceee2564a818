/*
 * Finds the help page for a piece of APL text, opens pages in the browser and runs searches over
 * the help index. GetHelpIndex only looks up a title and page name; ShowHelpOn turns a page name
 * into a path and then a URL for the launcher. A search writes its answer as a temporary page and
 * opens it the same way. Those pages stay on a list in APLHelp until its destructor deletes them,
 * so they remain readable while the browser shows them.
 */
#include "ide/shell/help.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "core/task_services.h"
#include "host/charset.h"
#include "host/host_files.h"
#include "host/host_paths.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/help_search.h"
#include "ide/shell/help_search_dialog.h"
#include "ide/shell/help_tables.h"
#include "platform/url_launcher.h"
#include "widgets/controls/application.h"
#include "widgets/controls/screen.h"

APLHelp* HelpObj = nullptr;

namespace {

constexpr int kBusyCursor = 10, kNormalCursor = 0;
constexpr int kErrorBox = 65;        // one OK button, the error icon
constexpr int kInformationBox = 257;  // one OK button, the information icon
constexpr const char* kErrorTitle = "KOVA Error";
// A result page is a text file a browser opens.
constexpr uint32_t kTextType = 0x54455854, kTextCreator = 0x4D534945;  // 'TEXT', 'MSIE'
// A token is looked up by its first 30 characters; a converted search text keeps 999.
constexpr size_t kTokenLength = 30, kSearchTextLength = 999;

void SetCursor(int cursor) {
  if (Screen) Screen->Cursor = cursor;
}

bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string Upper(const std::string& s) {
  std::string u = s;
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Folds ASCII letters only, and both strings must end together: "ab" against "abc" stops after two
// characters and fails the final test.
bool SameIgnoringCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] != 0 && i < b.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return a[i] == 0 && i == b.size();
}

// Compares exactly, so the caller brings the key into the table's case first.
template <size_t N>
const HelpEntry* FindExact(const HelpEntry (&table)[N], const std::string& key) {
  for (const HelpEntry& e : table)
    if (key == e.key) return &e;
  return nullptr;
}

const HelpEntry* FindQwi(const std::string& key) {
  for (const HelpEntry& e : HelpQwi)
    if (SameIgnoringCase(e.key, key)) return &e;
  return nullptr;
}

// On a miss the title and page are left untouched, so callers should read them only after a result
// of 1.
bool Found(const HelpEntry* e, const char** title, const char** page) {
  if (e == nullptr) return false;
  *title = e->title;
  *page = e->page;
  return true;
}

void Launch(const std::string& url) {
  // An empty launcher is allowed, and then nothing opens.
  if (auto& launch = help_url_launcher()) launch(url);
}

}  // namespace

// Returns a reference to the one stored function, so assigning to the result replaces the launcher
// for all of the code here.
std::function<bool(const std::string& url)>& help_url_launcher() {
  static std::function<bool(const std::string&)> launcher = [](const std::string& url) {
    return kova::open_url(url);
  };
  return launcher;
}

std::function<std::string()>& help_folder_source() {
  static std::function<std::string()> source = [] { return kova::get_apl_path("help", "HTML"); };
  return source;
}

APLHelp::~APLHelp() {
  delete mSearchDialog;
  mSearchDialog = nullptr;
  while (mResultFiles != nullptr) {
    // The head is unlinked before its files are removed and the node freed, so the list never
    // points at a deleted node.
    ResultFile* node = mResultFiles;
    mResultFiles = node->next;
    std::remove(node->path.c_str());
    std::remove(FileInfoSidecarPath(node->path).c_str());  // where the codes went
    delete node;
  }
}

std::string APLHelp::HelpFolder() {
  // An unset source gives an empty folder. Trailing slashes are cut because PagePath adds its own,
  // but a lone "/" is kept.
  std::string folder = help_folder_source() ? help_folder_source()() : std::string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string APLHelp::PagePath(const std::string& page) { return HelpFolder() + "/" + page + ".htm"; }

// Takes the first word of the text and picks a table by its first character. Returns 1 with title
// and page filled in, or 0 for null, blank or unknown text.
int APLHelp::GetHelpIndex(const char* text, const char** title, const char** page) {
  if (text == nullptr) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p == ' ') ++p;
  std::string token;
  bool dotted = false;
  for (; *p != 0 && *p != ' ' && token.size() < kTokenLength; ++p) {
    // Only what follows the last dot counts: "Obj.Caption" becomes "Caption", with dotted set. The
    // length limit starts afresh too, and a word ending in a dot leaves an empty token.
    if (*p == '.') {
      token.clear();
      dotted = true;
    } else {
      token.push_back(static_cast<char>(*p));
    }
  }
  if (token.empty()) return 0;
  const std::string upper = Upper(token);
  const unsigned char first = static_cast<unsigned char>(token[0]);
  const bool more = token.size() > 1;
  if (first == kova::fontout(76) && more) {
    const std::string rest = token.substr(1);
    // Names are looked up in capitals, except that a lone "a" and "A" stay as typed and so can
    // lead to different entries.
    const std::string key = (rest == "a" || rest == "A") ? rest : upper.substr(1);
    return Found(FindExact(HelpQuads, key), title, page) ? 1 : 0;
  }
  // A prefixed name missing from its table ends here with 0; a lone ")" or ":" goes on to the
  // primitives.
  if (first == ')' && more) return Found(FindExact(HelpSysCmds, upper.substr(1)), title, page) ? 1 : 0;
  if (first == ':' && more) return Found(FindExact(HelpSC, upper.substr(1)), title, page) ? 1 : 0;
  if (first == '\'' && more && IsAsciiLetter(static_cast<unsigned char>(token[1]))) {
    std::string name = token.substr(1);
    // The closing quote is optional, as the word may have been cut before it. A name not found
    // falls through to the tests below.
    if (name.back() == '\'') name.pop_back();
    if (Found(FindQwi(name), title, page)) return 1;
  }
  if (dotted && Found(FindQwi(token), title, page)) return 1;
  // The token holds display bytes while the primitive table is keyed by internal codes, hence the
  // conversion.
  const uint8_t code = kova::fontin(first);
  if ((code >= 97 && code <= 123) || (code >= 225 && code <= 251) || more) return 0;
  for (const HelpPrimitive& row : HelpPrimitives) {
    if (row.key == code) {
      *title = row.title;
      *page = row.page;
      return 1;
    }
  }
  return 0;
}

// Null or empty opens "ch". The result is 1 in each case, so a path that gives no URL is not
// reported to the caller.
int APLHelp::ShowHelpOn(const char* page) {
  std::string id = page ? page : "";
  if (id.empty()) {
    id = "ch";
  } else if (id == "INDEX") {
    id = "help_index";
  } else if (id == "SEARCH") {
    SearchMacintoshHelp();
    return 1;
  }
  ShowMacintoshHelp(PagePath(id));
  return 1;
}

int APLHelp::ShowMacintoshHelp(const std::string& path) {
  SetCursor(kBusyCursor);
  const std::string url = kova::help::get_file_url(path);
  if (url.empty()) {
    SetCursor(kNormalCursor);
    return 0;
  }
  Launch(url);
  SetCursor(kNormalCursor);
  return 1;
}

// An empty setting opens the help's start page, one containing "://" goes to the launcher as it
// is, and anything else is treated as a file path.
void APLHelp::ShowHomePage() {
  const std::string& home = kova::settings().home_page;
  if (home.empty()) {
    if (HelpObj) HelpObj->ShowHelpOn("");
    else Launch(kova::help::get_file_url(PagePath("ch")));
  } else if (home.find("://") != std::string::npos) {
    Launch(home);
  } else {
    const std::string url = kova::help::get_file_url(home);
    if (!url.empty()) Launch(url);
  }
}

void APLHelp::SearchMacintoshHelp() {
  if (mSearchDialog == nullptr) {
    try {
      mSearchDialog = new TAPLHelpSearchDialog(MainForm);
    } catch (...) {
      // The pointer stays null after a failure, so the next request tries again; after a success
      // the same dialog is reused.
      mSearchDialog = nullptr;
      kova::out_of_memory("Cannot search help index", 2);
      return;
    }
  }
  mSearchDialog->Show();
}

// Returns true once the result page has been handed to the launcher. Failures are thrown as typed
// errors, and each handler turns its type into a message box and false.
bool APLHelp::DoSearchMacintoshHelp(const char* words, bool all, const char* excluded) {
  using namespace kova::help;
  // Declared outside the try so that the handlers can close a half-written page.
  std::FILE* result = nullptr;
  auto tell = [](const std::string& text, const char* caption = kErrorTitle, int flags = kErrorBox) {
    TApplication::MessageBox(text.c_str(), caption, flags);
    return false;
  };
  try {
    const std::string folder = HelpFolder();
    const HelpIndex index = load_help_index(folder + "/kova_help.idx");
    std::string searched = convert_to_unicode_search_text(words ? words : "");
    std::string left = convert_to_unicode_search_text(excluded ? excluded : "");
    if (searched.size() > kSearchTextLength) searched.resize(kSearchTextLength);
    if (left.size() > kSearchTextLength) left.resize(kSearchTextLength);
    // The search finishes before any file is created, so an error up to here leaves nothing on
    // disk.
    const HelpSearchOutcome outcome = search_help_index(index, searched, all, left);

    // The page: the temporary folder's fresh name and ".htm", made here and so this
    // caller's alone. It goes on the list once made (a file that was there already is
    // someone else's), and stays there whatever happens to it.
    const std::string name = kova::my_tmpnam(nullptr);
    if (name.empty()) throw ESearchOpenResultErr{kova::temporary_folder()};
    const std::string path = name + ".htm";
    // O_EXCL makes the call fail if the file exists, and 0600 limits it to the current user.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    std::remove(name.c_str());  // the name was held for us by an empty file
    if (fd < 0) throw ESearchOpenResultErr{path};
    mResultFiles = new ResultFile{path, mResultFiles};
    // Until fdopen succeeds no stream owns the descriptor, so it is closed by hand; afterwards
    // fclose does that.
    if ((result = ::fdopen(fd, "w")) == nullptr) {
      ::close(fd);
      throw ESearchOpenResultErr{path};
    }
    const std::string folderUrl = get_file_url(folder);
    if (folderUrl.empty()) throw ESearchMacFSErr{};
    write_result_page(result, index, outcome, words ? words : "", all, excluded ? excluded : "", folderUrl);
    // Buffered text is written out here, so a full disk may show only now. The stream is gone even
    // when this fails, so result is cleared before the throw to keep a handler from closing it
    // twice.
    const bool written = std::fclose(result) == 0;
    result = nullptr;
    if (!written) throw ESearchOpenResultErr{path};
    SetFileCreatorAndType(path.c_str(), kTextCreator, kTextType);

    SetCursor(kBusyCursor);
    const std::string url = get_file_url(path);
    if (url.empty()) {
      // The handlers do not touch the cursor, so it is restored before throwing.
      SetCursor(kNormalCursor);
      throw ESearchMacFSErr{};
    }
    Launch(url);
    SetCursor(kNormalCursor);
    return true;
  } catch (const ESearchNoMatches&) {
    if (result) std::fclose(result);
    return tell("No matches found", "Searching KOVA Help", kInformationBox);
  } catch (const ESearchInvalid&) {
    if (result) std::fclose(result);
    return tell("Invalid or corrupt help index file");
  } catch (const ESearchReadErr&) {
    if (result) std::fclose(result);
    return tell("File error reading help index file");
  } catch (const ESearchMemErr&) {
    if (result) std::fclose(result);
    return tell("Not enough memory to search help");
  } catch (const std::bad_alloc&) {
    if (result) std::fclose(result);
    return tell("Not enough memory to search help");
  } catch (const ESearchOpenIndexErr& e) {
    return tell("Could not open help search index: " + e.path);
  } catch (const ESearchOpenResultErr& e) {
    // The throws of this type above all happen with result null, so there is no stream to close.
    return tell("Could not create result page: " + e.path);
  } catch (const ESearchMacFSErr&) {
    if (result) std::fclose(result);
    return tell("Error locating help files");
  } catch (...) {
    if (result) std::fclose(result);
    return tell("Unexpected error searching help index");
  }
}
