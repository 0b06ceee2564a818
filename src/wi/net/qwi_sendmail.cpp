/*
 * Lets an APL program fill in a mail message through numbered properties and send it over SMTP.
 * Values arriving in SetProperty are turned from APL arrays into strings and handed to the
 * object's one VSendMail, which holds the whole state of the message and the connection.
 * GetProperty goes the other way, but it also runs the actions: reading open, close, sendmessage
 * or clear performs them and delivers their result. Waits inside the sender call net_give_way, so
 * the rest of the task can go on. The class becomes available once install_sendmail_object has
 * entered its maker.
 */
#include "wi/net/qwi_sendmail.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frame.h"
#include "host/charset.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "wi/net/qwi_net.h"

namespace kova {
namespace {

using namespace qwi;

namespace smp {
// These ids index the props array in ValidForClass and pick the cases in GetProperty and
// SetProperty, so an id added here needs its place in those as well. status, timeout, close and
// open carry the same numbers as in the Socket class.
constexpr int32_t status = 169;
constexpr int32_t host = 229;
constexpr int32_t user = 230;
constexpr int32_t password = 231;
constexpr int32_t timeout = 232;
constexpr int32_t attachments = 235;
constexpr int32_t body = 236;
constexpr int32_t from = 238;
constexpr int32_t to = 239;
constexpr int32_t cc = 240;
constexpr int32_t bcc = 241;
constexpr int32_t replyto = 242;
constexpr int32_t subject = 246;
constexpr int32_t serverreply = 248;
constexpr int32_t clear = 265;
constexpr int32_t close = 267;
constexpr int32_t open = 273;
constexpr int32_t sendmessage = 344;
}  // namespace smp

constexpr int32_t sendmail_class = 57;
// Two limits for attachment names: one cut out of a CR-separated vector keeps 999 bytes, a row of
// a character matrix 1023.
constexpr uint32_t text_max = 999;
constexpr uint32_t row_max = 1023;
constexpr uint8_t cr = 13, lf = 10;

// A text of any length.
int read_long_text(const uint8_t* value, std::string& out) {
  // The translated text comes back in a block that this function must free; it is copied into
  // `out` first. On an error code `out` keeps its old value.
  char* kept = nullptr;
  if (const int rc = keep_translated_text(value, &kept)) return rc;
  out = kept;
  std::free(kept);
  return 0;
}

// Passes each byte through fontout, one for one, so the result has exactly n bytes, trailing
// blanks included.
std::string font_bytes(const uint8_t* data, size_t n) {
  std::string s(n, '\0');
  for (size_t k = 0; k < n; ++k) s[k] = static_cast<char>(fontout(data[k]));
  return s;
}

// One name of a character vector split at CR, at most its first 999.
std::vector<std::string> split_names(const uint8_t* data, size_t n) {
  // CR separates and does not terminate: "a", CR, "b" gives two names, and "a", CR gives "a" and
  // an empty name. With n = 0 the loop would still push one empty name, which is why
  // set_attachments calls this only for a count above 0.
  std::vector<std::string> names;
  size_t at = 0;
  for (;;) {
    size_t end = at;
    while (end < n && data[end] != cr) ++end;
    names.push_back(font_bytes(data + at, std::min<size_t>(end - at, text_max)));
    if (end >= n) break;
    at = end + 1;
  }
  return names;
}

}  // namespace

int QwiSendMail::default_port = mail::VSendMail::default_port;

// The port is fixed here for the life of the object; a later change of default_port reaches only
// objects made after it.
QwiSendMail::QwiSendMail(apl_task* task, const std::string& name, QwiObj* parent, int port) : QwiObj(task, parent) {
  name_ = name;
  class_id_ = sendmail_class;
  sender_ = std::make_unique<mail::VSendMail>(port);
  // The sender calls this while it waits; a false answer means the task was asked to quit or has
  // an attention pending, and the wait should end.
  sender_->set_give_way([task] { return net_give_way(task); });
}

// The sender goes with the object: an open connection says QUIT first.
QwiSendMail::~QwiSendMail() = default;

void QwiSendMail::ValidForClass(bool* props, bool* events) {
  // The inherited ids are marked first, then this class adds its own; nothing is set to false
  // here.
  ValidAtThisLevel(props, events);
  for (int32_t id : {smp::status, smp::host, smp::user, smp::password, smp::timeout, smp::attachments, smp::body,
                     smp::from, smp::to, smp::cc, smp::bcc, smp::replyto, smp::subject, smp::serverreply, smp::clear,
                     smp::close, smp::open, smp::sendmessage})
    props[id] = true;
}

// Some of these ids have side effects: open, close, sendmessage and clear act on the sender at the
// moment they are read. Their outcome is an integer scalar for open and sendmessage and an empty
// matrix for close and clear.
int QwiSendMail::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  mail::VSendMail& s = *sender_;
  switch (id) {
    case smp::host: return deliver(result, space, host_text_image(s.GetMailHost()));
    case smp::user: return deliver(result, space, host_text_image(s.GetUser()));
    // The password is never read back.
    case smp::password: return deliver(result, space, text_image({}));
    case smp::timeout: return deliver(result, space, ints_image({s.GetTimeOut()}, {}));
    case smp::from: return deliver(result, space, host_text_image(s.GetFrom()));
    case smp::to: return deliver(result, space, host_text_image(s.GetTo()));
    case smp::cc: return deliver(result, space, host_text_image(s.GetCC()));
    case smp::bcc: return deliver(result, space, host_text_image(s.GetBCC()));
    case smp::replyto: return deliver(result, space, host_text_image(s.GetReplyTo()));
    case smp::subject: return deliver(result, space, host_text_image(s.GetSubject()));
    case smp::body: return deliver(result, space, host_text_image(s.GetBody()));
    case smp::attachments: {
      std::vector<std::vector<uint8_t>> items;
      for (const std::string& f : s.GetAttachments()) items.push_back(host_text_image(f));
      // Without files the answer is still a nested vector, of shape 0 and with an empty text image
      // to go with it, instead of an empty list passed to nested_image.
      if (items.empty()) return deliver(result, space, empty_nested({0}, text_image({})));
      const auto n = static_cast<uint32_t>(items.size());
      return deliver(result, space, nested_image(items, {n}));
    }
    case smp::serverreply: return deliver(result, space, host_text_image(s.GetLatestReply()));
    // Two integers: 1 or 0 for connected, then the latest error number.
    case smp::status: return deliver(result, space, ints_image({s.IsConnected() ? 1 : 0, s.GetLatestErrorNum()}, {2}));
    case smp::open: return deliver(result, space, ints_image({s.DoConnect()}, {}));
    case smp::close:
      if (s.DoDisconnect() != 0) return qerr::no_memory;
      return return_empty_matrix(result);
    case smp::sendmessage: return deliver(result, space, ints_image({s.SendMessage()}, {}));
    case smp::clear:
      s.ClearMessage();
      return return_empty_matrix(result);
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiSendMail::SetProperty(int32_t id, const uint8_t* value) {
  mail::VSendMail& s = *sender_;
  std::string text;
  int32_t n = 0;
  switch (id) {
    case smp::host:
    case smp::user:
    case smp::password:
    case smp::from:
    case smp::replyto:
    case smp::subject:
      // One read with the 999 limit serves all six ids, and the tests on `id` below pick the one
      // setter. A failed read returns before any setter runs, so the old value stays.
      if (const int rc = read_display_text(value, text, text_max)) return rc;
      if (id == smp::host) s.SetMailHost(text);
      if (id == smp::user) s.SetUser(text);
      if (id == smp::password) s.SetPassword(text);
      if (id == smp::from) s.SetFrom(text);
      if (id == smp::replyto) s.SetReplyTo(text);
      if (id == smp::subject) s.SetSubject(text);
      return 0;
    case smp::to:
    case smp::cc:
    case smp::bcc:
    case smp::body:
      // Address lists and the body can be longer than 999 bytes, so they take the path without
      // text_max.
      if (const int rc = read_long_text(value, text)) return rc;
      if (id == smp::to) s.SetTo(text);
      if (id == smp::cc) s.SetCC(text);
      if (id == smp::bcc) s.SetBCC(text);
      if (id == smp::body) s.SetBody(text);
      return 0;
    case smp::timeout:
      if (const int rc = get_one_integer(value, &n)) return rc;
      s.SetTimeOut(n);
      return 0;
    case smp::attachments: return set_attachments(value);
    default: return QwiObj::SetProperty(id, value);
  }
}

// Accepts four forms: a nested scalar holding a character vector, a character vector, a nested
// vector of texts, and a character matrix with one name a row. The names are gathered first and
// handed over in one call at the end, so an error in, say, the third item leaves the earlier list
// of attachments whole. An empty vector replaces that list with an empty one.
int QwiSendMail::set_attachments(const uint8_t* value) {
  const uint8_t type = sub_type(value);
  // sub_rank4 gives four times the rank: 0 for a scalar, 4 for a vector, 8 for a matrix.
  const uint32_t rank = sub_rank4(value) / 4;
  const uint64_t count = sub_count(value);
  std::vector<std::string> names;
  if (type == ty::nested && rank == 0) {
    // A nested scalar: its item, a character vector.
    const uint8_t* item = sub_item(value, 0);
    if (sub_type(item) != ty::character || sub_rank4(item) / 4 != 1) return qerr::domain;
    if (sub_count(item) > 0) names = split_names(sub_data(item), sub_count(item));
  } else if (type == ty::character && rank == 1) {
    if (count > 0) names = split_names(sub_data(value), count);
  } else if (type == ty::nested && rank == 1) {
    for (uint64_t k = 0; k < count; ++k) {
      std::string name;
      if (const int rc = read_display_text(sub_item(value, k), name, text_max)) return rc;
      names.push_back(name);
    }
  } else if (type == ty::character && rank == 2) {
    const uint8_t* shape = value + arr::shape;
    uint32_t rows = 0, columns = 0;
    // The two lengths are copied out bytewise, since the value is a plain byte pointer with no
    // promise of alignment.
    std::memcpy(&rows, shape, 4);
    std::memcpy(&columns, shape + 4, 4);
    const uint8_t* data = sub_data(value);
    // A matrix without columns gives no names, however many rows it has. Otherwise row r starts at
    // r * columns, computed in size_t so that a big matrix does not wrap at 32 bits; with 1100
    // columns row 2 starts at 2200 and gives its first 1023 bytes.
    if (columns > 0)
      for (uint32_t r = 0; r < rows; ++r)
        names.push_back(font_bytes(data + size_t{r} * columns, std::min(columns, row_max)));
  } else {
    return qerr::domain;
  }
  sender_->SetAttachments(names);
  return 0;
}

namespace {
QwiObj* make_sendmail(apl_task* task, const std::string& name, QwiObj* parent, int32_t) {
  // default_port is read at each making, so setting it beforehand decides where the new object
  // sends.
  return new QwiSendMail(task, name, parent, QwiSendMail::default_port);
}
}  // namespace

// Must run before a program asks for this class; install_net_objects does it together with the
// other network classes.
void install_sendmail_object() { QwiSystem::makers[sendmail_class] = make_sendmail; }

}  // namespace kova
