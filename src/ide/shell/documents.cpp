// Documents: open and print requests, from the command line at launch and from a
// later kova-ide, which hands its paths over a Unix socket of the user's and exits;
// and the quit request, which signals give.
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/settings.h"
#include "ide/shell/app.h"
#include "ide/shell/session_win.h"
#include "ide/shell/shell.h"
#include "platform/events.h"
#include "platform/ticks.h"
#include "wi/core/qwi.h"

namespace {

constexpr int warning_question = 0x82;  // OK and Cancel, the caution icon
constexpr uint32_t command_q_message = 0x0C71;  // "q" on its key, 0x0C
// A request to print begins with this line (a path line always begins with "/").
const char* const print_line = "--print";

// A type that a signal handler may write; the handler's side does nothing but set it, and
// QuitSignalled reads and clears it from normal code.
volatile std::sig_atomic_t quit_signalled = 0;

bool fill_address(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The closing zero must fit too, so a path as long as the array is already refused.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The lines of a request, the cut last line of one at the limit left out.
std::vector<std::string> request_lines(const std::string& text, bool whole) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  // Text after the last newline counts only if the sender finished: "/a\n/b" gives both paths when
  // whole, otherwise just "/a".
  if (at < text.size() && whole) lines.push_back(text.substr(at));
  return lines;
}

}  // namespace

std::string document_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  return std::string(runtime) + "/kova/ide.socket";
}

bool send_document_request(const std::vector<std::string>& paths, bool print) {
  sockaddr_un address;
  if (!fill_address(document_socket_path(), address)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  std::string text = print ? std::string(print_line) + "\n" : std::string();
  for (const std::string& p : paths) {
    std::error_code ec;
    std::string line = std::filesystem::absolute(p, ec).string();
    // A path that cannot be made absolute goes as it was given.
    if (ec) line = p;
    line += '\n';
    // The newline counts towards the limit: after 4000 bytes a line of 96 still fits and one of 97
    // ends the request.
    if (text.size() + line.size() > document_request_limit) break;
    text += line;
  }
  size_t sent = 0;
  while (sent < text.size()) {
    // One send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed
    // receiver into an error here, where SIGPIPE would end the process.
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  ::close(fd);
  return sent == text.size();
}

// --- The requests ------------------------------------------------------------------------

void DEVID::OpenOrPrintDocList(const std::vector<std::string>& paths, bool print) {
  // Only the list drops duplicates; a path named before is still opened again when it comes last
  // in the request.
  for (const std::string& p : paths)
    if (std::find(mDocumentList.begin(), mDocumentList.end(), p) == mDocumentList.end()) mDocumentList.push_back(p);
  mPrintAction = print;
  if (paths.empty()) return;
  if (is_packaged_ws) {
    // The program learns of them through its onOpen event.
    if (mTask)
      if (auto* system = dynamic_cast<kova::QwiSystem*>(mTask->system_object))
        system->CheckUserEvent(kova::qwi::ev::open);
    return;
  }
  if (print) PrintDocument(paths.back());
  else OpenDocument(paths.back());
}

void DEVID::OpenDocument(const std::string& path) {
  std::error_code ec;
  // A path that does not exist is ignored; the error code form keeps a failed lookup from
  // throwing.
  if (!std::filesystem::exists(path, ec)) return;
  // Only the first request before a task exists is kept. A later one fails this test and, with no
  // session window yet, ends below without replacing it.
  if (mInitialWorkspace.empty() && !mLoadInitialWorkspace && !mTask) {
    // At launch: the first prompt loads it.
    mInitialWorkspace = path;
    mLoadInitialWorkspace = true;
    return;
  }
  TAPLSessionWin* session = mShell ? mShell->mSessionWindow : nullptr;
  if (!session) return;
  // Asks only when the safety setting is on and the workspace holds something; an answer other
  // than 1 leaves the workspace alone.
  if (kova::settings().safety && mTask && mTask->WSNotEmpty() &&
      TApplication::MessageBox("This will overwrite all your current workspace contents", "KOVA Warning",
                               warning_question) != 1)
    return;
  session->FakeSyscmd(")LOAD 99 ", path, ".aws");
  session->AddRecentFile(path);
}

void DEVID::PrintDocument(const std::string&) {}

void DEVID::QuitRequest() {
  EventRecord event;
  event.what = keyDown;
  event.message = command_q_message;
  event.when = TickCount();
  event.modifiers = cmdKey;
  // Goes through the same dispatch as a typed key, so window masks and command lookup apply to it
  // as well.
  DispatchEvent(event);
}

void DEVID::SignalQuit() { quit_signalled = 1; }

void DEVID::PreEvents() {
  if (!mLaunchDocuments.empty()) OpenOrPrintDocList(mLaunchDocuments, mLaunchPrint);
  // The limit of 100 rounds lets start-up go on when no open request comes. A launch document that
  // was accepted has already set the flag, and then no round runs.
  for (int round = 0; round < 100 && !mLoadInitialWorkspace; ++round) {
    EventRecord event;
    if (EventAvail(everyEvent, event)) ProcessNextEvent();
  }
}

// --- The socket ----------------------------------------------------------------------------

bool DEVID::ListenForDocuments() {
  const std::string path = document_socket_path();
  sockaddr_un address;
  if (!fill_address(path, address)) return false;
  const std::string folder = std::filesystem::path(path).parent_path().string();
  // A folder that is already there is fine here; the checks that follow decide whether it can be
  // used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat does not follow links, so a symbolic link in the folder's place is refused, as is a
  // folder of another user.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  if ((st.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return false;
  // A kova-ide that listens already keeps its socket (it takes the empty request
  // of this probe as nothing); one left by a run that ended answers nobody.
  if (const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0); probe >= 0) {
    const bool answered = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    // Leaving here matters: going on would remove the name of a socket that is still in use.
    if (answered) return false;
  }
  // Non-blocking, so an accept whose caller has already gone returns at once and does not hold up
  // the event loop.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());
  // bind fails on a name that exists, which is why the old one is removed just before.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  // Stored only after bind and listen succeed, so StopListening removes no socket file that this
  // run did not make.
  mListenSocket = fd;
  mSocketPath = path;
  mSocketNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(mSocketNotifier.get(), &QSocketNotifier::activated, [this] { TakeDocumentRequest(); });
  return true;
}

void DEVID::TakeDocumentRequest() {
  // The accepted socket does not inherit the non-blocking mode on Linux, so the reads below wait,
  // up to the timeout set for them.
  const int fd = ::accept4(mListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return;
  ucred peer{};
  socklen_t size = sizeof peer;
  // The kernel supplies the peer's user, and a connection from another user is closed before
  // anything is read.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
    ::close(fd);
    return;
  }
  // A sender that says nothing is not waited for long.
  timeval wait{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string text;
  char buffer[document_request_limit];
  bool whole = false;
  while (text.size() < document_request_limit) {
    const ssize_t n = ::recv(fd, buffer, document_request_limit - text.size(), 0);
    // Only an orderly close by the sender makes the request whole; a timeout, an error or reaching
    // the limit leaves the last unfinished line to be dropped.
    if (n == 0) whole = true;
    if (n <= 0) break;
    text.append(buffer, size_t(n));
  }
  ::close(fd);
  std::vector<std::string> paths = request_lines(text, whole);
  const bool print = !paths.empty() && paths.front() == print_line;
  if (print) paths.erase(paths.begin());
  std::erase_if(paths, [](const std::string& p) { return p.empty(); });
  OpenOrPrintDocList(paths, print);
}

void DEVID::StopListening() {
  // The notifier goes first, because it must not watch a descriptor that is closed.
  mSocketNotifier.reset();
  if (mListenSocket >= 0) {
    ::close(mListenSocket);
    ::unlink(mSocketPath.c_str());
    // Makes a second call do nothing.
    mListenSocket = -1;
  }
}

bool DEVID::QuitSignalled() {
  if (!quit_signalled) return false;
  // Cleared as it is reported, so one signal is answered with true once.
  quit_signalled = 0;
  return true;
}
