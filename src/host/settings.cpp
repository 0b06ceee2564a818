// The settings record, its table, the settings file and the options.
#include "host/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/charset.h"
#include "host/host_files.h"

namespace kova {

namespace {

// Follows symbolic links, so a link to a folder counts; a path that cannot be examined reads as
// not a folder.
bool is_folder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The rows in table order; each names its field of the record.
#define TEXT(m) resource_field{+[](kova_settings& p) { return &p.m; }, nullptr, nullptr}
// The unary plus turns a lambda without captures into a plain function pointer. A row gets one
// accessor and two nulls, and the code that reads a row finds its kind by testing text, then
// number, then flag.
#define NUMBER(m) resource_field{nullptr, +[](kova_settings& p) { return &p.m; }, nullptr}
#define FLAG(m) resource_field{nullptr, nullptr, +[](kova_settings& p) { return &p.m; }}

// The first column is the key used in settings-file lines, compared with case. The table order is
// also the order in which changed settings are appended to the file. The rows are not constant,
// because `set_resource` records in `match_length` how specific the last accepted key was. A
// default that begins with "0x" also makes `write_setting` write that number in hexadecimal.
std::array<resource, num_resources> resources = {{
    {"help_file", "Help_file", "String", 0, TEXT(help_file), "String", ""},
    {"library0", "Library0", "String", 0, TEXT(library[0]), "String", ""},
    {"library1", "Library1", "String", 0, TEXT(library[1]), "String", ""},
    {"library2", "Library2", "String", 0, TEXT(library[2]), "String", ""},
    {"library3", "Library3", "String", 0, TEXT(library[3]), "String", ""},
    {"library4", "Library4", "String", 0, TEXT(library[4]), "String", ""},
    {"library5", "Library5", "String", 0, TEXT(library[5]), "String", ""},
    {"library6", "Library6", "String", 0, TEXT(library[6]), "String", ""},
    {"library7", "Library7", "String", 0, TEXT(library[7]), "String", ""},
    {"library8", "Library8", "String", 0, TEXT(library[8]), "String", ""},
    {"library9", "Library9", "String", 0, TEXT(library[9]), "String", ""},
    {"library10", "Library10", "String", 0, TEXT(library[10]), "String", ""},
    {"apl_file", "APL_file", "String", 0, TEXT(apl_file), "String", "aplsfile.afl"},
    {"font", "Font", "String", 0, TEXT(font), "String", "kova11"},
    {"menu_font", "Menu_font", "String", 0, TEXT(menu_font), "String", "kova12"},
    {"dialog_font", "Dialog_font", "String", 0, TEXT(dialog_font), "String", "kova12"},
    {"apl_fonts", "Apl_fonts", "String", 0, TEXT(apl_fonts), "String", "kova8,kova9,kova10,kova11,kova12,kova14,kova16,kova17,kova18"},
    {"loadws", "Loadws", "String", 0, TEXT(loadws), "String", ""},
    {"time_fmt", "Time_fmt", "String", 0, TEXT(time_fmt), "String", "401"},
    {"safety", "Safety", "Boolean", 0, FLAG(safety), "String", "True"},
    {"debug", "Debug", "Boolean", 0, FLAG(debug), "String", "False"},
    {"apl_keyboard", "Apl_keyboard", "Boolean", 0, FLAG(apl_keyboard), "String", "True"},
    {"unified_keyboard", "Unified_keyboard", "Boolean", 0, FLAG(unified_keyboard), "String", "True"},
    {"std_keymap", "Std_keymap", "String", 0, TEXT(std_keymap), "String", ""},
    {"unified_keymap", "Unified_keymap", "String", 0, TEXT(unified_keymap), "String", ""},
    {"wssize", "Wssize", "Int", 0, NUMBER(wssize), "String", "20480"},
    {"default_apl", "Default_apl", "Int", 0, NUMBER(default_apl), "String", "0"},
    {"socket", "Socket", "Int", 0, NUMBER(socket), "String", "0"},
    {"port", "Port", "Int", 0, NUMBER(port), "String", "1134"},
    {"host", "Host", "String", 0, TEXT(host), "String", ""},
    {"stay_alive", "Stay_alive", "Boolean", 0, FLAG(stay_alive), "String", "False"},
    {"quad_pw", "Quad_pw", "Int", 0, NUMBER(quad_pw), "String", "80"},
    {"id", "Id", "Int", 0, NUMBER(id), "String", "1000"},
    {"noecho", "Noecho", "Boolean", 0, FLAG(noecho), "String", "False"},
    {"stdin", "Stdin", "Boolean", 0, FLAG(stdin_flag), "String", "False"},
    {"stdout", "Stdout", "Boolean", 0, FLAG(stdout_flag), "String", "False"},
    {"session_length", "Session_length", "Int", 0, NUMBER(session_length), "String", "100000"},
    {"printer1", "Printer1", "String", 0, TEXT(printer[0]), "String", ""},
    {"printer2", "Printer2", "String", 0, TEXT(printer[1]), "String", ""},
    {"printer3", "Printer3", "String", 0, TEXT(printer[2]), "String", ""},
    {"printer4", "Printer4", "String", 0, TEXT(printer[3]), "String", ""},
    {"printer5", "Printer5", "String", 0, TEXT(printer[4]), "String", ""},
    {"printer6", "Printer6", "String", 0, TEXT(printer[5]), "String", ""},
    {"printer7", "Printer7", "String", 0, TEXT(printer[6]), "String", ""},
    {"printer8", "Printer8", "String", 0, TEXT(printer[7]), "String", ""},
    {"printer9", "Printer9", "String", 0, TEXT(printer[8]), "String", ""},
    {"ap_libpath", "Ap_libpath", "String", 0, TEXT(ap_libpath), "String", ""},
    {"lower_case", "Lower_case", "Boolean", 0, FLAG(lower_case), "String", "False"},
    {"c256", "C256", "Boolean", 0, FLAG(c256), "String", "True"},
    {"charset", "Charset", "String", 0, TEXT(charset), "String", ""},
    {"nosigint", "NoSigInt", "Boolean", 0, FLAG(nosigint), "String", "False"},
    {"auto_id", "Auto_id", "Int", 0, NUMBER(auto_id), "String", "1415598"},
    {"syntax_color_on", "Syntax_color_on", "Boolean", 0, FLAG(syntax_color_on), "String", "True"},
    {"restore_session", "Restore_session", "Boolean", 0, FLAG(restore_session), "String", "True"},
    {"fixed_print_width", "Fixed_print_width", "Boolean", 0, FLAG(fixed_print_width), "String", "True"},
    {"text_font_size", "Text_font_size", "Int", 0, NUMBER(text_font_size), "String", "12"},
    {"session_background_color", "Session_background_color", "Int", 0, NUMBER(session_background_color), "String", "0x00ffffff"},
    {"session_user_input_color", "Session_user_input_color", "Int", 0, NUMBER(session_user_input_color), "String", "0x00ff0000"},
    {"session_apl_output_color", "Session_apl_output_color", "Int", 0, NUMBER(session_apl_output_color), "String", "0x00000000"},
    {"session_error_message_color", "Session_error_message_color", "Int", 0, NUMBER(session_error_message_color), "String", "0x000000ff"},
    {"session_system_message_color", "Session_system_message_color", "Int", 0, NUMBER(session_system_message_color), "String", "0x00008000"},
    {"syntax_background_color", "Syntax_background_color", "Int", 0, NUMBER(syntax_background_color), "String", "0x00ffffff"},
    {"syntax_unknown_color", "Syntax_unknown_color", "Int", 0, NUMBER(syntax_unknown_color), "String", "0x00000000"},
    {"syntax_primitive_color", "Syntax_primitive_color", "Int", 0, NUMBER(syntax_primitive_color), "String", "0x00000000"},
    {"syntax_flow_color", "Syntax_flow_color", "Int", 0, NUMBER(syntax_flow_color), "String", "0xa42fca"},
    {"syntax_quadname_color", "Syntax_quadname_color", "Int", 0, NUMBER(syntax_quadname_color), "String", "0x00000000"},
    {"syntax_function_color", "Syntax_function_color", "Int", 0, NUMBER(syntax_function_color), "String", "0x00000080"},
    {"syntax_globalvar_color", "Syntax_globalvar_color", "Int", 0, NUMBER(syntax_globalvar_color), "String", "0x80ff"},
    {"syntax_localvar_color", "Syntax_localvar_color", "Int", 0, NUMBER(syntax_localvar_color), "String", "0x808000"},
    {"syntax_label_color", "Syntax_label_color", "Int", 0, NUMBER(syntax_label_color), "String", "0x00ff0000"},
    {"syntax_argument_color", "Syntax_argument_color", "Int", 0, NUMBER(syntax_argument_color), "String", "0x00008000"},
    {"syntax_result_color", "Syntax_result_color", "Int", 0, NUMBER(syntax_result_color), "String", "0x8000"},
    {"syntax_undefined_color", "Syntax_undefined_color", "Int", 0, NUMBER(syntax_undefined_color), "String", "0xff00ff"},
    {"syntax_string_color", "Syntax_string_color", "Int", 0, NUMBER(syntax_string_color), "String", "0x868686"},
    {"syntax_numeric_color", "Syntax_numeric_color", "Int", 0, NUMBER(syntax_numeric_color), "String", "0x00000000"},
    {"syntax_comment_color", "Syntax_comment_color", "Int", 0, NUMBER(syntax_comment_color), "String", "0x00800000"},
    {"syntax_diamond_color", "Syntax_diamond_color", "Int", 0, NUMBER(syntax_diamond_color), "String", "0x000000ff"},
    {"syntax_class_color", "Syntax_class_color", "Int", 0, NUMBER(syntax_class_color), "String", "0x00B00000"},
    {"syntax_method_color", "Syntax_method_color", "Int", 0, NUMBER(syntax_method_color), "String", "0x00800080"},
    {"syntax_property_color", "Syntax_property_color", "Int", 0, NUMBER(syntax_property_color), "String", "0x002e5f74"},
    {"print_units_metric", "Print_units_metric", "Boolean", 0, FLAG(print_units_metric), "String", "False"},
    {"print_margin_left", "Print_margin_left", "Int", 0, NUMBER(print_margin_left), "String", "2540"},
    {"print_margin_right", "Print_margin_right", "Int", 0, NUMBER(print_margin_right), "String", "2540"},
    {"print_margin_top", "Print_margin_top", "Int", 0, NUMBER(print_margin_top), "String", "2540"},
    {"print_margin_bottom", "Print_margin_bottom", "Int", 0, NUMBER(print_margin_bottom), "String", "2540"},
    {"print_syntax_color", "Print_syntax_color", "Boolean", 0, FLAG(print_syntax_color), "String", "True"},
    {"print_line_numbers", "Print_line_numbers", "Boolean", 0, FLAG(print_line_numbers), "String", "True"},
    {"print_wrap_lines", "Print_wrap_lines", "Boolean", 0, FLAG(print_wrap_lines), "String", "True"},
    {"print_header", "Print_header", "Boolean", 0, FLAG(print_header), "String", "True"},
    {"print_footer", "Print_footer", "Boolean", 0, FLAG(print_footer), "String", "True"},
    {"function_error_action", "Function_error_action", "Int", 0, NUMBER(function_error_action), "String", "2"},
    {"session_win_default_x", "Session_win_default_x", "Int", 0, NUMBER(session_win_default_x), "String", "0"},
    {"session_win_default_y", "Session_win_default_y", "Int", 0, NUMBER(session_win_default_y), "String", "0"},
    {"session_win_default_w", "Session_win_default_w", "Int", 0, NUMBER(session_win_default_w), "String", "0"},
    {"session_win_default_h", "Session_win_default_h", "Int", 0, NUMBER(session_win_default_h), "String", "0"},
    {"edit_win_default_x", "Edit_win_default_x", "Int", 0, NUMBER(edit_win_default_x), "String", "0"},
    {"edit_win_default_y", "Edit_win_default_y", "Int", 0, NUMBER(edit_win_default_y), "String", "0"},
    {"edit_win_default_w", "Edit_win_default_w", "Int", 0, NUMBER(edit_win_default_w), "String", "0"},
    {"edit_win_default_h", "Edit_win_default_h", "Int", 0, NUMBER(edit_win_default_h), "String", "0"},
    {"edit_win_default_shrink", "Edit_win_default_shrink", "Boolean", 0, FLAG(edit_win_default_shrink), "String", "False"},
    {"debug_win_default_x", "Debug_win_default_x", "Int", 0, NUMBER(debug_win_default_x), "String", "0"},
    {"debug_win_default_y", "Debug_win_default_y", "Int", 0, NUMBER(debug_win_default_y), "String", "0"},
    {"debug_win_default_w", "Debug_win_default_w", "Int", 0, NUMBER(debug_win_default_w), "String", "0"},
    {"debug_win_default_h", "Debug_win_default_h", "Int", 0, NUMBER(debug_win_default_h), "String", "0"},
    {"watch_win_default_x", "Watch_win_default_x", "Int", 0, NUMBER(watch_win_default_x), "String", "0"},
    {"watch_win_default_y", "Watch_win_default_y", "Int", 0, NUMBER(watch_win_default_y), "String", "0"},
    {"watch_win_default_w", "Watch_win_default_w", "Int", 0, NUMBER(watch_win_default_w), "String", "0"},
    {"watch_win_default_h", "Watch_win_default_h", "Int", 0, NUMBER(watch_win_default_h), "String", "0"},
    {"watch_win_default_shrink", "Watch_win_default_shrink", "Boolean", 0, FLAG(watch_win_default_shrink), "String", "False"},
    {"save_window_positions", "Save_window_positions", "Boolean", 0, FLAG(save_window_positions), "String", "True"},
    {"aplkeybd", "Aplkeybd", "Boolean", 0, FLAG(aplkeybd), "String", "True"},
    {"alt_key_for_syms", "Alt_key_for_syms", "Boolean", 0, FLAG(alt_key_for_syms), "String", "True"},
    {"menu_key_dozideva", "Menu_key_dozideva", "Int", 0, NUMBER(menu_key_dozideva), "String", "1"},
    // The page the Help menu's home page entry opens (empty: the help contents).
    {"home_page", "Home_page", "String", 0, TEXT(home_page), "String", ""},
    // The image library of the Image objects.
    {"image_library", "Image_library", "String", 0, TEXT(image_library), "String", "libMagickWand-6.Q16.so.6"},
    // The network objects.
    {"socket_listen_all", "Socket_listen_all", "Boolean", 0, FLAG(socket_listen_all), "String", "False"},
    // The mail objects: a file of certificates trusted beside the system's.
    {"mail_ca_file", "Mail_ca_file", "String", 0, TEXT(mail_ca_file), "String", ""},
}};

#undef TEXT
#undef NUMBER
#undef FLAG

namespace {

// Holds the whole state of the settings. `prefs` is the live record that the rest of the program
// changes, `defaults` is the record as the table fills it, and `saved` is the baseline for
// "changed". A setting goes to the file when `prefs` and `saved` differ in it, so the moment at
// which `saved` is copied decides what a save writes.
struct settings_store {
  kova_settings prefs;
  kova_settings defaults;
  kova_settings saved;
  resource_globals globals;
  settings_hooks hooks;
};

// An Int value: hexadecimal after "0x" or "0X", else decimal (leading
// blanks and a sign allowed, anything after the digits ignored, nothing
// readable 0); beyond 32 bits it is cut to 32 bits as the host's int is.
int32_t read_number(const char* text) {
  // Keeps the low 32 bits, so "0x00ffffff" gives 16777215 and "0xffffffff" gives -1. The prefix
  // must stand at the very start: " 0x10" takes the decimal path and gives 0.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(text + 2, nullptr, 16)));
  errno = 0;
  // The decimal path ends at the nearest limit instead of keeping the low bits: "3000000000" gives
  // 2147483647. `strtoll` itself stops at the 64-bit limits, so longer digit strings end at the
  // same values.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  return static_cast<int32_t>(v);
}

// A Boolean value: true for a text beginning "True", false for "False",
// else nothing (the setting keeps its value).
int read_flag(const char* text) {
  // Only the beginning is compared, so trailing blanks do no harm, but case counts: "true" is
  // neither value and gives -1.
  if (std::strncmp(text, "True", 4) == 0) return 1;
  if (std::strncmp(text, "False", 5) == 0) return 0;
  return -1;
}

// Converts by the kind of the row's field. Unreadable text differs by kind: a number becomes 0,
// while a flag keeps what it had, because -1 from `read_flag` skips the assignment.
void store_value(resource& row, kova_settings& p, const char* value) {
  if (row.field.text) {
    *row.field.text(p) = value;
  } else if (row.field.number) {
    *row.field.number(p) = read_number(value);
  } else if (int f = read_flag(value); f >= 0) {
    *row.field.flag(p) = f == 1;
  }
}

// Puts the table's defaults through the same conversion as values from the file. The match lengths
// go back to 0 as well; otherwise a long key accepted earlier would still block shorter keys after
// a reset.
void fill_defaults(kova_settings& p) {
  for (resource& row : resources) {
    row.match_length = 0;
    store_value(row, p, row.default_value);
  }
  // The defaults of these two are paths worked out at run time, so their table rows are empty and
  // they are filled in here. Since the records are copied afterwards, an untouched path equals its
  // baseline and is not written to the file.
  if (p.help_file.empty()) p.help_file = get_apl_path("help", "aplhelp.afl");
  if (p.library[10].empty()) p.library[10] = get_apl_path("ws", "");
}

// The three records start out equal, so nothing counts as changed before the settings file and the
// options are read.
settings_store make_store() {
  settings_store s;
  fill_defaults(s.prefs);
  s.defaults = s.prefs;
  s.saved = s.prefs;
  return s;
}

// Built at the first call, so the accessors below need no set-up call before them and share one
// store.
settings_store& store() {
  static settings_store s = make_store();
  return s;
}

bool same_value(const resource& row, const kova_settings& a, const kova_settings& b) {
  // The accessors in the table take a non-const record. The casts let them serve here, where the
  // fields are just read.
  auto& x = const_cast<kova_settings&>(a);
  auto& y = const_cast<kova_settings&>(b);
  if (row.field.text) return *row.field.text(x) == *row.field.text(y);
  if (row.field.number) return *row.field.number(x) == *row.field.number(y);
  return *row.field.flag(x) == *row.field.flag(y);
}

void warn(const std::string& text) { std::fprintf(stderr, "kova: %s\n", text.c_str()); }

// Reads one whole line whose end is CR, LF or CR LF (a lone CR's next
// character is put back); false at the end of the file. `ended` tells
// whether the line had a line end.
bool read_line(std::FILE* f, std::string& line, bool& ended) {
  line.clear();
  ended = false;
  int c = std::getc(f);
  // False comes only when there is no byte left. A file that ends with a line end therefore gives
  // no extra empty line, and a last line without one is still returned, with `ended` false.
  if (c == EOF) return false;
  for (; c != EOF; c = std::getc(f)) {
    if (c == '\n') {
      ended = true;
      break;
    }
    if (c == '\r') {
      ended = true;
      // Looks one character ahead to take CR LF as one end: "a\r\nb" gives "a" and "b", without an
      // empty line between them, and in "a\rb" the b goes back for the next call.
      int next = std::getc(f);
      if (next != '\n' && next != EOF) std::ungetc(next, f);
      break;
    }
    line.push_back(static_cast<char>(c));
  }
  return true;
}

// An empty HOME counts as unset. The password entry of the real user comes next, and the root
// folder is the last resort, so the result is not empty.
std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Makes a folder and the folders above it that are missing.
void make_folders(const std::string& path) {
  // Starting at 1 passes over the leading slash. For "/home/a/.config" the calls make "/home",
  // "/home/a" and "/home/a/.config". Results are ignored because folders that exist already fail
  // here as a matter of course. New folders are open to the owner alone.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') ::mkdir(path.substr(0, at).c_str(), 0700);
  }
}

const char* const usage_message[] = {
    "where options include:",
    "    -id ID                   APL account number (Quad-AI)",
    "    -wssize SIZE             Workspace size in K",
    "    -loadws WSNAME           Workspace name to load",
    "    -port PORTNUM            TCP/IP port to listen for KOVA clients",
    "    -stay_alive              Stay alive after all clients disconnect",
    "    -name THIS_NAME          Name for this instance of program",
    "    -xrm RESOURCE_STRING     A setting, as a settings-file line",
};

void print_usage(const char* program) {
  std::fprintf(stderr, "Usage:  %s [-options ...]\r\n\n", program);
  for (const char* line : usage_message) std::fprintf(stderr, "%s\r\n", line);
  std::fputs("\r\n", stderr);
}

// The options that take the argument after them.
constexpr std::string_view valued_options[] = {
    "-kb", "-wssize", "-loadws", "-charset", "-id", "-socket", "-port",
    "-host", "-name", "-xrm", "-kbd", "-ukbd", "-desktop",
};

// Runs the options from arguments[1] on; false when the scan stops early.
bool scan_options(int count, const char* const* arguments, kova_settings& p) {
  // Writes straight into the record it is given, so options before the point where the scan stops
  // have already taken effect when it returns false.
  for (int i = 1; i < count; ++i) {
    const std::string_view a = arguments[i];
    const bool last = i == count - 1;
    // Matches one switch by its full name. Such a switch can turn its field on but not off; the ||
    // chain below stops at the first name that matches.
    auto flag = [&](std::string_view name, bool& field) {
      if (a != name) return false;
      field = true;
      return true;
    };
    if (flag("-stdin", p.stdin_flag) || flag("-stdout", p.stdout_flag) || flag("-noecho", p.noecho) ||
        flag("-lower_case", p.lower_case) || flag("-stay_alive", p.stay_alive) || flag("-nosigint", p.nosigint))
      continue;
    // Accepted without effect, so that command lines containing them do not end in the usage text.
    if (a == "-nowb" || a == "-wb") continue;
    // The argument after -c256 is optional, which is why it is not among the valued options. "on"
    // and "off" are consumed; anything else leaves the setting alone and is scanned next as an
    // argument of its own. As the last argument, -c256 turns the setting on.
    if (a == "-c256") {
      if (last) {
        p.c256 = true;
      } else if (std::string_view(arguments[i + 1]) == "on") {
        p.c256 = true;
        ++i;
      } else if (std::string_view(arguments[i + 1]) == "off") {
        p.c256 = false;
        ++i;
      }
      continue;
    }
    if (option_takes_value(a)) {
      // A valued option with nothing after it stops the scan, which the caller answers with the
      // usage text.
      if (last) return false;
      // The next argument is taken whatever it looks like, so a value may itself begin with "-",
      // as in "-id -5".
      const char* v = arguments[++i];
      if (a == "-kb") {
        if (std::strcmp(v, "apl") == 0) p.aplkeybd = true;
        else if (std::strcmp(v, "ascii") == 0) p.aplkeybd = false;
        else return false;
      } else if (a == "-wssize") {
        p.wssize = read_number(v);
      } else if (a == "-loadws") {
        p.loadws = v;
      } else if (a == "-charset") {
        p.charset = v;
      } else if (a == "-id") {
        p.id = read_number(v);
      } else if (a == "-socket") {
        p.socket = read_number(v);
      } else if (a == "-port") {
        p.port = read_number(v);
        // Naming a port or a host also changes `default_apl`, overriding what the settings file
        // gave for it.
        p.default_apl = 2;
      } else if (a == "-host") {
        p.host = v;
        p.default_apl = 2;
      } else if (a == "-xrm") {
        // Goes through the same matching as a line of the file, including its rule for key
        // lengths: after "*quad_pw: 100" in the file (length 7), "-xrm *quad*:90" (length 4) does
        // not change `quad_pw`. The direct options above assign their field without that rule. A
        // line that cannot be read is passed over, as the result is not looked at.
        set_resource(v, store().globals.progname.c_str());
      } else if (a == "-kbd") {
        p.std_keymap = v;
      } else if (a == "-ukbd") {
        p.unified_keymap = v;
      }
      // -name and -desktop were taken before the scan.
      continue;
    }
    // A bare word counts as the workspace name just in the last place, where it replaces an
    // earlier -loadws. Anywhere else it falls through to the failure below.
    if (last && !a.starts_with("-")) {
      p.loadws = std::string(a);
      continue;
    }
    return false;
  }
  return true;
}

// The value of a valued option that stands before the last argument.
const char* option_before_last(int count, const char* const* arguments, std::string_view option) {
  // Stopping one short of the end guarantees that a value follows the option. When the option is
  // repeated, the last one counts. Null means that it was not given.
  const char* found = nullptr;
  for (int i = 1; i < count - 1; ++i)
    if (arguments[i] == option) found = arguments[i + 1];
  return found;
}

// The first line of a text: a value written to the file keeps no line end,
// which would make the rest of it a line of its own.
std::string_view first_line(const std::string& text) {
  // The result is a view into `text`, so the text must outlive it.
  const size_t end = text.find_first_of("\r\n");
  return end == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, end);
}

// Writes one setting in the form that `set_resource` reads back, starting with "*" so that it
// applies under whatever name the program runs.
bool write_setting(std::FILE* f, const resource& row, kova_settings& p) {
  if (row.field.text) {
    // The view is not zero terminated at its end, hence the explicit length in the format.
    const std::string_view v = first_line(*row.field.text(p));
    return my_fprintf(f, "*%s: %.*s\n", row.name, static_cast<int>(v.size()), v.data()) >= 0;
  }
  if (row.field.number) {
    const int32_t v = *row.field.number(p);
    // Colours stay readable this way: a `session_background_color` of 16777215 is written as
    // "0xffffff", which `read_number` turns into the same number again.
    if (std::strncmp(row.default_value, "0x", 2) == 0)
      return my_fprintf(f, "*%s: 0x%x\n", row.name, static_cast<unsigned>(v)) >= 0;
    return my_fprintf(f, "*%s: %d\n", row.name, v) >= 0;
  }
  return my_fprintf(f, "*%s: %s\n", row.name, *row.field.flag(p) ? "True" : "False") >= 0;
}

// The key of a line that begins with "*": up to ":" or the end.
std::string_view star_key(std::string_view line) {
  // The line must not be empty, which the caller checks together with the "*". The key is returned
  // as it stands, so "*quad*: 90" gives "quad*", which equals no row name.
  line.remove_prefix(1);
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? line : line.substr(0, colon);
}

// Writes the new settings file into an open temporary file.
bool write_settings_file(std::FILE* out, std::FILE* old, kova_settings& p, const kova_settings& saved) {
  // Copies the old file and leaves out the "*" lines of settings that changed, then appends the
  // new values. Comments, unknown keys, lines with a program name, wildcard lines and unchanged
  // settings stay as they were, in their order.
  bool ok = true;
  if (!old) {
    const std::time_t now = std::time(nullptr);
    char when[64] = "";
    // The text from `ctime` ends with its own line end, so the header is followed by an empty
    // line.
    if (const char* c = std::ctime(&now)) std::snprintf(when, sizeof when, "%s", c);
    ok = my_fprintf(out, "! Preference file for KOVA\n") >= 0 && my_fprintf(out, "! Created %s\n", when) >= 0;
  } else {
    std::string line;
    bool ended;
    while (ok && read_line(old, line, ended)) {
      if (!line.empty() && line[0] == '*') {
        // Compared with full row names, so a wildcard line survives even when one of the settings
        // it covers has changed.
        const std::string_view key = star_key(line);
        bool dropped = false;
        for (const resource& row : resources)
          if (key == row.name && !same_value(row, p, saved)) dropped = true;
        if (dropped) continue;
      }
      // A last line without its line end gets one: the changed settings
      // follow on lines of their own.
      line.push_back('\n');
      ok = my_fputs(line.c_str(), out) == 0;
    }
    // `read_line` returns false for a read error just as for the end of the file. Without this
    // test a partly read file would pass as complete and replace the old one, losing the rest of
    // its lines.
    if (std::ferror(old)) ok = false;
  }
  // The changed settings must come after the copied lines. A kept "KOVA.quad_pw: 100" has a key as
  // long as that of an appended "*quad_pw: 90", and between equal lengths the later line wins; a
  // kept wildcard with a shorter key loses to the full name.
  for (const resource& row : resources)
    if (ok && !same_value(row, p, saved)) ok = write_setting(out, row, p);
  return ok;
}

}  // namespace

kova_settings& settings() { return store().prefs; }
const kova_settings& default_settings() { return store().defaults; }
const kova_settings& saved_settings() { return store().saved; }
resource_globals& resource_state() { return store().globals; }
settings_hooks& settings_connections() { return store().hooks; }

// Leaves `saved` alone, so after a reset the settings that differ from the last baseline count as
// changed and the next save writes them.
void initialise_default_resources() {
  settings_store& s = store();
  fill_defaults(s.prefs);
  s.defaults = s.prefs;
}

// Takes one line such as "*quad_pw: 100", "KOVA.quad_pw: 100" or "*print_*: True" and stores the
// value in the live record. The result is 0 for a well-formed line even if no setting has that
// key, and -1 for anything else, which is how comment lines beginning with "!" are passed over.
int set_resource(const char* line, const char* program_name) {
  if (!line) return -1;
  const char* p = line;
  if (*p == '*') {
    ++p;
  } else {
    size_t skip;
    // "KOVA" works whatever the program is called; the given name lets a line apply to one named
    // instance. One "." or "*" after the name is skipped.
    if (std::strncmp(p, "KOVA", 4) == 0) skip = 4;
    else if (program_name && *program_name && std::strncmp(p, program_name, std::strlen(program_name)) == 0)
      skip = std::strlen(program_name);
    else return -1;
    p += skip;
    if (*p == '.' || *p == '*') ++p;
  }
  const char* key = p;
  while (*p && *p != '*' && *p != ':') ++p;
  const size_t key_length = static_cast<size_t>(p - key);
  // A "*" at the end of the key makes it a prefix. It must stand directly before the colon: "*a*b:
  // 1" is refused by the test below.
  const bool prefix = *p == '*';
  if (prefix) ++p;
  if (*p != ':') return -1;
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  // Blanks before the value have been skipped, but those after it stay and become part of a text
  // setting.
  const char* value = p;

  kova_settings& prefs = settings();
  for (resource& row : resources) {
    // The more specific key wins regardless of order. After "*edit_win_default_x: 5" (length 18),
    // a later "*edit_win*: 0" (length 8) sets the other rows with that prefix but leaves this one
    // at 5. Keys of equal length pass, so the later line counts.
    if (key_length < row.match_length) continue;
    const size_t name_length = std::strlen(row.name);
    const bool match = prefix ? name_length >= key_length && std::strncmp(row.name, key, key_length) == 0
                              : name_length == key_length && std::strncmp(row.name, key, key_length) == 0;
    if (!match) continue;
    // Recorded per row, since one prefix line can be the best match so far for some rows and too
    // short for others.
    row.match_length = static_cast<uint32_t>(key_length);
    store_value(row, prefs, value);
  }
  return 0;
}

bool option_takes_value(std::string_view option) {
  for (std::string_view o : valued_options)
    if (o == option) return true;
  return false;
}

// Settings build up in layers: the defaults from the store, then the settings file, then the
// command line. The result is 0, or 1 after the usage text was printed; in that case `saved` is
// not updated, although `prefs` may hold part of the options.
int process_resources(int count, const char* const* arguments) {
  settings_store& s = store();
  resource_globals& g = s.globals;
  kova_settings& p = s.prefs;
  const char* program = count > 0 && arguments[0] ? arguments[0] : "kova";
  g.progname = program;
  // Needed ahead of the ordinary scan, because the lines of the settings file are matched against
  // this name.
  if (const char* name = option_before_last(count, arguments, "-name")) g.progname = name;

  g.preference_file = GetPreferencesFileName();
  // A packaged program neither reads the settings file here nor writes it in `save_resources`.
  if (!g.packaged) {
    if (s.hooks.load_page_setup) s.hooks.load_page_setup();
    // A file that cannot be opened, as on a first run, is no error; the defaults simply stay.
    if (std::FILE* f = std::fopen(g.preference_file.c_str(), "rb")) {
      std::string line;
      bool ended;
      while (read_line(f, line, ended)) set_resource(line.c_str(), g.progname.c_str());
      std::fclose(f);
    }
    // A layout the file names wrongly is reported; the Mac layout stays.
    if (!p.charset.empty() && !select_font_layout(p.charset)) {
      warn("the charset setting \"" + p.charset + "\" in " + g.preference_file +
           " names no font layout (m, w, a or l); the Mac layout is used");
      // Cleared so that a wrong name in the file does not fail the check after the scan, which
      // would end in the usage text. That check is left to judge what the command line gave.
      p.charset.clear();
    }
  }
  if (s.hooks.keyboard_changed) s.hooks.keyboard_changed();

  const char* desktop = option_before_last(count, arguments, "-desktop");
  // The temporary string behind `c_str()` lives until the end of the full statement, long enough
  // for the call. Splitting the expression would need a named string.
  g.desktop_file = host_process_filename(desktop ? desktop : get_prefs_path("KOVA Desktop Preferences").c_str(), 0);
  g.appdata_file = host_process_filename(get_prefs_path("KOVA Other Preferences").c_str(), 0);

  bool scanned = count <= 1 || scan_options(count, arguments, p);
  // Comes after the scan, so with another `auto_id` than the table's default the id becomes 1000
  // even when -id or the file gave one.
  if (p.auto_id != 1415598) p.id = 1000;
  // The file may have selected a layout and -charset may have replaced the setting since, so the
  // selection starts again from the Mac layout.
  set_font_layout(font_layout::mac);
  const bool layout_ok = select_font_layout(p.charset);
  if (!scanned || !layout_ok) {
    print_usage(program);
    return 1;
  }
  // Taken after the options, so a value given for one run is not written to the file: with "-port
  // 2000" both records hold 2000 and the setting counts as unchanged until something else alters
  // it.
  s.saved = p;
  return 0;
}

// Brings values from the file or the options into their working ranges and derives the globals
// that depend on them. It reads the live record, so it belongs after `process_resources`.
void validate_resources() {
  settings_store& s = store();
  kova_settings& p = s.prefs;
  resource_globals& g = s.globals;
  if (p.quad_pw < 40) p.quad_pw = 40;
  if (p.quad_pw > 390) p.quad_pw = 390;
  if (p.session_length < 2000) p.session_length = 2000;
  if (p.session_length > 10000000) p.session_length = 10000000;
  // Unlike the two limits above, a size out of range goes back to the default and not to the
  // nearest limit: 200 becomes 12, not 100.
  if (p.text_font_size < 6 || p.text_font_size > 100) p.text_font_size = 12;
  // The conditional binds more loosely than ||, so either a packaged program or a workspace name
  // gives 1.
  g.autows = g.packaged || !p.loadws.empty() ? 1 : 0;
  // Must follow the line above: the blank makes `loadws` non-empty, and `autows` would come out as
  // 1 if it were worked out afterwards.
  if (p.stdout_flag && g.autows == 0) p.loadws = " ";
  g.has_ap_libpath = !p.ap_libpath.empty();
  g.ap_libpath = g.has_ap_libpath ? p.ap_libpath : std::string();
}

// A value corrected after the baseline was taken counts too: a `quad_pw` of 20 from the file is 20
// in `saved`, and once validation has raised it to 40 the two differ.
bool settings_changed() {
  settings_store& s = store();
  for (const resource& row : resources)
    if (!same_value(row, s.prefs, s.saved)) return true;
  return false;
}

// Writes a complete new file beside the old one and renames it into place, so a failure before the
// rename leaves the old settings readable. 0 also when there is nothing to write to; -1 after a
// warning on stderr.
int save_resources() {
  settings_store& s = store();
  resource_globals& g = s.globals;
  if (g.packaged || g.preference_file.empty()) return 0;
  const std::string& path = g.preference_file;

  // Null when there is no old file, and the new one then starts with a header instead of copied
  // lines.
  std::FILE* old = std::fopen(path.c_str(), "rb");
  // The same folder means the same file system, which `rename` needs to replace the file in one
  // step. `mkstemp` fills in the X characters in place, so the string must be writable.
  std::string temporary = path + "~XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    // Kept at once, since closing the old file may change `errno` before the message is made.
    const int e = errno;
    if (old) std::fclose(old);
    warn("cannot write the settings file " + path + ": " + std::strerror(e));
    return -1;
  }
  if (old) {
    struct stat st{};
    // `mkstemp` creates the file for its owner alone; without this step a save would change the
    // permissions the user had set. The mask drops the file-type bits.
    if (::fstat(::fileno(old), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  }
  std::FILE* out = ::fdopen(fd, "wb");
  // Without a stream nothing else owns the descriptor; otherwise the `fclose` below closes it.
  if (!out) ::close(fd);
  bool ok = out && write_settings_file(out, old, s.prefs, s.saved);
  // A failure need not have set `errno`, so a general input/output error stands in and the message
  // does not report success.
  int e = ok ? 0 : (errno != 0 ? errno : EIO);
  if (old) std::fclose(old);
  if (out) {
    // The contents must reach the disk before the rename does; in the other order a crash could
    // leave the settings name on an empty or partial file.
    if (ok && (std::fflush(out) != 0 || ::fsync(::fileno(out)) != 0)) {
      ok = false;
      e = errno;
    }
    // The stream is closed even after an earlier failure, but then the first error is the one
    // reported.
    if (std::fclose(out) != 0 && ok) {
      ok = false;
      e = errno;
    }
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  // `saved` is not touched on this path, so the settings still count as changed and a later save
  // tries again.
  if (!ok) {
    ::unlink(temporary.c_str());
    warn("cannot write the settings file " + path + ": " + std::strerror(e != 0 ? e : EIO));
    return -1;
  }
  // The folder entry of the rename reaches the disk too.
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) {
    // For a file directly under the root the part before the slash is empty, hence the "/".
    // Failure here is not reported, as the new file is already in place.
    const int dir = ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  SetPreferencesFinderInfo(path.c_str());
  if (s.hooks.store_page_setup) s.hooks.store_page_setup(g.preference_file.data());
  // The baseline moves only now that the file holds the live values; `settings_changed` gives
  // false from here until the next change.
  s.saved = s.prefs;
  return 0;
}

workspace_prefs get_prefs() {
  const kova_settings& p = settings();
  workspace_prefs r{};
  // Tests the range itself and so does not depend on `validate_resources` having run; a width
  // outside it reads as 80.
  r.print_width = p.quad_pw >= 40 && p.quad_pw <= 390 ? p.quad_pw : 80;
  // A format shorter than three characters reads as if padded with "0".
  char c[3] = {'0', '0', '0'};
  for (size_t i = 0; i < 3 && i < p.time_fmt.size(); ++i) c[i] = p.time_fmt[i];
  // The first two characters go into the low two bytes and a third character of "1" adds bit 15.
  // The default "401" gives 4 + 0 + 32768 = 32772. The masks keep a character that is not a digit
  // within its own byte.
  r.time_format = (static_cast<uint32_t>(c[0] - '0') & 0xFF) | (static_cast<uint32_t>(c[1] - '0') & 0xFF) << 8;
  if (c[2] == '1') r.time_format += 32768;
  r.user_number = p.id;
  r.termtype = resource_state().termtype;
  return r;
}

// Modes 3 and 4 switch the APL keyboard and leave `unified_keyboard` as it was. Another mode
// changes no setting, yet the hook is still called.
void SetKeyboardLayout(int mode) {
  kova_settings& p = settings();
  switch (mode) {
    case 1: p.apl_keyboard = true; p.unified_keyboard = false; break;
    case 2: p.apl_keyboard = true; p.unified_keyboard = true; break;
    case 3: p.apl_keyboard = true; break;
    case 4: p.apl_keyboard = false; break;
    default: break;
  }
  if (settings_hooks& h = settings_connections(); h.keyboard_changed) h.keyboard_changed();
}

// Formats first and sends the text through `my_fputs`, turning that function's 0 for success into
// the `printf` convention: the character count, or a negative number on failure. The writers above
// test for >= 0.
int my_fprintf(std::FILE* stream, const char* format, ...) {
  char buffer[10000];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return n;
  return my_fputs(buffer, stream) == 0 ? n : -1;
}

// --- Host folders ------------------------------------------------------------

std::string settings_folder() {
  // A relative or empty XDG_CONFIG_HOME is ignored, as the convention asks.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder = config && config[0] == '/' ? std::string(config) : home_folder() + "/.config";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folder += "/kova";
  // The folder is made on first use. Failure is not reported here; it shows when a file in the
  // folder is opened or created. The result ends in "/", so callers just append a name.
  if (!is_folder(folder)) make_folders(folder);
  return folder + "/";
}

std::string GetPreferencesFileName() { return settings_folder() + "KOVA Preferences"; }

// A null name gives the folder itself.
std::string get_prefs_path(const char* name) { return settings_folder() + (name ? name : ""); }

}  // namespace kova
