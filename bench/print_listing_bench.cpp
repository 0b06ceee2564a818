// Printing an editor's 10 000-line function with its colours and line numbers to a PDF
// file through kova-ide's printed listings (formatting, the printout, page images, the
// PDF), beside QTextDocument::print of the same numbered text in the same font and size
// to a PDF file, in the same run.
#include <benchmark/benchmark.h>

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTextDocument>
#include <cstdio>
#include <string>
#include <vector>

#include "host/charset.h"
#include "host/settings.h"
#include "ide/editors/function_edit_window.h"
#include "ide/editors/printed_listing.h"
#include "ide/shell/app.h"
#include "ide_session.h"
#include "platform/printing.h"
#include "platform/standard_dialogs.h"
#include "task/apl_task.h"

namespace {

// Compares printing a long function from its editor window with printing equal text through a Qt
// document, each to its own PDF file. main registers the editor and the listings, then starts an
// IDE session whose callback stores the function as BIG in the first task; gApp gives the
// benchmarks access to that session. FunctionLines supplies the text for both sides, so the two
// print the same lines.
DEVID* gApp = nullptr;
constexpr int kLines = 10000;
constexpr int kFontSize = 10;
const char* const kPdf = "/tmp/kova_print_listing_bench.pdf";
const char* const kPlainPdf = "/tmp/kova_print_listing_bench_plain.pdf";

// The function's lines in UTF-8: the header, then a mix of the syntax classes.
std::vector<std::string> FunctionLines() {
  static const char* const body[] = {
      "X←A+B×3.5E¯2 ⍝ a note", "S←'some text',⍕X", ":If X>0", "  Y←GLOBAL⌈X-1", ":EndIf", "L1: →(Y<10)/L1",
  };
  std::vector<std::string> lines{"Z←A BIG B;X;Y;S"};
  for (int i = 1; i < kLines; ++i) lines.emplace_back(body[i % 6]);
  return lines;
}

std::string DisplayText(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The carriage return goes between lines only, so no empty line follows the last one.
    if (i) out += '\r';
    // Each line goes from UTF-8 to the internal character set, then byte by byte through fontout
    // to the codes of the display text.
    for (uint8_t c : kova::utf8_to_internal(lines[i]).text) out += char(kova::fontout(c));
  }
  return out;
}

TAPLEditWin* OpenBig() {
  auto* w = new TAPLEditWin(nullptr);
  char name[] = "BIG";
  if (w->OpenEditWindow(name, 0, gApp->FirstShell()) != 0) {
    // A window that failed to open is deleted here; one that opened is left for the caller to
    // close.
    delete w;
    return nullptr;
  }
  w->Contents->Font->Size = kFontSize;
  return w;
}

void BM_PrintEditor10000Lines(benchmark::State& state) {
  TAPLEditWin* w = OpenBig();
  if (!w) {
    state.SkipWithError("no window");
    return;
  }
  kova::kova_settings& s = kova::settings();
  s.print_header = s.print_footer = s.print_line_numbers = s.print_syntax_color = s.print_wrap_lines = true;
  // Answers each standard dialog with result 0, so that printing goes on with nobody at the
  // screen.
  SetStdDialogScript([](SStdDialog&) {
    SStdDialogReply r;
    r.result = 0;
    return r;
  });
  LPrinterSink pdf(kPdf);
  StPrintSession::SetSink(&pdf);
  for (auto _ : state) TAPLPrinter::PrintEditWindow(w);
  // pdf is a local object, so the sink is taken away before it goes out of scope; the dialog
  // script is removed too, leaving nothing set for later benchmarks.
  StPrintSession::SetSink(nullptr);
  SetStdDialogScript(nullptr);
  w->SetModifiedState(false);
  w->Close();
  gApp->ProcessMessages();
}

void BM_QTextDocumentPrint10000Lines(benchmark::State& state) {
  // The same numbered lines the listing prints.
  QString text;
  const std::vector<std::string> lines = FunctionLines();
  // Built before the loop: the numbering and the conversion to QString are not timed here.
  for (size_t i = 0; i < lines.size(); ++i)
    text += "[" + QString::number(i) + "]\t" + QString::fromStdString(lines[i]) + "\n";
  for (auto _ : state) {
    // A new document and printer for each pass, so that the text is laid out again each time
    // rather than reused.
    QTextDocument doc;
    doc.setDefaultFont(QFont("KOVA Mac Unicode", kFontSize));
    doc.setPlainText(text);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(kPlainPdf);
    // Margins are in points, the default unit of QPageLayout: 36 is half an inch.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36)));
    doc.print(&printer);
  }
}

// A fixed count of three passes replaces the library's own search for a number of iterations.
BENCHMARK(BM_PrintEditor10000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QTextDocumentPrint10000Lines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  RegisterFunctionEditor();
  RegisterPrintedListings();
  const int rc = kova::bench::run_in_ide_session(argc, argv, "/tmp/kova_print_listing_bench_XXXXXX", gApp,
                                                 [](DEVID& app) {
                                                   // Not const, because PutObject is given a pointer to
                                                   // the characters through the non-const data().
                                                   std::string text = DisplayText(FunctionLines());
                                                   int line = 0;
                                                   // PutObject returns 0 on success, so the callback
                                                   // yields true only when BIG has been stored.
                                                   return app.FirstTask()->PutObject("BIG", 0, &line, text.data()) == 0;
                                                 });
  // Both files are removed whatever rc is; if a filter left one unwritten, remove merely fails and
  // its result is ignored.
  std::remove(kPdf);
  std::remove(kPlainPdf);
  return rc;
}
