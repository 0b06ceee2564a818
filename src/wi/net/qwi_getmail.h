// The Getmail window object: reads a POP3 mailbox through the mail
// retriever (net/mail/pop3.h): the message list, a message's header or
// whole text with its bodies, attachments saved into a folder, deletions.
// Served on the task's own side, so its waits sleep the task's fiber.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/base64.h"
#include "wi/core/qwi.h"

namespace kova {

class QwiGetMail final : public QwiObj {
 public:
  QwiGetMail(apl_task* task, const std::string& name, QwiObj* parent);
  ~QwiGetMail() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  VGetMail& retriever() { return *retriever_; }
  // A new retriever that talks to another port (the tests' servers).
  void use_port(int port);

 private:
  int messages(uint8_t* result, uint32_t space);
  std::unique_ptr<VGetMail> retriever_;
};

// Enters the class's maker.
void install_getmail_object();

}  // namespace kova
