// ⎕SS's engines over any patterns, texts and replacements: the bytes give
// the mode, the options, the text, the search strings (several when they are
// split by 0xFE) and a replacement (after 0xFF). Every argument is its own
// buffer of its own size, so a read past one is caught by the sanitizer;
// the engine may refuse (an error code), but never crash, and a result stays
// inside the limit it was given.
#include <memory>
#include <vector>

#include "core/clear.h"
#include "core/primitives.h"
#include "core/workspace.h"
#include "fuzz_target.h"
#include "sysfn/search_replace.h"

namespace {

using bytes = std::vector<uint8_t>;

std::unique_ptr<kova::ws_context> context;

// An array block (block offset 0) of a character vector.
bytes char_vector(const bytes& text) {
  bytes b((16 + text.size() + 3) & ~size_t{3}, 0);
  kova::wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  b[8] = kova::ty::character;
  kova::wr16(b.data() + 10, 4);
  kova::wr32(b.data() + 12, static_cast<uint32_t>(text.size()));
  std::copy(text.begin(), text.end(), b.begin() + 16);
  return b;
}

// A nested vector of character vectors, its items inside it.
bytes nested_vector(const std::vector<bytes>& items) {
  bytes b(16 + 4 * items.size(), 0);
  b[8] = kova::ty::nested;
  kova::wr16(b.data() + 10, 4);
  kova::wr32(b.data() + 12, static_cast<uint32_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    kova::wr32(b.data() + 16 + 4 * i, static_cast<uint32_t>(b.size()));
    const bytes item = char_vector(items[i]);
    b.insert(b.end(), item.begin(), item.end());
  }
  kova::wr32(b.data() + 4, static_cast<uint32_t>(b.size()));
  return b;
}

std::vector<bytes> split(const uint8_t* p, size_t n, uint8_t separator) {
  std::vector<bytes> parts(1);
  for (size_t i = 0; i < n; ++i)
    if (p[i] == separator) parts.emplace_back();
    else parts.back().push_back(p[i]);
  return parts;
}

bytes text_of(const char* s) {
  bytes b;
  for (; *s; ++s) b.push_back(static_cast<uint8_t>(*s));
  return b;
}

std::vector<bytes> Seeds() {
  auto seed = [](uint8_t mode, uint8_t options, const char* rest) {
    bytes b{mode, options, 0};
    const bytes r = text_of(rest);
    b.insert(b.end(), r.begin(), r.end());
    return b;
  };
  // Internal codes: small letters from 225, "(" 58, ")" 34, "*" 80, "\" 63, "." 46.
  return {seed(1, 0, "\xe1\xe2\xe3\xe1\xe2\xe3\xfd\xe2\x2e"), seed(2, 8, "\xe1\xe2\xe3\xfd\x3a\xe2\x22\xfe\xe1"),
          seed(3, 1, "\xe1\x31\xe2\x32\xfd\x3a\x3f\xe4\x22\xff\x23\x3f\x31"), seed(0, 4, "\xe1\xe1\xe1\xe1\xfd\xe1\xe1"),
          seed(1, 16, "\xe1\x0d\xe1\xfd\x27\xe1\xe1\x50")};
}

}  // namespace

const FuzzTarget kFuzzTarget{"search_patterns", 1 << 10, Seeds};

extern "C" int LLVMFuzzerInitialize(int*, char***) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  if (!context) {
    context = std::make_unique<kova::ws_context>(1u << 18);
    kova::clear_ws(context->block());
  }
  const int mode = data[0] % 4;
  const uint32_t options = data[1] | (uint32_t{data[2]} << 8);
  // The text, then (after 0xFD) the search part, then (after 0xFF) the replacement.
  const std::vector<bytes> fields = split(data + 3, size - 3, 0xFD);
  const bytes text = char_vector(fields[0]);
  bytes rest;
  for (size_t i = 1; i < fields.size(); ++i) {
    if (i > 1) rest.push_back(0xFD);
    rest.insert(rest.end(), fields[i].begin(), fields[i].end());
  }
  const std::vector<bytes> tail = split(rest.data(), rest.size(), 0xFF);
  const std::vector<bytes> strings = split(tail[0].data(), tail[0].size(), 0xFE);
  const bytes search = strings.size() == 1 ? char_vector(strings[0]) : nested_vector(strings);
  bytes replacement;
  if (tail.size() > 1) replacement = char_vector(tail[1]);
  const uint8_t* r = tail.size() > 1 ? replacement.data() : nullptr;

  kova::ss_result result;
  char message[256] = {};
  const int64_t room = 1 << 16;
  const int code = mode == 0 ? kova::simple_search_apl(text.data(), search.data(), r, options, result, room,
                                                      context->block())
                             : kova::regex_search_apl(r ? 3 : mode, text.data(), search.data(), r, options, message,
                                                      result, room, context->block());
  if (code == 0 && result.bytes > result.limit) FuzzFailure("a result past its limit");
  if (message[255] != 0) FuzzFailure("a message without its end");
  return 0;
}
