// Small services.
#include "widgets/controls/services.h"

#include <QFile>
#include <QFileInfo>
#include <cctype>

#include "host/host_files.h"
#include "host/settings.h"
#include "platform/ticks.h"

void MessageBeep(int) { SysBeep(3); }
void Beep() { SysBeep(3); }

void ConvertToMacColour(unsigned long colour, RGBColor& out) {
  // A plain c * 256 would take 255 only to 65280, so the top value is mapped apart to reach full
  // intensity; 128 gives 32768. ConvertToWindowsColour keeps the high byte, so each 8-bit
  // component comes back unchanged from a round trip.
  auto spread = [](unsigned long c) { return uint16_t(c == 255 ? 65535 : c * 256); };
  out.red = spread(colour & 0xFF);
  out.green = spread((colour >> 8) & 0xFF);
  out.blue = spread((colour >> 16) & 0xFF);
}

unsigned long ConvertToWindowsColour(RGBColor* colour) {
  return (unsigned long)(colour->red >> 8) | (unsigned long)(colour->green >> 8) << 8 |
         (unsigned long)(colour->blue >> 8) << 16;
}

namespace {
// The cast matters: tolower is undefined for negative values other than EOF, which bytes above 127
// are where char is signed.
int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
}  // namespace

int stricmp(const char* a, const char* b) {
  if (a[0] == 0 || b[0] == 0) return a[0] - b[0];
  for (size_t i = 0;; ++i) {
    // The end test comes before folding, so equal strings finish with 0 - 0 and a prefix sorts
    // first: "ab" against "ABC" gives 0 - 'C' = -67.
    if (a[i] == 0 || b[i] == 0) return a[i] - b[i];
    int d = Lower(a[i]) - Lower(b[i]);
    if (d != 0) return d;
  }
}

int strincmp(const char* a, const char* b, int n) {
  // A count of 0 compares equal even when one string is empty.
  if (a[0] == 0 || b[0] == 0) return n == 0 ? 0 : a[0] - b[0];
  for (int i = 0; i < n; ++i) {
    if (a[i] == 0 || b[i] == 0) return a[i] - b[i];
    int d = Lower(a[i]) - Lower(b[i]);
    if (d != 0) return d;
  }
  return 0;
}

// --- Page set-up -------------------------------------------------------------------------

namespace {

std::string& SettingsPath() {
  // Built on first use, so the path can be set even while other statics are being initialised.
  static std::string path;
  return path;
}

// The interpreter's settings file: the page set-up is stored beside it.
std::string DefaultSettingsPath() { return kova::GetPreferencesFileName(); }

constexpr int16_t kIoErr = -36;
constexpr int16_t kBadNameErr = -37;

}  // namespace

void SetSettingsFilePath(const std::string& path) { SettingsPath() = path; }

int16_t GetPageSetupPreferences() {
  std::string settings = SettingsPath().empty() ? DefaultSettingsPath() : SettingsPath();
  if (settings.empty()) return 0;
  QFile file(QString::fromStdString(settings + ".page"));
  if (!file.exists()) return 0;  // no stored page set-up: the format stays as it was
  if (!file.open(QIODevice::ReadOnly)) return kIoErr;
  constexpr qint64 kMaxPageFormat = 1 << 16;
  // The size is checked before reading, so more than 65536 bytes are never loaded.
  if (file.size() > kMaxPageFormat) return kIoErr;
  QByteArray bytes = file.readAll();
  if (!bytes.isEmpty()) gPrintSpec.SetFlatPageFormat(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return 0;
}

int16_t StorePageSetupPreferences(char* fileName) {
  std::string path = host_process_filename(fileName, 0);
  if (path.empty()) return kBadNameErr;
  // The limit counts UTF-8 bytes of the last path component, not characters: 128 two-byte letters
  // make 256 and are refused.
  if (QFileInfo(QString::fromStdString(path)).fileName().toUtf8().size() > 255) return kBadNameErr;
  // Tested before the file is opened, because opening truncates: with no format to store, an
  // existing page file keeps its contents.
  if (!gPrintSpec.HasPageFormat()) return 0;
  const std::vector<uint8_t>& format = gPrintSpec.GetFlatPageFormat();
  QFile file(QString::fromStdString(path + ".page"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return kIoErr;
  if (file.write(reinterpret_cast<const char*>(format.data()), qint64(format.size())) !=
      qint64(format.size()))
    return kIoErr;
  return 0;
}

void ConnectPageSetupPreferences(bool read_now) {
  kova::settings_hooks& h = kova::settings_connections();
  h.load_page_setup = GetPageSetupPreferences;
  h.store_page_setup = StorePageSetupPreferences;
  // The result is dropped; a failed read leaves gPrintSpec as it was.
  if (read_now) GetPageSetupPreferences();
}

void DisconnectPageSetupPreferences() {
  kova::settings_hooks& h = kova::settings_connections();
  h.load_page_setup = nullptr;
  h.store_page_setup = nullptr;
}
