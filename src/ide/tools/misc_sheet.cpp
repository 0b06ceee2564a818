// The Miscellaneous sheet of the preferences dialog: the size of new workspaces, typed
// with a unit (KB, MB or GB; a bare number counts bytes), the safety question before
// quitting, and the interpreter connection: its kind (not offered, but kept) and the
// host and TCP port of a remote one.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/host_paths.h"
#include "ide/tools/preferences_dialog.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"

namespace {

constexpr int kErrorBoxStyle = 65;  // OK, stop icon
constexpr int32_t kDefaultWorkspaceKB = 20480;
constexpr double kLargestNumber = 2147483648.0;
constexpr double kLargest32BitKB = 2097152.0;  // 2 GB
constexpr double kLargestKB = 2147483647.0;    // what the setting holds
constexpr double kSmallestKB = 100.0;
constexpr long kLargestPort = 65535;

// The interpreter kinds of "default_apl".
enum InterpreterKind : int32_t { kLocal32 = 0, kLocal64 = 1, kRemote = 2, kAskClientOrServer = 3 };

void SkipBlanks(const char*& at) {
  while (*at == ' ' || *at == '\t') ++at;
}

// The failing field comes forward, focused, its whole text selected; then the message.
void ReportField(TForm* form, TEdit* edit, const char* message) {
  edit->Visible = true;
  if (form->IsOnDuty()) {
    TComponent::SetActiveControl(edit);
    LCommander::SwitchTarget(edit);
  } else {
    edit->SetFocus();
  }
  edit->SelectAll();
  TApplication::MessageBox(message, "KOVA Error", kErrorBoxStyle);
}

// The size typed, in KB, or a negative number for a text that names none.
double ParseWorkspaceSize(const char* text) {
  const char* at = text;
  SkipBlanks(at);
  char* end = nullptr;
  const double number = std::strtod(at, &end);
  if (end == at || !(number >= 0 && number <= kLargestNumber)) return -1;
  at = end;
  SkipBlanks(at);
  // k, m or g (either case, a b after it taken too); anything else counts bytes.
  double kb = number / 1024;
  const int unit = std::tolower(static_cast<unsigned char>(*at));
  if (unit == 'k' || unit == 'm' || unit == 'g') {
    kb = unit == 'k' ? number : unit == 'm' ? number * 1024 : number * 1048576;
    ++at;
    if (*at == 'b' || *at == 'B') ++at;
  }
  SkipBlanks(at);
  return *at == 0 ? kb : -1;
}

}  // namespace

void TAPLPreferencesForm::BindMiscellaneousSheet() {
  WSSizeEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::EditWSSizeExit);
  HostEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::EditHostExit);
  PortEdit->OnExit = TNotifyEvent(this, &TAPLPreferencesForm::EditPortExit);
  SafetyCheckBox->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::SafetyCheckBoxClick);
  RadioLocal32->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::RadioLocal32Click);
  RadioLocal64->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::RadioLocal64Click);
  RadioRemote->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::RadioRemoteClick);
  RadioPromptClientServer->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::RadioPromptClientServerClick);
}

void TAPLPreferencesForm::RefreshMiscellaneousSheet() {
  char text[64];
  if (mPrefs.wssize > 1023)
    std::snprintf(text, sizeof text, "%0.1f MB", double(mPrefs.wssize) / 1024);
  else
    std::snprintf(text, sizeof text, "%d KB", int(mPrefs.wssize));
  WSSizeEdit->Text = AnsiString(text);
  if (!kova::is_64bit_system()) {
    if (mPrefs.default_apl == kLocal64) mPrefs.default_apl = kLocal32;
    RadioLocal64->Enabled = false;
  }
  switch (mPrefs.default_apl) {
    case kLocal32:
      RadioLocal32->Checked = true;
      break;
    case kLocal64:
      RadioLocal64->Checked = true;
      break;
    case kRemote:
      RadioRemote->Checked = true;
      break;
    default:
      RadioPromptClientServer->Checked = true;
      break;
  }
  HostEdit->Text = AnsiString(mPrefs.host.c_str());
  std::snprintf(text, sizeof text, "%d", int(mPrefs.port));
  PortEdit->Text = AnsiString(text);
  SafetyCheckBox->Checked = mPrefs.safety;
}

void TAPLPreferencesForm::DefaultMiscellaneousSheet() {
  kova::kova_settings const& defaults = kova::default_settings();
  mPrefs.wssize = kDefaultWorkspaceKB;
  mPrefs.safety = true;
  mPrefs.host = defaults.host;
  mPrefs.port = defaults.port;
  mPrefs.default_apl = defaults.default_apl;
  RefreshMiscellaneousSheet();
}

bool TAPLPreferencesForm::ReadWSSizeEdit() {
  const bool local32 = RadioLocal32->Checked;
  const double kb = ParseWorkspaceSize(WSSizeEdit->Text.c_str());
  // No count of KB beyond what the setting holds is taken, whatever the kind.
  if (kb < 0 || (local32 && kb > kLargest32BitKB) || kb > kLargestKB) {
    ReportField(this, WSSizeEdit,
                local32 ? "Please enter a valid workspace size (max 2GB for 32-bit APL), e.g. 800KB, 3.5MB etc."
                        : "Please enter a valid workspace size, e.g. 800KB, 3.5MB, 5GB etc.");
    return false;
  }
  if (kb < kSmallestKB) {
    char message[64];
    std::snprintf(message, sizeof message, "The minimum workspace size is %d KB", int(kSmallestKB));
    ReportField(this, WSSizeEdit, message);
    return false;
  }
  mPrefs.wssize = int32_t(std::trunc(kb));
  return true;
}

void TAPLPreferencesForm::EditWSSizeExit(TObject*) {
  if (TComponent::GetActiveControl() != CancelBtn) ReadWSSizeEdit();
}

bool TAPLPreferencesForm::ReadHostEdit() {
  const AnsiString& text = HostEdit->Text;
  std::string now(text.c_str(), size_t(text.Length()));
  if (now != mPrefs.host) mPrefs.host = now;
  return true;
}

void TAPLPreferencesForm::EditHostExit(TObject*) {
  if (TComponent::GetActiveControl() != CancelBtn) ReadHostEdit();
}

bool TAPLPreferencesForm::ReadPortEdit() {
  const char* at = PortEdit->Text.c_str();
  SkipBlanks(at);
  char* end = nullptr;
  errno = 0;
  const long port = std::strtol(at, &end, 10);
  if (end == at || errno == ERANGE || port < 0 || port > kLargestPort) {
    ReportField(this, PortEdit, "Invalid TCP/IP port - should be an integer less than 65535");
    return false;
  }
  mPrefs.port = int32_t(port);  // what follows the number does not count
  return true;
}

void TAPLPreferencesForm::EditPortExit(TObject*) {
  if (TComponent::GetActiveControl() != CancelBtn) ReadPortEdit();
}

void TAPLPreferencesForm::SafetyCheckBoxClick(TObject*) { mPrefs.safety = SafetyCheckBox->Checked; }

void TAPLPreferencesForm::RadioLocal32Click(TObject*) { mPrefs.default_apl = kLocal32; }

void TAPLPreferencesForm::RadioLocal64Click(TObject*) { mPrefs.default_apl = kLocal64; }

void TAPLPreferencesForm::RadioRemoteClick(TObject*) { mPrefs.default_apl = kRemote; }

void TAPLPreferencesForm::RadioPromptClientServerClick(TObject*) { mPrefs.default_apl = kAskClientOrServer; }
