// What the text windows' Preferences command needs of the preferences dialog: it takes
// a copy of the settings, runs modally (1: OK), gives back the settings the user chose
// and says whether a keymap was customised. The dialog itself is made by the maker the
// desktop installs; while there is none, Preferences opens nothing.
#pragma once

#include <functional>
#include <memory>

#include "host/settings.h"

class TComponent;

class TAPLPreferencesDialog {
 public:
  virtual ~TAPLPreferencesDialog() = default;
  virtual void SetPrefs(kova::kova_settings const& prefs) = 0;
  virtual int ShowModal() = 0;
  virtual void GetPrefs(kova::kova_settings& prefs) = 0;
  virtual bool KeymapCustomised() = 0;

  // Makes the dialog, owned by `owner`; may throw std::bad_alloc.
  using maker = std::function<std::unique_ptr<TAPLPreferencesDialog>(TComponent* owner)>;
  static maker& Maker() {
    static maker m;
    return m;
  }
};
