// ⎕IMPORT and ⎕EXPORT.
#include "sysfn/import_export.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/cursors.h"
#include "core/errors.h"
#include "core/frame.h"
#include "core/heap.h"
#include "core/value_stack.h"
#include "core/values.h"
#include "files/interchange.h"
#include "files/native_functions.h"
#include "sysfn/error_text.h"
#include "sysfn/quad_text.h"

namespace kova {

namespace {

// Checks the arguments of file import and export and leaves the conversion to quad_import and
// quad_export. Both handlers collect first, then find their arguments through the cursors and copy
// the file name out of the workspace. Import has the array written at the heap top and adopts it
// as the result; export reads the left array in place and pushes an empty result.
constexpr int64_t least_import_room = 1000;
// What adopting the imported block needs beside it: its owner word, the
// value-stack entry and the push margin.
constexpr int64_t adoption_room = 4 + stack_entry_size + stack_push_margin + 4;

struct file_names {
  std::vector<uint8_t> name;
  std::vector<uint8_t> type;
};

// The services take int lengths, so a longer text is clamped to INT_MAX rather than wrapping
// negative.
int length_of(const std::vector<uint8_t>& v) { return static_cast<int>(std::min<size_t>(v.size(), INT_MAX)); }

std::vector<uint8_t> characters_of(const uint8_t* b) {
  const uint8_t* d = sub_data(b);
  return std::vector<uint8_t>(d, d + sub_count(b));
}

// The file name, or the name and the type word, of the right argument.
file_names names_of(uint32_t right, ws* w) {
  const uint8_t* b = w->at(right);
  file_names names;
  if (sub_type(b) == ty::character) {
    if (sub_rank4(b) > 4) ranker(w);
    names.name = characters_of(b);
    return names;
  }
  if (sub_type(b) != ty::nested) domner(w);
  if (sub_rank4(b) != 4) ranker(w);
  if (sub_count(b) != 2) lener(w);
  for (int k = 0; k < 2; ++k) {
    const uint8_t* item = sub_item(b, k);
    if (sub_rank4(item) > 4) ranker(w);
    // An empty vector is refused in either place, so an empty type word cannot stand for no type.
    // A scalar counts as one character and passes.
    if (sub_rank4(item) == 4 && sub_count(item) == 0) domner(w);
    if (sub_type(item) != ty::character) domner(w);
  }
  names.name = characters_of(sub_item(b, 0));
  names.type = characters_of(sub_item(b, 1));
  return names;
}

}  // namespace

void sfimport_monadic(uint32_t, ws* w) {
  gcol(w);
  const int64_t free = int64_t{w->sp} - w->heap_top;
  if (free < least_import_room) xwsfll(w);
  const file_names names = names_of(cursor_block(&w->right, w), w);
  // Zeroed, so a failure that writes no text leaves an empty message, for which raise_with_message
  // shows nothing.
  char message[conv::message_size] = {};
  const int code = quad_import(names.name.data(), length_of(names.name), names.type.data(), length_of(names.type),
                               message, w->at(w->heap_top), static_cast<uint64_t>(free - adoption_room), w);
  // Must come before the adoption: after a failure the bytes still lie above the heap top, so
  // there is nothing to undo.
  if (code != 0) raise_with_message(code, message, w);
  fix_wsfree_result(w);
}

void sfexport_dyadic(uint32_t, uint32_t, ws* w) {
  gcol(w);
  const file_names names = names_of(cursor_block(&w->right, w), w);
  char message[conv::message_size] = {};
  const int code = quad_export(w->at(cursor_block(&w->left, w)), names.name.data(), length_of(names.name),
                               names.type.data(), length_of(names.type), message, w);
  if (code != 0) raise_with_message(code, message, w);
  push_empty_result(w);
}

}  // namespace kova
