// The screen object, cursor codes and small services.
#include "widgets/controls/screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cctype>

#include "host/host_files.h"
#include "platform/cursors.h"
#include "platform/devices.h"
#include "platform/ticks.h"
#include "widgets/controls/control.h"

TScreen* Screen = nullptr;
void (*TScreen::sAdjustCursor)() = nullptr;

namespace {
int ScreenCursor() { return Screen != nullptr ? int(Screen->Cursor) : 0; }
void SetScreenCursor(int code) {
  if (Screen != nullptr) Screen->Cursor = code;
}
}  // namespace

TScreen::TScreen(TComponent* owner) : TComponent(owner) {
  Screen = this;
  TControl::sGetScreenCursor = ScreenCursor;
  TControl::sSetScreenCursor = SetScreenCursor;
}

TScreen::~TScreen() {
  if (Screen == this) {
    Screen = nullptr;
    TControl::sGetScreenCursor = nullptr;
    TControl::sSetScreenCursor = nullptr;
  }
}

int TScreen::SetProperty_Cursor(int code) {
  TComponent::SetProperty_Cursor(code);
  if (sAdjustCursor != nullptr)
    sAdjustCursor();
  else
    SetCursorOfCode(code);
  return code;
}

int TScreen::GetProperty_ScreenHeight() {
  Rect r = GetMainDeviceRect();
  return r.bottom - r.top;
}

int TScreen::GetProperty_ScreenWidth() {
  Rect r = GetMainDeviceRect();
  return r.right - r.left;
}

void SetCursorOfCode(int code) {
  // The 'CURS' resource of each code from 4 to 19 (0: none, a theme cursor instead).
  static const int16_t kResource[20] = {0,   0,   0,   0,   133, 138, 135, 131, 134, 136,
                                        0,   139, 0,   137, 141, 140, 128, 129, 0,   132};
  switch (code) {
    case crCross: SetThemeCursor(kThemeCrossCursor); return;
    case crIBeam: SetThemeCursor(kThemeIBeamCursor); return;
    case 10:
    case 12:
    case 18: SetThemeCursor(kThemeWatchCursor); return;
    default: break;
  }
  if (code >= 4 && code < 20 && kResource[code] != 0) {
    Cursor cursor;
    if (GetCursor(kResource[code], &cursor)) {
      SetCursor(&cursor);
      return;
    }
  }
  SetThemeCursor(kThemeArrowCursor);
}

void MessageBeep(int) { SysBeep(3); }
void Beep() { SysBeep(3); }

void ConvertToMacColour(unsigned long colour, RGBColor& out) {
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
int Lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }
}  // namespace

int stricmp(const char* a, const char* b) {
  if (a[0] == 0 || b[0] == 0) return a[0] - b[0];
  for (size_t i = 0;; ++i) {
    if (a[i] == 0 || b[i] == 0) return a[i] - b[i];
    int d = Lower(a[i]) - Lower(b[i]);
    if (d != 0) return d;
  }
}

int strincmp(const char* a, const char* b, int n) {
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
  static std::string path;
  return path;
}

std::string DefaultSettingsPath() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (folder.isEmpty()) return {};
  return (folder + "/KOVA Preferences").toStdString();
}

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
  if (file.size() > kMaxPageFormat) return kIoErr;
  QByteArray bytes = file.readAll();
  if (!bytes.isEmpty()) gPrintSpec.SetFlatPageFormat(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  return 0;
}

int16_t StorePageSetupPreferences(char* fileName) {
  std::string path = host_process_filename(fileName, 0);
  if (path.empty()) return kBadNameErr;
  if (QFileInfo(QString::fromStdString(path)).fileName().toUtf8().size() > 255) return kBadNameErr;
  if (!gPrintSpec.HasPageFormat()) return 0;
  const std::vector<uint8_t>& format = gPrintSpec.GetFlatPageFormat();
  QFile file(QString::fromStdString(path + ".page"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return kIoErr;
  if (file.write(reinterpret_cast<const char*>(format.data()), qint64(format.size())) !=
      qint64(format.size()))
    return kIoErr;
  return 0;
}
