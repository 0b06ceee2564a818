// The Window and Debug sheets of the preferences dialog. The Window sheet places new
// session, edit, debug and watch windows: each of its four buttons shows a sample window
// of that kind, a preview that the user moves and resizes as a movable modal window and
// closes, whereupon its place and size become the kind's default. It also holds the
// edit and watch windows' shrink-to-fit switches and whether window positions are saved.
// The Debug sheet chooses what a function that stops on an error does: 0 report it in
// the session, 1 open the debug window, 2 ask in the stopped dialog.
#pragma once

#include <cstdint>
#include <functional>

#include "host/settings.h"
#include "ide/shell/shell_services.h"
#include "platform/types.h"

class TAPLShellText;
class TComponent;

// The sample windows, in the order of the Window sheet's buttons.
enum class SampleWindowRow : int { Session, Edit, Debug, Watch };
constexpr int kSampleWindowRows = 4;

struct SampleWindowRowInfo {
  PaneIDT button;
  WindowKind kind;
  const char* title;
  int32_t kova::kova_settings::*x;
  int32_t kova::kova_settings::*y;
  int32_t kova::kova_settings::*w;
  int32_t kova::kova_settings::*h;
};
extern const SampleWindowRowInfo kSampleWindows[kSampleWindowRows];

// Makes the window a row shows, owned by `owner`, as its class places it; the sheet then
// titles it, makes it a preview and runs it. The session and edit rows make those
// windows; the debug and watch rows a text window of the kind until their windows'
// library puts its own maker here.
using SampleWindowMaker = std::function<TAPLShellText*(TComponent* owner)>;
SampleWindowMaker& SampleWindowMakerFor(SampleWindowRow row);

// The instruction a sample window carries: as its hint, and as the text in its view.
extern const char kSampleWindowHint[];
extern const char kSampleWindowText[];
