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

bool PumpToPrompt() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < give_up) {
    kova::apl_task_local* task = gApp->FirstTask();
    if (!task) return false;
    if (task->IsAwaitingInput() && task->state() == kova::apl_task::thread_state::suspended) return true;
    gApp->ProcessNextEvent();
  }
  return false;
}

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
  QString text;
  for (const std::string& line : FunctionLines()) text += QString::fromStdString(line) + "\n";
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
  TAPLEditWin* w = OpenBig();
  if (!w) {
    state.SkipWithError("no window");
    return;
  }
  w->Select();
  LCommander::SwitchTarget(w->Contents);
  w->ToggleBreakpointDisplay(5002);
  const int at = w->LineStart(5000) + 1;
  w->Contents->SetSelectionRange(at, at);
  w->Contents->ShowCharPosition(at);
  w->UpdatePort();
  bool insert = true;
  {
    kova::bench::CountedLoop counted(state, "EditorKeyAtLine5000");
    for (auto _ : state) {
      if (insert) UEventQueue::PostKey(keyDown, 'x', 7, 0);
      else UEventQueue::PostKey(keyDown, char_Backspace, 51, 0);
      insert = !insert;
      while (UEventQueue::Count() > 0) gApp->ProcessNextEvent();
      w->UpdatePort();
    }
  }
  if (!w->GetModifiedState()) state.SkipWithError("the keys did not reach the editor");
  CloseEditor(w);
}

void BM_PlainKeyAtLine5000(benchmark::State& state) {
  QString text;
  for (const std::string& line : FunctionLines()) text += QString::fromStdString(line) + "\n";
  QPlainTextEdit edit;
  edit.resize(560, 420);
  PlainHighlighter highlighter(edit.document());
  edit.setPlainText(text);
  edit.show();
  QTextCursor cursor(edit.document()->findBlockByNumber(5000));
  cursor.movePosition(QTextCursor::NextCharacter);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  edit.setFocus();
  QCoreApplication::processEvents();
  bool insert = true;
  kova::bench::CountedLoop counted(state, "PlainKeyAtLine5000");
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, insert ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                    insert ? QStringLiteral("x") : QString());
    insert = !insert;
    QCoreApplication::sendEvent(&edit, &press);
    edit.viewport()->repaint();
  }
}

void BM_EditorRenameArgument(benchmark::State& state) {
  TAPLEditWin* w = OpenBig();
  if (!w) {
    state.SkipWithError("no window");
    return;
  }
  w->Select();
  LCommander::SwitchTarget(w->Contents);
  w->UpdatePort();
  bool toC = true;
  {
    kova::bench::CountedLoop counted(state, "EditorRenameArgument");
    for (auto _ : state) {
      // The header's A becomes C and back: one key over the selected name.
      w->Contents->SetSelectionRange(2, 3);
      UEventQueue::PostKey(keyDown, uint8_t(kova::fontout(toC ? kInternalC : kInternalA)), 255, 0);
      toC = !toC;
      while (UEventQueue::Count() > 0) gApp->ProcessNextEvent();
      w->UpdatePort();
    }
  }
  if (!w->GetModifiedState()) state.SkipWithError("the keys did not reach the editor");
  CloseEditor(w);
}

void BM_PlainRehighlight(benchmark::State& state) {
  QString text;
  for (const std::string& line : FunctionLines()) text += QString::fromStdString(line) + "\n";
  QPlainTextEdit edit;
  edit.resize(560, 420);
  PlainHighlighter highlighter(edit.document());
  edit.setPlainText(text);
  edit.show();
  QCoreApplication::processEvents();
  bool toC = true;
  kova::bench::CountedLoop counted(state, "PlainRehighlight");
  for (auto _ : state) {
    highlighter.header.remove(toC ? "A" : "C");
    highlighter.header.insert(toC ? "C" : "A");
    toC = !toC;
    highlighter.rehighlight();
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
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  char folder[] = "/tmp/kova_editor_bench_XXXXXX";
  if (const char* made = ::mkdtemp(folder)) ::setenv("XDG_CONFIG_HOME", made, 1);
  LApplication qt(argc, argv);
  TApplication::SetMessageBoxHandler([](const char*, const char*, int) { return 1; });
  RegisterFunctionEditor();
  DEVID app;
  gApp = &app;
  if (!app.StartUp() || !PumpToPrompt()) return 1;
  std::string text = DisplayText(FunctionLines());
  int line = 0;
  if (app.FirstTask()->PutObject("BIG", 0, &line, text.data()) != 0) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  kova::apl_task_local* task = app.FirstTask();
  task->request_quit();
  task->ResumeAPL();
  while (kova::apl_task::first_task()) app.ProcessNextEvent();
  return 0;
}
