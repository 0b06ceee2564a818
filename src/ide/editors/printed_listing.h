// Printed listings: the text of any text window, an editor's text with its syntax
// colours and line numbers, a class, and the listing of the whole workspace.
//
// Everything prints through one hidden formatting window, the printer TAPLPrinter: an
// editor that is never shown, whose text view receives the text to print, is coloured
// and numbered like an editor, and is then placed into the printout 'PPob' 1012 under an
// optional header line (pane 101) and above a page-number footer (pane 102, a CFooter).
// Each print takes the printer lock first, so that only one job runs at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ide/editors/function_edit_window.h"
#include "platform/printing.h"
#include "widgets/controls/labels.h"

class TAPLSessionWin;
class TFont;

using TPrintHeaderStyle = int32_t;
enum : TPrintHeaderStyle {
  phNone = 0,
  phWindowTitle = 1,  // the printed window's title
  phWorkspace = 2,    // "Workspace Listing: " and the workspace name
};

using TPrintFooterStyle = int32_t;
enum : TPrintFooterStyle {
  pfNone = 0,
  pfPageNumber = 1,  // "Page %d"
};

// The printer's window resource and the panes of the printout.
constexpr ResIDT kPrinterWindowID = 1013;
constexpr PaneIDT kPrintTextPaneID = 100;
constexpr PaneIDT kPrintHeaderPaneID = 101;
constexpr PaneIDT kPrintFooterPaneID = 102;

// The page-number footer of a printout: before each page it reads "Page %d" with the
// page's number and fits itself to that text.
class CFooter : public TLabel, public LPanelPrinter {
 public:
  static constexpr ClassIDT class_ID = FourCC("FOOT");
  explicit CFooter(LStream* stream);
  void PrintPanelSelf(const PanelSpec& panel) override;
};

class TAPLPrinter : public TAPLEditWin {
 public:
  // The one printer, made on first use (null, after the report, when it cannot be made:
  // the next call tries again).
  static TAPLPrinter* getInstance(TAPLShellWindow* window);
  // Nothing: the printer lives until the program ends.
  static void freeInstance(TAPLPrinter* printer);

  TAPLPrinter(TComponent* owner, short resourceId);
  ~TAPLPrinter() override;

  // The print commands. Each takes the printer lock for its whole run (a busy printer:
  // "Cannot open printer - it is already in use", nothing printed).
  static void PrintWindow(TAPLShellText* window);
  static void PrintEditWindow(TAPLEditWin* editor);
  static void PrintClass(char* name, TAPLSessionWin* session);
  static void PrintWorkspace(TAPLSessionWin* session);
  // The page set-up dialog; a confirmed choice is written to the settings file.
  static void DoPageSetup();

  // Formats and prints; the margins are in thousandths of an inch.
  void DoPrint(bool workspace, char* className, TAPLShellText* window, TFont* font, TPrintHeaderStyle header,
               TPrintFooterStyle footer, bool lineNumbers, bool syntaxColour, bool wrap, int left, int right, int top,
               int bottom);
  // Fills the printer's text view: the class, the window's text or the workspace.
  void FormatText(bool workspace, char* className, TAPLShellText* window, bool lineNumbers, bool syntaxColour);
  // Appends the listing of one function, operator or class (display-encoded name).
  void AppendFunctionListing(char* name, bool syntaxColour, bool lineNumbers, bool isClass);

  LPrintout* mPrintout = nullptr;

  // Where the last job laid its panes out on the paper (points, paper at 0, 0): the text
  // frame, the header and the footer (empty when hidden); the line height and the tab stop.
  struct print_layout {
    Rect text{}, header{}, footer{};
    int lineHeight = 0;
    int tabStop = 0;
  };
  print_layout mLastLayout;

 private:
  // A class (`name`) or the whole workspace, from the session, one job at a time.
  static void PrintFromSession(bool workspace, char* name, TAPLSessionWin* session);
  // Appends lines of display text (CR-separated, no final CR) in the view's font.
  void AppendLines(const std::string& text);
  // Parses the header and labels of a definition's lines and colours each line, line i
  // starting at character starts[i] of the view.
  void ColourDefinition(const std::vector<std::string>& lines, const std::vector<int>& starts);
};

// The settings' margin (hundredths of a millimetre) in thousandths of an inch, rounded.
int PrintMarginFromSetting(int32_t hundredthsOfMm);

// The printout of the listings, resource 'PPob' 1012: header label, text place-holder,
// footer. RegisterPrintedListings adds it, registers 'FOOT' and gives the text windows,
// the session and the editors their print commands.
std::vector<uint8_t> PrintedListingLayout();
void RegisterPrintedListings();
