#include "ide/shell/help.h"

#include <QDesktopServices>
#include <QUrl>

#include "host/host_paths.h"

APLHelp* HelpObj = nullptr;

std::function<bool(const std::string& url)>& help_url_launcher() {
  static std::function<bool(const std::string&)> launcher = [](const std::string& url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
  };
  return launcher;
}

std::string APLHelp::PagePath(const std::string& page) {
  return kova::get_apl_path("help", "HTML") + "/" + page + ".htm";
}

int APLHelp::GetHelpIndex(const char*, const char**, const char**) { return 0; }

int APLHelp::ShowHelpOn(const char* page) {
  std::string id = page ? page : "";
  if (id.empty()) id = "ch";
  else if (id == "INDEX") id = "help_index";
  else if (id == "SEARCH") return 1;  // the help search has no dialog yet
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(PagePath(id)));
  if (auto& launch = help_url_launcher()) launch(url.toString().toStdString());
  return 1;
}

void APLHelp::ShowHomePage() {
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(PagePath("ch")));
  if (auto& launch = help_url_launcher()) launch(url.toString().toStdString());
}
