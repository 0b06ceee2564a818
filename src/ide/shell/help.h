// APLHelp: the one help object of the development environment. It finds the
// help topic of a token (a system name, command, control keyword, window-object
// name or primitive symbol) and shows help pages, HTML files of the help folder
// beside the program, in the user's web browser: the page of a page id, the
// contents ("ch") for none, the help index for "INDEX", the help search dialog
// for "SEARCH". It runs the full-text search and keeps the result pages it
// wrote, deleting them when it goes.
#pragma once

#include <functional>
#include <string>

class TAPLHelpSearchDialog;

class APLHelp {
 public:
  APLHelp() = default;
  ~APLHelp();
  APLHelp(const APLHelp&) = delete;
  APLHelp& operator=(const APLHelp&) = delete;

  // Whether the token at the start of `text` (display encoding) has a help topic: 1 with
  // `title` and `page` pointing at the topic's row, 0 leaving both as they were.
  int GetHelpIndex(const char* text, const char** title, const char** page);
  // Shows the page of `page` (null or empty: the contents; "INDEX" the help index;
  // "SEARCH" the search dialog); always 1.
  int ShowHelpOn(const char* page);
  // Asks the browser to show the file at `path`: 1 when asked, 0 when the path names no
  // file (nothing is shown then).
  int ShowMacintoshHelp(const std::string& path);
  // Shows the help search dialog, made on first use.
  void SearchMacintoshHelp();
  // The full-text search of the help pages for `words` (all of them, or any), leaving out
  // the pages of the words of `excluded`; the ranked list goes to the browser as a page
  // of its own. Every failure is told in a message box; true when the page was shown.
  bool DoSearchMacintoshHelp(const char* words, bool all, const char* excluded);
  // The help has no start-up or shut-down work of its own.
  void InitMacintoshHelp() {}
  void CloseMacintoshHelp() {}

  // The search dialog, once made.
  TAPLHelpSearchDialog* SearchDialog() const { return mSearchDialog; }
  // The newest result page written (empty: none yet).
  std::string NewestResultPage() const { return mResultFiles ? mResultFiles->path : std::string(); }

  // The help folder, without a final "/".
  static std::string HelpFolder();
  // The file of a page id in the help folder.
  static std::string PagePath(const std::string& page);
  // Opens the home page in the browser: the `home_page` setting, or the help's contents.
  static void ShowHomePage();

 private:
  // A result page written by a search: deleted with the help object.
  struct ResultFile {
    std::string path;
    ResultFile* next;
  };

  TAPLHelpSearchDialog* mSearchDialog = nullptr;
  ResultFile* mResultFiles = nullptr;
};

// The help object, made at start-up and deleted when the splash form goes.
extern APLHelp* HelpObj;

// What opens an address in the user's browser (a file's percent-encoded address for a
// page); its answer is not examined. Tests put their own in place.
std::function<bool(const std::string& url)>& help_url_launcher();
// Where the help folder is: get_apl_path("help", "HTML") unless a test put its own.
std::function<std::string()>& help_folder_source();
