// The Library directories and Keyboard sheets of the preferences dialog. The first holds
// the folders of the ten numbered workspace libraries, typed or chosen with the folder
// chooser; a chosen folder is stored with a final "/". The second names the keymap files
// of the standard and the unified APL keyboard (empty: the built-in keymap), chosen with
// a file chooser that every preferences dialog of the run shares, or edited in the
// keymap editor; and the function key that opens the DozidEva palette (0: none).
#pragma once

#include <functional>
#include <string>

class TComponent;
class TOpenDialog;

// How a run of the keymap editor ended.
enum class KeymapEditorResult { NotMade, Cancelled, Kept };

// Runs the keymap editor, owned by `owner` and attached to the first task's shell, on
// the keymap file `fileName` (for the standard keyboard or the unified one); when the
// user keeps a result, `fileName` becomes the file the editor saved. The keymap editor's
// library installs it; without it no editor can be made.
using KeymapEditorRunner =
    std::function<KeymapEditorResult(TComponent* owner, std::string& fileName, bool standard)>;
KeymapEditorRunner& KeymapEditorHook();

// The keymap file chooser: made by the first preferences dialog, kept for the run.
TOpenDialog* PreferencesKeymapChooser();

// The rows of the library folders: library n's edit and browse button by name.
struct LibDirRow {
  int library;
  const char* editName;
  const char* buttonName;
};
constexpr int kLibDirRows = 10;
extern const LibDirRow _libDirControls[kLibDirRows];
