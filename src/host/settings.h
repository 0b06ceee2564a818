// The settings the interpreter reads at start, and the host folders it
// names files in.
//
// Until a settings file is read every setting holds its built-in default;
// `settings()` answers the one record of the process.
#pragma once

#include <string>

namespace kova {

struct kova_settings {
  std::string library[11];   // library0 to library10; library10 defaults to the "ws" folder
  std::string help_file;     // defaults to help/aplhelp.afl beside the program
  std::string apl_file = "aplsfile.afl";
  std::string loadws;        // the start workspace (empty: none)
  std::string time_fmt = "401";
  int quad_pw = 80;          // kept within 40 to 390
  int id = 1000;
  int wssize = 20480;        // KB: the workspace of the first interpreter
  std::string bundle_id = "org.kova.application";  // the identifier of a packaged application
};

// The settings record, filled with the defaults on first use.
kova_settings& settings();
// The built-in defaults, as a fresh record.
kova_settings default_settings();

// The system's home folder, the user's Documents folder ($HOME/Documents,
// or the home folder itself when it has no Documents folder): the full path
// of name in it, or of the folder itself (ending in "/") for a null name.
std::string get_home_path(const char* name);
// The path of name in the folder `folder` beside the program (ending in "/"
// for an empty name).
std::string get_apl_path(const char* folder, const char* name);
// A new temporary file path in the temporary folder ($TMPDIR or /tmp):
// "APL%x_%x.$%d" of the process id's low word, the tick count and a counter
// that goes up by one with every call. Copied to destination (at least 256
// bytes) when it is not null.
std::string my_tmpnam(char* destination);

}  // namespace kova
