// APLHelp: the one help object of the development environment. It shows help
// pages, HTML files of the help folder beside the program, in the user's web
// browser: the page of a page id, the contents ("ch") for none, the help index
// for "INDEX". The page id "SEARCH" asks for the help search, which has no
// dialog yet.
#pragma once

#include <functional>
#include <string>

class APLHelp {
 public:
  // Whether the token at the start of `text` (display encoding) has a help topic: 1 with
  // `title` and `page` pointing at the topic's row, 0 leaving both as they were.
  int GetHelpIndex(const char* text, const char** title, const char** page);
  // Shows the page of `page` (null or empty: the contents); always 1.
  int ShowHelpOn(const char* page);
  // The file of a page id in the help folder.
  static std::string PagePath(const std::string& page);
  // Opens the home page in the browser: the help's contents page.
  static void ShowHomePage();
};

// The help object, made at start-up and deleted when the splash form goes.
extern APLHelp* HelpObj;

// What opens an address in the user's browser (a file's address for a page);
// its answer is not examined. Tests put their own in place.
std::function<bool(const std::string& url)>& help_url_launcher();
