// The application object under a locale that writes numbers with a decimal comma: the
// C library's number writing and reading stays in the C locale, the character handling
// follows the user's.
//
// The comma locale is the machine's de_DE.UTF-8 when it has one, else one made here from
// the machine's locale sources (the `locales` package) into the build folder; a machine
// with neither skips these tests, saying so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/application.h"

namespace {

constexpr const char* kCommaLocale = "de_DE.UTF-8";
std::string gNoCommaLocale;  // why the tests skip, when they do

bool HasDecimalComma() {
  const bool comma = std::setlocale(LC_NUMERIC, kCommaLocale) != nullptr &&
                     std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  std::setlocale(LC_NUMERIC, "C");
  return comma;
}

// Makes the comma locale available to this process and names it in the environment, as a
// user's session would; on failure says why in gNoCommaLocale.
void UseCommaLocale() {
  if (!HasDecimalComma()) {
    namespace fs = std::filesystem;
    const fs::path store = KOVA_TEST_LOCALES;
    std::error_code ec;
    if (!fs::exists(store / kCommaLocale, ec)) {
      if (!fs::exists("/usr/share/i18n/locales/de_DE", ec)) {
        gNoCommaLocale = "no de_DE.UTF-8 locale here and no locale sources to make one "
                         "(the locales package)";
        return;
      }
      // Made beside the store and moved in whole, so that parallel tests never see half.
      fs::create_directories(store, ec);
      const fs::path part = store / (std::string(".part-") + std::to_string(getpid()));
      const std::string command = "localedef -i de_DE -f UTF-8 '" + (part / kCommaLocale).string() +
                                  "' > /dev/null 2>&1";
      fs::create_directories(part, ec);
      if (std::system(command.c_str()) != 0 && !fs::exists(part / kCommaLocale / "LC_NUMERIC", ec)) {
        gNoCommaLocale = "localedef could not make de_DE.UTF-8";
        fs::remove_all(part, ec);
        return;
      }
      fs::rename(part / kCommaLocale, store / kCommaLocale, ec);
      fs::remove_all(part, ec);
    }
    setenv("LOCPATH", store.c_str(), 1);
    if (!HasDecimalComma()) {
      gNoCommaLocale = "the de_DE.UTF-8 locale made here has no decimal comma";
      return;
    }
  }
  setenv("LC_ALL", kCommaLocale, 1);
  setenv("LANG", kCommaLocale, 1);
}

TEST(numeric_locale, printf_and_strtod_keep_the_decimal_point) {
  if (!gNoCommaLocale.empty()) GTEST_SKIP() << gNoCommaLocale;
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", 1.5);
  EXPECT_STREQ(text, "1.5");
  char* end = nullptr;
  EXPECT_EQ(std::strtod("2.5", &end), 2.5);
  EXPECT_EQ(*end, '\0');
  EXPECT_EQ(std::stod("-0.25E3"), -250.0);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
}

TEST(numeric_locale, characters_follow_the_user) {
  if (!gNoCommaLocale.empty()) GTEST_SKIP() << gNoCommaLocale;
  // Only the number part went back: the rest is what the application object took.
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), kCommaLocale);
  EXPECT_STREQ(std::setlocale(LC_MONETARY, nullptr), kCommaLocale);
}

}  // namespace

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!listing) UseCommaLocale();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  LApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
