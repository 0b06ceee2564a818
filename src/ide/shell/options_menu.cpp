// The text windows' Options entries (explorer, keyboard, font sizes, preferences), the
// Help entries of their own (keyboard layout window, home page) and the "Edit Recent"
// submenu of the objects last edited in the workspace.
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "core/task_services.h"
#include "host/charset.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/help.h"
#include "ide/shell/preferences_dialog.h"
#include "ide/shell/shell.h"
#include "ide/shell/shell_text.h"
#include "wi/core/qwi.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/screen.h"
#include "widgets/core/ini_file.h"
#include "widgets/core/string_list.h"

namespace {

constexpr int kBusyCursor = 10;

// The ten font items in command order, and the size each checks.
struct FontRow {
  // The address of the static item pointer, not the item itself, so the table can be built before
  // the menu items exist.
  TMenuItem** item;
  int size;
};
const FontRow kFontRows[] = {
    {&TAPLShellWindow::sFont8Item, 8},   {&TAPLShellWindow::sFont9Item, 9},   {&TAPLShellWindow::sFont10Item, 10},
    {&TAPLShellWindow::sFont11Item, 11}, {&TAPLShellWindow::sFont12Item, 12}, {&TAPLShellWindow::sFont14Item, 14},
    {&TAPLShellWindow::sFont16Item, 16}, {&TAPLShellWindow::sFont18Item, 18}, {&TAPLShellWindow::sFont24Item, 24},
    {&TAPLShellWindow::sFont28Item, 28}};

// The layout is set before the broadcast, so that windows reacting to the message meet the new
// one. Either service may be absent and is then passed over.
void SetLayoutAndTell(int layout) {
  ShellServices& s = shell_services();
  if (s.setKeyboardLayout) s.setKeyboardLayout(layout);
  if (s.broadcastToAll) s.broadcastToAll(ShellMessage::KeyboardChanged);
}

// Compares through member pointers. A syntax colour missing from this list could be changed in the
// preferences without the editors being told, as SpecialPreferencesClick relies on this answer.
bool SyntaxColoursDiffer(kova::kova_settings const& a, kova::kova_settings const& b) {
  const int32_t kova::kova_settings::*colours[] = {
      &kova::kova_settings::syntax_background_color, &kova::kova_settings::syntax_unknown_color,
      &kova::kova_settings::syntax_primitive_color,  &kova::kova_settings::syntax_flow_color,
      &kova::kova_settings::syntax_quadname_color,   &kova::kova_settings::syntax_function_color,
      &kova::kova_settings::syntax_globalvar_color,  &kova::kova_settings::syntax_localvar_color,
      &kova::kova_settings::syntax_label_color,      &kova::kova_settings::syntax_argument_color,
      &kova::kova_settings::syntax_result_color,     &kova::kova_settings::syntax_undefined_color,
      &kova::kova_settings::syntax_string_color,     &kova::kova_settings::syntax_numeric_color,
      &kova::kova_settings::syntax_comment_color,    &kova::kova_settings::syntax_diamond_color,
      &kova::kova_settings::syntax_class_color,      &kova::kova_settings::syntax_method_color,
      &kova::kova_settings::syntax_property_color};
  for (auto colour : colours)
    if (a.*colour != b.*colour) return true;
  return a.syntax_color_on != b.syntax_color_on;
}

bool SessionColoursDiffer(kova::kova_settings const& a, kova::kova_settings const& b) {
  return a.session_background_color != b.session_background_color ||
         a.session_user_input_color != b.session_user_input_color ||
         a.session_apl_output_color != b.session_apl_output_color ||
         a.session_error_message_color != b.session_error_message_color ||
         a.session_system_message_color != b.session_system_message_color;
}

bool LibrariesDiffer(kova::kova_settings const& a, kova::kova_settings const& b) {
  for (int i = 0; i < 10; ++i)
    if (a.library[i] != b.library[i]) return true;
  return false;
}

// Ten rows of `width` characters: row i the setting library<i> cut to width − 1, blank
// filled, in the internal character set.
std::string MountTable(kova::kova_settings const& s, int width) {
  // Needs a width above 0, which SpecialPreferencesClick checks before calling. With width 5, the
  // path "D:\work" gives the four characters "D:\w" and a blank.
  std::string table(size_t(10) * size_t(width), '\0');
  for (int i = 0; i < 10; ++i) {
    const std::string& path = s.library[i];
    const size_t n = std::min(path.size(), size_t(std::max(width - 1, 0)));
    std::memcpy(&table[size_t(i) * size_t(width)], path.data(), n);
  }
  // Filling comes last, over the whole table: what no path covered is still 0 and becomes a blank,
  // then every character is converted.
  for (char& c : table) c = char(kova::fontin(uint8_t(c == 0 ? ' ' : c)));
  return table;
}

// The type codes of the objects "Edit Recent" lists: functions, a variable, operators, a class.
bool IsEditableType(int type) { return (type >= 0 && type <= 3) || (type >= 11 && type <= 14) || type == 16; }

}  // namespace

// Brings the entries up to date each time the menu opens. The checked items are static and shared
// by the windows, so all marks are cleared first; otherwise those of another window's font or an
// earlier layout would remain.
void TAPLShellText::OptionsMenuClick(TObject*) {
  ShellServices& s = shell_services();
  if (mShell && s.hasTask && s.hasTask(mShell))
    SpecialWSExplorerItem->Enabled = s.taskIsIdle && s.taskIsIdle(mShell);
  sKeyboardUnifiedItem->Checked = false;
  sKeyboardAPLItem->Checked = false;
  for (FontRow const& row : kFontRows) (*row.item)->Checked = false;
  kova::kova_settings const& settings = kova::settings();
  // With the APL keyboard off, neither layout is checked and the layout submenu is disabled,
  // leaving only the entry that switches back.
  if (settings.apl_keyboard) {
    sSpecialUseAPLKeyboard->Caption = AnsiString("Switch to Non-APL &Keyboard");
    sSpecialKeyboard->Enabled = true;
    (settings.unified_keyboard ? sKeyboardUnifiedItem : sKeyboardAPLItem)->Checked = true;
  } else {
    sSpecialUseAPLKeyboard->Caption = AnsiString("Switch to APL &Keyboard");
    sSpecialKeyboard->Enabled = false;
  }
  int size = int(Contents->Font->Size);
  // The 24 entry really sets size 20 (see SpecialFontItemClick), so 20 is turned back into 24 to
  // find its row. A size without a row, such as 13, leaves every item unchecked.
  if (size == 20) size = 24;
  for (FontRow const& row : kFontRows)
    if (row.size == size) (*row.item)->Checked = true;
}

void TAPLShellText::SpecialFontItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  const int tag = int(item->Tag);
  // The item's Tag holds its size; 24 is applied as 20, and OptionsMenuClick reverses this when it
  // sets the check mark.
  Contents->SetFontSize(tag == 24 ? 20 : tag);
  Contents->ShowCharPosition(Contents->SelStart);
}

void TAPLShellText::KeyboardAPLItemClick(TObject*) { SetLayoutAndTell(1); }
void TAPLShellText::KeyboardUnifiedItemClick(TObject*) { SetLayoutAndTell(2); }
void TAPLShellText::KeyboardNationalItemClick(TObject*) { SetLayoutAndTell(4); }
// A toggle: 4, the national layout, when the APL keyboard is on, and 3 to turn it on.
// SpecialPreferencesClick uses the same two values around its dialog.
void TAPLShellText::SpecialUseAPLKeyboardClick(TObject*) { SetLayoutAndTell(kova::settings().apl_keyboard ? 4 : 3); }

void TAPLShellText::SpecialWSExplorerItemClick(TObject*) {
  if (auto& explorer = shell_services().bringUpExplorer; explorer && mShell) explorer(mShell);
}

// A replaceable hook that by default forwards to GetWordBeforePos. If it is set to null,
// HelpSubject finds an empty word and reports no subject.
void (*TAPLShellText::sWordBeforePos)(TAPLShellText*, int, char*, int) = [](TAPLShellText* w, int pos, char* out,
                                                                             int size) {
  w->GetWordBeforePos(pos, out, size);
};

namespace {

// The text help is looked up for: the selection (false past 99 characters) or, without
// one, the word before the caret read into a buffer of `bufferSize` (false when empty).
bool HelpSubject(TAPLShellText* w, int bufferSize, std::string& text, bool& selection) {
  VRichEdit* view = w->Contents;
  const int length = view->SelLength;
  selection = length > 0;
  if (!selection) {
    std::string buffer(size_t(bufferSize), '\0');
    if (TAPLShellText::sWordBeforePos) TAPLShellText::sWordBeforePos(w, view->SelStart, buffer.data(), bufferSize);
    text = buffer.c_str();
    return !text.empty();
  }
  // A selection of 99 characters is still looked up, one of 100 is not. `selection` is already
  // true by then, but text stays empty.
  if (length > 99) return false;
  // One extra place is for the terminator. The buffer is then cut to the length GetTextRange
  // reports, and c_str() ends the text at the first null character.
  std::string buffer(size_t(length) + 1, '\0');
  buffer.resize(size_t(view->GetTextRange(view->SelStart, length + 1, buffer.data())));
  text = buffer.c_str();
  return true;
}

// The page of the text's topic, then of the selection as a property; null for none.
const char* HelpPageOf(std::string const& text, bool selection) {
  if (!HelpObj) return nullptr;
  const char* title = nullptr;
  const char* page = nullptr;
  if (HelpObj->GetHelpIndex(text.c_str(), &title, &page) && page) return page;
  // Only a selection starting with a letter gets a second try, as a property: "caption" is looked
  // up again as "'caption". A word at the caret never does. The cast is needed because isalpha is
  // undefined for negative char values.
  if (!selection || text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return nullptr;
  const std::string property = "'" + text;
  if (HelpObj->GetHelpIndex(property.c_str(), &title, &page) && page) return page;
  return nullptr;
}

}  // namespace

void TAPLShellText::HelpMenuClick(TObject*) {
  // Disabled first, so that the early return for an unusable subject leaves the entry grey, with
  // its old caption.
  HelpContextItem->Enabled = false;
  std::string text;
  bool selection = false;
  if (!HelpSubject(this, 109, text, selection)) return;
  const bool found = HelpPageOf(text, selection) != nullptr;
  HelpContextItem->Enabled = found;
  HelpContextItem->Caption =
      AnsiString(!selection && found ? "Help on Item at Cursor" : "Help on Selected Item");
}

void TAPLShellText::HelpContextItemClick(TObject*) {
  std::string text;
  bool selection = false;
  // The subject is worked out again instead of being kept from HelpMenuClick, so the help shown
  // fits the text at the moment of the click.
  if (!HelpSubject(this, 102, text, selection)) return;
  const char* page = HelpPageOf(text, selection);
  if (!page) return;
  if (Screen) Screen->Cursor = kBusyCursor;
  // HelpPageOf gives no page without HelpObj, so HelpObj is set here.
  HelpObj->ShowHelpOn(page);
  if (Screen) Screen->Cursor = 0;
}

void TAPLShellText::HelpKeyboardItemClick(TObject*) {
  if (auto& keymap = shell_services().showKeymapWindow; keymap && mShell) keymap(mShell);
}

void TAPLShellText::HelpWebsSiteItemClick(TObject*) {
  if (Screen) Screen->Cursor = kBusyCursor;
  APLHelp::ShowHomePage();
  if (Screen) Screen->Cursor = 0;
}

// In a packaged workspace the command only raises the event. Otherwise an idle task goes straight
// to the dialog, while a busy one is offered the event first and the dialog opens unless the
// answer is 3.
void TAPLShellText::SpecialPreferencesClick(TObject*) {
  ShellServices& s = shell_services();
  auto offer = [&] {
    return mShell && s.offerSystemEvent ? s.offerSystemEvent(mShell, kova::qwi::ev::preferences_menu) : 0;
  };
  if (is_packaged_ws) {
    offer();
    return;
  }
  const bool idle = mShell && s.taskIsIdle && s.taskIsIdle(mShell);
  if (!idle && offer() == 3) return;

  TAPLPreferencesDialog::maker& make = TAPLPreferencesDialog::Maker();
  if (!make) return;
  std::unique_ptr<TAPLPreferencesDialog> dialog;
  try {
    dialog = make(this);
  } catch (std::bad_alloc const&) {
  }
  if (!dialog) {
    kova::out_of_memory("Cannot display preferences dialog", 2);
    return;
  }
  kova::kova_settings& settings = kova::settings();
  // A full copy, because GetPrefs later overwrites the live settings in place and the comparisons
  // below need the former values.
  const kova::kova_settings old = settings;
  const bool aplKeyboard = old.apl_keyboard;
  dialog->SetPrefs(old);
  // The dialog runs under the national layout. restoreKeyboard goes back to 3 only if the APL
  // keyboard was on beforehand, and both ways out of the dialog call it.
  if (s.setKeyboardLayout) s.setKeyboardLayout(4);
  const int result = dialog->ShowModal();
  auto restoreKeyboard = [&] {
    if (aplKeyboard && s.setKeyboardLayout) s.setKeyboardLayout(3);
  };
  if (result != 1) {
    dialog.reset();
    restoreKeyboard();
    return;
  }
  dialog->GetPrefs(settings);
  restoreKeyboard();
  if (s.saveSettings) s.saveSettings();

  // A reference to the live settings, not a copy. Each message below is sent only if its own group
  // of settings changed, so windows are not refreshed without need.
  kova::kova_settings const& now = settings;
  auto all = [&](ShellMessage m) {
    if (s.broadcastToAll) s.broadcastToAll(m);
  };
  if (now.text_font_size != old.text_font_size) all(ShellMessage::FontsChanged);
  if (SyntaxColoursDiffer(now, old)) all(ShellMessage::EditorSettingsChanged);
  if (SessionColoursDiffer(now, old)) all(ShellMessage::SessionColoursChanged);
  if ((now.quad_pw != old.quad_pw || now.fixed_print_width != old.fixed_print_width) && s.broadcastToKind)
    s.broadcastToKind(WindowKind::Session, ShellMessage::PrintWidthChanged);

  if (LibrariesDiffer(now, old) && mShell && s.quadMountWidth && s.setQuadMount) {
    const int width = s.quadMountWidth(mShell);
    std::string table;
    // A width of 0 or less counts as a failure and ends in the same message as a failed
    // allocation.
    bool made = width > 0;
    if (made) {
      try {
        table = MountTable(now, width);
      } catch (std::bad_alloc const&) {
        made = false;
      }
    }
    if (made) s.setQuadMount(mShell, table);
    else kova::out_of_memory("Cannot update mount table", 2);
  }

  // KeymapCustomised is asked of the dialog itself, which therefore has to live until here. The
  // keymaps are loaded before the message goes out, so that its receivers see the new ones.
  if (now.std_keymap != old.std_keymap || now.unified_keymap != old.unified_keymap || dialog->KeymapCustomised()) {
    if (s.loadKeymaps) s.loadKeymaps();
    all(ShellMessage::KeyboardChanged);
  }
  dialog.reset();
  // Repeated because the keymaps may have been reloaded since the first call.
  restoreKeyboard();
}

void TAPLShellText::EditEditRecentItemClick(TObject*) {
  ShellServices& s = shell_services();
  TMemIniFile* desktop = s.desktopFile ? s.desktopFile() : nullptr;
  // The early returns leave the submenu as it was last filled.
  if (!desktop || !mShell || !s.hasTask || !s.hasTask(mShell)) return;
  if (!s.taskIsIdle || !s.taskIsIdle(mShell)) return;
  // Sections are named workspace, colon, object. For workspace WORK, "WORK:FOO" yields FOO;
  // "WORK2:FOO" fails because the colon is part of the comparison, and a bare "WORK:" is too
  // short.
  const std::string prefix = (s.workspaceName ? s.workspaceName(mShell) : std::string()) + ":";
  TMenuItem* const entries[] = {EditRecent0, EditRecent1, EditRecent2, EditRecent3, EditRecent4,
                                EditRecent5, EditRecent6, EditRecent7, EditRecent8, EditRecent9};
  std::unique_ptr<TStrings> sections;
  try {
    sections = std::make_unique<TStrings>();
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Cannot create menu", 2);
    return;
  }
  desktop->ReadSections(sections.get());
  int filled = 0;
  // Reads the file from its end, so later sections come first in the submenu. A section that is
  // passed over uses up no entry, and the search stops at ten.
  for (int i = sections->Count - 1; i >= 0 && filled < 10; --i) {
    const std::string section = sections->Strings[i].c_str();
    if (section.size() <= prefix.size() || section.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string name = section.substr(prefix.size());
    int type = -1, editKind = 0;
    if (!s.nameInformation || !s.nameInformation(mShell, name, type, editKind) || !IsEditableType(type)) continue;
    TMenuItem* entry = entries[filled++];
    entry->Caption = AnsiString(name.c_str());
    entry->Enabled = true;
    entry->Visible = true;
  }
  sections.reset();
  if (filled == 0) {
    EditRecent0->Caption = AnsiString("(empty)");
    EditRecent0->Enabled = false;
    EditRecent0->Visible = true;
    // Counts the placeholder as an entry, so the loop below hides only the other nine.
    filled = 1;
  }
  for (int i = filled; i < 10; ++i) {
    entries[i]->Enabled = false;
    entries[i]->Visible = false;
  }
}

void TAPLShellText::EditRecentItemClick(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item || !mShell) return;
  // The caption is the only link back to the object, so its menu form has to be undone before the
  // name is looked up.
  const std::string name = kova::unmunge_name_from_menu(item->Caption.c_str());
  // An object that already has an edit window is brought forward instead of being opened a second
  // time.
  const int open = mShell->FindNamedEditWindow(name.c_str());
  if (open >= 0) {
    mShell->ActivateWindow(open, nullptr);
    return;
  }
  ShellServices& s = shell_services();
  int type = -1, editKind = 0;
  // Asked again because the object may have changed or gone since the submenu was filled; the
  // answer also supplies the editKind the editor is started with.
  if (!s.nameInformation || !s.nameInformation(mShell, name, type, editKind)) return;
  try {
    if (APLShell::sStartEditor) APLShell::sStartEditor(mShell, name.c_str(), editKind, 0);
  } catch (std::bad_alloc const&) {
    kova::out_of_memory("Cannot open edit window", 2);
  }
}
