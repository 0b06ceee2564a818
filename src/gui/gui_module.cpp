// The windows' module (gui/gui_module.h): the application object, the
// hidden main form and the event loop that drives a terminal session once
// it has windows.
#include "gui/gui_module.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "session/host_devices.h"
#include "platform/application.h"
#include "platform/menu_model.h"
#include "widgets/controls/application.h"
#include "widgets/controls/form.h"
#include "wi/host/host_dialogs.h"
#include "wi/host/windowing_devices.h"
#include "platform/standard_dialogs.h"
#include "widgets/controls/message_box.h"
#include "widgets/controls/services.h"
#include "wi/charts/qwi_chart.h"
#include "wi/qt/qwi_qt_backend.h"
#include "wi/grid/qwi_grid.h"
#include "wi/qt/qwi_qt_events.h"
#include "wi/image/image_objects.h"
#include "wi/browser/qwi_browser.h"

namespace {

int app_argc = 1;
char app_name[] = "kova";
char* app_argv[] = {app_name, nullptr};

LApplication* application = nullptr;
// The widget framework's application object: its dispatcher hands the
// windows' clicks and keys to their panes and draws what changed; it makes
// the screen object too.
class module_application final : public TApplication {
 public:
  // Its periodical is not started: the session's turns are the module's own.
  void SpendTime(const EventRecord&) override {}
  // An item of the program's menus 10 to 99: the session's first task keeps
  // the choice for its menu device.
  bool ObeyCommand(CommandT command, void* param) override {
    if (IsSyntheticCommand(command)) {
      const int menu = SyntheticMenuID(command);
      if (menu >= 10 && menu <= 99) {
        if (kova::host_device_state* state = kova::first_host_devices())
          kova::store_host_menu_choice(*state, menu, SyntheticMenuItem(command));
        return true;
      }
    }
    return TApplication::ObeyCommand(command, param);
  }
  // Events go through the window objects' raw-event masks, keys filling the key record,
  // as the desktop's do.
  void DispatchEvent(const EventRecord& event) override {
    kova::dispatch_through_masks(*this, event, [this](const EventRecord& e) { TApplication::DispatchEvent(e); });
  }
  bool FormCloseBox(TForm& form, const EventRecord&) override { return kova::close_box_through_masks(form); }
};
TApplication* framework = nullptr;
// The main form: never shown; the owner of the window objects' forms and dialogs.
TForm* MainForm = nullptr;

// The platform: the user's (QT_QPA_PLATFORM), else the X server or the
// Wayland compositor of the session when there is one, else offscreen. One
// that cannot be had falls back to offscreen (Qt says why), where Qt would
// end the process, and the session with it.
void choose_platform() {
  QByteArray platform = qgetenv("QT_QPA_PLATFORM");
  if (platform.isEmpty()) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
      platform = "xcb";
    else if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      platform = "wayland";
  }
  if (platform.isEmpty())
    platform = "offscreen";
  else if (!platform.split(';').contains("offscreen"))
    platform += ";offscreen";
  qputenv("QT_QPA_PLATFORM", platform);
}

// The widgets behind the window objects: the window-object classes are
// kova's, and from here on they make their widgets through the backend on
// the widget framework (top-level windows without an owner: the main form
// is never shown). The first window loads the module before it is made,
// so every window and control has its widget.
void install_gui_backend(TForm* /*main_form*/) {
  kova::install_qt_window_widgets();
  // The Grid lives beside its string grid, on this side.
  kova::install_grid_objects();
  // The Chart and Series objects with their chart control.
  kova::install_chart_objects();
  kova::install_image_objects();
  // The Browser with its web view.
  kova::install_browser_objects();
  kova::install_windowing_devices();
}

// Offscreen nobody can answer a modal box: a message box takes its default
// button (else its first) and a standard dialog is cancelled, each noted on
// standard error as its title and what it says.
const char* dialog_kind(EStdDialog kind) {
  switch (kind) {
    case EStdDialog::OpenFile: return "open a file";
    case EStdDialog::SaveFile: return "save a file";
    case EStdDialog::Print: return "print";
    case EStdDialog::PageSetup: return "page set-up";
    case EStdDialog::Colour: return "choose a colour";
    case EStdDialog::Folder: return "choose a folder";
  }
  return "";
}

void answer_offscreen() {
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) return;
  TApplication::SetMessageBoxHandler([](const char* text, const char* caption, int flags) {
    std::fprintf(stderr, "%s: %s\n", caption, text);
    return TMessageBox::DefaultResult(flags);
  });
  SetStdDialogScript([](SStdDialog& d) {
    std::fprintf(stderr, "%s: %s (cancelled)\n", d.title.c_str(), dialog_kind(d.kind));
    return SStdDialogReply{};
  });
  // A matrix-defined dialog: Return, as its first item; one that does not end so ends
  // with no item chosen.
  kova::set_host_dialog_script([](kova::host_dialog& d) {
    d.Choose(1);
    std::fprintf(stderr, "dialog: %s\n", d.Ended() ? "item 1" : "closed");
  });
}

// The session's turns and its input, from the event loop.
class session_driver : public QObject {
 public:
  explicit session_driver(const kova::gui_loop& loop)
      : loop_(loop), input_(loop.input_fd, QSocketNotifier::Read) {
    next_.setSingleShot(true);
    QObject::connect(&next_, &QTimer::timeout, this, [this] { turn(); });
    QObject::connect(&input_, &QSocketNotifier::activated, this, [this] {
      loop_.input_ready(loop_.context);
      watch_input();
      next_.start(0);
    });
    watch_input();
    next_.start(0);
  }

 private:
  void watch_input() { input_.setEnabled(loop_.wants_input(loop_.context)); }
  void turn() {
    // The windows first: the clicks and keys queued since the last turn go
    // to their panes (and so to the objects' handlers), and the windows
    // draw what changed.
    framework->ProcessMessages();
    const int wait = loop_.turn(loop_.context);
    if (wait < 0) {
      input_.setEnabled(false);
      QCoreApplication::exit(0);
      return;
    }
    watch_input();
    next_.start(wait);
  }

  const kova::gui_loop& loop_;
  QTimer next_;
  QSocketNotifier input_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int kova_gui_open(char* message, size_t size) {
  try {
    choose_platform();
    // Qt takes the whole locale from the environment as it starts: the
    // session keeps the character type it reads and writes in.
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    // The web views share the application's drawing contexts, which must be asked for
    // before the application is made.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    application = new LApplication(app_argc, app_argv);
    std::setlocale(LC_CTYPE, ctype.c_str());
    // The session ends with its input or )OFF, never with its last window.
    QApplication::setQuitOnLastWindowClosed(false);
    framework = new module_application();
    MainForm = new TForm(nullptr);
    install_gui_backend(MainForm);
    answer_offscreen();
    // The page set-up is kept beside the settings, which were read before the windows came.
    ConnectPageSetupPreferences(true);
    return 0;
  } catch (const std::exception& e) {
    std::snprintf(message, size, "the application cannot be made: %s", e.what());
  } catch (...) {
    std::snprintf(message, size, "the application cannot be made");
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) void kova_gui_run(const kova::gui_loop* loop) {
  session_driver driver(*loop);
  QCoreApplication::exec();
}
