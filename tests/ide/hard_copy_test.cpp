// The session's hard copy (⎕HC) in the desktop: the codes as a program sees them, the
// session's text on the printer's canvas as the session shows it, the print position
// from one text to the next, and the one printer shared by the tasks. Pages go to a page sink;
// the canvas records what it is asked to draw.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "ide/shell/hard_copy.h"
#include "ide/shell/shell.h"
#include "ide/shell/session_win.h"
#include "ide_test_support.h"
#include "platform/page_format.h"
#include "platform/printing.h"
#include "task/apl_task.h"
#include "widgets/controls/canvas.h"
#include "widgets/controls/printer.h"
#include "widgets/controls/printer_lock.h"

namespace {

// A text as the session shows it and the printer draws it: in the display font's encoding.
std::string Shown(const std::string& utf8) {
  std::string shown;
  for (uint8_t c : kova::utf8_to_internal(utf8).text) shown.push_back(char(kova::fontout(c)));
  return shown;
}

// The printer's canvas, recording each run of text it draws.
class RecordingCanvas final : public TCanvas {
 public:
  struct drawn {
    int x, y;
    std::string text;
    TColor colour;
    int page;
  };
  void TextOut(int x, int y, AnsiString s) override {
    runs.push_back({x, y, std::string(s.c_str(), size_t(s.Length())), TColor(Font->Color), Printer()->PageNumber});
    TCanvas::TextOut(x, y, s);
  }
  // Where that text was drawn: the first run that begins it, the text in one or more
  // runs side by side (output comes in as many runs as the task hands over); null
  // when it was not.
  const drawn* Find(const std::string& text) const {
    for (size_t i = 0; i < runs.size(); ++i) {
      std::string joined;
      for (size_t k = i; k < runs.size() && joined.size() < text.size(); ++k) {
        if (runs[k].y != runs[i].y || runs[k].page != runs[i].page) break;
        joined += runs[k].text;
      }
      if (joined == text) return &runs[i];
    }
    return nullptr;
  }
  std::vector<drawn> runs;
};

class HardCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    PrivateSettings();
    RecordAlerts();
    gPrintSpec.SetFlatPageFormat({});
    StPrintSession::SetSink(&mSink);
    mSaved = Printer()->Canvas;
    mCanvas.SetPrinter(Printer());
    Printer()->Canvas = &mCanvas;
    ASSERT_TRUE(mApp.StartUp() && PumpToPrompt(mApp));
    mWin = mApp.SessionWindow();
  }
  void TearDown() override {
    for (kova::apl_task* t = kova::apl_task::first_task(); t; t = t->next_task()) t->request_quit();
    for (kova::apl_task* t = kova::apl_task::first_task(); t;) {
      kova::apl_task* next = t->next_task();
      t->ResumeAPL();
      t = next;
    }
    PumpUntil([] { return kova::apl_task::first_task() == nullptr; });
    EndFirstTask(mApp);
    Printer()->Canvas = mSaved;
    StPrintSession::SetSink(nullptr);
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      if (done()) return true;
      if (!kova::apl_task::first_task()) return false;
      mApp.ProcessNextEvent();
    }
    return false;
  }
  // Runs a line in a session to its task's next prompt; answers the last line of output.
  std::string RunIn(TAPLSessionWin* win, kova::apl_task* task, const std::string& line) {
    const size_t before = win->TextUtf8().size();
    for (uint8_t c : kova::utf8_to_internal(line).text) win->TypeKey(c);
    win->Return();
    // Print only shows no output, the prompt neither.
    EXPECT_TRUE(PumpUntil([&] {
      const std::string text = win->TextUtf8();
      const bool prompted = task->print_only() || (text.size() > before + line.size() + 6 &&
                                                   text.compare(text.size() - 6, 6, "      ") == 0);
      return prompted && task->WaitsForLine();
    })) << line;
    for (int i = 0; task->print_only() && i < 50; ++i) mApp.ProcessNextEvent();
    const std::string text = win->TextUtf8();
    const size_t end = text.rfind('\n');
    const size_t start = end == std::string::npos || end == 0 ? std::string::npos : text.rfind('\n', end - 1);
    return start == std::string::npos ? std::string() : text.substr(start + 1, end - start - 1);
  }
  std::string Run(const std::string& line) { return RunIn(mWin, mApp.FirstTask(), line); }

  // Where the text area begins on the printable page: the default margins of 2540
  // hundredths of a millimetre are 72 points from the paper's edges.
  static SPoint32 TextOrigin() {
    Rect paper;
    GetPrintPaperRect(gPrintSpec, paper);
    return SPoint32{72 + paper.left, 72 + paper.top};
  }

  LPageImageSink mSink;
  RecordingCanvas mCanvas;
  TCanvas* mSaved = nullptr;
  DEVID mApp;
  TAPLSessionWin* mWin = nullptr;
};

TEST_F(HardCopy, TheCodesAnswerAsTheirTableSaysAndOneJobLastsFromLineToLine) {
  const struct {
    const char* line;
    const char* answer;
    bool busy;  // the printer lock afterwards
  } steps[] = {{"⎕HC 1000", "6", false}, {"⎕HC 99", "0", false},  {"⎕HC 5", "1", false},
               {"⎕HC ¯1000", "0", false}, {"⎕HC 1", "0", true},  {"⎕HC 1", "0", true},
               {"⎕HC 99", "1", true},    {"⎕HC ¯1", "0", true},  {"⎕HC 99", "¯1", true},
               {"(⎕HC ¯1000),⎕HC 1000", "0 0", true}, {"⎕HC 0", "0", false},
               {"⎕HC 99", "0", false},   {"⎕HC 0", "0", false}};
  for (const auto& s : steps) {
    EXPECT_EQ(Run(s.line), s.answer) << s.line;
    EXPECT_EQ(is_printer_busy() != 0, s.busy) << s.line;
  }
  EXPECT_EQ(mSink.mDocuments, 1);
  EXPECT_EQ(::quadhc(nullptr, 1), 1);  // no task
}

TEST_F(HardCopy, TheSessionPrintsAsItShowsItAndPrintOnlyKeepsOutputFromTheSession) {
  Run("⎕HC 1");
  mCanvas.runs.clear();
  Run("2+2");
  Run("⎕HC 1000");
  Run("'hidden'");
  Run("⎕HC ¯1000");
  Run("'shown'");
  Run("⎕HC 0");
  const SPoint32 origin = TextOrigin();
  // The typed line follows the prompt's blanks, printed once; its result starts the
  // next line.
  const RecordingCanvas::drawn* typed = mCanvas.Find(Shown("2+2"));
  const RecordingCanvas::drawn* result = mCanvas.Find(Shown("4"));
  ASSERT_TRUE(typed && result);
  EXPECT_EQ(typed->x, origin.h + mCanvas.TextWidth("      "));
  EXPECT_EQ(result->x, origin.h);
  const int h = std::abs(int(mCanvas.Font->Height));
  EXPECT_EQ(result->y, typed->y + h);
  // Print only: printed, not shown; shown again afterwards.
  EXPECT_NE(mCanvas.Find(Shown("hidden")), nullptr);
  EXPECT_NE(mCanvas.Find(Shown("shown")), nullptr);
  const std::string session = mWin->TextUtf8();
  EXPECT_NE(session.find("\n4\n"), std::string::npos);
  EXPECT_EQ(session.find("\nhidden\n"), std::string::npos);
  EXPECT_NE(session.find("\nshown\n"), std::string::npos);
  EXPECT_EQ(mSink.mDocuments, 1);
  ASSERT_EQ(mSink.mPages.size(), 1u);
  // The result's ink is on the page, in the text area, and not left of it.
  Rect paper;
  GetPrintPaperRect(gPrintSpec, paper);
  const QImage& page = mSink.mPages[0];
  auto inked = [&](int left, int right, int top, int bottom) {
    for (int y = top - paper.top; y < bottom - paper.top; ++y)
      for (int x = left - paper.left; x < right - paper.left; ++x)
        if (qGray(page.pixel(x, y)) < 160) return true;
    return false;
  };
  EXPECT_TRUE(inked(origin.h, origin.h + mCanvas.TextWidth("4"), result->y, result->y + h));
  EXPECT_FALSE(inked(paper.left, origin.h - 1, paper.top, paper.bottom));
}

TEST_F(HardCopy, SuspendedPrintsNothingAndPrintingGoesOnWhereItStopped) {
  Run("⎕HC 1");
  Run("'one'");
  Run("⎕HC ¯1");
  Run("'two'");
  Run("⎕HC 1");
  Run("'three'");
  Run("⎕HC 0");
  const RecordingCanvas::drawn* one = mCanvas.Find(Shown("one"));
  const RecordingCanvas::drawn* three = mCanvas.Find(Shown("three"));
  ASSERT_TRUE(one && three);
  EXPECT_EQ(mCanvas.Find(Shown("two")), nullptr);
  EXPECT_EQ(three->x, one->x);
  EXPECT_GT(three->y, one->y);
  EXPECT_EQ(three->page, one->page);
  EXPECT_EQ(mSink.mDocuments, 1);
  EXPECT_EQ(mSink.mPages.size(), 1u);
}

TEST_F(HardCopy, TextsMoveThePrintPositionAsTheirControlCharactersSay) {
  ASSERT_EQ(::quadhc(mApp.FirstTask(), 1), 0);
  const SPoint32 origin = TextOrigin();
  const int h = std::abs(int(mCanvas.Font->Height));
  auto width = [&](const std::string& s) { return mCanvas.TextWidth(s.c_str()); };
  struct expected {
    std::string text;
    int dx, dy;  // from the text area's top-left corner
  };
  const std::string plain(1200, 'a');
  const struct {
    const char* name;
    std::string text;
    std::vector<expected> runs;
  } cases[] = {
      {"1200 characters", plain,
       {{plain.substr(0, 510), 0, 0},
        {plain.substr(0, 510), width(plain.substr(0, 510)), 0},
        {plain.substr(0, 180), 2 * width(plain.substr(0, 510)), 0}}},
      {"CR LF is one line", "ab\r\ncd", {{"ab", 0, 0}, {"cd", 0, h}}},
      {"CR alone is one line", "ab\rcd", {{"ab", 0, 0}, {"cd", 0, h}}},
      {"a lone LF goes down, not back", "ab\ncd", {{"ab", 0, 0}, {"cd", width("ab"), h}}},
      {"backspace at the left edge stays", "\bab", {{"ab", 0, 0}}},
      {"backspace steps back one M", "MM\bab", {{"MM", 0, 0}, {"ab", width("MM") - width("M"), 0}}},
  };
  for (const auto& c : cases) {
    // Each case from the top of a page of its own.
    write_printer("\f");
    mCanvas.runs.clear();
    write_printer(c.text.c_str());
    ASSERT_EQ(mCanvas.runs.size(), c.runs.size()) << c.name;
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(mCanvas.runs[i].text, c.runs[i].text) << c.name << " " << i;
      EXPECT_EQ(mCanvas.runs[i].x, origin.h + c.runs[i].dx) << c.name << " " << i;
      EXPECT_EQ(mCanvas.runs[i].y, origin.v + c.runs[i].dy) << c.name << " " << i;
    }
  }
  ::close_qhc(mApp.FirstTask());
  EXPECT_EQ(is_printer_busy(), 0);
}

TEST_F(HardCopy, AFullPageGoesOnAtTheTopOfTheNext) {
  ASSERT_EQ(::quadhc(mApp.FirstTask(), 1), 0);
  const SPoint32 origin = TextOrigin();
  const int h = std::abs(int(mCanvas.Font->Height));
  Rect paper;
  GetPrintPaperRect(gPrintSpec, paper);
  const int area = paper.Height() - 2 * 72;  // the text area's height
  for (int i = 0; i < 200; ++i) write_printer("line\r");
  ::close_qhc(mApp.FirstTask());
  ASSERT_GE(mCanvas.runs.size(), 2u);
  // Lines go down the page while the next fits; then the top of a new page.
  size_t first_of_two = 0;
  while (first_of_two < mCanvas.runs.size() && mCanvas.runs[first_of_two].page == 1) ++first_of_two;
  ASSERT_LT(first_of_two, mCanvas.runs.size());
  const RecordingCanvas::drawn& last = mCanvas.runs[first_of_two - 1];
  EXPECT_EQ(int(first_of_two), (area - h) / h + 1);
  EXPECT_LE(last.y - origin.v, area - h);
  EXPECT_EQ(mCanvas.runs[first_of_two].y, origin.v);
  EXPECT_EQ(mCanvas.runs[first_of_two].page, 2);
  EXPECT_EQ(mSink.mDocuments, 1);
  EXPECT_EQ(int(mSink.mPages.size()), mCanvas.runs.back().page);
}

TEST_F(HardCopy, AnotherTasksHardCopyKeepsThePrinterAndTheColoursAreThePrintingTasks) {
  ASSERT_TRUE(mWin->ObeyCommand(CommandT(SessionCommand::NewSession)));
  APLShell* second = mApp.FirstShell()->mNextShell;
  ASSERT_NE(second, nullptr);
  TAPLSessionWin* other = second->mSessionWindow;
  ASSERT_TRUE(PumpUntil([&] {
    return second->mTask->WaitsForLine();
  }));
  // The two sessions write their output in colours of their own.
  mWin->outputColour = 0x0000FF;
  other->outputColour = 0x00FF00;
  const TColor input = TColor(kova::settings().session_user_input_color);

  EXPECT_EQ(RunIn(other, second->mTask, "⎕HC 1"), "0");
  mCanvas.runs.clear();
  EXPECT_EQ(Run("⎕HC 1"), "7");
  EXPECT_EQ(Run("⎕HC 99"), "0");
  EXPECT_EQ(Run("⎕HC 1000"), "6");
  EXPECT_EQ(RunIn(other, second->mTask, "6×7"), "42");
  // The first task's prompts have not closed it.
  EXPECT_EQ(RunIn(other, second->mTask, "⎕HC 99"), "1");
  // The printing task's input and output colours; nothing of the first session.
  const RecordingCanvas::drawn* typed = mCanvas.Find(Shown("6×7"));
  const RecordingCanvas::drawn* result = mCanvas.Find(Shown("42"));
  ASSERT_TRUE(typed && result);
  EXPECT_EQ(typed->colour, input);
  EXPECT_EQ(result->colour, TColor(0x00FF00));
  EXPECT_EQ(mCanvas.Find(Shown("⎕HC 1000")), nullptr);
  EXPECT_EQ(mCanvas.Find(Shown("6")), nullptr);

  // Its task's end closes its hard copy; the first task can have one then.
  second->mTask->request_quit();
  second->mTask->ResumeAPL();
  ASSERT_TRUE(PumpUntil([&] { return mApp.FirstShell()->mNextShell == nullptr; }));
  EXPECT_EQ(is_printer_busy(), 0);
  EXPECT_EQ(mSink.mDocuments, 1);
  EXPECT_EQ(Run("⎕HC 1"), "0");
  mCanvas.runs.clear();
  Run("'x'");
  ASSERT_NE(mCanvas.Find(Shown("x")), nullptr);
  EXPECT_EQ(mCanvas.Find(Shown("x"))->colour, TColor(0x0000FF));
}

}  // namespace
