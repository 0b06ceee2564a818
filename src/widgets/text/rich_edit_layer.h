// VRichEdit: the text view the development windows and the window objects create (pane
// class 'VRIC'). Over the rich-edit control it adds access by line and by word, points
// and character positions, scrolling by lines, a word finder that follows APL names, the
// session window's keys, Unicode copy and paste ('utxt'), text files plain or with their
// styles, and telling the line-number gutter when the number of lines changes.
//
// Text files hold the characters exactly as stored (display encoding, CR line ends), are
// typed 'TEXT' with creator 'ttxt' (SetFileCreatorAndType), and keep the styles of a styled
// save as resource 'styl' 128 in a resource file beside them (StylesSidecarPath).
#pragma once

#include <cstdint>
#include <string>

#include "widgets/controls/graphics_types.h"
#include "widgets/text/rich_edit.h"

// What the windows that hold a rich-edit view offer it; the session window, the function
// editor's gutter and the shell text windows implement these.
class VSessionWindowLink {
 public:
  virtual ~VSessionWindowLink() = default;
  // One step through the ring of recalled input lines: older (true) or newer.
  virtual void RecallLastLine(bool older) = 0;
};

class VLineNumberLink {
 public:
  virtual ~VLineNumberLink() = default;
  // The gutter as a view: the super-view of the text view it numbers.
  virtual LView* GutterView() = 0;
  virtual bool SetRedraw(bool on) = 0;
};

// The development windows whose text copies also go out as Unicode.
class VShellTextWindow {
 public:
  virtual ~VShellTextWindow() = default;
};

// Word breaks of APL text: true at every position outside [0, length); else by the
// internal code of the character (the display byte through fontin). Digits, letters
// and the codes 64, 70 and 76 make words (a letter just before code 76 is a break); code
// 62 only inside the text, before a letter and after neither a letter nor a digit.
bool IsWordBreak(char* text, int position, int length);

// Set by APL code: Right at the end of a session line adds a blank.
extern bool gRightArrowExtendsSession;

// What SaveTextToFile writes.
using TextType = int32_t;
constexpr TextType ttPlain = 0;
constexpr TextType ttStyled = 2;

// The command the development windows answer with context help.
constexpr CommandT cmd_ContextHelp = 13202;

// The resource file beside a text file that keeps the styles of a styled save.
std::string StylesSidecarPath(const std::string& path);

class VRichEdit : public TRichEdit {
 public:
  static constexpr ClassIDT class_ID = FourCC("VRIC");

  explicit VRichEdit(TComponent* owner);
  explicit VRichEdit(LStream* stream);
  ~VRichEdit() override;

  VSessionWindowLink* mSessionWindow = nullptr;
  VLineNumberLink* mLineNumberView = nullptr;
  int32_t mReportedLineCount = 0;

  // Unicode clipboard.
  virtual void CopyUnicodeToClipBoard(unsigned char reset);
  virtual void PasteUnicodeTextFromClipboard(int* start, int* count);
  virtual bool PasteUnicodeFromClipboardPossible();

  // Paste prefers 'utxt' to the engine's 'TEXT'.
  void PasteTextFromClipboard(int* start, int* count) override;
  bool PasteFromClipboardPossible() override;

  bool HandleKeyPress(const EventRecord& event) override;
  void FindWord(int pos, int* start, int* end) override;
  void ContentsChanged() override;
  bool SetRedraw(bool on) override;

  // Lines and positions.
  int GetLineCount();
  int GetLineCountWithCR();
  int GetFirstVisibleLine();
  int GetLastVisibleLine();
  int GetLine(int line, char* buffer, int size);
  int GetTextRange(int start, int size, char* buffer);
  char* GetTextCopy();  // new[]; throws 'nilP' when it cannot be had
  int GetTextWidth(char* s);
  // The character at a local point; -1 above the first line or below the last.
  int CharFromPoint(int x, int y);
  TPoint PointFromChar(int pos);
  void GetWordAt(int pos, char* buffer, int size);

  // Editing helpers.
  void InsertAt(int pos, char* s);
  void AddLine(char* s);
  void AppendLine(char* s);
  void DeleteLine(int line);
  void SetFontSize(int size);
  void SetNewColour(unsigned long colour);
  void SetHorizScrollbar(void*) {}
  void ScrollBy(int lines);

  // Files. Errors are reported in a message box; the text keeps what was read.
  void SaveTextToFile(AnsiString name, TextType type);
  void InsertTextFromFile(AnsiString name);
  void LoadFromFile(AnsiString name);

 private:
  // The view lies in a shell text window.
  bool InShellTextWindow() const;
};

// Registers 'VRIC'.
void RegisterRichEditClasses();
