// kova-ide: the development environment in windows.
#include "platform/application.h"
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings.h"
#include "ide/editors/general_edit_window.h"
#include "ide/editors/class_dialogs.h"
#include "ide/editors/class_edit_window.h"
#include "ide/editors/edit_dialog.h"
#include "ide/editors/printed_listing.h"
#include "ide/editors/properties_window.h"
#include "ide/shell/app.h"
#include "ide/shell/screenshot.h"
#include "ide/shell/session_win.h"
#include "ide/shell/transcript.h"
#include "ide/tools/stopped_dialog.h"
#include "ide/tools/tools.h"
#include "platform/periodical.h"
#include "platform/standard_dialogs.h"
#include "wi/host/host_dialogs.h"

namespace {

void usage(std::FILE* f) {
  std::fputs("usage: kova-ide [--transcript FILE [--screenshot FILE]] [-settings options ...] [--print] [PATH ...]\n"
             "  --transcript FILE  type each line of FILE into the session, then write the\n"
             "                     session's text to standard output and quit\n"
             "  --screenshot FILE  at the end of the transcript, first save the screen as PNG\n",
             f);
}

// The default button of an alert: OK, or Yes for a Yes, No and Cancel question.
int default_answer(int flags) { return (flags & 15) == 8 ? 6 : 1; }

}  // namespace

int main(int argc, char** argv) {
  std::string transcript_path;
  std::string screenshot_path;
  std::vector<std::string> settings;
  std::vector<std::string> documents;
  bool print = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help") {
      usage(stdout);
      return 0;
    }
    if (a == "--transcript") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kova-ide: --transcript needs a file\n");
        return 2;
      }
      transcript_path = argv[++i];
      continue;
    }
    if (a == "--screenshot") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "kova-ide: --screenshot needs a file\n");
        return 2;
      }
      screenshot_path = argv[++i];
      continue;
    }
    if (a == "--print") {
      print = true;
      continue;
    }
    if (a.starts_with("--")) {
      std::fprintf(stderr, "kova-ide: unknown option '%s' (try --help)\n", argv[i]);
      return 2;
    }
    if (a.starts_with("-")) {
      settings.emplace_back(a);
      if (kova::option_takes_value(a) && i + 1 < argc) settings.emplace_back(argv[++i]);
      continue;
    }
    // The documents to open (print).
    documents.emplace_back(a);
  }

  // A kova-ide already running takes the documents: this one has done its part.
  if (transcript_path.empty() && !documents.empty() && send_document_request(documents, print)) return 0;

  std::vector<std::string> lines;
  if (!transcript_path.empty()) {
    std::ifstream in(transcript_path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "kova-ide: cannot read %s\n", transcript_path.c_str());
      return 2;
    }
    std::ostringstream text;
    text << in.rdbuf();
    lines = ide_transcript::split_lines(text.str());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  }

  // The web views share the application's drawing contexts, asked for before it is made.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  LApplication qt(argc, argv);
  // The general editor, with the class and instance editor for classes.
  RegisterClassEditor();
  RegisterEditDialog();
  RegisterPropertiesWindow();
  // Printed listings: the printout, its footer and the windows' print commands.
  RegisterPrintedListings();
  RegisterDebugTools();
  // The class dialogs: the shell's create-class question.
  RegisterClassDialogs();
  DEVID app(settings);
  app.mLaunchDocuments = documents;
  app.mLaunchPrint = print;
  // Later kova-ides hand their documents here; a transcript runs alone.
  if (transcript_path.empty()) app.ListenForDocuments();
  struct sigaction quit {};
  quit.sa_handler = [](int) { DEVID::SignalQuit(); };
  sigemptyset(&quit.sa_mask);
  for (int signal : {SIGTERM, SIGHUP}) sigaction(signal, &quit, nullptr);
  ide_transcript transcript(std::move(lines));
  if (!transcript_path.empty()) {
    // Nobody is there to answer: every alert takes its default button.
    TApplication::SetMessageBoxHandler([](const char* text, const char* caption, int flags) {
      std::fprintf(stderr, "%s: %s\n", caption, text);
      return default_answer(flags);
    });
    // The stopped dialog takes its default button, OK: the debugger comes up.
    StoppedDialogScript() = [](TAPLStoppedDialog&) { return 1; };
    // A file or print dialog that no step drives is cancelled, as by Escape.
    SetStdDialogScript([](SStdDialog& dialog) {
      std::fprintf(stderr, "%s: %s\n", dialog.title.c_str(), dialog.fileName.c_str());
      return SStdDialogReply{};
    });
    // A matrix-defined dialog of the host channel: Return, as its first item; one that
    // does not end so ends with no item chosen.
    kova::set_host_dialog_script([](kova::host_dialog& d) {
      d.Choose(1);
      std::fprintf(stderr, "dialog: %s\n", d.Ended() ? "item 1" : "closed");
    });
  }
  // The picture is of the screen as the last step left it, before the task
  // ends and takes its program's windows with it.
  bool shot = false;
  auto take_screenshot = [&] {
    if (shot || transcript_path.empty() || screenshot_path.empty()) return;
    shot = true;
    if (!SaveScreenshot(screenshot_path)) std::fprintf(stderr, "kova-ide: cannot write %s\n", screenshot_path.c_str());
  };
  if (!transcript_path.empty())
    app.mStep = [&transcript, &take_screenshot](DEVID& a) {
      if (transcript.step(a)) return true;
      take_screenshot();
      return false;
    };
  std::unique_ptr<LPeriodical> modalSteps;
  if (!transcript_path.empty()) modalSteps = steps_inside_modal_dialogs(app);
  const int status = app.Run();
  take_screenshot();
  if (!transcript_path.empty() && app.SessionWindow()) {
    const std::string text = app.SessionWindow()->TextUtf8();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  return status;
}
