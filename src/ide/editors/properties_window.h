// TAPLPropertiesWindow: the small window the context pop-up's Properties shows beside
// the mouse for one name: what the name is, the header and leading comment lines of a
// function or class, the task's description of a variable, the help title of a system
// name, the members of a class, and when the object was last saved. Any key, any click
// in it or the loss of the activation closes it; it frees itself, and the window that
// opened it has the focus again.
#pragma once

#include <cstdint>

#include "task/apl_task.h"
#include "widgets/controls/form.h"

class TAPLShellWindow;
class VRichEdit;
class TEdit;

constexpr ResIDT kPropertiesWindowID = 1004;
constexpr PaneIDT kPropertiesFocusPane = 5000;
constexpr PaneIDT kPropertiesTextPane = 5001;

// The colours of the description.
namespace properties_colour {
constexpr unsigned long name = 0xFF0000;     // blue: the name or header
constexpr unsigned long kind = 0x80;         // dark red: kinds and headings
constexpr unsigned long detail = 0;          // black
constexpr unsigned long unknown = 255;       // red: undefined and unknown
constexpr unsigned long saved = 0x808080;    // grey: the last-saved time
}  // namespace properties_colour

class TAPLPropertiesWindow : public TForm {
 public:
  explicit TAPLPropertiesWindow(TComponent* owner);
  ~TAPLPropertiesWindow() override;

  VRichEdit* Contents = nullptr;
  TEdit* DummyFocus = nullptr;
  TAPLShellWindow* mOwnerWindow = nullptr;
  uint64_t mOwnerGeneration = 0;

  virtual void OutputText(const char* text, unsigned long colour);

  // Describes `name` (display encoding) of the pop-up's kind `kind`, `entry` its symbol
  // (0: none), and places the window at the global point (x, y).
  void Setup(const char* name, kova::symbol_ref entry, int kind, int x, int y);
  void AppendFunctionDetails(const char* name, kova::symbol_ref entry, const char* kindText);
  void AppendVariableDetails(const char* name, kova::symbol_ref entry);
  void AppendClassDetails(const char* name, kova::symbol_ref entry, const char* kindText);
  void AppendQuadDetails(const char* name, kova::symbol_ref entry);
  void SetupWindowSize(int x, int y);

  void FormShow(TObject* sender);
  void FormDeactivate(TObject* sender);
  void FormClose(TObject* sender, int& action);
  void ContentsKeyPress(TObject* sender, char& key);
  void ContentsMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void DummyFocusKeyPress(TObject* sender, char& key);

 private:
  void FinishBorlandForm();
  kova::apl_task* Task() const;
  // The header line of a definition (internal characters), in the display encoding.
  void WriteHeader(const char* text, int length);
  void WriteLastSaved(const kova::calendar_time& time);
};

// Writes the window resource of the properties window once.
void AddPropertiesWindowLayout();
// Makes the pop-up's Properties open this window.
void RegisterPropertiesWindow();
