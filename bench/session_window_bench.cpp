// The session window of kova-ide, offscreen, beside a plain QPlainTextEdit in the same
// run: the column of ⍳100000 from Return to the next prompt at the default session length, against
// the same lines appended in pieces of 1527 characters with the same cut; and a key
// typed at the prompt of a full session, from the key event to the pixels in the
// window's port, against a QKeyEvent sent to the plain editor and a synchronous repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/charset.h"
#include "host/settings.h"
#include "ide_session.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "platform/application.h"
#include "platform/events.h"
#include "platform/window.h"
#include "task/apl_task.h"

namespace {

DEVID* gApp = nullptr;
constexpr size_t kPiece = 1527;

// The output of the column as the task hands it: a line a number, a carriage return ending each.
std::string ColumnText() {
  std::string text;
  for (int i = 1; i <= 100000; ++i) {
    std::string number = std::to_string(i);
    text += std::string(6 - number.size(), ' ') + number + "\r";
  }
  return text;
}

void CutPlain(QPlainTextEdit& edit, int limit) {
  QTextDocument* doc = edit.document();
  const int length = doc->characterCount() - 1;
  if (length <= limit - 100) return;
  const int start = doc->findBlock(length / 3).position();
  if (start <= 0) return;
  QTextCursor cut(doc);
  cut.setPosition(0);
  cut.setPosition(start, QTextCursor::KeepAnchor);
  cut.removeSelectedText();
}

void BM_SessionColumnReturnToPrompt(benchmark::State& state) {
  TAPLSessionWin* w = gApp->SessionWindow();
  // The column of ⍳100000 (monadic ⍪ is ravel here, so the column is made by reshape).
  const std::vector<uint8_t> line = kova::utf8_to_internal("100000 1⍴⍳100000").text;
  for (auto _ : state) {
    state.PauseTiming();
    w->Contents->Clear();
    w->AppendSession("      ");
    for (uint8_t c : line) w->TypeKey(c);
    state.ResumeTiming();
    w->Return();
    // Until the column's last line and the next prompt stand at the end.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    static const std::string tail = "100000\r      ";
    for (;;) {
      const int n = w->Contents->GetTextLen();
      if (n >= int(tail.size()) && tail.compare(0, tail.size(), w->Contents->GetPointerToText() + n - tail.size()) == 0 &&
          kova::bench::pump_to_prompt(*gApp))
        break;
      if (std::chrono::steady_clock::now() > give_up) {
        state.SkipWithError("no prompt");
        break;
      }
      gApp->ProcessNextEvent();
    }
    w->UpdatePort();
  }
  if (w->TextUtf8().find("\n 99999\n100000\n") == std::string::npos) {
    std::fprintf(stderr, "%s\n", w->TextUtf8().substr(0, 300).c_str());
    state.SkipWithError("the column did not come");
  }
}

void BM_PlainColumnInPieces(benchmark::State& state) {
  const std::string text = ColumnText();
  const int limit = kova::settings().session_length;
  QPlainTextEdit edit;
  edit.resize(640, 400);
  edit.show();
  for (auto _ : state) {
    state.PauseTiming();
    edit.clear();
    state.ResumeTiming();
    for (size_t at = 0; at < text.size(); at += kPiece) {
      CutPlain(edit, limit);
      QTextCursor end(edit.document());
      end.movePosition(QTextCursor::End);
      QString piece = QString::fromLatin1(text.data() + at, int(std::min(kPiece, text.size() - at)));
      piece.replace('\r', '\n');
      end.insertText(piece);
    }
    QCoreApplication::processEvents();
  }
}

// A full session: the length just under the cut.
void FillSession(TAPLSessionWin* w) {
  w->Contents->Clear();
  std::string text;
  const int limit = kova::settings().session_length - 200;
  for (int i = 0; int(text.size()) < limit; ++i) text += "      " + std::to_string(i) + "+1\r" + std::to_string(i + 1) + "\r";
  w->AppendSession(text.c_str());
  w->AppendSession("      ");
}

void BM_SessionKeyToPixels(benchmark::State& state) {
  TAPLSessionWin* w = gApp->SessionWindow();
  FillSession(w);
  w->outputMode = 0;
  kova::bench::pump_to_prompt(*gApp);
  w->UpdatePort();
  bool insert = true;
  for (auto _ : state) {
    kova::bench::post_x_or_backspace(*gApp, insert);
    w->UpdatePort();
  }
}

void BM_PlainKeyToPixels(benchmark::State& state) {
  QPlainTextEdit edit;
  edit.resize(640, 420);
  std::string text;
  const int limit = kova::settings().session_length - 200;
  for (int i = 0; int(text.size()) < limit; ++i) text += "      " + std::to_string(i) + "+1\n" + std::to_string(i + 1) + "\n";
  edit.setPlainText(QString::fromStdString(text + "      "));
  edit.show();
  edit.moveCursor(QTextCursor::End);
  edit.setFocus();
  QCoreApplication::processEvents();
  bool insert = true;
  for (auto _ : state) {
    kova::bench::send_x_or_backspace(edit, insert);
  }
}

BENCHMARK(BM_SessionColumnReturnToPrompt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainColumnInPieces)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SessionKeyToPixels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainKeyToPixels)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return kova::bench::run_in_ide_session(argc, argv, "/tmp/kova_session_bench_XXXXXX", gApp);
}
