// What the import fuzz targets share: a reader run over any bytes in a buffer
// of just their size and two zero bytes, and the checks of the image it
// made, which is then written again in every format (its items are numbers
// and texts, so no workspace is needed for that).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "core/values.h"
#include "files/interchange.h"
#include "fuzz_target.h"

namespace import_check {

constexpr uint64_t room = 1u << 24;

// A seed: a byte that picks the code, then the text.
inline std::vector<uint8_t> seed(uint8_t code, const std::string& text) {
  std::vector<uint8_t> b{code};
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

// The text as a reader is given it.
inline std::vector<char> text_of(const uint8_t* data, size_t size) {
  std::vector<char> t(data, data + size);
  t.insert(t.end(), 2, 0);
  return t;
}

// An item of a nested image: a number scalar or a character vector inside [begin, end).
inline void check_item(const uint8_t* item, const uint8_t* end) {
  if (end - item < 16) FuzzFailure("an item past the end of its array");
  const uint32_t length = kova::sub_length(item);
  if (length > static_cast<uint64_t>(end - item) || kova::rd32(item) != 0) FuzzFailure("an item's length");
  const uint8_t t = kova::sub_type(item);
  const uint32_t rank4 = kova::sub_rank4(item);
  if (t == kova::ty::character && rank4 == 4) {
    if (kova::ix::char_vector_length(kova::rd32(item + kova::arr::shape)) != length) FuzzFailure("a text's length");
  } else if (t == kova::ty::integer && rank4 == 0) {
    if (length != kova::ix::integer_scalar_length) FuzzFailure("an integer's length");
  } else if (t == kova::ty::floating && rank4 == 0) {
    if (length != kova::ix::float_scalar_length) FuzzFailure("a float's length");
  } else {
    FuzzFailure("an item of another kind");
  }
}

// A matrix (or, from a text, a vector) that its length word covers.
inline void check_image(const kova::array_image& image, bool vector) {
  if (!image) FuzzFailure("success without an array");
  const uint8_t* a = image.get();
  const uint32_t length = kova::sub_length(a);
  const uint32_t rank4 = kova::sub_rank4(a);
  if (rank4 != (vector ? 4u : 8u)) FuzzFailure("a result of another rank");
  const uint64_t n = kova::sub_count(a);
  const uint8_t t = kova::sub_type(a);
  const uint64_t head = kova::arr::shape + rank4;
  if (t != kova::ty::integer && t != kova::ty::floating && t != kova::ty::nested && t != kova::ty::character)
    FuzzFailure("a result of another type");
  if (kova::array_block_length(rank4, kova::data_size(t, n)) > length) FuzzFailure("data past the length word");
  if (t != kova::ty::nested) return;
  if (n == 0) FuzzFailure("an empty nested matrix");
  for (uint64_t i = 0; i < n; ++i) {
    const uint32_t offset = kova::rd32(a + head + 4 * i);
    if (offset < head + 4 * n || offset >= length) FuzzFailure("an item outside its array");
    check_item(a + offset, a + length);
  }
}

// The image written as every format must succeed.
inline void write_back(const kova::array_image& image) {
  for (int code : {kova::conv::csv, kova::conv::tsv, kova::conv::slk, kova::conv::html, kova::conv::html_clip,
                   kova::conv::text, kova::conv::utf16, kova::conv::utf8}) {
    if (code >= kova::conv::text && kova::sub_type(image.get()) != kova::ty::character) continue;
    kova::interchange_text text;
    uint64_t length = 0;
    char message[kova::conv::message_size] = {};
    if (kova::convert_export(image.get(), code, text, length, message, nullptr) != 0)
      FuzzFailure("an imported array not written again");
  }
}

}  // namespace import_check
