/*
 * Lets the user edit a copy of the settings record in a modal dialog whose window resources are
 * written here in code. AddPreferencesDialogLayout writes one layout for each sheet and one for
 * the window, which lists the sheets by id; the form's constructor loads that window, and
 * FinishBorlandForm ties the panes to members and events. SetPrefs then copies the record into
 * mPrefs and refreshes the sheets from it. OK only sets ModalResult: FormCloseQuery runs the
 * sheets' readers and decides whether the dialog may close, after which GetPrefs hands mPrefs
 * back. The layouts have to be in the resource store before the base class is constructed, and the
 * members fetched before anything is bound to them.
 */
#include "ide/tools/preferences_dialog.h"

#include <QLocale>
#include <cctype>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "ide/shell/std_dialog.h"
#include "platform/registrar.h"
#include "platform/resources.h"
#include "platform/stream.h"
#include "platform/window.h"
#include "widgets/controls/application.h"
#include "widgets/controls/buttons.h"
#include "widgets/controls/combo_box.h"
#include "widgets/controls/edits.h"
#include "widgets/controls/form_button.h"
#include "widgets/controls/labels.h"
#include "widgets/controls/page_control.h"
#include "widgets/controls/panels.h"
#include "widgets/text/rich_edit_layer.h"

namespace {

constexpr int kWidth = 800, kHeight = 470;
// The page control ends at 10 + 412 = 422, which leaves a strip of 48 below it for the row of
// buttons.
constexpr int kPagesLeft = 10, kPagesTop = 10, kPagesWidth = kWidth - 20, kPagesHeight = 412;
// The page area inside the page control, below its tabs.
constexpr int kSheetLeft = 5, kSheetTop = 30, kSheetWidth = kPagesWidth - 10, kSheetHeight = kPagesHeight - 40;
constexpr PaneIDT kPanelViewPane = kPrefPageControl + 1;  // where the page control looks for it
// The combo box offers F1 up to this number; item 0 stands for F1, so an item's key number is its
// index plus one.
constexpr int kDozidEvaKeys = 20;
constexpr int kErrorBoxStyle = 65;  // OK, stop icon

// What ties a sheet to its pane id and to the title on its tab.
struct SheetRow {
  PreferencesSheet sheet;
  PaneIDT pane;
  const char* title;
};
// The rows must stay in the order of PreferencesSheet. A row's index serves as the tab's place, as
// the last digit of the sheet's layout id and, through ActiveSheet, as the enumerator that
// FactoryDefaultsButtonClick switches on, so a row moved alone would reset the wrong sheet.
constexpr SheetRow kSheets[kPreferencesSheetCount] = {
    {PreferencesSheet::Display, kPrefDisplaySheet, "Display"},
    {PreferencesSheet::SyntaxColouring, kPrefSyntaxSheet, "Syntax colouring"},
    {PreferencesSheet::Printing, kPrefPrintingSheet, "Printing"},
    {PreferencesSheet::Window, kPrefWindowSheet, "Window"},
    {PreferencesSheet::Debug, kPrefDebugSheet, "Debug"},
    {PreferencesSheet::LibraryDirectories, kPrefLibDirSheet, "Libraries"},
    {PreferencesSheet::Keyboard, kPrefKeyboardSheet, "Keyboard"},
    {PreferencesSheet::Miscellaneous, kPrefMiscellaneousSheet, "Miscellaneous"},
};

// For dialog 1014 the sheets get 10140 (Display) to 10147 (Miscellaneous). The window layout
// stores these ids as 16-bit integers, so a dialog id above 3276 would not fit: 3276 × 10 + 7 is
// 32767, the largest such value.
ResIDT SheetLayoutID(ResIDT dialog, int sheet) { return ResIDT(dialog * 10 + sheet); }

// Gives a pane the name of the member that holds it, so that layout names and members come from
// one list. Each entry of the list becomes a case, which makes the compiler refuse two entries
// with the same id; an id that is not in the list gets an empty name.
const char* PaneName(PaneIDT id) {
  switch (id) {
#define KOVA_PREF_PANE(field, pane, type) \
  case pane:                              \
    return #field;
#include "ide/tools/preferences_panes.def"
    default:
      return "";
  }
}

// Positions count from the top left of the enclosing pane, not from the window. Width and height
// are narrowed to 16 bits, while left and top are not.
SPaneInfo Place(PaneIDT id, int left, int top, int width, int height, bool visible = true) {
  return SPaneInfo{id, int16_t(width), int16_t(height), visible, true, SBooleanRect{true, true, false, false},
                   left, top, 0, nullptr};
}

// Writes the panes of one layout, leaving out the pane the caller named.
class PaneWriter {
 public:
  // Keeps references to the writer and its stream, so both must outlive it. They have to belong
  // together: object and nesting marks go through the writer, the fields of each object straight
  // to the stream.
  PaneWriter(LLayoutWriter& w, LStream& s, PaneIDT omitted) : w(w), s(s), mOmitted(omitted) {}

  // As in every method here, the order and size of the writes are the format the pane's class
  // reads back; a field added, dropped or moved shifts all that follow it in the object.
  void Label(PaneIDT id, int left, int top, int width, const char* caption, int height = 16) {
    if (id == mOmitted) return;
    w.BeginObject(FourCC("TLAB"));
    WritePaneInfo(s, Place(id, left, top, width, height));
    for (int i = 0; i < 4; ++i) s.WriteInt32(0);
    s.WritePString(caption);
    s.WriteInt16(0);
    s.WritePString(PaneName(id));
    s.WriteUInt8(0);  // AutoSize
    // The height alone decides on wrapping: a label of the default 16 stays on one line, while the
    // colour instruction of the Display sheet, 100 high, wraps.
    s.WriteUInt8(height > 16 ? 1 : 0);  // WordWrap
    w.EndObject();
  }
  // The common body of check boxes and radio buttons, whose records differ only in the class id.
  void Toggle(ClassIDT cls, PaneIDT id, int left, int top, int width, const char* caption) {
    if (id == mOmitted) return;
    w.BeginObject(cls);
    WritePaneInfo(s, Place(id, left, top, width, 18));
    s.WriteInt32(0);
    s.WriteInt32(0);
    s.WriteInt32(0);
    s.WriteInt32(1);
    s.WritePString(caption);
    s.WriteInt16(0);
    s.WritePString(PaneName(id));
    w.EndObject();
  }
  void Check(PaneIDT id, int left, int top, int width, const char* caption) {
    Toggle(FourCC("TCHK"), id, left, top, width, caption);
  }
  void Radio(PaneIDT id, int left, int top, int width, const char* caption) {
    Toggle(FourCC("TRAD"), id, left, top, width, caption);
  }
  void Button(PaneIDT id, int left, int top, int width, const char* caption) {
    if (id == mOmitted) return;
    w.BeginObject(FourCC("TBUT"));
    WriteStdDialogControl(s, Place(id, left, top, width, 20), caption, PaneName(id));
    w.EndObject();
  }
  // The edit starts empty; its text comes later, when SetPrefs has the sheets refreshed.
  void Edit(PaneIDT id, int left, int top, int width) {
    if (id == mOmitted) return;
    w.BeginObject(FourCC("TEDT"));
    WritePaneInfo(s, Place(id, left, top, width, 20));
    for (int i = 0; i < 4; ++i) s.WriteInt32(0);
    s.WritePString("");
    s.WriteInt16(0);
    s.WriteInt16(255);  // the longest text
    s.WriteUInt8(editAttr_AutoScroll);
    s.WriteUInt8(0);  // not a password
    s.WritePString(PaneName(id));
    w.EndObject();
  }
  // Written without items: those of the function key box, for one, are added in FinishBorlandForm.
  void Combo(PaneIDT id, int left, int top, int width) {
    if (id == mOmitted) return;
    w.BeginObject(FourCC("TCOM"));
    WritePaneInfo(s, Place(id, left, top, width, 20));
    s.WriteInt32(0);
    s.WriteInt32(1);
    s.WriteInt32(1);
    s.WriteInt32(0);
    s.WritePString("");
    s.WriteInt16(0);
    s.WriteInt16(0);  // the combo box keeps a menu of its own
    s.WritePString(PaneName(id));
    w.EndObject();
  }
  void Colour(PaneIDT id, int left, int top) {
    if (id == mOmitted) return;
    w.BeginObject(VColourButton::class_ID);
    WritePaneInfo(s, Place(id, left, top, 32, 16));
    s.WritePString(PaneName(id));
    w.EndObject();
  }
  // A text sample: word-wrapped, neither selectable nor editable.
  void Sample(PaneIDT id, int left, int top, int width, int height) {
    if (id == mOmitted) return;
    w.BeginObject(VRichEdit::class_ID);
    WritePaneInfo(s, Place(id, left, top, width, height));
    WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
    s.WriteUInt16(textAttr_WordWrap);
    s.WriteInt16(0);
    s.WriteUInt16(0);
    s.WritePString(PaneName(id));
    w.EndObject();
  }
  // A group box or panel with the panes `inside` writes, placed within it.
  void Group(PaneIDT id, int left, int top, int width, int height, const char* caption,
             std::function<void()> const& inside, bool visible = true) {
    // Leaving out a group also leaves out everything inside it, since `inside` is then not run.
    // The same goes for Panel.
    if (id == mOmitted) return;
    w.BeginObject(FourCC("TGRP"));
    WritePaneInfo(s, Place(id, left, top, width, height, visible));
    WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
    s.WriteUInt8(1);
    s.WriteInt16(0);
    s.WritePString(caption);
    s.WritePString(PaneName(id));
    w.EndObject();
    // The children come after the group's own object is closed, because the sub-pane marks attach
    // them to the object written last.
    Inside(inside);
  }
  void Panel(PaneIDT id, int left, int top, int width, int height, std::function<void()> const& inside) {
    if (id == mOmitted) return;
    w.BeginObject(TPanel::class_ID);
    WritePaneInfo(s, Place(id, left, top, width, height));
    WriteViewInfo(s, SViewInfo{SDimension32{width, height}, {}, {1, 1}, false});
    s.WritePString(PaneName(id));
    w.EndObject();
    Inside(inside);
  }

 private:
  // `inside` may itself call Group or Panel, and the marks then nest, as with the print width box
  // within the session box. The callback runs before this returns, so lambdas that capture locals
  // by reference are fine here.
  void Inside(std::function<void()> const& inside) {
    w.BeginSubPanes();
    inside();
    w.EndSubPanes();
  }

  LLayoutWriter& w;
  LStream& s;
  PaneIDT mOmitted;
};

// Each sheet's panes, in the sheet's own coordinates.
void WriteDisplaySheet(PaneWriter& p) {
  p.Label(kPrefFontSizeLabel, 10, 12, 100, "Text font size:");
  p.Combo(kPrefFontSizeComboBox, 115, 10, 70);
  // Coordinates inside the lambda start again at the group's corner. The restore-session box and
  // the print width group share the place 10, 22; the constructor hides the former, so only the
  // group shows.
  p.Group(kPrefSessionGroupBox, 10, 40, 275, 170, "Session", [&] {
    p.Check(kPrefRestoreSessionOnStartCheckBox, 10, 22, 250, "Restore session on start");
    p.Group(kPrefPrintWidthGroupBox, 10, 22, 255, 74, "Print width", [&] {
      p.Radio(kPrefFixedPrintWidthRadioButton, 10, 22, 110, "Fixed width:");
      p.Edit(kPrefFixedPrintWidthEdit, 125, 21, 60);
      p.Radio(kPrefWindowPrintWidthRadioButton, 10, 46, 230, "Width of the session window");
    });
    p.Label(kPrefMaxSessionLengthLabel, 10, 106, 250, "Longest session kept:");
    p.Edit(kPrefMaxSessionLengthEdit, 10, 126, 100);
    p.Label(kPrefSessionLengthUnitsLabel, 116, 128, 100, "characters");
  });
  p.Label(kPrefFontSampleCaptionLabel, 300, 40, 200, "APL text font:");
  p.Panel(kPrefFontSamplePanel, 300, 60, 460, 150, [&] {
    // Centred in its panel: (460 - 120) / 2 = 170 across and (150 - 20) / 2 = 65 down.
    p.Label(kPrefFontSampleLabel, 170, 65, 120, "AaBbCc 0123", 20);
  });
  p.Group(kPrefSessionColoursGroupBox, 10, 214, 750, 154, "Text colours", [&] {
    // The three arrays run in parallel: the same index gives a colour's label, button and caption,
    // so an entry has to be added to all three, and to the loop's bound.
    const PaneIDT labels[] = {kPrefSessionBackgroundColourLabel, kPrefSessionUserInputColourLabel,
                              kPrefSessionAPLOutputColourLabel, kPrefSessionErrorMessageColourLabel,
                              kPrefSessionSystemMessageColourLabel};
    const PaneIDT buttons[] = {kPrefSessionBackgroundColourButton, kPrefSessionUserInputColourButton,
                               kPrefSessionAPLOutputColourButton, kPrefSessionErrorMessageColourButton,
                               kPrefSessionSystemMessageColourButton};
    const char* captions[] = {"Background", "User input", "APL output", "Error messages", "System messages"};
    for (int i = 0; i < 5; ++i) {
      p.Label(labels[i], 10, 22 + i * 20, 118, captions[i]);
      p.Colour(buttons[i], 130, 22 + i * 20);
    }
    // Sits between the colour buttons, which end at 162, and the sample, which starts at 250; with
    // a width of 76 it ends at 246.
    p.Label(kPrefSessionColourInstructionLabel, 170, 22, 76,
            "Click on colour button above or text below to edit", 100);
    p.Sample(kPrefSessionSampleRichEdit, 250, 16, 490, 134);
  });
}

void WriteSyntaxSheet(PaneWriter& p) {
  p.Label(kPrefSyntaxCaptionLabel, 10, 10, 280, "Colours of the elements of function text");
  p.Check(kPrefUseSyntaxColouringCheckBox, 530, 8, 220, "Use syntax colouring");
  p.Group(kPrefSyntaxColoursGroupBox, 10, 32, 750, 168, "Colours", [&] {
    struct Row {
      PaneIDT label, button;
      const char* caption;
    };
    const Row rows[] = {
        {kPrefSyntaxForegroundColourLabel, kPrefSyntaxForegroundColourButton, "Default text"},
        {kPrefSyntaxBackgroundColourLabel, kPrefSyntaxBackgroundColourButton, "Background"},
        {kPrefSyntaxPrimitiveColourLabel, kPrefSyntaxPrimitiveColourButton, "Primitives"},
        {kPrefSyntaxFlowColourLabel, kPrefSyntaxFlowColourButton, "Control keywords"},
        {kPrefSyntaxQuadNameColourLabel, kPrefSyntaxQuadNameColourButton, "System names"},
        {kPrefSyntaxFunctionColourLabel, kPrefSyntaxFunctionColourButton, "Functions"},
        {kPrefSyntaxGlobalVarColourLabel, kPrefSyntaxGlobalVarColourButton, "Global variables"},
        {kPrefSyntaxLocalVarColourLabel, kPrefSyntaxLocalVarColourButton, "Local variables"},
        {kPrefSyntaxLabelColourLabel, kPrefSyntaxLabelColourButton, "Labels"},
        {kPrefSyntaxArgumentColourLabel, kPrefSyntaxArgumentColourButton, "Arguments"},
        {kPrefSyntaxResultColourLabel, kPrefSyntaxResultColourButton, "Results"},
        {kPrefSyntaxUndefinedColourLabel, kPrefSyntaxUndefinedColourButton, "Undefined names"},
        {kPrefSyntaxStringColourLabel, kPrefSyntaxStringColourButton, "Strings"},
        {kPrefSyntaxNumericColourLabel, kPrefSyntaxNumericColourButton, "Numbers"},
        {kPrefSyntaxCommentColourLabel, kPrefSyntaxCommentColourButton, "Comments"},
        {kPrefSyntaxDiamondColourLabel, kPrefSyntaxDiamondColourButton, "Diamonds"},
        {kPrefSyntaxPropertyColourLabel, kPrefSyntaxPropertyColourButton, "Properties"},
        {kPrefSyntaxMethodColourLabel, kPrefSyntaxMethodColourButton, "Methods"},
        {kPrefSyntaxClassColourLabel, kPrefSyntaxClassColourButton, "Classes"},
    };
    int i = 0;
    for (Row const& r : rows) {
      const int column = i / 7, line = i % 7;
      p.Label(r.label, 10 + column * 245, 22 + line * 20, 140, r.caption);
      p.Colour(r.button, 155 + column * 245, 22 + line * 20);
      ++i;
    }
  });
  p.Label(kPrefSyntaxColourInstructionLabel, 10, 206, 740, "Click on colour button above or text below to edit");
  p.Sample(kPrefSyntaxSampleRichEdit, 10, 226, 750, 142);
}

void WritePrintingSheet(PaneWriter& p) {
  p.Check(kPrefPrintSyntaxColourCheckBox, 10, 12, 270, "Print using syntax colouring");
  p.Check(kPrefPrintLineNumbersCheckBox, 10, 36, 270, "Print line numbers");
  p.Check(kPrefPrintWrapCheckBox, 10, 60, 270, "Wrap long lines");
  p.Check(kPrefPrintHeaderCheckBox, 10, 84, 270, "Print a header");
  p.Check(kPrefPrintFooterCheckBox, 10, 108, 270, "Print a footer");
  p.Group(kPrefMarginsGroupBox, 300, 10, 260, 170, "Margins", [&] {
    p.Radio(kPrefInchesRadioButton, 10, 22, 100, "Inches");
    p.Radio(kPrefMillimetresRadioButton, 120, 22, 120, "Millimetres");
    // Rows go top, left, right, bottom on the sheet, whereas FormCloseQuery reads left, right,
    // top, bottom; the arrays here settle only the placing.
    const PaneIDT labels[] = {kPrefMarginTopLabel, kPrefMarginLeftLabel, kPrefMarginRightLabel,
                              kPrefMarginBottomLabel};
    const PaneIDT edits[] = {kPrefMarginTopEdit, kPrefMarginLeftEdit, kPrefMarginRightEdit, kPrefMarginBottomEdit};
    const char* captions[] = {"Top:", "Left:", "Right:", "Bottom:"};
    for (int i = 0; i < 4; ++i) {
      p.Label(labels[i], 10, 54 + i * 28, 70, captions[i]);
      p.Edit(edits[i], 85, 52 + i * 28, 80);
    }
  });
}

void WriteWindowSheet(PaneWriter& p) {
  p.Group(kPrefWindowDefaultsGroupBox, 10, 10, 300, 150, "Default place and size of new windows", [&] {
    p.Button(kPrefSessionWinDefaultsButton, 20, 24, 260, "Session Window...");
    p.Button(kPrefEditWinDefaultsButton, 20, 54, 260, "Edit Window...");
    p.Button(kPrefDebugWinDefaultsButton, 20, 84, 260, "Debug Window...");
    p.Button(kPrefWatchWinDefaultsButton, 20, 114, 260, "Watch Window...");
  });
  p.Check(kPrefEditWinShrinkCheckBox, 10, 176, 400, "New edit windows shrink to fit their text");
  p.Check(kPrefWatchWinShrinkCheckBox, 10, 200, 400, "Watch windows shrink to fit their first result");
  p.Check(kPrefSaveWinPositionsCheckBox, 10, 224, 400, "Save window positions");
}

void WriteDebugSheet(PaneWriter& p) {
  p.Group(kPrefDebugErrorGroupBox, 10, 10, 400, 100, "When a function stops on an error", [&] {
    p.Radio(kPrefDebugErrorReportRadioButton, 10, 22, 370, "Report the error in the session");
    p.Radio(kPrefDebugErrorDebugRadioButton, 10, 46, 370, "Open the debug window");
    p.Radio(kPrefDebugErrorAskRadioButton, 10, 70, 370, "Ask what to do");
  });
}

void WriteLibDirSheet(PaneWriter& p) {
  p.Group(kPrefLibDirGroupBox, 10, 10, 750, 340, "Workspace library folders", [&] {
    // The ids are computed from those of row 0, so the pane list must number the ten labels
    // consecutively, and likewise the ten edits and the ten buttons. Row 9 starts at 24 + 9 × 31 =
    // 303 and ends at 323, within the group's 340.
    for (int i = 0; i < 10; ++i) {
      const std::string caption = "Library " + std::to_string(i) + ":";
      p.Label(PaneIDT(kPrefLib0Label + i), 10, 26 + i * 31, 70, caption.c_str());
      p.Edit(PaneIDT(kPrefLib0Edit + i), 85, 24 + i * 31, 560);
      p.Button(PaneIDT(kPrefLib0Button + i), 655, 24 + i * 31, 80, "Browse...");
    }
  });
}

void WriteKeyboardSheet(PaneWriter& p) {
  p.Group(kPrefKeymapGroupBox, 10, 10, 750, 140, "Keymap files", [&] {
    p.Label(kPrefStdKeymapLabel, 10, 24, 300, "Standard APL keyboard (empty: built in):");
    p.Edit(kPrefStdKeymapEdit, 10, 44, 530);
    p.Button(kPrefStdKeymapBrowseButton, 550, 44, 85, "Choose...");
    p.Button(kPrefStdKeymapCustomiseButton, 645, 44, 95, "Customise...");
    p.Label(kPrefUniKeymapLabel, 10, 78, 300, "Unified APL keyboard (empty: built in):");
    p.Edit(kPrefUniKeymapEdit, 10, 98, 530);
    p.Button(kPrefUniKeymapBrowseButton, 550, 98, 85, "Choose...");
    p.Button(kPrefUniKeymapCustomiseButton, 645, 98, 95, "Customise...");
  });
  p.Check(kPrefDozidEvaCheckBox, 10, 164, 280, "A function key opens DozidEva:");
  p.Combo(kPrefDozidEvaComboBox, 295, 162, 80);
}

void WriteMiscellaneousSheet(PaneWriter& p) {
  p.Label(kPrefWSSizeLabel, 10, 12, 110, "Workspace size:");
  p.Edit(kPrefWSSizeEdit, 125, 10, 120);
  p.Check(kPrefSafetyCheckBox, 10, 40, 400, "Ask before quitting with a workspace that is not empty");
  // This group is hidden when the form is finished, and the remote group below moves from 200 up
  // to its place at 70.
  p.Group(kPrefInterpreterGroupBox, 10, 70, 300, 120, "Interpreter", [&] {
    p.Radio(kPrefRadioLocal32, 10, 22, 270, "Local, 32-bit");
    p.Radio(kPrefRadioLocal64, 10, 44, 270, "Local, 64-bit");
    p.Radio(kPrefRadioRemote, 10, 66, 270, "Remote");
    p.Radio(kPrefRadioPromptClientServer, 10, 88, 270, "Ask: client or server");
  });
  p.Group(kPrefRemoteGroupBox, 10, 200, 300, 90, "Remote interpreter", [&] {
    p.Label(kPrefHostLabel, 10, 26, 50, "Host:");
    p.Edit(kPrefHostEdit, 65, 24, 220);
    p.Label(kPrefPortLabel, 10, 56, 50, "Port:");
    p.Edit(kPrefPortEdit, 65, 54, 80);
  });
}

// Writes one sheet as a layout of its own: a tab sheet pane as the root with the panes from
// `panes` below it, stored under `id` for the window's panel view to name.
void AddSheetLayout(ResIDT id, PaneIDT sheet, PaneIDT omitted, void (*panes)(PaneWriter&)) {
  LDataStream s;
  LLayoutWriter w(s);
  PaneWriter p(w, s, omitted);
  w.BeginObject(FourCC("TTAB"));
  // A sheet to be omitted is still written, but with id 0: the layout keeps its root, and the
  // search for the sheet's real id finds nothing. The sheet starts out hidden.
  WritePaneInfo(s, Place(sheet == omitted ? 0 : sheet, 0, 0, kSheetWidth, kSheetHeight, false));
  WriteViewInfo(s, SViewInfo{SDimension32{kSheetWidth, kSheetHeight}, {}, {1, 1}, false});
  s.WritePString(PaneName(sheet));
  w.EndObject();
  w.BeginSubPanes();
  panes(p);
  w.EndSubPanes();
  w.End();
  LResourceStore::Application().Add(FourCC("PPob"), id, s.Data());
}

// Finds a pane by id and checks its class in one step. The cast gives null both for a missing pane
// and for one of another class, so either throws with the same message, and the members it fills
// are never null afterwards.
template <class T>
T* Fetch(TForm* form, PaneIDT id) {
  auto* pane = dynamic_cast<T*>(form->FindPaneByID(id));
  if (pane == nullptr)
    throw LException(err_NilPointer, "pane " + std::to_string(id) + " of the preferences dialog is missing");
  return pane;
}

// The usual source of the currency symbol; the text comes back as UTF-8, in which a '$' byte can
// only be a dollar sign.
std::string SystemCurrencySymbol() { return QLocale::system().currencySymbol().toStdString(); }

}  // namespace

// The constructor asks through this pointer once for each form, so a replacement has to be in
// place before the form is made.
std::string (*TAPLPreferencesForm::sCurrencySymbol)() = SystemCurrencySymbol;

// Nothing happens when a layout with this id is already stored, even if `omitted` differs from the
// earlier call. A dialog with a pane left out therefore needs an id not used before.
void AddPreferencesDialogLayout(ResIDT id, PaneIDT omitted) {
  auto& store = LResourceStore::Application();
  if (store.Find(FourCC("PPob"), id) != nullptr) return;
  // Indexed together with kSheets: entry i must write the panes of the sheet in row i, or a
  // sheet's content would appear under another's id and tab.
  void (*const sheetPanes[kPreferencesSheetCount])(PaneWriter&) = {
      WriteDisplaySheet, WriteSyntaxSheet,  WritePrintingSheet, WriteWindowSheet,
      WriteDebugSheet,   WriteLibDirSheet, WriteKeyboardSheet, WriteMiscellaneousSheet};
  for (int i = 0; i < kPreferencesSheetCount; ++i)
    AddSheetLayout(SheetLayoutID(id, i), kSheets[i].pane, omitted, sheetPanes[i]);
  constexpr uint32_t kAttributes = windAttr_Modal | windAttr_CloseBox | windAttr_TitleBar | windAttr_Enabled |
                                  windAttr_Targetable | windAttr_GetSelectClick;
  AddFormResources(id, MakeRect(100, 60, 100 + kWidth, 60 + kHeight), "Preferences", kAttributes,
                   [&](LLayoutWriter& w, LStream& s) {
    PaneWriter p(w, s, omitted);
    // Without the page control its panel view goes too, as it is nested in it, so no sheet is
    // reachable from the window although the eight sheet layouts have already been added.
    if (omitted != kPrefPageControl) {
      w.BeginObject(FourCC("TPAG"));
      WritePaneInfo(s, Place(kPrefPageControl, kPagesLeft, kPagesTop, kPagesWidth, kPagesHeight));
      WriteViewInfo(s, SViewInfo{SDimension32{kPagesWidth, kPagesHeight}, {}, {1, 1}, false});
      s.WriteInt32(MessageT(TPageControl::kTabsMessage));
      s.WriteInt32(1);
      s.WriteInt16(LTabsControl::kSmallTabs);
      s.WriteInt16(0);
      s.WriteInt16(int16_t(kPreferencesSheetCount));
      // The titles follow their count, one for each row of kSheets, in tab order.
      for (SheetRow const& row : kSheets) s.WritePString(row.title);
      s.WritePString(PaneName(kPrefPageControl));
      w.EndObject();
      w.BeginSubPanes();
      w.BeginObject(CMultiPanelView::class_ID);
      WritePaneInfo(s, Place(kPanelViewPane, kSheetLeft, kSheetTop, kSheetWidth, kSheetHeight));
      WriteViewInfo(s, SViewInfo{SDimension32{kSheetWidth, kSheetHeight}, {}, {1, 1}, false});
      s.WriteInt32(0);  // the page control gives it its message
      s.WriteUInt16(uint16_t(kPreferencesSheetCount));
      // Names the sheet layouts in the same order as the titles above, so that panel i belongs to
      // tab i.
      for (int i = 0; i < kPreferencesSheetCount; ++i) s.WriteInt16(SheetLayoutID(id, i));
      w.EndObject();
      w.EndSubPanes();
    }
    // The row of buttons starts at 470 - 16 - 20 = 434, 12 below the page control, and keeps 16
    // free beneath it. OK likewise ends 16 from the right edge, at 784.
    const int bottom = kHeight - 16 - 20;
    p.Button(kPrefFactoryDefaultsButton, 16, bottom, 130, "Factory Defaults");
    p.Label(kPrefStaticPane, 160, bottom + 2, 240, "");
    p.Button(kPrefCancelBtn, kWidth - 16 - 170, bottom, 80, "Cancel");
    p.Button(kPrefOKBtn, kWidth - 16 - 80, bottom, 80, "OK");
  });
}

// The comma expression adds the standard layouts before TForm is constructed from them; in the
// body it would be too late. It adds only the default id, so a caller that passes another
// `resourceId` must have added that layout beforehand. A pane that cannot be fetched makes the
// constructor throw.
TAPLPreferencesForm::TAPLPreferencesForm(TComponent* owner, ResIDT resourceId)
    : TForm((AddPreferencesDialogLayout(), owner), resourceId) {
  FinishBorlandForm();
  // The restore-session switch is kept in the record but not offered.
  RestoreSessionOnStartCheckBox->Visible = false;
  // Chosen after FinishBorlandForm, which fetches both members used here.
  PageControl->ActivePage = DisplaySheet;
  if (sCurrencySymbol) {
    const std::string currency = sCurrencySymbol();
    // Only the first character counts: "$" brings the American captions, while "US$" or an empty
    // symbol leaves the British ones.
    if (!currency.empty() && currency[0] == '$') UseAmericanCaptions();
  }
}

TAPLPreferencesForm::~TAPLPreferencesForm() = default;

// Turns the loaded panes into a working form: members first, then owners, then events and the
// sheets' own binding. It runs once, from the constructor.
void TAPLPreferencesForm::FinishBorlandForm() {
  OnCloseQuery = TCloseQueryEvent(this, &TAPLPreferencesForm::FormCloseQuery);
// One assignment for each entry of the pane list. The search covers panes on all eight sheets, not
// just the one on show, so every sheet must have been created from its layout by now.
#define KOVA_PREF_PANE(field, id, type) field = Fetch<type>(this, id);
#include "ide/tools/preferences_panes.def"
  // Every control is the dialog's, but the sheets, which are their page control's.
#define KOVA_PREF_PANE(field, id, type) static_cast<TComponent*>(field)->Owner = this;
#include "ide/tools/preferences_panes.def"
  TTabSheet* sheets[kPreferencesSheetCount];
  for (int i = 0; i < kPreferencesSheetCount; ++i) {
    sheets[i] = Fetch<TTabSheet>(this, kSheets[i].pane);
    // Replaces the owner set for all members just above, so this loop has to come after that pass.
    sheets[i]->Owner = PageControl;
    sheets[i]->Caption = AnsiString(kSheets[i].title);
  }

  OKBtn->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::OKBtnClick);
  CancelBtn->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::CancelBtnClick);
  FactoryDefaultsButton->OnClick = TNotifyEvent(this, &TAPLPreferencesForm::FactoryDefaultsButtonClick);
  // From here on each member points to its pane, which the sheets' binding functions can count on.
  BindWindowDebugSheets();
  BindDisplaySheet();
  BindSyntaxColouringSheet();
  BindPrintingSheet();
  // The Library directories, Keyboard and Miscellaneous sheets.
  BindLibKeyboardSheets();
  BindMiscellaneousSheet();

  // Adds "F1" to "F20" in order; the longest takes four bytes with its terminator, so the buffer
  // of eight is ample.
  for (int key = 1; key <= kDozidEvaKeys; ++key) {
    char item[8];
    std::snprintf(item, sizeof item, "F%d", key);
    DozidEvaComboBox->Items.Add(AnsiString(item));
  }
  DozidEvaComboBox->ItemIndex = 0;
  PageControl->OnChange = TNotifyEvent(this, &TAPLPreferencesForm::PageChanged);
  // The interpreter kind is not offered: the remote settings move up in its place.
  InterpreterGroupBox->Visible = false;
  RemoteGroupBox->Top = int32_t(InterpreterGroupBox->Top);
  SetDefaultButton(OKBtn);
  SetCancelButton(CancelBtn);
  // The radio groups are their group boxes: print width, error action, margin units and
  // interpreter kind.
}

// Has to run after FinishBorlandForm, which gives the tabs their titles from kSheets and would
// otherwise put "Syntax colouring" back.
void TAPLPreferencesForm::UseAmericanCaptions() {
  const AnsiString instruction("Click on color button above or text below to edit");
  SyntaxSheet->Caption = AnsiString("Syntax coloring");
  SessionColoursGroupBox->Caption = AnsiString("Text colors");
  UseSyntaxColouringCheckBox->Caption = AnsiString("Use syntax coloring");
  PrintSyntaxColourCheckBox->Caption = AnsiString("Print using syntax coloring");
  MillimetresRadioButton->Caption = AnsiString("Millimeters");
  StdKeymapCustomiseButton->Caption = AnsiString("Customize...");
  UniKeymapCustomiseButton->Caption = AnsiString("Customize...");
  SessionColourInstructionLabel->Caption = instruction;
  SyntaxColourInstructionLabel->Caption = instruction;
}

// Replaces the whole working copy, dropping edits of an earlier run, and only then refreshes the
// sheets, so that they show the new record.
void TAPLPreferencesForm::SetPrefs(kova::kova_settings const& prefs) {
  mPrefs = prefs;
  // Cleared with each new record, so that KeymapCustomised answers for the current use of the
  // dialog only.
  mKeymapCustomised = false;
  RefreshDisplaySheet();
  RefreshSyntaxColouringSheet();
  RefreshPrintingSheet();
  RefreshDebugSheet();
  RefreshWindowSheet();
  // The Library directories, Keyboard and Miscellaneous sheets, in that order.
  RefreshLibDirSheet();
  RefreshKeyboardSheet();
  RefreshMiscellaneousSheet();
}

// Returns the working copy as it stands and reads no field. What was typed gets there through the
// readers, which FormCloseQuery runs for OK, so the result of ShowModal should be looked at first:
// 1 is OK, 2 is Cancel.
void TAPLPreferencesForm::GetPrefs(kova::kova_settings& prefs) { prefs = mPrefs; }

// Only asks for the end of the dialog; FormCloseQuery still has the last word and can keep it
// open.
void TAPLPreferencesForm::OKBtnClick(TObject*) { ModalResult = 1; }

void TAPLPreferencesForm::CancelBtnClick(TObject*) { ModalResult = 2; }

// Anything but OK leaves `canClose` as the caller set it and checks no field, so a bad number does
// not hold up Cancel. With OK, the chain of && stops at the first reader that returns false, and
// the fields after it are not checked until the next attempt.
void TAPLPreferencesForm::FormCloseQuery(TObject*, bool& canClose) {
  if (ModalResult != 1) return;
  // The validated fields are read in this order, stopping at the first that fails: the
  // print width, the session length, the left, right, top and bottom margins, the
  // workspace size, the host and the port.
  const bool valid = ReadPrintWidthEdit() && ReadMaxSessionLengthEdit() && ReadMarginLeftEdit() &&
                     ReadMarginRightEdit() && ReadMarginTopEdit() && ReadMarginBottomEdit() && ReadWSSizeEdit() &&
                     ReadHostEdit() && ReadPortEdit();
  // Whatever they gave, the ten library folders and the two keymap files are read.
  for (TEdit* edit : {Lib0Edit, Lib1Edit, Lib2Edit, Lib3Edit, Lib4Edit, Lib5Edit, Lib6Edit, Lib7Edit, Lib8Edit,
                      Lib9Edit})
    ReadLibNEdit(edit);
  ReadStdKeymapEdit();
  ReadUniKeymapEdit();
  // Set only now, so that the folders and keymap files are read even when a number was refused and
  // the dialog stays open.
  canClose = valid;
}

// The button keeps no record of the sheet it applies to; the click asks ActiveSheet afresh.
void TAPLPreferencesForm::PageChanged(TObject*) { FactoryDefaultsButton->Refresh(); }

// Compares pane ids rather than pointers and returns the row in kSheets, which is also the value
// of the PreferencesSheet enumerator. No active page, or one that is not in the table, gives -1.
int TAPLPreferencesForm::ActiveSheet() {
  TTabSheet* page = PageControl->ActivePage;
  for (int i = 0; i < kPreferencesSheetCount; ++i)
    if (page != nullptr && page->GetPaneID() == kSheets[i].pane) return i;
  return -1;
}

void TAPLPreferencesForm::FactoryDefaultsButtonClick(TObject*) {
  // The cast is defined for -1 too, since the enumeration is based on int; that value matches no
  // case and ends in the default branch, so nothing is reset.
  switch (PreferencesSheet(ActiveSheet())) {
    case PreferencesSheet::Display:
      DefaultDisplaySheet();
      break;
    case PreferencesSheet::SyntaxColouring:
      DefaultSyntaxColouringSheet();
      break;
    case PreferencesSheet::Printing:
      DefaultPrintingSheet();
      break;
    case PreferencesSheet::Window:
      DefaultWindowSheet();
      break;
    case PreferencesSheet::Debug:
      DefaultDebugSheet();
      break;
    case PreferencesSheet::LibraryDirectories:
      DefaultLibDirSheet();
      break;
    case PreferencesSheet::Keyboard:
      DefaultKeyboardSheet();
      break;
    case PreferencesSheet::Miscellaneous:
      DefaultMiscellaneousSheet();
      break;
    default:
      break;  // the other sheets keep their values until their defaults are bound
  }
}

// `value` is written only when the text is accepted, so callers load it with the present setting
// first: a disabled field holding "abc" returns true and that setting survives. With bounds 40 and
// 390, " 80" stores 80, while "80 ", "+80", "39" and an empty field are refused.
bool TAPLPreferencesForm::ReadInteger(unsigned long* value, TEdit* edit, bool checkMin, unsigned long min,
                                      bool checkMax, unsigned long max) {
  const std::string text = edit->Text.c_str();
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  // Marks where the digits start, after any leading blanks. If `at` has not moved past it when the
  // loop ends, there was no digit at all.
  const size_t first = at;
  unsigned long number = 0;
  // Once cleared it stays cleared. With a 64-bit unsigned long, 4294967296 is one too many and
  // clears it, and further digits cannot make the number acceptable again, even if it wraps round.
  bool fits = true;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
    number = number * 10 + unsigned(text[at] - '0');
    if (number > std::numeric_limits<uint32_t>::max()) fits = false;
  }
  // Digits alone: a sign, a blank or anything else after them makes it no number.
  const bool valid = at > first && at == text.size() && fits && !(checkMin && number < min) &&
                     !(checkMax && number > max);
  if (valid) *value = number;
  // A disabled field is never reported, so leftover text in one cannot keep the dialog open.
  if (valid || !edit->Enabled) return true;

  edit->Visible = true;
  // The field lies on a sheet, a commander of its own: while the dialog is the active
  // window the focus goes to the field whatever had it before.
  if (IsOnDuty()) {
    TComponent::SetActiveControl(edit);
    LCommander::SwitchTarget(edit);
  } else {
    edit->SetFocus();
  }
  // With the whole text selected, the next key typed replaces the refused entry.
  edit->SelectAll();
  char message[96];
  // The text names just the bounds that were asked for. Both are printed as 32-bit numbers; the
  // longest message, with two bounds of ten digits, has 55 characters and fits the buffer.
  if (checkMin && checkMax)
    std::snprintf(message, sizeof message, "Please enter a number between %u and %u", unsigned(min), unsigned(max));
  else if (checkMin)
    std::snprintf(message, sizeof message, "Please enter a number >= %u", unsigned(min));
  else if (checkMax)
    std::snprintf(message, sizeof message, "Please enter a number <= %u", unsigned(max));
  else
    std::snprintf(message, sizeof message, "Please enter a number");
  // The field is focused and selected before the box appears. The false that follows ends the
  // chain in FormCloseQuery, so one attempt to close shows at most one such box from here.
  TApplication::MessageBox(message, "KOVA Error", kErrorBoxStyle);
  return false;
}

// Must run before the shell first asks for the dialog. Each call of the maker builds a new form
// and passes its ownership to the caller.
void RegisterPreferencesDialog() {
  TAPLPreferencesDialog::Maker() = [](TComponent* owner) -> std::unique_ptr<TAPLPreferencesDialog> {
    // Covers the exception Fetch throws for a missing pane; exceptions of other types pass through
    // to the caller.
    try {
      return std::make_unique<TAPLPreferencesForm>(owner);
    } catch (LException const&) {
      return nullptr;  // a damaged resource: the shell reports that the dialog cannot be shown
    }
  };
}
