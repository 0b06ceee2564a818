// Small services: the beep, colour conversion between the framework's colour value and
// the layer's colour record, case-insensitive comparison, and the page set-up kept beside
// the settings file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/page_format.h"
#include "platform/qd_types.h"

void MessageBeep(int kind);
void Beep();
// Each 8-bit component c becomes 65535 when c is 255, else c * 256.
void ConvertToMacColour(unsigned long colour, RGBColor& out);
// The high byte of each component: red | green << 8 | blue << 16.
unsigned long ConvertToWindowsColour(RGBColor* colour);
int stricmp(const char* a, const char* b);
int strincmp(const char* a, const char* b, int n);

// The page set-up lives in a sidecar file beside the settings file: the settings file's
// name followed by ".page". The settings file's path is set by whoever reads the
// settings (empty: the page set-up is neither read nor stored).
void SetSettingsFilePath(const std::string& path);
// Reads the page set-up into gPrintSpec; 0, or an I/O error.
int16_t GetPageSetupPreferences();
// Writes gPrintSpec's page format beside the named settings file; 0, -37 for a name
// longer than 255 bytes, or an I/O error.
int16_t StorePageSetupPreferences(char* fileName);
// Connects the settings' page set-up hooks to the two above, so that the page set-up is
// read with the settings and written with them; `read_now` reads it at once too (for a
// side that starts after the settings were read).
void ConnectPageSetupPreferences(bool read_now);
// Leaves the hooks empty again.
void DisconnectPageSetupPreferences();
