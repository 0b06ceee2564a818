// Documents: an open request at launch names the workspace the first prompt loads;
// one that comes later, from another kova-ide over the socket, is loaded through the
// session at once; print requests print nothing; the quit request is Command-Q.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "ide_test_support.h"
#include "task/session_entry.h"
#include "task/apl_task.h"
#include "wi/core/qwi.h"

namespace {

// Handles events until the condition holds, the first task is gone or 20 seconds have passed. The
// condition is asked before the task is looked at, so waiting for the task's own end still gives
// true. The time is checked only between events.
bool PumpUntil(DEVID& app, const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    if (done()) return true;
    if (!kova::apl_task::first_task()) return false;
    app.ProcessNextEvent();
  }
  return false;
}

// Searches the whole session text, earlier output included, so a caller that waits for something
// new must pass text that has not appeared before.
bool Shows(DEVID& app, const std::string& text) {
  return app.SessionWindow()->TextUtf8().find(text) != std::string::npos;
}

// Types a line and waits until `text` shows.
bool RunShowing(DEVID& app, const std::string& line, const std::string& text) {
  TypeLine(app, line);
  // The prompt is waited for only once the text has shown; if the text never comes, the result is
  // false without a second wait.
  return PumpUntil(app, [&] { return Shows(app, text); }) && PumpToPrompt(app);
}

// The first task records the lines it is handed.
class RecordingTask final : public kova::apl_task_local {
 public:
  using apl_task_local::apl_task_local;
  // The line is noted before it runs, so it is on record whatever running it does. It comes as
  // internal codes with a length and is kept as UTF-8 for comparison.
  int ExecuteInputLine(const uint8_t* line, size_t length) override {
    lines.push_back(kova::internal_to_utf8(std::vector<uint8_t>(line, line + length)));
    return apl_task_local::ExecuteInputLine(line, length);
  }
  std::vector<std::string> lines;
};
class RecordingIde final : public DEVID {
 public:
  std::unique_ptr<kova::apl_task_local> MakeInitialTask() override {
    // The task receives a pointer to this entry, so it is static and outlives the function; later
    // instances of the class in the same process share it.
    static kova::session_entry entry;
    auto made = std::make_unique<RecordingTask>(nullptr, &entry, kova::start_settings_from_prefs());
    // Ownership passes to the caller on return. This plain pointer serves the tests only while
    // that task lives.
    task = made.get();
    return made;
  }
  RecordingTask* task = nullptr;
};

class DocumentEvents : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Two workspaces to open, saved by a first run: X is 'one' in WS1, 'two' in WS2.
    PrivateSettings();
    RecordAlerts();
    // HOME is read after PrivateSettings has run. The static keeps the path, since SetUp calls
    // PrivateSettings again before each test while the two workspaces are saved just once.
    sFolder = std::string(std::getenv("HOME")) + "/docs";
    std::filesystem::create_directories(sFolder + "/a");
    std::filesystem::create_directories(sFolder + "/b");
    DEVID app;
    ASSERT_TRUE(app.StartUp());
    ASSERT_TRUE(PumpToPrompt(app));
    ASSERT_TRUE(RunShowing(app, "X←'one'", "X←'one'"));
    ASSERT_TRUE(RunShowing(app, ")SAVE '" + Ws1() + "'", "\n20"));
    ASSERT_TRUE(RunShowing(app, "X←'two'", "X←'two'"));
    // The reply to the first save still stands in the session, so "\n20" alone would match at
    // once. With the end of the typed line in front, only the second save's reply fits.
    ASSERT_TRUE(RunShowing(app, ")SAVE '" + Ws2() + "'", "b/WS2'\n20"));
    EndFirstTask(app);
  }
  void SetUp() override {
    PrivateSettings();
    alerts = &RecordAlerts();
    // The socket's folder is made below this one, which keeps the tests' listener apart from a
    // kova-ide running in the user's own session.
    runtime = std::string(std::getenv("HOME")) + "/run";
    std::filesystem::create_directories(runtime);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // One test turns this setting on; without the reset, loads in later tests would ask for
  // confirmation too.
  void TearDown() override { kova::settings().safety = false; }
  static std::string Ws1() { return sFolder + "/a/WS1"; }
  static std::string Ws2() { return sFolder + "/b/WS2"; }

  static std::string sFolder;
  std::string runtime;
  std::vector<recorded_alert>* alerts = nullptr;
};
std::string DocumentEvents::sFolder;

TEST_F(DocumentEvents, TwoPathsAtLaunchLoadTheLastAtTheFirstPromptAndBothAreListed) {
  DEVID app;
  // Each path is given twice: the list keeps one entry for each in the order first seen, while the
  // last path given is the one to load.
  app.mLaunchDocuments = {Ws1(), Ws2(), Ws1(), Ws2()};
  // Comes before StartUp, because the workspace chosen here is the one the first prompt loads.
  app.PreEvents();
  EXPECT_TRUE(app.mLoadInitialWorkspace);
  EXPECT_EQ(app.mInitialWorkspace, Ws2());
  EXPECT_EQ(app.mDocumentList, (std::vector<std::string>{Ws1(), Ws2()}));
  EXPECT_FALSE(app.mPrintAction);
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_TRUE(RunShowing(app, "X", "\ntwo\n"));
  EndFirstTask(app);
}

TEST_F(DocumentEvents, MissingAndPrintedDocumentsChangeNothing) {
  DEVID app;
  app.mLaunchDocuments = {sFolder + "/none"};
  app.PreEvents();
  EXPECT_FALSE(app.mLoadInitialWorkspace);
  // The true asks for printing: the path is listed and the print flag set, but the existing
  // workspace is not chosen for loading.
  app.OpenOrPrintDocList({Ws1()}, true);
  EXPECT_FALSE(app.mLoadInitialWorkspace);
  EXPECT_TRUE(app.mPrintAction);
  EXPECT_EQ(app.mDocumentList, (std::vector<std::string>{sFolder + "/none", Ws1()}));
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_TRUE(RunShowing(app, ")WSID", "CLEAR WS\n      "));
  EndFirstTask(app);
}

// A packaged program is told of its documents by its onOpen event, and loads nothing.
TEST_F(DocumentEvents, APackagedProgramGetsOnOpenForOpenAndPrintAlike) {
  RecordingIde app;
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  ASSERT_TRUE(RunShowing(app, "'#' ⎕WI 'onOpen' 'OPENED←1'", "'OPENED←1'\n      "));
  auto* system = dynamic_cast<kova::QwiSystem*>(app.FirstTask()->system_object);
  ASSERT_NE(system, nullptr);
  // Drops the ⎕WI line typed above, so that the check for an empty record covers only what the
  // requests do.
  app.task->lines.clear();
  is_packaged_ws = true;
  app.OpenOrPrintDocList({Ws1()}, false);
  app.OpenOrPrintDocList({Ws2()}, true);
  app.OpenOrPrintDocList({}, false);  // an empty request raises nothing
  // Reset before the next ASSERT, which could leave the test early with this global still on.
  is_packaged_ws = false;
  // No events are handled between the requests and this check, so both are still queued.
  ASSERT_EQ(system->queued(), 2);
  EXPECT_EQ(system->queued_event(0).event, kova::qwi::ev::open);
  EXPECT_EQ(system->queued_event(1).event, kova::qwi::ev::open);
  EXPECT_EQ(app.mDocumentList, (std::vector<std::string>{Ws1(), Ws2()}));
  EXPECT_FALSE(app.mPrintAction);
  EXPECT_TRUE(app.task->lines.empty());
  EndFirstTask(app);
}

TEST_F(DocumentEvents, ALaterKovaIdeHandsItsPathOverTheSocketAndExits) {
  RecordingIde app;
  ASSERT_TRUE(app.ListenForDocuments());
  struct stat st;
  ASSERT_EQ(::stat((runtime + "/kova").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE(app.ListenForDocuments());  // a kova-ide listens there already
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  kova::settings().safety = true;
  // Gives the record a known last line, by which the refusal below can show that nothing was typed
  // after it. Its six leading blanks are the prompt.
  ASSERT_TRUE(RunShowing(app, "Y←1", "Y←1"));

  // Refused: nothing is typed.
  TApplication::SetMessageBoxHandler([this](const char* text, const char* caption, int flags) {
    alerts->push_back({text, caption, flags});
    // With this answer the load is not carried out.
    return 2;
  });
  // The second program finds the listener through XDG_RUNTIME_DIR. system() waits for it to exit
  // while this application handles no events, so it must finish without waiting for the user's
  // answer.
  const std::string send = "XDG_RUNTIME_DIR=" + runtime + " " KOVA_IDE_BINARY " " + Ws1() + " 2>/dev/null";
  ASSERT_EQ(std::system(send.c_str()), 0);
  ASSERT_TRUE(PumpUntil(app, [&] { return !alerts->empty(); }));
  EXPECT_EQ((*alerts)[0].text, "This will overwrite all your current workspace contents");
  EXPECT_EQ((*alerts)[0].caption, "KOVA Warning");
  EXPECT_EQ((*alerts)[0].flags, 0x82);
  EXPECT_EQ(app.task->lines.back(), "      Y←1");

  // Confirmed: the load is typed into the session and runs.
  RecordAlerts();
  ASSERT_EQ(std::system(send.c_str()), 0);
  ASSERT_TRUE(PumpUntil(app, [&] { return Shows(app, "\nSAVED "); }));
  EXPECT_EQ(app.task->lines.back(), ")LOAD 99 '" + Ws1() + "'");
  ASSERT_TRUE(PumpToPrompt(app));
  EXPECT_TRUE(RunShowing(app, "X", "\none\n"));
  // The path was sent twice, once refused and once confirmed, and is listed once.
  EXPECT_EQ(app.mDocumentList, (std::vector<std::string>{Ws1()}));
  EndFirstTask(app);
}

TEST_F(DocumentEvents, PathsOfAnyLengthAreTakenWithinTheRequestsLimit) {
  RecordingIde app;
  ASSERT_TRUE(app.ListenForDocuments());
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  // A request longer than its 4096 bytes is not sent.
  EXPECT_TRUE(send_document_request({"/" + std::string(5000, 'p')}, false));
  // A long path goes whole into the typed line.
  const std::string deep = sFolder + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  // Two folder names of 200 characters each stay within the usual 255 for one name, yet make a
  // path of more than 400.
  std::filesystem::create_directories(deep);
  std::filesystem::copy_file(Ws2(), deep + "/WS2");
  EXPECT_TRUE(send_document_request({deep + "/WS2"}, false));
  // Nothing has been typed in this test, so the first line recorded is the load. That it is the
  // only one, and the only path listed, shows that the oversized request before it left no trace.
  ASSERT_TRUE(PumpUntil(app, [&] { return !app.task->lines.empty(); }));
  EXPECT_EQ(app.task->lines, (std::vector<std::string>{")LOAD 99 '" + deep + "/WS2'"}));
  EXPECT_EQ(app.mDocumentList, (std::vector<std::string>{deep + "/WS2"}));
  ASSERT_TRUE(PumpToPrompt(app));
  EndFirstTask(app);
}

TEST_F(DocumentEvents, TheQuitRequestIsCommandQ) {
  DEVID app;
  app.MakeMenuBar();
  ASSERT_TRUE(app.StartUp());
  ASSERT_TRUE(PumpToPrompt(app));
  // The request only marks the task as quitting; the task ends while the events below are handled.
  app.QuitRequest();
  EXPECT_TRUE(app.FirstTask()->quit_requested());
  EXPECT_TRUE(PumpUntil(app, [] { return kova::apl_task::first_task() == nullptr; }) ||
              !kova::apl_task::first_task());
}

}  // namespace
