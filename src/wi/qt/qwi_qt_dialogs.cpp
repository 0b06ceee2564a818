// The timers, message boxes, standard dialogs and printer of the window
// objects on the widget framework: `TTimer`, `TApplication::MessageBox`,
// `TColorDialog`, `TOpenDialog`, `TSaveDialog`, the folder chooser of the
// standard dialogs, and the one `TPrinter` with its dialogs and lock.
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "host/host_files.h"
#include "platform/page_format.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/application.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/file_dialogs.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/printer_lock.h"
#include "widgets/controls/timer.h"
#include "wi/controls/qwi_dialogs.h"
#include "wi/draw/qwi_draw.h"
#include "wi/qt/qwi_qt_backend.h"

// A timer of this backend: the framework's.
struct kova::qwi_timer {
  // Owned by this struct: make_timer allocates it and destroy_timer deletes it before the struct
  // itself.
  TTimer* timer = nullptr;
};

namespace kova {

namespace {

// The length is passed explicitly, so a zero byte inside the text does not cut it short; plain
// does the same in the other direction.
AnsiString ansi(const std::string& s) { return AnsiString(s.data(), int(s.size())); }
std::string plain(const AnsiString& s) { return std::string(s.c_str(), size_t(s.Length())); }

// Holds two pieces of state across calls: whether the printer lock was taken here, and a drawing
// interpreter per printer object. Everything else lives in the framework's objects or in the
// caller's arguments.
class qt_dialogs final : public qwi_dialog_backend {
 public:
  // --- Timers ------------------------------------------------------------------------------
  qwi_timer* make_timer(QwiTimer* owner) override {
    auto* t = new qwi_timer;
    t->timer = new TTimer(nullptr);
    // The handler keeps a bare pointer to the owner, so destroy_timer has to run before the owner
    // goes away.
    t->timer->OnTimer = [owner](TObject*) { owner->OnTimerHandler(); };
    return t;
  }
  void destroy_timer(qwi_timer* t) override {
    if (!t) return;
    // The handler is dropped first, so nothing that happens during deletion can call back into the
    // owner.
    t->timer->OnTimer.Clear();
    delete t->timer;
    delete t;
  }
  void set_timer_enabled(qwi_timer* t, bool enabled) override { t->timer->Enabled = enabled; }
  bool timer_enabled(qwi_timer* t) override { return t->timer->Enabled; }
  void set_timer_interval(qwi_timer* t, uint32_t milliseconds) override { t->timer->Interval = milliseconds; }

  // --- Dialogs -----------------------------------------------------------------------------
  int32_t message_box(const std::string& text, const std::string& caption, int32_t flags) override {
    // Both strings pass as C strings, so the text shown ends at the first zero byte.
    return TApplication::MessageBox(text.c_str(), caption.c_str(), flags);
  }

  bool choose_colour(int32_t* colour) override {
    TColorDialog dialog;
    // The caller's colour preselects the dialog's and is overwritten only when the user confirms.
    dialog.Color = TColor(*colour);
    if (!dialog.Execute()) return false;
    *colour = int32_t(dialog.Color);
    return true;
  }

  bool run_file_dialog(qwi_file_dialog& d) override {
    // The save branch takes a default extension and its options through Flags; it uses neither
    // initial_dir nor the chosen list, which belong to the open branch.
    if (d.save) {
      TSaveDialog dialog;
      dialog.Title = ansi(d.title);
      dialog.FileName = ansi(d.file_name);
      dialog.DefaultExt = ansi(d.default_ext);
      dialog.Filter = ansi(d.filter);
      dialog.FilterIndex = d.filter_index;
      dialog.Flags = d.options;
      const bool chosen = dialog.Execute();
      // Name and filter index are written back even after a cancel, so callers must go by the
      // return value.
      d.file_name = plain(dialog.FileName);
      d.filter_index = dialog.FilterIndex;
      return chosen;
    }
    TOpenDialog dialog;
    dialog.Title = ansi(d.title);
    dialog.InitialDir = ansi(d.initial_dir);
    dialog.FileName = ansi(d.file_name);
    dialog.Filter = ansi(d.filter);
    dialog.FilterIndex = d.filter_index;
    dialog.Options = d.options;
    const bool chosen = dialog.Execute();
    d.file_name = plain(dialog.FileName);
    d.filter_index = dialog.FilterIndex;
    // Cleared first so that names from an earlier run don't mix with this one's; a name the dialog
    // cannot deliver is skipped, so the list may be shorter than CountFiles.
    d.chosen.clear();
    for (int n = 0; n < dialog.CountFiles(); ++n) {
      AnsiString name;
      if (dialog.GetNthFileName(n, name)) d.chosen.push_back(plain(name));
    }
    return chosen;
  }

  bool choose_folder(const std::string& title, const std::string& start, std::string* chosen) override {
    SStdDialog d;
    d.kind = EStdDialog::Folder;
    d.title = title;
    // An empty start leaves the dialog's folder at its default.
    if (!start.empty()) d.folder = host_process_filename(start.c_str(), 0);
    const SStdDialogReply reply = RunStdDialog(d);
    // A nonzero result or an empty reply counts as no choice, and the caller's string stays
    // untouched.
    if (reply.result != 0 || reply.files.empty()) return false;
    AnsiString path;
    if (!TOpenDialog::SetFileName(reply.files.front(), path)) return false;
    *chosen = plain(path);
    return true;
  }

  // --- The printer -------------------------------------------------------------------------
  // The window objects free only the lock they took: a desktop print or a session hard
  // copy that holds it keeps it when a task's line ends.
  bool lock_printer() override {
    // The leading colons reach the global function; without them this method would call itself.
    // Zero means the lock was not obtained, and the flag is then left alone.
    if (::lock_printer() == 0) return false;
    mHoldsPrinter = true;
    return true;
  }
  void unlock_printer() override {
    if (!mHoldsPrinter) return;
    mHoldsPrinter = false;
    ::unlock_printer();
  }
  // Reports only a lock taken through this class, not one held by another part of the process.
  bool printer_busy() override { return mHoldsPrinter; }
  void begin_doc() override { Printer()->BeginDoc(); }
  void end_doc() override { Printer()->EndDoc(); }
  void abort_doc() override { Printer()->Abort(); }
  void new_page() override { Printer()->NewPage(); }
  void set_page_origin() override {
    Rect page, paper;
    const LPrintSpec& spec = Printer()->GetPrintSpec();
    GetPrintPageRect(spec, page);
    GetPrintPaperRect(spec, paper);
    // The origin is the paper's corner measured from the page's corner. With page.left at 0 and
    // paper.left at -18, x becomes -18.
    Printer()->SetPageOrigin(paper.left - page.left, paper.top - page.top);
  }
  int32_t page_height() override { return Printer()->GetProperty_PageHeight(); }
  int32_t page_width() override { return Printer()->GetProperty_PageWidth(); }
  int32_t paper_height() override {
    Rect paper;
    GetPrintPaperRect(Printer()->GetPrintSpec(), paper);
    return paper.Height();
  }
  int32_t page_number() override { return Printer()->PageNumber; }
  intptr_t printer_port() override { return reinterpret_cast<intptr_t>(Printer()->GetMacPort()); }
  std::string job_title() override { return plain(Printer()->Title); }
  void set_job_title(const std::string& display) override { Printer()->Title = ansi(display); }
  int32_t orientation() override { return Printer()->GetProperty_Orientation(); }
  void set_orientation(int32_t landscape) override {
    // Any nonzero value selects landscape.
    Printer()->SetProperty_Orientation(landscape ? poLandscape : poPortrait);
  }
  void set_font_colour(int32_t colour) override {
    if (TFont* f = Printer()->Canvas->Font) f->Color = TColor(colour);
  }
  int32_t font_height() override {
    TFont* f = Printer()->Canvas->Font;
    return f ? int32_t(f->Height) : 0;
  }
  void printer_font(std::string* name, int32_t* points, int32_t* style) override {
    TFont* f = Printer()->Canvas->Font;
    // Without a font the three outputs keep the caller's values.
    if (!f) return;
    *name = plain(f->GetProperty_FontName());
    *points = f->GetProperty_FontSize();
    *style = f->GetProperty_FontStyle();
  }
  void set_printer_font(const std::string& name, int32_t points, int32_t height, int32_t style) override {
    TFont* f = Printer()->Canvas->Font;
    if (!f) return;
    if (!name.empty()) f->Name = ansi(name);
    // Points win over height: 12 points with height 40 sets Size 12, while 0 points with height 40
    // sets Height 40. If neither is positive, the size stays.
    if (points > 0) f->Size = points;
    else if (height > 0) f->Height = height;
    // Zero is a real style and is applied; only a negative value keeps the current one.
    if (style >= 0) f->Style = style;
  }
  void set_port() override { Printer()->SetPort(); }
  void unset_port() override { Printer()->UnsetPort(); }
  int32_t text_out(int32_t x, int32_t y, const std::string& display) override {
    TCanvas* c = Printer()->Canvas;
    c->TextOut(x, y, ansi(display));
    // Returns the x position just after the text, so output can continue there: x 100 and a width
    // of 45 give 145.
    return x + c->TextWidth(ansi(display));
  }
  int32_t text_width(const std::string& display) override { return Printer()->Canvas->TextWidth(ansi(display)); }
  std::vector<uint8_t> page_format() override { return Printer()->GetFlatPageFormat(); }
  std::vector<uint8_t> print_settings() override { return Printer()->GetFlatPrintSettings(); }
  // The framework returns zero for success, which becomes true here.
  bool set_page_format(const std::vector<uint8_t>& bytes) override { return Printer()->SetFlatPageFormat(bytes) == 0; }
  bool set_print_settings(const std::vector<uint8_t>& bytes) override {
    return Printer()->SetFlatPrintSettings(bytes) == 0;
  }
  bool run_job_dialog(int32_t* copies) override {
    LPrintSpec& spec = Printer()->GetPrintSpec();
    std::string name;
    int had = 1;
    // Read first to get the current job name, so that writing the caller's copy count back does
    // not change the name; the count read into had is not used.
    spec.GetPrintSettings(name, had);
    spec.SetPrintSettings(name, *copies);
    TPrintDialog dialog;
    if (!dialog.Execute()) return false;
    // Starts from the caller's count, which is replaced only if the settings can be read after the
    // dialog.
    int now = *copies;
    if (spec.GetPrintSettings(name, now)) *copies = now;
    return true;
  }
  bool run_setup_dialog() override {
    TPrinterSetupDialog dialog;
    return dialog.Execute();
  }

  int printer_draw(QwiObj* printer, const uint8_t* command) override {
    // Looking up a new printer inserts an empty slot, filled below on its first draw. Later
    // commands reuse that interpreter, so its state carries over between them.
    std::unique_ptr<QwiDraw>& draw = mPrinterDrawing[printer];
    try {
      if (!draw) draw = std::make_unique<QwiDraw>(printer, Printer()->Canvas, nullptr);
      return draw->Draw(command);
    } catch (...) {
      // Removes the slot if construction failed, so no empty entry stays behind. If Draw itself
      // threw, the interpreter is kept. The reference is dead after the erase and must not be
      // used.
      if (!draw) mPrinterDrawing.erase(printer);
      return draw::domain;
    }
  }
  // The map is keyed by address, so the entry must go with its object; otherwise a new object at
  // the same address would inherit the old interpreter.
  void printer_gone(QwiObj* printer) override { mPrinterDrawing.erase(printer); }

 private:
  // The Printer objects' drawing interpreters, on the printer's canvas.
  std::map<QwiObj*, std::unique_ptr<QwiDraw>> mPrinterDrawing;
  bool mHoldsPrinter = false;  // the lock is the window objects'
};

}  // namespace

void install_qt_dialogs() {
  // Built on the first call and kept until process exit, so the registered pointer stays valid;
  // calling again registers the same object.
  static qt_dialogs backend;
  set_dialog_backend(&backend);
}

}  // namespace kova
