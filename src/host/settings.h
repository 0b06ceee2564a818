// The settings: the preferences record, the table that describes it field by
// field, the settings file "KOVA Preferences" and the single-dash options of
// the program; and the host folders it names files in.
//
// At start the record is filled from the table's built-in defaults
// (`initialise_default_resources`), then from the settings file and the
// options (`process_resources`), then clamped (`validate_resources`).
// `save_resources` writes the settings that changed back into the file,
// which keeps every line it already had.
//
// The settings file is a text file of "*key: value" lines ending in CR (CR,
// LF and CR LF are all read). A line may begin with "*", with "KOVA" or with
// the program name, each optionally followed by "." or "*"; a "*" right after
// the key makes it a prefix that sets every setting whose name begins with
// it. Among the keys that match one setting the longest wins, and of equal
// keys the later line. Any other line is kept and has no effect.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/host_paths.h"  // the folders the settings name

namespace kova {

// The preferences record.
struct kova_settings {
  std::string help_file;     // defaults to help/aplhelp.afl beside the program
  std::string apl_file;
  std::string library[11];   // library0 to library10; library10 defaults to the "ws" folder
  std::string loadws;        // the start workspace (empty: none)
  std::string time_fmt;
  std::string font, menu_font, dialog_font, apl_fonts;
  bool safety = false, apl_keyboard = false, unified_keyboard = false;
  std::string std_keymap, unified_keymap;
  int32_t wssize = 0;        // KB: the workspace of the first interpreter
  int32_t socket = 0;
  int32_t quad_pw = 0;       // kept within 40 to 390
  int32_t id = 0;
  int32_t session_length = 0;
  bool noecho = false;
  bool stdin_flag = false;   // the "stdin" setting
  bool stdout_flag = false;  // the "stdout" setting
  std::string printer[9];    // printer1 to printer9
  std::string ap_libpath;
  bool debug = false, lower_case = false, c256 = false;
  std::string charset;       // the font layout: m, w, a or l (empty: m)
  bool nosigint = false;
  int32_t auto_id = 0;
  int32_t text_font_size = 0;
  bool syntax_color_on = false, restore_session = false, fixed_print_width = false;
  int32_t session_background_color = 0, session_user_input_color = 0, session_apl_output_color = 0,
          session_error_message_color = 0, session_system_message_color = 0;
  int32_t syntax_background_color = 0, syntax_unknown_color = 0, syntax_primitive_color = 0,
          syntax_flow_color = 0, syntax_quadname_color = 0, syntax_function_color = 0,
          syntax_globalvar_color = 0, syntax_localvar_color = 0, syntax_label_color = 0,
          syntax_argument_color = 0, syntax_result_color = 0, syntax_undefined_color = 0,
          syntax_string_color = 0, syntax_numeric_color = 0, syntax_comment_color = 0,
          syntax_diamond_color = 0, syntax_class_color = 0, syntax_method_color = 0,
          syntax_property_color = 0;
  bool print_units_metric = false;
  int32_t print_margin_left = 0, print_margin_right = 0, print_margin_top = 0, print_margin_bottom = 0;
  bool print_syntax_color = false, print_line_numbers = false, print_wrap_lines = false,
       print_header = false, print_footer = false;
  int32_t function_error_action = 0;
  int32_t session_win_default_x = 0, session_win_default_y = 0, session_win_default_w = 0,
          session_win_default_h = 0;
  int32_t edit_win_default_x = 0, edit_win_default_y = 0, edit_win_default_w = 0, edit_win_default_h = 0;
  bool edit_win_default_shrink = false;
  int32_t debug_win_default_x = 0, debug_win_default_y = 0, debug_win_default_w = 0,
          debug_win_default_h = 0;
  int32_t watch_win_default_x = 0, watch_win_default_y = 0, watch_win_default_w = 0,
          watch_win_default_h = 0;
  bool watch_win_default_shrink = false;
  bool save_window_positions = false, aplkeybd = false, alt_key_for_syms = false;
  int32_t menu_key_dozideva = 0;
  int32_t default_apl = 0;
  std::string host;
  int32_t port = 0;
  bool stay_alive = false;
  std::string home_page;     // the address of the help's home page (empty: the contents)
  // The image library the Image objects load (a soname or a path).
  std::string image_library;
  // Socket objects listen on every interface, not on the loopback alone.
  bool socket_listen_all = false;
  // Certificates a mail server's may be signed by, beside the system's trust store.
  std::string mail_ca_file;

  // Not a setting of the file: the identifier of a packaged application.
  std::string bundle_id = "org.kova.application";
};

// The record the system reads (`prefs`), filled with the defaults on first
// use; the record as the defaults left it (`default_prefs`); the record as
// last read or written (`saved_prefs`), against which a save finds changes.
kova_settings& settings();
const kova_settings& default_settings();
const kova_settings& saved_settings();

// --- The settings table ------------------------------------------------------

// Where a row's value lives in the record: exactly one accessor is set, by
// the row's type.
struct resource_field {
  std::string* (*text)(kova_settings&);
  int32_t* (*number)(kova_settings&);
  bool* (*flag)(kova_settings&);
};

struct resource {
  const char* name;           // the key, "wssize"
  const char* class_name;     // the key capitalised, "Wssize"
  const char* type;           // "String", "Int" or "Boolean"
  uint32_t match_length;      // the length of the key that last set it (0 after the defaults)
  resource_field field;
  const char* default_kind;   // always "String": the default is given as text
  const char* default_value;
};

constexpr int num_resources = 117;
extern std::array<resource, num_resources> resources;

// What lives beside the record.
struct resource_globals {
  std::string progname;          // the program name, a settings line's prefix
  std::string preference_file;   // the full path of the settings file
  std::string desktop_file;      // "KOVA Desktop Preferences"
  std::string appdata_file;      // "KOVA Other Preferences"
  bool has_ap_libpath = false;   // the ap_libpath setting, when it is not empty
  std::string ap_libpath;
  int autows = 0;                // 1 when a workspace is loaded at start
  int termtype = 0;
  bool packaged = false;         // a packaged application reads and writes no settings file
};
resource_globals& resource_state();

// What the desktop side connects: the page set-up kept beside the settings
// file, and the news that the keyboard settings may have changed. Each may
// stay null.
struct settings_hooks {
  int16_t (*load_page_setup)() = nullptr;
  int16_t (*store_page_setup)(char* settings_file) = nullptr;
  void (*keyboard_changed)() = nullptr;
};
settings_hooks& settings_connections();

// Fills the record from the defaults and copies it to the defaults' record:
// help_file becomes help/aplhelp.afl and library10 the folder ws beside the
// program when they are empty.
void initialise_default_resources();

// Applies one settings line; 0, or -1 when it is not a settings line.
int set_resource(const char* line, const char* program_name);

// Reads the settings file and then the options (arguments[1] on; arguments[0]
// is the program name) into the record, chooses the font layout and copies
// the record to `saved_settings()`. A charset setting in the file that names
// no layout is warned about and left out (the Mac layout stays). A bad option
// (or a charset option that names no layout) writes the usage text to
// standard error and gives 1: the program then ends with status 1. Else 0.
int process_resources(int count, const char* const* arguments);
// Whether a single-dash option takes the argument after it ("-c256" takes
// "on" or "off" when one follows).
bool option_takes_value(std::string_view option);

// Clamps and derives values: quad_pw within 40 to 390, session_length within
// 2000 to 10000000, text_font_size outside 6 to 100 becomes 12; autows; a
// blank loadws for a stdout session without one; ap_libpath.
void validate_resources();

// Writes the changed settings back into the settings file: a new file beside
// it (written, flushed to the disk, then renamed over the old one) with every
// old line but those of the changed settings, then one line for each changed
// setting. A failure leaves the old file as it was and the saved record
// unchanged, writes a warning and gives -1. Else 0.
int save_resources();
// Whether any setting differs from `saved_settings()`.
bool settings_changed();

// The settings a new workspace starts with.
struct workspace_prefs {
  int32_t print_width;     // quad_pw when within 40 to 390, else 80
  uint32_t time_format;    // time_fmt: first digit, second digit << 8, 32768 for a third "1"
  int32_t user_number;     // id
  int32_t termtype;
};
workspace_prefs get_prefs();

// The keyboard modes: 1 APL only, 2 APL and unified, 3 APL, 4 not APL; any
// other mode changes nothing. The keyboard hook is told in every case.
void SetKeyboardLayout(int mode);

// Formats into a buffer of 10000 characters and writes the text as
// my_fputs does (every LF and CR LF as one CR); the formatter's count.
int my_fprintf(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- Host folders ------------------------------------------------------------

// The settings folder, $XDG_CONFIG_HOME/kova or ~/.config/kova (created when
// missing), ending in "/".
std::string settings_folder();
// The full path of the settings file "KOVA Preferences" in it.
std::string GetPreferencesFileName();
// The path of name in the settings folder.
std::string get_prefs_path(const char* name);

}  // namespace kova
