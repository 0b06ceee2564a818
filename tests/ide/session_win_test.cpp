// The session window with the first task behind it, keys through the layer's event
// queue: what Return hands and copies, typeahead and recall; output colours and the
// length cut; the recent workspaces, typed file commands and the saved history; the
// print width, the title, Quit and closing.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <functional>

#include "task/session_entry.h"
#include "commands/workspace_commands.h"
#include "host/charset_codes.h"
#include "ide/shell/key_translation.h"
#include "ide/shell/shell.h"
#include "ide_test_support.h"
#include "platform/standard_dialogs.h"
#include "task/apl_task.h"
#include "wi/core/qwi.h"

namespace {

// Key code for a character that key_for_character has no stroke for. The character still travels
// in the event's own argument, so only the code is a filler.
constexpr uint8_t kNoKeymapKey = 255;

// Posts the key that types each character (through the keymap in force), as a user would.
void PostText(const std::string& utf8) {
  // Steps through the internal set, where a character is one byte: ⍳ takes three bytes in UTF-8
  // but posts a single key.
  for (uint8_t c : kova::utf8_to_internal(utf8).text) {
    if (std::optional<kova::key_stroke> key = kova::key_for_character(c))
      UEventQueue::PostKey(keyDown, kova::fontout(c), uint8_t(key->key_code), key->modifiers);
    else
      UEventQueue::PostKey(keyDown, kova::fontout(c), kNoKeymapKey, 0);
  }
}
// Only queues the key. Nothing reaches the session until Drain, PumpUntil or another run of the
// event loop takes it from the queue.
void PostReturn(uint16_t modifiers = 0) { UEventQueue::PostKey(keyDown, char_Return, 36, modifiers); }
// Stops as soon as the queue is empty and does not wait for the task to finish a line. Tests rely
// on this to look at the window while a ⎕DL is still running.
void Drain(DEVID& app) {
  while (UEventQueue::Count() > 0) app.ProcessNextEvent();
}

// Event-loop passes until `done` holds (false: not within 20 seconds).
bool PumpUntil(DEVID& app, const std::function<bool()>& done) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    // The condition comes before the check for a living task, and the order matters: TearDown
    // waits for there to be no task at all, which must count as success and not as the early
    // failure below.
    if (done()) return true;
    // With no task left nothing more can prompt or print, so waiting out the 20 seconds would be
    // pointless.
    if (!kova::apl_task::first_task()) return false;
    app.ProcessNextEvent();
  }
  return false;
}

// Searches the whole session, typed lines included. To find a result and not the input that led to
// it, callers put line ends around the text, as in "\n25\n".
bool Contains(DEVID& app, const std::string& text) {
  return app.SessionWindow()->TextUtf8().find(text) != std::string::npos;
}

// The ink of the first character of `text` in the session (its last occurrence).
TAPLSessionWin::ink InkOf(DEVID& app, const std::string& text) {
  TAPLSessionWin* w = app.SessionWindow();
  const std::string all = w->TextUtf8();
  const size_t at = all.rfind(text);
  EXPECT_NE(at, std::string::npos) << text;
  // Inks() has one entry a character while `at` counts UTF-8 bytes, so the text before the match
  // is converted and its length taken. For the 3 in "      2+⍳3" the offset is 11 bytes but the
  // index is 9.
  return w->Inks()[kova::utf8_to_internal(all.substr(0, at)).text.size()];
}

// The first task records the lines it is handed.
class RecordingTask final : public kova::apl_task_local {
 public:
  using apl_task_local::apl_task_local;
  // Notes the line before running it, so the record holds the bytes as they were handed over, and
  // the task then works as usual.
  int ExecuteInputLine(const uint8_t* line, size_t length) override {
    lines.emplace_back(line, line + length);
    return apl_task_local::ExecuteInputLine(line, length);
  }
  // Lines in the internal set, in the order they were handed over. Tests clear it first when they
  // count what one action sends.
  std::vector<std::vector<uint8_t>> lines;
};

class RecordingIde final : public DEVID {
 public:
  std::unique_ptr<kova::apl_task_local> MakeInitialTask() override {
    // Static because the task is given its address and lives on after this function returns.
    static kova::session_entry entry;
    auto made = std::make_unique<RecordingTask>(nullptr, &entry, kova::start_settings_from_prefs());
    // Taken before ownership leaves with the return. The pointer does not own the task and is good
    // only as long as the task lives.
    task = made.get();
    return made;
  }
  RecordingTask* task = nullptr;
};

// Starts a whole application for each test and leaves it at its first prompt. A test types through
// the event queue or calls the window directly, then runs the loop until the task has answered.
// The settings and the packaged flag are global, so a test that changes them usually puts them
// back.
class SessionWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the application is made, because MakeInitialTask reads its start settings from
    // the preferences.
    PrivateSettings();
    alerts = &RecordAlerts();
    app = std::make_unique<RecordingIde>();
    ASSERT_TRUE(app->StartUp());
    ASSERT_TRUE(PumpToPrompt(*app));
    win = app->SessionWindow();
  }
  void TearDown() override {
    if (!app) return;
    // Every task is asked to end, New Session's too.
    for (kova::apl_task* t = kova::apl_task::first_task(); t; t = t->next_task()) t->request_quit();
    // A second pass, after every task has its quit request: a suspended task has to be resumed to
    // notice it. The next pointer is read before ResumeAPL, since the task may end once it runs.
    for (kova::apl_task* t = kova::apl_task::first_task(); t;) {
      kova::apl_task* next = t->next_task();
      t->ResumeAPL();
      t = next;
    }
    // The loop must turn for the tasks to finish, and they have to be gone before the application
    // is destroyed below.
    PumpUntil(*app, [] { return kova::apl_task::first_task() == nullptr; });
    EndFirstTask(*app);
    app.reset();
  }
  // A failed assertion here leaves only Run, not the test that called it, so the test goes on and
  // its later checks may fail as well.
  void Run(const std::string& line) {
    PostText(line);
    PostReturn();
    ASSERT_TRUE(AwaitPrompt());
  }
  // After Return was posted: passes until the task has taken the line and prompts again
  // (the line end and a prompt more at least), however the hand-overs fall.
  bool AwaitPrompt() {
    // Measured while the typed keys and Return are still queued, so the text they add counts as
    // growth. Call this straight after posting, before any event is processed.
    const int before = win->Contents->GetTextLen();
    return PumpUntil(*app, [&] {
      kova::apl_task_local* t = app->FirstTask();
      const int n = win->Contents->GetTextLen();
      const char* text = win->Contents->GetPointerToText();
      // The old prompt already ends in six blanks with the task waiting, so those two conditions
      // alone would hold at once. The growth of seven, one line end and six blanks, shows that a
      // new prompt has come. It also keeps n - 6 from going below zero.
      return n >= before + 7 && std::string(text + n - 6, 6) == "      " && t->WaitsForLine();
    });
  }
  std::vector<recorded_alert>* alerts = nullptr;
  std::unique_ptr<RecordingIde> app;
  TAPLSessionWin* win = nullptr;
};

// The four names add nothing to the fixture. They group the tests, so that one group can be run by
// its name.
class SessionWinInput : public SessionWinTest {};
class SessionWinOutput : public SessionWinTest {};
class SessionWinFiles : public SessionWinTest {};
class SessionWinLife : public SessionWinTest {};

// --- Input ----------------------------------------------------------------------------------

TEST_F(SessionWinInput, TheLineGoesWithThePromptsBlanksInTheInternalSetAndASelectionAlone) {
  app->task->lines.clear();
  Run("X←2+⍳3");
  ASSERT_EQ(app->task->lines.size(), 1u);
  EXPECT_EQ(app->task->lines[0], kova::utf8_to_internal("      X←2+⍳3").text);
  // A selection runs alone, and is copied to the end first.
  const std::string all = win->TextUtf8();
  // SelStart counts characters but find gives bytes, so the text before the match is converted
  // first. On the typed line alone, "      X←" is 10 bytes and 8 characters.
  const size_t at = kova::utf8_to_internal(all.substr(0, all.find("2+⍳3"))).text.size();
  win->Contents->SelStart = int(at);
  win->Contents->SelLength = 4;
  PostReturn();
  ASSERT_TRUE(AwaitPrompt());
  ASSERT_EQ(app->task->lines.size(), 2u);
  // The prompt's six blanks are missing here, unlike in the first line handed over: a selection
  // goes exactly as selected.
  EXPECT_EQ(app->task->lines[1], kova::utf8_to_internal("2+⍳3").text);
  const std::vector<std::string> lines = SessionLines(*app);
  EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
            (std::vector<std::string>{"      2+⍳3", "3 4 5", "      "}));
}

TEST_F(SessionWinInput, ReturnHandsTheLineShowsTheResultAndKeepsItForRecall) {
  Run("2+⍳3");
  std::vector<std::string> lines = SessionLines(*app);
  // Guards the indexes below, which count back from the last line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[lines.size() - 3], "      2+⍳3");
  EXPECT_EQ(lines[lines.size() - 2], "3 4 5");
  EXPECT_EQ(lines.back(), "      ");
  EXPECT_EQ(InkOf(*app, "2+⍳3"), TAPLSessionWin::ink::input);
  EXPECT_EQ(InkOf(*app, "3 4 5"), TAPLSessionWin::ink::output);
  // Recalled without the prompt's blanks, after what the last line holds.
  UEventQueue::PostKey(keyDown, char_UpArrow, 126, cmdKey);
  Drain(*app);
  // Six blanks, not twelve: those on screen belong to the waiting prompt, and the ones the line
  // was first handed over with are not recalled.
  EXPECT_EQ(SessionLines(*app).back(), "      2+⍳3");
}

TEST_F(SessionWinInput, AnOldLineEditedGetsItsTextBackAndItsCopyRunsInPlaceOfThePrompt) {
  Run("1+1");
  VRichEdit* view = win->Contents;
  // Counted from the end: the last line is the prompt, the one before it the result 2, and the
  // third the typed line.
  const int line = view->GetLineCount() - 3;  // "      1+1"
  // The caret goes to the end of the old line, so the 0 typed next turns 1+1 into 1+10.
  view->SelStart = view->LineToChar(line) + view->LineLength(line);
  view->SelLength = 0;
  PostText("0");
  PostReturn();
  ASSERT_TRUE(AwaitPrompt());
  const std::vector<std::string> lines = SessionLines(*app);
  ASSERT_GE(lines.size(), 5u);
  // The old line reads 1+1 again, and 1+10 stands where the empty prompt was, with no blank prompt
  // line left between the result 2 and the copy.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{"      1+1", "2", "      1+10", "11", "      "}));
}

TEST_F(SessionWinInput, CommandReturnRunsNothing) {
  PostText("5×5");
  PostReturn(cmdKey);
  Drain(*app);
  ASSERT_TRUE(PumpToPrompt(*app));
  // The line ends tell a printed result from typed text.
  EXPECT_FALSE(Contains(*app, "\n25\n")) << win->TextUtf8();
  EXPECT_NE(win->TextUtf8().find("      5×5"), std::string::npos) << win->TextUtf8();
}

TEST_F(SessionWinInput, LinesTypedWhileTheTaskWaitsRunOneAPrompt) {
  PostText("⎕DL 0.3");
  PostReturn();
  Drain(*app);
  // Makes sure the delay is still running. If the task were already at its prompt, the next lines
  // would run at once and the test would not exercise typeahead.
  ASSERT_FALSE(app->FirstTask()->IsAwaitingInput());
  PostText("1+1");
  PostReturn();
  PostText("2+2");
  PostReturn();
  Drain(*app);
  ASSERT_TRUE(PumpUntil(*app, [&] { return Contains(*app, "\n4\n      "); }));
  // Each line is shown after a prompt of its own and followed by its result, so the second waited
  // until the first had run.
  EXPECT_TRUE(Contains(*app, "      1+1\n2\n      2+2\n4\n      "));
}

TEST_F(SessionWinInput, RecallStopsAtTheOldestAndTheNewestWhileTheRingIsNotFull) {
  for (const char* l : {"1", "2", "3"}) Run(l);
  const struct {
    bool back;
    const char* last;
  } steps[] = {{true, "      3"}, {true, "      2"}, {true, "      1"}, {true, "      1"},
               {false, "      2"}, {false, "      3"}, {false, "      3"}};
  // Three steps back reach 1 and a fourth stays there; two forward reach 3 and a third stays.
  // Comparing the whole last line also shows that a recalled line replaces the one before it and
  // is not added to it.
  for (const auto& s : steps) {
    win->RecallLastLine(s.back);
    EXPECT_EQ(SessionLines(*app).back(), s.last);
  }
}

TEST_F(SessionWinInput, TypeaheadKeepsAHundredKeysAndHandsThemOverOnlyWhenTheyFit) {
  PostText("⎕DL 0.2");
  PostReturn();
  Drain(*app);
  ASSERT_FALSE(app->FirstTask()->IsAwaitingInput());
  for (int i = 0; i < 10; ++i) {
    char key = 'a';
    // Calls the key handler directly, so exactly ten keys are waiting, with no event loop in
    // between that could hand them on.
    win->ContentsKeyPress(win->Contents, key);
  }
  uint8_t buffer[16];
  int count = -1;
  // Ten waiting keys do not fit a size of 10: the call answers 4 and keeps them. A size of 11
  // takes all ten, so the size must be at least one more than the number of keys.
  EXPECT_EQ(win->ReadAndClearTypeahead(buffer, 10, &count), 4);
  EXPECT_EQ(win->ReadAndClearTypeahead(buffer, 11, &count), 0);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(buffer[0], kova::fontin('a'));
  EXPECT_EQ(win->ReadAndClearTypeahead(buffer, 11, &count), 0);
  EXPECT_EQ(count, 0);
  // The 101st key is dropped.
  for (int i = 0; i < 101; ++i) {
    char key = 'b';
    win->ContentsKeyPress(win->Contents, key);
    // The key comes back as 0 for the dropped 101st as well, so the handler has used it up whether
    // or not there was room.
    EXPECT_EQ(key, 0);
  }
  int taken = 0;
  while (win->TakeTypedKey() >= 0) ++taken;
  EXPECT_EQ(taken, 100);
  // Lets the delay end, so that the test finishes with the task at its prompt.
  ASSERT_TRUE(PumpToPrompt(*app));
}

TEST_F(SessionWinInput, LongLinesAreTakenWholeUpToTheTasksLimitAndRefusedBeyond) {
  const std::string fits = "⍴'" + std::string(600, 'x') + "'";
  Run(fits);
  // The answer is the last line but one, before the new prompt. With six blanks, ⍴ and two quotes
  // the line handed over has 609 characters.
  EXPECT_EQ(SessionLines(*app)[SessionLines(*app).size() - 2], "600");
  const std::string over = "⍴'" + std::string(2100, 'x') + "'";
  for (uint8_t c : kova::utf8_to_internal(over).text) win->TypeKey(c);
  win->Return();
  ASSERT_TRUE(PumpToPrompt(*app));
  EXPECT_FALSE(Contains(*app, "\n2100\n"));
  // The prompt's six blanks, ⍴, two quotes and the text.
  EXPECT_TRUE(Contains(*app, "Input line too long (2109 characters, at most 2047): not executed\n      "));
  EXPECT_EQ(InkOf(*app, "Input line too long"), TAPLSessionWin::ink::system);
}

// --- Output -------------------------------------------------------------------------------

TEST_F(SessionWinOutput, TheLengthCutComesBeforeTheTextThatPassesTheLimit) {
  kova::settings().session_length = 2000;
  // The two sizes lie on either side of the point where the next append cuts: with a limit of
  // 2000, a session of 1900 characters is kept whole and one of 1901 is shortened.
  for (int size : {1900, 1901}) {
    win->Contents->Clear();
    // Lines of 10 characters and a line end.
    std::string text;
    while (int(text.size()) < size) text += std::string(10, char('a' + (text.size() / 11) % 26)) + "\r";
    // The loop adds whole lines of 11 characters and overshoots: 173 lines make 1903 for both
    // sizes. The excess is cut off here to get the exact length.
    text.resize(size_t(size));
    win->AppendSession(text.c_str());
    // A second append is needed, because the cut depends on what the session already holds and is
    // made before the new text goes in.
    win->AppendSession("!");
    const std::string kept = win->TextUtf8();
    if (size == 1900) {
      EXPECT_EQ(kept.size(), 1901u);
    } else {
      // Character 633 lies in line 57 (from 0), which starts at 627.
      EXPECT_EQ(kept.size(), size_t(1901 - 627 + 1));
      EXPECT_EQ(kept.substr(0, 10), std::string(10, char('a' + 57 % 26)));
    }
  }
}

TEST_F(SessionWinOutput, AnErrorAfterOutputIsRedAndTheOutputBeforeItBlack) {
  // APL works from right to left: ⎕←'out' prints, ⍴ gives 3, 0× makes it 0, and ÷0 then fails. One
  // line thus gives output first and an error after it.
  Run("÷0×⍴⎕←'out'");
  SCOPED_TRACE(win->TextUtf8());
  // The line end picks out the printed line, because in the typed expression a quote follows the
  // word.
  EXPECT_EQ(InkOf(*app, "out\n"), TAPLSessionWin::ink::output);
  EXPECT_EQ(InkOf(*app, "DOMAIN ERROR"), TAPLSessionWin::ink::error);
  // Typing after the report is in the input colour.
  PostText("7");
  Drain(*app);
  EXPECT_EQ(win->Inks().back(), TAPLSessionWin::ink::input);
}

TEST_F(SessionWinOutput, OverwriteReplacesTheRestOfTheCaretLineAndExtendsIt) {
  win->Contents->Clear();
  win->AppendSession("abcdefgh\rnext");
  VRichEdit* v = win->Contents;
  const struct {
    const char* text;
    const char* first_line;
  } cases[] = {{"XYZ", "abXYZfgh"}, {"0123456789", "ab0123456789"}};
  // The second case starts from what the first left: ten digits go over the six characters after
  // "ab" and lengthen the line by four. The next line must stay whole, so overwriting ends at the
  // line end.
  for (const auto& c : cases) {
    v->SelStart = 2;
    v->SelLength = 0;
    win->SetOverwrite(true);
    win->AppendSession(c.text);
    win->SetOverwrite(false);
    EXPECT_EQ(SessionLines(*app)[0], c.first_line);
    EXPECT_EQ(SessionLines(*app)[1], "next");
  }
}

TEST_F(SessionWinOutput, APackagedProgramsSessionShowsWithItsFirstVisibleOutput) {
  win->Hide();
  is_packaged_ws = true;
  // Blanks and line ends alone leave the window hidden; the first visible character brings it up.
  win->AppendSession("  \r\n ");
  EXPECT_FALSE(win->IsVisible());
  win->AppendSession("x");
  EXPECT_TRUE(win->IsVisible());
  // The flag is global, so it is lowered again for the tests that follow.
  is_packaged_ws = false;
}

TEST_F(SessionWinOutput, ASystemMessageAfterOutputLeavesTheOutputColour) {
  win->outputMode = 1;
  // Comes between two pieces of output, so the check is that the system colour ends with the
  // message and does not run on into "more".
  win->AppendSystemMessage("note\r");
  win->AppendSession("more");
  EXPECT_EQ(InkOf(*app, "note"), TAPLSessionWin::ink::system);
  EXPECT_EQ(InkOf(*app, "more"), TAPLSessionWin::ink::output);
}

// --- Files --------------------------------------------------------------------------------

TEST_F(SessionWinFiles, RecentItemsShowNamesAndFullPathsWhereNamesMeet) {
  const struct {
    const char* path;
    const char* shown;
  } names[] = {{"/u/abc.aws", "abc"}, {"/u/a.aws", "a.aws"}, {"/u/X.AWS", "X.AWS"}, {"/u/long.AWS", "long"},
               {"host:ws.aws", "ws"},  {"plain", "plain"}};
  // Folder and host prefix are dropped. The ending .aws or .AWS goes too, except after a stem of
  // one character, so a.aws stays whole while abc.aws becomes abc.
  for (const auto& n : names) EXPECT_EQ(RecentItemName(n.path), n.shown) << n.path;

  // The newest goes to the top, so the second path gets index 0. Both would be shown as WS1, and
  // therefore both captions are full paths.
  for (const char* p : {"/a/WS1.aws", "/b/WS1.aws"}) win->AddRecentFile(p);
  auto caption = [](int i) { return std::string(TAPLSessionWin::sRecentItems[size_t(i)]->Caption.c_str()); };
  EXPECT_EQ(caption(0), "/b/WS1.aws");
  EXPECT_EQ(caption(1), "/a/WS1.aws");
  win->AddRecentFile("/a/WS1.aws");  // to the top, no second copy
  EXPECT_EQ(TAPLSessionWin::sRecentPaths[0], "/a/WS1.aws");
  EXPECT_EQ(TAPLSessionWin::sRecentPaths[1], "/b/WS1.aws");
  EXPECT_TRUE(TAPLSessionWin::sRecentPaths[2].empty());
  // Four more paths make six for five places. /b/WS1.aws, by now the oldest, drops out, and
  // /a/WS1.aws stays last because it was moved up before.
  for (const char* p : {"/c/c.aws", "/d/d.aws", "/e/e.aws", "/f/f.aws"}) win->AddRecentFile(p);
  EXPECT_EQ(TAPLSessionWin::sRecentPaths[0], "/f/f.aws");
  EXPECT_EQ(TAPLSessionWin::sRecentPaths[4], "/a/WS1.aws");
  EXPECT_EQ(caption(0), "f.aws");
  EXPECT_FALSE(TAPLSessionWin::sRecentItems[4]->Visible && TAPLSessionWin::sRecentPaths[4].empty());
}

TEST_F(SessionWinFiles, AQuoteInAChosenPathIsDoubledInTheTypedLine) {
  const std::vector<uint8_t> line = SyscmdLine(")LOAD ", "/tmp/it's.aws");
  EXPECT_EQ(kova::internal_to_utf8(line), ")LOAD '/tmp/it''s.aws'");
  EXPECT_EQ(line[0], kova::ch::right_paren);
  // Typed for the task, not shown: the load's report follows the prompt's line.
  win->FakeSyscmd(")LOAD ", "/nowhere/it's.aws", ".aws");
  ASSERT_TRUE(PumpToPrompt(*app));
  EXPECT_FALSE(Contains(*app, ")LOAD"));
  // The chosen path is left with the task: a workspace command's in the workspace name.
  EXPECT_EQ(app->task->filesel_workspace_name, "/nowhere/it's.aws");
  EXPECT_EQ(app->task->filesel_name, "");
  win->FakeSyscmd(")COPY ", "/nowhere/b.aws", ".aws");
  ASSERT_TRUE(PumpToPrompt(*app));
  EXPECT_EQ(app->task->filesel_name, "/nowhere/b.aws");
  // )COPY puts its path in the other field and leaves the one set by )LOAD alone, so copying from
  // a workspace does not change which one is named.
  EXPECT_EQ(app->task->filesel_workspace_name, "/nowhere/it's.aws");
}

// Save As onto an existing workspace of another name, confirmed in the dialog, replaces it
// where a typed )SAVE would be refused.
TEST_F(SessionWinFiles, SaveAsOntoAnExistingWorkspaceReplacesIt) {
  // A writable array, since mkdtemp puts the name it made in place of the X's.
  char folder[] = "/tmp/kova_save_as_XXXXXX";
  const std::string dir = ::mkdtemp(folder);
  Run(")WSID '" + dir + "/OTHER.aws'");
  Run(")SAVE");
  Run(")WSID MINE");
  // Sets up the refusal: the file was saved as OTHER while the workspace is now called MINE, so a
  // typed )SAVE onto it must not go through.
  Run(")SAVE '" + dir + "/OTHER.aws'");
  EXPECT_TRUE(Contains(*app, "NOT SAVED, THIS WS IS MINE"));
  SetStdDialogScript([&dir](SStdDialog& d) {
    SStdDialogReply reply;
    if (d.kind == EStdDialog::SaveFile) {
      reply.result = 0;
      reply.files = {dir + "/OTHER.aws"};
    }
    return reply;
  });
  win->ObeyCommand(CommandT(SessionCommand::SaveAs));
  ASSERT_TRUE(PumpToPrompt(*app));
  // The script holds a reference to `dir`, so it is removed before that string goes out of scope.
  SetStdDialogScript(nullptr);
  Run(")WSID");
  const std::string text = win->TextUtf8();
  // The search begins one character after the refusal the test caused itself, so it finds only a
  // second one, which Save As must not produce.
  EXPECT_EQ(text.find("NOT SAVED", text.find("NOT SAVED, THIS WS IS MINE") + 1), std::string::npos) << text;
  EXPECT_NE(text.rfind("OTHER.aws"), std::string::npos);  // )WSID: the workspace is now OTHER
  EXPECT_EQ(kova::wscmd::menu_save, 0);
  std::filesystem::remove_all(dir);
}

TEST_F(SessionWinFiles, OpenAndSaveTypeTheirCommandsWithThePathChosen) {
  std::vector<std::string> titles;
  SetStdDialogScript([&titles](SStdDialog& d) {
    titles.push_back(d.title);
    SStdDialogReply reply;
    if (d.kind == EStdDialog::OpenFile) {
      reply.result = 0;
      reply.files = {"/nowhere/it's.aws"};
    }
    return reply;  // the save dialog is cancelled
  });
  app->task->lines.clear();
  win->ObeyCommand(CommandT(SessionCommand::Open));
  // Checked without running the loop: the command has handed its line over by the time ObeyCommand
  // returns.
  ASSERT_EQ(app->task->lines.size(), 1u);
  EXPECT_EQ(kova::internal_to_utf8(app->task->lines[0]), ")LOAD '/nowhere/it''s.aws'");
  EXPECT_EQ(TAPLSessionWin::sRecentPaths[0], "/nowhere/it's.aws");
  ASSERT_TRUE(PumpToPrompt(*app));
  // Save on a clear workspace is Save As: its dialog, cancelled here, types nothing.
  win->ObeyCommand(CommandT(SessionCommand::Save));
  EXPECT_EQ(app->task->lines.size(), 1u);
  Run(")WSID MYWS");
  app->task->lines.clear();
  win->ObeyCommand(CommandT(SessionCommand::Save));
  ASSERT_EQ(app->task->lines.size(), 1u);
  // No path follows, because )WSID has given the workspace a name. On the clear workspace above,
  // the same command opened the dialog instead.
  EXPECT_EQ(kova::internal_to_utf8(app->task->lines[0]), ")SAVE");
  // The save dialog keeps the title the last save set (none yet).
  EXPECT_EQ(titles, (std::vector<std::string>{"Load APL workspace", ""}));
  SetStdDialogScript(nullptr);
  ASSERT_TRUE(PumpToPrompt(*app));
}

TEST_F(SessionWinFiles, ASavedHistoryReopensWithItsColoursAndEndsInTheTrailer) {
  Run("÷0");
  char folder[] = "/tmp/kova_session_XXXXXX";
  const std::string path = std::string(::mkdtemp(folder)) + "/s.sess";
  win->SaveSessionHistory(path);
  // Read after saving, so it includes the trailer, which saving writes into the window as well as
  // the file. The reopened session must match it exactly.
  const std::string before = win->TextUtf8();
  const std::vector<TAPLSessionWin::ink> inks = win->Inks();
  win->Contents->Clear();
  win->ReopenSessionHistory(path);
  EXPECT_EQ(win->TextUtf8(), before);
  EXPECT_EQ(win->Inks(), inks);
  const std::vector<std::string> lines = SessionLines(*app);
  ASSERT_GE(lines.size(), 2u);
  const std::string& trailer = lines[lines.size() - 2];
  // The start and the end of the trailer are checked apart, because the time between them changes
  // from run to run.
  EXPECT_EQ(trailer.rfind(" ========= Session saved: " + path + "  ", 0), 0u) << trailer;
  EXPECT_EQ(trailer.substr(trailer.size() - 10), " =========");
  EXPECT_EQ(InkOf(*app, "DOMAIN ERROR"), TAPLSessionWin::ink::error);
  EXPECT_EQ(InkOf(*app, "Session saved"), TAPLSessionWin::ink::system);
  EXPECT_EQ(std::system(("rm -rf " + path.substr(0, path.rfind('/'))).c_str()), 0);
}

TEST_F(SessionWinFiles, AnExecutableNeedsAClearStackAndALatentExpression) {
  char folder[] = "/tmp/kova_session_exe_XXXXXX";
  const std::string path = std::string(::mkdtemp(folder)) + "/app";
  win->SaveExecutable(path);
  ASSERT_EQ(alerts->size(), 1u);
  EXPECT_EQ((*alerts)[0].text, "This workspace cannot be saved as an executable because no Latent Expression is defined");
  Run("⎕FX 'F' '÷0'");
  // F stops at its ÷0 and stays suspended, which leaves the )SI stack not clear.
  Run("F");
  win->SaveExecutable(path);
  ASSERT_EQ(alerts->size(), 2u);
  // There is still no latent expression, yet the stack is what gets reported, so the stack is
  // checked first.
  EXPECT_EQ((*alerts)[1].text,
            "This workspace cannot be saved as an executable because the )SI stack is not clear.  Use )SICL and try "
            "again");
  EXPECT_EQ(::access(path.c_str(), F_OK), -1);
  EXPECT_EQ(std::system(("rm -rf " + path.substr(0, path.rfind('/'))).c_str()), 0);
}

TEST_F(SessionWinFiles, TheTimeFormatsDigitsChooseDateTimeAndOrder) {
  const struct {
    const char* format;
    const char* text;
  } cases[] = {{"401", "2024-03-05 14.07.09"},  {"130", " 2:07:09 PM 03/05/2024"}, {"011", "03/05/24 14:07:09"},
               {"221", "05/03/24  2.07.09 PM"}, {"302", "05/03/2024 05/03/2024"}};
  // The first digit picks the form of the date, the second that of the time, the third what is
  // shown and in which order. "130" gives 03/05/2024, a 12-hour time with colons, and the time
  // first; a last digit of 1 puts the date first, and in "302" the 2 shows the date twice.
  for (const auto& c : cases) EXPECT_EQ(FormatSessionTime(c.format, 2024, 3, 5, 14, 7, 9), c.text) << c.format;
  // Hour 0 becomes 12 AM on the 12-hour clock, not 0.
  EXPECT_EQ(FormatSessionTime("031", 2024, 3, 5, 0, 7, 9), "03/05/24 12:07:09 AM");
}

// --- Life ---------------------------------------------------------------------------------

TEST_F(SessionWinLife, PrintWidthIsTheViewOverTheWidthOfMLessOneHeldTo40And390) {
  const struct {
    int width, m, pw;
  } cases[] = {{800, 8, 99}, {200, 8, 40}, {4000, 8, 390}, {800, 0, -1}, {330, 8, 40}, {336, 8, 41}};
  // 800 / 8 - 1 is 99. A width of 200 gives 24, raised to 40, and 4000 gives 499, lowered to 390.
  // 330 / 8 rounds down to 41 and so gives 40, while 336 gives 41. A width of M of 0 cannot be
  // divided by and gives -1.
  for (const auto& c : cases) EXPECT_EQ(SessionPrintWidth(c.width, c.m), c.pw) << c.width << " " << c.m;
}

TEST_F(SessionWinLife, TitlesOfLocalAndRemoteTasks) {
  EXPECT_EQ(SessionTitle(false, "", 2, "MYWS"), "KOVA Session 2: MYWS");
  EXPECT_EQ(SessionTitle(false, "H", 2, "MYWS"), "KOVA [H] Session 2: MYWS");
  EXPECT_EQ(SessionTitle(true, "", 1, "CLEAR WS"), "KOVA64 Session 1: CLEAR WS");
}

TEST_F(SessionWinLife, TheTitleFollowsTheWorkspaceNameAndPrintWidthTheWindow) {
  Run(")WSID MYWS");
  EXPECT_EQ(win->wsName, "MYWS");
  EXPECT_EQ(std::string(win->GetWindowTitle()),
            "KOVA Session " + std::to_string(app->FirstShell()->mShellId) + ": MYWS");
  kova::settings().fixed_print_width = true;
  kova::settings().quad_pw = 57;
  // The message carries the fixed width from the settings into the task's ⎕PW; setting the two
  // values above does not by itself tell the task.
  win->AcceptMsg(int(ShellMessage::PrintWidthChanged), 0, nullptr);
  EXPECT_EQ(app->FirstTask()->GetQuadPW(), 57);
  win->AcceptMsg(int(ShellMessage::TaskBusy), 0, nullptr);  // fixed: the width stays
  EXPECT_EQ(app->FirstTask()->GetQuadPW(), 57);
  kova::settings().fixed_print_width = false;
}

TEST_F(SessionWinLife, NewSessionStartsATaskOfItsOwnBesideThisWindowAndEndsWithIt) {
  win->Left = 100;
  win->Top = 80;
  ASSERT_TRUE(win->ObeyCommand(CommandT(SessionCommand::NewSession)));
  ASSERT_EQ(app->ExtraSessionCount(), 1u);
  APLShell* second = app->FirstShell()->mNextShell;
  ASSERT_NE(second, nullptr);
  TAPLSessionWin* other = second->mSessionWindow;
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(int(other->Left), int(win->Left) + 16) << int(win->Left);
  EXPECT_EQ(int(other->Top), int(win->Top) + 16) << int(win->Top);
  EXPECT_EQ(kova::settings().default_apl, 0);
  ASSERT_TRUE(PumpUntil(*app, [&] { return second->mTask->IsAwaitingInput(); }));
  // Each session types into its own task.
  for (uint8_t c : kova::utf8_to_internal("X←2×21").text) other->TypeKey(c);
  other->Return();
  ASSERT_TRUE(PumpUntil(*app, [&] { return second->mTask->IsAwaitingInput(); }));
  for (uint8_t c : kova::utf8_to_internal("X").text) other->TypeKey(c);
  other->Return();
  // The program computes 42 from 2×21, so these digits are never typed. Finding them here and not
  // in the first window shows that each session ran its own line.
  ASSERT_TRUE(PumpUntil(*app, [&] { return other->TextUtf8().find("\n42\n      ") != std::string::npos; }));
  EXPECT_FALSE(Contains(*app, "42"));
  // Quit asks once for the two workspaces that are not empty, and ends both tasks.
  win->Select();
  // Run types through the event queue, which goes to the window with the focus, so the first
  // session must be the target again.
  LCommander::SwitchTarget(win->Contents);
  Run("Y←1");
  kova::settings().safety = true;
  alerts->clear();
  win->ObeyCommand(CommandT(SessionCommand::Quit));
  EXPECT_EQ(alerts->size(), 1u);
  kova::settings().safety = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (kova::apl_task::first_task() && std::chrono::steady_clock::now() < give_up) app->ProcessNextEvent();
  EXPECT_EQ(kova::apl_task::first_task(), nullptr);  // both tasks have ended
}

TEST_F(SessionWinLife, NewSessionStartsWithTheStartWorkspace) {
  const std::string folder = std::string(std::getenv("HOME")) + "/start";
  std::filesystem::create_directories(folder);
  Run("X←42");
  Run(")SAVE '" + folder + "/NSWS'");
  ASSERT_TRUE(std::filesystem::exists(folder + "/NSWS"));
  kova::settings().loadws = folder + "/NSWS";
  ASSERT_TRUE(win->ObeyCommand(CommandT(SessionCommand::NewSession)));
  APLShell* second = app->FirstShell()->mNextShell;
  ASSERT_NE(second, nullptr);
  TAPLSessionWin* other = second->mSessionWindow;
  EXPECT_NE(second->mTask->system_object, nullptr);  // its window objects' root
  ASSERT_TRUE(PumpUntil(*app, [&] { return second->mTask->IsAwaitingInput(); }));
  for (uint8_t c : kova::utf8_to_internal("X+1").text) other->TypeKey(c);
  other->Return();
  // 43 can only appear if X was 42, the value saved in NSWS, so the new session did load the start
  // workspace.
  EXPECT_TRUE(PumpUntil(*app, [&] { return other->TextUtf8().find("\n43\n      ") != std::string::npos; }))
      << other->TextUtf8();
  kova::settings().loadws.clear();
}

// While a line runs, Quit and the close box go to the program's onQuitMenu handler.
TEST_F(SessionWinLife, QuitAndClosingWhileALineRunsRaiseOnQuitMenu) {
  auto* system = dynamic_cast<kova::QwiSystem*>(app->FirstTask()->system_object);
  ASSERT_NE(system, nullptr);
  auto quitEnabled = [&] {
    win->UpdateMenuItems();
    bool on = false, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    win->FindCommandStatus(CommandT(SessionCommand::Quit), on, usesMark, mark, name);
    return on;
  };
  // Without a handler Quit waits while the task works, and does nothing.
  PostText("⎕DL 0.3");
  PostReturn();
  Drain(*app);
  ASSERT_FALSE(app->FirstTask()->IsAwaitingInput());
  EXPECT_FALSE(quitEnabled());
  win->FileExitItemClick(win);
  EXPECT_EQ(system->queued(), 0);
  ASSERT_TRUE(AwaitPrompt());

  Run("'#' ⎕WI 'onQuitMenu' 'QUIT←1'");
  kova::settings().safety = true;
  // Together with the safety setting, a variable makes the workspace one that closing would
  // normally ask about. That gives the later check for no alerts its meaning.
  Run("X←1");
  alerts->clear();
  PostText("⎕DL 0.3");
  PostReturn();
  Drain(*app);
  ASSERT_FALSE(app->FirstTask()->IsAwaitingInput());
  EXPECT_TRUE(quitEnabled());
  win->FileExitItemClick(win);
  bool canClose = true;
  win->FormCloseQuery(win, canClose);
  EXPECT_FALSE(canClose);
  // Quit and the close box each queue one event. They are counted before the loop turns again,
  // while the line is still running and neither has been taken.
  ASSERT_EQ(system->queued(), 2);
  EXPECT_EQ(system->queued_event(0).event, kova::qwi::ev::quit_menu);
  EXPECT_EQ(system->queued_event(1).event, kova::qwi::ev::quit_menu);
  EXPECT_TRUE(alerts->empty());  // no question: the program decides
  EXPECT_FALSE(app->FirstTask()->quit_requested());
  ASSERT_TRUE(AwaitPrompt());
  kova::settings().safety = false;
}

TEST_F(SessionWinLife, ClosingAFurtherSessionEndsItsTaskAndTheWindowGoes) {
  win->ObeyCommand(CommandT(SessionCommand::NewSession));
  ASSERT_EQ(app->ExtraSessionCount(), 1u);
  TAPLSessionWin* other = app->FirstShell()->mNextShell->mSessionWindow;
  ASSERT_TRUE(PumpUntil(*app, [&] { return other->mShell->mTask->IsAwaitingInput(); }));
  bool canClose = true;
  other->FormCloseQuery(other, canClose);
  EXPECT_FALSE(canClose);  // it goes when its task has ended
  // The window goes only while the loop turns: its task has to end first, and the session is
  // removed after that.
  EXPECT_TRUE(PumpUntil(*app, [&] { return app->ExtraSessionCount() == 0; }));
  EXPECT_EQ(app->FirstShell()->mNextShell, nullptr);
  EXPECT_TRUE(app->FirstTask()->IsAwaitingInput());
}

TEST_F(SessionWinLife, MenusFollowTheTaskAndTheStateIndicator) {
  auto enabled = [&](CommandT command) {
    // Refreshed before each question, so the answer reflects the task's state at that moment.
    win->UpdateMenuItems();
    bool on = false, usesMark = false;
    uint16_t mark = 0;
    std::string name;
    win->FindCommandStatus(command, on, usesMark, mark, name);
    return on;
  };
  using C = SessionCommand;
  EXPECT_TRUE(enabled(CommandT(C::New)));
  EXPECT_TRUE(enabled(CommandT(C::CloseSession)));
  EXPECT_FALSE(enabled(CommandT(C::Resume)));
  EXPECT_FALSE(enabled(CommandT(C::Interrupt)));
  // A suspended function: resuming and clearing the stack are offered.
  Run("⎕FX 'F' '÷0'");
  Run("F");
  EXPECT_TRUE(enabled(CommandT(C::Resume)));
  EXPECT_TRUE(enabled(CommandT(C::ClearStack)));
  win->ObeyCommand(CommandT(C::ClearStack));
  ASSERT_TRUE(PumpToPrompt(*app));
  EXPECT_FALSE(enabled(CommandT(C::Resume)));
  // While a line runs: the workspace commands and Close Session wait, Interrupt is offered.
  PostText("⎕DL 0.2");
  PostReturn();
  Drain(*app);
  ASSERT_FALSE(app->FirstTask()->IsAwaitingInput());
  for (C c : {C::New, C::Open, C::Save, C::SaveAs, C::CopyWorkspace, C::Import, C::Export, C::CloseSession})
    EXPECT_FALSE(enabled(CommandT(c))) << CommandT(c);
  EXPECT_TRUE(enabled(CommandT(C::Interrupt)));
  ASSERT_TRUE(PumpToPrompt(*app));
  // A second session window shares the Open Recent items.
  const auto items = TAPLSessionWin::sRecentItems;
  ASSERT_NE(win->ObeyCommand(CommandT(C::NewSession)), false);
  // Compared with the copy taken before the second window opened: the same items must still be
  // there, not a new set made for that window.
  EXPECT_EQ(TAPLSessionWin::sRecentItems, items);
}

TEST_F(SessionWinLife, NewSessionBelow100KBIsRefusedAndNothingIsLeft) {
  // One below the smallest size accepted.
  kova::settings().wssize = 99;
  win->ObeyCommand(CommandT(SessionCommand::NewSession));
  ASSERT_EQ(alerts->size(), 1u);
  EXPECT_EQ((*alerts)[0].text, "Could not get enough memory for new APL task");
  EXPECT_EQ((*alerts)[0].caption, "KOVA Error");
  EXPECT_EQ(app->ExtraSessionCount(), 0u);
  EXPECT_EQ(app->FirstShell()->mNextShell, nullptr);
}

// A task that only waits, with a workspace that is never empty.
class WaitingTask final : public kova::apl_task {
 public:
  // Gives up its turn until it is asked to quit, so it stays alive without doing any work and ends
  // soon after the request.
  void Run() override {
    while (!quit_requested()) Suspend();
  }
  bool WSNotEmpty() override { return true; }
};

TEST_F(SessionWinLife, QuitWithTwoNonEmptyTasksAsksOnceAndEndsBoth) {
  kova::settings().safety = true;
  Run("X←1");
  WaitingTask second;
  // Declared after the task, so it is destroyed before the task it points to.
  APLShell shell(&second);
  shell.LinkIntoChain();
  second.start_thread();
  alerts->clear();
  win->ObeyCommand(CommandT(SessionCommand::Quit));
  ASSERT_EQ(alerts->size(), 1u);
  EXPECT_EQ((*alerts)[0].text, "Any unsaved changes will be lost. Exit anyway?");
  EXPECT_EQ((*alerts)[0].flags, 0x82);
  // The task is a local object, so its thread must have finished before the test returns. The
  // first task is only checked for its request; TearDown sees it to its end.
  EXPECT_TRUE(PumpUntil(*app, [&] { return second.state() == kova::apl_task::thread_state::finished; }));
  EXPECT_TRUE(app->FirstTask()->quit_requested());
  kova::settings().safety = false;
}

TEST_F(SessionWinLife, ClosingAsksTheWorkspaceQuestionAndNoKeepsTheTask) {
  kova::settings().safety = true;
  Run("X←1");
  // Takes the place of the usual recorder but still writes to the same list, because this test has
  // to choose the answer that is given back.
  TApplication::SetMessageBoxHandler([this](const char* text, const char* caption, int flags) {
    alerts->push_back({text, caption, flags});
    return 2;  // Cancel
  });
  bool canClose = true;
  win->FormCloseQuery(win, canClose);
  EXPECT_FALSE(canClose);
  ASSERT_EQ(alerts->size(), 1u);
  EXPECT_EQ((*alerts)[0].text, "Any unsaved changes to the workspace will be lost. Exit anyway?");
  EXPECT_FALSE(app->FirstTask()->quit_requested());
  kova::settings().safety = false;
}

}  // namespace
