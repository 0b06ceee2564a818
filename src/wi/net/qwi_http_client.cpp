/*
 * Runs HTTP requests for APL programs through an engine object and produces a three-item array of
 * status code, content type and body. Settings pass to the engine through the property methods,
 * and writing get, post or head starts a request. A write has no result buffer, so the finished
 * array is left in the System object's kept_aside. The body is received straight into that array
 * when the engine uses the room offered to it, and copied from a string otherwise. Lengths are
 * settled last, because translating text can shorten the body.
 */
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "core/frame.h"
#include "marshal/marshal.h"
#include "task/apl_task.h"
#include "wi/net/qwi_net.h"

namespace kova {
namespace {

using namespace qwi;

namespace hcp {
constexpr int32_t style = 13;
constexpr int32_t status = 169;
constexpr int32_t user = 230;
constexpr int32_t password = 231;
constexpr int32_t timeout = 232;
constexpr int32_t header = 244;
constexpr int32_t serverreply = 248;
constexpr int32_t proxy = 253;
constexpr int32_t referrer = 254;
constexpr int32_t cookie = 255;
constexpr int32_t url = 256;
constexpr int32_t get = 349;
constexpr int32_t post = 350;
constexpr int32_t head = 351;
}  // namespace hcp

constexpr uint32_t text_max = 1999;
// Bits of the style number: 3 allows both cookies and redirects, 0 neither.
constexpr int32_t style_cookies = 1, style_redirects = 2;
constexpr uint32_t proxy_room_min = 24;

// A large buffer not touched yet is asked to be backed by large pages, so
// that filling it faults a page in a few hundred times instead of for every
// 4 KB.
void advise_large_pages(void* at, size_t n) {
  constexpr size_t worth = size_t{8} << 20;
  if (n < worth) return;
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  // The range is drawn inwards to whole pages, since madvise needs an aligned start and memory
  // around the buffer must stay out of it: with 4096-byte pages, a buffer at 0x10010 is advised
  // from 0x11000. The call's result is ignored, as the buffer works without large pages too.
  const uintptr_t start = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + n) & ~(page - 1);
  if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Where the last item's data begins, from the item's start.
constexpr uint32_t body_at = arr::shape + 4;

// The result whose last item, from `third`, holds `count` bytes of the body
// received in place: translated where it is text (never longer), its
// lengths written and the padding cleared.
void finish_result(std::vector<uint8_t>& image, uint32_t third, size_t count, bool as_text) {
  uint8_t* data = image.data() + third + body_at;
  if (as_text) count = host_text_in_place(data, count);
  // The image now ends at the body's end rounded up to four: 5 bytes take 8, the last 3 cleared.
  // Anything after that point is cut off, so the item must be the last one.
  image.resize(third + body_at + ((count + 3) & ~size_t{3}));
  for (size_t k = third + body_at + count; k < image.size(); ++k) image[k] = 0;
  // Three lengths must agree: the whole image's, the item's with header and padding, and the bare
  // character count without padding.
  const auto item_length = static_cast<uint32_t>(body_at + ((count + 3) & ~size_t{3}));
  const auto total = static_cast<uint32_t>(image.size());
  const auto n = static_cast<uint32_t>(count);
  std::memcpy(image.data() + 4, &total, 4);
  std::memcpy(image.data() + third + 4, &item_length, 4);
  std::memcpy(image.data() + third + arr::shape, &n, 4);
}

// The result of a request, (code, content type, body), built in one
// buffer: the body goes straight into its place, the last item's data.
std::vector<uint8_t> request_result(int code, const std::string& content_type, const std::string& body, bool as_text) {
  std::vector<uint8_t> image = nested_image({ints_image({code}, {}), host_text_image(content_type), text_image({})}, {3});
  uint32_t third = 0;
  // The nested data starts with a four-byte offset for each item, so the third is at byte 8.
  std::memcpy(&third, sub_data(image.data()) + 8, 4);
  // Filling in place needs the empty third item to be a bare header at the very end of the image.
  // With any other layout the body is packed as an ordinary item.
  if (third + body_at != image.size())
    return nested_image({ints_image({code}, {}), host_text_image(content_type), as_text ? host_text_image(body) : text_image(body)},
                        {3});
  image.resize(third + body_at + ((body.size() + 3) & ~size_t{3}));
  if (!body.empty()) std::memcpy(image.data() + third + body_at, body.data(), body.size());
  finish_result(image, third, body.size(), as_text);
  return image;
}

}  // namespace

QwiHTTPClient::QwiHTTPClient(apl_task* task, const std::string& name, QwiObj* parent) : QwiObj(task, parent) {
  name_ = name;
  engine_ = std::make_unique<VHTTPClient>();
  engine_->set_give_way([task] { return net_give_way(task); });
}

void QwiHTTPClient::ValidForClass(bool* props, bool* events) {
  ValidAtThisLevel(props, events);
  for (int32_t id : {hcp::style, hcp::status, hcp::user, hcp::password, hcp::timeout, hcp::header, hcp::serverreply,
                     hcp::proxy, hcp::referrer, hcp::cookie, hcp::url, hcp::get, hcp::post, hcp::head})
    props[id] = true;
}

int QwiHTTPClient::GetProperty(int32_t id, uint8_t* result, uint32_t space) {
  VHTTPClient& e = *engine_;
  switch (id) {
    case hcp::style:
      return deliver(result, space,
                     ints_image({(e.GetAllowCookies() ? style_cookies : 0) + (e.GetAllowRedirects() ? style_redirects : 0)}, {}));
    case hcp::status:
      return deliver(result, space, ints_image({e.IsConnected() ? 1 : 0, e.GetLatestErrorNum()}, {2}));
    case hcp::user: return deliver(result, space, host_text_image(e.GetUser()));
    // The password is never read back.
    case hcp::password: return deliver(result, space, text_image({}));
    case hcp::timeout: return deliver(result, space, ints_image({e.GetTimeOut()}, {}));
    case hcp::header: return deliver(result, space, host_text_image(e.GetHeader()));
    case hcp::serverreply: return deliver(result, space, host_text_image(e.GetLatestReply()));
    case hcp::proxy: {
      if (space < proxy_room_min) return qerr::ws_full;
      return deliver(result, space,
                     nested_image({host_text_image(e.GetProxyAddress()), ints_image({e.GetProxyPort()}, {})}, {2}));
    }
    case hcp::referrer: return deliver(result, space, host_text_image(e.GetReferrer()));
    case hcp::cookie: return deliver(result, space, host_text_image(e.GetCookie()));
    case hcp::url: return deliver(result, space, host_text_image(e.GetURL()));
    default: return QwiObj::GetProperty(id, result, space);
  }
}

int QwiHTTPClient::SetProperty(int32_t id, const uint8_t* value) {
  VHTTPClient& e = *engine_;
  std::string text;
  int32_t n = 0;
  switch (id) {
    case hcp::style:
      if (get_one_integer(value, &n)) return qerr::domain;
      e.SetAllowCookies((n & style_cookies) != 0);
      e.SetAllowRedirects((n & style_redirects) != 0);
      return 0;
    case hcp::status:
    case hcp::cookie:
    case hcp::url: return qerr::domain;
    case hcp::user:
    case hcp::password:
    case hcp::referrer: {
      if (const int rc = read_display_text(value, text, text_max)) return rc;
      if (id == hcp::user) e.SetUser(text);
      if (id == hcp::password) e.SetPassword(text);
      if (id == hcp::referrer) e.SetReferrer(text);
      return 0;
    }
    case hcp::timeout:
      if (get_one_integer(value, &n)) return qerr::domain;
      e.SetTimeOut(n);
      return 0;
    case hcp::proxy: {
      // An empty vector of any type turns the proxy off.
      if (sub_rank4(value) == 4 && sub_count(value) == 0) {
        e.SetProxyAddress({});
        e.SetProxyPort(0);
        return 0;
      }
      if (sub_type(value) != ty::nested || sub_rank4(value) != 4) return qerr::domain;
      if (sub_count(value) != 2) return qerr::length;
      // Both items are read before either is set, so a bad port leaves the old proxy whole.
      if (const int rc = read_display_text(sub_item(value, 0), text, text_max)) return rc;
      if (get_one_integer(sub_item(value, 1), &n)) return qerr::domain;
      e.SetProxyAddress(text);
      e.SetProxyPort(n);
      return 0;
    }
    case hcp::get:
    case hcp::post:
    case hcp::head: return request(id, value);
    default: return QwiObj::SetProperty(id, value);
  }
}

int QwiHTTPClient::request(int32_t method, const uint8_t* value) {
  std::string url;
  if (const int rc = read_display_text(value, url, text_max)) return rc;
  VHTTPClient& e = *engine_;
  // A reply can never be larger than the workspace that is to hold it.
  if (task_) {
    const double room = task_->GetTaskSize();
    if (room > 0) e.reply_limit = static_cast<size_t>(room);
  }
  std::string content_type, body;
  // A successful GET's body is received straight into its place in the result.
  std::vector<uint8_t> image;
  uint32_t third = 0;
  e.body_room = [&](int code, const std::string& type, size_t length) -> uint8_t* {
    // Lengths in the image are 32-bit words, and stopping at half their range leaves space for
    // headers and padding. A null answer offers the engine no room.
    if (length > UINT32_MAX / 2) return nullptr;
    std::vector<uint8_t> head = request_result(code, type, {}, false);
    std::memcpy(&third, sub_data(head.data()) + 8, 4);
    if (third + body_at != head.size()) return nullptr;
    const size_t total = third + body_at + ((length + 3) & ~size_t{3});
    image.clear();
    // The order matters: reserving gives one block, the advice must reach it before the fill
    // touches its pages, and the assign and resize then stay within the capacity, so the block
    // does not move.
    image.reserve(total);
    advise_large_pages(image.data(), total);
    image.assign(head.begin(), head.end());
    image.resize(total);
    return image.data() + third + body_at;
  };
  const int code = method == hcp::get    ? e.DoGet(url, content_type, body)
                   : method == hcp::post ? e.DoPost(url, content_type, body)
                                         : e.DoHead(url, content_type, body);
  // The callback refers to locals of this call, so it must be off the engine before they go.
  e.body_room = nullptr;
  // Only an oversized reply becomes an error here; another failure still yields a three-item
  // result, with -1 as its code.
  if (code == -1 && e.GetLatestErrorNum() == net::neterr::too_large) return qerr::ws_full;
  // Text gets the character translation and other types keep their bytes: text/html is translated,
  // image/png is not. A missing type counts as text.
  const bool as_text = method == hcp::head || content_type.empty() || content_type.compare(0, 5, "text/") == 0;
  if (code != -1 && e.body_in_room)
    finish_result(image, third, e.body_length, as_text);
  else
    image = request_result(code, content_type, body, as_text);
  // The image holds the body by now, so the string's memory is given back before the result is
  // kept.
  body.clear();
  body.shrink_to_fit();
  if (!system_) return qerr::no_memory;
  // This replaces a result kept from an earlier request, so that one must be fetched before the
  // next request ends.
  system_->kept_aside = std::make_unique<std::vector<uint8_t>>(std::move(image));
  return 0;
}

}  // namespace kova
