/*
 * Presents a POP3 mailbox to APL as properties of one object: each read or write becomes a call on
 * the mail retriever the object owns, and answers are packed into APL array images. A read returns
 * a setting, runs an action that takes no argument, such as open, close or reset, or hands over a
 * field of the message loaded last. Actions on a numbered message go through SetProperty, so a
 * program writes getsummary or getmessage first and then reads from, subject or body. The settings
 * and the loaded message live in the retriever.
 */
#include "wi/net/qwi_getmail.h"

#include <cstring>
#include <vector>

#include "core/values.h"

#include "marshal/marshal.h"
#include "net/mail/pop3.h"
#include "task/apl_task.h"
#include "wi/net/qwi_net.h"

namespace kova {
namespace {

using namespace qwi;

namespace gmp {
constexpr int32_t size = 3;
constexpr int32_t count = 42;
constexpr int32_t status = 169;
constexpr int32_t host = 229;
constexpr int32_t user = 230;
constexpr int32_t password = 231;
constexpr int32_t timeout = 232;
constexpr int32_t deleteonread = 233;
constexpr int32_t path = 234;
constexpr int32_t attachments = 235;
constexpr int32_t body = 236;
constexpr int32_t html = 237;
constexpr int32_t from = 238;
constexpr int32_t to = 239;
constexpr int32_t cc = 240;
constexpr int32_t replyto = 242;
constexpr int32_t date = 243;
constexpr int32_t header = 244;
constexpr int32_t id = 245;
constexpr int32_t subject = 246;
constexpr int32_t messages = 247;
constexpr int32_t serverreply = 248;
constexpr int32_t close = 267;
constexpr int32_t open = 273;
constexpr int32_t reset = 297;
constexpr int32_t getmessage = 342;
constexpr int32_t getsummary = 343;
constexpr int32_t deletemessage = 345;
}  // namespace gmp

constexpr int32_t getmail_class = 56;
constexpr uint32_t text_max = 999;
// Must equal the number of items messages() pushes for each message, since it is also the second
// axis of the result.
constexpr uint32_t message_columns = 7;

// An array image with its header written and its data zero.
std::vector<uint8_t> image_of(uint8_t type, const std::vector<uint32_t>& shape, uint32_t data) {
  // The header grows by four bytes for each axis, and the total is rounded up to a multiple of
  // four, so 37 bytes of header and data become 40. The length stored in the image counts that
  // padding.
  const uint32_t head = arr::shape + 4 * static_cast<uint32_t>(shape.size());
  std::vector<uint8_t> v((head + data + 3) & ~uint32_t{3}, 0);
  const auto length = static_cast<uint32_t>(v.size());
  std::memcpy(v.data() + 4, &length, 4);
  v[arr::type] = type;
  // The rank is kept as the byte length of the shape: 8 for a matrix, 0 for a scalar.
  const auto rank4 = static_cast<uint16_t>(4 * shape.size());
  std::memcpy(v.data() + arr::rank4, &rank4, 2);
  for (size_t i = 0; i < shape.size(); ++i) std::memcpy(v.data() + arr::shape + 4 * i, &shape[i], 4);
  return v;
}

std::vector<uint8_t> boolean_scalar(bool on) {
  std::vector<uint8_t> v = image_of(ty::boolean, {}, 4);
  // Booleans fill a word from its most significant bit.
  const uint32_t word = on ? 0x80000000u : 0;
  std::memcpy(v.data() + arr::shape, &word, 4);
  return v;
}

std::string without_line_ends(std::string s) {
  std::erase_if(s, [](char c) { return c == '\r' || c == '\n'; });
  return s;
}

QwiObj* make_getmail(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  return new QwiGetMail(task, name, parent);
}

}  // namespace

QwiGetMail::QwiGetMail(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  retriever_ = std::make_unique<VGetMail>();
  // The callback holds the task pointer and not this object, so the task must stay alive for as
  // long as the retriever may wait.
  retriever_->set_give_way([task] { return net_give_way(task); });
}

// Settings made on the old retriever, such as host, user and time-out, go with it, and a reference
// taken earlier from retriever() is left dangling. The give-way callback belongs to the retriever,
// so the new one needs it set again.
void QwiGetMail::use_port(int port) {
  apl_task* task = task_;
  retriever_ = std::make_unique<VGetMail>(port);
  retriever_->set_give_way([task] { return net_give_way(task); });
}

// The retriever closes an open connection as it goes.
QwiGetMail::~QwiGetMail() = default;

void QwiGetMail::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {gmp::size, gmp::count, gmp::status, gmp::host, gmp::user, gmp::password, gmp::timeout,
                     gmp::deleteonread, gmp::path, gmp::attachments, gmp::body, gmp::html, gmp::from, gmp::to, gmp::cc,
                     gmp::replyto, gmp::date, gmp::header, gmp::id, gmp::subject, gmp::messages, gmp::serverreply,
                     gmp::close, gmp::open, gmp::reset, gmp::getmessage, gmp::getsummary, gmp::deletemessage})
    props[id] = true;
}

int QwiGetMail::messages(uint8_t* result, uint32_t space) {
  VGetMail& m = *retriever_;
  const int n = m.GetCount();
  // With no messages the answer is still a matrix of seven columns, with no rows, so its shape
  // stays regular for the caller.
  if (n <= 0) return deliver(result, space, image_of(ty::character, {0, message_columns}, 0));
  std::vector<std::vector<uint8_t>> items;
  items.reserve(static_cast<size_t>(n) * message_columns);
  for (int k = 1; k <= n; ++k) {
    // Messages count from 1. The summary call loads the fields that the getters below read, so it
    // must come first, and it displaces the message loaded before this property was read. One
    // failure abandons the whole list.
    if (m.GetSummary(k)) return qerr::no_memory;
    items.push_back(host_text_image(m.GetFrom()));
    items.push_back(host_text_image(m.GetTo()));
    items.push_back(host_text_image(m.GetDate()));
    items.push_back(host_text_image(m.GetSubject()));
    items.push_back(ints_image({m.GetSize()}, {}));
    items.push_back(ints_image({m.HasAttachment() ? 1 : 0}, {}));
    items.push_back(host_text_image(without_line_ends(m.GetID())));
  }
  // Items lie in row order: 3 messages give 21 items, and item 7, counting from 0, is the sender
  // of message 2.
  return deliver(result, space, nested_image(items, {static_cast<uint32_t>(n), message_columns}));
}

int QwiGetMail::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  VGetMail& m = *retriever_;
  switch (id) {
    case gmp::host: return deliver(result, space, host_text_image(m.GetMailHost()));
    case gmp::user: return deliver(result, space, host_text_image(m.GetUser()));
    // The password is never read back.
    case gmp::password: return deliver(result, space, text_image({}));
    case gmp::timeout: return deliver(result, space, ints_image({m.GetTimeOut()}, {}));
    case gmp::deleteonread: return deliver(result, space, boolean_scalar(m.GetDeleteOnRead()));
    case gmp::path: return deliver(result, space, host_text_image(m.GetAttachPath()));
    case gmp::count: return deliver(result, space, ints_image({m.GetCount()}, {}));
    case gmp::messages: return messages(result, space);
    case gmp::size: return deliver(result, space, ints_image({m.GetSize()}, {}));
    case gmp::id: return deliver(result, space, host_text_image(m.GetID()));
    case gmp::header: return deliver(result, space, host_text_image(m.GetHeader()));
    case gmp::from: return deliver(result, space, host_text_image(m.GetFrom()));
    case gmp::to: return deliver(result, space, host_text_image(m.GetTo()));
    case gmp::cc: return deliver(result, space, host_text_image(m.GetCC()));
    case gmp::subject: return deliver(result, space, host_text_image(m.GetSubject()));
    case gmp::replyto: return deliver(result, space, host_text_image(m.GetReplyTo()));
    case gmp::date: return deliver(result, space, host_text_image(m.GetDate()));
    case gmp::body: return deliver(result, space, host_text_image(m.GetBodyAsText()));
    case gmp::html: return deliver(result, space, host_text_image(m.GetBodyAsHTML()));
    case gmp::attachments: {
      const std::vector<std::string>& paths = m.GetAttachments();
      // No attachments give a simple empty character vector; a single path still comes back
      // nested, as a vector of one item.
      if (paths.empty()) return deliver(result, space, text_image({}));
      std::vector<std::vector<uint8_t>> items;
      for (const std::string& p : paths) items.push_back(host_text_image(p));
      return deliver(result, space, nested_image(items, {static_cast<uint32_t>(items.size())}));
    }
    case gmp::serverreply: return deliver(result, space, host_text_image(m.GetLatestReply()));
    case gmp::status: return deliver(result, space, ints_image({m.IsConnected() ? 1 : 0, m.GetLatestErrorNum()}, {2}));
    // Reading this property is what connects. The retriever's return code goes to APL as the
    // value, whereas close turns a failure into an error.
    case gmp::open: return deliver(result, space, ints_image({m.DoConnect()}, {}));
    case gmp::close:
      if (m.DoDisconnect()) return qerr::no_memory;
      return deliver(result, space, ints_image({}, {0, 0}));
    case gmp::reset: m.Reset(); return deliver(result, space, ints_image({}, {0, 0}));
    case gmp::getsummary:
    case gmp::getmessage:
    case gmp::deletemessage: return qerr::domain;
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiGetMail::SetProperty(int32_t id, const uint8_t* value) {
  VGetMail& m = *retriever_;
  std::string text;
  int32_t n = 0;
  switch (id) {
    case gmp::host:
    case gmp::user:
    case gmp::password:
    case gmp::path: {
      if (const int rc = read_display_text(value, text, text_max)) return rc;
      if (id == gmp::host) m.SetMailHost(text);
      if (id == gmp::user) m.SetUser(text);
      if (id == gmp::password) m.SetPassword(text);
      if (id == gmp::path) m.SetAttachPath(text);
      return 0;
    }
    case gmp::timeout:
      if (get_one_integer(value, &n)) return qerr::domain;
      m.SetTimeOut(n);
      return 0;
    case gmp::deleteonread:
      if (get_one_boolean(value, &n)) return qerr::domain;
      m.SetDeleteOnRead(n != 0);
      return 0;
    case gmp::size:
    case gmp::id:
    case gmp::header:
    case gmp::from:
    case gmp::to:
    case gmp::cc:
    case gmp::subject:
    case gmp::replyto:
    case gmp::date:
    case gmp::body:
    case gmp::html:
    case gmp::attachments: return qerr::domain;
    case gmp::getsummary:
    case gmp::getmessage:
    case gmp::deletemessage: {
      if (get_one_integer(value, &n)) return qerr::domain;
      if (id == gmp::getmessage && task_) {
        // A message can never be larger than the workspace that is to hold it.
        const double room = task_->GetTaskSize();
        // Taken afresh from the task's size at each getmessage; without a task, or with a size of
        // zero, the earlier limit stays.
        if (room > 0) m.reply_limit = static_cast<size_t>(room);
      }
      const int rc = id == gmp::getsummary ? m.GetSummary(n) : id == gmp::getmessage ? m.GetMessage(n) : m.DeleteMessage(n);
      // An oversized reply comes back from the retriever as a plain no_memory, and only its error
      // number tells that case apart. APL is then told that the workspace is full.
      if (rc == qerr::no_memory && m.GetLatestErrorNum() == net::neterr::too_large) return qerr::ws_full;
      return rc;
    }
    default: return QwiObj::SetProperty(id, value);
  }
}

// Objects of this class are made through a static table indexed by class number, so this must run
// before a program asks for one.
void install_getmail_object() { QwiSystem::makers[getmail_class] = make_getmail; }

}  // namespace kova
