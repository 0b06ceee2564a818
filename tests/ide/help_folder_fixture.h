// A help folder of the test's own, with the browser's requests and the alerts
// recorded and a help object of the test's own, for the help tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ide/shell/help.h"
#include "ide_test_support.h"

class HelpFolderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/kova help XXXXXX";  // a blank, to be percent-encoded
    ASSERT_NE(::mkdtemp(name), nullptr);
    mFolder = name;
    mSavedFolder = help_folder_source();
    mSavedLauncher = help_url_launcher();
    help_folder_source() = [this] { return mFolder; };
    help_url_launcher() = [this](const std::string& url) {
      mOpened.push_back(url);
      return true;
    };
    mAlerts = &RecordAlerts();
    HelpObj = new APLHelp;
  }
  void TearDown() override {
    delete HelpObj;
    HelpObj = nullptr;
    help_folder_source() = mSavedFolder;
    help_url_launcher() = mSavedLauncher;
    TApplication::SetMessageBoxHandler(nullptr);
    std::filesystem::remove_all(mFolder);
  }

  std::string mFolder;
  std::vector<std::string> mOpened;
  std::vector<recorded_alert>* mAlerts = nullptr;
  std::function<std::string()> mSavedFolder;
  std::function<bool(const std::string&)> mSavedLauncher;
};
