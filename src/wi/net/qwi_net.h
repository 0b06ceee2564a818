// The window objects of the network: HTTPClient (fetches and posts over
// HTTP) and Socket (TCP as client or server). Both are served on the
// task's own side: their waits run on the task's fiber and give way
// between short slices, so the windows repaint and other tasks run; the
// task's quit and an attention request end a wait at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/http_client.h"
#include "wi/core/qwi.h"

namespace kova {

// The give-way step of a wait on behalf of `task`: sleeps the task's fiber
// a tick (nothing on the main side); false when the task is told to quit or
// has an attention request while attention is on.
bool net_give_way(apl_task* task);

// Texts between the network objects and APL. A host text as APL sees it:
// each character through the display font's table, each CR LF pair one CR;
// in place over `n` bytes (the text never grows), answering the characters
// left, or as a character vector.
size_t host_text_in_place(uint8_t* p, size_t n);
std::vector<uint8_t> host_text_image(const std::string& s);
// A character argument of at most `maximum` characters, in the display font.
int read_display_text(const uint8_t* value, std::string& out, uint32_t maximum);

class QwiHTTPClient final : public QwiObj {
 public:
  QwiHTTPClient(apl_task* task, const std::string& name, QwiObj* parent);
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  VHTTPClient& engine() { return *engine_; }

 private:
  int request(int32_t method, const uint8_t* value);
  std::unique_ptr<VHTTPClient> engine_;
};

class QwiSocket final : public QwiObj {
 public:
  QwiSocket(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiSocket() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  // The event poll of one object: onConnectRequest, onReceive, onDisconnect.
  void poll_events();

  int32_t descriptor = -1;
  int32_t state = 0;  // 0 none, 1 connected, 2 listening
  bool acceptPending = false;
  bool receivePending = false;
  int32_t family = 2;
  int32_t type = 1;
  int32_t protocol = 0;
  int32_t port = 0;
  int32_t lastError = 0;
  int32_t timeout = -1;

 private:
  int open(const uint8_t* value);
  int send(const uint8_t* value);
  void close_socket();
  int listen();
  int accept(uint8_t* result, uint32_t space);
  int receive(uint8_t* result, uint32_t space);
  // Waits for the descriptor to become readable within the time-out: 0
  // readable, 1 not, or the error code of a failed poll (120, 68).
  int wait_readable();
  int32_t id_ = -1;  // the small id APL sees as handle
};

// The polls the event service runs for every System object that has Socket
// objects.
void check_socket_events(QwiSystem* system);

// Enters the classes' makers and the socket poll.
void install_net_objects();

}  // namespace kova
