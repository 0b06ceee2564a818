// The function editor of kova-ide, offscreen, beside a plain QPlainTextEdit with a
// QSyntaxHighlighter whose tokeniser knows the same classes (names, the header's names,
// numbers, strings, comments, keywords, primitives), in the same run: opening a
// 10 000-line function with colouring through the first paint; a key typed at line 5 000
// (change handling, stop moves, recolouring, redraw); and an argument renamed in the
// header (the names-only pass over every line) against rehighlight().
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSet>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <chrono>
#include <cstdlib>
#include <string>

#include "host/charset.h"
#include "ide_session.h"
#include "instruction_count.h"
#include "host/settings.h"
#include "ide/editors/function_edit_window.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "platform/application.h"
#include "platform/events.h"
#include "task/apl_task.h"

namespace {

DEVID* gApp = nullptr;
constexpr int kLines = 10000;
constexpr uint8_t kInternalA = 97, kInternalC = 99;  // the letters A and C

// The function's lines in UTF-8: the header, then a mix of every class.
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
    if (i) out += '\r';
    for (uint8_t c : kova::utf8_to_internal(lines[i]).text) out += char(kova::fontout(c));
  }
  return out;
}

// The plain editor's highlighter: the same token classes, one format each.
class PlainHighlighter final : public QSyntaxHighlighter {
 public:
  explicit PlainHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
    const QColor colours[] = {Qt::black, QColor(0xCA, 0x2F, 0xA4), QColor(0x80, 0, 0), QColor(0xFF, 0x80, 0),
                              QColor(0, 0x80, 0x80), QColor(0, 0, 0xFF), QColor(0, 0x80, 0), QColor(0x86, 0x86, 0x86),
                              Qt::black, QColor(0, 0, 0x80), QColor(0xFF, 0, 0xFF)};
    for (int i = 0; i < 11; ++i) formats[i].setForeground(colours[i]);
  }
  QSet<QString> header{"Z", "A", "B", "X", "Y", "S", "L1"};
  QTextCharFormat formats[11];  // primitive, flow, function, global, local, label, argument, string, number, comment, undefined

 protected:
  void highlightBlock(const QString& text) override {
    const int n = int(text.size());
    for (int i = 0; i < n;) {
      const QChar c = text[i];
      int j = i + 1, f = 0;
      if (c == QChar(0x235D)) {  // ⍝
        j = n;
        f = 9;
      } else if (c == '\'') {
        while (j < n && text[j] != '\'') ++j;
        j = std::min(j + 1, n);
        f = 7;
      } else if (c == ':' && i + 1 < n && text[i + 1].isLetter()) {
        while (j < n && text[j].isLetterOrNumber()) ++j;
        f = 1;
      } else if (c.isDigit() || c == QChar(0xAF)) {
        while (j < n && (text[j].isLetterOrNumber() || text[j] == '.' || text[j] == QChar(0xAF))) ++j;
        f = 8;
      } else if (c.isLetter() || c == '_') {
        while (j < n && (text[j].isLetterOrNumber() || text[j] == '_')) ++j;
        const QString name = text.mid(i, j - i);
        f = header.contains(name) ? 6 : name == "BIG" ? 2 : name == "GLOBAL" ? 3 : 10;
      } else if (c == ' ') {
        while (j < n && text[j] == ' ') ++j;
        f = 0;
      } else if (c == QChar(0x2192)) {  // →
        f = 1;
      }
      setFormat(i, j - i, formats[f]);
      i = j;
    }
  }
};

TAPLEditWin* OpenBig() {
  auto* w = new TAPLEditWin(nullptr);
  char name[] = "BIG";
  if (w->OpenEditWindow(name, 0, gApp->FirstShell()) != 0) {
    delete w;
    return nullptr;
  }
  w->Show();
  return w;
}

void CloseEditor(TAPLEditWin* w) {
  w->SetModifiedState(false);
  w->Close();
  gApp->ProcessMessages();
}

// The big function's editor, shown, selected and the target of the keys; null, with the
// benchmark skipped, when it does not open.
TAPLEditWin* OpenBigAsTarget(benchmark::State& state) {
  TAPLEditWin* w = OpenBig();
  if (!w) {
    state.SkipWithError("no window");
    return nullptr;
  }
  w->Select();
  LCommander::SwitchTarget(w->Contents);
  return w;
}

// Closes an editor the benchmark typed into, which must have been changed by the keys.
void CloseTypedEditor(benchmark::State& state, TAPLEditWin* w) {
  if (!w->GetModifiedState()) state.SkipWithError("the keys did not reach the editor");
  CloseEditor(w);
}

// The plain editor: the function's lines shown with the highlighter.
QString PlainText() {
  QString text;
  for (const std::string& line : FunctionLines()) text += QString::fromStdString(line) + "\n";
  return text;
}

struct PlainEditor {
  PlainEditor() : highlighter(edit.document()) {
    edit.resize(560, 420);
    edit.setPlainText(PlainText());
    edit.show();
  }
  QPlainTextEdit edit;
  PlainHighlighter highlighter;
};

void BM_EditorOpen10000Lines(benchmark::State& state) {
  for (auto _ : state) {
    TAPLEditWin* w = OpenBig();
    if (!w) {
      state.SkipWithError("no window");
      break;
    }
    w->UpdatePort();
    state.PauseTiming();
    CloseEditor(w);
    state.ResumeTiming();
  }
}

void BM_PlainOpen10000Lines(benchmark::State& state) {
  const QString text = PlainText();
  for (auto _ : state) {
    auto* edit = new QPlainTextEdit;
    edit->resize(560, 420);
    new PlainHighlighter(edit->document());
    edit->setPlainText(text);
    edit->show();
    edit->viewport()->repaint();
    state.PauseTiming();
    delete edit;
    state.ResumeTiming();
  }
}

void BM_EditorKeyAtLine5000(benchmark::State& state) {
  TAPLEditWin* w = OpenBigAsTarget(state);
  if (!w) return;
  w->ToggleBreakpointDisplay(5002);
  const int at = w->LineStart(5000) + 1;
  w->Contents->SetSelectionRange(at, at);
  w->Contents->ShowCharPosition(at);
  w->UpdatePort();
  bool insert = true;
  {
    kova::bench::CountedLoop counted(state, "EditorKeyAtLine5000");
    for (auto _ : state) {
      kova::bench::post_x_or_backspace(*gApp, insert);
      w->UpdatePort();
    }
  }
  CloseTypedEditor(state, w);
}

void BM_PlainKeyAtLine5000(benchmark::State& state) {
  PlainEditor plain;
  QPlainTextEdit& edit = plain.edit;
  QTextCursor cursor(edit.document()->findBlockByNumber(5000));
  cursor.movePosition(QTextCursor::NextCharacter);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  edit.setFocus();
  QCoreApplication::processEvents();
  bool insert = true;
  kova::bench::CountedLoop counted(state, "PlainKeyAtLine5000");
  for (auto _ : state) {
    kova::bench::send_x_or_backspace(edit, insert);
  }
}

void BM_EditorRenameArgument(benchmark::State& state) {
  TAPLEditWin* w = OpenBigAsTarget(state);
  if (!w) return;
  w->UpdatePort();
  bool toC = true;
  {
    kova::bench::CountedLoop counted(state, "EditorRenameArgument");
    for (auto _ : state) {
      // The header's A becomes C and back: one key over the selected name.
      w->Contents->SetSelectionRange(2, 3);
      kova::bench::post_key(*gApp, uint8_t(kova::fontout(toC ? kInternalC : kInternalA)), 255);
      toC = !toC;
      w->UpdatePort();
    }
  }
  CloseTypedEditor(state, w);
}

void BM_PlainRehighlight(benchmark::State& state) {
  PlainEditor plain;
  QPlainTextEdit& edit = plain.edit;
  QCoreApplication::processEvents();
  bool toC = true;
  kova::bench::CountedLoop counted(state, "PlainRehighlight");
  for (auto _ : state) {
    plain.highlighter.header.remove(toC ? "A" : "C");
    plain.highlighter.header.insert(toC ? "C" : "A");
    toC = !toC;
    plain.highlighter.rehighlight();
    edit.viewport()->repaint();
  }
}

BENCHMARK(BM_EditorOpen10000Lines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainOpen10000Lines)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EditorKeyAtLine5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainKeyAtLine5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EditorRenameArgument)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRehighlight)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  RegisterFunctionEditor();
  return kova::bench::run_in_ide_session(argc, argv, "/tmp/kova_editor_bench_XXXXXX", gApp, [](DEVID& app) {
    std::string text = DisplayText(FunctionLines());
    int line = 0;
    return app.FirstTask()->PutObject("BIG", 0, &line, text.data()) == 0;
  });
}
