// The settings the interpreter reads at start, and the host folders it
// names files in.
//
// Until a settings file is read every setting holds its built-in default;
// `settings()` answers the one record of the process.
#pragma once

#include <string>

#include "host/host_paths.h"  // the folders the settings name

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

}  // namespace kova
