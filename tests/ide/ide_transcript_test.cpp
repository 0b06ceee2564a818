// kova-ide --transcript: plain lines typed into the session, the session's
// text on standard output at the end, alerts answered by their default
// button and logged on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct run_result {
  std::string out;
  int status;
};

run_result RunIde(const std::string& transcript, const std::string& options = {}, const std::string& env = {}) {
  char folder[] = "/tmp/kova_ide_transcript_XXXXXX";
  const std::string dir = ::mkdtemp(folder);
  const std::string path = dir + "/steps.transcript";
  std::ofstream(path, std::ios::binary) << transcript;
  const std::string command = env + " XDG_CONFIG_HOME=" + dir + " QT_QPA_PLATFORM=offscreen " KOVA_IDE_BINARY " " +
                              options + " --transcript " + path + " 2>" + dir + "/err";
  run_result r{{}, -1};
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    r.status = ::pclose(p);
  }
  std::ifstream err(dir + "/err");
  std::string line;
  while (std::getline(err, line))
    if (line.find("XDG_RUNTIME_DIR") == std::string::npos) r.out += "[stderr] " + line + "\n";
  err.close();
  std::filesystem::remove_all(dir);
  return r;
}

TEST(IdeTranscript, LinesAreTypedIntoTheSessionAndItsTextComesOutAtTheEnd) {
  const run_result r = RunIde("2+⍳3\n÷0\n'done'\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("KOVA for Linux\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("\n      2+⍳3\n3 4 5\n      ÷0\nDOMAIN ERROR\n      ÷0\n      ^\n      'done'\ndone\n      "),
            std::string::npos)
      << r.out;
}

TEST(IdeTranscript, WorkspaceBelow100KBShowsTheAlertAndEndsTheRun) {
  const run_result r = RunIde("1+1\n", "-wssize 99");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "[stderr] KOVA Error: Invalid WS size (less than 100 KB). Program aborted\n");
}

TEST(IdeTranscript, TheTaskEndingEndsTheRunWithItsText) {
  const run_result r = RunIde("3×4\n)OFF\n5\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      3×4\n12\n      )OFF\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\n      5\n"), std::string::npos) << r.out;
}

TEST(IdeTranscript, DirectivesTypePressNamedKeysAndObeyCommands) {
  const run_result r = RunIde(
      "⍝⍝ type 5×\n⍝⍝ key backspace\n⍝⍝ type +1\n⍝⍝ key return\n⍝⍝ key cmd+up\n⍝⍝ key return\n"
      "⍝⍝ key ctrl+return\n⍝⍝ key sideways\n⍝⍝ click 5002\n⍝⍝ session\n⍝⍝ key escape\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      5+1\n6\n      5+1\n6\n      "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[stderr] kova-ide: transcript step not understood: key sideways\n"), std::string::npos)
      << r.out;
  // Clear Session History leaves the bare prompt, after which the next line runs.
  const run_result cleared = RunIde("1+1\n⍝⍝ cmd 13800\n'after'\n⍝⍝ cmd 99999\n⍝⍝ cmd 13801\n");
  EXPECT_EQ(cleared.out,
            "      'after'\nafter\n      [stderr] KOVA Warning: Clear the whole of your current session window?\n"
            "[stderr] Load APL session: \n");
}

TEST(IdeTranscript, TwoPathsAtLaunchLoadTheLast) {
  char folder[] = "/tmp/kova_ide_documents_XXXXXX";
  const std::string dir = ::mkdtemp(folder);
  RunIde("X←'one'\n)SAVE '" + dir + "/WS1'\nX←'two'\n)SAVE '" + dir + "/WS2'\n");
  const run_result r = RunIde("X\n", dir + "/WS2 " + dir + "/WS1");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      X\none\n      "), std::string::npos) << r.out;
  std::filesystem::remove_all(dir);
}

// A program's Button is clicked by its tie, the widget's pane id; ⎕WE runs the handler.
// A shown window takes the keys: the session is brought forward before each line.
TEST(IdeTranscript, AClickOnAWindowObjectsButtonRunsItsHandlerByWE) {
  const run_result r = RunIde(
      "'F' ⎕WI 'New' 'Form' ('where' 38 10 10 40)\n⍝⍝ session\n⍬\n⍝⍝ session\n"
      "'F.B' ⎕WI 'New' 'Button' ('where' 1 1 2 10) ('onClick' 'N←N+1')\n⍝⍝ session\nN←0\n"
      "⍝⍝ click 10000\n⍝⍝ session\n⎕WE 0\n⍝⍝ session\nN\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      N\n1\n      "), std::string::npos) << r.out;
}

// )EDIT of a variable shows the array editor, which takes the keys: a cell typed into,
// Return stores it, the Fix command puts the array back into the workspace.
TEST(IdeTranscript, TheArrayEditorTakesTypedCellsAndTheFixCommand) {
  const run_result r = RunIde(
      "M←2 3⍴⍳6\n)EDIT M\n⍝⍝ type 9\n⍝⍝ key return\n"
      "⍝⍝ cmd 14300\n⍝⍝ session\nM\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      M\n9 2 3\n4 5 6\n      "), std::string::npos) << r.out;
}

// The Edit command's dialog takes the steps while it runs: a name typed into its field,
// OK clicked, and the editor it opened takes the next ones.
TEST(IdeTranscript, TheEditDialogTakesTypedNamesAndClicks) {
  const run_result r = RunIde(
      "M←2 3⍴⍳6\n⍝⍝ cmd 13307\n⍝⍝ type M\n⍝⍝ click 5001\n⍝⍝ type 9\n⍝⍝ key return\n"
      "⍝⍝ cmd 14300\n⍝⍝ session\nM\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      M\n9 2 3\n4 5 6\n      "), std::string::npos) << r.out;
}

// The debugger: a breakpoint met with no debug window takes the stopped dialog's OK and
// comes up in the debug window, with no stop line in the session; its buttons step
// (5017), resume (5016), run to the end of the function (5019) and clear the stack (5024).
TEST(IdeTranscript, ABreakpointGoesToTheDebuggerWhoseButtonsStepResumeAndClear) {
  const run_result r = RunIde(
      "⎕FX 'F' 'A←1' 'A←2' 'A←3' 'A←4' 'A←5'\n3 ⎕STOP 'F'\nF\n⍝⍝ click 5017\n⍝⍝ click 5016\n"
      "⍝⍝ session\nA\n)SI\n'end'\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      F\n      A\n5\n      )SI\n      'end'\nend\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("F[3]"), std::string::npos) << r.out;
  const run_result cleared = RunIde(
      "⎕FX 'G' 'B←1' 'B←2'\n⎕FX 'F' 'A←1' 'G' 'A←3'\n1 ⎕STOP 'G'\nF\n⍝⍝ click 5019\n"
      "⍝⍝ session\nB A\n⍝⍝ click 5024\n⍝⍝ session\n)SI\n'end'\n");
  EXPECT_EQ(cleared.status, 0);
  EXPECT_NE(cleared.out.find("\n      B A\n2 1\n      )SI\n      'end'\nend\n"), std::string::npos)
      << cleared.out;
}

// A signal to quit ends a kova-ide whose workspace is clear, asking nothing, also when it
// comes while the first task is still starting (the socket is there before the prompt).
TEST(IdeTranscript, SigtermAndSighupQuit) {
  for (const char* signal : {"TERM", "HUP"}) {
    char folder[] = "/tmp/kova_ide_signal_XXXXXX";
    const std::string dir = ::mkdtemp(folder);
    const std::string command = "cd " + dir + " && export XDG_CONFIG_HOME=" + dir + " XDG_RUNTIME_DIR=" + dir +
                                " QT_QPA_PLATFORM=offscreen; " KOVA_IDE_BINARY " 2>/dev/null & pid=$!; "
                                "for i in $(seq 200); do [ -S " + dir + "/kova/ide.socket ] && break; sleep 0.1; done; "
                                "kill -" + signal + " $pid; "
                                "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done; "
                                "kill -9 $pid 2>/dev/null; wait $pid; echo status=$?";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buffer[256];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
      ::pclose(p);
    }
    EXPECT_EQ(out, "status=0\n") << signal;
    EXPECT_FALSE(std::filesystem::exists(dir + "/kova/ide.socket")) << signal;
    std::filesystem::remove_all(dir);
  }
}

TEST(IdeTranscript, TheFindDialogAndTheEditCommandsFindAndReplaceInTheSession) {
  // Find Next from the session's Edit menu selects the earlier 2+3, which Return runs;
  // Replace All changes the echoed line, which Return runs as edited.
  const run_result r = RunIde(
      "1+1\n2+3\n⍝⍝ cmd 13306\n⍝⍝ type 2+3\n⍝⍝ cmd 13100\n⍝⍝ session\n⍝⍝ cmd 13308\n⍝⍝ key return\n"
      "X←'abc'\n⍝⍝ cmd 13306\n⍝⍝ type abc\n⍝⍝ click 5013\n⍝⍝ type xyz\n⍝⍝ click 5011\n⍝⍝ session\n"
      "⍝⍝ key return\nX\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      2+3\n5\n      2+3\n5\n      X←'abc'\n      X←'xyz'\n      X\nxyz\n      "),
            std::string::npos)
      << r.out;
}

// Watch windows: one opened from the Debug menu takes its expression from typed keys and
// follows it at each prompt, its output kept out of the session.
TEST(IdeTranscript, AWatchWindowFollowsItsExpressionOutsideTheSession) {
  const run_result r = RunIde("X←⍳5\n⍝⍝ cmd 14105\n⍝⍝ type X×2\n⍝⍝ key return\n⍝⍝ session\nX←X+10\n'done'\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      X←⍳5\n      X←X+10\n      'done'\ndone\n      "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("22 24"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("2 4 6"), std::string::npos) << r.out;
}

TEST(IdeTranscript, HardCopyPrintsTheSessionToAFileWithoutAPrinter) {
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::filesystem::path docs = std::filesystem::path(home) / "Documents";
  const std::filesystem::path pdf =
      (std::filesystem::is_directory(docs) ? docs : std::filesystem::path(home)) / "KOVA print.pdf";
  std::filesystem::remove(pdf);
  // Under the address sanitizer, its leak checker's scan at exit stops on the dynamic
  // thread-local ranges the system's print plugin leaves (its tracer faults); the run is
  // checked for memory errors without it.
#if defined(__SANITIZE_ADDRESS__)
  const std::string env = "ASAN_OPTIONS=detect_leaks=0";
#else
  const std::string env;
#endif
  const run_result r = RunIde("⎕HC 1000\n⎕HC 1\n'printed'\n⎕HC 99\n⎕HC 0\n", {}, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      ⎕HC 1000\n6\n      ⎕HC 1\n0\n      'printed'\nprinted\n      ⎕HC 99\n1\n"
                       "      ⎕HC 0\n0\n"),
            std::string::npos)
      << r.out;
  std::ifstream file(pdf, std::ios::binary);
  std::string head(4, '\0');
  file.read(head.data(), 4);
  EXPECT_EQ(head, "%PDF") << pdf;
}

// Host window numbers below 2 are the session window: it shows in the window map with its
// text view, takes text and gives its text back.
TEST(IdeTranscript, TheHostChannelsWindowOneIsTheSessionWindow) {
  // The text lands where the session's caret is: on the next input line, a comment.
  const run_result r = RunIde("⎕IO←0\n(⍇[1000] 5 113 0 0)[1]\n'⍝marker'⍈[1000] 5 112 1 0\n\n"
                              "2≤+/'marker'⍷⍇[1000] 5 112 1 0\n0<⍇[1000] 5 1 0 0\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      (⍇[1000] 5 113 0 0)[1]\n2\n      '⍝marker'⍈[1000] 5 112 1 0\n⍝marker"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("⍷⍇[1000] 5 112 1 0\n1\n      0<⍇[1000] 5 1 0 0\n1\n"), std::string::npos) << r.out;
}

// The array editor's clipboard: Copy takes the current cell, the grid's first arrow key
// makes that cell current and the second moves on, Paste puts the copy there.
TEST(IdeTranscript, TheArrayEditorsCopyAndPasteMoveACell) {
  const run_result r = RunIde(
      "M←2 3⍴⍳6\n)EDIT M\n⍝⍝ cmd 13\n⍝⍝ key right\n⍝⍝ key right\n⍝⍝ cmd 14\n"
      "⍝⍝ cmd 14300\n⍝⍝ session\nM\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      M\n1 1 3\n4 5 6\n      "), std::string::npos) << r.out;
}

// An element editor opened by its button takes typed cells; closed, its element goes back
// into the array, which the fix stores.
TEST(IdeTranscript, TheElementEditorWritesItsElementBack) {
  const run_result r = RunIde(
      "M←2 3⍴⍳6\n)EDIT M\n⍝⍝ click 5027\n⍝⍝ type 9\n⍝⍝ key return\n⍝⍝ cmd 13100\n"
      "⍝⍝ cmd 14300\n⍝⍝ session\nM\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      M\n9 2 3\n4 5 6\n      "), std::string::npos) << r.out;
}

// The class editor: its New Constructor command (the pop-up's) puts the constructor into
// the class at once, as the class's text then shows.
TEST(IdeTranscript, TheClassEditorsNewConstructorReachesTheWorkspace) {
  const run_result r =
      RunIde("⎕FX 'Shape {' 'Colour←0' '}'\n)EDIT Shape\n⍝⍝ cmd 17301\n⍝⍝ session\n⎕CR 'Shape'\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      ⎕CR 'Shape'\nShape {\nColour←0\n\n∇Shape\n∇\n}\n"), std::string::npos) << r.out;
}

// The array editor's dialogs take their answers from the steps: a count typed over the
// field, a radio button and the second confirming button clicked, items chosen from the
// change dialog's lists; the fixed array shows each answer.
TEST(IdeTranscript, TheArrayDialogsChoicesReachTheFixedArray) {
  const run_result r = RunIde(
      "M←2 3⍴⍳6\n)EDIT M\n"
      "⍝⍝ click 5028\n⍝⍝ text 5032 2\n⍝⍝ click 5006\n⍝⍝ click 5007\n⍝⍝ cmd 14300\n⍝⍝ session\nM\n"
      "⍝⍝ click 5029\n⍝⍝ text 5032 \n⍝⍝ text 5032 1\n⍝⍝ click 5001\n⍝⍝ cmd 14300\n⍝⍝ session\nM\n"
      "⍝⍝ click 5024\n⍝⍝ choose 5009 2\n⍝⍝ text 5032 7\n⍝⍝ choose 5015 3\n⍝⍝ click 5001\n⍝⍝ cmd 14300\n"
      "⍝⍝ session\nM\n"
      "⍝⍝ text 9999 1\n⍝⍝ choose 5009 9\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n      M\n1 0 0 2 3\n4 0 0 5 6\n      M\n4 0 0 5 6\n      M\n4 0 0 5 6 4 0\n      "),
            std::string::npos)
      << r.out;
  // Panes that no shown window holds: not understood.
  EXPECT_NE(r.out.find("[stderr] kova-ide: transcript step not understood: text 9999 1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[stderr] kova-ide: transcript step not understood: choose 5009 9\n"), std::string::npos)
      << r.out;
}

// "choose" clicks a list's row: the Edit dialog's second variable opens and takes the
// typed cell.
TEST(IdeTranscript, AListRowIsChosenByItsNumber) {
  const run_result r = RunIde(
      "M←2 3⍴⍳6\nN←1 2 3\n⍝⍝ cmd 13307\n⍝⍝ click 5008\n⍝⍝ choose 5006 2\n⍝⍝ click 5001\n⍝⍝ type 9\n"
      "⍝⍝ key return\n⍝⍝ cmd 14300\n⍝⍝ session\nN\nM\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n      N\n9 2 3\n      M\n1 2 3\n4 5 6\n      "), std::string::npos) << r.out;
}

// The keys of the dialogs and keyboard windows, and tab sheets: a click on the
// Miscellaneous sheet's tab brings it forward, so that its port edit takes the click;
// Home, Delete and Enter edit the port and press OK. F1 to F20 are keys, F16 to F20 the
// shifted F1 to F5, and type the texts ⎕PFKEY gave them; F21 is none.
TEST(IdeTranscript, NamedKeysAndATabSheetsClickReachThePreferences) {
  const run_result r = RunIde(
      "'2+3' ⎕PFKEY 12\n'4×5' ⎕PFKEY 17\n⍝⍝ key f12\n⍝⍝ key return\n⍝⍝ key f17\n⍝⍝ key return\n"
      "⍝⍝ key f21\n⍝⍝ key f0\n'keys'\n"
      "⍝⍝ cmd 27\n⍝⍝ click 5181\n⍝⍝ click 5197\n⍝⍝ key pageup\n⍝⍝ key pagedown\n⍝⍝ key end\n"
      "⍝⍝ key home\n⍝⍝ type 9\n⍝⍝ key enter\n⍝⍝ key home\n⍝⍝ key delete\n⍝⍝ key enter\n'done'\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      2+3\n5\n      4×5\n20\n      'keys'\nkeys\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n      'done'\ndone\n"), std::string::npos) << r.out;
  // The first Enter finds the port 91134; Delete after Home leaves 1134, which OK takes.
  const std::string alert = "[stderr] KOVA Error: Invalid TCP/IP port - should be an integer less than 65535\n";
  const size_t first = r.out.find(alert);
  EXPECT_NE(first, std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(alert, first + 1), std::string::npos) << r.out;
  const std::string unknown = "[stderr] kova-ide: transcript step not understood: key ";
  EXPECT_NE(r.out.find(unknown + "f21\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(unknown + "f0\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(unknown + "f12\n"), std::string::npos) << r.out;
}

// 2 ⎕EDIT of a name not yet known asks for the new class's parent, and OK makes it; the
// class editor's New Method and New Property ask for their names and fix the members in
// the class at once. (The session is called for twice: the window system gives the
// front back to it when the dialog goes, and the editor comes up after that.)
TEST(IdeTranscript, TwoEditOfAnUnknownNameMakesAClassWhoseEditorAddsMembers) {
  const run_result r = RunIde(
      "2 ⎕EDIT 'Thing'\n⍝⍝ click 5001\n⍝⍝ session\n⍝⍝ session\n⎕NC 'Thing'\n)EDIT Thing\n"
      "⍝⍝ cmd 17102\n⍝⍝ text 5004 Draw\n⍝⍝ click 5001\n⍝⍝ cmd 17103\n⍝⍝ text 5004 Colour\n⍝⍝ click 5001\n"
      "⍝⍝ session\n⎕CR 'Thing'\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\n      ⎕NC 'Thing'\n9\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n      ⎕CR 'Thing'\nThing {\nColour←\n\n∇Draw\n∇\n}\n"), std::string::npos) << r.out;
}

}  // namespace

// An APL object's child with a session window: the line it is given shows in its own
// session, which the object reads back; its window takes the place the object gives it.
TEST(IdeTranscript, AnAplObjectsChildShowsItsLinesInItsOwnSession) {
  const run_result r = RunIde(
      "'C' ⎕WI 'New' 'APL' ('where' 5 5 20 60)\n'C' ⎕WI 'onExecute' 'X←⎕WARG'\n'C' ⎕WI 'open'\n"
      "⍝⍝ session\n⍝⍝ session\nZ←⎕DL 0.2\n'C' ⎕WI 'execute' '2+2'\nZ←⎕DL 0.2\n⎕WE 0\nX\n"
      "¯8↑'C' ⎕WI 'text'\n2↓'C' ⎕WI 'where'\n'C' ⎕WI 'status'\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\n      X\n2+2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("¯8↑'C' ⎕WI 'text'\n4\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n      2↓'C' ⎕WI 'where'\n20 60\n      'C' ⎕WI 'status'\n1\n"), std::string::npos) << r.out;
}
