// Header and label changes (see the header).
#include "ide/editors/function_editor_change.h"

#include <vector>

#include "ide/editors/function_editor_header.h"

namespace kova {

namespace {

// Reduces the difference between two parses of a function's header, or between two label lists, to
// one old and one new name. When no such pair can be given, the result stays not found, which has
// every name re-coloured. Both comparisons share the helpers that split a list at CR and match
// names by position. Separate string helpers build the edited object's name and window title.
constexpr int function_kind = 0;
constexpr int member_kind = 3;

std::vector<std::string> names_of(const std::string& list) {
  std::vector<std::string> out;
  std::string name;
  for (char c : list) {
    if (c == '\r') {
      if (!name.empty()) out.push_back(name);
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty()) out.push_back(name);
  return out;
}

// The one name in which two lists differ, equal before and after it.
bool one_name_differs(const std::string& a, const std::string& b, renamed_pair& pair) {
  const std::vector<std::string> x = names_of(a), y = names_of(b);
  // An added or removed name gives no pair. Names are matched by position: A, B against A, C
  // yields B and C, but against B, A two places differ and the search gives up.
  if (x.size() != y.size()) return false;
  int differing = -1;
  for (size_t i = 0; i < x.size(); ++i)
    if (x[i] != y[i]) {
      if (differing >= 0) return false;
      differing = static_cast<int>(i);
    }
  if (differing < 0) return false;
  pair.found = true;
  pair.old_name = x[differing];
  pair.new_name = y[differing];
  return true;
}

}  // namespace

renamed_pair header_change_pair(const edit_header& before, const edit_header& after) {
  renamed_pair pair;
  int changes = 0;
  const std::optional<std::string> edit_header::*fields[] = {
      &edit_header::mResultName,      &edit_header::mLeftArgName,      &edit_header::mLeftOperandName,
      &edit_header::mFunctionName,    &edit_header::mRightOperandName, &edit_header::mRightArgName};
  for (auto field : fields)
    if (before.*field != after.*field) {
      // A field present on one side only also counts, leaving the other name of the pair without a
      // value.
      ++changes;
      pair.found = true;
      pair.old_name = before.*field;
      pair.new_name = after.*field;
    }
  if (before.mLocalNames && after.mLocalNames && *before.mLocalNames != *after.mLocalNames) {
    ++changes;
    if (changes == 1) one_name_differs(*before.mLocalNames, *after.mLocalNames, pair);
    else pair = {};
  }
  if (changes != 1 || before.mLabelNames != after.mLabelNames) pair = {};
  return pair;
}

renamed_pair label_change_pair(const std::optional<std::string>& before,
                               const std::optional<std::string>& after, bool* changed) {
  renamed_pair pair;
  *changed = before != after;
  // With a list on one side only, changed is true but no pair is found.
  if (*changed && before && after) one_name_differs(*before, *after, pair);
  return pair;
}

std::string renamed_object_name(const std::string& name, int edit_kind, const std::string& function) {
  if (edit_kind == function_kind) return function;
  if (edit_kind == member_kind) {
    const size_t dot = name.find('.');
    // The cut is after the first dot: Acct.Old with function New becomes Acct.New.
    return dot == std::string::npos ? function : name.substr(0, dot + 1) + function;
  }
  return name;
}

std::string edit_window_title(const std::string& workspace, const std::string& name) {
  return "Edit " + workspace + ": " + name;
}

}  // namespace kova
