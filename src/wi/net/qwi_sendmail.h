// The Sendmail window object: composes a message (server, addresses,
// subject, body, files to attach) and sends it over SMTP. Served on the
// task's own side, so its waits sleep the task's fiber.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/mail/smtp.h"
#include "wi/core/qwi.h"

namespace kova {

class QwiSendMail final : public QwiObj {
 public:
  // `port` is the SMTP server's (25 unless a test says otherwise).
  QwiSendMail(apl_task* task, const std::string& name, QwiObj* parent, int port = mail::VSendMail::default_port);
  ~QwiSendMail() override;
  int GetProperty(int32_t id, uint8_t* result, uint32_t space) override;
  int SetProperty(int32_t id, const uint8_t* value) override;
  void ValidForClass(bool* props, bool* events) override;
  mail::VSendMail& sender() { return *sender_; }

  // The port every new Sendmail object sends to.
  static int default_port;

 private:
  int set_attachments(const uint8_t* value);
  std::unique_ptr<mail::VSendMail> sender_;
};

// Enters the class's maker.
void install_sendmail_object();

}  // namespace kova
