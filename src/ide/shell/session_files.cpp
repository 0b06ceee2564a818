// The session window's File menu: workspace commands typed into the session, the five
// recent workspaces of the other-preferences file, the session history saved and
// re-opened with its colours, and the window positions renamed with a workspace.
#include <cctype>
#include <cstdio>
#include <ctime>

#include "commands/packaged_ws.h"
#include "commands/workspace_commands.h"
#include "host/charset.h"
#include "host/host_files.h"
#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "task/apl_task.h"
#include "widgets/controls/application.h"
#include "widgets/controls/menus.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/core/ini_file.h"
#include "widgets/core/string_list.h"

namespace {

// AddRecentFile writes this ini section, and RecentPaths reads it back under the keys "0" to "4",
// with "0" the newest entry.
constexpr const char* kRecentSection = "recent workspaces";
constexpr int kRecentCount = 5;
// RenameDesktopSettings trims the window position file back to this many sections each time it
// goes through with a rename.
constexpr int kMostDesktopSections = 100;
constexpr int kErrorBox = 0x41;
constexpr const char* kWorkspaceFilter = "APL Workspaces|KVWS;VNWS;*.aws|All Documents|****";
constexpr OSType kSessionType = FourCC("SESS");
constexpr OSType kSessionCreator = FourCC("KOVA");
constexpr OSType kPlainType = FourCC("TEXT");
constexpr OSType kPlainCreator = FourCC("ttxt");

// May be null, so AddRecentFile and UpdateRecentFileMenus both test the result before using it.
TMemIniFile* OtherPreferences() { return gAppDataFile; }

// Reads the keys "0" to "4" in order and stops at the first empty value, so the result has no
// gaps: its index is also the index of the menu item that shows the path.
std::vector<std::string> RecentPaths(TMemIniFile* ini) {
  std::vector<std::string> paths;
  for (int i = 0; i < kRecentCount; ++i) {
    const std::string value = ini->ReadString(kRecentSection, AnsiString(std::to_string(i).c_str()), "").c_str();
    if (value.empty()) break;
    paths.push_back(value);
  }
  return paths;
}

// Returns a copy of the section names. RenameDesktopSettings erases and writes sections while it
// walks them, which a list taken beforehand makes harmless to the loop.
std::vector<std::string> SectionNames(TMemIniFile* ini) {
  TStrings list;
  ini->ReadSections(&list);
  std::vector<std::string> names;
  for (int i = 0; i < list.GetProperty_Count(); ++i) names.emplace_back(list.GetProperty_StringByIndex(i).c_str());
  return names;
}

// compare limits the count to what s holds, so an s shorter than the prefix simply compares
// unequal.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// One dialog object serves loading, copying, importing and re-opening a session, so title, name
// and filter are set again on every call. A cancelled dialog gives an empty string, which callers
// must take as nothing chosen.
std::string ChooseFile(TOpenDialog* dialog, const char* title, const char* filter, const char* extension) {
  dialog->Title = AnsiString(title);
  dialog->FileName = AnsiString("");
  dialog->Filter = AnsiString(filter);
  (void)extension;
  if (!dialog->Execute()) return {};
  return dialog->FileName.c_str();
}

}  // namespace

// --- Names and times ------------------------------------------------------------------------

std::string RecentItemName(const std::string& path) {
  // The part after the last slash counts, and a colon separates only when there is no slash at
  // all. The extension is compared in lower case, so "/ws/Payroll.AWS" becomes "Payroll".
  size_t at = path.rfind('/');
  if (at == std::string::npos) at = path.rfind(':');
  std::string name = at == std::string::npos ? path : path.substr(at + 1);
  if (name.size() > 5) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(std::tolower(uint8_t(c)));
    if (tail == ".aws") name.resize(name.size() - 4);
  }
  return name;
}

// The format's characters choose the date form, the time form and the order, by position. With
// "401", 5 March 2024 at 14:07:09 becomes "2024-03-05 14.07.09": '4' takes the default date case,
// '0' the time with dots, and '1' puts the date first.
std::string FormatSessionTime(const char* format, int year, int month, int day, int hour, int minute, int second) {
  // Each position is read only after the ones before it proved non-zero, so a null, empty or short
  // format is never read past its end. Missing positions fall back to '4', '0' and '1'.
  const char d = format && format[0] ? format[0] : '4';
  const char t = format && format[0] && format[1] ? format[1] : '0';
  const char order = format && format[0] && format[1] && format[2] ? format[2] : '1';
  char date[32], time[32];
  switch (d) {
    case '0': std::snprintf(date, sizeof date, "%02u/%02u/%02u", month, day, year % 100); break;
    case '1': std::snprintf(date, sizeof date, "%02u/%02u/%04u", month, day, year); break;
    case '2': std::snprintf(date, sizeof date, "%02u/%02u/%02u", day, month, year % 100); break;
    case '3': std::snprintf(date, sizeof date, "%02u/%02u/%04u", day, month, year); break;
    default: std::snprintf(date, sizeof date, "%04u-%02u-%02u", year, month, day); break;
  }
  // Midnight and noon both show as 12: hour 0 gives 12 AM, hour 12 stays 12 with PM, and hour 13
  // gives 1 PM.
  const int twelve = hour > 12 ? hour - 12 : hour == 0 ? 12 : hour;
  const char* half = hour < 12 ? "AM" : "PM";
  switch (t) {
    case '0': std::snprintf(time, sizeof time, "%02u.%02u.%02u", hour, minute, second); break;
    case '1': std::snprintf(time, sizeof time, "%02u:%02u:%02u", hour, minute, second); break;
    case '2': std::snprintf(time, sizeof time, "%2u.%02u.%02u %s", twelve, minute, second, half); break;
    default: std::snprintf(time, sizeof time, "%2u:%02u:%02u %s", twelve, minute, second, half); break;
  }
  if (order == '0') return std::string(time) + " " + date;
  if (order == '1') return std::string(date) + " " + time;
  return std::string(date) + " " + date;
}

// Uses the task's own time format, or "401" when the window has no shell or task. The offsets are
// those of std::tm, which counts years from 1900 and months from 0.
std::string TAPLSessionWin::TimeString() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const char* format = "401";
  if (kova::apl_task* task = mShell ? mShell->mTask : nullptr) format = task->GetTimeFormat();
  return FormatSessionTime(format, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                           local.tm_sec);
}

// --- Workspace commands ----------------------------------------------------------------------

void TAPLSessionWin::FileNewItemClick(TObject*) {
  if (!Safe("This will erase all your current workspace contents")) return;
  FakeInputLine(kova::utf8_to_internal(")CLEAR").text);
  if (mShell) mShell->BroadcastMsg(WindowKind::Any, ShellMessage::WorkspaceNameChanged);
}

void TAPLSessionWin::FileOpenItemClick(TObject*) {
  if (!Safe("This will overwrite all your current workspace contents")) return;
  const std::string path = ChooseFile(OpenDialog, "Load APL workspace", kWorkspaceFilter, "aws");
  if (path.empty()) return;
  FakeSyscmd(")LOAD ", path, ".aws");
  AddRecentFile(path);
}

// A workspace that was never named reports itself as "CLEAR WS". It has no file to go back to, so
// the command turns into Save As; otherwise a plain )SAVE leaves the name to the task.
void TAPLSessionWin::FileSaveItemClick(TObject* sender) {
  std::string name;
  if (kova::apl_task* task = mShell ? mShell->mTask : nullptr) task->GetWSName(name);
  if (name == "CLEAR WS") {
    FileSaveAsItemClick(sender);
    return;
  }
  FakeInputLine(kova::utf8_to_internal(")SAVE").text);
}

void TAPLSessionWin::FileSaveAsItemClick(TObject*) {
  std::string name;
  if (kova::apl_task* task = mShell ? mShell->mTask : nullptr) task->GetWSName(name);
  SaveDialog->Filter = AnsiString("APL Workspace|KVWS;*.aws|Executable (packaged WS)|APPL");
  SaveDialog->FilterIndex = 1;
  SaveDialog->DefaultExt = AnsiString("aws");
  SaveDialog->FileName = AnsiString(name == "CLEAR WS" ? "" : name.c_str());
  if (!SaveDialog->Execute()) return;
  const std::string path = SaveDialog->FileName.c_str();
  // FilterIndex counts the caption and type pairs of the filter from 1, so 2 is the packaged
  // executable and anything else is an ordinary workspace.
  if (SaveDialog->FilterIndex != 2) {
    // Both flags go up before the command reaches the task. wsNameChanged tells
    // SetTitleFromWorkspace, at the next name change message, to carry the window positions over
    // to the new name.
    kova::wscmd::menu_save = 1;
    wsNameChanged = true;
    FakeSyscmd(")SAVE ", path, ".aws");
    AddRecentFile(path);
    return;
  }
  SaveExecutable(path);
}

// Packaging works on the workspace base of a task in this process, so any other kind of task is
// left alone without a message. The )SI stack must be empty and a latent expression defined; the
// first condition that fails is the one reported.
void TAPLSessionWin::SaveExecutable(const std::string& path) {
  auto* task = dynamic_cast<kova::apl_task_local*>(mShell ? mShell->mTask : nullptr);
  if (!task) return;
  const char* refusal = nullptr;
  if (!task->GetSI(2, false, false).empty())
    refusal = "This workspace cannot be saved as an executable because the )SI stack is not clear.  Use )SICL and "
              "try again";
  else if (!task->CheckQuadLXDefined())
    refusal = "This workspace cannot be saved as an executable because no Latent Expression is defined";
  if (refusal) {
    TApplication::MessageBox(refusal, "KOVA Error", kErrorBox);
    return;
  }
  const int result = kova::make_packaged_ws(path, task->GetWSBase());
  if (result == 88)
    TApplication::MessageBox("Could not write out the executable: Runtime support file not found", "KOVA Error",
                             kErrorBox);
  else if (result != 0)
    TApplication::MessageBox("Could not write out the executable: An I/O error or disk full error occurred",
                             "KOVA Error", kErrorBox);
}

// No test for a cancelled dialog is needed here or in the import: FakeSyscmd returns at once on an
// empty name.
void TAPLSessionWin::FileCopyItemClick(TObject*) {
  const std::string path = ChooseFile(OpenDialog, "Copy APL workspace", kWorkspaceFilter, "aws");
  FakeSyscmd(")COPY ", path, ".aws");
}

void TAPLSessionWin::FileImportItemClick(TObject*) {
  const std::string path =
      ChooseFile(OpenDialog, "Import APL workspace", "APL Transfer Files|KVTF;*.atf|All Documents|****", "atf");
  FakeSyscmd(")IN ", path, ".atf");
}

void TAPLSessionWin::FileExportItemClick(TObject*) {
  std::string name;
  if (kova::apl_task* task = mShell ? mShell->mTask : nullptr) task->GetWSName(name);
  SaveDialog->Filter = AnsiString("");
  SaveDialog->DefaultExt = AnsiString("atf");
  SaveDialog->FileName = AnsiString(name == "CLEAR WS" ? "" : name.c_str());
  if (!SaveDialog->Execute()) return;
  FakeSyscmd(")OUT ", SaveDialog->FileName.c_str(), ".atf");
}

void TAPLSessionWin::FileRecentItemClick(int item) {
  if (item < 0 || item >= kRecentCount) return;
  // A copy rather than a reference, because AddRecentFile ends in UpdateRecentFileMenus, which
  // clears and refills this array.
  const std::string path = sRecentPaths[size_t(item)];
  if (path.empty()) return;
  if (!Safe("This will overwrite all your current workspace contents")) return;
  FakeSyscmd(")LOAD ", path, ".aws");
  AddRecentFile(path);
}

// --- Recent workspaces -------------------------------------------------------------------------

void TAPLSessionWin::AddRecentFile(const std::string& path) {
  TMemIniFile* ini = OtherPreferences();
  if (!ini) return;
  std::vector<std::string> old;
  if (ini->SectionExists(kRecentSection)) {
    TStrings keys;
    ini->ReadSection(kRecentSection, &keys);
    for (int i = 0; i < keys.GetProperty_Count(); ++i)
      old.emplace_back(ini->ReadString(kRecentSection, AnsiString(std::to_string(i).c_str()), "").c_str());
    ini->EraseSection(kRecentSection);
  }
  ini->WriteString(kRecentSection, "0", AnsiString(path.c_str()));
  int next = 1;
  for (const std::string& p : old) {
    if (next >= kRecentCount) break;
    if (p == path || p.empty()) continue;
    ini->WriteString(kRecentSection, AnsiString(std::to_string(next++).c_str()), AnsiString(p.c_str()));
  }
  UpdateRecentFileMenus();
}

// Rebuilds the shared menu items and sRecentPaths from the ini file. The items belong to all
// session windows, so one call changes what every one of them offers.
void TAPLSessionWin::UpdateRecentFileMenus() {
  TMemIniFile* ini = OtherPreferences();
  if (!mShell || !ini) return;
  const std::vector<std::string> paths = RecentPaths(ini);
  std::array<std::string, kRecentCount> captions;
  for (size_t i = 0; i < size_t(kRecentCount); ++i) {
    TMenuItem* item = sRecentItems[i];
    // Cleared first, so that an entry without a file keeps no stale path. FileRecentItemClick and
    // FileMenuClick both take an empty path to mean that there is nothing to open.
    sRecentPaths[i].clear();
    if (i >= paths.size()) {
      if (item) {
        item->Enabled = false;
        item->Visible = false;
      }
      continue;
    }
    sRecentPaths[i] = paths[i];
    captions[i] = RecentItemName(paths[i]);
    // Two workspaces with the same short name are told apart by their full paths. "/a/Pay.aws" and
    // "/b/Pay.aws" would both read "Pay", so the earlier item, which already has its caption, is
    // written again along with this one.
    for (size_t j = 0; j < i; ++j)
      if (captions[j] == captions[i]) {
        captions[j] = paths[j];
        if (sRecentItems[j]) sRecentItems[j]->Caption = AnsiString(paths[j].c_str());
        captions[i] = paths[i];
      }
    if (item) {
      item->Caption = AnsiString(captions[i].c_str());
      item->Enabled = true;
      item->Visible = true;
    }
  }
  // FileMenuClick compares the caption with this same text to keep the item disabled, so the two
  // strings must change together.
  if (paths.empty() && sRecentItems[0]) {
    sRecentItems[0]->Caption = AnsiString("(empty)");
    sRecentItems[0]->Enabled = false;
    sRecentItems[0]->Visible = true;
  }
}

// --- Session history ---------------------------------------------------------------------------

void TAPLSessionWin::SessionNewItemClick(TObject*) {
  if (kova::settings().safety &&
      TApplication::MessageBox("Clear the whole of your current session window?", "KOVA Warning", 0x82) != 1)
    return;
  if (TaskIsIdle()) {
    char prompt[] = "      ";
    Contents->Clear();
    Contents->SetNewColour(uint32_t(kova::settings().session_user_input_color));
    Contents->SetSelTextBuf(prompt);
    CaretToEnd();
    Contents->SetNewColour(uint32_t(kova::settings().session_user_input_color));
  } else {
    Contents->Clear();
  }
}

void TAPLSessionWin::SessionOpenItemClick(TObject*) {
  const std::string path =
      ChooseFile(OpenDialog, "Load APL session", "APL Session Files|SESS;*.sess|All Documents|****", "sess");
  if (!path.empty()) ReopenSessionHistory(path);
}

// The file replaces the whole session text. Output colour is set for the insertion, and input
// colour afterwards for what the user types next.
void TAPLSessionWin::ReopenSessionHistory(const std::string& path) {
  Contents->Clear();
  Contents->SetNewColour(outputColour);
  Contents->InsertTextFromFile(AnsiString(path.c_str()));
  Contents->SetNewColour(uint32_t(kova::settings().session_user_input_color));
}

void TAPLSessionWin::SessionSaveItemClick(TObject*) {
  SaveDialog->Filter = AnsiString("");
  SaveDialog->FileName = AnsiString("");
  SaveDialog->Title = AnsiString(is_packaged_ws ? "Save" : "Save APL session");
  SaveDialog->DefaultExt = AnsiString(is_packaged_ws ? "txt" : "sess");
  if (!SaveDialog->Execute()) return;
  SaveSessionHistory(SaveDialog->FileName.c_str());
}

// An ordinary session is written with its styles and the session file type; a packaged program's
// window is written as plain text. Any exception while writing or while setting the file type ends
// in the error box.
void TAPLSessionWin::SaveSessionHistory(const std::string& path) {
  if (!is_packaged_ws) {
    // Appended before the save, so the line is part of the file as well as of the window. Its
    // closing six blanks stand as a fresh prompt.
    const std::string trailer =
        "\r\n ========= Session saved: " + path + "  " + TimeString() + " =========\r\n      ";
    AppendSystemMessage(trailer.c_str());
  }
  try {
    Contents->SaveTextToFile(AnsiString(path.c_str()), is_packaged_ws ? ttPlain : ttStyled);
    if (is_packaged_ws) SetFileCreatorAndType(path.c_str(), kPlainCreator, kPlainType);
    else SetFileCreatorAndType(path.c_str(), kSessionCreator, kSessionType);
  } catch (...) {
    TApplication::MessageBox("File I/O error saving session", "KOVA Error", kErrorBox);
  }
}

// --- Window positions --------------------------------------------------------------------------

void TAPLSessionWin::RenameDesktopSettings(const std::string& oldName, const std::string& newName) {
  TMemIniFile* ini = shell_services().desktopFile ? shell_services().desktopFile() : nullptr;
  if (oldName == newName || !ini) return;
  const std::string oldPrefix = oldName + ":", newPrefix = newName + ":";
  // Sections left from an earlier workspace of the new name go first, or their keys would mix with
  // those moved in.
  for (const std::string& section : SectionNames(ini))
    if (StartsWith(section, newPrefix)) ini->EraseSection(AnsiString(section.c_str()));
  for (const std::string& section : SectionNames(ini)) {
    if (!StartsWith(section, oldPrefix)) continue;
    TStrings keys;
    ini->ReadSection(AnsiString(section.c_str()), &keys);
    std::vector<std::pair<std::string, std::string>> values;
    for (int i = 0; i < keys.GetProperty_Count(); ++i) {
      const AnsiString key = keys.GetProperty_StringByIndex(i);
      values.emplace_back(key.c_str(), ini->ReadString(AnsiString(section.c_str()), key, "").c_str());
    }
    ini->EraseSection(AnsiString(section.c_str()));
    // The tail begins at the colon, because only the old name's length is cut off.
    const std::string renamed = newName + section.substr(oldName.size());
    for (const auto& [key, value] : values)
      ini->WriteString(AnsiString(renamed.c_str()), AnsiString(key.c_str()), AnsiString(value.c_str()));
  }
  const std::vector<std::string> all = SectionNames(ini);
  // With 103 sections the first three in the file's order are erased. The size test comes first
  // because the unsigned subtraction would wrap round for a shorter list.
  for (size_t i = 0; all.size() > size_t(kMostDesktopSections) && i < all.size() - kMostDesktopSections; ++i)
    ini->EraseSection(AnsiString(all[i].c_str()));
  ini->UpdateFile();
}
